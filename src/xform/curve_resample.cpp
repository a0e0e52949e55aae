// Resampling and inversion of curve tables.
#include "xform/curve_resample.h"

#include <algorithm>
#include <cmath>

#include "profile/icc_layout.h"

namespace orx {

namespace {

// C++ leaves shifts by a negative amount undefined; here they yield 0, so a bit repetition
// keeps only its left-shifted part when the source has fewer than half the target's bits.
uint64_t ShiftRight(uint64_t value, int32_t amount) {
  if (amount < 0 || amount >= 64) return 0;
  return value >> amount;
}
uint64_t ShiftLeft(uint64_t value, int32_t amount) {
  if (amount < 0 || amount >= 64) return 0;
  return value << amount;
}
// Entry counts: no table of more than 2^32 entries can be allocated through a context.
uint64_t PowerOfTwo(uint32_t bits) { return uint64_t{1} << std::min(bits, 32u); }
uint64_t MaxOfBits(uint32_t bits) { return bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1; }

// A value of `from` bits on the scale of `to` bits, the top bits repeated into the low bits
// when it grows; limited to the largest value of `to` bits.
uint64_t ConvertBits(uint64_t value, int32_t from, int32_t to) {
  const int32_t d = from - to;
  const uint64_t converted =
      d >= 0 ? ShiftRight(value, d) : ShiftLeft(value, -d) | ShiftRight(value, 2 * from - to);
  return std::min(converted, MaxOfBits(static_cast<uint32_t>(to)));
}

// A table value of `from` bits on the scale of `to` bits: rounded to the nearest value when it
// narrows, so that 16-bit entries land on the 8-bit code they stand for (a shift would put a
// quarter of them one code low near black and one code high near white); grown as
// ConvertBits grows it.
uint64_t ScaleBits(uint64_t value, int32_t from, int32_t to) {
  if (to >= from || to <= 0 || from >= 32) return ConvertBits(value, from, to);
  const uint64_t maxFrom = MaxOfBits(static_cast<uint32_t>(from));
  const uint64_t maxTo = MaxOfBits(static_cast<uint32_t>(to));
  return std::min((std::min(value, maxFrom) * maxTo * 2 + maxFrom) / (maxFrom * 2), maxTo);
}

uint64_t ClampToBits(float value, uint64_t max) {
  if (!(value > 0.0f)) return 0;
  if (value >= static_cast<float>(max)) return max;
  return static_cast<uint64_t>(value);
}

uint32_t ReadEntry(const void* table, uint64_t index, uint32_t width) {
  return width == 1 ? static_cast<const uint8_t*>(table)[index]
                    : static_cast<const uint16_t*>(table)[index];
}
void WriteEntry(void* table, uint64_t index, uint32_t width, uint64_t value) {
  if (width == 1) {
    static_cast<uint8_t*>(table)[index] = static_cast<uint8_t>(value);
  } else {
    static_cast<uint16_t*>(table)[index] = static_cast<uint16_t>(value);
  }
}

bool IsCurveTableElement(ElementType type) {
  return type == ElementType::kCurveTables || type == ElementType::kCurvesSkipNeutral ||
         type == ElementType::kCurveTablesBits;
}

constexpr uint16_t kInvertMarker = 65535;

// Lab of more than 8 bits is L x (2^bits - 1) / 100 and 2^(bits - 8) times the 8-bit a and b
// (8a + 1024 on 11 bits, 255 at 2040). An input curve on the 8-bit Lab scale takes a and b at
// index / 2^(bits - 8), and one on the version 2 scale (100 at 0xFF00, a and b 256 times the
// 8-bit code) takes all three where that encoding puts them. Read proportionally, every
// neutral would land 0.44 low and every version 2 L 0.34% high.
double LabAxisUnit(uint64_t k, uint16_t inputBits, uint16_t axes, uint32_t channel) {
  const double code = std::ldexp(static_cast<double>(k), 8 - static_cast<int>(inputBits));
  if (axes == kLabAxes8) return std::min(code / 255, 1.0);
  if (channel == 0)
    return static_cast<double>(k) / static_cast<double>(MaxOfBits(inputBits)) * 65280 / 65535;
  return std::min(code * 256 / 65535, 1.0);
}

void ResampleLabAxis(const void* source, uint32_t entries, uint32_t width, uint16_t* destination,
                     const CurveTablePayload& curves, uint32_t channel) {
  const uint64_t n = PowerOfTwo(curves.inputBits);
  const double sourceMax = static_cast<double>(MaxOfBits(width * 8));
  const double outMax = static_cast<double>(MaxOfBits(curves.outputBits));
  for (uint64_t k = 0; k < n; ++k) {
    const double x = LabAxisUnit(k, curves.inputBits, curves.labAxes, channel) * (entries - 1);
    const uint32_t i = std::min(static_cast<uint32_t>(x), entries - 2);
    const double a = ReadEntry(source, i, width), b = ReadEntry(source, i + 1, width);
    // Kept unrounded until the output scale: the steps between entries are what 11 bits add.
    const double value = (a + (b - a) * (x - i)) / sourceMax * outMax + 0.5;
    destination[k] = static_cast<uint16_t>(std::min(value, outMax));
  }
}

OrxStatus ResampleCurveElement(Context* context, CurveTablePayload& curves) {
  if (curves.table == nullptr) return ORX_ERR_MISSING_DATA;
  const uint64_t n = PowerOfTwo(curves.inputBits);
  const uint32_t entries = curves.entries;
  const uint16_t width = curves.bytesPerEntry == 1 ? 1 : 2;
  const uint32_t format = width == 1 ? icc::kTypeLut8 : icc::kTypeLut16;
  ContextBlock fresh(context, Allocate(context, uint64_t{curves.channels} * n * 2));
  if (!fresh) return ORX_ERR_NO_MEMORY;

  for (uint32_t c = 0; c < curves.channels; ++c) {
    uint8_t* source = static_cast<uint8_t*>(curves.table) + uint64_t{c} * entries * width;
    uint16_t* destination = fresh.as<uint16_t>() + uint64_t{c} * n;
    const CurveTableShape shape{curves.inputBits, curves.outputBits, 2};
    const bool labAxis = curves.labAxes == kLabAxesVersion2 ? c < 3 : c == 1 || c == 2;
    if (curves.labAxes != kLabAxesNone && labAxis && curves.inputBits > 8 && entries >= 2 &&
        curves.invert != kInvertMarker) {
      ResampleLabAxis(source, entries, width, destination, curves, c);
    } else if (curves.invert != kInvertMarker) {
      ResampleCurveTable(source, entries, format, destination, shape);
    } else if (entries >= n) {
      const OrxStatus status = InvertCurveTable(context, source, source, entries, width, 16);
      if (status != ORX_OK) return status;
      ResampleCurveTable(source, entries, format, destination, shape);
    } else {
      ResampleCurveTable(source, entries, format, destination, {curves.inputBits, 16, 2});
      const OrxStatus status = InvertCurveTable(context, destination, destination,
                                                static_cast<uint32_t>(n), 2, curves.outputBits);
      if (status != ORX_OK) return status;
    }
  }
  Release(context, curves.table);
  curves.table = fresh.release();
  return ORX_OK;
}

}  // namespace

OrxStatus ResampleCurveElements(Context* context, ElementList* list) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr) return ORX_ERR_MISSING_DATA;
  const int32_t count = std::min<int32_t>(list->count, kMaxElements);
  for (int32_t i = 0; i < count; ++i) {
    MappingElement& element = list->elements[i];
    if (list->active[i] == kElementDropped || !IsCurveTableElement(element.type)) continue;
    const OrxStatus status = ResampleCurveElement(context, element.payload.curves);
    if (status != ORX_OK) return status;
  }
  return ORX_OK;
}

