// Gray, black generation and gray expansion stages.
#include "stages/gray_stages.h"

#include <algorithm>

#include "frame/context.h"
#include "stages/guarded_convert.h"

namespace orx {

namespace {

constexpr uint32_t kRgbSpace = 0x52474220;  // 'RGB '

// Common allocation for the stages of this file. The output pointer is set only on success, after
// the block has been filled completely from contents.
template <typename Data>
OrxStatus PrepareBlock(Context* context, void** data, const Data& contents) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* block = static_cast<Data*>(Allocate(context, sizeof(Data)));
  if (block == nullptr) return ORX_ERR_NO_MEMORY;
  *block = contents;
  *data = block;
  return ORX_OK;
}

// For blocks that own nothing beyond themselves. UcrData holds tables and has its own dispose.
OrxStatus DisposeBlock(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  Release(context, data);
  return ORX_OK;
}

// Runs convert(slots) over every pixel after the common argument tests.
template <typename Convert>
OrxStatus ForEachPixel(Context* context, void* pixels, uint16_t count, Convert&& convert) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* px = static_cast<WorkPixel4*>(pixels);
  for (uint32_t i = 0; i < count; ++i) convert(px[i].slot);
  return ORX_OK;
}

// A shift of a 16-bit value by any count, as 32-bit arithmetic gives it: counts of 32 or
// more push every bit out.
uint32_t ShiftLeft(uint32_t v, int32_t n) { return n >= 32 ? 0 : v << n; }
uint32_t ShiftRight(uint32_t v, int32_t n) { return n >= 32 ? 0 : v >> n; }

// 8 bits give 255, 11 bits 2047. From 16 bits on the result is the largest value a slot can hold.
uint16_t MaxOfBits(uint16_t bits) {
  return static_cast<uint16_t>(bits >= 16 ? 0xFFFF : (1u << bits) - 1);
}

// A difference taken as a signed 16-bit value; negative results become 0.
uint16_t Remove(uint16_t value, uint16_t amount) {
  // 10 - 30 wraps to 0xFFEC, which reads as -20 and becomes 0. A difference of 32768 or more also
  // reads as negative, so results lie between 0 and 32767.
  const int16_t d = static_cast<int16_t>(static_cast<uint16_t>(value - amount));
  return static_cast<uint16_t>(d < 0 ? 0 : d);
}

}  // namespace

// ---- Gray to and from the connection space (codes 22 to 25) ----

OrxStatus PrepareGray(Context* context, const void* params, void** data) {
  // One block serves all four gray conversions; which bit depths and whether the white point
  // matter depends on the apply.
  const auto& p = *static_cast<const GrayConversionPayload*>(params);
  return PrepareBlock(context, data,
                      GrayData{p.inputBits, p.outputBits, {p.white[0], p.white[1], p.white[2]}});
}

// Spreads the gray in slot 3 over slots 1 to 3 as a multiple of the white point. The gray is read
// before the loop overwrites slot 3.
OrxStatus ApplyGrayToXyz(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& d = *static_cast<const GrayData*>(data);
  // Widening by bit replication (8 to 11 bits: g << 3 | g >> 5), so that full gray becomes
  // the full output value.
  const int32_t widen = int32_t{d.outputBits} - int32_t{d.inputBits};
  // Counts how far the gray is shifted down to fill the low bits. From 8 to 11 bits widen is 3 and
  // replicate 5, so 255 becomes 2040 | 7 = 2047. It is negative when the output has more than
  // twice the input bits; the replicated part is then left out.
  const int32_t replicate = int32_t{d.inputBits} - widen;
  const double w[3] = {d.white[0], d.white[1], d.white[2]};
  return ForEachPixel(context, pixels, count, [&](uint16_t* s) {
    const uint32_t g = s[3];
    const uint32_t wide =
        widen < 0 ? ShiftRight(g, -widen)
                  : ShiftLeft(g, widen) | (replicate < 0 ? 0 : ShiftRight(g, replicate));
    const double gf = static_cast<float>(wide);
    // The full output value stands for 200 percent. With 11 bits and a white component of 100,
    // full gray gives 2047 x 100 / 200 + 0.5 = 1024.
    for (unsigned c = 0; c < 3; ++c) s[1 + c] = GuardedTruncate<uint16_t>(gf * w[c] / 200.0 + 0.5);
  });
}

OrxStatus ApplyGrayToLab(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& d = *static_cast<const GrayData*>(data);
  // The middle of the output range stands for a = b = 0: 128 for 8 bits. Zero bits are handled
  // apart because the shift count would be -1.
  const uint16_t neutral =
      d.outputBits == 0 ? 0 : static_cast<uint16_t>(ShiftLeft(1, int32_t{d.outputBits} - 1));
  return ForEachPixel(context, pixels, count, [neutral](uint16_t* s) {
    // The gray moves to the L slot before slot 3 is overwritten. Its value is not rescaled to
    // another bit depth.
    s[1] = s[3];
    s[2] = neutral;
    s[3] = neutral;
  });
}

OrxStatus ApplyGrayFromXyz(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& d = *static_cast<const GrayData*>(data);
  // One bit less than the difference in depth, because a Y of 100 percent sits at half of the XYZ
  // range. From 11 to 8 bits the shift is 2: 1024 becomes 256, which the limit below brings to
  // 255.
  const int32_t shift = int32_t{d.inputBits} - int32_t{d.outputBits} - 1;
  const uint16_t outMax = MaxOfBits(d.outputBits);
  return ForEachPixel(context, pixels, count, [shift, outMax](uint16_t* s) {
    const uint32_t y = s[2];
    const auto g = static_cast<uint16_t>(shift <= 0 ? ShiftLeft(y, -shift) : ShiftRight(y, shift));
    // Slot 2 held Y and may be cleared only after it has been read. Gray leaves in slot 3 with the
    // two slots before it at zero.
    s[3] = std::min(g, outMax);
    s[1] = 0;
    s[2] = 0;
  });
}

