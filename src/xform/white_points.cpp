// White points, viewing conditions and colorant matrices of the two sides of a join.
#include "xform/white_points.h"

#include <cmath>

#include "frame/helpers.h"
#include "profile/byte_view.h"
#include "profile/icc_layout.h"
#include "profile/tag_loaders.h"
#include "xform/lut_readers.h"
#include "record/xform.h"

namespace orx {
namespace {

// Writer versions of the private record that change what it supplies.
constexpr uint32_t kWriterWithWhites = 0x01040000;      // above: words 61 to 63, chad, wtpt
constexpr uint32_t kWriterWithConditions = 0x01080000;  // from: words 67 to 73

// Word indices of the private record.
constexpr uint32_t kWriterWord = icc::kPrivateInfoWriterWord / 4;
constexpr uint32_t kWhiteWords = 61;
constexpr uint32_t kConditionWords = 67;
// A white in words 61 to 63 needs more than this many bytes of record.
constexpr uint32_t kLeastRecordWithWhite = 244;

// The white of a private RGB side written before the record carried one.
constexpr float kPrivateRgbWhite[3] = {95.05f, 100.0f, 108.91f};

constexpr float kUnsigned16Fixed16 = 65536.0f;

// Colorants whose rows are this far from the header illuminant are not relative to it.
constexpr float kUnadaptedColorants = 0.2f;
// The header of the published sRGB profile, whose colorants were adapted by Bradford.
constexpr uint32_t kSrgbManufacturer = Sig("IEC ");
constexpr uint32_t kSrgbModel = Sig("sRGB");
// Callers from this version on get the adaptation the profile version implies.
constexpr uint32_t kCallerWithVersionedAdaptation = 0x03000000;
constexpr uint32_t kProfileVersionBradford = 0x02100000;

// A tag whose absence has a fallback still ends the call when it could not be read for want
// of memory: taking the fallback would answer 0 with another white.
bool Unreadable(OrxStatus status) { return status == ORX_ERR_NO_MEMORY; }

// The surround of a view tag, by the ratio of its surround luminance to its adapting one.
uint32_t SurroundOf(float ratio) {
  if (ratio >= 0.2f) return 1;
  if (ratio > 0.06f) return 2;
  return 3;
}

// The chad-corrected white, else the media white of the 'wtpt' tag or the header.
OrxStatus ReadProfileWhite(Context* context, ProfileRecord* profile, float white[3]) {
  float chad[9];
  const OrxStatus status = ReadChadTag(context, profile, chad);
  if (status == ORX_OK) return GetUnadaptedWhitePoint(context, profile, chad, white);
  if (Unreadable(status)) return status;
  return ReadMediaWhitePoint(context, profile, white, kWhiteFromTag);
}

float FromFixed(int32_t value) { return static_cast<float>(value) / 65536.0f; }

// The matrix of an 'mft1' or 'mft2' body follows the type, reserved word and the four counts.
constexpr uint32_t kLut8Or16MatrixOffset = 12;

// The matrix (and for version 4 tables the offsets) of a mapping's table tag.
OrxStatus TableMatrix(Context* context, ProfileRecord* profile, MappingView view, float matrix[9],
                      float offsets[3], bool* found) {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  *found = false;
  const OrxStatus loaded = LoadNamedLutTag(context, profile, view.tagSignature, &bytes, &size);
  if (loaded != ORX_OK) return Unreadable(loaded) ? loaded : OrxStatus{ORX_OK};
  *found = true;
  ContextBlock owner(context, bytes);
  if (bytes == nullptr) return ORX_ERR_MISSING_DATA;
  const ByteView body(bytes, size);
  const uint32_t type = body.Native32Or0(0);
  if (type == icc::kTypeLut8 || type == icc::kTypeLut16) {
    for (uint32_t i = 0; i < 9; ++i) {
      matrix[i] = FromFixed(static_cast<int32_t>(body.Native32Or0(kLut8Or16MatrixOffset + 4 * i)));
    }
    return ORX_OK;
  }
  if (type == icc::kTypeLutAToB || type == icc::kTypeLutBToA) {
    int32_t values[12];
    bool present = false;
    const OrxStatus status = ReadLutMatrix(body, values, &present);
    if (status != ORX_OK || !present) return status;
    for (uint32_t i = 0; i < 9; ++i) matrix[i] = FromFixed(values[i]);
    for (uint32_t i = 0; i < 3; ++i) offsets[i] = FromFixed(values[9 + i]);
    return ORX_OK;
  }
  return ORX_ERR_BAD_PROFILE;
}

// Colorants relative to the header illuminant, carried to the side's white.
OrxStatus AdaptColorants(Context* context, ProfileRecord* profile, const ProfileHeader& header,
                         const float m[9], float white[3], uint32_t flags, float out[9]) {
  if ((flags & kXformPrivateWhites) == 0) {
    ScaleMatrixRowsToWhite(m, white, out);
    return ORX_OK;
  }
  float chad[9];
  OrxStatus status = ReadChadTag(context, profile, chad);
  if (status == ORX_OK) {
    status = GetUnadaptedWhitePoint(context, profile, chad, white);
    if (status != ORX_OK) return status;
    return UndoAdaptationMatrix(m, chad, out);
  }
  if (Unreadable(status)) return status;
  const bool srgb = header.manufacturer == kSrgbManufacturer && header.model == kSrgbModel;
  if (srgb || (context->interfaceVersion >= kCallerWithVersionedAdaptation &&
               header.version >= kProfileVersionBradford)) {
    AdaptMatrixBradford(m, white, out);
  } else {
    ScaleMatrixRowsToWhite(m, white, out);
  }
  return ORX_OK;
}

}  // namespace

OrxStatus GetUnadaptedWhitePoint(Context* context, ProfileRecord* profile, const float chad[9],
                                 float white[3]) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  float illuminant[3];
  OrxStatus status = ReadMediaWhitePoint(context, profile, illuminant, kWhiteFromHeader);
  if (status != ORX_OK) return status;
  float inverse[9];
  CopyMatrix3x3(inverse, chad);
  // A singular chad would enter the product uninverted and give a wrong white.
  status = InvertMatrix3x3(inverse);
  if (status != ORX_OK) return status;
  MultiplyMatrix3x3Vector(inverse, illuminant);
  for (int i = 0; i < 3; ++i) white[i] = illuminant[i];
  return ORX_OK;
}

