// Template profiles: minimal read-write profiles made in memory, on request or from a monitor
// description. No file exists until the caller saves one.
#include <cmath>
#include <cstring>

#include "frame/byte_writer.h"
#include "frame/context.h"
#include "frame/helpers.h"
#include "frame/paired_forms.h"
#include "profile/profile.h"
#include "profile/profile_io.h"
#include "profile/tag_builders.h"
#include "stages/guarded_convert.h"

namespace orx {
namespace {

constexpr uint32_t kTemplateLocationVersion = 0x02000000;
constexpr uint32_t kTemplateCallerVersion = 0x03010000;
// Room for the path with its NUL, so a directory of 254 characters fits and one of 255 is refused.
constexpr uint32_t kSystemPathLimit = 255;
// The ScriptCode part of a 'desc' body holds 67 bytes.

// The rights notice: a 14-character lead, the creation year, then the tail.
constexpr uint32_t kCopyrightBodySize = 95;
constexpr char kCopyrightLead[] = "Copyright (c) ";
constexpr char kCopyrightTail[] = " QUORVANE. All rights reserved.";
static_assert(sizeof kCopyrightLead - 1 == 14);
// 8 bytes of tag head, 14 of lead, 4 digits and 32 of tail with its NUL make 58; the other 37 are
// zeros.
static_assert(8 + (sizeof kCopyrightLead - 1) + 4 + sizeof kCopyrightTail <= kCopyrightBodySize);

constexpr char kTemplateDescription[] = "Template Profiles created by Tintwerk";
constexpr char kLinkDescription[] = "Linked Profiles created by Tintwerk";

constexpr float kTemplateWhite[3] = {0.95f, 1.0f, 1.09f};

struct Colorants {
  float xyz[3][3];  // red, green, blue
  // Gamma times 256: 0x01CD is 461, about 1.80, and 0x0233 is 563, about 2.20.
  uint16_t gamma;   // u8Fixed8
};
// Indexed by the numeric value of ColorantSet, so the rows must keep the order of its values.
constexpr Colorants kColorants[] = {
    {{{0.4908f, 0.2538f, 0.0223f}, {0.3494f, 0.6886f, 0.0969f}, {0.1240f, 0.0576f, 0.7056f}},
     0x01CD},
    {{{0.418344f, 0.2126f, 0.014619f},
      {0.362754f, 0.7152f, 0.090292f},
      {0.183102f, 0.0722f, 0.719988f}},
     0x0233},
};

// Where a monitor description's primaries are taken as chromaticities: the white they are
// scaled to.
constexpr const float (&kMonitorWhite)[3] = icc::kD50Percent;
constexpr double kTwoPow30 = 1073741824.0;

// The tag head every body starts with: its type and the reserved word.
void WriteTagHead(BlockWriter& w, uint32_t type) { w.Native32(type).Native32(0); }

// 'XYZ ' with n s15Fixed16 triples, value(i) giving number i; 20 bytes for n of 0.
template <typename Value>
uint8_t* BuildXyzBody(Context* context, uint32_t n, Value value, uint32_t* size) {
  const uint64_t bytes = n == 0 ? 20 : 8 + 12 * uint64_t{n};
  BlockWriter w(context);
  w.Reserve(bytes);
  WriteTagHead(w, icc::kTypeXyz);
  for (uint64_t i = 0; i < 3 * uint64_t{n}; ++i) w.Native32(static_cast<uint32_t>(value(i)));
  w.Zeros(bytes - w.size());
  if (!w.ok()) return nullptr;
  *size = w.size32();
  return w.Take();
}

// The system colour directory, refused when it and its NUL do not fit the limit.
OrxStatus SystemProfilePath(char* out, uint32_t limit) {
  char path[256] = {};
  const OrxStatus status = GetSystemColorDirectory(path);
  if (status != ORX_OK) return status;
  const size_t length = strnlen(path, sizeof path);
  if (limit <= length) return ORX_ERR_BUFFER_TOO_SMALL;
  std::memcpy(out, path, length + 1);
  return ORX_OK;
}

ProfileHeader TemplateHeader(uint32_t deviceClass, uint32_t colorSpace) {
  ProfileHeader header{};
  header.cmmType = Sig("QTMS");
  header.version = kNewProfileVersion;
  header.deviceClass = deviceClass;
  header.colorSpace = colorSpace;
  header.connectionSpace = icc::kSpaceXyz;
  header.signature = icc::kAcsp;
  header.platform = Sig("MSFT");
  header.manufacturer = Sig("QUOR");
  for (int i = 0; i < 3; ++i) header.illuminant[i] = icc::kD50Words[i];
  header.creator = Sig("QUOR");
  return header;
}

OrxStatus WriteCopyright(Context* context, ProfileRecord* profile, uint16_t year) {
  char digits[4];
  uint32_t rest = year % 10000;
  for (int i = 3; i >= 0; --i, rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
  BlockWriter w(context);
  w.Reserve(kCopyrightBodySize);
  WriteTagHead(w, icc::kTypeText);
  w.Bytes(kCopyrightLead, sizeof kCopyrightLead - 1).Bytes(digits, sizeof digits);
  // sizeof keeps the tail's NUL, which ends the text. C++17 runs Bytes before it evaluates the
  // argument of Zeros, so w.size() is 58 and 37 zeros follow; measured before the tail, the
  // padding would overshoot the fixed 95 bytes.
  w.Bytes(kCopyrightTail, sizeof kCopyrightTail).Zeros(kCopyrightBodySize - w.size());
  if (!w.ok()) return w.status();
  return ORX_SetProfileTag(context, profile, w.data(), icc::kTagCopyright, kCopyrightBodySize);
}

OrxStatus WriteDescription(Context* context, ProfileRecord* profile, const char* text) {
  uint32_t size = 0;
  ContextBlock body(context, BuildTextDescriptionTag(context, text, &size));
  if (!body) return ORX_ERR_NO_MEMORY;
  return ORX_SetProfileTag(context, profile, body.get(), icc::kTagDescription, size);
}

OrxStatus WriteXyz(Context* context, ProfileRecord* profile, uint32_t signature,
                   const float* value) {
  uint32_t size = 0;
  ContextBlock body(context, BuildXyzTag(context, value, 1, &size));
  if (!body) return ORX_ERR_CANNOT_COMPLETE;
  return ORX_SetProfileTag(context, profile, body.get(), signature, size);
}

// One single-entry curve block serves all three tone curve tags, while each colorant gets a body
// of its own.
OrxStatus WriteColorants(Context* context, ProfileRecord* profile, const Colorants& colorants) {
  for (int c = 0; c < 3; ++c) {
    const OrxStatus status = WriteXyz(context, profile, icc::kTagColorants[c], colorants.xyz[c]);
    if (status != ORX_OK) return status;
  }
  uint32_t size = 0;
  ContextBlock curve(context, BuildCurveTag(context, &colorants.gamma, 1, &size));
  if (!curve) return ORX_ERR_CANNOT_COMPLETE;
  for (uint32_t signature : icc::kTagToneCurves) {
    const OrxStatus status = ORX_SetProfileTag(context, profile, curve.get(), signature, size);
    if (status != ORX_OK) return status;
  }
  return WriteXyz(context, profile, icc::kTagMediaWhitePoint, kTemplateWhite);
}

// The colorants and curves of a monitor description (selector 0) over the template's.
OrxStatus WriteMonitorColorants(Context* context, ProfileRecord* profile,
                                const MonitorDescription& description) {
  double v[9];
  for (int i = 0; i < 9; ++i) v[i] = description.primaries[i] / kTwoPow30;
  // The same fields can hold chromaticities or XYZ values, told apart by their sums. Values of
  // 0.64, 0.33 and 0.03 add up to 1 and pass; an XYZ triple such as 0.4908, 0.2538, 0.0223 adds up
  // to 0.7669. One triple outside the tolerance makes all three count as XYZ.
  bool chromaticities = true;
  for (size_t p = 0; p < 3; ++p) {
    chromaticities =
        chromaticities && std::fabs(v[3 * p] + v[3 * p + 1] + v[3 * p + 2] - 1.0) < 0.01;
  }
  // Both branches leave s15Fixed16 here. Chromaticities go through the matrix and are scaled by
  // 65536 without rounding; XYZ values are only shifted, 1073741824 >> 14 being 65536, or 1.0.
  int32_t xyz[3][3];  // red, green, blue; X, Y, Z
  if (chromaticities) {
    float a[9];  // columns: the primaries' x, y, z
    for (int r = 0; r < 3; ++r) {
      // Transposed, because v holds a primary per row: green's x moves from v[3] to a[1].
      for (int c = 0; c < 3; ++c) a[3 * r + c] = static_cast<float>(v[3 * c + r]);
    }
    float m[9];
    const OrxStatus status = BuildPrimariesMatrix(a, kMonitorWhite, m, 1);
    if (status != ORX_OK) return status;
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 3; ++r) {
        xyz[c][r] = GuardedTruncate<int32_t>(static_cast<double>(m[3 * r + c]) * 65536.0);
      }
    }
  } else {
    // 2.30 to s15Fixed16.
    for (int i = 0; i < 9; ++i) xyz[i / 3][i % 3] = description.primaries[i] >> 14;
  }

