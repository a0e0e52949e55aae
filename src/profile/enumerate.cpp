// Profile enumeration and selection: the system colour directory, lists of the profile
// files of a directory, selection from a list by header fields, and the maker's generic
// monitor profile.
#include <cstring>

#include "frame/context.h"
#include "frame/paired_forms.h"
#include "platform/find_files.h"
#include "profile/profile.h"

// Lists the profile files of a directory in one memory block and picks entries from it by position
// or by header fields. A directory is scanned twice, first to count the profiles and then to fill
// a block of that size. The block starts with a 16-bit count, and fixed-size location records
// follow, numbered from 1 for callers. Selection opens the entries in turn and compares their
// headers until it reaches the wanted match. The generic monitor lookup chains these steps and
// disposes of its list; other callers must dispose of theirs.
static_assert(sizeof(ProfileCriteria) == 28);
// The model starts at byte 16 and the attributes at byte 20, which leaves 8 bytes up to the full
// size of 28. A change that moves them stops the build.
static_assert(offsetof(ProfileCriteria, model) == 16);
static_assert(offsetof(ProfileCriteria, attributes) == 20);

namespace orx {
namespace {

constexpr char kAllFiles[] = "*.*";
// Path buffers here have the size of a location's name field, so a path that JoinPath accepts also
// fits a listed entry.
constexpr size_t kPathLimit = sizeof(ProfileLocation{}.u.name);
// The count takes bytes 0 and 1; bytes 2 and 3 stay zero from the allocation, and the first entry
// starts at 4.
constexpr uint64_t kEnumeratorHead = 4;
constexpr uint64_t kLocationSize = sizeof(ProfileLocation);
constexpr uint32_t kListedVersion = 0x02000000;
// The list's count is 16 bits wide; a larger directory lists its first profiles.
constexpr uint32_t kMaxListed = 0xFFFF;

constexpr uint32_t kAnyWord = 0xFFFFFFFF;
constexpr uint8_t kAnyByte = 0xFF;
constexpr uint8_t kAnyModelByte = '*';
constexpr uint32_t kMaxCriteriaVersion = 1;

// Entries are copied as whole records, so this size is the distance between them in the block.
static_assert(sizeof(ProfileLocation) == 352);

const uint8_t* EnumeratorBytes(const ProfileEnumerator* enumerator) {
  return reinterpret_cast<const uint8_t*>(enumerator);
}

uint16_t EnumeratorCount(const ProfileEnumerator* enumerator) {
  uint16_t count;
  // Copying the two bytes out avoids reading the block through a pointer of another type.
  std::memcpy(&count, EnumeratorBytes(enumerator), sizeof count);
  return count;
}

// index: 1 to the count.
void CopyEntry(const ProfileEnumerator* enumerator, uint32_t index, ProfileLocation* location) {
  // Entry 1 is at byte 4 and entry 2 at 4 + 352 = 356. Index 0 would wrap in the subtraction, and
  // nothing is tested here, so callers check the range first.
  std::memcpy(location, EnumeratorBytes(enumerator) + kEnumeratorHead + kLocationSize * (index - 1),
              kLocationSize);
}

// Directory and name into a name field with its NUL; false when they do not fit.
bool JoinPath(const char* directory, size_t directoryLength, const char* name,
              char (&field)[kPathLimit]) {
  const size_t nameLength = std::strlen(name);
  // The 1 is for the NUL. The test comes before any copying, so a failed join leaves the field as
  // it was. No separator is put between the parts: the directory has to end with its own.
  if (directoryLength + nameLength + 1 > kPathLimit) return false;
  std::memcpy(field, directory, directoryLength);
  std::memcpy(field + directoryLength, name, nameLength + 1);
  return true;
}

// Both passes: every entry the directory lists, in its order, that is a profile file.
// visit(location) answers whether to go on. The caller has checked that the pattern fits.
template <typename Visit>
void ScanDirectory(Context* context, const char* directory, Visit visit) {
  const size_t length = std::strlen(directory);
  char pattern[kPathLimit];
  if (!JoinPath(directory, length, kAllFiles, pattern)) return;
  platform::FindData found{};
  platform::FindState scan{};
  platform::FindHandle handle = platform::FindFirstFileA(pattern, &found, &scan);
  // A directory that cannot be searched looks like an empty one, which the enumerator reports as
  // no profile found. There is no handle to close yet.
  if (handle == platform::kInvalidFindHandle) return;
  do {
    // A fresh zeroed record for each file keeps bytes of a longer earlier name out of the entry,
    // which is later copied whole.
    ProfileLocation location{};
    location.recordVersion = kListedVersion;
    location.kind = ORX_LOCATION_FILE;
    // In a do-while loop, continue goes to the condition, so the scan still moves on to the next
    // file.
    if (!JoinPath(directory, length, found.fileName, location.u.name)) continue;
    if (IsProfileFile(context, &location) != -1) continue;
    // Leaving by break rather than return still reaches FindClose.
    if (!visit(location)) break;
  } while (platform::FindNextFileA(handle, &found));
  platform::FindClose(handle);
}

bool DirectoryFits(const char* directory) {
  // sizeof kAllFiles is 4 with its NUL, so the directory may have at most kPathLimit - 4
  // characters. Without this test ScanDirectory would return silently and a path that is too long
  // would pass for an empty directory. strnlen stops at the limit, and that length fails too.
  return strnlen(directory, kPathLimit) + sizeof kAllFiles <= kPathLimit;
}

// With byte wildcards, a '*' (0x2A) in the criterion accepts whatever byte the model has in that
// place: 0x562A3030 matches 0x56413030 but not 0x56413031. Without them the whole words must be
// equal. A criterion of 0xFFFFFFFF matches every model in both modes.
bool ModelMatches(uint32_t criterion, uint32_t model, bool byteWildcards) {
  if (criterion == kAnyWord) return true;
  if (!byteWildcards) return criterion == model;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto want = static_cast<uint8_t>(criterion >> shift);
    if (want != kAnyModelByte && want != static_cast<uint8_t>(model >> shift)) return false;
  }
  return true;
}

bool HeaderMatches(const ProfileCriteria& criteria, const ProfileHeader& header,
                   bool byteWildcards) {
  auto word = [](uint32_t want, uint32_t have) { return want == kAnyWord || want == have; };
  if (!word(criteria.cmmType, header.cmmType) || !word(criteria.deviceClass, header.deviceClass) ||
      !word(criteria.manufacturer, header.manufacturer) ||
      !ModelMatches(criteria.model, header.model, byteWildcards)) {
    return false;
  }
  // Each attribute byte has its own wildcard, so a caller can test one byte and leave the other
  // positions at 0xFF. A criterion byte of 0xFF therefore cannot ask for a stored 0xFF.
  for (size_t i = 0; i < sizeof criteria.attributes; ++i) {
    if (criteria.attributes[i] != kAnyByte && criteria.attributes[i] != header.attributes[i]) {
      return false;
    }
  }
  return true;
}

bool AllWildcards(const ProfileCriteria& criteria) {
  for (uint8_t a : criteria.attributes) {
    if (a != kAnyByte) return false;
  }
  return criteria.cmmType == kAnyWord && criteria.deviceClass == kAnyWord &&
         criteria.manufacturer == kAnyWord && criteria.model == kAnyWord;
}

// The header of a listed entry: 1160 when the entry does not open (it is passed over).
OrxStatus ReadEntryHeader(Context* context, ProfileLocation* entry, ProfileHeader* header) {
  ProfileRecord* profile = nullptr;
  const OrxStatus opened = ORX_OpenProfile(context, entry, &profile, ORX_MODE_READ_ONLY);
  // Running out of memory is not a missing file: it ends the selection.
  if (opened == ORX_ERR_NO_MEMORY) return opened;
  // Other open failures become one status that SelectProfile takes as a sign to skip the entry.
  if (opened != ORX_OK) return ORX_ERR_TAG_NOT_FOUND;
  const OrxStatus status = ORX_GetProfileInfo(context, profile, header);
  if (status != ORX_OK) {
    // The profile is closed here too, and the status of the failed read is the one returned, not
    // that of the close.
    ORX_CloseProfile(context, profile);
    return status;
  }
  return ORX_CloseProfile(context, profile);
}

// Finds the n-th matching entry, with n in *index, or counts the matches when location is null.
// Matches are numbered from 1 in list order: if entries 2, 5 and 6 match, *index = 2 copies out
// entry 5.
OrxStatus SelectProfile(Context* context, const ProfileEnumerator* enumerator, uint32_t* index,
                        const ProfileCriteria* criteria, ProfileLocation* location,
                        bool byteWildcards) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (criteria == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (criteria->version > kMaxCriteriaVersion) return ORX_ERR_NOT_SUPPORTED;
  // With nothing to compare, no file is opened, and *index follows the rules of
  // ORX_GetProfileDescriptor: it numbers entries, and 0 asks for the count.
  if (AllWildcards(*criteria)) return ORX_GetProfileDescriptor(context, enumerator, index, location);
  if (enumerator == nullptr) return ORX_ERR_MISSING_DATA;
  const uint32_t count = EnumeratorCount(enumerator);
  uint32_t target = 1;
  if (location == nullptr) {
    // When counting, the target is reached early only if every entry matches, and then the count
    // is complete. Otherwise the loop runs to its end and the total is stored after it.
    target = count;
  } else if (index != nullptr) {
    // There cannot be more matches than entries, so a larger index is refused before any file is
    // opened.
    if (*index > count) return ORX_ERR_BAD_ARGUMENT;
    target = *index;
  }

  uint32_t matches = 0;
  for (uint32_t i = 1; i <= count; ++i) {
    ProfileLocation entry;
    // Opening takes a non-const location, so it gets a copy and the caller's list is not passed to
    // it.
    CopyEntry(enumerator, i, &entry);
    ProfileHeader header{};
    const OrxStatus status = ReadEntryHeader(context, &entry, &header);
    if (status == ORX_ERR_TAG_NOT_FOUND) continue;
    // Other failures, running out of memory among them, end the whole selection instead of
    // skipping the entry.
    if (status != ORX_OK) return status;
    if (!HeaderMatches(*criteria, header, byteWildcards)) continue;
    // A target of 0 is met by the first match, as a target of 1 is; *index then comes back as 1.
    if (++matches >= target) {
      if (location != nullptr) std::memcpy(location, &entry, sizeof entry);
      if (index != nullptr) *index = matches;
      return ORX_OK;
    }
  }
  if (location != nullptr) return ORX_ERR_NO_PROFILE_FOUND;
  if (index != nullptr) *index = matches;
  return ORX_OK;
}

// The two scans of a directory.
OrxStatus CountProfilesInDirectory(Context* context, uint16_t* count, const char* directory) {
  uint32_t counted = 0;
  ScanDirectory(context, directory, [&](const ProfileLocation&) {
    ++counted;
    // Stopping at 65535 keeps the cast to 16 bits below from wrapping to a smaller count.
    return counted < kMaxListed;
  });
  *count = static_cast<uint16_t>(counted);
  return ORX_OK;
}

OrxStatus ListProfilesInDirectory(Context* context, uint8_t* entries, uint16_t count,
                                  const char* directory) {
  uint32_t listed = 0;
  // The visitor writes an entry before it compares with count, so a count of 0 has to return
  // before the scan.
  if (count == 0) return ORX_OK;
  ScanDirectory(context, directory, [&](ProfileLocation& location) {
    location.accessMode = ORX_MODE_READ_ONLY;
    std::memcpy(entries + kLocationSize * listed, &location, kLocationSize);
    // Stopping at count keeps files added since the first pass from running past the end of the
    // block.
    return ++listed < count;
  });
  return ORX_OK;
}

}  // namespace
}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_GetSysProfilePath(Context* context, char* buffer, uint16_t bufferSize) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (buffer == nullptr) return ORX_ERR_BAD_ARGUMENT;
  char path[kPathLimit] = {};
  const OrxStatus status = GetSystemColorDirectory(path);
  if (status != ORX_OK) return status;
  const size_t length = strnlen(path, sizeof path - 1);
  // The NUL needs a byte as well: a path of 10 characters needs a bufferSize of at least 11. The
  // buffer is not written when it is too small.
  if (bufferSize <= length) return ORX_ERR_BUFFER_TOO_SMALL;
  std::memcpy(buffer, path, length + 1);
  return ORX_OK;
}

