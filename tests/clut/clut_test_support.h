// Building table stages under test: every slot family of 1 to 10 inputs and of per-input grids
// in one list, a table shared by the stage and the reference evaluators, a stage that prepares
// on construction and disposes at the end, and slot records of any input count.
#ifndef ORX_TESTS_CLUT_CLUT_TEST_SUPPORT_H
#define ORX_TESTS_CLUT_CLUT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "clut/clut.h"
#include "frame/context.h"
#include "stages/work_pixel.h"
#include "support/clut_reference.h"
#include "support/test_alloc.h"

namespace orx::test {

// Family records tie a stage's prepare, apply and dispose functions to the traits a test needs to
// feed it. A test picks a record from the shared list, derives input bits and a reference rule
// from it, and builds a reference table. ClutStage narrows that table into context memory,
// prepares the stage and keeps its data block for Apply. Input records go into a slot buffer that
// Apply overwrites with output records, and OutputOf reads them back. Stages keep references to
// the context and the family record, so both must outlive them.
struct ClutFamilyCase {
  std::string name;
  StageCode code;  // the per-input families share the equal-grid ones' codes
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
  unsigned inputs;
  // Table nodes are stored as 16-bit values if set, else as bytes; this also decides the input
  // widths from BitsOf and the end rule from RuleOf.
  bool values16;
  bool threeOutputsOnly;
  // Prepare then expects ClutStageParamsNonUniform with one grid count per input, not
  // ClutStageParams with a single count. The parameters are handed to prepare by address, so a
  // wrong flag makes it read the wrong struct.
  bool perInput;
  OrxStatus disposeMissing;  // dispose of a null block
};

inline std::vector<ClutFamilyCase> MakeClutFamilies() {
  using S = StageCode;
  constexpr OrxStatus kNoXform = ORX_ERR_NO_XFORM, kMissing = ORX_ERR_MISSING_DATA;
  std::vector<ClutFamilyCase> f = {
      {"Clut8In1", S::kClut8In1, PrepareClut8In1, ApplyClut8In1, DisposeClut8In1, 1, false, false,
       false, kNoXform},
      {"Clut8In3", S::kClut8In3, PrepareClut8In3, ApplyClut8In3, DisposeClut8In3, 3, false, false,
       false, kNoXform},
      {"Clut8In3Out3", S::kClut8In3Out3, PrepareClut8In3, ApplyClut8In3Out3, DisposeClut8In3, 3,
       false, true, false, kNoXform},
      {"Clut8In3Out3Mmx", S::kClut8In3Out3Mmx, PrepareClut8In3Mmx, ApplyClut8In3Out3Mmx,
       DisposeClut8In3, 3, false, true, false, kNoXform},
      {"Clut8In4", S::kClut8In4, PrepareClut8In4, ApplyClut8In4, DisposeClut8In4, 4, false, false,
       false, kNoXform},
      {"Clut16In1", S::kClut16In1, PrepareClut16In1, ApplyClut16In1, DisposeClut16In1, 1, true,
       false, false, kMissing},
      {"Clut16In3", S::kClut16In3, PrepareClut16In3, ApplyClut16In3, DisposeClut16In3, 3, true,
       false, false, kMissing},
      {"Clut16In4", S::kClut16In4, PrepareClut16In4, ApplyClut16In4, DisposeClut16In4, 4, true,
       false, false, kMissing},
  };
// The count is both stringized and pasted into identifiers, so n has to reach these macros as a
// plain number. They append to the local f and end in their own semicolon, which is why the
// invocations below carry none.
#define ORX_EQUAL(n)                                                                 \
  f.push_back({"Clut8In" #n, S::kClut8In##n, PrepareClut8In##n, ApplyClut8In##n,     \
               DisposeClut8In##n, n, false, false, false, kNoXform});                \
  f.push_back({"Clut16In" #n, S::kClut16In##n, PrepareClut16In##n, ApplyClut16In##n, \
               DisposeClut16In##n, n, true, false, false, kNoXform});
// Codes and the null-block status are parameters because 3 and 4 inputs differ from the wide
// counts: their 16-bit dispose reports missing data, while the wide ones report no transform.
#define ORX_PER_INPUT(n, code8, code16, missing16)                                                 \
  f.push_back({"Clut8In" #n "NonUniform", code8, PrepareClut8In##n##NonUniform,                    \
               ApplyClut8In##n##NonUniform, DisposeClut8In##n##NonUniform, n, false, false, true,  \
               kNoXform});                                                                         \
  f.push_back({"Clut16In" #n "NonUniform", code16, PrepareClut16In##n##NonUniform,                 \
               ApplyClut16In##n##NonUniform, DisposeClut16In##n##NonUniform, n, true, false, true, \
               missing16});
#define ORX_PER_INPUT_WIDE(n) ORX_PER_INPUT(n, S::kClut8In##n, S::kClut16In##n, kNoXform)
  ORX_CLUT_WIDE_INPUTS(ORX_EQUAL)
  ORX_PER_INPUT(3, S::kClut8In3, S::kClut16In3, kMissing)
  ORX_PER_INPUT(4, S::kClut8In4, S::kClut16In4, kMissing)
  ORX_CLUT_WIDE_INPUTS(ORX_PER_INPUT_WIDE)
#undef ORX_PER_INPUT_WIDE
#undef ORX_PER_INPUT
#undef ORX_EQUAL
  return f;
}

// The list is built on the first call and not changed afterwards, so references to its elements
// stay valid while tests run.
inline const std::vector<ClutFamilyCase>& ClutFamilies() {
  static const std::vector<ClutFamilyCase> all = MakeClutFamilies();
  return all;
}

// The equal-grid family of a code.
inline const ClutFamilyCase& FamilyOf(StageCode code) {
  for (const ClutFamilyCase& f : ClutFamilies()) {
    // A per-input family carries the same code as its equal-grid one, so the code alone would
    // match two records.
    if (f.code == code && !f.perInput) return f;
  }
  // The failure is non-fatal: the test is marked failed but goes on with the first family, which
  // merely gives the reference something to bind to.
  ADD_FAILURE() << "no family of code " << static_cast<int>(code);
  return ClutFamilies()[0];
}

inline const ClutFamilyCase& FamilyNamed(const std::string& name) {
  for (const ClutFamilyCase& f : ClutFamilies()) {
    if (f.name == name) return f;
  }
  ADD_FAILURE() << "no family " << name;
  return ClutFamilies()[0];
}

// Input widths to test: 16-bit tables run with 8 and 11 bits, 8-bit tables with 8.
inline std::vector<unsigned> BitsOf(const ClutFamilyCase& f) {
  return f.values16 ? std::vector<unsigned>{8, 11} : std::vector<unsigned>{8};
}

// The range is a count, not the largest value: 8 bits give 256 and 11 bits give 2048, so the
// highest input is range - 1.
inline RefInputRule RuleOf(const ClutFamilyCase& f, unsigned bits) {
  return {1u << bits, f.values16 ? RefEndRule::kStretch16 : RefEndRule::kStretch8};
}

// Product of the grid counts, before outputs are counted: {9, 17, 33} gives 5049 nodes, and 1
// comes back for an empty grid.
inline size_t Nodes(const std::vector<unsigned>& grid) {
  size_t n = 1;
  for (unsigned g : grid) n *= g;
  return n;
}

// All values start at zero, with the outputs of one node side by side: a {9, 17, 33} grid with 3
// outputs holds 5049 * 3 = 15147 values.
inline RefClut MakeRefClut(const std::vector<unsigned>& grid, unsigned outputs) {
  RefClut t;
  t.inputs = static_cast<unsigned>(grid.size());
  t.outputs = outputs;
  t.grid = grid;
  t.values.assign(Nodes(grid) * outputs, 0);
  return t;
}
inline RefClut MakeRefClut(unsigned inputs, unsigned outputs, unsigned g) {
  return MakeRefClut(std::vector<unsigned>(inputs, g), outputs);
}

// maxValue is inclusive and should fit the family's value width, since ClutStage casts each value
// down to 8 or 16 bits while the reference evaluators read it in full.
inline RefClut RandomRefClut(const std::vector<unsigned>& grid, unsigned outputs, uint32_t maxValue,
                             std::mt19937& rng) {
  RefClut t = MakeRefClut(grid, outputs);
  std::uniform_int_distribution<uint32_t> d(0, maxValue);
  for (uint32_t& v : t.values) v = d(rng);
  return t;
}
inline RefClut RandomRefClut(unsigned inputs, unsigned outputs, unsigned g, uint32_t maxValue,
                             std::mt19937& rng) {
  return RandomRefClut(std::vector<unsigned>(inputs, g), outputs, maxValue, rng);
}

// A prepared stage owning a copy of the table; disposed at the end. Equal-grid families get
// the first grid count.
class ClutStage {
 public:
  ClutStage(TestContext& context, const ClutFamilyCase& family, const RefClut& table,
            unsigned bits = 8)
      : context_(context), family_(family) {
    const size_t bytes = table.values.size() * (family.values16 ? 2 : 1);
    void* copy = Allocate(context, bytes);
    if (copy == nullptr) {
      status_ = ORX_ERR_NO_MEMORY;
      return;
    }
    for (size_t k = 0; k < table.values.size(); ++k) {
      if (family.values16) {
        static_cast<uint16_t*>(copy)[k] = static_cast<uint16_t>(table.values[k]);
      } else {
        static_cast<uint8_t*>(copy)[k] = static_cast<uint8_t>(table.values[k]);
      }
    }
    if (family.perInput) {
      // Value-initialized, so grid entries past the table's input count are zero.
      ClutStageParamsNonUniform params{};
      params.inputs = static_cast<uint16_t>(table.inputs);
      params.inputBits = static_cast<uint16_t>(bits);
      params.outputs = static_cast<uint16_t>(table.outputs);
      params.outputBits = 8;
      for (unsigned i = 0; i < table.inputs; ++i) {
        params.gridPoints[i] = static_cast<uint16_t>(table.grid[i]);
      }
      params.table = copy;
      status_ = family.prepare(context, &params, &data_);
    } else {
      const ClutStageParams params{static_cast<uint16_t>(table.inputs),
                                   static_cast<uint16_t>(bits),
                                   static_cast<uint16_t>(table.outputs),
                                   8,
                                   static_cast<uint16_t>(table.grid[0]),
                                   copy,
                                   nullptr};
      status_ = family.prepare(context, &params, &data_);
    }
    // A failed prepare leaves the copy with this constructor, which releases it. After success the
    // copy belongs to the stage, and the destructor calls just dispose.
    if (status_ != ORX_OK) Release(context, copy);
  }
  ~ClutStage() {
    // data_ is still null if the allocation failed, because prepare was not reached; there is then
    // nothing to dispose.
    if (data_ != nullptr) {
      EXPECT_EQ(family_.dispose(context_, data_), ORX_OK);
    }
  }
  // A copy would hold the same data block and dispose of it a second time.
  ClutStage(const ClutStage&) = delete;
  ClutStage& operator=(const ClutStage&) = delete;

  OrxStatus status() const { return status_; }
  void* data() const { return data_; }
  // Works in place: the inputs in slots are replaced by outputs, so callers keep their own list of
  // inputs. The count is 16 bits wide, which limits one call to 65535 pixels.
  OrxStatus Apply(std::vector<uint16_t>& slots, uint16_t count) const {
    return family_.apply(context_, slots.data(), data_, count);
  }

 private:
  TestContext& context_;
  const ClutFamilyCase& family_;
  OrxStatus status_ = ORX_OK;
  void* data_ = nullptr;
};

// Records of n inputs, right-aligned in 4 or 10 slots, in a buffer with room for 10-slot
// outputs and `guard` further slots; every other slot holds `spare`.
inline std::vector<uint16_t> InputRecords(const std::vector<std::vector<uint32_t>>& inputs,
                                          unsigned n, uint16_t spare = 0, size_t guard = 0) {
  const unsigned record = SlotsForChannels(n);
  std::vector<uint16_t> slots(inputs.size() * 10 + guard, spare);
  for (size_t p = 0; p < inputs.size(); ++p) {
    for (unsigned i = 0; i < n; ++i) {
      // With 3 inputs a record has 4 slots: pixel 2 starts at slot 8, slot 8 keeps the spare value
      // and the inputs go to slots 9, 10 and 11.
      slots[p * record + record - n + i] = static_cast<uint16_t>(inputs[p][i]);
    }
  }
  return slots;
}

// Output m of pixel p after a stage of M outputs.
inline uint16_t OutputOf(const std::vector<uint16_t>& slots, size_t p, unsigned outputs,
                         unsigned m) {
  // The record width follows the outputs, not the inputs: after a 10-input stage with 3 outputs,
  // pixels lie 4 slots apart, and output 0 of pixel 1 is slot 4 + 4 - 3 = 5.
  const unsigned record = SlotsForChannels(outputs);
  return slots[p * record + record - outputs + m];
}

// Random inputs, with the corners, the stretched top of the range and repeats mixed in.
inline std::vector<std::vector<uint32_t>> SampleInputs(unsigned n, uint32_t range, size_t count,
                                                       std::mt19937& rng) {
  std::vector<std::vector<uint32_t>> in;
  in.push_back(std::vector<uint32_t>(n, 0));
  in.push_back(std::vector<uint32_t>(n, range - 1));
  std::uniform_int_distribution<uint32_t> any(0, range - 1);
  // The top quarter of the range, 192 to 255 for a range of 256. Three draws in ten come from
  // here, besides those that the full range puts there.
  std::uniform_int_distribution<uint32_t> top(range - range / 4, range - 1);
  std::bernoulli_distribution pickTop(0.3);
  while (in.size() < count) {
    std::vector<uint32_t> v(n);
    for (uint32_t& x : v) x = pickTop(rng) ? top(rng) : any(rng);
    in.push_back(v);
    // The repeat can carry the list one past count: a count of 7 returns 8 entries. Callers should
    // use the size of the result.
    if (in.size() % 7 == 0) in.push_back(v);  // a repeat for the memo
  }
  return in;
}

}  // namespace orx::test

#endif  // ORX_TESTS_CLUT_CLUT_TEST_SUPPORT_H