  // The white point is the sum of the three colorants, so full red, green and blue together give
  // the stored white. The sum is made in unsigned numbers because signed overflow is undefined.
  int32_t white[3] = {};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      // The integer sum, wrapping as stored.
      white[r] = static_cast<int32_t>(static_cast<uint32_t>(white[r]) +
                                      static_cast<uint32_t>(xyz[c][r]));
    }
  }
  // The values are fixed point already, so they go straight to BuildXyzBody; BuildXyzTag would
  // scale them by 65536 again.
  auto setXyz = [&](uint32_t signature, const int32_t* values) -> OrxStatus {
    uint32_t size = 0;
    auto value = [&](uint64_t i) { return values[i]; };
    ContextBlock body(context, BuildXyzBody(context, 1, value, &size));
    if (!body) return ORX_ERR_CANNOT_COMPLETE;
    return ORX_SetProfileTag(context, profile, body.get(), signature, size);
  };
  for (int c = 0; c < 3; ++c) {
    const OrxStatus status = setXyz(icc::kTagColorants[c], xyz[c]);
    if (status != ORX_OK) return status;
  }
  OrxStatus status = setXyz(icc::kTagMediaWhitePoint, white);
  if (status != ORX_OK) return status;

  // Each channel gets its own curve here. Widening to 64 bits keeps the rounding term from
  // wrapping a large gamma. A gamma of 2.2, stored as 144179, becomes (144179 + 128) >> 8 = 563,
  // or 0x0233.
  for (int c = 0; c < 3; ++c) {
    // 16.16 to u8Fixed8.
    const auto gamma = static_cast<uint16_t>((uint64_t{description.gammas[c]} + 0x80) >> 8);
    uint32_t size = 0;
    ContextBlock curve(context, BuildCurveTag(context, &gamma, 1, &size));
    if (!curve) return ORX_ERR_CANNOT_COMPLETE;
    status = ORX_SetProfileTag(context, profile, curve.get(), icc::kTagToneCurves[c], size);
    if (status != ORX_OK) return status;
  }
  return ORX_OK;
}

}  // namespace

