// Fuzzes opening profiles (from a file through the file callbacks and from memory images,
// read-only and read-write), reading every tag, every reader of profile_readers.h on each
// profile opened, and converting arbitrary bytes as tag bodies.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/context.h"
#include "profile/profile.h"
#include "profile_readers.h"

using namespace orx;

namespace {

// Blocks above this are refused, so inputs that ask for huge tables meet the library's
// allocation failures rather than the fuzzer's memory limit.
constexpr uint32_t kLargestBlock = 64u << 20;

void* Allocate(void*, uint32_t size) {
  return size <= kLargestBlock ? std::malloc(size == 0 ? 1 : size) : nullptr;
}
void* Reallocate(void*, void* block, uint32_t size) {
  return size <= kLargestBlock ? std::realloc(block, size == 0 ? 1 : size) : nullptr;
}
void Free(void*, void* block) { std::free(block); }

// The input as the one file there is.
struct Input {
  const uint8_t* data;
  size_t size;
};
struct Stream {
  size_t position;
};

void* Open(Context*, void*, ProfileLocation*, const char* mode) {
  if (std::strcmp(mode, "wb") == 0) return nullptr;
  return new Stream{0};
}
int32_t Close(Context*, void*, void* stream) {
  delete static_cast<Stream*>(stream);
  return 0;
}
int32_t Delete(Context*, void*, ProfileLocation*) { return -1; }
uint32_t Read(Context*, void* user, void* buffer, uint32_t size, uint32_t count, void* stream) {
  const auto* input = static_cast<const Input*>(user);
  auto* s = static_cast<Stream*>(stream);
  if (size == 0 || s->position > input->size) return 0;
  const uint64_t items = std::min<uint64_t>(count, (input->size - s->position) / size);
  std::memcpy(buffer, input->data + s->position, static_cast<size_t>(items * size));
  s->position += static_cast<size_t>(items * size);
  return static_cast<uint32_t>(items);
}
uint32_t Write(Context*, void*, const void*, uint32_t, uint32_t, void*) { return 0; }
int32_t Seek(Context*, void* user, void* stream, int32_t offset, int32_t origin) {
  const auto* input = static_cast<const Input*>(user);
  auto* s = static_cast<Stream*>(stream);
  const int64_t base = origin == SEEK_SET   ? 0
                       : origin == SEEK_CUR ? static_cast<int64_t>(s->position)
                                            : static_cast<int64_t>(input->size);
  if (base + offset < 0) return -1;
  s->position = static_cast<size_t>(base + offset);
  return 0;
}
int32_t Tell(Context*, void*, void* stream) {
  return static_cast<int32_t>(static_cast<Stream*>(stream)->position);
}

Input gInput;

Context* FuzzContext() {
  static Context* context = [] {
    ContextCallbacks callbacks{nullptr, Allocate, Reallocate, Free,
                               &gInput, Open, Close, Delete, Read, Write, Seek, Tell};
    const uint32_t version = ORX_INTERFACE_VERSION;
    Context* made = nullptr;
    if (ORX_Initialize(&version, &callbacks, &made) != ORX_OK) std::abort();
    return made;
  }();
  return context;
}

void ReadEverything(Context* context, ProfileRecord* profile) {
  ProfileHeader header;
  (void)ORX_GetProfileInfo(context, profile, &header);
  uint8_t info[300];
  uint32_t infoSize = sizeof info;
  (void)ORX_GetPrivateInfo(context, profile, info, &infoSize);
  TagDirectory* directory = profile->directory;
  std::vector<uint8_t> body;
  for (uint32_t i = 0; i < directory->count; ++i) {
    const TagEntry entry = directory->entries()[i];
    uint32_t size = std::min(entry.size, kLargestBlock);
    body.resize(size == 0 ? 1 : size);
    (void)ORX_GetProfileTag(context, profile, body.data(), entry.signature, &size);
    if (entry.size > 8) {
      uint32_t part = 8;
      (void)ORX_GetPartialProfileTag(context, profile, body.data(), entry.signature, 4, &part);
    }
  }
}

void OpenAndRead(Context* context, ProfileLocation* location, uint32_t mode) {
  ProfileRecord* profile = nullptr;
  if (ORX_OpenProfile(context, location, &profile, mode) != ORX_OK) return;
  ReadEverything(context, profile);
  fuzz::ExerciseProfileReaders(context, profile, mode);
  if (mode == ORX_MODE_READ_WRITE) {
    const uint32_t record[2] = {0x01070000, 0x01070000};
    (void)ORX_SetPrivateInfo(context, profile, record, sizeof record);
    ReadEverything(context, profile);
  }
  if (ORX_CloseProfile(context, profile) != ORX_OK) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Context* context = FuzzContext();
  gInput = Input{data, size};

  ProfileLocation file{};
  file.recordVersion = 0x02000000;
  file.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  std::strcpy(file.u.name, "input.icc");
  OpenAndRead(context, &file, ORX_MODE_READ_ONLY);
  OpenAndRead(context, &file, ORX_MODE_READ_WRITE);

  // An image is as long as its size field says; give the field the input's length.
  if (size >= 4 && size <= UINT32_MAX) {
    std::vector<uint8_t> image(data, data + size);
    const uint32_t length = static_cast<uint32_t>(size);
    for (int k = 0; k < 4; ++k) image[static_cast<size_t>(k)] = static_cast<uint8_t>(length >> (24 - 8 * k));
    ProfileLocation memory = file;
    memory.kind = ORX_LOCATION_MEMORY;
    memory.u.address = image.data();
    OpenAndRead(context, &memory, ORX_MODE_READ_ONLY);
    OpenAndRead(context, &memory, ORX_MODE_READ_WRITE);
    std::memcpy(image.data(), &length, 4);
    memory.nativeOrder = 1;
    OpenAndRead(context, &memory, ORX_MODE_READ_ONLY);
  }

  // The input as a tag body: both directions, and the pieces the private-tag readers convert.
  if (size <= kLargestBlock) {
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
  return 0;
}
