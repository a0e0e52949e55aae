// Fixed-point matrix and TRC stages.
#include "stages/matrix_trc_stages.h"

#include <algorithm>
#include <cmath>

#include "frame/context.h"
#include "stages/guarded_convert.h"
#include "stages/one_pixel_memo.h"
#include "stages/parametric_curve_eval.h"

namespace orx {

namespace {

// Terms and offsets are held within +-2^28, so that three terms and an offset cannot overflow
// when summed, whatever a profile's matrix holds; meaningful values stay below 2^21.
constexpr int32_t kTermLimit = int32_t{1} << 28;
int32_t LimitTerm(int32_t v) { return std::clamp(v, -kTermLimit, kTermLimit); }

// The curve kinds on the unit scale: affine parts in single precision, powers in double.
using Curves = ParametricCurves<float, double>;

// Parameters that take part in a curve of each kind, for the equality test.
constexpr unsigned kParamsUsed[] = {1, 2, 3, 4, 6};

}  // namespace

OrxStatus SampleMatrixTrcCurve(float* table, float gamma, float scale, float tableMax,
                               uint16_t outMax, uint32_t entries, uint16_t kind,
                               const float params[6]) {
  const Curves::Fn curve = Curves::Find(kind);
  if (curve == nullptr) return ORX_ERR_NOT_SUPPORTED;
  const bool plain = (kind & ~kInverseCurve) == 0;
  const double s = static_cast<double>(scale * static_cast<float>(outMax));
  if (entries == 0) return ORX_OK;
  table[0] = 0.0f;
  for (uint32_t i = 1; i < entries; ++i) {
    double v;
    if (plain) {
      // The plain power is not limited, and its x keeps double precision.
      v = std::pow(static_cast<double>(i) / tableMax, double(gamma)) * s;
    } else {
      v = curve(static_cast<float>(i) / tableMax, gamma, params) * s;
      if (v < 0.0) {
        v = 0.0;
      } else if (v > s) {
        v = s;
      }
    }
    table[i] = static_cast<float>(v);
  }
  return ORX_OK;
}

bool AreMatrixTrcCurvesEqual(const MatrixTrcParams& p) {
  for (unsigned c = 1; c < 3; ++c) {
    if (p.gamma[c] != p.gamma[0] || p.curveKind[c] != p.curveKind[0]) return false;
  }
  const unsigned base = CurveFunctionType(p.curveKind[0]);
  const unsigned n = base <= 4 ? kParamsUsed[base] : 6;
  for (unsigned c = 1; c < 3; ++c) {
    if (!std::equal(p.curveParams[0], p.curveParams[0] + n, p.curveParams[c])) return false;
  }
  return true;
}

void FillMatrixTrcTermsFromTable(int32_t* terms, uint32_t entries, const uint16_t* curve, float k0,
                                 float tableMax, uint16_t outMax, float scale) {
  const float k = k0 * static_cast<float>(outMax) / tableMax * scale;
  for (uint32_t i = 0; i < entries; ++i) {
    const float v = k * static_cast<float>(curve[i]) * 16.0f;
    terms[i] = LimitTerm(GuardedTruncate<int32_t>(v + 0.5f));
  }
}

void FillMatrixTrcTermsFromFloats(int32_t* terms, uint32_t entries, const float* curve, float k0) {
  if (entries == 0) return;
  // Whatever the curve gives at 0, the term of input 0 is 0.
  terms[0] = 0;
  for (uint32_t i = 1; i < entries; ++i) {
    const long double v = static_cast<long double>(curve[i]) * k0 * 16 + 0.5L;
    terms[i] = LimitTerm(GuardedTruncate<int32_t>(v));
  }
}

void FillMatrixTrcTermsFromRamp(int32_t* terms, uint32_t entries, float k0, uint16_t outMax,
                                float scale) {
  const float k = k0 / static_cast<float>(entries - 1) * scale * static_cast<float>(outMax);
  float x = 0.0f;
  for (uint32_t i = 0; i < entries; ++i) {
    terms[i] = LimitTerm(GuardedTruncate<int32_t>(x * 16.0f + 0.5f));
    x += k;
  }
}

OrxStatus PrepareMatrixTrc(Context* context, const void* params, void** data) {
  const auto& p = *static_cast<const MatrixTrcParams*>(params);
  // The block keeps entries in 16 bits and the slots hold 16-bit values.
  if (p.inputBits < 1 || p.inputBits > 15 || p.outputBits < 1 || p.outputBits > 16) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  ContextBlock block(context, AllocateZeroed(context, sizeof(MatrixTrcData)));
  if (!block) return ORX_ERR_NO_MEMORY;
  const uint32_t entries = uint32_t{1} << p.inputBits;
  ContextBlock terms(context, Allocate(context, uint64_t{9} * entries * sizeof(int32_t)));
  if (!terms) return ORX_ERR_NO_MEMORY;

  const int32_t shift = std::max(0, 12 - int32_t{p.outputBits});
  const float scale = static_cast<float>(int32_t{1} << shift);
  const uint16_t outMax = static_cast<uint16_t>((uint32_t{1} << p.outputBits) - 1);

  float k[9];
  for (unsigned i = 0; i < 9; ++i) {
    const float m = p.matrix[i];
    k[i] = p.encoding == kMatrixHalved ? m * 0.5f : p.encoding == kMatrixDoubled ? m + m : m;
  }

  ContextBlock sampled[3] = {{context}, {context}, {context}};
  const float* floatCurve[3] = {};
  const bool fromTable = p.curveTable != nullptr;
  const bool fromFloats = !fromTable && p.gamma[0] > 0.0f && p.gamma[1] > 0.0f && p.gamma[2] > 0.0f;
  if (fromFloats) {
    for (auto& table : sampled) {
      table.reset(Allocate(context, uint64_t{entries} * sizeof(float)));
      if (!table) return ORX_ERR_NO_MEMORY;
    }
    const bool shared = AreMatrixTrcCurvesEqual(p);
    for (unsigned c = 0; c < 3; ++c) {
      if (shared && c > 0) {
        floatCurve[c] = floatCurve[0];
        continue;
      }
      auto* table = sampled[c].as<float>();
      const OrxStatus status =
          SampleMatrixTrcCurve(table, p.gamma[c], scale, static_cast<float>(entries - 1), outMax,
                               entries, p.curveKind[c], p.curveParams[c]);
      if (status != ORX_OK) return status;
      floatCurve[c] = table;
    }
  }

  auto* t = terms.as<int32_t>();
  const float tableMax = std::ldexp(1.0f, p.curveTableBits) - 1.0f;
  for (unsigned r = 0; r < 3; ++r) {
    for (unsigned c = 0; c < 3; ++c) {
      int32_t* out = t + (3 * r + c) * entries;
      const float k0 = k[3 * r + c];
      if (fromTable) {
        FillMatrixTrcTermsFromTable(out, entries, p.curveTable + c * entries, k0, tableMax, outMax,
                                    scale);
      } else if (fromFloats) {
        FillMatrixTrcTermsFromFloats(out, entries, floatCurve[c], k0);
      } else {
        FillMatrixTrcTermsFromRamp(out, entries, k0, outMax, scale);
      }
    }
  }

  auto* d = block.as<MatrixTrcData>();
  const int32_t base = p.encoding == kMatrixHalved    ? outMax * 8
                       : p.encoding == kMatrixDoubled ? outMax * 32
                                                      : outMax * 16;
  for (unsigned r = 0; r < 3; ++r) {
    d->offset[r] = LimitTerm(GuardedTruncate<int32_t>(static_cast<float>(base) * p.offset[r]));
  }
  d->terms = static_cast<int32_t*>(terms.release());
  d->entries = static_cast<uint16_t>(entries);
  d->shift = static_cast<uint16_t>(shift);
  d->mask = -(int32_t{1} << p.outputBits);
  d->outMax = outMax;
  *data = block.release();
  return ORX_OK;
}

namespace {

// The block's values for one apply call, held apart from the block so that the stores to
// the pixels (16-bit, like some of the block's fields) do not force them to be read again.
struct MatrixKernel {
  explicit MatrixKernel(const MatrixTrcData& d)
      : terms(d.terms),
        n(d.entries),
        last(static_cast<uint16_t>(d.entries - 1)),
        shift(d.shift),
        outMax(d.outMax),
        high(d.mask * 16),
        offset{d.offset[0], d.offset[1], d.offset[2]} {}

