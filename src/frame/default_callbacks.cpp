// Default memory and file callbacks: the C heap and C stdio. The file callbacks serve
// locations of kind 0 only; a delete removes a regular file or a link, nothing else.
#include <cstdio>
#include <cstdlib>

#include "frame/context.h"
#include "platform/file_services.h"
#include "platform/os_path.h"

namespace orx {

void* DefaultAlloc(void* /*userData*/, uint32_t size) { return std::malloc(size); }

// A null block makes realloc allocate afresh. When it fails the old block stays valid and still
// belongs to the caller.
void* DefaultRealloc(void* /*userData*/, void* block, uint32_t size) {
  return std::realloc(block, size);
}

void DefaultFree(void* /*userData*/, void* block) { std::free(block); }

namespace {

// Common gate for read, write, seek and tell: a null handle or a zero openMarker yields null,
// which those callbacks turn into their own failure value.
std::FILE* OpenStream(const DefaultFileHandle* handle) {
  if (handle == nullptr || handle->openMarker == 0) return nullptr;
  return handle->file;
}

}  // namespace

void* DefaultOpenFile(Context* context, void* /*userData*/, ProfileLocation* location,
                      const char* mode) {
  if (context == nullptr || location == nullptr || mode == nullptr) return nullptr;
  if (location->kind != ORX_LOCATION_FILE) return nullptr;
  char path[platform::kNameFieldSize];
  // Refused before anything is allocated, so this exit has nothing to undo.
  if (!platform::OsPathFromNameField(location->u.name, sizeof location->u.name, path)) {
    return nullptr;
  }
  // The handle is allocated before the file is opened; a failed allocation then leaves no open
  // stream behind, and a failed open has only the handle to give back.
  auto* handle = static_cast<DefaultFileHandle*>(Allocate(context, sizeof(DefaultFileHandle)));
  if (handle == nullptr) return nullptr;
  handle->openMarker = -1;
  handle->file = std::fopen(path, mode);
  if (handle->file == nullptr) {
    Release(context, handle);
    return nullptr;
  }
  return handle;
}

// Must get the context that opened the stream, since the handle came from its allocator. The
// handle is released whatever fclose returns, even when the marker is already 0, so the stream
// pointer is dead after this call.
int32_t DefaultCloseFile(Context* context, void* /*userData*/, void* stream) {
  auto* handle = static_cast<DefaultFileHandle*>(stream);
  if (handle == nullptr) return -1;
  const int32_t result = handle->openMarker != 0 ? std::fclose(handle->file) : -1;
  Release(context, handle);
  return result;
}

int32_t DefaultDeleteFile(Context* /*context*/, void* /*userData*/, ProfileLocation* location) {
  if (location == nullptr || location->kind != ORX_LOCATION_FILE) return -1;
  char path[platform::kNameFieldSize];
  if (!platform::OsPathFromNameField(location->u.name, sizeof location->u.name, path)) return -1;
  return platform::RemoveFile(path) ? 0 : -1;
}

// The result counts whole items, not bytes: with itemSize 4 and 10 bytes left in the file it is 2.
// A short count may mean end of file or an error, and 0 also stands for a stream that is not open.
uint32_t DefaultReadFile(Context* /*context*/, void* /*userData*/, void* buffer, uint32_t itemSize,
                         uint32_t itemCount, void* stream) {
  std::FILE* file = OpenStream(static_cast<DefaultFileHandle*>(stream));
  if (file == nullptr) return 0;
  return static_cast<uint32_t>(std::fread(buffer, itemSize, itemCount, file));
}

// C stdio buffers output, so a full count does not prove that the data reached the file; a late
// write error can first show in the result of DefaultCloseFile.
uint32_t DefaultWriteFile(Context* /*context*/, void* /*userData*/, const void* buffer,
                          uint32_t itemSize, uint32_t itemCount, void* stream) {
  std::FILE* file = OpenStream(static_cast<DefaultFileHandle*>(stream));
  if (file == nullptr) return 0;
  return static_cast<uint32_t>(std::fwrite(buffer, itemSize, itemCount, file));
}

// The origin goes to fseek unchanged, so it must be one of the C SEEK_ values. Success is 0, and
// the signed 32-bit offset limits how far one call can move.
int32_t DefaultSeekFile(Context* /*context*/, void* /*userData*/, void* stream, int32_t offset,
                        int32_t origin) {
  std::FILE* file = OpenStream(static_cast<DefaultFileHandle*>(stream));
  if (file == nullptr) return -1;
  return std::fseek(file, offset, origin);
}

int32_t DefaultTellFile(Context* /*context*/, void* /*userData*/, void* stream) {
  std::FILE* file = OpenStream(static_cast<DefaultFileHandle*>(stream));
  if (file == nullptr) return -1;
  // ftell returns a long, which may be wider than the 32-bit result, so the value is range-checked
  // before it is narrowed.
  const long position = std::ftell(file);
  // Positions beyond 32 bits cannot be told; report failure rather than a wrapped value.
  if (position < 0 || position > INT32_MAX) return -1;
  return static_cast<int32_t>(position);
}

}  // namespace orx
