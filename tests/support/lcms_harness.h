// Little CMS as a black-box reference engine: owners of its profiles and transforms, its float
// path, and colour differences through a profile's Lab. Only test programs built with it
// (ORX_HAVE_LCMS2) see any of this; the support library itself never includes it.
#ifndef ORX_TESTS_SUPPORT_LCMS_HARNESS_H
#define ORX_TESTS_SUPPORT_LCMS_HARNESS_H

#ifdef ORX_HAVE_LCMS2

#include <lcms2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orx::test::lcms {

// Doubles all the way, no precalculation, no cache: the reference's own arithmetic.
inline constexpr cmsUInt32Number kFloatPath = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;

class Profile {
 public:
  Profile() = default;
  explicit Profile(cmsHPROFILE handle) : handle_(handle) {}
  static Profile FromMemory(const std::vector<uint8_t>& image) {
    return Profile(cmsOpenProfileFromMem(image.data(), static_cast<cmsUInt32Number>(image.size())));
  }
  static Profile FromFile(const std::string& path) {
    return Profile(cmsOpenProfileFromFile(path.c_str(), "r"));
  }
  static Profile Lab() { return Profile(cmsCreateLab4Profile(nullptr)); }
  static Profile Xyz() { return Profile(cmsCreateXYZProfile()); }
  ~Profile() {
    if (handle_ != nullptr) cmsCloseProfile(handle_);
  }
  Profile(Profile&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Profile& operator=(Profile&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  cmsHPROFILE get() const { return handle_; }
  bool ok() const { return handle_ != nullptr; }

 private:
  cmsHPROFILE handle_ = nullptr;
};

class Transform {
 public:
  Transform() = default;
  Transform(const Profile& from, cmsUInt32Number inType, const Profile& to, cmsUInt32Number outType,
            cmsUInt32Number intent, cmsUInt32Number flags = kFloatPath) {
    if (from.ok() && to.ok()) {
      handle_ = cmsCreateTransform(from.get(), inType, to.get(), outType, intent, flags);
    }
  }
  Transform(std::vector<cmsHPROFILE> chain, cmsUInt32Number inType, cmsUInt32Number outType,
            cmsUInt32Number intent, cmsUInt32Number flags = kFloatPath) {
    for (cmsHPROFILE p : chain) {
      if (p == nullptr) return;
    }
    handle_ = cmsCreateMultiprofileTransform(
        chain.data(), static_cast<cmsUInt32Number>(chain.size()), inType, outType, intent, flags);
  }
  ~Transform() {
    if (handle_ != nullptr) cmsDeleteTransform(handle_);
  }
  Transform(Transform&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Transform& operator=(Transform&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  bool ok() const { return handle_ != nullptr; }
  void Run(const void* in, void* out, cmsUInt32Number count = 1) const {
    cmsDoTransform(handle_, in, out, count);
  }

 private:
  cmsHTRANSFORM handle_ = nullptr;
};

inline double DeltaE00(const cmsCIELab& a, const cmsCIELab& b) {
  return cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
}

// Device values (in the double format `type` names) to Lab through a profile, relative
// colorimetric on the float path; and the colour difference of two device colours.
class ToLab {
 public:
  ToLab(const Profile& profile, cmsUInt32Number type)
      : lab_(Profile::Lab()), t_(profile, type, lab_, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC) {}
  bool ok() const { return t_.ok(); }
  cmsCIELab Of(const double* device) const {
    cmsCIELab lab;
    t_.Run(device, &lab);
    return lab;
  }
  double DeltaE00(const double* a, const double* b) const { return lcms::DeltaE00(Of(a), Of(b)); }

 private:
  Profile lab_;
  Transform t_;
};

}  // namespace orx::test::lcms

#endif  // ORX_HAVE_LCMS2

#endif  // ORX_TESTS_SUPPORT_LCMS_HARNESS_H