  // The three shifted sums of one pixel; input values beyond the tables read as the last
  // entry.
  void Sums(const uint16_t* in, int32_t sum[3]) const {
    const uint32_t i0 = std::min(in[0], last);
    const uint32_t i1 = n + std::min(in[1], last);
    const uint32_t i2 = 2 * n + std::min(in[2], last);
    for (unsigned r = 0; r < 3; ++r) {
      const int32_t* row = terms + 3 * r * n;
      sum[r] = (row[i0] + row[i1] + row[i2]) >> shift;
    }
  }

  // Limits a sum with four fraction bits to the output range and rounds it up from the
  // fraction roundFrom/16: adding 16 - roundFrom before the shift carries exactly then. A sum
  // below 0 gives 0 and one at or above outMax x 16 gives outMax, as holding it to the range
  // before the rounding would.
  uint16_t Reduce(int32_t s, int32_t roundFrom) const {
    return static_cast<uint16_t>(std::clamp<int32_t>((s + 16 - roundFrom) >> 4, 0, outMax));
  }

  const int32_t* terms;
  uint32_t n;
  uint16_t last;
  uint32_t shift;
  int32_t outMax;
  int32_t high;  // the bits of a sum above the output range
  int32_t offset[3];
};

}  // namespace

OrxStatus ApplyMatrixTrc(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (count == 0) return ORX_OK;
  const MatrixKernel k(*static_cast<const MatrixTrcData*>(data));
  ApplyWithMemo(static_cast<WorkPixel4*>(pixels), count, [k](uint16_t* s) {
    int32_t sum[3];
    k.Sums(s + 1, sum);
    for (unsigned r = 0; r < 3; ++r) s[1 + r] = k.Reduce(sum[r] + k.offset[r], 5);
  });
  return ORX_OK;
}

OrxStatus ApplyMatrixTrcGamut(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (count == 0) return ORX_OK;
  const MatrixKernel k(*static_cast<const MatrixTrcData*>(data));
  auto* px = static_cast<WorkPixel4*>(pixels);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t* s = px[i].slot;
    int32_t sum[3];
    k.Sums(s + 1, sum);
    // Tested before the sums are limited.
    const bool outside = ((sum[0] | sum[1] | sum[2]) & k.high) != 0;
    for (unsigned r = 0; r < 3; ++r) s[r] = k.Reduce(sum[r], 4);
    s[3] = static_cast<uint16_t>(outside ? k.outMax : 0);
  }
  return ORX_OK;
}

OrxStatus DisposeMatrixTrc(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data != nullptr) {
    Release(context, static_cast<MatrixTrcData*>(data)->terms);
    Release(context, data);
  }
  return ORX_OK;
}

}  // namespace orx
