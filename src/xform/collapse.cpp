// Collapse into one sampled table: the transform runs its own pipeline over a grid of input
// colours through the pixmap engine, and the results replace its stages.
#include "xform/collapse.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "profile/icc_layout.h"
#include "stages/direct_rgb_table.h"
#include "stages/stage_params.h"
#include "xform/compile.h"
#include "xform/installers.h"

namespace orx {

namespace {

constexpr uint16_t kMaxGridInputs = 10;

// The axis coordinates of every input are the same: the points run through their
// combinations with the last input fastest. Stops after `points` points whatever the axis
// length, so that the buffer the caller sized for them is never overrun.
template <typename Sample>
void WritePoints(Sample* buffer, uint16_t inputs, const Sample* axis, uint32_t axisLength,
                 uint32_t points) {
  if (axisLength == 0 || inputs == 0 || inputs > kMaxGridInputs) return;
  uint32_t digit[kMaxGridInputs] = {};
  for (uint32_t p = 0; p < points; ++p) {
    for (uint16_t i = 0; i < inputs; ++i) *buffer++ = axis[digit[i]];
    for (int i = inputs - 1; i >= 0; --i) {
      if (++digit[i] < axisLength) break;
      if (i == 0) return;
      digit[i] = 0;
    }
  }
}

void FillDescriptor(PixmapDescriptorExt* d, uint16_t channels, void* buffer, uint32_t sampleBytes,
                    uint32_t points, uint16_t stride) {
  std::memset(d, 0, sizeof(*d));
  d->kind = 1;
  d->channelCount = channels;
  for (uint32_t k = 0; k < kMaxGridInputs; ++k) {
    d->channelAddress[k] = static_cast<uint8_t*>(buffer) + k * sampleBytes;
    d->channelBits[k] = static_cast<uint16_t>(sampleBytes * 8);
  }
  d->pixelCount = points;
  d->pixelStride = stride;
}

// Runs the transform's pipeline over the grid in place, its sample values taken unscaled.
OrxStatus SampleGrid(Context* context, XformRecord* transform, const PixmapDescriptorExt& source,
                     const PixmapDescriptorExt& destination) {
  transform->selfSampling = 1;
  const OrxStatus status =
      ORX_MatchPixmapExt(context, transform, &source, &destination, nullptr, nullptr);
  transform->selfSampling = 0;
  return status;
}

// What a successful collapse leaves: the caller's flags, so that the engine chooses its
// records by them.
void FinishCollapse(XformRecord* transform, uint32_t flags) {
  transform->flags = flags;
  transform->selfSampling = 0;
}

ClutPayload GridPayload(void* table, void* centreTable, uint16_t inputs, uint16_t outputs,
                        uint16_t g, uint16_t inputBits, uint16_t outputBits, uint16_t bytes) {
  ClutPayload payload{};
  payload.table = table;
  payload.centreTable = centreTable;
  std::fill(std::begin(payload.grid), std::end(payload.grid), g);
  payload.inputs = inputs;
  payload.outputs = outputs;
  payload.inputBits = inputBits;
  payload.outputBits = outputBits;
  payload.bytesPerValue = bytes;
  return payload;
}

bool RgbOrCmy(uint32_t space) { return space == icc::kSpaceRgb || space == icc::kSpaceCmy; }

}  // namespace

uint16_t CollapseGridPoints(uint32_t flags, uint16_t inputs, uint32_t threeInputs) {
  const bool dense = HasFlag(flags, kXformDenseGrid);
  if (!HasFlag(flags, kXformDirectRgbTable) && threeInputs != 0) return dense ? 33 : 17;
  if (inputs <= 3) return 33;
  if (!dense) return inputs == 4 ? 9 : 5;
  if (inputs == 4) return 17;
  return inputs <= 6 ? 9 : 5;
}

uint32_t GridPointCount(uint16_t g, uint16_t inputs) {
  uint64_t points = 1;
  for (uint16_t i = 0; i < inputs; ++i) {
    points *= g;
    if (points > UINT32_MAX) return 0;
  }
  return static_cast<uint32_t>(points);
}

uint16_t GridCoordinate16(uint16_t g, uint16_t k, bool centre, uint16_t bits) {
  const uint32_t range = uint32_t{1} << std::min<uint16_t>(bits, 16);
  const uint32_t mask = range - 1;
  const uint32_t cells = centre ? g : g - 1u;
  const uint32_t step = cells == 0 ? 0 : range / cells;
  const uint32_t first = centre ? step / 2 : 0;
  return static_cast<uint16_t>(std::min(first + uint32_t{k} * step, mask));
}

OrxStatus FillSamplingGrid16(PixmapDescriptorExt* source, PixmapDescriptorExt* destination,
                             uint16_t inputs, uint16_t outputs, uint16_t* buffer, uint16_t g,
                             uint32_t points, bool centre, uint16_t bits) {
  uint16_t axis[257] = {};
  const uint32_t length = std::min<uint32_t>(g, 257);
  for (uint32_t k = 0; k < length; ++k) {
    axis[k] = GridCoordinate16(g, static_cast<uint16_t>(k), centre, bits);
  }
  WritePoints(buffer, inputs, axis, length, points);
  FillDescriptor(source, inputs, buffer, 2, points, static_cast<uint16_t>(2 * inputs));
  FillDescriptor(destination, outputs, buffer, 2, points, static_cast<uint16_t>(2 * outputs));
  return ORX_OK;
}

OrxStatus FillSamplingGrid8(PixmapDescriptorExt* source, PixmapDescriptorExt* destination,
                            uint16_t inputs, uint16_t outputs, uint8_t* buffer, uint16_t g,
                            uint32_t points, uint16_t destinationStride, uint16_t start) {
  uint8_t axis[257] = {};
  uint32_t length = 0;
  const uint32_t step = g > 1 ? 256u / (g - 1u) : 0u;
  if (step != 0) {
    for (uint32_t v = start; v <= 256 && length < 257; v += step) {
      axis[length++] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
    }
  }
  WritePoints(buffer, inputs, axis, length, points);
  FillDescriptor(source, inputs, buffer, 1, points, inputs);
  FillDescriptor(destination, outputs, buffer, 1, points, destinationStride);
  return ORX_OK;
}

OrxStatus AddClutStageFromGrid16(Context* context, XformRecord* transform, uint16_t* table,
                                 uint16_t* centreTable, uint16_t inputs, uint16_t outputs,
                                 uint32_t flags, uint16_t g, uint16_t inputBits,
                                 uint16_t outputBits) {
  const ClutPayload payload =
      GridPayload(table, centreTable, inputs, outputs, g, inputBits, outputBits, 2);
  int32_t index = 0;
  return AddClutStage11(context, &payload, &index, transform, flags);
}

OrxStatus AddClutStageFromGrid8(Context* context, XformRecord* transform, uint8_t* table,
                                uint8_t* centreTable, uint16_t inputs, uint16_t outputs,
                                uint32_t flags, uint16_t g) {
  const ClutPayload payload = GridPayload(table, centreTable, inputs, outputs, g, 8, 8, 1);
  int32_t index = 0;
  return AddClut8Stage(context, &payload, &index, transform, flags);
}

OrxStatus AddDirectRgbTableStage(Context* context, XformRecord* transform, uint8_t* table, uint16_t,
                                 uint16_t, uint32_t) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr) return ORX_ERR_MISSING_DATA;
  if (!RgbOrCmy(transform->inputSpace) || !RgbOrCmy(transform->outputSpace)) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  const DirectRgbTableParams params{table, kDirectRgbGridPoints};
  int32_t index = 0;
  return PrepareAndInstallStage(context, transform, &index, StageCode::kDirectRgbTable,
                                PrepareDirectRgbTable, &params, ApplyDirectRgbTable,
                                DisposeDirectRgbTable);
}

