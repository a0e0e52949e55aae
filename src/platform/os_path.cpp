/*
 * Copies a bounded name field with its separators converted, so "a\b" becomes "a/b".
 */
#include "platform/os_path.h"

#include <cstring>

namespace orx::platform {

bool OsPathFromNameField(const char* field, size_t fieldSize, char (&out)[kNameFieldSize]) {
  if (field == nullptr || fieldSize == 0) return false;
  // The clamp limits the length to 255, which leaves room in out for the NUL.
  if (fieldSize > kNameFieldSize) fieldSize = kNameFieldSize;
  const void* end = std::memchr(field, '\0', fieldSize);
  if (end == nullptr) return false;
  const size_t length = static_cast<size_t>(static_cast<const char*>(end) - field);
  if (length == 0) return false;
  for (size_t i = 0; i < length; ++i) out[i] = field[i] == '\\' ? '/' : field[i];
  out[length] = '\0';
  return true;
}

}  // namespace orx::platform
