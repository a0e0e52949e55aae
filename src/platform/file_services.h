// The operating-system side of the default file services: replacing a file so that the old
// version stays whole until the new one is, and removing a file by its name.
#ifndef ORX_PLATFORM_FILE_SERVICES_H
#define ORX_PLATFORM_FILE_SERVICES_H

#include <climits>
#include <cstddef>
#include <cstdint>

namespace orx::platform {

// The temporary name of a new version of `name`: "<name>~XXXX.tmp", XXXX the low 16 bits of
// `number` in hex, in the same directory ('/' or '\' ends the directory part). The last
// component is cut short where the whole would not fit `size` bytes with its NUL or the
// component would exceed NAME_MAX. False when not even one byte of the component fits.
bool FormatTemporaryName(const char* name, size_t length, uint32_t number, char* out, size_t size);

// A number for FormatTemporaryName that differs between processes and calls.
uint32_t TemporaryNumber();

// A new version of a file, written to a temporary file beside it and put in its place by one
// rename. Only a regular file or a free name is replaced. A symbolic link is followed to the
// regular file it names, which is replaced while the link stays; a dangling link, a
// directory, a device, a fifo or a socket is refused before anything is created.
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // Without a successful Commit the temporary file goes and the target stays as it was.
  ~FileReplacement();

  // False when the target is refused or no temporary file can be made beside it.
  bool Begin(const char* path);
  bool Write(const void* data, size_t size);
  // Puts the bytes on the disk, then in the target's place. False when that cannot be
  // assured; the target is then as it was.
  bool Commit();

 private:
  char target_[PATH_MAX] = {};
  char temporary_[PATH_MAX] = {};  // empty when there is no temporary file
  int fd_ = -1;
};

// Removes the file a name stands for: a regular file, or a symbolic link itself. A
// directory, device, fifo or socket is left alone. False when nothing was removed.
bool RemoveFile(const char* path);

}  // namespace orx::platform

#endif  // ORX_PLATFORM_FILE_SERVICES_H