OrxStatus CollapseXformToClut16(Context* context, XformRecord** transform, uint32_t threeInputs,
                                uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr || *transform == nullptr) return ORX_ERR_MISSING_DATA;
  // The direct table is 8-bit and packed; a 16-bit table under flag 1 would be run on packed
  // records it cannot read.
  if (HasFlag(flags, kXformDirectRgbTable)) return ORX_ERR_UNSUPPORTED_VARIANT;
  XformRecord* t = *transform;
  const uint16_t inputs = t->inputChannels;
  const uint16_t outputs = t->outputChannels;
  const bool path11 = HasFlag(flags, kXform11Bit);
  const uint16_t inputBits = path11 || t->inputSpace == icc::kSpaceXyz ? 11 : 8;
  const uint16_t outputBits = path11 || t->outputSpace == icc::kSpaceXyz ? 11 : 8;
  const bool threeInputRule = !HasFlag(flags, kXformDirectRgbTable) && threeInputs != 0;
  const uint16_t g = CollapseGridPoints(flags, inputs, threeInputs);
  const uint32_t points = GridPointCount(g, inputs);
  const uint16_t room =
      std::max<uint16_t>(inputs, threeInputRule ? outputs : std::max<uint16_t>(outputs, 4));
  if (points == 0 || inputs == 0 || inputs > kMaxGridInputs) return ORX_ERR_UNSUPPORTED_VARIANT;
  ContextBlock buffer(context, Allocate(context, uint64_t{points} * room * 2));
  if (!buffer) return ORX_ERR_NO_MEMORY;

  PixmapDescriptorExt source;
  PixmapDescriptorExt destination;
  FillSamplingGrid16(&source, &destination, inputs, outputs, buffer.as<uint16_t>(), g, points,
                     false, inputBits);
  OrxStatus status = SampleGrid(context, t, source, destination);
  if (status != ORX_OK) return status;
  DisposeXformStages(context, t);
  status = AddClutStageFromGrid16(context, t, buffer.as<uint16_t>(), nullptr, inputs, outputs,
                                  flags, g, inputBits, outputBits);
  if (status != ORX_OK) return status;
  buffer.release();
  FinishCollapse(t, flags);
  return ORX_OK;
}