ORX_PLAIN_FORM(GetSysProfilePath, (char* buffer, uint16_t bufferSize), buffer, bufferSize)

ORX_API OrxStatus ORX_GetProfileEnumerator(Context* context, ProfileEnumerator** enumerator,
                                           const char* directory) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (enumerator == nullptr || directory == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (!DirectoryFits(directory)) return ORX_ERR_BAD_ARGUMENT;
  uint16_t count = 0;
  OrxStatus status = CountProfilesInDirectory(context, &count, directory);
  if (status != ORX_OK) return status;
  if (count == 0) return ORX_ERR_NO_PROFILE_FOUND;
  // The product is formed in 64 bits. Three profiles take 4 + 3 * 352 = 1060 bytes.
  ContextBlock block(context, AllocateZeroed(context, kEnumeratorHead + kLocationSize * count));
  if (!block) return ORX_ERR_NO_MEMORY;
  auto* bytes = block.as<uint8_t>();
  std::memcpy(bytes, &count, sizeof count);
  // Slots of files that vanished between the passes stay zero.
  status = ListProfilesInDirectory(context, bytes + kEnumeratorHead, count, directory);
  if (status != ORX_OK) return status;
  *enumerator = static_cast<ProfileEnumerator*>(block.release());
  return ORX_OK;
}