OrxStatus ResampleUcrElements(Context* context, ElementList* list) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr) return ORX_ERR_MISSING_DATA;
  const int32_t count = std::min<int32_t>(list->count, kMaxElements);
  for (int32_t i = 0; i < count; ++i) {
    MappingElement& element = list->elements[i];
    if (list->active[i] == kElementDropped || element.type != ElementType::kUcrByTables) continue;
    UcrPayload& ucr = element.payload.ucr;
    for (uint8_t*& table : ucr.tables) {
      const OrxStatus status = ResampleByteTable(context, &table, ucr.inputBits, ucr.outputBits,
                                                 ucr.entries, ucr.tablePrecision);
      if (status != ORX_OK) return status;
    }
  }
  return ORX_OK;
}

OrxStatus ResampleByteTable(Context* context, uint8_t** table, uint16_t inputBits,
                            uint16_t outputBits, uint32_t entries, uint16_t bytesPerEntry) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (table == nullptr) return ORX_ERR_MISSING_DATA;
  const uint64_t n = PowerOfTwo(inputBits);
  const uint16_t width = static_cast<uint16_t>((outputBits + 7) / 8);
  const uint16_t storedWidth = bytesPerEntry == 1 ? 1 : 2;
  if (entries == n && storedWidth == width) return ORX_OK;
  ContextBlock fresh(context, Allocate(context, uint64_t{width} * n));
  if (!fresh) return ORX_ERR_NO_MEMORY;
  if (*table == nullptr) return ORX_ERR_MISSING_DATA;
  ResampleCurveTable(*table, entries, storedWidth == 1 ? icc::kTypeLut8 : icc::kTypeLut16,
                     fresh.get(), {inputBits, outputBits, width});
  Release(context, *table);
  *table = fresh.as<uint8_t>();
  fresh.release();
  return ORX_OK;
}

