// CIE 1994 chromatic adaptation stage. The prepare folds the whole model into cone tables
// (private RGB of side 1 to cone responses) and output tables (adapted cone responses to
// private RGB of side 2); the apply is table reads, additions and shifts.
#include <algorithm>
#include <cmath>

#include "frame/context.h"
#include "frame/helpers.h"
#include "stages/appearance_common.h"
#include "stages/cie94.h"
#include "stages/work_pixel.h"

namespace orx {
namespace {

// Adapts colours from one white and adapting luminance to another with two rounds of table
// look-ups. The prepare call joins the matrices with the cone transforms, so that each table entry
// is one matrix term already multiplied by its input. The first round adds three entries per cone
// and gives an 11-bit cone index; the second adds three entries per output channel, and a shift
// brings the sum to the output precision. All powers are spent in the prepare call. The record
// owns both table blocks until the dispose call.
constexpr float kCone94[9] = {0.40024f, 0.70760f, -0.08081f, -0.22630f, 1.16532f,
                              0.04570f, 0.0f,     0.0f,      0.91822f};
constexpr float kCone94Inverse[9] = {1.85995f, -1.12939f, 0.21990f, 0.36119f, 0.63881f,
                                     0.0f,     0.0f,      0.0f,     1.08906f};
// Index 1023 stands for a response of about 99.95, so the upper half of the indices is room for
// cone responses above 100.
constexpr double kConeStep = 0.0977039560675621;  // 200 / 2047: the cone response of an index
constexpr float kThird = 0.33333334f;
constexpr float kNoise = 1.0f;
constexpr float kReferenceBackground = 20.0f;
// Three entries at the limit add up to 1610612736, below the signed 32-bit maximum of 2147483647.
constexpr int32_t kEntryLimit = 1 << 29;

struct Side {
  float cones[3];  // of the white normalised to Y = 1
  float beta[3];
};

// Derives the cone values of the white and the exponent of each cone. The white's Y divides the
// other two components and must not be 0.
Side PrepareSide(const float* white, float La, float Yb) {
  Side s;
  s.cones[0] = white[0] / white[1];
  s.cones[1] = 1.0f;
  s.cones[2] = white[2] / white[1];
  MultiplyMatrix3x3Vector(kCone94, s.cones);
  // The background's share of five times La: Yb = 20 and La = 40 give 40.
  const float luminance = Yb * (5.0f * La) * 0.01f;
  for (int k = 0; k < 2; ++k) {
    const double o = std::pow(static_cast<double>(luminance * s.cones[k]), 0.4495);
    // Rises from 1 at zero luminance towards 6.362; the blue cone below has its own constants and
    // starts at 0.7844.
    s.beta[k] = static_cast<float>((6.469 + 6.362 * o) / (6.469 + o));
  }
  const double o = std::pow(static_cast<double>(luminance * s.cones[2]), 0.5128);
  s.beta[2] = static_cast<float>(0.7844 * (8.414 + 8.091 * o) / (8.414 + o));
  return s;
}

// Equals 1 for a background of 20, as both quotients are then 1. Only the first two cones count,
// with weights of two thirds and one third.
double GrayFactor(const Side& s, float Yb) {
  const double r = (Yb * s.cones[0] + kNoise) / (kReferenceBackground * s.cones[0] + kNoise);
  const double g = (Yb * s.cones[1] + kNoise) / (kReferenceBackground * s.cones[1] + kNoise);
  return std::pow(r, 0.6666666865348816 * s.beta[0]) * std::pow(g, 0.3333333432674408 * s.beta[1]);
}

}  // namespace

OrxStatus PrepareCie94Adaptation(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr || params == nullptr) return ORX_ERR_MISSING_DATA;
  *data = nullptr;
  const auto& p = *static_cast<const Cie94Params*>(params);
  // The output tables hold 11-bit values that the apply shifts down to the output precision.
  if (!appearance::BitsSupported(p.inputBits) || p.outputBits < 1 || p.outputBits > 11) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  const uint32_t entries = 1u << p.inputBits;

