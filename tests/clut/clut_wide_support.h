// The table families of 5 to 10 inputs and of per-input grids under test: their operations,
// a stage prepared from a reference table with either parameter record, and pixel records of
// any input count.
#ifndef ORX_TESTS_CLUT_CLUT_WIDE_SUPPORT_H
#define ORX_TESTS_CLUT_CLUT_WIDE_SUPPORT_H

#include <cmath>
#include <string>

#include "clut_test_support.h"

namespace orx::test {

// perInput decides which record prepare must be given, ClutStageParamsNonUniform or
// ClutStageParams. It is passed as an untyped pointer, so a wrong choice would still compile.
struct WideFamily {
  std::string name;
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
  unsigned inputs;
  bool values16;
  bool perInput;
  OrxStatus disposeMissing;  // dispose of a null block
};

inline std::vector<WideFamily> WideFamilies() {
  std::vector<WideFamily> f;
// The count is pasted into the function names and the printed name: ORX_EQUAL(5) adds Clut8In5 and
// Clut16In5. The printed names are the keys of WideFamilyNamed.
#define ORX_EQUAL(n)                                                                             \
  f.push_back({"Clut8In" #n, PrepareClut8In##n, ApplyClut8In##n, DisposeClut8In##n, n, false,    \
               false, ORX_ERR_NO_XFORM});                                                        \
  f.push_back({"Clut16In" #n, PrepareClut16In##n, ApplyClut16In##n, DisposeClut16In##n, n, true, \
               false, ORX_ERR_NO_XFORM});
// missing16 is the answer of the 16-bit dispose to a null block, which differs between 3 or 4
// inputs and the wide counts. The 8-bit answer is the same for all counts.
#define ORX_PER_INPUT(n, missing16)                                                         \
  f.push_back({"Clut8In" #n "NonUniform", PrepareClut8In##n##NonUniform,                    \
               ApplyClut8In##n##NonUniform, DisposeClut8In##n##NonUniform, n, false, true,  \
               ORX_ERR_NO_XFORM});                                                          \
  f.push_back({"Clut16In" #n "NonUniform", PrepareClut16In##n##NonUniform,                  \
               ApplyClut16In##n##NonUniform, DisposeClut16In##n##NonUniform, n, true, true, \
               missing16});
// ORX_CLUT_WIDE_INPUTS passes the count alone, so this wrapper supplies the second argument.
#define ORX_PER_INPUT_WIDE(n) ORX_PER_INPUT(n, ORX_ERR_NO_XFORM)
  ORX_CLUT_WIDE_INPUTS(ORX_EQUAL)
  ORX_PER_INPUT(3, ORX_ERR_MISSING_DATA)
  ORX_PER_INPUT(4, ORX_ERR_MISSING_DATA)
  ORX_CLUT_WIDE_INPUTS(ORX_PER_INPUT_WIDE)
#undef ORX_PER_INPUT_WIDE
#undef ORX_PER_INPUT
#undef ORX_EQUAL
  return f;
}

inline const WideFamily& WideFamilyNamed(const std::string& name) {
  // The list is static so that returned references stay valid; WideStage keeps one for its whole
  // life.
  static const std::vector<WideFamily> all = WideFamilies();
  for (const WideFamily& f : all) {
    if (f.name == name) return f;
  }
  // An unknown name fails the test without stopping it, so the first family is returned to give
  // the caller a valid object.
  ADD_FAILURE() << "no family " << name;
  return all[0];
}

inline RefInputRule RuleOf(const WideFamily& f, unsigned bits) {
  return {1u << bits, f.values16 ? RefEndRule::kStretch16 : RefEndRule::kStretch8};
}

inline RefClut RandomRefClut(const std::vector<unsigned>& grid, unsigned outputs, uint32_t maxValue,
                             std::mt19937& rng) {
  RefClut t;
  t.inputs = static_cast<unsigned>(grid.size());
  t.outputs = outputs;
  t.grid = grid;
  size_t nodes = 1;
  for (unsigned g : grid) nodes *= g;
  t.values.resize(nodes * outputs);
  std::uniform_int_distribution<uint32_t> d(0, maxValue);
  for (uint32_t& v : t.values) v = d(rng);
  return t;
}

// A prepared stage owning a copy of the table; disposed at the end. Equal-grid families get
// the first grid count.
class WideStage {
 public:
  WideStage(TestContext& context, const WideFamily& family, const RefClut& table, unsigned bits = 8)
      : context_(context), family_(family) {
    const size_t bytes = table.values.size() * (family.values16 ? 2 : 1);
    table_ = Allocate(context, bytes);
    if (table_ == nullptr) {
      status_ = ORX_ERR_NO_MEMORY;
      return;
    }
    for (size_t k = 0; k < table.values.size(); ++k) {
      // The casts drop high bits, so the values must fit the family: 256 would become 0 in an
      // 8-bit table.
      if (family.values16) {
        static_cast<uint16_t*>(table_)[k] = static_cast<uint16_t>(table.values[k]);
      } else {
        static_cast<uint8_t*>(table_)[k] = static_cast<uint8_t>(table.values[k]);
      }
    }
    if (family.perInput) {
      ClutStageParamsNonUniform params{};
      params.inputs = static_cast<uint16_t>(table.inputs);
      params.inputBits = static_cast<uint16_t>(bits);
      params.outputs = static_cast<uint16_t>(table.outputs);
      params.outputBits = 8;
      for (unsigned i = 0; i < table.inputs; ++i) {
        params.gridPoints[i] = static_cast<uint16_t>(table.grid[i]);
      }
      params.table = table_;
      status_ = family.prepare(context, &params, &data_);
    } else {
      const ClutStageParams params{static_cast<uint16_t>(table.inputs),
                                   static_cast<uint16_t>(bits),
                                   static_cast<uint16_t>(table.outputs),
                                   8,
                                   static_cast<uint16_t>(table.grid[0]),
                                   table_,
                                   nullptr};
      status_ = family.prepare(context, &params, &data_);
    }
    // A successful prepare hands the table to the block, whose dispose frees it. After a failure
    // the table still belongs to the stage and is released here; doing so on success as well would
    // free it twice.
    if (status_ != ORX_OK) Release(context, table_);
  }
  // A failed prepare leaves data_ null and nothing to dispose. The context and the family are held
  // by reference, so both must outlive the stage.
  ~WideStage() {
    if (data_ != nullptr) {
      EXPECT_EQ(family_.dispose(context_, data_), ORX_OK);
    }
  }
  WideStage(const WideStage&) = delete;
  WideStage& operator=(const WideStage&) = delete;

