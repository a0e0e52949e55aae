/*
 * Runs colour transforms between pairs of profile files and supplies the inputs to feed them. A
 * pair is chosen, its files are looked for on disk, and only then is a transform worth creating,
 * since the paths are fixed locations that a machine may lack. The remaining functions work
 * without profile files: one enumerates the colours that sit on the nodes of a table grid, the
 * other runs tiny tables through the 8-bit kernels to learn whether they work in this build.
 */
#include "support/collapse_pairs.h"

#include <algorithm>
#include <fstream>

#include "clut/clut.h"
#include "frame/context.h"
#include "stages/stage_params.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/collapse.h"

namespace orx::test {

std::vector<ProfilePair> DebianPairs() {
  return {
      {"sRGB to default_cmyk", kPairSrgb, kPairDefaultCmyk, "", 3, 4},
      {"default_cmyk to sRGB", kPairDefaultCmyk, kPairSrgb, "", 4, 3},
      {"sRGB to WideGamutRGB", kPairSrgb, kPairWideGamut, "", 3, 3},
      {"sRGB proofed through default_cmyk", kPairSrgb, kPairSrgb, kPairDefaultCmyk, 3, 3},
  };
}

// An empty path counts as present, so a pair without a proofing target needs just its two files.
bool PairInstalled(const ProfilePair& pair) {
  for (const std::string& path : {pair.source, pair.destination, pair.target}) {
    if (!path.empty() && !std::ifstream(path).good()) return false;
  }
  return true;
}

XformRecord* CreatePairXform(Context* context, const ProfilePair& pair, uint32_t flags,
                             OrxStatus* status) {
  ProfileLocation source = FileLocation(pair.source);
  ProfileLocation destination = FileLocation(pair.destination);
  ProfileLocation target = FileLocation(pair.target);
  XformRecord* xform = nullptr;
  const OrxStatus s = ORX_CreateColorMatchingXform(context, &source, &destination,
                                                   pair.target.empty() ? nullptr : &target, &xform,
                                                   nullptr, nullptr, flags, 2);
  // The status is stored on success as well as on failure, and the handle is returned only with
  // ORX_OK.
  if (status != nullptr) *status = s;
  return s == ORX_OK ? xform : nullptr;
}

std::vector<ColorRecord> GridNodeColors(uint16_t inputs, uint16_t g, uint16_t bits) {
  std::vector<uint16_t> axis;
  for (uint16_t k = 0; k < g; ++k) {
    if (bits == 8) {
      // With g = 3 the step is 128, so the nodes are 0, 128 and 256; the last is clamped to 255.
      // Multiplying by 257 repeats the byte in both halves, which makes 128 into 32896 and 255
      // into 65535.
      axis.push_back(static_cast<uint16_t>(std::min(255, k * (256 / (g - 1))) * 257));
    } else {
      axis.push_back(static_cast<uint16_t>(GridCoordinate16(g, k, false, bits) << (16 - bits)));
    }
  }
  std::vector<ColorRecord> colors;
  const uint32_t points = GridPointCount(g, inputs);
  for (uint32_t p = 0; p < points; ++p) {
    ColorRecord c{};
    uint32_t rest = p;
    // The digits of p in base g are the node indices, taken from the last input backwards, so the
    // last input varies fastest and the first slowest.
    for (int i = inputs - 1; i >= 0; --i) {
      c.channels[i] = axis[rest % g];
      rest /= g;
    }
    colors.push_back(c);
  }
  return colors;
}

bool PackedKernelsBuilt() {
  TestContext ctx;
  bool built = true;
  for (uint16_t inputs : {uint16_t{3}, uint16_t{4}}) {
    // Three bytes for each of the 2^inputs nodes: 24 bytes for three inputs, 48 for four.
    const uint32_t bytes = 3u << inputs;
    auto* table = static_cast<uint8_t*>(AllocateZeroed(ctx, bytes));
    const ClutStageParams params{inputs, 8, 3, 8, 2, table, nullptr};
    void* data = nullptr;
    const OrxStatus prepared = inputs == 3 ? PrepareClut8In3(ctx, &params, &data)
                                           : PrepareClut8In4Packed(ctx, &params, &data);
    // A failed preparation settles the answer, but the loop goes on to the other input count.
    if (prepared != ORX_OK) {
      Release(ctx, data);
      Release(ctx, table);
      built = false;
      continue;
    }
    uint8_t pixel[4] = {};
    const OrxStatus applied = inputs == 3 ? ApplyClut8In3Packed(ctx, pixel, data, 1)
                                          : ApplyClut8In4Packed(ctx, pixel, data, 1);
    if (applied != ORX_OK) built = false;
    (void)(inputs == 3 ? DisposeClut8In3(ctx, data) : DisposeClut8In4(ctx, data));
  }
  return built;
}

}  // namespace orx::test
