// Helpers shared by the tests of tag access, header exchange, saving and templates.
#ifndef ORX_TESTS_PROFILE_STORE_TEST_UTIL_H
#define ORX_TESTS_PROFILE_STORE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/library_api.h"
#include "profile/profile.h"
#include "support/mem_files.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

namespace orx::test {

// Native-order bodies, as the library holds them in memory: every number native, text and
// the type signature's number as it is.
inline Bytes NativeXyz(int32_t x, int32_t y, int32_t z) {
  Bytes body;
  AppendNative32(body, Sig4("XYZ "));
  AppendNative32(body, 0);
  for (int32_t v : {x, y, z}) AppendNative32(body, static_cast<uint32_t>(v));
  return body;
}

inline Bytes NativeCurve(const std::vector<uint16_t>& entries) {
  Bytes body;
  AppendNative32(body, Sig4("curv"));
  AppendNative32(body, 0);
  AppendNative32(body, static_cast<uint32_t>(entries.size()));
  for (uint16_t e : entries) {
    body.push_back(static_cast<uint8_t>(e));
    body.push_back(static_cast<uint8_t>(e >> 8));
  }
  return body;
}

inline Bytes NativeText(const std::string& text) {
  Bytes body;
  AppendNative32(body, Sig4("text"));
  AppendNative32(body, 0);
  body.insert(body.end(), text.begin(), text.end());
  body.push_back(0);
  return body;
}

// A body of a type the library does not know: only its first word is a number.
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

// The tag as the library hands it out; empty with the status when it fails.
inline Bytes ReadTag(Context* context, ProfileRecord* profile, uint32_t signature,
                     OrxStatus* status = nullptr) {
  uint32_t size = 0;
  OrxStatus s = ORX_GetProfileTag(context, profile, nullptr, signature, &size);
  Bytes body;
  if (s == ORX_OK && size != 0) {
    body.resize(size);
    s = ORX_GetProfileTag(context, profile, body.data(), signature, &size);
    body.resize(size);
  }
  if (status != nullptr) *status = s;
  return s == ORX_OK ? body : Bytes{};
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

// A location of a memory image.
inline ProfileLocation ImageLocation(const Bytes& image) {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = ORX_LOCATION_MEMORY;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  location.u.address = image.data();
  return location;
}

}  // namespace orx::test

#endif  // ORX_TESTS_PROFILE_STORE_TEST_UTIL_H
