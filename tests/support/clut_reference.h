// Reference evaluators of interpolated lookup tables, independent of the stage kernels: an
// exact integer one and a double-precision one, for any number of inputs and outputs and a
// grid count per input.
#ifndef ORX_TESTS_SUPPORT_CLUT_REFERENCE_H
#define ORX_TESTS_SUPPORT_CLUT_REFERENCE_H

#include <cstdint>
#include <vector>

namespace orx::test {

// A table as plain numbers: node values of every output, the first input varying slowest.
struct RefClut {
  unsigned inputs = 0;
  unsigned outputs = 0;
  std::vector<unsigned> grid;    // grid count of each input
  std::vector<uint32_t> values;  // outputs * product of the grid counts

  // The value of output m at the grid point node[0..inputs).
  uint32_t At(const unsigned* node, unsigned m) const;
};

// How integer inputs meet the grid: inputs 0 to range - 1; step = range / (g - 1); the top
// values of the input range are stretched over the last half-cell, by one more value in the
// 8-bit stages than in the 16-bit ones.
enum class RefEndRule { kStretch8, kStretch16 };
struct RefInputRule {
  uint32_t range = 256;
  RefEndRule endRule = RefEndRule::kStretch8;
};

// Where an input value lies along one input: the cell's lower node, the fraction within the
// cell and the cell's step.
struct RefPosition {
  unsigned node;
  uint32_t fraction;
  uint32_t step;
};
RefPosition RefPositionOf(uint32_t value, unsigned gridPoints, const RefInputRule& rule);

// Outputs by the sorted simplex with integer weights on the largest step among the inputs,
// exact sums, truncated.
std::vector<uint32_t> EvaluateClutExact(const RefClut& table, const RefInputRule& rule,
                                        const uint32_t* inputs);

// The same simplex in double precision at the positions node + fraction / step, unrounded.
std::vector<double> EvaluateClutDouble(const RefClut& table, const RefInputRule& rule,
                                       const uint32_t* inputs);

// A 3-input table with a second grid of cell centres: centre (i, j, k) belongs to the cell
// whose base node is (i, j, k). Inputs 0 to range - 1 meet the grid with the top S - 1 values
// moved up by one (S = range / (g - 1)), so that range - 1 lands on the last node.
struct RefCentredClut {
  unsigned gridPoints = 0;
  unsigned outputs = 0;
  std::vector<uint32_t> values;   // g^3 nodes
  std::vector<uint32_t> centres;  // (g - 1)^3 nodes
};

// The value inside the tetrahedron (a face's three corners and the cell centre) that holds
// the point, the nearest face taken in the order x, y, z low then x, y, z high (a later face
// only when strictly nearer), by barycentric coordinates in double precision.
std::vector<double> EvaluateCentredDouble(const RefCentredClut& table, uint32_t range,
                                          const uint32_t* inputs);

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_CLUT_REFERENCE_H