uint8_t* BuildXyzTag(Context* context, const float* values, uint32_t n, uint32_t* size) {
  if (context == nullptr || size == nullptr || (values == nullptr && n != 0)) return nullptr;
  auto fixed = [&](uint64_t i) {
    // Adding a half before truncating rounds positive values to the nearest step: 0.0576 scales to
    // 3774.87 and becomes 3775.
    return GuardedTruncate<int32_t>(static_cast<double>(values[i]) * 65536.0 + 0.5);
  };
  return BuildXyzBody(context, n, fixed, size);
}

uint8_t* BuildCurveTag(Context* context, const uint16_t* entries, uint32_t n, uint32_t* size) {
  if (context == nullptr || size == nullptr || (entries == nullptr && n != 0)) return nullptr;
  // Type, reserved word and count take 12 bytes, the entries 2 each. One entry makes 14 and is
  // padded to 16; 256 entries give 526, with 2 zero bytes at the end.
  const uint64_t bytes = n <= 1 ? 16 : 14 + 2 * uint64_t{n};
  BlockWriter w(context);
  w.Reserve(bytes);
  WriteTagHead(w, icc::kTypeCurve);
  w.Native32(n);
  for (uint64_t i = 0; i < n; ++i) w.Native16(entries[i]);
  w.Zeros(bytes - w.size());
  if (!w.ok()) return nullptr;
  *size = w.size32();
  return w.Take();
}

// Writes the same text as ASCII, Unicode and ScriptCode. A null text is treated as an empty one,
// and each byte of the text becomes one UTF-16 unit.
uint8_t* BuildTextDescriptionTag(Context* context, const char* text, uint32_t* size) {
  if (context == nullptr || size == nullptr) return nullptr;
  // n counts the NUL; an empty text is one byte, the NUL, with no Unicode and no ScriptCode.
  const uint64_t n = (text == nullptr ? 0 : uint64_t{std::strlen(text)}) + 1;
  // The fixed parts are 12 bytes before the ASCII text, 8 before the Unicode text and 70 for
  // ScriptCode, making 90. A text of 5 characters has n = 6 and takes 108 bytes; the empty one
  // adds just its NUL.
  const uint64_t bytes = n == 1 ? 91 : 90 + 3 * n;
  const uint64_t unicodeCount = n == 1 ? 0 : n;
  const uint64_t scriptCount =
      n == 1 ? 0
             : (n < uint64_t{icc::kDescScriptCodeSize} ? n : uint64_t{icc::kDescScriptCodeSize});
  BlockWriter w(context);
  w.Reserve(bytes);
  WriteTagHead(w, icc::kTypeTextDescription);
  w.Native32(static_cast<uint32_t>(n)).Bytes(text, n - 1).Zeros(1);
  w.Zeros(4).Native32(static_cast<uint32_t>(unicodeCount));  // language code 0
  for (uint64_t i = 0; i + 1 < unicodeCount; ++i) {
    w.U8(0).U8(static_cast<uint8_t>(text[i]));  // UTF-16 big-endian, high byte 0
  }
  if (unicodeCount != 0) w.Zeros(2);
  // With n = 6, 5 characters are copied and the padding supplies the NUL and the rest of the 67
  // bytes. An empty text has a count of 0 and copies nothing.
  const uint64_t scriptBytes = scriptCount < n ? scriptCount : n - 1;
  w.Zeros(2).U8(static_cast<uint8_t>(scriptCount)).Bytes(text, scriptBytes);  // code 0
  w.Zeros(uint64_t{icc::kDescScriptCodeSize} - scriptBytes);
  if (!w.ok()) return nullptr;
  *size = w.size32();
  return w.Take();
}