ORX_PLAIN_FORM(GetProfileEnumerator, (ProfileEnumerator** enumerator, const char* directory),
               enumerator, directory)

ORX_API OrxStatus ORX_GetProfileDescriptor(Context* context, const ProfileEnumerator* enumerator,
                                           uint32_t* index, ProfileLocation* location) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (index == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (enumerator == nullptr) return ORX_ERR_MISSING_DATA;
  const uint32_t count = EnumeratorCount(enumerator);
  // An index of 0 asks for the number of entries, and location may then be null. Callers ask once
  // this way and then pass 1 up to the count.
  if (*index == 0) {
    *index = count;
    return ORX_OK;
  }
  if (*index > count || location == nullptr) return ORX_ERR_BAD_ARGUMENT;
  CopyEntry(enumerator, *index, location);
  return ORX_OK;
}

ORX_PLAIN_FORM(GetProfileDescriptor,
               (const ProfileEnumerator* enumerator, uint32_t* index, ProfileLocation* location),
               enumerator, index, location)

ORX_API OrxStatus ORX_DisposeProfileEnumerator(Context* context, ProfileEnumerator* enumerator) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // The count and entries share one block, so a single release ends the list. Locations copied out
  // of it earlier stay usable.
  Release(context, enumerator);
  return ORX_OK;
}

