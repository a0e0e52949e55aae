/*
 * Supports profile tests that work with files: it parses and reads back profile bytes, finds
 * installed profiles, manages temporary directories, and opens profiles from paths or images.
 * IccFileView checks a file's table once, and its lookups then rely on the entries it kept.
 * FileImageOf goes the other way, producing file bytes from a profile held in memory. FileCallLog
 * sits between the library and another set of file callbacks, recording each call before passing
 * it on, so failed calls are logged too.
 */
#include "profile_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frame/context.h"
#include "platform/os_path.h"
#include "profile/profile.h"
#include "support/mem_files.h"

namespace orx::test {

// Leaves early when the header or table doesn't fit, before ok is set. Entries whose range runs
// past the end are left out of tags and keep ok false, but the remaining ones can still be looked
// up.
IccFileView::IccFileView(Bytes file) : bytes(std::move(file)) {
  if (bytes.size() < 132) return;
  sizeField = GetBe32(bytes, 0);
  // The count is widened so the table length can't wrap: 0x55555556 entries of 12 bytes would come
  // to just 8 in 32-bit arithmetic.
  const uint64_t count = GetBe32(bytes, 128);
  if (TagEntryAt(0) + 12 * count > bytes.size()) return;
  bool allFit = true;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = TagEntryAt(0) + 12 * i;
    const IccTagEntry e{GetBe32(bytes, at), GetBe32(bytes, at + 4), GetBe32(bytes, at + 8)};
    if (uint64_t{e.offset} + e.size <= bytes.size()) {
      tags.push_back(e);
    } else {
      allFit = false;
    }
  }
  ok = allFit;
}

// Does no range check of its own, so the entry must be one that this view kept in tags.
Bytes IccFileView::TagBytes(const IccTagEntry& entry) const {
  return Bytes(bytes.begin() + entry.offset, bytes.begin() + entry.offset + entry.size);
}

// Returns the first match as a pointer into tags, which is valid only while the view exists and
// tags is unchanged.
const IccTagEntry* IccFileView::Find(uint32_t signature) const {
  for (const IccTagEntry& e : tags) {
    if (e.signature == signature) return &e;
  }
  return nullptr;
}

// An absent tag and a tag of size 0 both give an empty result; Find tells them apart.
Bytes IccFileView::Body(uint32_t signature) const {
  const IccTagEntry* e = Find(signature);
  return e != nullptr ? TagBytes(*e) : Bytes{};
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<std::string> InstalledProfiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const char* root : {"/usr/share/color/icc", "/usr/share/color/argyll/ref"}) {
    // The error code overloads keep an unreadable directory from throwing. An iteration error ends
    // the walk of that root, and the next root starts with a fresh code.
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string extension = it->path().extension().string();
      // Lowercasing lets names such as "A.ICM" match too.
      std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
      if (extension == ".icc" || extension == ".icm") found.push_back(it->path().string());
    }
  }
  // Directory iteration order is unspecified, so sorting gives tests a repeatable order.
  std::sort(found.begin(), found.end());
  return found;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orx-profile-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the pattern holds the real directory name only
  // after this call.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary directory";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, error);
}

ProfileLocation FileLocation(const std::string& path, uint32_t kind) {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = kind;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  // Copying at most one byte less than the field leaves the last zero from the initialisation in
  // place, so the name is always terminated. A longer path is cut without notice.
  std::strncpy(location.u.name, path.c_str(), sizeof location.u.name - 1);
  return location;
}

ProfileLocation ImageLocation(const Bytes& image, uint32_t kind, uint32_t nativeOrder) {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = kind;
  location.nativeOrder = nativeOrder;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  location.u.address = image.data();
  return location;
}

OpenedProfile::OpenedProfile(Context* context, ProfileLocation location, uint32_t mode)
    : context_(context) {
  status_ = ORX_OpenProfile(context, &location, &profile_, mode);
}

OpenedProfile::OpenedProfile(Context* context, Bytes image, uint32_t mode)
    : context_(context), image_(std::move(image)) {
  // The location must point into image_, which lives as long as this object; the parameter has
  // already been moved from.
  ProfileLocation location = ImageLocation(image_);
  status_ = ORX_OpenProfile(context, &location, &profile_, mode);
}

OrxStatus OpenedProfile::Close() {
  if (profile_ == nullptr) return ORX_OK;
  ProfileRecord* profile = profile_;
  // Cleared before the close call, so a second Close returns ORX_OK and does not close the same
  // profile twice.
  profile_ = nullptr;
  return ORX_CloseProfile(context_, profile);
}

// Asks for the size with a null buffer, then fetches the body into a buffer of that size. An empty
// result can mean failure or a tag of size 0, which the optional status tells apart.
Bytes ReadTag(Context* context, ProfileRecord* profile, uint32_t signature, OrxStatus* status) {
  uint32_t size = 0;
  OrxStatus s = ORX_GetProfileTag(context, profile, nullptr, signature, &size);
  Bytes body;
  if (s == ORX_OK && size != 0) {
    body.resize(size);
    s = ORX_GetProfileTag(context, profile, body.data(), signature, &size);
    // The second call may update size, so the buffer is trimmed to the reported length.
    body.resize(size);
  }
  if (status != nullptr) *status = s;
  return s == ORX_OK ? body : Bytes{};
}