OrxStatus ResampleCurveTable(const void* source, uint32_t entries, uint32_t format,
                             void* destination, CurveTableShape shape) {
  const uint32_t sourceWidth = format == icc::kTypeLut8 ? 1 : 2;
  const int32_t s = static_cast<int32_t>(sourceWidth * 8);
  const int32_t p = shape.outputBits;
  const int32_t d = s - p;
  const uint64_t max = MaxOfBits(shape.outputBits);
  const uint32_t outWidth = shape.outputBytes == 1 ? 1 : 2;
  const uint64_t n = PowerOfTwo(shape.inputBits);
  const uint64_t e = entries;

  if (e == 0) {
    for (uint64_t k = 0; k < n; ++k) {
      WriteEntry(destination, k, outWidth, ScaleBits(k, shape.inputBits, p));
    }
  } else if (e == 1) {
    const uint64_t value = ScaleBits(ReadEntry(source, 0, sourceWidth), s, p);
    for (uint64_t k = 0; k < n; ++k) WriteEntry(destination, k, outWidth, value);
  } else if (e == n) {
    for (uint64_t k = 0; k < n; ++k) {
      WriteEntry(destination, k, outWidth, ScaleBits(ReadEntry(source, k, sourceWidth), s, p));
    }
  } else if (e > n) {
    for (uint64_t k = 0; k < n; ++k) {
      const float x = n > 1 ? static_cast<float>(static_cast<double>(k) *
                                                 static_cast<double>(e - 1) /
                                                 static_cast<double>(n - 1))
                            : 0.0f;
      const uint64_t i = std::min(static_cast<uint64_t>(x), e - 1);
      const float f = x - static_cast<float>(i);
      const int64_t a = ReadEntry(source, i, sourceWidth);
      const int64_t b = i == e - 1 ? a : ReadEntry(source, i + 1, sourceWidth);
      const double value = static_cast<float>(static_cast<float>(b - a) * f +
                                              static_cast<float>(a)) + 0.5;
      const uint64_t rounded = value > 0.0 ? static_cast<uint64_t>(value) : 0;
      WriteEntry(destination, k, outWidth, ScaleBits(rounded, s, p));
    }
  } else {
    // Growing: each pair of neighbours spans one run of outputs. The + 1 and the first run's
    // shorter divisor look like slips, but transforms already built carry their values.
    const float step = static_cast<float>(n) / static_cast<float>(e - 1);
    // Narrowing scales by the ratio of the two full scales and rounds, as ScaleBits does.
    const float scale = d > 0 ? static_cast<float>(MaxOfBits(static_cast<uint32_t>(p))) /
                                    static_cast<float>(MaxOfBits(static_cast<uint32_t>(s)))
                              : std::ldexp(1.0f, -d);
    const float half = d > 0 ? 0.5f : 0.0f;
    const float repeatScale = std::ldexp(1.0f, -(2 * s - p));
    uint64_t k = 0;
    for (uint64_t j = 0; j + 1 < e; ++j) {
      const bool last = j + 2 == e;
      const float endValue = static_cast<float>(j + 1) * step + (last ? 0.5f : 0.0f);
      const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(endValue), n);
      const float a = static_cast<float>(ReadEntry(source, j, sourceWidth));
      const float b = static_cast<float>(ReadEntry(source, j + 1, sourceWidth));
      float slope;
      if (d >= 0) {
        slope = (b - a + 1.0f) / (j == 0 ? step - 1.0f : step);
      } else {
        slope = (b - a) / step;
      }
      float value = a;
      for (; k < end; ++k) {
        const float out = d >= 0 ? value * scale : value * scale + value * repeatScale;
        WriteEntry(destination, k, outWidth, ClampToBits(std::trunc(out + half), max));
        value += slope;
      }
    }
  }
  return ORX_OK;
}

