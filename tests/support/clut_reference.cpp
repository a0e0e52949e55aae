// Reference evaluators of interpolated lookup tables.
#include "support/clut_reference.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orx::test {

// The last input varies fastest and the outputs of a node lie together. On a 3 x 4 x 5 grid node
// (1, 2, 3) is number (1 x 4 + 2) x 5 + 3 = 33. Nothing is range-checked, so each node[i] must be
// below grid[i].
uint32_t RefClut::At(const unsigned* node, unsigned m) const {
  size_t index = 0;
  for (unsigned i = 0; i < inputs; ++i) index = index * grid[i] + node[i];
  return values[index * outputs + m];
}

// Needs at least 2 grid points and a value below the range. With range 256 and 17 points the step
// is 16, and under kStretch8 values from 248 up gain 1: 255 becomes node 15 with fraction 16, a
// full step, and so reaches the last grid point exactly. The other rule starts at 249.
RefPosition RefPositionOf(uint32_t value, unsigned gridPoints, const RefInputRule& rule) {
  const uint32_t step = rule.range / (gridPoints - 1);
  RefPosition p{value / step, value % step, step};
  // Half a cell, rounded up (8-bit) or down (16-bit), below the top of the range.
  const uint32_t stretched =
      rule.endRule == RefEndRule::kStretch8 ? (step + 1) / 2 : (step - 1) / 2;
  if (value + stretched >= rule.range) p.fraction += 1;
  return p;
}

namespace {

struct Walk {
  std::vector<unsigned> node;      // base node
  std::vector<unsigned> order;     // inputs by fraction, largest first
  std::vector<uint32_t> fraction;  // on the common step
  uint32_t step;
};

Walk Locate(const RefClut& table, const RefInputRule& rule, const uint32_t* inputs) {
  Walk w;
  std::vector<RefPosition> pos;
  for (unsigned i = 0; i < table.inputs; ++i) {
    pos.push_back(RefPositionOf(inputs[i], table.grid[i], rule));
  }
  w.step = 0;
  for (const RefPosition& p : pos) w.step = std::max(w.step, p.step);
  for (const RefPosition& p : pos) {
    w.node.push_back(p.node);
    // Fractions are brought to the largest step so that they can be compared: 5 of 8 becomes 10 of
    // 16. This is exact only if each step divides the largest one.
    w.fraction.push_back(p.fraction * (w.step / p.step));
  }
  w.order.resize(table.inputs);
  std::iota(w.order.begin(), w.order.end(), 0u);
  // Equal fractions keep input order. The order among them does not affect the result, as the
  // vertex between two equal fractions carries no weight.
  std::stable_sort(w.order.begin(), w.order.end(),
                   [&](unsigned a, unsigned b) { return w.fraction[a] > w.fraction[b]; });
  return w;
}

}  // namespace

// Simplex interpolation in integers. The walk goes from the base node to the opposite corner, one
// input at a time, and each vertex is weighted by the drop between neighbouring fractions. Step 16
// with fractions 12 and 4 gives weights 4, 8 and 4, which add up to the step. The final division
// truncates.
std::vector<uint32_t> EvaluateClutExact(const RefClut& table, const RefInputRule& rule,
                                        const uint32_t* inputs) {
  const Walk w = Locate(table, rule, inputs);
  const unsigned n = table.inputs;
  std::vector<uint64_t> sum(table.outputs, 0);
  std::vector<unsigned> vertex = w.node;
  for (unsigned k = 0; k <= n; ++k) {
    if (k > 0) ++vertex[w.order[k - 1]];
    const uint32_t upper = k == 0 ? w.step : w.fraction[w.order[k - 1]];
    const uint32_t lower = k == n ? 0 : w.fraction[w.order[k]];
    const uint32_t weight = upper - lower;
    if (weight == 0) continue;  // may lie outside the table at the top edge
    for (unsigned m = 0; m < table.outputs; ++m)
      sum[m] += uint64_t{weight} * table.At(vertex.data(), m);
  }
  std::vector<uint32_t> out(table.outputs);
  for (unsigned m = 0; m < table.outputs; ++m) out[m] = static_cast<uint32_t>(sum[m] / w.step);
  return out;
}

