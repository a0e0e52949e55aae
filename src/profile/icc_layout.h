// ICC layouts written once: signatures, and the shapes of tag bodies that several readers,
// converters and writers walk.
#ifndef ORX_PROFILE_ICC_LAYOUT_H
#define ORX_PROFILE_ICC_LAYOUT_H

#include <cstdint>

namespace orx {

// A four-character signature as the 32-bit number it is in an ICC file.
constexpr uint32_t Sig(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

namespace icc {

// Header.
inline constexpr uint32_t kAcsp = Sig("acsp");

// Tag types.
inline constexpr uint32_t kTypeCurve = Sig("curv");
inline constexpr uint32_t kTypeParametric = Sig("para");
inline constexpr uint32_t kTypeLut8 = Sig("mft1");
inline constexpr uint32_t kTypeLut16 = Sig("mft2");
inline constexpr uint32_t kTypeLutAToB = Sig("mAB ");
inline constexpr uint32_t kTypeLutBToA = Sig("mBA ");
inline constexpr uint32_t kTypeXyz = Sig("XYZ ");
inline constexpr uint32_t kTypeText = Sig("text");
inline constexpr uint32_t kTypeTextDescription = Sig("desc");
inline constexpr uint32_t kTypeMultiLocalized = Sig("mluc");
inline constexpr uint32_t kTypeNamedColor2 = Sig("ncl2");

// Tags.
inline constexpr uint32_t kTagCopyright = Sig("cprt");
inline constexpr uint32_t kTagDescription = Sig("desc");
inline constexpr uint32_t kTagMediaWhitePoint = Sig("wtpt");
inline constexpr uint32_t kTagNamedColor2 = Sig("ncl2");
// The maker's private tags.
inline constexpr uint32_t kTagPrivateInfo = Sig("qtmI");
inline constexpr uint32_t kTagPrivateSequences = Sig("qtmP");
inline constexpr uint32_t kTagPrivateData = Sig("qtmD");
inline constexpr uint32_t kTagPITables = Sig("qtmT");

// Device classes.
inline constexpr uint32_t kClassMonitor = Sig("mntr");
inline constexpr uint32_t kClassScanner = Sig("scnr");
inline constexpr uint32_t kClassPrinter = Sig("prtr");
inline constexpr uint32_t kClassLink = Sig("link");
inline constexpr uint32_t kClassAbstract = Sig("abst");
inline constexpr uint32_t kClassColorSpace = Sig("spac");
inline constexpr uint32_t kClassNamedColor = Sig("nmcl");

// Colour spaces.
inline constexpr uint32_t kSpaceGray = Sig("GRAY");
inline constexpr uint32_t kSpaceRgb = Sig("RGB ");
inline constexpr uint32_t kSpaceCmy = Sig("CMY ");
inline constexpr uint32_t kSpaceCmyk = Sig("CMYK");
inline constexpr uint32_t kSpaceLab = Sig("Lab ");
inline constexpr uint32_t kSpaceXyz = Sig("XYZ ");
inline constexpr uint32_t kSpaceLuv = Sig("Luv ");
inline constexpr uint32_t kSpaceYxy = Sig("Yxy ");
inline constexpr uint32_t kSpaceYCbCr = Sig("YCbr");
inline constexpr uint32_t kSpaceHls = Sig("HLS ");
inline constexpr uint32_t kSpaceHsv = Sig("HSV ");

// 'curv' and 'para' bodies: type, reserved word, then the entry count (u32) or the function
// type (u16) and its parameters (s15Fixed16).
inline constexpr uint32_t kCurveHeadSize = 12;
// Parameters of a 'para' curve by function type 0 to 4: 1, 3, 4, 5, 7; 0 for other types.
constexpr uint32_t ParametricParameterCount(uint32_t functionType) {
  constexpr uint32_t kCounts[] = {1, 3, 4, 5, 7};
  return functionType < 5 ? kCounts[functionType] : 0;
}

}  // namespace icc
}  // namespace orx

#endif  // ORX_PROFILE_ICC_LAYOUT_H
