// Sampling a compiled transform for a device link: grids of input coordinates converted in
// place by the pixmap engine, in slices when progress is reported.
#include <cstring>
#include <initializer_list>

#include "export/device_link.h"
#include "frame/context.h"
#include "profile/icc_byte_order.h"
#include "profile/icc_layout.h"
#include "xform/collapse.h"

namespace orx {
namespace {

// Turns a compiled transform into tables of samples. A plan fixes the grid's shape from the
// transform's channels and flags; then a buffer is filled with input coordinates and the pixmap
// engine overwrites them with results, so one block serves as source and destination. With the
// three-input marker the cell centres are done first, then the main grid. The 16-bit sampler
// afterwards stretches its results to full range, while the 8-bit one hands them over as they are.
// Grids belong to local blocks until the end, so a failure or a stop by the progress callback
// leaves the caller's pointers null.
constexpr uint32_t kSampleBits8 = 8;
constexpr uint32_t kSampleBits11 = 11;
// The 8-bit grids run up to this value, which is stored as 255.
constexpr uint32_t kAxisEnd8 = 256;

struct SpaceCount {
  uint32_t space;
  uint16_t channels;
};
// Holds only spaces whose count differs from the fallback of 3 in LinkChannelCount, so a space of
// three channels needs no entry.
constexpr SpaceCount kLinkSpaceChannels[] = {
    {icc::kSpaceGray, 1}, {space::kGamutCheck, 1}, {icc::kSpaceCmyk, 4}, {Sig("4CLR"), 4},
    {Sig("5CLR"), 5},     {Sig("6CLR"), 6},        {Sig("7CLR"), 7},     {Sig("8CLR"), 8},
    {Sig("9CLR"), 9},     {Sig("ACLR"), 10},
};

// Computed in 64 bits; an exponent of 0 gives 1. For example, 33 points on 3 axes make 35937.
uint64_t Power(uint64_t base, uint32_t exponent) {
  uint64_t result = 1;
  for (uint32_t i = 0; i < exponent; ++i) result *= base;
  return result;
}

// Converts one grid in place: whole, or slice by slice with a report after each. When the
// results are wider than the sources the slices run from the last, so that no result lands
// on sources not yet converted.
OrxStatus ConvertGrid(Context* context, XformRecord* transform, const PixmapDescriptorExt& source,
                      const PixmapDescriptorExt& destination, uint32_t pointCount, uint32_t slices,
                      StepProgressReporter* reporter) {
  if (reporter == nullptr) {
    return ORX_MatchPixmapExt(context, transform, &source, &destination, nullptr, nullptr);
  }
  // The slice count is the number of points per axis, so the division leaves no remainder: 35937
  // points in 33 slices are 1089 each.
  const uint32_t perSlice = pointCount / slices;
  PixmapDescriptorExt in = source;
  PixmapDescriptorExt out = destination;
  in.pixelCount = perSlice;
  out.pixelCount = perSlice;
  // Channel counts stand in for the widths of a point. With equal or fewer output channels the
  // slices run forwards, since results then never get ahead of the sources.
  const bool backwards = source.channelCount < destination.channelCount;
  const uint64_t inStep = uint64_t{source.pixelStride} * perSlice;
  const uint64_t outStep = uint64_t{destination.pixelStride} * perSlice;
  // Moves source and destination by whole slices, each with its own stride. The steps are cast to
  // signed values because a backward run moves by -1.
  auto move = [&](int64_t slicesBy) {
    for (uint32_t c = 0; c < 10; ++c) {
      in.channelAddress[c] =
          static_cast<uint8_t*>(in.channelAddress[c]) + slicesBy * static_cast<int64_t>(inStep);
      out.channelAddress[c] =
          static_cast<uint8_t*>(out.channelAddress[c]) + slicesBy * static_cast<int64_t>(outStep);
    }
  };
  // Starts on the last slice: with 33 slices the addresses go forward by 32.
  if (backwards) move(static_cast<int64_t>(slices) - 1);
  for (uint32_t s = 0; s < slices; ++s) {
    const OrxStatus status = ORX_MatchPixmapExt(context, transform, &in, &out, nullptr, nullptr);
    if (status != ORX_OK) return status;
    // Skipped after the final slice, so the addresses do not leave the buffer.
    if (s + 1 < slices) move(backwards ? -1 : 1);
    // Counted before reporting, so the percentage includes the slice just converted. A report that
    // is not ORX_OK ends the run with ORX_ERR_CANNOT_COMPLETE, even after the last slice.
    reporter->Step(perSlice);
    if (reporter->Report() != ORX_OK) return ORX_ERR_CANNOT_COMPLETE;
  }
  return ORX_OK;
}

// v at `bits` bits as a 16-bit value: 255 and 2047 become 65535.
uint16_t Widen(uint16_t v, uint32_t bits) {
  // The top bits are repeated in the freed low bits, so both ends of the range are reached
  // exactly: 0 stays 0 and 1024 becomes 32768 + 16 = 32784. A plain shift would stop at 65504. The
  // value must fit in 11 bits, or the cast cuts it.
  if (bits == kSampleBits11) return static_cast<uint16_t>((v << 5) | (v >> 6));
  return static_cast<uint16_t>((v << 8) | v);
}

// What both samplers share: the checks before any grid, the grid shape and the first report.
struct SamplePlan {
  uint16_t inputs = 0;
  uint16_t outputs = 0;
  // Grid nodes along one axis, the same for each input.
  uint32_t g = 0;
  // Cell centres along one axis; 0 means that there is no centre grid.
  uint32_t c = 0;
  uint32_t mainPoints = 0;
  uint32_t centrePoints = 0;
};

OrxStatus PlanSampling(XformRecord* transform, uint32_t* inputSpace, uint32_t* outputSpace,
                       bool eightBit, SamplePlan* plan) {
  if (transform == nullptr) return ORX_ERR_MISSING_DATA;
  // Returns before anything is written, so the caller's spaces and the transform's marker are
  // untouched.
  if (transform->cost < 3) return ORX_ERR_TOO_SIMPLE;
  *inputSpace = transform->inputSpace;
  *outputSpace = transform->outputSpace;
  // Set ahead of the tests below, so it stays on the transform when one of them refuses.
  transform->selfSampling = 1;
  if (eightBit &&
      (transform->inputSpace == icc::kSpaceXyz || transform->outputSpace == icc::kSpaceXyz)) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  plan->inputs = transform->inputChannels;
  plan->outputs = transform->outputChannels;
  // Ten is also the number of channel addresses that ConvertGrid moves in a descriptor.
  if (plan->inputs < 1 || plan->inputs > 10 || plan->outputs < 1 || plan->outputs > 10) {
    return ORX_ERR_PIXMAP_MISMATCH;
  }
  plan->g = LinkGridPoints(plan->inputs, transform->threeInputs, transform->flags);
  // Between g nodes lie g - 1 cells: 17 nodes give 16 centres per axis.
  plan->c = transform->threeInputs == 1 ? plan->g - 1 : 0;
  // The cast holds because LinkGridPoints lowers g as inputs rise: ten inputs use 5 points, which
  // makes 9765625.
  plan->mainPoints = static_cast<uint32_t>(Power(plan->g, plan->inputs));
  plan->centrePoints = plan->c == 0 ? 0 : static_cast<uint32_t>(Power(plan->c, plan->inputs));
  return ORX_OK;
}

OrxStatus FirstReport(const SamplePlan& plan, StepProgressReporter* reporter) {
  if (reporter == nullptr) return ORX_OK;
  // The total spans both grids, so the percentage does not restart between them: 17 nodes and 16
  // centres on three axes are 4913 + 4096 = 9009 points.
  reporter->SetTotal(plan.mainPoints + plan.centrePoints);
  return reporter->Report();
}

// The buffer must hold the wider of source and result, so both counts have to be 4 or less for the
// narrow size. Five inputs with three outputs already take the wide one.
uint64_t GridBytes(const SamplePlan& plan, uint32_t points, uint32_t narrow, uint32_t wide) {
  const bool small = plan.inputs <= 4 && plan.outputs <= 4;
  return uint64_t{points} * (small ? narrow : wide);
}

// The skeleton both samplers share: the plan's cell centres (when it has any) and then its
// main grid, each allocated at `narrow` or `wide` bytes a point, filled by
// fill(source, destination, table, points, centres) and converted through the transform in
// place.
template <typename Fill>
OrxStatus SampleGrids(Context* context, XformRecord* transform, const SamplePlan& plan,
                      uint32_t narrow, uint32_t wide, Fill fill, ContextBlock* main,
                      ContextBlock* centre, StepProgressReporter* reporter) {
  // Reported before any allocation, so a callback that stops at once costs no memory.
  OrxStatus status = FirstReport(plan, reporter);
  if (status != ORX_OK) return status;
  PixmapDescriptorExt source;
  PixmapDescriptorExt destination;
  if (plan.centrePoints > 0) {
    centre->reset(Allocate(context, GridBytes(plan, plan.centrePoints, narrow, wide)));
    if (!*centre) return ORX_ERR_NO_MEMORY;
    status = fill(&source, &destination, centre->get(), plan.centrePoints, true);
    if (status != ORX_OK) return status;
    // The slice count is c here and g for the main grid, so that each point count divides evenly.
    status =
        ConvertGrid(context, transform, source, destination, plan.centrePoints, plan.c, reporter);
    if (status != ORX_OK) return status;
  }
  main->reset(Allocate(context, GridBytes(plan, plan.mainPoints, narrow, wide)));
  if (!*main) return ORX_ERR_NO_MEMORY;
  status = fill(&source, &destination, main->get(), plan.mainPoints, false);
  if (status != ORX_OK) return status;
  return ConvertGrid(context, transform, source, destination, plan.mainPoints, plan.g, reporter);
}

}  // namespace

// The writer sizes its tables with this count while the samplers use the transform's own, so the
// two must agree or the grid would be read with the wrong length.
uint16_t LinkChannelCount(uint32_t colorSpace) {
  for (const SpaceCount& entry : kLinkSpaceChannels) {
    if (entry.space == colorSpace) return entry.channels;
  }
  return 3;
}

// Keeps the table size in bounds as the inputs grow: four inputs make 9^4 = 6561 points, or 17^4 =
// 83521 when dense. The marker is tested first, so three marked inputs get 17 points, with the
// centres adding detail. Unmarked ones get 33, dense or not.
uint32_t LinkGridPoints(uint32_t inputs, uint32_t threeInputs, uint32_t flags) {
  const bool dense = (flags & kXformDenseGrid) != 0;
  if (threeInputs == 1) return dense ? 33 : 17;
  if (inputs <= 3) return 33;
  if (inputs == 4) return dense ? 17 : 9;
  if (!dense) return 5;
  return inputs <= 6 ? 9 : 5;
}

OrxStatus SampleXformToGrid16(Context* context, XformRecord* transform, uint16_t** grid,
                              uint16_t** centreGrid, uint32_t* gridPoints, uint32_t* inputSpace,
                              uint32_t* outputSpace, StepProgressReporter* reporter) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *grid = nullptr;
  *centreGrid = nullptr;
  SamplePlan plan;
  OrxStatus status = PlanSampling(transform, inputSpace, outputSpace, false, &plan);
  if (status != ORX_OK) return status;
  const bool path11 = (transform->flags & kXform11Bit) != 0;
  // Depth is chosen for each end by itself: an XYZ input on an 8-bit path is filled at 11 bits
  // while its other end stays at 8.
  const uint32_t inBits =
      path11 || transform->inputSpace == icc::kSpaceXyz ? kSampleBits11 : kSampleBits8;
  const uint32_t outBits =
      path11 || transform->outputSpace == icc::kSpaceXyz ? kSampleBits11 : kSampleBits8;
  // The points per axis passed on switch between c and g; the 8-bit counterpart keeps g and passes
  // an offset instead.
  auto fill = [&](PixmapDescriptorExt* source, PixmapDescriptorExt* destination, void* table,
                  uint32_t points, bool centres) {
    return FillSamplingGrid16(source, destination, plan.inputs, plan.outputs,
                              static_cast<uint16_t*>(table),
                              static_cast<uint16_t>(centres ? plan.c : plan.g), points, centres,
                              static_cast<uint16_t>(inBits));
  };
  ContextBlock main(context);
  ContextBlock centre(context);
  // Two bytes a channel: 8 for up to four channels, 20 for up to ten.
  status = SampleGrids(context, transform, plan, 8, 20, fill, &main, &centre, reporter);
  if (status != ORX_OK) return status;

