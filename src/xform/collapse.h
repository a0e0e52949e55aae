// Collapse of a compiled pipeline into one sampled table: the grid rule, the grid fillers that
// lay a sampling grid out for the pixmap engine, and the installers of the sampled table.
#ifndef ORX_XFORM_COLLAPSE_H
#define ORX_XFORM_COLLAPSE_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "record/xform.h"

namespace orx {

// Grid points per input of a collapse (and of device-link sampling). threeInputs is the
// transform's three-input marker, read as a truth value.
uint16_t CollapseGridPoints(uint32_t flags, uint16_t inputs, uint32_t threeInputs);

// g^inputs, or 0 when that would not fit in 32 bits.
uint32_t GridPointCount(uint16_t g, uint16_t inputs);

// The coordinate of node k on an axis of a 16-bit grid of `bits` bits: a grid of g nodes, or
// with centre the centres of g cells; limited to 2^bits - 1.
uint16_t GridCoordinate16(uint16_t g, uint16_t k, bool centre, uint16_t bits);

// Writes the grid's points, inputs values each, the first input slowest, and fills both
// descriptors over the one buffer: inputs channels of 16 bits for the source, outputs for the
// destination. Never more than points points are written. Always 0.
OrxStatus FillSamplingGrid16(PixmapDescriptorExt* source, PixmapDescriptorExt* destination,
                             uint16_t inputs, uint16_t outputs, uint16_t* buffer, uint16_t g,
                             uint32_t points, bool centre, uint16_t bits);
// The same with 8-bit samples: each axis runs from start upwards by 256 / (g - 1) while at most
// 256, and 256 is written as 255.
OrxStatus FillSamplingGrid8(PixmapDescriptorExt* source, PixmapDescriptorExt* destination,
                            uint16_t inputs, uint16_t outputs, uint8_t* buffer, uint16_t g,
                            uint32_t points, uint16_t destinationStride, uint16_t start);

// Install a sampled table at stage index 0: 16-bit values through AddClutStageFromGrid16's
// table installer of the 11-bit path, 8-bit values through the 8-bit one (flag 2 choosing the
// packed families). The table (and centre table) pass to the stage on success.
OrxStatus AddClutStageFromGrid16(Context* context, XformRecord* transform, uint16_t* table,
                                 uint16_t* centreTable, uint16_t inputs, uint16_t outputs,
                                 uint32_t flags, uint16_t g, uint16_t inputBits,
                                 uint16_t outputBits);
OrxStatus AddClutStageFromGrid8(Context* context, XformRecord* transform, uint8_t* table,
                                uint8_t* centreTable, uint16_t inputs, uint16_t outputs,
                                uint32_t flags, uint16_t g);
// Code 21 over a 33-point grid of three bytes per node; 1180 unless both ends are RGB or CMY.
OrxStatus AddDirectRgbTableStage(Context* context, XformRecord* transform, uint8_t* table,
                                 uint16_t inputs, uint16_t outputs, uint32_t flags);

// Collapses a compiled transform by the rule its compiler would use: the 16-bit table on the
// 11-bit path and at an XYZ end, the 8-bit one otherwise. On failure the transform is left to
// the caller to dispose of.
OrxStatus CollapseCompiledXform(Context* context, XformRecord** transform, uint32_t flags);

}  // namespace orx

#endif  // ORX_XFORM_COLLAPSE_H