  ContextBlock record(context, AllocateZeroed(context, sizeof(Cie94AdaptationData)));
  if (!record) return ORX_ERR_NO_MEMORY;
  ContextBlock coneTables(context, Allocate(context, 9ull * entries * sizeof(int16_t)));
  if (!coneTables) return ORX_ERR_NO_MEMORY;
  ContextBlock outputTables(context, Allocate(context, 9ull * kCie94OutputEntries * sizeof(int32_t)));
  if (!outputTables) return ORX_ERR_NO_MEMORY;
  // Scratch space for the adapted responses; it does not become part of the record.
  ContextBlock responses(context, Allocate(context, 3ull * kCie94OutputEntries * sizeof(float)));
  if (!responses) return ORX_ERR_NO_MEMORY;

  const float Yb = p.backgroundLuminance;
  const Side s1 = PrepareSide(p.white1, p.adaptingLuminance1, Yb);
  const Side s2 = PrepareSide(p.white2, p.adaptingLuminance2, Yb);
  const double K = GrayFactor(s1, Yb) / GrayFactor(s2, Yb);
  const uint16_t inputMax = appearance::MaxCode(p.inputBits);

  float A[9];
  CopyMatrix3x3(A, kCone94);
  MultiplyMatrix3x3(A, p.toXyz);
  int16_t* cone = coneTables.as<int16_t>();
  for (uint32_t m = 0; m < 9; ++m) {
    const float a = A[m];
    // Spreads the term over the input codes so that the highest one reaches a * 1023. A term of
    // 0.5 ends at 511.5, which is stored as 511.
    const float step = a * 1023.0f / static_cast<float>(inputMax);
    // The offset follows the sign of the term because truncation moves towards 0. An entry thus
    // goes to the next step from a fraction of two thirds: 2.7 becomes 3, 2.6 becomes 2.
    const float offset = a > 0.0f ? kThird : -kThird;
    float v = 0.0f;
    int16_t* table = cone + size_t{m} * entries;
    for (uint32_t i = 0; i < entries; ++i) {
      table[i] = GuardedTruncate<int16_t>(v + offset);
      // A running sum in float; i * step would round differently and could change single entries.
      v += step;
    }
  }

  float B[9];
  CopyMatrix3x3(B, p.fromXyz);
  MultiplyMatrix3x3(B, kCone94Inverse);
  float scales[9];
  // Maps an output of 100 to 2047, the top of the 11-bit range.
  for (int m = 0; m < 9; ++m) scales[m] = B[m] * 2047.0f / 100.0f;

  float* r = responses.as<float>();
  for (uint32_t k = 0; k < 3; ++k) {
    const double ratio = static_cast<double>(s1.beta[k]) / s2.beta[k];
    // Gathers everything that does not depend on the index, so the loop needs one power per entry.
    // With two identical sides the ratio, K and coef are all 1 and the response is simply j *
    // kConeStep.
    const double coef = (Yb * s2.cones[k] + kNoise) * std::pow(K, 1.0 / s2.beta[k]) /
                        std::pow(Yb * s1.cones[k] + kNoise, ratio);
    for (uint32_t j = 0; j < kCie94OutputEntries; ++j) {
      // The 1.0 added and the 1.0 taken off are the same noise term as kNoise and have to change
      // together with it.
      r[k * kCie94OutputEntries + j] =
          static_cast<float>(std::pow(j * kConeStep + 1.0, ratio) * coef - 1.0);
    }
  }

  // Output entries are 32-bit: a strongly adapted bright colour needs entries well beyond 16
  // bits, and limiting them would let an unlimited negative term cancel a limited positive
  // one, so that a colour beyond the top of the range came out nearly black. The limit only
  // keeps the sum of three entries inside 32 bits.
  int32_t* out = outputTables.as<int32_t>();
  for (uint32_t m = 0; m < 9; ++m) {
    const float scale = scales[m];
    // The column of the matrix selects the cone and the row the output channel, so each response
    // curve serves three tables.
    const float* response = r + size_t{m % 3} * kCie94OutputEntries;
    int32_t* table = out + size_t{m} * kCie94OutputEntries;
    for (uint32_t j = 0; j < kCie94OutputEntries; ++j) {
      const float value = response[j] * scale;
      const int32_t code = GuardedTruncate<int32_t>(scale > 0.0f ? value + kThird : value - kThird);
      table[j] = std::min(kEntryLimit, std::max(-kEntryLimit, code));
    }
  }