// out must not be null; both callers check it first. It gets the profile only after the last step,
// so a failure leaves it null.
OrxStatus BuildTemplateProfile(Context* context, uint32_t deviceClass, uint32_t colorSpace,
                               ProfileRecord** out, ColorantSet set) {
  *out = nullptr;
  ProfileLocation location{};
  location.recordVersion = kTemplateLocationVersion;
  location.kind = ORX_LOCATION_FILE;
  location.callerInterfaceVersion = kTemplateCallerVersion;
  OrxStatus status = SystemProfilePath(location.u.name, kSystemPathLimit);
  if (status != ORX_OK) return status;
  status = MakeTempProfileName(context, &location);
  if (status != ORX_OK) return status;
  ProfileRecord* opened = nullptr;
  status = ORX_OpenProfile(context, &location, &opened, ORX_MODE_READ_WRITE);
  if (status != ORX_OK) return status;
  // From here the holder owns the profile across the early returns; release() at the end hands it
  // to the caller.
  ProfileHolder profile(context, opened);

  ProfileHeader header = TemplateHeader(deviceClass, colorSpace);
  // Must come before WriteCopyright, which takes the year from dateTime[0].
  status = GetLocalDateTime(header.dateTime);
  if (status != ORX_OK) return status;
  status = ORX_SetProfileInfo(context, profile.get(), &header);
  if (status != ORX_OK) return status;

  status = WriteCopyright(context, profile.get(), header.dateTime[0]);
  if (status != ORX_OK) return status;
  const bool link = deviceClass == icc::kClassLink;
  status = WriteDescription(context, profile.get(), link ? kLinkDescription : kTemplateDescription);
  if (status != ORX_OK) return status;
  if (!link) {
    // Links take no colorants, curves or white point, so set has no effect for them.
    status = WriteColorants(context, profile.get(), kColorants[static_cast<int>(set)]);
    if (status != ORX_OK) return status;
  }
  *out = profile.release();
  return ORX_OK;
}

OrxStatus OpenMonitorTemplate(Context* context, const MonitorDescription* description,
                              ProfileRecord** out) {
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (description == nullptr) return ORX_ERR_MISSING_DATA;
  if (description->selector == 2) return ORX_ERR_NOT_SUPPORTED;
  ProfileRecord* made = nullptr;
  OrxStatus status =
      BuildTemplateProfile(context, icc::kClassMonitor, icc::kSpaceRgb, &made,
                           ColorantSet::kMonitor);
  if (status != ORX_OK) return status;
  ProfileHolder profile(context, made);
  // Selector 0 replaces the colorants, white point and curves; any other value that got past the
  // refusal of 2 keeps the template's.
  if (description->selector == 0) {
    status = WriteMonitorColorants(context, profile.get(), *description);
    if (status != ORX_OK) return status;
  }
  *out = profile.release();
  return ORX_OK;
}

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_CreateTemplateProfile(Context* context, uint32_t deviceClass,
                                            uint32_t colorSpace, ProfileRecord** out) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *out = nullptr;
  const bool rgbDevice =
      (deviceClass == icc::kClassScanner || deviceClass == icc::kClassMonitor) &&
      colorSpace == icc::kSpaceRgb;
  // A link passes with any colour space, while scanners and monitors must be RGB.
  if (!rgbDevice && deviceClass != icc::kClassLink) return ORX_ERR_UNSUPPORTED_VARIANT;
  return BuildTemplateProfile(context, deviceClass, colorSpace, out, ColorantSet::kTemplate);
}

ORX_PLAIN_FORM(CreateTemplateProfile,
               (uint32_t deviceClass, uint32_t colorSpace, ProfileRecord** out), deviceClass,
               colorSpace, out)

}  // extern "C"