OrxStatus GetViewingConditions(Context* context, uint32_t tableBased, ProfileRecord* profile,
                               uint32_t connectionSpace, float white[3],
                               ViewingConditions* conditions, uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const bool privateWhites = (flags & kXformPrivateWhites) != 0;
  const bool privateRgb = connectionSpace == space::kPrivateRgb;
  PrivateInfoCopy record(context);
  OrxStatus status = ORX_OK;
  if (!privateWhites && !privateRgb) {
    status = ReadMediaWhitePoint(context, profile, white, kWhiteFromHeader);
    if (status != ORX_OK) return status;
  } else {
    status = ReadPrivateInfoCopy(context, profile, &record);
    if (status != ORX_OK) return status;
    const uint32_t writer = record.Word(kWriterWord);
    if (record.present() && writer > kWriterWithWhites) {
      if (record.words.size() > kLeastRecordWithWhite && record.Word(kWhiteWords) != 0 &&
          record.Word(kWhiteWords + 1) != 0 && record.Word(kWhiteWords + 2) != 0) {
        for (uint32_t i = 0; i < 3; ++i) {
          white[i] = static_cast<float>(record.Word(kWhiteWords + i)) / kUnsigned16Fixed16 * 100.0f;
        }
      } else {
        status = ReadProfileWhite(context, profile, white);
      }
    } else if (tableBased != 0) {
      status = ReadMediaWhitePoint(context, profile, white, kWhiteFromHeader);
    } else {
      status = ReadProfileWhite(context, profile, white);
    }
    if (status != ORX_OK) return status;
    if (privateRgb && record.present() && writer < kWriterWithConditions) {
      for (int i = 0; i < 3; ++i) white[i] = kPrivateRgbWhite[i];
    }
  }

  *conditions = kDefaultViewingConditions;
  const uint32_t writer = record.Word(kWriterWord);
  if (!privateWhites) {
    if (privateRgb) {
      conditions->adaptationMethod = 3;
      conditions->keepNeutral = 1;
    }
    return ORX_OK;
  }
  if (!record.present()) {
    conditions->adaptationMethod = 0;
  } else if (writer < kWriterWithConditions) {
    conditions->adaptationMethod = 3;
    conditions->keepNeutral = 1;
  } else {
    conditions->adaptationMethod = record.Word(kConditionWords);
    conditions->appearanceMode = record.Word(kConditionWords + 1);
    conditions->adaptingLuminance =
        static_cast<float>(record.Word(kConditionWords + 2)) / kUnsigned16Fixed16;
    conditions->backgroundLuminance =
        static_cast<float>(record.Word(kConditionWords + 3)) / kUnsigned16Fixed16;
    conditions->surround = record.Word(kConditionWords + 4);
    conditions->adaptationWeight =
        static_cast<float>(record.Word(kConditionWords + 5)) / kUnsigned16Fixed16;
    conditions->keepNeutral = record.Word(kConditionWords + 6);
  }
  if (conditions->adaptingLuminance != 0.0f) return ORX_OK;

  float illuminant[3];
  float surround[3];
  float luminance[3];
  status = ReadViewingConditionsTag(context, profile, illuminant, surround);
  if (Unreadable(status)) return status;
  const bool hasView = status == ORX_OK;
  bool hasLumi = false;
  if (tableBased == 0) {
    status = ReadLuminanceTag(context, profile, luminance);
    if (Unreadable(status)) return status;
    hasLumi = status == ORX_OK;
  }
  if (hasView) {
    // A zero luminance gives no ratio: the surround stays as it is and La stays unset, for
    // the join to fill from the other side.
    bool hasRatio = true;
    double ratio = 0.0;
    if (tableBased != 0) {
      conditions->adaptingLuminance = static_cast<float>(0.2 * illuminant[1]);
      hasRatio = illuminant[1] != 0.0f;
      if (hasRatio) ratio = double{surround[1]} / illuminant[1];
    } else if (hasLumi) {
      conditions->adaptingLuminance = static_cast<float>(0.2 * luminance[1]);
      hasRatio = conditions->adaptingLuminance != 0.0f;
      if (hasRatio) ratio = surround[1] / (double{conditions->adaptingLuminance} * 5.0);
    } else {
      conditions->adaptingLuminance = 16.0f;
      ratio = surround[1] / 80.0;
    }
    conditions->backgroundLuminance = 20.0f;
    if (hasRatio) conditions->surround = SurroundOf(static_cast<float>(ratio));
  } else if (hasLumi) {
    conditions->adaptingLuminance = static_cast<float>(0.2 * luminance[1]);
    conditions->backgroundLuminance = 20.0f;
  }
  return ORX_OK;
}

