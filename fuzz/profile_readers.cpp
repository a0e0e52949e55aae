// Every tag of a profile the fuzz target has opened, read once; then the readers and
// rebuilders of the private tags ('qtmP', 'qtmD', 'qtmT'), classification, the lookup-table,
// colorant and tone-curve loaders, tag texts, named colours, validation and the header
// readers. Every reader is asked for the ids and indices the profile's own directories and
// lists name, and a few that are never there.
#include "profile_readers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "profile/private_tags.h"
#include "profile/tag_loaders.h"

namespace orx::fuzz {

void TagTypes::ReadAll(Context* c, ProfileRecord* p) {
  types_.clear();
  ProfileHeader header;
  (void)ORX_GetProfileInfo(c, p, &header);
  uint8_t info[300];
  uint32_t infoSize = sizeof info;
  (void)ORX_GetPrivateInfo(c, p, info, &infoSize);
  TagDirectory* directory = p->directory;
  if (directory == nullptr) return;
  // An entry that repeats a signature and a size reads what the first one did.
  std::unordered_set<uint64_t> asked;
  std::unordered_set<uint32_t> typed;
  for (uint32_t i = 0; i < directory->count; ++i) {
    const TagEntry entry = directory->entries()[i];
    uint32_t size = std::min(entry.size, kLargestBlock);
    if (!asked.insert(uint64_t{entry.signature} << 32 | size).second) continue;
    // Sized as asked, so that a write past the size is caught.
    std::unique_ptr<uint8_t[]> body(new uint8_t[size == 0 ? 1 : size]);
    const OrxStatus status = ORX_GetProfileTag(c, p, body.get(), entry.signature, &size);
    // The first entry of a signature is the one every reader meets.
    if (typed.insert(entry.signature).second) {
      types_.emplace_back(entry.signature,
                          status == ORX_OK && size >= 4 ? LoadUInt32Unaligned(body.get()) : 0);
    }
    if (entry.size > 8) {
      uint32_t part = 8;
      (void)ORX_GetPartialProfileTag(c, p, body.get(), entry.signature, 4, &part);
    }
  }
  std::sort(types_.begin(), types_.end());
}

const std::pair<uint32_t, uint32_t>* TagTypes::Find(uint32_t signature) const {
  const auto found = std::lower_bound(
      types_.begin(), types_.end(), signature,
      [](const std::pair<uint32_t, uint32_t>& a, uint32_t s) { return a.first < s; });
  return found != types_.end() && found->first == signature ? &*found : nullptr;
}

bool TagTypes::Has(uint32_t signature) const { return Find(signature) != nullptr; }

uint32_t TagTypes::TypeOf(uint32_t signature) const {
  const auto* found = Find(signature);
  return found != nullptr ? found->second : 0;
}

namespace {

constexpr uint32_t kMaxIds = 6;
constexpr uint32_t kMaxOperations = 8;
constexpr uint32_t kMaxBuffer = 1u << 20;
constexpr uint32_t kLastPITableType = 6;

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

// The ids of the three private directories, read once for the readers and the rebuilders.
struct PrivateIds {
  std::vector<uint32_t> sequences;
  std::vector<uint32_t> data;
  std::vector<uint32_t> tables;

