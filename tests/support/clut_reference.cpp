// Reference evaluators of interpolated lookup tables.
#include "support/clut_reference.h"

#include <algorithm>
#include <numeric>

namespace orx::test {

uint32_t RefClut::At(const unsigned* node, unsigned m) const {
  size_t index = 0;
  for (unsigned i = 0; i < inputs; ++i) index = index * grid[i] + node[i];
  return values[index * outputs + m];
}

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
    w.fraction.push_back(p.fraction * (w.step / p.step));
  }
  w.order.resize(table.inputs);
  std::iota(w.order.begin(), w.order.end(), 0u);
  std::stable_sort(w.order.begin(), w.order.end(),
                   [&](unsigned a, unsigned b) { return w.fraction[a] > w.fraction[b]; });
  return w;
}

}  // namespace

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
    if (t == 0) break;
    std::vector<unsigned> next = vertex;
    ++next[i];
    for (unsigned m = 0; m < table.outputs; ++m) {
      out[m] += t * (static_cast<double>(table.At(next.data(), m)) - table.At(vertex.data(), m));
    }
    vertex = next;
  }
  return out;
}

}  // namespace orx::test