namespace {

// The inversion of one curve table of n entries: where each output position meets the curve,
// on the value scale. Positions and values go between the table's n entries and the value
// scales by the ratio of the full scales, rounded: shifts by log2(n) are only right for n a
// power of two, and send every position past 2^q of a longer table beyond the value scale.
class CurveInversion {
 public:
  CurveInversion(const void* source, uint32_t entries, uint32_t width, uint64_t max,
                 uint64_t top, void* work, uint8_t* pending)
      : source_(source),
        n_(entries),
        last_(entries > 1 ? entries - 1u : 1u),
        width_(width),
        max_(max),
        top_(top),
        work_(work),
        pending_(pending) {
    std::fill(pending_, pending_ + n_, uint8_t{1});
  }

  bool Rising() const { return In(0) < In(n_ - 1); }

  // Positions beyond the curve's first and last values take the ends of the scale; a flat
  // run at an end pins only its end entry, and only when the run is short.
  void PinEnds() {
    const bool rising = Rising();
    const uint64_t first = In(0);
    const uint64_t lastValue = In(n_ - 1);
    const uint64_t lowFill = rising ? 0 : max_;
    const uint64_t highFill = rising ? max_ : 0;
    const uint64_t c0 = Ends(rising ? first : top_ - first);
    if (c0 > 0) {
      for (uint64_t k = 0; k <= c0 && k < n_; ++k) Pin(k, lowFill);
    } else if (ShortFlat(0, first, +1)) {
      Pin(0, lowFill);
    }
    const uint64_t cE = Ends(rising ? top_ - lastValue : lastValue);
    if (cE > 0) {
      for (uint64_t k = 0; k <= cE && k < n_; ++k) Pin(n_ - 1 - k, highFill);
    } else if (ShortFlat(n_ - 1, lastValue, -1)) {
      Pin(n_ - 1, highFill);
    }
  }

  // Each entry not pinned: the nearer of the two entries whose values enclose its position,
  // searched on from the last one found.
  void FillRising() {
    uint64_t p = 0;
    for (uint64_t k = 0; k < n_; ++k) {
      if (pending_[k] == 0) continue;
      const uint64_t y = Position(k);
      uint64_t r = p;
      for (uint64_t i = p; i + 1 < n_; ++i) {
        const uint64_t a = In(i);
        const uint64_t b = In(i + 1);
        if (a <= y && y < b) {
          r = (y != a && b - y < y - a) ? i + 1 : i;
          p = i;
          break;
        }
        if (a < y && y == b) {
          r = p = i + 1;
          break;
        }
      }
      WriteEntry(work_, k, width_, Scaled(r));
    }
  }