  uint16_t* values = main.as<uint16_t>();
  // The results lie packed from the start of the block, outputs values to a point, so one flat
  // loop reaches them: 4913 points with 3 outputs are 14739 values.
  for (uint64_t i = 0; i < uint64_t{plan.outputs} * plan.mainPoints; ++i) {
    values[i] = Widen(values[i], outBits);
  }
  if (centre) {
    // Stored big-endian: the profile store never converts PI table data.
    uint16_t* centres = centre.as<uint16_t>();
    for (uint64_t i = 0; i < uint64_t{plan.outputs} * plan.centrePoints; ++i) {
      // Widened first, since Widen works on native values; swapping earlier would mix up the bits.
      centres[i] = ByteSwap16(Widen(centres[i], outBits));
    }
  }
  *grid = static_cast<uint16_t*>(main.release());
  *centreGrid = static_cast<uint16_t*>(centre.release());
  *gridPoints = plan.g;
  return ORX_OK;
}

OrxStatus SampleXformToGrid8(Context* context, XformRecord* transform, uint8_t** grid,
                             uint8_t** centreGrid, uint32_t* gridPoints, uint32_t* inputSpace,
                             uint32_t* outputSpace, StepProgressReporter* reporter) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *grid = nullptr;
  *centreGrid = nullptr;
  SamplePlan plan;
  OrxStatus status = PlanSampling(transform, inputSpace, outputSpace, true, &plan);
  if (status != ORX_OK) return status;
  // Cell centres lie half a step from the grid's nodes.
  const uint32_t step = kAxisEnd8 / (plan.g - 1);
  auto fill = [&](PixmapDescriptorExt* source, PixmapDescriptorExt* destination, void* table,
                  uint32_t points, bool centres) {
    return FillSamplingGrid8(source, destination, plan.inputs, plan.outputs,
                             static_cast<uint8_t*>(table), static_cast<uint16_t>(plan.g), points,
                             plan.outputs, static_cast<uint16_t>(centres ? step / 2 : 0));
  };
  ContextBlock main(context);
  ContextBlock centre(context);
  // Room for four bytes a channel: 16 for up to four channels, 40 for up to ten.
  status = SampleGrids(context, transform, plan, 16, 40, fill, &main, &centre, reporter);
  if (status != ORX_OK) return status;

  *grid = static_cast<uint8_t*>(main.release());
  *centreGrid = static_cast<uint8_t*>(centre.release());
  *gridPoints = plan.g;
  return ORX_OK;
}

}  // namespace orx
