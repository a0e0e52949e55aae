// Device links: a chain of open profiles built into one transform, sampled over a grid and
// written as a new profile of class 'link' whose A2B0 table holds the samples.
#ifndef ORX_EXPORT_DEVICE_LINK_H
#define ORX_EXPORT_DEVICE_LINK_H

#include <cstdint>

#include "frame/library_api.h"
#include "frame/progress.h"
#include "record/xform.h"

namespace orx {

// The most profiles a profile sequence description records.
inline constexpr uint32_t kMaxSequenceProfiles = 32;

// Channels of a link end by its colour space; 3 for any space not listed.
uint16_t LinkChannelCount(uint32_t colorSpace);

// Grid points per axis of a sampled transform: n inputs, the three-input marker and flag 32.
uint32_t LinkGridPoints(uint32_t inputs, uint32_t threeInputs, uint32_t flags);

// Sample a transform over its grid (and, with three inputs, over the centres of its cells).
// Both grids are allocated through the context and become the caller's; the centre grid is
// null when there is none. The 16-bit sampler widens every result to 16 bits and stores the
// centre grid big-endian. Both set the transform's self-sampling marker.
OrxStatus SampleXformToGrid16(Context* context, XformRecord* transform, uint16_t** grid,
                              uint16_t** centreGrid, uint32_t* gridPoints, uint32_t* inputSpace,
                              uint32_t* outputSpace, StepProgressReporter* reporter);
OrxStatus SampleXformToGrid8(Context* context, XformRecord* transform, uint8_t** grid,
                             uint8_t** centreGrid, uint32_t* gridPoints, uint32_t* inputSpace,
                             uint32_t* outputSpace, StepProgressReporter* reporter);

// A new open link profile from sampled grids: A2B0 ('mft2' or 'mft1'), 'qtmI', with a centre
// grid 'qtmT' and 'qtmP', and the chain's 'pseq'. *link is written only on success.
OrxStatus WriteLinkProfileMft2(Context* context, ProfileRecord* const* profiles, uint32_t count,
                               ProfileRecord** link, const uint16_t* grid,
                               const uint16_t* centreGrid, uint32_t gridPoints, uint32_t inputSpace,
                               uint32_t outputSpace, uint32_t flags);
OrxStatus WriteLinkProfileMft1(Context* context, ProfileRecord* const* profiles, uint32_t count,
                               ProfileRecord** link, const uint8_t* grid, const uint8_t* centreGrid,
                               uint32_t gridPoints, uint32_t inputSpace, uint32_t outputSpace,
                               uint32_t flags);

// The body of a 'pseq' tag in native order for the chain; the block is the caller's. On
// failure *buffer is null and *size 0.
OrxStatus BuildProfileSequenceDesc(Context* context, ProfileRecord* const* profiles, uint16_t count,
                                   uint8_t** buffer, uint32_t* size);

}  // namespace orx

#endif  // ORX_EXPORT_DEVICE_LINK_H
