// Fuzzes opening profiles (from a file through the file callbacks and from memory images,
// read-only and read-write, and new profiles filled from the input), reading every tag, every
// reader of profile_readers.h on each profile opened, and converting arbitrary bytes as tag
// bodies. Each input takes one of these ways, chosen from the input; an input that holds two
// profiles (profile_pairs.h) has transforms built between them instead.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/context.h"
#include "mapping_readers.h"
#include "memory_files.h"
#include "postscript.h"
#include "profile/byte_view.h"
#include "profile/profile.h"
#include "profile_pairs.h"
#include "profile_readers.h"
#include "profile_to_srgb.h"

using namespace orx;
using fuzz::kInputName;

namespace {

// The ways an input is opened.
enum class Path : uint32_t {
  kFileReadOnly,
  kFileReadWrite,
  kImageReadOnly,
  kImageReadWrite,
  kNativeImageReadOnly,
  kNativeImageReadWrite,
  kCreated,
  kTagBody,  // not opened: converted as a tag body
};
constexpr uint32_t kPathCount = static_cast<uint32_t>(Path::kTagBody) + 1;

struct Choice {
  Path path;
  bool alternateKind;  // the second location kind of a file or an image
  bool createMode;     // a new profile in create mode rather than read-write
  uint32_t variant;    // what the readers vary over inputs: intents, PostScript forms
};

// Taken from the input's length and its last bytes: most mutations keep both, so an input's
// offspring mostly stay on its path, and the installed profiles spread over all paths.
Choice ChoosePath(const uint8_t* data, size_t size) {
  uint64_t hash = 0xcbf29ce484222325u;
  auto mix = [&](uint64_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3u;
  };
  for (int k = 0; k < 8; ++k) mix((size >> (8 * k)) & 0xFF);
  for (size_t i = size - std::min<size_t>(size, 8); i < size; ++i) mix(data[i]);
  hash ^= hash >> 29;
  return {static_cast<Path>(hash % kPathCount), ((hash >> 40) & 1) != 0,
          ((hash >> 41) & 1) != 0, static_cast<uint32_t>(hash >> 42)};
}

// Every reader and every mapping, conversions to and from sRGB and the PostScript exports,
// then for a profile that can be written, a new private information record and every tag
// read again.
void ReadAndClose(Context* context, ProfileRecord* profile, uint32_t mode, uint32_t variant) {
  fuzz::TagTypes tags;
  tags.ReadAll(context, profile);
  fuzz::ExerciseProfileReaders(context, profile, mode, tags);
  fuzz::ExerciseMappings(context, profile);
  fuzz::ExerciseSrgbConversions(context, profile, static_cast<uint16_t>(1 + variant % 4));
  fuzz::ExercisePostScript(context, profile, variant >> 2);
  if (mode != ORX_MODE_READ_ONLY) {
    const uint32_t record[2] = {0x01070000, 0x01070000};
    (void)ORX_SetPrivateInfo(context, profile, record, sizeof record);
    tags.ReadAll(context, profile);
  }
  if (ORX_CloseProfile(context, profile) != ORX_OK) std::abort();
}

void OpenAndRead(Context* context, ProfileLocation* location, uint32_t mode, uint32_t variant) {
  ProfileRecord* profile = nullptr;
  if (ORX_OpenProfile(context, location, &profile, mode) != ORX_OK) return;
  ReadAndClose(context, profile, mode, variant);
}

// An image is as long as its size field says: the field gets the input's length, in file
// order or, for an image flagged native, in native order.
void OpenImage(Context* context, const ProfileLocation& file, ByteView input, uint32_t kind,
               bool native, uint32_t mode, uint32_t variant) {
  if (input.size() < 4 || input.size() > UINT32_MAX) return;
  std::vector<uint8_t> image(input.data(), input.data() + input.size());
  const auto length = static_cast<uint32_t>(input.size());
  const uint32_t field = native ? length : ByteSwap32(length);
  std::memcpy(image.data(), &field, 4);
  ProfileLocation memory = file;
  memory.kind = kind;
  memory.nativeOrder = native ? 1 : 0;
  memory.u.address = image.data();
  OpenAndRead(context, &memory, mode, variant);
}

constexpr uint32_t kMaxCopiedTags = 64;
// Bodies the target converts itself are cut to this. Bodies of any length meet the converters
// through the tags the open paths read; here a longer one would reach nothing more and only
// slow the input down.
constexpr uint32_t kLongestOwnBody = 16u << 10;

// A new profile, as a template starts (no file has its name, so a read-write open makes
// one) or in create mode, given the input's header and its tags (their starts) converted as a
// reader would receive them; an entry that shares an earlier one's body becomes a reference
// to it.
void CreateFromInput(Context* context, const ProfileLocation& base, ByteView input,
                     bool createMode, uint32_t variant) {
  ProfileLocation location = base;
  std::strcpy(location.u.name, "new.icc");
  const uint32_t mode = createMode ? ORX_MODE_CREATE : ORX_MODE_READ_WRITE;
  ProfileRecord* profile = nullptr;
  if (ORX_OpenProfile(context, &location, &profile, mode) != ORX_OK) return;

  alignas(4) uint8_t header[kIccHeaderSize];
  if (input.Copy(0, header, sizeof header)) {
    SwapProfileHeader(header, 1, sizeof header);
    (void)ORX_SetProfileInfo(context, profile, reinterpret_cast<const ProfileHeader*>(header));
  }
  const uint32_t count = std::min(input.Big32Or0(kIccHeaderSize), kMaxCopiedTags);
  std::vector<TagEntry> copied;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = kTagTableOffset + uint64_t{kTagEntrySize} * i;
    TagEntry entry;
    if (!input.Big32(at, &entry.signature) || !input.Big32(at + 4, &entry.offset) ||
        !input.Big32(at + 8, &entry.size)) {
      break;
    }
    const auto earlier = std::find_if(copied.begin(), copied.end(), [&](const TagEntry& e) {
      return e.offset == entry.offset;
    });
    if (earlier != copied.end() &&
        ORX_SetProfileTagReference(context, profile, earlier->signature, entry.signature) ==
            ORX_OK) {
      continue;
    }
    if (!input.Has(entry.offset, entry.size)) continue;
    const uint32_t size = std::min(entry.size, kLongestOwnBody);
    std::unique_ptr<uint8_t[]> body(new uint8_t[size == 0 ? 1 : size]);
    input.Copy(entry.offset, body.get(), size);
    SwapTagData(context, body.get(), size, profile->descCountRule, 0);
    if (ORX_SetProfileTag(context, profile, body.get(), entry.signature, size) == ORX_OK) {
      copied.push_back(entry);
    }
  }
  ReadAndClose(context, profile, mode, variant);
}

