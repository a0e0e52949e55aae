// Shared pieces of the profile store's tests: small profiles, contexts on in-memory files,
// tag bodies of no known type, and snapshots of a profile's header, table and tags.
#ifndef ORX_TESTS_PROFILE_PROFILE_FIXTURE_H
#define ORX_TESTS_PROFILE_PROFILE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/library_api.h"
#include "profile/profile.h"
#include "support/icc_builder.h"
#include "support/mem_files.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

namespace orx::test {

// A small monitor profile with a curve, a colorant and a text.
inline IccProfile SmallProfile() {
  IccProfile p;
  p.Tag("wtpt", XyzBody(S15Fixed16(0.9505), S15Fixed16(1.0), S15Fixed16(1.089)))
      .Tag("rTRC", CurveBody({0, 0x1000, 0x8000, 0xFFFF}))
      .Tag("cprt", TextBody("no rights"));
  return p;
}

// Tag signatures the store's tests share.
constexpr uint32_t kRXYZ = Sig4("rXYZ");
constexpr uint32_t kRTRC = Sig4("rTRC");
constexpr uint32_t kGTRC = Sig4("gTRC");
constexpr uint32_t kBTRC = Sig4("bTRC");
constexpr uint32_t kWtpt = Sig4("wtpt");
constexpr uint32_t kCprt = Sig4("cprt");
constexpr uint32_t kQtmI = Sig4("qtmI");

// A test whose profiles live in in-memory files; Open expects the open to succeed.
class InMemoryFilesTest : public ::testing::Test {
 protected:
  ProfileRecord* Open(ProfileLocation location, uint32_t mode) {
    ProfileRecord* profile = nullptr;
    EXPECT_EQ(ORX_OpenProfile(ctx_, &location, &profile, mode), ORX_OK);
    return profile;
  }
  ProfileRecord* Open(const std::string& name, uint32_t mode) {
    SCOPED_TRACE(name);
    return Open(MemFiles::Location(name), mode);
  }
  void Close(ProfileRecord* profile) { EXPECT_EQ(ORX_CloseProfile(ctx_, profile), ORX_OK); }

  MemFiles files_;
  ContextCallbacks callbacks_ = files_.Callbacks();
  TestContext ctx_{&callbacks_};
};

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

// A body converted to native order by the library.
inline Bytes Native(Context* context, Bytes body) {
  SwapTagData(context, body.data(), static_cast<uint32_t>(body.size()), 1, 0);
  return body;
}

// A body of a type the library does not know, in native order: only its first word is a
// number.
inline Bytes OpaqueBody(uint32_t size, uint8_t seed) {
  Bytes body(size, 0);
  for (uint32_t i = 0; i < size; ++i) body[i] = static_cast<uint8_t>(seed + 7 * i);
  if (size >= 4) {
    const uint32_t type = Sig4("tst1");
    std::memcpy(body.data(), &type, 4);
  }
  return body;
}

// The same body as it stands in a file: the type word big-endian.
inline Bytes FileOrderOpaque(uint32_t size, uint8_t seed) {
  Bytes body = OpaqueBody(size, seed);
  if (size >= 4) PutBe32(body, 0, Sig4("tst1"));
  return body;
}

inline uint32_t HeaderSizeWord(const ProfileRecord* profile) {
  return profile->directory->header.size;
}

inline uint32_t TagCount(const ProfileRecord* profile) { return profile->directory->count; }

// Everything a failed operation must leave as it was: the header, the table and each tag's
// bytes.
struct ProfileSnapshot {
  Bytes header;
  std::vector<TagEntry> entries;
  std::vector<Bytes> bodies;
  bool operator==(const ProfileSnapshot& other) const {
    if (header != other.header || bodies != other.bodies ||
        entries.size() != other.entries.size()) {
      return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (std::memcmp(&entries[i], &other.entries[i], sizeof(TagEntry)) != 0) return false;
    }
    return true;
  }
};

inline ProfileSnapshot Snapshot(const ProfileRecord* profile) {
  ProfileSnapshot s;
  const auto* header = reinterpret_cast<const uint8_t*>(&profile->directory->header);
  s.header.assign(header, header + 132);
  TagEntry* entries = profile->directory->entries();
  for (uint32_t i = 0; i < profile->directory->count; ++i) {
    s.entries.push_back(entries[i]);
    if (profile->data != nullptr) {
      s.bodies.emplace_back(profile->data + entries[i].offset,
                            profile->data + entries[i].offset + entries[i].size);
    }
  }
  return s;
}

}  // namespace orx::test

#endif  // ORX_TESTS_PROFILE_PROFILE_FIXTURE_H