  auto* d = record.as<Cie94AdaptationData>();
  // Every allocation has succeeded by now, so the blocks can pass their memory to the record.
  d->coneTables = static_cast<int16_t*>(coneTables.release());
  d->outputTables = static_cast<int32_t*>(outputTables.release());
  // For 8 output bits the shift is 3, and 2047 becomes 255.
  d->shift = static_cast<uint16_t>(11 - p.outputBits);
  d->inputMax = inputMax;
  d->outputMax = appearance::MaxCode(p.outputBits);
  d->entries = static_cast<uint16_t>(entries);
  d->keepNeutral = p.keepNeutral;
  *data = record.release();
  return ORX_OK;
}

OrxStatus ApplyCie94Adaptation(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto* d = static_cast<const Cie94AdaptationData*>(data);
  if (d == nullptr || d->coneTables == nullptr || d->outputTables == nullptr) {
    return ORX_ERR_MISSING_DATA;
  }
  if (count == 0) return ORX_OK;
  const int32_t threshold = appearance::NeutralThreshold(d->entries);
  const int32_t outputMax = d->outputMax;
  const uint32_t entries = d->entries;
  const int16_t* cone = d->coneTables;
  const int32_t* out = d->outputTables;
  auto* px = static_cast<WorkPixel4*>(pixels);
  for (uint32_t n = 0; n < count; ++n) {
    uint16_t* slot = px[n].slot;
    const uint16_t in[3] = {slot[1], slot[2], slot[3]};
    const bool neutral = appearance::IsNeutral(d->keepNeutral, in[0], in[1], in[2], threshold);
    uint32_t sums[3];
    for (uint32_t r = 0; r < 3; ++r) {
      const int16_t* row = cone + size_t{3} * r * entries;
      // The codes index the tables directly and so have to be below entries.
      int32_t sum = row[in[0]] + row[entries + in[1]] + row[2 * entries + in[2]];
      // The sum becomes an index into tables of 2048 entries, and negative matrix terms or bright
      // colours can take it out of that range.
      if (sum < 0) sum = 0;
      if (sum > 2047) sum = 2047;
      sums[r] = static_cast<uint32_t>(sum);
    }
    int32_t o[3];
    for (uint32_t r = 0; r < 3; ++r) {
      const int32_t* row = out + size_t{3} * r * kCie94OutputEntries;
      // Arithmetic shift of a signed sum.
      o[r] = (row[sums[0]] + row[kCie94OutputEntries + sums[1]] +
              row[2 * kCie94OutputEntries + sums[2]]) >>
             d->shift;
    }
    if (neutral) {
      // In 64 bits: the three entries' sum fits 32 bits, four times it need not.
      const int64_t total = int64_t{o[0]} + o[1] + o[2];
      // The mean of the three channels, rounded to nearest: a total of 301 gives 1210 / 3 = 403
      // and then 100, a total of 302 gives 404 and then 101.
      int64_t m = ((4 * total + 6) / 3) / 4;
      m = m < 0 ? 0 : m > outputMax ? outputMax : m;
      slot[1] = slot[2] = slot[3] = static_cast<uint16_t>(m);
    } else {
      for (int r = 0; r < 3; ++r) {
        // Limited only here, after the shift, because the sums can be negative or exceed the
        // output range.
        slot[r + 1] = static_cast<uint16_t>(o[r] < 0 ? 0 : o[r] > outputMax ? outputMax : o[r]);
      }
    }
  }
  return ORX_OK;
}

OrxStatus DisposeCie94Adaptation(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* d = static_cast<Cie94AdaptationData*>(data);
  if (d == nullptr) return ORX_ERR_MISSING_DATA;
  // The tables are reached through the record, so they go before it.
  Release(context, d->coneTables);
  Release(context, d->outputTables);
  d->coneTables = nullptr;
  d->outputTables = nullptr;
  Release(context, d);
  return ORX_OK;
}

}  // namespace orx