ORX_PLAIN_FORM(DisposeProfileEnumerator, (ProfileEnumerator* enumerator), enumerator)

ORX_API OrxStatus ORX_GetProfileSpecificDescriptor(Context* context,
                                                   const ProfileEnumerator* enumerator,
                                                   uint32_t* index,
                                                   const ProfileCriteria* criteria,
                                                   ProfileLocation* location) {
  // A '*' in the model has no special meaning in this form and is compared as an ordinary byte.
  return SelectProfile(context, enumerator, index, criteria, location, false);
}

ORX_PLAIN_FORM(GetProfileSpecificDescriptor,
               (const ProfileEnumerator* enumerator, uint32_t* index,
                const ProfileCriteria* criteria, ProfileLocation* location),
               enumerator, index, criteria, location)

ORX_API OrxStatus ORX_GetProfileSpecificDescriptorExt(Context* context,
                                                      const ProfileEnumerator* enumerator,
                                                      uint32_t* index,
                                                      const ProfileCriteria* criteria,
                                                      uint32_t /*reserved*/,
                                                      ProfileLocation* location) {
  // This form differs from the one above only in its byte wildcards for the model; the reserved
  // argument is ignored.
  return SelectProfile(context, enumerator, index, criteria, location, true);
}

ORX_PLAIN_FORM(GetProfileSpecificDescriptorExt,
               (const ProfileEnumerator* enumerator, uint32_t* index,
                const ProfileCriteria* criteria, uint32_t reserved, ProfileLocation* location),
               enumerator, index, criteria, reserved, location)

ORX_API OrxStatus ORX_GetGenericMonitorProfileDescriptor(Context* context,
                                                         ProfileLocation* location) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (location == nullptr) return ORX_ERR_BAD_ARGUMENT;
  char directory[kPathLimit] = {};
  OrxStatus status = ORX_GetSysProfilePath(context, directory, kPathLimit - 1);
  if (status != ORX_OK) return status;
  ProfileEnumerator* enumerator = nullptr;
  status = ORX_GetProfileEnumerator(context, &enumerator, directory);
  if (status != ORX_OK) return status;

  // The first try asks for a model of 0x56 followed by three zero bytes, compared as a whole word.
  ProfileCriteria criteria = {1, Sig("QTMS"), Sig("mntr"), Sig("QUOR"), 0x56000000u, {}};
  // The initializer leaves the attributes at zero, which would demand eight zero bytes in the
  // header; 0xFF lifts that condition.
  std::memset(criteria.attributes, kAnyByte, sizeof criteria.attributes);
  uint32_t index = 1;
  status = ORX_GetProfileSpecificDescriptor(context, enumerator, &index, &criteria, location);
  // Only a search without a match leads to the second model. Other errors are kept and returned as
  // they are.
  if (status == ORX_ERR_NO_PROFILE_FOUND) {
    criteria.model = Sig("V000");
    index = 1;
    status = ORX_GetProfileSpecificDescriptor(context, enumerator, &index, &criteria, location);
  }
  // Both outcomes of the search pass through here, and the status returned is that of the search,
  // not of the disposal.
  ORX_DisposeProfileEnumerator(context, enumerator);
  return status;
}

ORX_PLAIN_FORM(GetGenericMonitorProfileDescriptor, (ProfileLocation* location), location)

#define ORX_DEFINE_UNSUPPORTED_VARIANT(name)                                        \
  ORX_API OrxStatus ORX_##name(Context* /*context*/, ...) {                         \
    return ORX_ERR_UNSUPPORTED_VARIANT;                                             \
  }                                                                                 \
  ORX_API OrxStatus ORX##name(...) { return ORX_ERR_UNSUPPORTED_VARIANT; }
ORX_PROFILE_UNSUPPORTED_VARIANTS(ORX_DEFINE_UNSUPPORTED_VARIANT)
#undef ORX_DEFINE_UNSUPPORTED_VARIANT

}  // extern "C"