// The input's start as a tag body: both directions, and the pieces the private-tag readers
// convert.
void ConvertAsTagBody(Context* context, const uint8_t* data, size_t size) {
  size = std::min<size_t>(size, kLongestOwnBody);
  std::vector<uint8_t> body(data, data + size);
  const uint32_t n = static_cast<uint32_t>(size);
  const uint32_t rule = size % 2;
  SwapTagData(context, body.data(), n, rule, 0);
  SwapTagData(context, body.data(), n, rule, 0);
  (void)LocateTextDescription(body.data(), n, rule, true);
  SwapPITable(body.data(), n);
  SwapOperationList(body.data(), n / 16 + 1, n, Direction::kFromFile);
  const uint8_t count = size > 0 ? data[0] : 0;
  SwapCurveSequence(context, body.data(), count, Direction::kToFile, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Context* context = fuzz::FuzzContext();
  fuzz::SetInput(data, size);
  if (fuzz::IsProfilePair(data, size)) {
    fuzz::ExerciseProfilePair(context, data, size);
    return 0;
  }
  const Choice choice = ChoosePath(data, size);

  ProfileLocation file{};
  file.recordVersion = 0x02000000;
  file.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  file.kind = choice.alternateKind ? ORX_LOCATION_FILE_ALT : ORX_LOCATION_FILE;
  std::strcpy(file.u.name, kInputName);
  const uint32_t memoryKind = choice.alternateKind ? ORX_LOCATION_MEMORY_ALT : ORX_LOCATION_MEMORY;

  switch (choice.path) {
    case Path::kFileReadOnly:
      OpenAndRead(context, &file, ORX_MODE_READ_ONLY, choice.variant);
      break;
    case Path::kFileReadWrite:
      OpenAndRead(context, &file, ORX_MODE_READ_WRITE, choice.variant);
      break;
    case Path::kImageReadOnly:
      OpenImage(context, file, ByteView(data, size), memoryKind, false, ORX_MODE_READ_ONLY,
                choice.variant);
      break;
    case Path::kImageReadWrite:
      OpenImage(context, file, ByteView(data, size), memoryKind, false, ORX_MODE_READ_WRITE,
                choice.variant);
      break;
    case Path::kNativeImageReadOnly:
      OpenImage(context, file, ByteView(data, size), memoryKind, true, ORX_MODE_READ_ONLY,
                choice.variant);
      break;
    case Path::kNativeImageReadWrite:
      OpenImage(context, file, ByteView(data, size), memoryKind, true, ORX_MODE_READ_WRITE,
                choice.variant);
      break;
    case Path::kCreated:
      CreateFromInput(context, file, ByteView(data, size), choice.createMode, choice.variant);
      break;
    case Path::kTagBody:
      ConvertAsTagBody(context, data, size);
      break;
  }
  return 0;
}