OrxStatus GetColorantMatrix(Context* context, ProfileRecord* profile, MappingView view,
                            float matrix[9], float offsets[3], uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  float out[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float shift[3] = {0, 0, 0};
  if (view.method != kMethodMatrixTrc) {
    bool found = false;
    const OrxStatus status = TableMatrix(context, profile, view, out, shift, &found);
    if (status != ORX_OK) return status;
    if (found) {
      CopyMatrix3x3(matrix, out);
      for (int i = 0; i < 3; ++i) offsets[i] = shift[i];
      return ORX_OK;
    }
  }

  int32_t colorants[9];
  OrxStatus status = ReadColorantTags(context, profile, colorants);
  if (status != ORX_OK) return status;
  float m[9];
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t r = 0; r < 3; ++r) m[3 * r + c] = FromFixed(colorants[3 * c + r]);
  }
  float white[3];
  ViewingConditions conditions;
  status = GetViewingConditions(context, 0, profile, icc::kSpaceXyz, white, &conditions, flags);
  if (status != ORX_OK) return status;
  for (float& w : white) w /= 100.0f;
  ProfileHeader header{};
  status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  float d = 0.0f;
  for (size_t r = 0; r < 3; ++r) {
    d += std::fabs(m[3 * r] + m[3 * r + 1] + m[3 * r + 2] - FromFixed(header.illuminant[r]));
  }

  if (d > kUnadaptedColorants) {
    status = ScalePrimariesToWhite(m, white, out);
  } else {
    status = AdaptColorants(context, profile, header, m, white, flags, out);
  }
  if (status != ORX_OK) return status;
  if (view.direction == kConnectionToDevice || view.direction == kGamutCheck) {
    status = InvertMatrix3x3(out);
    if (status != ORX_OK) return status;
  }
  CopyMatrix3x3(matrix, out);
  for (int i = 0; i < 3; ++i) offsets[i] = 0.0f;
  return ORX_OK;
}

}  // namespace orx
