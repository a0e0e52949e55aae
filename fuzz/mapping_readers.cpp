// Mappings of a fuzzed profile and what the element builders read through them.
#include "mapping_readers.h"

#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "profile/icc_layout.h"
#include "profile/tag_loaders.h"
#include "xform/clut_regrid.h"
#include "xform/curve_resample.h"
#include "xform/element_builder.h"
#include "xform/lut_readers.h"
#include "xform/mapping.h"
#include "xform/white_points.h"

namespace orx::fuzz {
namespace {

// Curves of one channel after another, each resampled to the shapes the curve stages take
// and inverted on a copy, as the preparation passes do with marked curves.
void ReshapeCurves(Context* c, const void* table, uint16_t channels, uint32_t entries,
                   uint16_t bytesPerEntry) {
  // An empty set stops here, so callers can pass on whatever a successful read left, including a
  // null table.
  if (table == nullptr || channels == 0 || entries == 0) return;
  const uint32_t format = bytesPerEntry == 1 ? icc::kTypeLut8 : icc::kTypeLut16;
  const auto* bytes = static_cast<const uint8_t*>(table);
  // The 1 << 11 slots match the largest first number in the shapes below; keep the two in step
  // when adding a shape.
  std::vector<uint16_t> resampled(1u << 11);
  std::vector<uint8_t> copy(uint64_t{entries} * bytesPerEntry);
  for (uint16_t ch = 0; ch < channels; ++ch) {
    // Curves lie back to back without gaps: with 256 entries of 2 bytes, channel 2 starts at 2 *
    // 256 * 2 = 1024.
    const uint8_t* curve = bytes + uint64_t{ch} * entries * bytesPerEntry;
    for (const CurveTableShape shape : {CurveTableShape{8, 8, 2}, CurveTableShape{11, 16, 2},
                                        CurveTableShape{10, 12, 1}}) {
      (void)ResampleCurveTable(curve, entries, format, resampled.data(), shape);
    }
    // The inversion gets one buffer as both source and result, so it runs on a fresh copy for each
    // channel and leaves the caller's table as it was read.
    std::copy(curve, curve + copy.size(), copy.begin());
    (void)InvertCurveTable(c, copy.data(), copy.data(), entries, bytesPerEntry, 16);
  }
}

// A grid brought to nine points per input, as the preparation passes regrid tables whose
// counts the table stages cannot index.
void Regrid(Context* c, const void* table, const uint16_t grid[10], uint16_t inputs,
            uint16_t outputs, uint16_t bytesPerValue) {
  // The upper bound keeps the loop below inside target, which has ten slots like the grid counts.
  if (table == nullptr || inputs == 0 || inputs > 10) return;
  uint16_t target[10];
  // The point count grows as a power of the inputs: nine points on 4 inputs make 6561 nodes, but
  // on 10 they would make over three billion. Above 4 inputs two points are used, at most 1024
  // nodes.
  for (uint16_t i = 0; i < inputs; ++i) target[i] = inputs <= 4 ? 9 : 2;
  void* regridded = nullptr;
  if (RegridClut(c, grid, target, table, inputs, outputs, bytesPerValue, &regridded) == ORX_OK) {
    Release(c, regridded);
  }
}

// Reads every part of one table tag in turn: input curves, output curves, grid, raw grid copy,
// then the version 4 curve sets and matrix. Each part is released before the next is read, and a
// part that fails does not stop the others until the tag body itself cannot be loaded.
void ReadTables(Context* c, ProfileRecord* p, MappingView view) {
  uint32_t type = 0;
  if (GetMappingTagType(c, p, view, &type) != ORX_OK) return;
  void* table = nullptr;
  uint16_t channels = 0;
  uint32_t entries = 0;
  uint16_t bytes = 0;
  if (ReadLutInputTables(c, p, view, &table, &channels, &entries, &bytes) == ORX_OK) {
    ReshapeCurves(c, table, channels, entries, bytes);
    Release(c, table);
  }
  // The pointer still holds the input curves released above, so it is cleared before it is handed
  // out again.
  table = nullptr;
  if (ReadLutOutputTables(c, p, view, &table, &channels, &entries, &bytes) == ORX_OK) {
    ReshapeCurves(c, table, channels, entries, bytes);
    Release(c, table);
  }
  void* grid = nullptr;
  void* centre = nullptr;
  uint16_t counts[10] = {};
  uint16_t inputs = 0;
  uint16_t outputs = 0;
  if (ReadLutClut(c, p, view, &grid, &centre, counts, &inputs, &outputs, &bytes) == ORX_OK) {
    Regrid(c, grid, counts, inputs, outputs, bytes);
    Release(c, grid);
    Release(c, centre);
  }
  uint32_t size = 0;
  // Called twice: without a buffer to learn the size, then with one of exactly that size. A size
  // of zero skips the second call.
  if (CopyLutClut(c, p, view.tagSignature, nullptr, &size, &bytes) == ORX_OK && size != 0) {
    std::vector<uint8_t> values(size);
    (void)CopyLutClut(c, p, view.tagSignature, values.data(), &size, &bytes);
  }

  // The curve sets and matrix of a version 4 table, where the builders would find them.
  uint8_t* body = nullptr;
  uint32_t bodySize = 0;
  if (LoadNamedLutTag(c, p, view.tagSignature, &body, &bodySize) != ORX_OK) return;
  const ByteView b(body, bodySize);
  if (type == icc::kTypeLutAToB || type == icc::kTypeLutBToA) {
    // Bytes 8 and 9 of both version 4 table types hold the input and output channel counts.
    const uint16_t in = b.U8Or0(8);
    const uint16_t out = b.U8Or0(9);
    const bool aToB = type == icc::kTypeLutAToB;
    // Offsets 12, 20 and 28 locate the B, M and A curves. B and M curves sit on the connection
    // space side and A curves on the device side, so the counts swap with direction: an A-to-B
    // table with 4 inputs and 3 outputs has 3 B, 3 M and 4 A curves.
    const struct {
      uint64_t at;
      uint16_t count;
    } sets[] = {{12, aToB ? out : in}, {20, aToB ? out : in}, {28, aToB ? in : out}};
    for (const auto& s : sets) {
      const uint32_t offset = b.Native32Or0(s.at);
      // Zero marks a curve set that is absent. An offset past the end must be dropped too, as
      // bodySize - offset below is unsigned and would wrap: 100 - 120 gives 4294967276.
      if (offset == 0 || offset >= bodySize) continue;
      LutCurveSet set;
      if (ParseLutCurveSet(c, b, offset, bodySize - offset, s.count, &set) == ORX_OK) {
        ReshapeCurves(c, set.table, set.count, set.entries, set.bytesPerEntry);
        Release(c, set.table);
      }
    }
    // Room for nine coefficients and three offsets.
    int32_t matrix[12];
    bool present = false;
    (void)ReadLutMatrix(b, matrix, &present);
  }
  // The body is owned here from the successful load on, so nothing between the two may return
  // early.
  Release(c, body);
}

// Reads the three tone curves as one table of equal-length channels. The gammas, types and
// parameters are read but not used further.
void ReadToneCurves(Context* c, ProfileRecord* p) {
  uint16_t* table = nullptr;
  float gammas[3];
  uint16_t entries = 0;
  uint16_t bytes = 0;
  uint16_t types[3];
  float params[3][kCurveParams];
  if (ReadTrcTriplet(c, p, &table, gammas, &entries, &bytes, types, params) == ORX_OK) {
    ReshapeCurves(c, table, 3, entries, bytes);
    Release(c, table);
  }
}

}  // namespace

void ExerciseMappings(Context* c, ProfileRecord* p) {
  // Nine floats hold the largest result, a 3 by 3 adaptation matrix; each read overwrites the
  // last, as none is looked at.
  float values[9];
  float more[3];
  (void)ReadChadTag(c, p, values);
  (void)ReadViewingConditionsTag(c, p, values, more);
  (void)ReadLuminanceTag(c, p, values);
  (void)ReadMediaWhitePoint(c, p, values, kWhiteFromTag);
  (void)ReadMediaWhitePoint(c, p, values, kWhiteFromHeader);

  // Many directions and intents fall back to one tag; each is read once.
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
  // ReadToneCurves depends on the profile alone and not on the mapping, so one run serves all
  // mappings that are not table based.
  bool curvesRead = false;
  for (uint32_t direction = 1; direction <= 5; ++direction) {
    for (uint16_t intent = 1; intent <= 4; ++intent) {
      ProfileMapping* mapping = nullptr;
      if (ORX_GetMappingFromProfile(c, p, direction, intent, &mapping) != ORX_OK) continue;
      const MappingView view = ViewOf(*mapping);
      // The intent is left out of the key. If four intents of a direction resolve to the same tag,
      // the tables are read for the first only, while the element list below is still built for
      // all four.
      if (seen.insert({view.method, view.tagSignature, view.direction}).second) {
        if (view.method == kMethodLut) {
          ReadTables(c, p, view);
        } else if (!curvesRead) {
          curvesRead = true;
          ReadToneCurves(c, p);
        }
        float matrix[9];
        float offsets[3];
        for (uint32_t flags : {0u, 8u}) {
          (void)GetColorantMatrix(c, p, view, matrix, offsets, flags);
          float white[3];
          ViewingConditions conditions;
          (void)GetViewingConditions(c, view.method == kMethodLut, p, mapping->inputSpace, white,
                                     &conditions, flags);
        }
      }
      // The element list of the mapping alone, on both integer paths' flag words.
      for (uint32_t flags : {0u, 8u}) {
        // The list is freed only after a successful build, and the mapping is disposed of after
        // both builds because the chain points at it.
        ElementList* list = nullptr;
        const ProfileMapping* chain[] = {mapping};
        if (BuildElementList(c, &list, chain, 1, flags) == ORX_OK) FreeElementList(c, list);
      }
      (void)ORX_DisposeMapping(c, mapping);
    }
  }
}

}  // namespace orx::fuzz
