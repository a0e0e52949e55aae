// Transforms between installed profiles, built once plainly and once collapsed, for the
// collapse and in-place tests: the pairs, the creation, the grid nodes, the packed-kernel
// probe.
#ifndef ORX_TESTS_SUPPORT_COLLAPSE_PAIRS_H
#define ORX_TESTS_SUPPORT_COLLAPSE_PAIRS_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame/library_api.h"

namespace orx::test {

inline const std::string kPairSrgb = "/usr/share/color/icc/colord/sRGB.icc";
inline const std::string kPairWideGamut = "/usr/share/color/icc/colord/WideGamutRGB.icc";
inline const std::string kPairDefaultCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// A source, a destination and an optional proofing target (empty when none).
struct ProfilePair {
  const char* name;
  std::string source;
  std::string destination;
  std::string target;
  uint16_t inputs;
  uint16_t outputs;
};
// sRGB to and from default_cmyk, sRGB to WideGamutRGB, sRGB proofed through default_cmyk.
std::vector<ProfilePair> DebianPairs();
bool PairInstalled(const ProfilePair& pair);

// ORX_CreateColorMatchingXform over the pair with intent 2; null on failure, with the status.
XformRecord* CreatePairXform(Context* context, const ProfilePair& pair, uint32_t flags,
                             OrxStatus* status = nullptr);

// The input colours at the nodes of a grid of g points per input on the slot scale of bits
// (8 or 11): 8-bit coordinates as their high byte, 11-bit ones as their top 11 bits.
std::vector<ColorRecord> GridNodeColors(uint16_t inputs, uint16_t g, uint16_t bits);

// False while the packed table kernels of collapsed 8-bit transforms are not in the build.
bool PackedKernelsBuilt();

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_COLLAPSE_PAIRS_H
