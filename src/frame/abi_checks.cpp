// Layout checks of the records callers see. Byte-exact records hold in every build; records
// with address fields take their specified sizes in the 32-bit build.
#include <cstddef>

#include "frame/library_api.h"

// The name field spans bytes 4 to 36, which is 32 bytes, and the reserved words fill the remaining
// 80 up to 116. Changing either length moves what follows, so a caller built against the old
// record would read the wrong bytes.
static_assert(sizeof(LibraryInfo) == 116);
static_assert(offsetof(LibraryInfo, name) == 4);
static_assert(offsetof(LibraryInfo, reserved) == 36);

// Four bytes sit ahead of each of kind, nativeOrder, accessMode and u. The span of u runs from 16
// to 272, 256 bytes, so a longer member inside it would push callerInterfaceVersion off its place
// and stop the build here.
static_assert(sizeof(ProfileLocation) == 352);
static_assert(offsetof(ProfileLocation, kind) == 4);
static_assert(offsetof(ProfileLocation, nativeOrder) == 8);
static_assert(offsetof(ProfileLocation, accessMode) == 12);
static_assert(offsetof(ProfileLocation, u) == 16);
static_assert(offsetof(ProfileLocation, callerInterfaceVersion) == 272);
static_assert(offsetof(ProfileLocation, reserved) == 276);

// The two channel counts sit two bytes apart, at 4 and 6, so widening either to 32 bits would
// shift inputSpace off offset 8. The reserved tail takes the 40 bytes from 24 to 64.
static_assert(sizeof(XformInfo) == 64);
static_assert(offsetof(XformInfo, inputChannels) == 4);
static_assert(offsetof(XformInfo, outputChannels) == 6);
static_assert(offsetof(XformInfo, inputSpace) == 8);
static_assert(offsetof(XformInfo, outputSpace) == 12);
static_assert(offsetof(XformInfo, flags) == 16);
static_assert(offsetof(XformInfo, repeatCacheMarker) == 20);
static_assert(offsetof(XformInfo, reserved) == 24);

// These offsets match the 128-byte header at the start of an ICC profile, so the record can lie
// directly over file bytes. Position is all that is checked: multi-byte fields in a profile are
// big-endian whatever the machine.
static_assert(sizeof(ProfileHeader) == 128);
static_assert(offsetof(ProfileHeader, dateTime) == 24);
static_assert(offsetof(ProfileHeader, signature) == 36);
static_assert(offsetof(ProfileHeader, model) == 52);
static_assert(offsetof(ProfileHeader, attributes) == 56);
static_assert(offsetof(ProfileHeader, renderingIntent) == 64);
static_assert(offsetof(ProfileHeader, illuminant) == 68);
static_assert(offsetof(ProfileHeader, creator) == 80);
static_assert(offsetof(ProfileHeader, profileId) == 84);
static_assert(offsetof(ProfileHeader, reserved) == 100);

// The span for primaries is 36 bytes (20 to 56) and the one for gammas 12 (56 to 68), room for
// nine and three four-byte values. No address width enters into these offsets, so they are checked
// in every build.
static_assert(offsetof(MonitorDescription, selector) == 12);
static_assert(offsetof(MonitorDescription, primaries) == 20);
static_assert(offsetof(MonitorDescription, gammas) == 56);
static_assert(offsetof(MonitorDescription, name) == 68);

#if UINTPTR_MAX == 0xFFFFFFFFu
// Twelve four-byte slots make 48 bytes: the memory user data and its three functions at 0 to 12,
// then the file user data at 16 and seven file functions from 20 to 44. Inserting a slot anywhere
// but the end would make callers' function pointers land in the wrong places.
static_assert(sizeof(ContextCallbacks) == 48);
static_assert(offsetof(ContextCallbacks, allocate) == 4);
static_assert(offsetof(ContextCallbacks, release) == 12);
static_assert(offsetof(ContextCallbacks, fileUserData) == 16);
static_assert(offsetof(ContextCallbacks, openFile) == 20);
static_assert(offsetof(ContextCallbacks, tellFile) == 44);
// The 48 bytes of callbacks are followed by three four-byte fields, giving 60.
static_assert(sizeof(Context) == 60);
static_assert(offsetof(Context, mmxAllowed) == 48);
static_assert(offsetof(Context, specialKernelsForbidden) == 52);
static_assert(offsetof(Context, interfaceVersion) == 56);
#endif

