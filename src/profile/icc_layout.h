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

// The D50 white of the connection space, in percent, and as the s15Fixed16 words a header or
// an 'XYZ ' body holds.
inline constexpr float kD50Percent[3] = {96.42f, 100.0f, 82.49f};
constexpr int32_t S15Fixed16Word(double v) {
  return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}
inline constexpr int32_t kD50Words[3] = {S15Fixed16Word(kD50Percent[0] / 100.0),
                                         S15Fixed16Word(kD50Percent[1] / 100.0),
                                         S15Fixed16Word(kD50Percent[2] / 100.0)};
static_assert(kD50Words[0] == 0xF6D6 && kD50Words[1] == 0x10000 && kD50Words[2] == 0xD32D);

// Header and tag table: the 128-byte header, the tag count, then 12-byte entries.
inline constexpr uint32_t kAcsp = Sig("acsp");
inline constexpr uint32_t kHeaderSize = 128;
inline constexpr uint32_t kVersionOffset = 8;
inline constexpr uint32_t kSignatureOffset = 36;  // of 'acsp'
inline constexpr uint32_t kTagCountOffset = 128;
inline constexpr uint32_t kTagTableOffset = 132;
inline constexpr uint32_t kTagEntrySize = 12;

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
inline constexpr uint32_t kTypeProfileSequence = Sig("pseq");
// A maker's type of 32-bit words whose signature is no four characters.
inline constexpr uint32_t kTypeMakerWords = 0xB805A517u;

// Tags.
inline constexpr uint32_t kTagCopyright = Sig("cprt");
inline constexpr uint32_t kTagDescription = Sig("desc");
inline constexpr uint32_t kTagMediaWhitePoint = Sig("wtpt");
inline constexpr uint32_t kTagNamedColor2 = Sig("ncl2");
// The colorant and tone-curve tags of a matrix/TRC profile, red, green, blue.
inline constexpr uint32_t kTagColorants[3] = {Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ")};
inline constexpr uint32_t kTagToneCurves[3] = {Sig("rTRC"), Sig("gTRC"), Sig("bTRC")};
// The maker's private tags.
inline constexpr uint32_t kTagPrivateInfo = Sig("qtmI");
inline constexpr uint32_t kTagPrivateSequences = Sig("qtmP");
inline constexpr uint32_t kTagPrivateData = Sig("qtmD");
inline constexpr uint32_t kTagPITables = Sig("qtmT");
inline constexpr uint32_t kTagPrivateF = Sig("qtmF");
// The private information's writer version from which its words at 240 and on are numbers
// (and its attributes are stored rotated).
inline constexpr uint32_t kWriterVersion1_1 = 0x01010000;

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
// Every bit of "CLR" in the low three bytes of a colour space: the n-colour family ('2CLR' to
// 'FCLR').
inline constexpr uint32_t kColorantFamilyBits = 0x00434C52;

// 'desc' bodies: the ASCII count at 8, its text at 12; then the Unicode and ScriptCode parts.
inline constexpr uint32_t kDescAsciiCountOffset = 8;
inline constexpr uint32_t kDescAsciiTextOffset = 12;

// The ScriptCode part of a 'desc' body: code, count byte and 67 bytes of text.
inline constexpr uint32_t kDescScriptCodeSize = 67;

// The maker's private information tag ('qtmI'): type, reserved, record size, then the record,
// whose first words are its version and the writer's version.
inline constexpr uint32_t kPrivateInfoSizeOffset = 8;
inline constexpr uint32_t kPrivateInfoRecordOffset = 12;
inline constexpr uint32_t kPrivateInfoVersionWord = 0;  // in the record
inline constexpr uint32_t kPrivateInfoWriterWord = 4;   // in the record

// The maker's private directories ('qtmP', 'qtmD', 'qtmT'): {type, 0, count, 0}, then the
// entries: 24 bytes per sequence (id, 0, operations, space, list size, offset), 12 per blob or
// PI table (id, size, offset). A PI table starts with a 16-byte head.
inline constexpr uint32_t kPrivateDirectoryHead = 16;
inline constexpr uint32_t kPrivateCountOffset = 8;
inline constexpr uint32_t kPrivateSequenceEntrySize = 24;
inline constexpr uint32_t kPrivateBlobEntrySize = 12;
inline constexpr uint32_t kPITableHeadSize = 16;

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
