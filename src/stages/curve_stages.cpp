// Per-channel curve stages.
#include "stages/curve_stages.h"

#include <algorithm>
#include <type_traits>

#include "frame/context.h"
#include "stages/guarded_convert.h"

namespace orx {

namespace {

// Shared by the three prepare functions. The block takes over the table pointer without copying
// it, so the table changes hands only when ORX_OK is returned; on ORX_ERR_NO_MEMORY it still
// belongs to the caller. 8 input bits give 256 entries for each channel, 10 bits give 1024.
OrxStatus PrepareCurvesBlock(Context* context, uint16_t* table, uint16_t channels,
                             uint16_t inputBits, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* block = static_cast<ChannelCurvesData*>(Allocate(context, sizeof(ChannelCurvesData)));
  if (block == nullptr) return ORX_ERR_NO_MEMORY;
  block->table = table;
  block->channels = channels;
  // The field is 16 bits wide; 16 input bits and more do not fit it.
  block->entries = static_cast<uint16_t>(inputBits < 16 ? 1u << inputBits : 0u);
  *data = block;
  return ORX_OK;
}

// Counterpart of PrepareCurvesBlock. The table goes first because its pointer lives inside the
// block. A null block is reported as an error here, not ignored.
OrxStatus DisposeCurvesBlock(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  auto* block = static_cast<ChannelCurvesData*>(data);
  Release(context, block->table);
  block->table = nullptr;
  Release(context, block);
  return ORX_OK;
}

// Integer members: the slot value is the table index and the entry is stored unchanged.
// Float members: each float is rounded to the nearest entry, after being brought into the
// table's range so that no value can index past it.
template <typename Sample, unsigned Channels>
OrxStatus ApplyCurves(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  using Record = WorkRecord<Sample, SlotsForChannels(Channels)>;
  // The record type and the first slot both follow from the channel count at compile time, so the
  // inner loop runs over a fixed number of slots.
  constexpr unsigned kFirst = FirstSlotOfChannels(Channels);
  const auto& block = *static_cast<const ChannelCurvesData*>(data);
  const uint16_t* table = block.table;
  const uint32_t entries = block.entries;
  // Highest index within one channel's curve, 1023 for 1024 entries. When entries is 0 the limit
  // is the largest 16-bit index instead. Only the float instantiation reads it, hence
  // maybe_unused.
  [[maybe_unused]] const float last =
      entries != 0 ? static_cast<float>(entries - 1) : 65535.0f;
  Record* pixel = static_cast<Record*>(pixels);
  for (uint16_t i = 0; i < count; ++i) {
    for (unsigned c = 0; c < Channels; ++c) {
      Sample& slot = pixel[i].slot[kFirst + c];
      if constexpr (std::is_same_v<Sample, float>) {
        // The clamp has to come before the rounding: with last = 1023, an input of 1023.7 becomes
        // 1023 and, after adding 0.5 and truncating, still indexes entry 1023. Unclamped it would
        // round to 1024, the first entry of the next channel.
        const float v = std::clamp(slot, 0.0f, last);
        slot = static_cast<float>(table[c * entries + GuardedTruncate<uint32_t>(v + 0.5f)]);
      } else {
        // Channel c starts at c x entries: with 1024 entries, value 5 of channel 2 reads index
        // 2053. Nothing is clamped here, so slot values have to lie below entries.
        slot = table[c * entries + slot];
      }
    }
  }
  return ORX_OK;
}

}  // namespace

// params must point to a ChannelCurvesParams; it is read without a null test. The context is
// tested before that read.
OrxStatus PrepareChannelCurves(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& p = *static_cast<const ChannelCurvesParams*>(params);
  return PrepareCurvesBlock(context, p.table, p.channels, p.inputBits, data);
}

// Differs from PrepareChannelCurves only in the record it reads, a ChannelCurvesBitsParams. The
// resulting block is the same, so the same apply and dispose code serves both.
OrxStatus PrepareChannelCurvesWithShared(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& p = *static_cast<const ChannelCurvesBitsParams*>(params);
  return PrepareCurvesBlock(context, p.table, p.channels, p.inputBits, data);
}

// Takes the same record and builds the same 16-bit table block as the integer stage; float
// handling starts in the apply.
OrxStatus PrepareCurveTablesFloat(Context* context, const void* params, void** data) {
  return PrepareChannelCurves(context, params, data);
}

OrxStatus DisposeChannelCurves(Context* context, void* data) {
  return DisposeCurvesBlock(context, data);
}
OrxStatus DisposeChannelCurvesWithShared(Context* context, void* data) {
  return DisposeCurvesBlock(context, data);
}
OrxStatus DisposeCurveTablesFloat(Context* context, void* data) {
  return DisposeCurvesBlock(context, data);
}

// Three-channel variant on slots 1 to 3 that leaves pixels with three equal values as they are.
// Slot 0 is never touched.
OrxStatus ApplyChannelCurves3SkipNeutral(Context* context, void* pixels, void* data,
                                         uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  const auto& block = *static_cast<const ChannelCurvesData*>(data);
  const uint16_t* table = block.table;
  const uint32_t entries = block.entries;
  WorkPixel4* pixel = static_cast<WorkPixel4*>(pixels);
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t* s = pixel[i].slot;
    // Neutrality is judged on the input values: (100, 100, 100) stays as it is even if the curves
    // would change it, while (100, 100, 101) goes through all three curves.
    if (s[1] == s[2] && s[2] == s[3]) continue;
    const uint16_t r = table[s[1]];
    // The second and third curves start at entries and 2 x entries: with 256 entries, a value of
    // 10 reads index 266 here and 522 in the next line.
    const uint16_t g = table[entries + s[2]];
    const uint16_t b = table[2 * entries + s[3]];
    s[1] = r;
    s[2] = g;
    s[3] = b;
  }
  return ORX_OK;
}

// Generates the three applies for one channel count. The plain and the WithShared form have the
// same body; the float form differs only in the sample type.
#define ORX_DEFINE_CURVE_APPLIES(n)                                                                \
  OrxStatus ApplyChannelCurves##n(Context* context, void* pixels, void* data, uint16_t count) {    \
    return ApplyCurves<uint16_t, n>(context, pixels, data, count);                                           \
  }                                                                                                \
  OrxStatus ApplyChannelCurvesWithShared##n(Context* context, void* pixels, void* data,            \
                                            uint16_t count) {                                      \
    return ApplyCurves<uint16_t, n>(context, pixels, data, count);                                           \
  }                                                                                                \
  OrxStatus ApplyCurveTablesFloat##n(Context* context, void* pixels, void* data, uint16_t count) { \
    return ApplyCurves<float, n>(context, pixels, data, count);                                      \
  }
ORX_CURVE_CHANNEL_COUNTS(ORX_DEFINE_CURVE_APPLIES)
#undef ORX_DEFINE_CURVE_APPLIES

}  // namespace orx
