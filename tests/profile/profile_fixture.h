// Shared pieces of the profile store's tests: contexts on in-memory files, locations, and
// small profiles.
#ifndef ORX_TESTS_PROFILE_PROFILE_FIXTURE_H
#define ORX_TESTS_PROFILE_PROFILE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "profile/profile.h"
#include "support/icc_builder.h"
#include "support/mem_files.h"
#include "support/test_alloc.h"

namespace orx::test {

inline ProfileLocation ImageLocation(const Bytes& image, uint32_t kind = ORX_LOCATION_MEMORY,
                                     uint32_t native = 0) {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = kind;
  location.nativeOrder = native;
  location.u.address = image.data();
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  return location;
}

// A small monitor profile with a curve, a colorant and a text.
inline IccProfile SmallProfile() {
  IccProfile p;
  p.Add("wtpt", XyzBody(0.9505, 1.0, 1.089))
      .Add("rTRC", CurveBody({0, 0x1000, 0x8000, 0xFFFF}))
      .Add("cprt", TextBody("no rights"));
  return p;
}

// A context on in-memory files.
class FilesContext {
 public:
  FilesContext() : callbacks_(files.Callbacks()), context(&callbacks_) {}
  MemFiles files;

 private:
  ContextCallbacks callbacks_;

 public:
  TestContext context;
  operator Context*() const { return context.get(); }
};

// The whole body of a tag as ORX_GetProfileTag delivers it.
inline Bytes ReadTag(Context* context, ProfileRecord* profile, const char* signature,
                     OrxStatus* status = nullptr) {
  uint32_t size = 0;
  OrxStatus s = ORX_GetProfileTag(context, profile, nullptr, SigValue(signature), &size);
  Bytes body(size);
  if (s == ORX_OK && size != 0) s = ORX_GetProfileTag(context, profile, body.data(), SigValue(signature), &size);
  body.resize(size);
  if (status != nullptr) *status = s;
  return body;
}

inline Bytes Native(Context* context, Bytes body) {
  SwapTagData(context, body.data(), static_cast<uint32_t>(body.size()), 1, 0);
  return body;
}

}  // namespace orx::test

#endif  // ORX_TESTS_PROFILE_PROFILE_FIXTURE_H
