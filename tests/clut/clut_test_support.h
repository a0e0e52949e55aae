// Building table stages under test: the families by code, a table shared by the stage and
// the reference evaluators, and a stage that prepares on construction and disposes at the end.
#ifndef ORX_TESTS_CLUT_CLUT_TEST_SUPPORT_H
#define ORX_TESTS_CLUT_CLUT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "clut/clut.h"
#include "frame/context.h"
#include "support/clut_reference.h"
#include "support/test_alloc.h"

namespace orx::test {

struct ClutFamilyCase {
  const char* name;
  StageCode code;
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
  unsigned inputs;
  bool values16;
  bool threeOutputsOnly;
};

inline const ClutFamilyCase kClutFamilies[] = {
    {"Clut8In1", StageCode::kClut8In1, PrepareClut8In1, ApplyClut8In1, DisposeClut8In1, 1, false,
     false},
    {"Clut8In3", StageCode::kClut8In3, PrepareClut8In3, ApplyClut8In3, DisposeClut8In3, 3, false,
     false},
    {"Clut8In3Out3", StageCode::kClut8In3Out3, PrepareClut8In3, ApplyClut8In3Out3, DisposeClut8In3,
     3, false, true},
    {"Clut8In3Out3Mmx", StageCode::kClut8In3Out3Mmx, PrepareClut8In3Mmx, ApplyClut8In3Out3Mmx,
     DisposeClut8In3, 3, false, true},
    {"Clut8In4", StageCode::kClut8In4, PrepareClut8In4, ApplyClut8In4, DisposeClut8In4, 4, false,
     false},
    {"Clut16In1", StageCode::kClut16In1, PrepareClut16In1, ApplyClut16In1, DisposeClut16In1, 1,
     true, false},
    {"Clut16In3", StageCode::kClut16In3, PrepareClut16In3, ApplyClut16In3, DisposeClut16In3, 3,
     true, false},
    {"Clut16In4", StageCode::kClut16In4, PrepareClut16In4, ApplyClut16In4, DisposeClut16In4, 4,
     true, false},
};

inline const ClutFamilyCase& FamilyOf(StageCode code) {
  for (const ClutFamilyCase& f : kClutFamilies) {
    if (f.code == code) return f;
  }
  return kClutFamilies[0];
}

inline RefInputRule RuleOf(const ClutFamilyCase& f, unsigned bits) {
  return {1u << bits, f.values16 ? RefEndRule::kStretch16 : RefEndRule::kStretch8};
}

inline RefClut MakeRefClut(unsigned inputs, unsigned outputs, unsigned g) {
  RefClut t;
  t.inputs = inputs;
  t.outputs = outputs;
  t.grid.assign(inputs, g);
  size_t nodes = 1;
  for (unsigned i = 0; i < inputs; ++i) nodes *= g;
  t.values.assign(nodes * outputs, 0);
  return t;
}

inline RefClut RandomRefClut(unsigned inputs, unsigned outputs, unsigned g, uint32_t maxValue,
                             std::mt19937& rng) {
  RefClut t = MakeRefClut(inputs, outputs, g);
  std::uniform_int_distribution<uint32_t> d(0, maxValue);
  for (uint32_t& v : t.values) v = d(rng);
  return t;
}

// A prepared stage owning a copy of the table; disposed at the end.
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
    const ClutStageParams params{static_cast<uint16_t>(table.inputs),
                                 static_cast<uint16_t>(bits),
                                 static_cast<uint16_t>(table.outputs),
                                 8,
                                 static_cast<uint16_t>(table.grid[0]),
                                 copy,
                                 nullptr};
    status_ = family.prepare(context, &params, &data_);
    if (status_ != ORX_OK) Release(context, copy);
  }
  ~ClutStage() {
    if (data_ != nullptr) {
      EXPECT_EQ(family_.dispose(context_, data_), ORX_OK);
    }
  }
  ClutStage(const ClutStage&) = delete;
  ClutStage& operator=(const ClutStage&) = delete;

  OrxStatus status() const { return status_; }
  void* data() const { return data_; }
  OrxStatus Apply(std::vector<uint16_t>& slots, uint16_t count) const {
    return family_.apply(context_, slots.data(), data_, count);
  }

 private:
  TestContext& context_;
  const ClutFamilyCase& family_;
  OrxStatus status_ = ORX_OK;
  void* data_ = nullptr;
};

// Slot records for the given input tuples (N <= 4, right-aligned in 4 slots), with room for
// 10-slot outputs; spare slots hold `spare`.
inline std::vector<uint16_t> InputRecords(const std::vector<std::vector<uint32_t>>& inputs,
                                          unsigned n, uint16_t spare = 0) {
  std::vector<uint16_t> slots(inputs.size() * 10, spare);
  for (size_t p = 0; p < inputs.size(); ++p) {
    for (unsigned i = 0; i < n; ++i) slots[p * 4 + 4 - n + i] = static_cast<uint16_t>(inputs[p][i]);
  }
  return slots;
}

// Output m of pixel p after a stage of M outputs.
inline uint16_t OutputOf(const std::vector<uint16_t>& slots, size_t p, unsigned outputs,
                         unsigned m) {
  const unsigned record = outputs >= 5 ? 10 : 4;
  return slots[p * record + record - outputs + m];
}

}  // namespace orx::test

#endif  // ORX_TESTS_CLUT_CLUT_TEST_SUPPORT_H
