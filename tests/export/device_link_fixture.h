// What the device-link tests share: a colour directory of their own for the template's
// temporary names, the installed profiles they chain, and links made and saved.
#ifndef ORX_TESTS_EXPORT_DEVICE_LINK_FIXTURE_H
#define ORX_TESTS_EXPORT_DEVICE_LINK_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export/device_link.h"
#include "frame/library_api.h"
#include "platform/system_services.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

namespace orx::test {

inline const std::string kColord = "/usr/share/color/icc/colord/";
inline const std::string kGhostscript = "/usr/share/color/icc/ghostscript/";
inline const std::string kArgyllRef = "/usr/share/color/argyll/ref/";
inline const std::string kLinkSrgb = kColord + "sRGB.icc";
inline const std::string kLinkAdobe = kColord + "AdobeRGB1998.icc";
inline const std::string kLinkProPhoto = kColord + "ProPhotoRGB.icc";
inline const std::string kLinkCmyk = kGhostscript + "default_cmyk.icc";
inline const std::string kLinkPsCmyk = kGhostscript + "ps_cmyk.icc";

inline bool Installed(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

#define ORX_NEED_PROFILES(...)                                                       \
  for (const std::string& needed : {__VA_ARGS__}) {                                  \
    if (!::orx::test::Installed(needed)) GTEST_SKIP() << needed << " not installed"; \
  }

// The system colour directory points into a temporary directory (outside the NT family it
// is the system directory + "\color\"), where template placeholders come and go.
class LinkDirectory {
 public:
  LinkDirectory() {
    std::filesystem::create_directories(colorDirectory());
    platform::SetSystemForTesting(dir_.path().c_str(), 0x80000004u);
  }
  ~LinkDirectory() { platform::ResetSystemForTesting(); }
  LinkDirectory(const LinkDirectory&) = delete;
  LinkDirectory& operator=(const LinkDirectory&) = delete;

  std::string colorDirectory() const { return dir_.path() + "/color"; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  const std::string& path() const { return dir_.path(); }
  size_t FilesInColorDirectory() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(colorDirectory())) {
      n += entry.is_regular_file() ? 1 : 0;
    }
    return n;
  }

 private:
  TempDir dir_;
};

// Profiles opened read-only for a chain, closed at the end.
class Chain {
 public:
  Chain(Context* context, const std::vector<std::string>& paths) : context_(context) {
    for (const std::string& path : paths) {
      ProfileRecord* p = nullptr;
      status_ = ORX_OpenProfile(context, &location(path), &p, ORX_MODE_READ_ONLY);
      if (status_ != ORX_OK) return;
      profiles_.push_back(p);
    }
  }
  ~Chain() {
    for (ProfileRecord* p : profiles_) ORX_CloseProfile(context_, p);
  }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  OrxStatus status() const { return status_; }
  ProfileRecord* const* get() { return profiles_.data(); }
  ProfileRecord* operator[](size_t i) const { return profiles_[i]; }
  uint32_t count() const { return static_cast<uint32_t>(profiles_.size()); }