// Takes L as the gray without any scaling and drops a and b. The data block is not read.
OrxStatus ApplyGrayFromLab(Context* context, void* pixels, void*, uint16_t count) {
  return ForEachPixel(context, pixels, count, [](uint16_t* s) {
    s[3] = s[1];
    s[1] = 0;
    s[2] = 0;
  });
}

OrxStatus DisposeGray(Context* context, void* data) { return DisposeBlock(context, data); }

// ---- Gray expansion (code 58) ----

OrxStatus PrepareGrayExpand(Context* context, const void* params, void** data) {
  const auto& p = *static_cast<const GrayExpandPayload*>(params);
  return PrepareBlock(context, data, GrayExpandData{p.outputSpace});
}

OrxStatus ApplyGrayExpand(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // Any output space but RGB gets a black-only CMYK pixel.
  const bool rgb = static_cast<const GrayExpandData*>(data)->outputSpace == kRgbSpace;
  return ForEachPixel(context, pixels, count, [rgb](uint16_t* s) {
    // This stage expects its gray in slot 1, not in slot 3. A gray of 200 becomes (0, 200, 200,
    // 200) for RGB and (0, 0, 0, 200) otherwise.
    const uint16_t g = s[1];
    s[0] = 0;
    s[1] = rgb ? g : 0;
    s[2] = rgb ? g : 0;
    s[3] = g;
  });
}

OrxStatus DisposeGrayExpand(Context* context, void* data) { return DisposeBlock(context, data); }

// ---- Black from the minimum of C, M and Y (code 28) ----

OrxStatus PrepareBlackFromMinimum(Context* context, const void* params, void** data) {
  const auto& p = *static_cast<const BlackFromMinimumPayload*>(params);
  return PrepareBlock(context, data, BlackFromMinimumData{p.inputBits, p.outputBits});
}

// Moves C, M and Y from slots 1 to 3 down to 0 to 2 and puts black in slot 3. The colours are not
// reduced: 50, 80, 30 becomes (50, 80, 30, 30). The bit depths in the block play no part.
OrxStatus ApplyBlackFromMinimum(Context* context, void* pixels, void*, uint16_t count) {
  return ForEachPixel(context, pixels, count, [](uint16_t* s) {
    const uint16_t c = s[1], m = s[2], y = s[3];
    s[0] = c;
    s[1] = m;
    s[2] = y;
    s[3] = std::min({c, m, y});
  });
}

OrxStatus DisposeBlackFromMinimum(Context* context, void* data) {
  return DisposeBlock(context, data);
}

// ---- Under-colour removal (codes 16 to 18) ----

OrxStatus PrepareUcr(Context* context, const void* params, void** data) {
  const auto& p = *static_cast<const UcrPayload*>(params);
  return PrepareBlock(context, data, UcrData{{p.tables[0], p.tables[1], p.tables[2], p.tables[3]}});
}

OrxStatus ApplyUcrByTables(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto* d = static_cast<const UcrData*>(data);
  if (d == nullptr || d->tables[0] == nullptr || d->tables[1] == nullptr ||
      d->tables[2] == nullptr || d->tables[3] == nullptr) {
    return ORX_ERR_MISSING_DATA;
  }
  return ForEachPixel(context, pixels, count, [d](uint16_t* s) {
    // The tables hold 256 entries; a larger black reads the last one rather than past them.
    const uint16_t k = std::min<uint16_t>(s[3], 255);
    // The original black selects the amount for every colour, so it is held in k before slot 3
    // gets its new value. If the table gives 30, a cyan of 50 becomes 20 and a cyan of 20 becomes
    // 0.
    s[0] = Remove(s[0], d->tables[0][k]);
    s[1] = Remove(s[1], d->tables[1][k]);
    s[2] = Remove(s[2], d->tables[2][k]);
    s[3] = d->tables[3][k];
  });
}

// Subtracts the black itself and leaves it in place: (50, 80, 30, 30) becomes (20, 50, 0, 30).
OrxStatus ApplyUcrByBlack(Context* context, void* pixels, void*, uint16_t count) {
  return ForEachPixel(context, pixels, count, [](uint16_t* s) {
    for (unsigned c = 0; c < 3; ++c) s[c] = Remove(s[c], s[3]);
  });
}

OrxStatus ApplyUcrByMinimum(Context* context, void* pixels, void*, uint16_t count) {
  return ForEachPixel(context, pixels, count, [](uint16_t* s) {
    // The minimum is fixed before any slot changes, so all three lose the same amount: 60, 90, 40
    // becomes 20, 50, 0. Values are compared as signed 16-bit numbers, the way Remove judges its
    // differences. Slot 3 is neither read nor written.
    const uint16_t m = static_cast<uint16_t>(std::min(
        {static_cast<int16_t>(s[0]), static_cast<int16_t>(s[1]), static_cast<int16_t>(s[2])}));
    for (unsigned c = 0; c < 3; ++c) s[c] = Remove(s[c], m);
  });
}

// A null block counts as already disposed and returns ORX_OK. The tables are released before the
// block that holds their pointers.
OrxStatus DisposeUcr(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (auto* d = static_cast<UcrData*>(data)) {
    for (auto*& table : d->tables) {
      Release(context, table);
      table = nullptr;
    }
    Release(context, d);
  }
  return ORX_OK;
}

}  // namespace orx
