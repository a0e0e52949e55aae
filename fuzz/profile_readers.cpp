// The readers and rebuilders of the private tags ('qtmP', 'qtmD', 'qtmT'), classification,
// the lookup-table, colorant and tone-curve loaders, tag texts, named colours, validation and
// the header readers, asked of a profile the fuzz target has opened. Every reader is asked for
// the ids and indices the profile's own directories and lists name, and a few that are never
// there.
#include "profile_readers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "profile/private_tags.h"
#include "profile/tag_loaders.h"

namespace orx::fuzz {
namespace {

constexpr uint32_t kMaxIds = 6;
constexpr uint32_t kMaxOperations = 8;
constexpr uint32_t kMaxBuffer = 1u << 20;

// The ids of the first entries of a private directory, and two that are never there.
std::vector<uint32_t> DirectoryIds(Context* c, ProfileRecord* p, uint32_t signature,
                                   uint32_t entrySize) {
  std::vector<uint32_t> ids{0, 0xFFFFFFFF};
  uint8_t head[16 + kMaxIds * 24] = {};
  uint32_t size = 16 + kMaxIds * entrySize;
  if (ORX_GetProfileTag(c, p, head, signature, &size) != ORX_OK || size < 16) return ids;
  for (uint32_t i = 0; i < kMaxIds && 16 + (i + 1) * entrySize <= size; ++i) {
    ids.push_back(LoadUInt32Unaligned(head + 16 + i * entrySize));
  }
  return ids;
}

// Asks for the size, then reads into a buffer of that size and into one a little short.
template <typename Read>
void ReadBoth(Read read) {
  uint32_t size = 0;
  if (read(nullptr, &size) != ORX_OK || size > kMaxBuffer) return;
  std::vector<uint8_t> buffer(size + 1);
  uint32_t full = size;
  read(buffer.data(), &full);
  uint32_t shorter = size / 2 + 1;
  read(buffer.data(), &shorter);
}

void ReadPrivateTagsAndLoaders(Context* c, ProfileRecord* p) {
  for (uint32_t id : DirectoryIds(c, p, icc::kTagPrivateSequences, 24)) {
    PrivateSequenceEntry entry;
    if (ORX_GetPrivateSequenceInfo(c, p, id, &entry) != ORX_OK) continue;
    uint32_t space;
    ReadBoth([&](void* b, uint32_t* s) { return ORX_GetPrivateSequence(c, p, id, b, s, &space); });
    const uint32_t operations = entry.operationCount < kMaxOperations ? entry.operationCount
                                                                      : kMaxOperations;
    for (uint32_t i = 0; i <= operations; ++i) {
      OperationInfo info;
      uint32_t offset;
      ORX_GetOperationInfo(c, p, id, i, &info, &offset);
      ReadBoth([&](void* b, uint32_t* s) { return ORX_GetOperationParms(c, p, id, i, b, s); });
    }
  }
  for (uint32_t id : DirectoryIds(c, p, icc::kTagPrivateData, 12)) {
    ReadBoth([&](void* b, uint32_t* s) { return ORX_GetPrivateData(c, p, id, b, s); });
  }
  for (uint32_t id : DirectoryIds(c, p, icc::kTagPITables, 12)) {
    ReadBoth([&](void* b, uint32_t* s) { return ORX_GetPITable(c, p, id, b, s); });
    for (uint32_t type = 0; type <= 6; ++type) {
      uint8_t* table = nullptr;
      uint32_t entries;
      uint16_t width;
      if (ReadPITableCurve(c, p, type, id, &table, &entries, &width) == ORX_OK) {
        Release(c, table);
      }
    }
  }
  for (uint32_t direction = 2; direction <= 5; ++direction) {
    for (uint32_t intent = 1; intent <= 4; ++intent) {
      uint8_t* body = nullptr;
      uint32_t size;
      if (LoadLutTag(c, p, direction, intent, Sig("A2B0"), 0, 0, 0, 0, &body, &size) == ORX_OK) {
        Release(c, body);
      }
    }
  }
  int32_t colorants[9];
  ReadColorantTags(c, p, colorants);
  uint8_t* curves[3] = {};
  if (ReadTrcTags(c, p, curves) == ORX_OK) {
    for (uint8_t* curve : curves) Release(c, curve);
  }
}

void WritePrivateTags(Context* c, ProfileRecord* p) {
  static const uint32_t kList[] = {8, 0, 0, 0, 4, 2, 0, 0};
  static const uint8_t kTable[16 + 256] = {3, 0, 0, 0, 0, 0, 0, 0, 1, 8, 1, 8};
  for (uint32_t id : DirectoryIds(c, p, icc::kTagPrivateSequences, 24)) {
    ORX_SetPrivateSequence(c, p, id, 2, Sig("Lab "), kList, sizeof kList);
  }
  for (uint32_t id : DirectoryIds(c, p, icc::kTagPrivateData, 12)) {
    ORX_SetPrivateData(c, p, id, kTable, 20);
  }
  for (uint32_t id : DirectoryIds(c, p, icc::kTagPITables, 12)) {
    ORX_SetPITable(c, p, id, kTable, sizeof kTable);
  }
}

constexpr uint32_t kTextTags[] = {Sig("desc"), Sig("cprt"), Sig("dmnd"),
                                  Sig("dmdd"), Sig("scrd"), Sig("vued")};

// Each text tag in each kind, with no language preference and with one that an 'mluc' tag
// may or may not hold, and once without a code.
void ReadTexts(Context* c, ProfileRecord* p) {
  for (uint32_t signature : kTextTags) {
    for (uint32_t kind = ORX_TEXT_ASCII; kind <= ORX_TEXT_SCRIPTCODE; ++kind) {
      for (uint32_t preference : {0u, Sig("deDE")}) {
        ReadBoth([&](void* b, uint32_t* s) {
          uint32_t code = preference;
          return ORX_GetTagText(c, p, signature, kind, s, &code, b);
        });
      }
      uint32_t size = 0;
      ORX_GetTagText(c, p, signature, kind, &size, nullptr, nullptr);
    }
  }
}

constexpr uint32_t kMaxColors = 8;

// The first colours of the list and its last, by index and by the names read back, in both
// record forms; then indices and a name that are not in the list.
void ReadNamedColors(Context* c, ProfileRecord* p) {
  NamedProfileInfo info{};
  const bool listed = ORX_GetNamedProfileInfo(c, p, &info) == ORX_OK;
  // Without a list, index 1 still meets each reader's refusal.
  const uint32_t first = listed ? std::min(info.colorCount, kMaxColors) : 1;
  std::vector<uint32_t> indices;
  for (uint32_t i = 1; i <= first; ++i) indices.push_back(i);
  if (listed && info.colorCount > kMaxColors) indices.push_back(info.colorCount);
  const auto n = static_cast<uint32_t>(indices.size());
  std::vector<char> names(32 * (n + 1), 0);
  std::vector<uint32_t> back(n + 1);
  std::vector<ColorRecord> pcs(n + 1), device(n + 1);
  std::vector<ExtColorRecord> extPcs(n + 1), extDevice(n + 1);
  if (n != 0) {
    ORX_ConvertIndexToColorName(c, p, indices.data(), names.data(), n);
    ORX_ConvertColorNameToIndex(c, p, names.data(), back.data(), n);
    ORX_GetIndexNamedColorValue(c, p, indices.data(), pcs.data(), device.data(), n);
    ORX_GetIndexNamedColorValueExt(c, p, indices.data(), extPcs.data(), extDevice.data(), n);
    ORX_GetNamedColorValue(c, p, names.data(), pcs.data(), device.data(), n);
    ORX_GetNamedColorValueExt(c, p, names.data(), extPcs.data(), extDevice.data(), n);
  }
  for (uint32_t outside : {0u, info.colorCount + 1}) {
    ORX_ConvertIndexToColorName(c, p, &outside, names.data(), 1);
    ORX_GetIndexNamedColorValue(c, p, &outside, pcs.data(), device.data(), 1);
    ORX_GetIndexNamedColorValueExt(c, p, &outside, extPcs.data(), extDevice.data(), 1);
  }
  char unknown[32] = "no such colour";
  ORX_ConvertColorNameToIndex(c, p, unknown, back.data(), 1);
  ORX_GetNamedColorValueExt(c, p, unknown, extPcs.data(), extDevice.data(), 1);
}

constexpr uint32_t kMaxTagIndices = 64;

// The header as callers of each record and interface version receive it, the private
// information's writer version, and the index of each tag.
void ReadHeaders(Context* c, ProfileRecord* p) {
  const ProfileLocation kept = p->location;
  const uint32_t versions[][2] = {
      {0x01000000, ORX_INTERFACE_VERSION}, {0x02000000, 0x01060000}, {0x02000000, 0x02020000}};
  for (const auto& v : versions) {
    p->location.recordVersion = v[0];
    p->location.callerInterfaceVersion = v[1];
    ProfileHeader header;
    ORX_GetProfileInfo(c, p, &header);
  }
  p->location.recordVersion = kept.recordVersion;
  p->location.callerInterfaceVersion = kept.callerInterfaceVersion;
  uint32_t version;
  GetPrivateInfoVersion(c, p, &version);
  CheckPrivateInfoVersion(c, p);
  uint32_t count = 0;
  if (ORX_GetIndexProfileTag(c, p, &count, nullptr) != ORX_OK) return;
  for (uint32_t i = 0; i < count && i < kMaxTagIndices; ++i) {
    const uint32_t signature = p->directory->entries()[i].signature;
    uint32_t index;
    ORX_GetIndexProfileTag(c, p, &index, &signature);
  }
}

// The header written back as read, then in the compact layout, and read again.
void WriteHeaders(Context* c, ProfileRecord* p) {
  ProfileHeader header;
  if (ORX_GetProfileInfo(c, p, &header) != ORX_OK) return;
  ORX_SetProfileInfo(c, p, &header);
  header.version = 0x00000100;
  ORX_SetProfileInfo(c, p, &header);
  ORX_GetProfileInfo(c, p, &header);
}

}  // namespace

void ExerciseProfileReaders(Context* context, ProfileRecord* profile, uint32_t mode) {
  ReadHeaders(context, profile);
  ProfileHeader header{};
  uint32_t kind;
  if (ORX_GetProfileInfo(context, profile, &header) == ORX_OK) ClassifyProfile(&header, &kind);
  ReadPrivateTagsAndLoaders(context, profile);
  ReadTexts(context, profile);
  ReadNamedColors(context, profile);
  ORX_ValidateProfile(context, profile);
  if (mode == ORX_MODE_READ_WRITE) {
    WritePrivateTags(context, profile);
    ReadPrivateTagsAndLoaders(context, profile);
    WriteHeaders(context, profile);
  }
}

}  // namespace orx::fuzz