  OrxStatus status() const { return status_; }
  void* data() const { return data_; }
  // The kernel rewrites the slots in place, so the buffer must have room for count records of the
  // larger of the input and output sizes.
  OrxStatus Apply(std::vector<uint16_t>& slots, uint16_t count) const {
    return family_.apply(context_, slots.data(), data_, count);
  }

 private:
  TestContext& context_;
  const WideFamily& family_;
  OrxStatus status_ = ORX_OK;
  void* table_ = nullptr;
  void* data_ = nullptr;
};

// Records of n inputs, right-aligned in 4 or 10 slots, in a buffer with room for 10-slot
// outputs and `guard` further slots; every other slot holds `spare`.
inline std::vector<uint16_t> WideRecords(const std::vector<std::vector<uint32_t>>& inputs,
                                         unsigned n, uint16_t spare = 0, size_t guard = 0) {
  const unsigned record = SlotsForChannels(n);
  // Ten slots are reserved per pixel even where a record takes 4, which lets records grow in
  // place.
  std::vector<uint16_t> slots(inputs.size() * 10 + guard, spare);
  for (size_t p = 0; p < inputs.size(); ++p) {
    for (unsigned i = 0; i < n; ++i) {
      // Input 0 of pixel 1 lands in slot 4 + 4 - 3 = 5 for 3 inputs, and in slot 10 + 10 - 5 = 15
      // for 5 inputs.
      slots[p * record + record - n + i] = static_cast<uint16_t>(inputs[p][i]);
    }
  }
  return slots;
}

// Random inputs, with the corners, the stretched top of the range and repeats mixed in.
inline std::vector<std::vector<uint32_t>> WideSampleInputs(unsigned n, uint32_t range, size_t count,
                                                           std::mt19937& rng) {
  std::vector<std::vector<uint32_t>> in;
  in.push_back(std::vector<uint32_t>(n, 0));
  in.push_back(std::vector<uint32_t>(n, range - 1));
  std::uniform_int_distribution<uint32_t> any(0, range - 1);
  // For a range of 256 this is 192 to 255, where the 8-bit end rule of a 3-point grid applies. The
  // range must be at least 4, or the quarter holds no value.
  std::uniform_int_distribution<uint32_t> top(range - range / 4, range - 1);
  std::bernoulli_distribution pickTop(0.3);
  while (in.size() < count) {
    std::vector<uint32_t> v(n);
    for (uint32_t& x : v) x = pickTop(rng) ? top(rng) : any(rng);
    in.push_back(v);
    // The repeat can make the list one longer than count: for a count of 7 the seventh entry is
    // doubled and 8 come back. A count below 2 still returns both corner pixels.
    if (in.size() % 7 == 0) in.push_back(v);  // a repeat for the memo
  }
  return in;
}

}  // namespace orx::test

#endif  // ORX_TESTS_CLUT_CLUT_WIDE_SUPPORT_H
