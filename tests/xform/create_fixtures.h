// Profiles and chains shared by the transform creation and creator tests.
#ifndef ORX_TESTS_XFORM_CREATE_FIXTURES_H
#define ORX_TESTS_XFORM_CREATE_FIXTURES_H

#include <cstdint>
#include <map>
#include <string>

#include "support/icc_builder.h"

namespace orx::test {

inline constexpr uint32_t kRgb = Sig4("RGB ");
inline constexpr uint32_t kCmy = Sig4("CMY ");
inline constexpr uint32_t kCmyk = Sig4("CMYK");
inline constexpr uint32_t kGray = Sig4("GRAY");
inline constexpr uint32_t kXyz = Sig4("XYZ ");
inline constexpr uint32_t kLab = Sig4("Lab ");

inline const std::string kAdobeRgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
inline const std::string kSrgb = "/usr/share/color/icc/colord/sRGB.icc";
inline const std::string kSgray = "/usr/share/color/icc/ghostscript/sgray.icc";
inline const std::string kDefaultGray = "/usr/share/color/icc/ghostscript/default_gray.icc";
inline const std::string kDefaultCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// A 'qtmI' tag in file order holding a 75-word record: version 0x01050000, the writer version
// and the words given by index.
inline Bytes PrivateInfoTag(uint32_t writer, const std::map<uint32_t, uint32_t>& words) {
  uint32_t record[75] = {};
  record[0] = 0x01050000;
  record[1] = writer;
  for (const auto& [index, value] : words) record[index] = value;
  ByteWriter w = BE();
  w.sig("qtmI").u32(0).u32(sizeof record);
  for (uint32_t v : record) w.u32(v);
  return w;
}

// An RGB monitor profile of matrices and curves (gamma 1.8 tone curves).
inline IccProfile MatrixTrcRgb() {
  IccProfile p(Sig4("mntr"), kRgb, kXyz);
  p.Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D))
      .Tag("rXYZ", XyzBody(0x6FA2, 0x38F5, 0x0390))
      .Tag("gXYZ", XyzBody(0x6299, 0xB785, 0x18DA))
      .Tag("bXYZ", XyzBody(0x24A0, 0x0F84, 0xB6CF))
      .Tag("rTRC", CurveBody({0x01CD}))
      .Tag("gTRC", CurveBody({0x01CD}))
      .Tag("bTRC", CurveBody({0x01CD}));
  return p;
}

// An RGB monitor profile of tables only.
inline IccProfile TableRgb() {
  IccProfile p(Sig4("mntr"), kRgb, kXyz);
  p.Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D))
      .Tag("A2B0", Lut16Body(3, 3, 2, 2, 2))
      .Tag("B2A0", Lut16Body(3, 3, 2, 2, 2));
  return p;
}

// Private words that name the RGB device of a profile whose header has this maker and model.
inline std::map<uint32_t, uint32_t> DeviceWords(uint32_t model, uint32_t gamma, uint32_t maker) {
  return {{64, model}, {65, gamma}, {66, maker}};
}

}  // namespace orx::test

#endif  // ORX_TESTS_XFORM_CREATE_FIXTURES_H