// The context begins with the caller's callback record, word for word.
static_assert(offsetof(Context, tellFile) == offsetof(ContextCallbacks, tellFile));
// Placed outside the 32-bit condition, so it also holds with wider pointers: the library's own
// fields must start exactly where the callback record ends, with no callback slot added to one
// record and forgotten in the other.
static_assert(offsetof(Context, mmxAllowed) == sizeof(ContextCallbacks));

// A record's size is also its stride in an array, so a size change would misplace every element
// after the first.
static_assert(sizeof(ColorRecord) == 8);
static_assert(sizeof(ExtColorRecord) == 20);
static_assert(sizeof(FloatColorRecord) == 20);

#if UINTPTR_MAX == 0xFFFFFFFFu
// Room for four channels: channelAddress takes 16 bytes (4 to 20), four 32-bit addresses, and
// channelBits takes 8 (24 to 32), two bytes per channel.
static_assert(sizeof(PixmapDescriptor) == 60);
static_assert(offsetof(PixmapDescriptor, channelCount) == 2);
static_assert(offsetof(PixmapDescriptor, channelAddress) == 4);
static_assert(offsetof(PixmapDescriptor, pixelCount) == 20);
static_assert(offsetof(PixmapDescriptor, channelBits) == 24);
static_assert(offsetof(PixmapDescriptor, pixelStride) == 32);
static_assert(offsetof(PixmapDescriptor, rectMode) == 34);
static_assert(offsetof(PixmapDescriptor, rowStride) == 36);
static_assert(offsetof(PixmapDescriptor, firstRow) == 40);
static_assert(offsetof(PixmapDescriptor, firstColumn) == 44);
static_assert(offsetof(PixmapDescriptor, rectReserved) == 48);
static_assert(offsetof(PixmapDescriptor, endColumn) == 52);
static_assert(offsetof(PixmapDescriptor, layoutSelector) == 56);

// The same field order widened to ten channels: 40 bytes of addresses (4 to 44) and 20 bytes of
// bit counts (48 to 68). A size of 94 is no multiple of four, so the record must be declared with
// an alignment of at most two; ordinary alignment of its 32-bit addresses would round it up to 96.
static_assert(sizeof(PixmapDescriptorExt) == 94);
static_assert(offsetof(PixmapDescriptorExt, channelAddress) == 4);
static_assert(offsetof(PixmapDescriptorExt, pixelCount) == 44);
static_assert(offsetof(PixmapDescriptorExt, channelBits) == 48);
static_assert(offsetof(PixmapDescriptorExt, pixelStride) == 68);
static_assert(offsetof(PixmapDescriptorExt, rectMode) == 70);
static_assert(offsetof(PixmapDescriptorExt, rowStride) == 72);
static_assert(offsetof(PixmapDescriptorExt, firstRow) == 76);
static_assert(offsetof(PixmapDescriptorExt, firstColumn) == 80);
static_assert(offsetof(PixmapDescriptorExt, rectReserved) == 84);
static_assert(offsetof(PixmapDescriptorExt, endColumn) == 88);
static_assert(offsetof(PixmapDescriptorExt, layoutSelector) == 92);

// From rowStride to endColumn the fields keep the order and four-byte spacing they have in both
// pixmap descriptors, here 16 to 32 against 36 to 52 and 72 to 88.
static_assert(sizeof(CheckResultBitmap) == 36);
static_assert(offsetof(CheckResultBitmap, resultBuffer) == 4);
static_assert(offsetof(CheckResultBitmap, pixelCount) == 8);
static_assert(offsetof(CheckResultBitmap, rectMode) == 12);
static_assert(offsetof(CheckResultBitmap, rowStride) == 16);
static_assert(offsetof(CheckResultBitmap, firstRow) == 20);
static_assert(offsetof(CheckResultBitmap, firstColumn) == 24);
static_assert(offsetof(CheckResultBitmap, rectReserved) == 28);
static_assert(offsetof(CheckResultBitmap, endColumn) == 32);
#endif