 private:
  ProfileLocation& location(const std::string& path) {
    locations_.push_back(std::make_unique<ProfileLocation>(FileLocation(path)));
    return *locations_.back();
  }
  Context* context_;
  std::vector<std::unique_ptr<ProfileLocation>> locations_;
  std::vector<ProfileRecord*> profiles_;
  OrxStatus status_ = ORX_OK;
};

// A link made from a chain, closed at the end.
class Link {
 public:
  Link(Context* context, Chain& chain, uint32_t intent, uint32_t flags,
       ProgressCallback progress = nullptr, void* userData = nullptr)
      : context_(context) {
    std::vector<uint32_t> intents(chain.count(), intent);
    status_ = ORX_CreateLinkProfileHandle(context, chain.get(), intents.data(), chain.count(),
                                          flags, 0, &link_, progress, userData);
  }
  Link(Context* context, Chain& chain, const std::vector<uint32_t>& intents, uint32_t flags)
      : context_(context) {
    status_ = ORX_CreateLinkProfileHandle(context, chain.get(), intents.data(), chain.count(),
                                          flags, 0, &link_, nullptr, nullptr);
  }
  ~Link() {
    if (link_ != nullptr) ORX_CloseProfile(context_, link_);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  OrxStatus status() const { return status_; }
  ProfileRecord* get() const { return link_; }
  // Saves the link to a file and reads the file back as bytes.
  Bytes Save(const std::string& path) const {
    ProfileLocation location = FileLocation(path);
    const OrxStatus status = ORX_SaveProfileAs(context_, link_, &location);
    EXPECT_EQ(status, ORX_OK);
    return ReadFileBytes(path);
  }

 private:
  Context* context_;
  ProfileRecord* link_ = nullptr;
  OrxStatus status_;
};

// A transform, disposed of at the end.
class Xform {
 public:
  Xform(Context* context, XformRecord* transform) : context_(context), transform_(transform) {}
  ~Xform() {
    if (transform_ != nullptr) ORX_DisposeXform(context_, transform_);
  }
  Xform(const Xform&) = delete;
  Xform& operator=(const Xform&) = delete;
  XformRecord* get() const { return transform_; }
  XformRecord* operator->() const { return transform_; }

 private:
  Context* context_;
  XformRecord* transform_;
};

// The chain's own transform, made from the mappings link creation uses: source device to
// colorimetric, each middle profile's preview (or colorimetric to device and back without
// one), destination colorimetric to device.
inline XformRecord* ChainXform(Context* context, const Chain& chain,
                               const std::vector<uint32_t>& intents, uint32_t flags) {
  std::vector<ProfileMapping*> mappings;
  for (uint32_t i = 0; i < chain.count(); ++i) {
    const uint16_t intent = static_cast<uint16_t>(intents[i]);
    const uint32_t direction = i == 0 ? 2 : i + 1 == chain.count() ? 3 : 4;
    ProfileMapping* m = nullptr;
    OrxStatus status = ORX_GetMappingFromProfile(context, chain[i], direction, intent, &m);
    if (status == ORX_ERR_MAPPING_ABSENT) {
      EXPECT_EQ(ORX_GetMappingFromProfile(context, chain[i], 3, intent, &m), ORX_OK);
      mappings.push_back(m);
      status = ORX_GetMappingFromProfile(context, chain[i], 2, intent, &m);
    }
    EXPECT_EQ(status, ORX_OK);
    mappings.push_back(m);
  }
  XformRecord* transform = nullptr;
  EXPECT_EQ(ORX_CreateXform(context, mappings.data(), static_cast<uint16_t>(mappings.size()),
                            &transform, nullptr, nullptr, flags),
            ORX_OK);
  for (ProfileMapping* m : mappings) ORX_DisposeMapping(context, m);
  return transform;
}

// A link used as a mapping of its own.
inline XformRecord* LinkXform(Context* context, ProfileRecord* link, uint32_t flags = 0) {
  ProfileMapping* m = nullptr;
  EXPECT_EQ(ORX_GetMappingFromProfile(context, link, 1, 1, &m), ORX_OK);
  XformRecord* transform = nullptr;
  EXPECT_EQ(ORX_CreateXform(context, &m, 1, &transform, nullptr, nullptr, flags), ORX_OK);
  ORX_DisposeMapping(context, m);
  return transform;
}

// Colours through a transform as 16-bit records of up to 4 channels.
inline std::vector<ColorRecord> Convert(Context* context, XformRecord* transform,
                                        const std::vector<ColorRecord>& in) {
  std::vector<ColorRecord> out(in.size());
  EXPECT_EQ(
      ORX_MatchColors(context, transform, in.data(), out.data(), static_cast<uint32_t>(in.size())),
      ORX_OK);
  return out;
}

}  // namespace orx::test

#endif  // ORX_TESTS_EXPORT_DEVICE_LINK_FIXTURE_H
