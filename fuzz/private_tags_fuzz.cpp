// libFuzzer entry for the readers and rebuilders of the private tags ('qtmP', 'qtmD', 'qtmT')
// and for the classification and the lookup-table, colorant and tone-curve loaders. The input
// is a profile image; it is opened read-only and read-write and every reader is asked for the
// ids its directories name.
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/context.h"
#include "profile/private_tags.h"
#include "profile/tag_loaders.h"

namespace {

using namespace orx;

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

void ReadEverything(Context* c, ProfileRecord* p) {
  for (uint32_t id : DirectoryIds(c, p, kSigPrivateSequences, 24)) {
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
  for (uint32_t id : DirectoryIds(c, p, kSigPrivateData, 12)) {
    ReadBoth([&](void* b, uint32_t* s) { return ORX_GetPrivateData(c, p, id, b, s); });
  }
  for (uint32_t id : DirectoryIds(c, p, kSigPITables, 12)) {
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

void WriteSome(Context* c, ProfileRecord* p) {
  static const uint32_t kList[] = {8, 0, 0, 0, 4, 2, 0, 0};
  static const uint8_t kTable[16 + 256] = {3, 0, 0, 0, 0, 0, 0, 0, 1, 8, 1, 8};
  for (uint32_t id : DirectoryIds(c, p, kSigPrivateSequences, 24)) {
    ORX_SetPrivateSequence(c, p, id, 2, Sig("Lab "), kList, sizeof kList);
  }
  for (uint32_t id : DirectoryIds(c, p, kSigPrivateData, 12)) {
    ORX_SetPrivateData(c, p, id, kTable, 20);
  }
  for (uint32_t id : DirectoryIds(c, p, kSigPITables, 12)) {
    ORX_SetPITable(c, p, id, kTable, sizeof kTable);
  }
}

Context* FuzzContext() {
  static Context* context = [] {
    Context* c = nullptr;
    const uint32_t version = ORX_INTERFACE_VERSION;
    ORX_Initialize(&version, nullptr, &c);
    return c;
  }();
  return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 132 || size > kMaxBuffer) return 0;
  Context* c = FuzzContext();
  // A memory image's size field is the caller's word for its length; make it true.
  std::vector<uint8_t> image(data, data + size);
  const uint32_t length = static_cast<uint32_t>(size);
  const uint8_t be[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                         static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  std::memcpy(image.data(), be, 4);

  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = ORX_LOCATION_MEMORY;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  location.u.address = image.data();
  for (uint32_t mode : {ORX_MODE_READ_ONLY, ORX_MODE_READ_WRITE}) {
    ProfileRecord* profile = nullptr;
    if (ORX_OpenProfile(c, &location, &profile, mode) != ORX_OK) continue;
    ProfileHeader header{};
    uint32_t kind;
    if (ORX_GetProfileInfo(c, profile, &header) == ORX_OK) ClassifyProfile(&header, &kind);
    ReadEverything(c, profile);
    if (mode == ORX_MODE_READ_WRITE) {
      WriteSome(c, profile);
      ReadEverything(c, profile);
    }
    ORX_CloseProfile(c, profile);
  }
  return 0;
}
