// Profile classification and the loaders that hand the mapping and element builders the tag
// bodies carrying a profile's colour data, each measured against its own fields first.
#ifndef ORX_PROFILE_TAG_LOADERS_H
#define ORX_PROFILE_TAG_LOADERS_H

#include <cstdint>

#include "frame/context.h"
#include "profile/byte_view.h"
#include "profile/profile.h"

namespace orx {

// What kind of device a profile describes, by header class and colour space.
enum ProfileKind : uint32_t {
  kKindScannerGray = 1,
  kKindScannerRgb = 2,
  kKindScannerCmyk = 3,
  kKindMonitorGray = 4,
  kKindMonitorRgb = 5,
  kKindPrinterGray = 6,
  kKindPrinterColor = 7,
  kKindColorSpace = 8,
  kKindLink = 9,
  kKindAbstract = 10,
  kKindOtherDevice = 11,  // many-channel input device or four-channel display
};

// Reads only the class, colour space and connection space of a native header. The kind is
// written only on success.
OrxStatus ClassifyProfile(const ProfileHeader* header, uint32_t* kind);

// The directions of a mapping through a profile's lookup tables; a number that is none of
// these is taken as kDeviceToConnection.
enum MappingDirection : uint32_t {
  kDeviceToConnection = 2,
  kConnectionToDevice = 3,
  kPreview = 4,
  kGamutCheck = 5,
};

// The lookup-table tag of a mapping direction and intent (1 to 4; the gamut-check tag has
// none), or for an abstract profile the tag the caller names, falling back to the intent-0
// tag when absent.
// The body is checked against what its own fields need and returned whole, native, in a
// block from the context's allocator that the caller frees. The four further words are
// those of the caller's mapping and are not read.
OrxStatus LoadLutTag(Context* context, ProfileRecord* profile, uint32_t direction,
                     uint32_t intent, uint32_t abstractTag, uint32_t word3, uint32_t word4,
                     uint32_t word5, uint32_t word6, uint8_t** body, uint32_t* size);

// The lookup-table tag of that signature, with the checks of LoadLutTag and its ownership.
OrxStatus LoadNamedLutTag(Context* context, ProfileRecord* profile, uint32_t signature,
                          uint8_t** body, uint32_t* size);

// The s15Fixed16 XYZ numbers of 'rXYZ', 'gXYZ' and 'bXYZ', in that order. The first failure
// ends the call; the colorants before it have been written.
OrxStatus ReadColorantTags(Context* context, ProfileRecord* profile, int32_t colorants[9]);

// The tone curves: 'kTRC' for a gray profile (curves {kTRC, null, null}), else 'rTRC', 'gTRC'
// and 'bTRC'. Each body is whole, native, a 'curv' or 'para' that holds all its entries or
// parameters, in its own block owned by the caller. Written only on success.
OrxStatus ReadTrcTags(Context* context, ProfileRecord* profile, uint8_t* curves[3]);
// The same with the size of each body (0 for a curve that is not there).
OrxStatus ReadTrcTags(Context* context, ProfileRecord* profile, uint8_t* curves[3],
                      uint32_t sizes[3]);

// The tone curves held for their reader: each body in its own block, and a view of the curve
// of each channel (a gray profile's one curve viewed three times).
struct ToneCurves {
  explicit ToneCurves(Context* context)
      : owners{ContextBlock(context), ContextBlock(context), ContextBlock(context)} {}
  ContextBlock owners[3];
  ByteView views[3];
};
OrxStatus ReadToneCurves(Context* context, ProfileRecord* profile, ToneCurves* curves);

// The size of a tag through the tag reader; a tag that delivers no bytes counts as absent.
OrxStatus QueryTagSize(Context* context, ProfileRecord* profile, uint32_t signature,
                       uint32_t* size);
// The whole body of a tag, native, in a new block held by body.
OrxStatus ReadWholeTag(Context* context, ProfileRecord* profile, uint32_t signature,
                       ContextBlock* body, uint32_t* size);

// Where the parts of an 'mft1' or 'mft2' body lie by its head: the input tables, the grid and
// the output tables, each of entry bytes per value, and the end of the body they need.
struct LutTables {
  uint32_t inputs = 0;
  uint32_t outputs = 0;
  uint32_t inputEntries = 0;
  uint32_t outputEntries = 0;
  uint32_t entryBytes = 0;
  uint64_t inputTables = 0;
  uint64_t grid = 0;
  uint64_t outputTables = 0;
  uint64_t end = 0;
};
// type: 'mft1' or 'mft2'. Reads the channel and grid counts (and for 'mft2' the entry counts)
// from the head, which must hold them for the layout to mean anything: bytes it lacks read as
// 0. Offsets are 64-bit and cannot wrap; the caller compares them with the body's size.
LutTables MeasureLutTables(ByteView head, uint32_t type);

// points^inputs grid points, saturating far above any size a profile can hold, so that products
// with channel counts and value widths stay exact in 64 bits.
constexpr uint64_t kSaturatedGridPoints = uint64_t{1} << 40;
constexpr uint64_t GridPower(uint8_t points, uint32_t inputs) {
  uint64_t product = 1;
  for (uint32_t i = 0; i < inputs && product != 0; ++i) {
    product *= points;
    if (product > kSaturatedGridPoints) return kSaturatedGridPoints + 1;
  }
  return product;
}

}  // namespace orx

#endif  // ORX_PROFILE_TAG_LOADERS_H
