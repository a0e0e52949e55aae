// Test-side ICC files: an independent reader of saved files, the installed real profiles,
// locations, profiles opened for a test, temporary directories and a logging layer over file
// callbacks.
#ifndef ORX_TESTS_SUPPORT_PROFILE_FILES_H
#define ORX_TESTS_SUPPORT_PROFILE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame/library_api.h"
#include "support/icc_builder.h"

namespace orx::test {

// An ICC file read as bytes, without the library.
struct IccTagEntry {
  uint32_t signature;
  uint32_t offset;
  uint32_t size;
};
struct IccFileView {
  explicit IccFileView(Bytes file);
  bool ok = false;  // header, table and every entry fit the file
  Bytes bytes;
  uint32_t sizeField = 0;
  std::vector<IccTagEntry> tags;  // the entries that fit, in table order
  Bytes TagBytes(const IccTagEntry& entry) const;
  const IccTagEntry* Find(uint32_t signature) const;
  // The bytes of the first tag of that signature; empty when there is none.
  Bytes Body(uint32_t signature) const;
};

// Whole files (empty when there is none), and the real profiles installed under
// /usr/share/color (icc-profiles-free, colord-data, libgs-common, argyll-ref), sorted; empty
// when none are installed.
Bytes ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const Bytes& bytes);
std::vector<std::string> InstalledProfiles();

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file location naming a path; the name is truncated to fit the field.
ProfileLocation FileLocation(const std::string& path, uint32_t kind = ORX_LOCATION_FILE);
// A location of a memory image (kind 1 unless another is given), which must outlive the
// profile opened from it.
ProfileLocation ImageLocation(const Bytes& image, uint32_t kind = ORX_LOCATION_MEMORY,
                              uint32_t nativeOrder = 0);

// A profile opened for a test and closed at the end of the scope (or by Close). Given an
// image, it opens its own copy of it.
class OpenedProfile {
 public:
  OpenedProfile(Context* context, ProfileLocation location, uint32_t mode);
  OpenedProfile(Context* context, Bytes image, uint32_t mode);
  ~OpenedProfile() { Close(); }
  OpenedProfile(const OpenedProfile&) = delete;
  OpenedProfile& operator=(const OpenedProfile&) = delete;

  OrxStatus status() const { return status_; }
  ProfileRecord* get() const { return profile_; }
  operator ProfileRecord*() const { return profile_; }
  ProfileRecord* operator->() const { return profile_; }
  OrxStatus Close();

 private:
  Context* context_;
  Bytes image_;
  ProfileRecord* profile_ = nullptr;
  OrxStatus status_;
};

// The whole tag as the library hands it out; empty, with the status, when the read fails.
Bytes ReadTag(Context* context, ProfileRecord* profile, uint32_t signature,
              OrxStatus* status = nullptr);

// The file image of a profile opened read-write or created: header, table and every tag body
// converted to file order by the library's conversion, bodies laid out in table order. Lets a
// test read back read-only what it wrote, without going through a file save.
Bytes FileImageOf(Context* context, ProfileRecord* profile);

// File callbacks that log each call ("open rb <name>", "close", "delete <name>", "read",
// "write", "seek", "tell") and forward it to inner callbacks. With diskDelete, a location
// that names a file on disk is deleted there (template placeholders are real files even where
// the profiles live in memory). Memory callbacks stay null.
class FileCallLog {
 public:
  explicit FileCallLog(const ContextCallbacks& inner, bool diskDelete = false);
  FileCallLog(const FileCallLog&) = delete;
  FileCallLog& operator=(const FileCallLog&) = delete;
  ContextCallbacks Callbacks();
  std::vector<std::string> calls;

 private:
  struct Calls;  // the file callbacks: each logs its call and forwards it
  ContextCallbacks inner_;
  bool diskDelete_;
};

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_PROFILE_FILES_H