std::vector<double> EvaluateClutDouble(const RefClut& table, const RefInputRule& rule,
                                       const uint32_t* inputs) {
  const Walk w = Locate(table, rule, inputs);
  const unsigned n = table.inputs;
  // Start at the base node and climb one input at a time, largest fraction first, adding
  // that fraction of each edge's rise.
  std::vector<double> out(table.outputs);
  std::vector<unsigned> vertex = w.node;
  for (unsigned m = 0; m < table.outputs; ++m) out[m] = table.At(vertex.data(), m);
  for (unsigned k = 0; k < n; ++k) {
    const unsigned i = w.order[k];
    const double t = static_cast<double>(w.fraction[i]) / w.step;
    // The order is descending, so the remaining fractions are 0 too. Stopping here also avoids
    // reading a node past the grid's edge.
    if (t == 0) break;
    std::vector<unsigned> next = vertex;
    ++next[i];
    for (unsigned m = 0; m < table.outputs; ++m) {
      // The cast comes before the subtraction because an unsigned difference would wrap on a
      // falling edge.
      out[m] += t * (static_cast<double>(table.At(next.data(), m)) - table.At(vertex.data(), m));
    }
    vertex = next;
  }
  return out;
}

namespace {

// Solves for the barycentric coordinates of p in the tetrahedron v[0..3] (Cramer's rule).
bool Barycentric(const double (&v)[4][3], const double (&p)[3], double (&l)[4]) {
  // The columns are the edges from v[0], so the solution gives the weights of v[1] to v[3]; v[0]
  // takes what is left to 1. The tetrahedron must not be flat, or the determinant is 0.
  double m[3][3];
  double r[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = v[j + 1][i] - v[0][i];
    r[i] = p[i] - v[0][i];
  }
  const auto det = [](const double(&a)[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    double mk[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) mk[i][j] = j == k ? r[i] : m[i][j];
    }
    l[k + 1] = det(mk) / d;
    sum += l[k + 1];
  }
  l[0] = 1 - sum;
  for (double x : l) {
    // The small tolerance keeps a point on the face between two tetrahedra from being rejected by
    // both through rounding.
    if (x < -1e-12) return false;
  }
  return true;
}

}  // namespace

// Each cell has a value at its centre and is cut into six pyramids, one per face, each halved into
// two tetrahedra. For t = (0.1, 0.3, 0.6) the low face of axis 0 is nearest, and the weights are
// 0.3 for corner0, 0.3 and 0.2 for the next two corners and 0.2 for the centre.
std::vector<double> EvaluateCentredDouble(const RefCentredClut& table, uint32_t range,
                                          const uint32_t* inputs) {
  const unsigned g = table.gridPoints;
  const uint32_t step = range / (g - 1);
  unsigned node[3];
  double t[3];
  for (int i = 0; i < 3; ++i) {
    // Inputs in the top cell move up by 1 so that the highest reaches the last grid point: with
    // range 256 and step 16, 255 becomes 256, node 16 with t = 0.
    const uint32_t w = inputs[i] <= range - step ? inputs[i] : inputs[i] + 1;
    node[i] = w / step;
    t[i] = static_cast<double>(w % step) / step;
  }
  // Nearest face: axis and side.
  int axis = 0;
  bool high = false;
  double best = 2;
  for (int f = 0; f < 6; ++f) {
    const int a = f % 3;
    const bool h = f >= 3;
    const double d = h ? 1 - t[a] : t[a];
    // The strict comparison lets the first face win a tie.
    if (d < best) {
      best = d;
      axis = a;
      high = h;
    }
  }
  const int u = (axis + 1) % 3;
  const int w = (axis + 2) % 3;
  double corner0[3] = {0, 0, 0};
  corner0[axis] = high ? 1 : 0;
  // The two tetrahedra of the face's pyramid, split by the diagonal from corner0.
  const int firstAxes[2] = {u, w};
  std::vector<double> out(table.outputs, 0);
  for (int first : firstAxes) {
    double v[4][3];
    for (int i = 0; i < 3; ++i) v[0][i] = v[1][i] = v[2][i] = corner0[i];
    v[1][first] += 1;
    v[2][u] += 1;
    v[2][w] += 1;
    v[3][0] = v[3][1] = v[3][2] = 0.5;
    double l[4];
    if (!Barycentric(v, t, l)) continue;
    for (unsigned m = 0; m < table.outputs; ++m) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) {
        // Vertices without weight must be skipped and not merely multiplied by 0: at the last grid
        // point they lie outside the table. The same holds for the centre below, as there is one
        // cell fewer than grid points per axis.
        if (std::abs(l[k]) < 1e-12) continue;
        const size_t n = ((node[0] + static_cast<unsigned>(v[k][0])) * g +
                          (node[1] + static_cast<unsigned>(v[k][1]))) *
                             g +
                         node[2] + static_cast<unsigned>(v[k][2]);
        sum += l[k] * table.values[n * table.outputs + m];
      }
      if (std::abs(l[3]) >= 1e-12) {
        const size_t c = (static_cast<size_t>(node[0]) * (g - 1) + node[1]) * (g - 1) + node[2];
        sum += l[3] * table.centres[c * table.outputs + m];
      }
      out[m] = sum;
    }
    return out;
  }
  return out;
}

}  // namespace orx::test