  static PrivateIds Read(Context* c, ProfileRecord* p) {
    return {DirectoryIds(c, p, icc::kTagPrivateSequences, 24),
            DirectoryIds(c, p, icc::kTagPrivateData, 12),
            DirectoryIds(c, p, icc::kTagPITables, 12)};
  }
};

// Asks for the size, then reads into a buffer of that size and into one a little short.
// Returns what the full read delivered.
template <typename Read>
std::vector<uint8_t> ReadBoth(Read read) {
  uint32_t size = 0;
  if (read(nullptr, &size) != ORX_OK || size > kMaxBuffer) return {};
  std::vector<uint8_t> buffer(size + 1);
  uint32_t full = size;
  const bool delivered = read(buffer.data(), &full) == ORX_OK;
  std::vector<uint8_t> whole;
  if (delivered) whole.assign(buffer.begin(), buffer.begin() + std::min(full, size));
  uint32_t shorter = size / 2 + 1;
  read(buffer.data(), &shorter);
  return whole;
}

void ReadPrivateTags(Context* c, ProfileRecord* p, const PrivateIds& ids) {
  for (uint32_t id : ids.sequences) {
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
  for (uint32_t id : ids.data) {
    ReadBoth([&](void* b, uint32_t* s) { return ORX_GetPrivateData(c, p, id, b, s); });
  }
  for (uint32_t id : ids.tables) {
    const std::vector<uint8_t> table =
        ReadBoth([&](void* b, uint32_t* s) { return ORX_GetPITable(c, p, id, b, s); });
    // The curve loader reads the whole table before it refuses another type than the
    // table's own: that type and one other reach all it does.
    uint32_t own = table.size() >= 4 ? LoadUInt32Unaligned(table.data()) : 0;
    if (own > kLastPITableType) own = 0;
    for (uint32_t type : {own, (own + 1) % (kLastPITableType + 1)}) {
      uint8_t* curve = nullptr;
      uint32_t entries;
      uint16_t width;
      if (ReadPITableCurve(c, p, type, id, &curve, &entries, &width) == ORX_OK) {
        Release(c, curve);
      }
    }
  }
}

constexpr uint32_t WithIntentDigit(uint32_t base, uint32_t intent) {
  return (base & ~0xFFu) | (static_cast<uint32_t>('0') + intent - 1);
}

// The lookup-table loader takes the tag of a direction and an intent, falling back to the
// intent-0 tag: it is asked for each intent whose tag is there and for one whose tag is not.
// 'gamt' serves every intent, and an abstract profile (or one that cannot be classified)
// gives every direction and intent one answer.
void LoadTags(Context* c, ProfileRecord* p, const TagTypes& tags, bool classified, uint32_t kind) {
  auto loadLut = [&](uint32_t direction, uint32_t intent) {
    uint8_t* body = nullptr;
    uint32_t size;
    if (LoadLutTag(c, p, direction, intent, Sig("A2B0"), 0, 0, 0, 0, &body, &size) == ORX_OK) {
      Release(c, body);
    }
  };
  if (!classified || kind == kKindAbstract) {
    loadLut(2, 1);
  } else {
    static constexpr uint32_t kBases[] = {Sig("A2B0"), Sig("B2A0"), Sig("pre0"), Sig("gamt")};
    for (uint32_t direction = 2; direction <= 5; ++direction) {
      const uint32_t base = kBases[direction - 2];
      const uint32_t intents = base == Sig("gamt") ? 1 : 4;
      bool absentAsked = false;
      for (uint32_t intent = 1; intent <= intents; ++intent) {
        const bool present = tags.Has(intents == 1 ? base : WithIntentDigit(base, intent));
        if (!present && absentAsked) continue;
        absentAsked = absentAsked || !present;
        loadLut(direction, intent);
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

void WritePrivateTags(Context* c, ProfileRecord* p, const PrivateIds& ids) {
  static const uint32_t kList[] = {8, 0, 0, 0, 4, 2, 0, 0};
  static const uint8_t kTable[16 + 256] = {3, 0, 0, 0, 0, 0, 0, 0, 1, 8, 1, 8};
  for (uint32_t id : ids.sequences) {
    ORX_SetPrivateSequence(c, p, id, 2, Sig("Lab "), kList, sizeof kList);
  }
  for (uint32_t id : ids.data) {
    ORX_SetPrivateData(c, p, id, kTable, 20);
  }
  for (uint32_t id : ids.tables) {
    ORX_SetPITable(c, p, id, kTable, sizeof kTable);
  }
}

constexpr uint32_t kTextTags[] = {Sig("desc"), Sig("cprt"), Sig("dmnd"),
                                  Sig("dmdd"), Sig("scrd"), Sig("vued")};

// Each text tag in each kind, with no language preference and, for an 'mluc' tag (the only
// type that reads one), with one that it may or may not hold; and once without a code.
void ReadTexts(Context* c, ProfileRecord* p, const TagTypes& tags) {
  for (uint32_t signature : kTextTags) {
    const bool localized = tags.TypeOf(signature) == Sig("mluc");
    for (uint32_t kind = ORX_TEXT_ASCII; kind <= ORX_TEXT_SCRIPTCODE; ++kind) {
      for (uint32_t preference : {0u, Sig("deDE")}) {
        if (preference != 0 && !localized) continue;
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

void ExerciseProfileReaders(Context* context, ProfileRecord* profile, uint32_t mode,
                            const TagTypes& tags) {
  ReadHeaders(context, profile);
  ProfileHeader header{};
  uint32_t kind = 0;
  const bool classified = ORX_GetProfileInfo(context, profile, &header) == ORX_OK &&
                          ClassifyProfile(&header, &kind) == ORX_OK;
  const PrivateIds ids = PrivateIds::Read(context, profile);
  ReadPrivateTags(context, profile, ids);
  LoadTags(context, profile, tags, classified, kind);
  ReadTexts(context, profile, tags);
  ReadNamedColors(context, profile);
  ORX_ValidateProfile(context, profile);
  if (mode == ORX_MODE_READ_ONLY) return;
  // Only the rebuilt private tags are read again: the others are as they were.
  WritePrivateTags(context, profile, ids);
  ReadPrivateTags(context, profile, PrivateIds::Read(context, profile));
  WriteHeaders(context, profile);
}

}  // namespace orx::fuzz