  // The same for a falling curve, searched from its end.
  void FillFalling() {
    uint64_t p = n_ - 1;
    for (uint64_t k = 0; k < n_; ++k) {
      if (pending_[k] == 0) continue;
      const uint64_t y = Position(k);
      uint64_t r = p == 0 ? n_ - 1 : 0;
      for (uint64_t i = p; i >= 1; --i) {
        const uint64_t a = In(i);
        const uint64_t b = In(i - 1);
        if (a <= y && y < b) {
          const uint64_t t = (y != a && b - y < y - a) ? i - 1 : i;
          p = i;
          r = n_ - 1 - t;
          break;
        }
        if (a < y && y == b) {
          p = i - 1;
          r = n_ - 1 - p;
          break;
        }
      }
      WriteEntry(work_, k, width_, max_ - Scaled(r));
    }
  }

 private:
  static uint64_t Rescale(uint64_t value, uint64_t from, uint64_t to) {
    return (value * to * 2 + from) / (from * 2);
  }
  uint64_t In(uint64_t i) const { return ReadEntry(source_, i, width_); }
  void Pin(uint64_t k, uint64_t value) {
    WriteEntry(work_, k, width_, value);
    pending_[k] = 0;
  }
  uint64_t Ends(uint64_t distance) const {
    return Rescale(std::min(distance, top_), top_, last_);
  }
  // The run of entries equal to `value` from `from` in direction `step` is under 1 % of the
  // table (or the table is tiny).
  bool ShortFlat(uint64_t from, uint64_t value, int step) const {
    uint64_t equal = 0;
    while (equal < n_ && In(step > 0 ? from + equal : from - equal) == value) ++equal;
    return n_ < 3 || equal < n_ / 100;
  }
  uint64_t Scaled(uint64_t r) const { return std::min({Rescale(r, last_, max_), max_, top_}); }
  uint64_t Position(uint64_t k) const { return Rescale(k, last_, top_); }

  const void* source_;
  uint64_t n_;
  uint64_t last_;
  uint32_t width_;
  uint64_t max_;
  uint64_t top_;
  void* work_;
  uint8_t* pending_;
};

}  // namespace

OrxStatus InvertCurveTable(Context* context, const void* source, void* destination,
                           uint32_t entries, uint16_t bytesPerEntry, uint16_t outputBits) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (bytesPerEntry != 1 && bytesPerEntry != 2) return ORX_ERR_CANNOT_COMPLETE;
  if (entries == 0) return ORX_OK;
  const uint32_t width = bytesPerEntry;
  const int32_t v = width == 1 ? 8 : 16;
  const int32_t o = width == 1 ? std::min<int32_t>(outputBits, 8) : outputBits;
  int32_t q = 0;
  while ((uint64_t{entries} >> (q + 1)) != 0) ++q;
  // A table longer than the value scale can index has no inverse on it.
  if (v - q < 0) return ORX_ERR_CANNOT_COMPLETE;
  const uint64_t n = entries;

  ContextBlock block(context, Allocate(context, n * width + n));
  if (!block) return ORX_ERR_NO_MEMORY;
  CurveInversion inversion(source, entries, width, MaxOfBits(static_cast<uint32_t>(o)),
                           MaxOfBits(static_cast<uint32_t>(v)), block.get(),
                           block.as<uint8_t>() + n * width);
  inversion.PinEnds();
  if (inversion.Rising()) {
    inversion.FillRising();
  } else {
    inversion.FillFalling();
  }
  std::copy_n(block.as<const uint8_t>(), n * width, static_cast<uint8_t*>(destination));
  return ORX_OK;
}

int32_t IsIdentityCurveMft1(const void* table, uint32_t entries, uint32_t format,
                            uint16_t channels) {
  if (format != icc::kTypeLut8) return 0;
  const auto* values = static_cast<const uint8_t*>(table);
  const uint32_t step = entries / 16;
  for (uint32_t c = 0; c < channels; ++c) {
    const uint8_t* curve = values + uint64_t{c} * entries;
    if (curve[0] != 0) return 0;
    if (step == 0) continue;
    for (uint32_t i = step - 1; i < entries; i += step) {
      if (curve[i] != i) return 0;
    }
  }
  return -1;
}

}  // namespace orx