// Works on a copy of the directory and bodies, in table order. Each entry's offset is rewritten to
// where its body lands in the new image, so gaps between bodies in the profile's memory are not
// carried over.
Bytes FileImageOf(Context* context, ProfileRecord* profile) {
  const TagDirectory* directory = profile->directory;
  const uint32_t count = directory->count;
  const size_t tableSize = TagEntryAt(count);
  Bytes image(tableSize);
  std::memcpy(image.data(), directory, tableSize);
  for (uint32_t i = 0; i < count; ++i) {
    TagEntry e;
    std::memcpy(&e, image.data() + TagEntryAt(i), sizeof e);
    const size_t at = image.size();
    image.insert(image.end(), profile->data + e.offset, profile->data + e.offset + e.size);
    SwapTagData(context, image.data() + at, e.size, profile->descCountRule,
                profile->writerVersion);
    e.offset = static_cast<uint32_t>(at);
    std::memcpy(image.data() + TagEntryAt(i), &e, sizeof e);
  }
  const uint32_t total = static_cast<uint32_t>(image.size());
  std::memcpy(image.data(), &total, 4);
  // This has to follow the loop, which needs the table in host order, and the total size, which is
  // stored in host order and converted along with the header.
  SwapProfileHeader(image.data(), 0, static_cast<uint32_t>(tableSize));
  return image;
}

FileCallLog::FileCallLog(const ContextCallbacks& inner, bool diskDelete)
    : inner_(inner), diskDelete_(diskDelete) {
  // Filling the gaps with the default functions lets the forwarding calls below skip null checks.
  if (inner_.openFile == nullptr) inner_.openFile = &DefaultOpenFile;
  if (inner_.closeFile == nullptr) inner_.closeFile = &DefaultCloseFile;
  if (inner_.deleteFile == nullptr) inner_.deleteFile = &DefaultDeleteFile;
  if (inner_.readFile == nullptr) inner_.readFile = &DefaultReadFile;
  if (inner_.writeFile == nullptr) inner_.writeFile = &DefaultWriteFile;
  if (inner_.seekFile == nullptr) inner_.seekFile = &DefaultSeekFile;
  if (inner_.tellFile == nullptr) inner_.tellFile = &DefaultTellFile;
}

namespace {
std::string NameOf(const ProfileLocation* location) {
  if (location == nullptr) return "(null)";
  // The search is limited to the field, so an unterminated name is reported instead of being read
  // past its end.
  const void* end = std::memchr(location->u.name, '\0', sizeof location->u.name);
  return end == nullptr ? "(unterminated)" : std::string(location->u.name);
}
}  // namespace

struct FileCallLog::Calls {
  static void* Open(Context* c, void* self, ProfileLocation* location, const char* mode) {
    auto* log = static_cast<FileCallLog*>(self);
    log->calls.push_back(std::string("open ") + (mode != nullptr ? mode : "?") + " " +
                         NameOf(location));
    // The inner callback gets its own user data, not the log object that this wrapper received as
    // self.
    return log->inner_.openFile(c, log->inner_.fileUserData, location, mode);
  }

  static int32_t Close(Context* c, void* self, void* stream) {
    auto* log = static_cast<FileCallLog*>(self);
    log->calls.push_back("close");
    return log->inner_.closeFile(c, log->inner_.fileUserData, stream);
  }

  static int32_t Delete(Context* c, void* self, ProfileLocation* location) {
    auto* log = static_cast<FileCallLog*>(self);
    log->calls.push_back("delete " + NameOf(location));
    if (log->diskDelete_ && location != nullptr) {
      char path[platform::kNameFieldSize];
      std::error_code error;
      // Only a name that converts to a path and exists on disk takes the default deletion; other
      // names still go to the inner callback. The conversion is tested first because path is
      // uninitialised until then.
      if (platform::OsPathFromNameField(location->u.name, sizeof location->u.name, path) &&
          std::filesystem::exists(path, error)) {
        return DefaultDeleteFile(c, nullptr, location);
      }
    }
    return log->inner_.deleteFile(c, log->inner_.fileUserData, location);
  }

  static uint32_t Read(Context* c, void* self, void* buffer, uint32_t size, uint32_t count,
                       void* stream) {
    auto* log = static_cast<FileCallLog*>(self);
    log->calls.push_back("read");
    return log->inner_.readFile(c, log->inner_.fileUserData, buffer, size, count, stream);
  }

  static uint32_t Write(Context* c, void* self, const void* buffer, uint32_t size,
                        uint32_t count, void* stream) {
    auto* log = static_cast<FileCallLog*>(self);
    log->calls.push_back("write");
    return log->inner_.writeFile(c, log->inner_.fileUserData, buffer, size, count, stream);
  }

  static int32_t Seek(Context* c, void* self, void* stream, int32_t offset, int32_t origin) {
    auto* log = static_cast<FileCallLog*>(self);
    log->calls.push_back("seek");
    return log->inner_.seekFile(c, log->inner_.fileUserData, stream, offset, origin);
  }

  static int32_t Tell(Context* c, void* self, void* stream) {
    auto* log = static_cast<FileCallLog*>(self);
    log->calls.push_back("tell");
    return log->inner_.tellFile(c, log->inner_.fileUserData, stream);
  }
};

// Only file callbacks are returned, so memory callbacks given in inner are not passed on. The log
// must outlive any context that uses them.
ContextCallbacks FileCallLog::Callbacks() { return FileCallbacksOf<Calls>(this); }

}  // namespace orx::test
