// The services through which the profile store meets the operating system directly: the
// local date and time, temporary profile names and the system colour directory.
#include <cstring>

#include "platform/clock.h"
#include "platform/system_services.h"
#include "profile/profile.h"

namespace orx {
namespace {

constexpr char kNtColorSuffix[] = "\\spool\\drivers\\color\\";
constexpr char kColorSuffix[] = "\\color\\";

}  // namespace

OrxStatus GetLocalDateTime(uint16_t out[6]) {
  std::tm local{};
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (!platform::LocalTime(platform::CurrentTime(), &local)) return ORX_ERR_CANNOT_COMPLETE;
  out[0] = static_cast<uint16_t>(local.tm_year + 1900);
  out[1] = static_cast<uint16_t>(local.tm_mon + 1);
  out[2] = static_cast<uint16_t>(local.tm_mday);
  out[3] = static_cast<uint16_t>(local.tm_hour);
  out[4] = static_cast<uint16_t>(local.tm_min);
  out[5] = static_cast<uint16_t>(local.tm_sec);
  return ORX_OK;
}

OrxStatus MakeTempProfileName(Context* context, ProfileLocation* location) {
  // Tested first, so that no placeholder is left behind without a way to remove it.
  if (context == nullptr) return ORX_ERR_MISSING_DATA;
  if (location == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (platform::GetTempFileNameA(location->u.name, "templ", 0, location->u.name) == 0) {
    return ORX_ERR_FILE_IO;
  }
  // The name stays in the location for a later save; the placeholder goes. When it cannot,
  // the caller hears so here rather than from the open that would find an empty file.
  if (context->deleteFile(context, context->fileUserData, location) != 0) return ORX_ERR_FILE_IO;
  return ORX_OK;
}

OrxStatus GetSystemColorDirectory(char* out) {
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  char path[platform::kNameFieldSize] = {};
  const uint32_t length = platform::GetSystemDirectoryA(path, sizeof path - 1);
  const uint32_t version = platform::GetVersion();
  const bool ntFamily = (version & 0x80000000u) == 0 && (version & 0xFFu) > 4;
  const char* suffix = ntFamily ? kNtColorSuffix : kColorSuffix;
  const size_t suffixLength = std::strlen(suffix);
  // Without a system directory, or when the path would not fit, the platform's own colour
  // directory is the usable answer.
  if (length == 0 || length >= sizeof path - 1 || length + suffixLength + 1 > sizeof path) {
    std::memcpy(out, platform::kNativeColorDirectory, sizeof platform::kNativeColorDirectory);
    return ORX_OK;
  }
  std::memcpy(path + length, suffix, suffixLength + 1);
  std::memcpy(out, path, length + suffixLength + 1);
  return ORX_OK;
}

}  // namespace orx