OrxStatus CollapseXformToClut8(Context* context, XformRecord** transform, uint32_t threeInputs,
                               uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr || *transform == nullptr) return ORX_ERR_MISSING_DATA;
  XformRecord* t = *transform;
  const uint16_t inputs = t->inputChannels;
  const uint16_t outputs = t->outputChannels;
  const uint16_t g = CollapseGridPoints(flags, inputs, threeInputs);
  const uint32_t points = GridPointCount(g, inputs);
  if (points == 0 || inputs == 0 || inputs > kMaxGridInputs) return ORX_ERR_UNSUPPORTED_VARIANT;
  ContextBlock buffer(context,
                      Allocate(context, uint64_t{points} * std::max<uint16_t>(inputs, outputs)));
  if (!buffer) return ORX_ERR_NO_MEMORY;

  PixmapDescriptorExt source;
  PixmapDescriptorExt destination;
  FillSamplingGrid8(&source, &destination, inputs, outputs, buffer.as<uint8_t>(), g, points,
                    outputs, 0);
  OrxStatus status = SampleGrid(context, t, source, destination);
  if (status != ORX_OK) return status;
  DisposeXformStages(context, t);
  status = HasFlag(flags, kXformDirectRgbTable)
               ? AddDirectRgbTableStage(context, t, buffer.as<uint8_t>(), inputs, outputs, flags)
               : AddClutStageFromGrid8(context, t, buffer.as<uint8_t>(), nullptr, inputs, outputs,
                                       flags, g);
  if (status != ORX_OK) return status;
  buffer.release();
  FinishCollapse(t, flags);
  return ORX_OK;
}

OrxStatus CollapseCompiledXform(Context* context, XformRecord** transform, uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr || *transform == nullptr) return ORX_ERR_MISSING_DATA;
  const XformRecord& t = **transform;
  const bool xyzEnd = t.inputSpace == icc::kSpaceXyz || t.outputSpace == icc::kSpaceXyz;
  return HasFlag(flags, kXform11Bit) || xyzEnd
             ? CollapseXformToClut16(context, transform, t.threeInputs, flags)
             : CollapseXformToClut8(context, transform, t.threeInputs, flags);
}

}  // namespace orx
