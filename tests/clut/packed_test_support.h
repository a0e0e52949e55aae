// Table stages on packed records under test: the families by code, a prepared stage that owns
// a copy of its table, the bodies the host can run, and the byte model of a packed kernel:
// every byte keeps its value but the output bytes (and the leading zeros of a record that grows
// to 10 bytes).
#ifndef ORX_TESTS_CLUT_PACKED_TEST_SUPPORT_H
#define ORX_TESTS_CLUT_PACKED_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "clut/clut.h"
#include "clut/clut_simd.h"
#include "clut_test_support.h"
#include "frame/context.h"
#include "support/clut_reference.h"
#include "support/test_alloc.h"

namespace orx::test {

struct PackedFamily {
  const char* name;
  StageCode code;
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
  unsigned inputs;
};

inline const PackedFamily kPackedFamilies[] = {
    {"Clut8In1Packed", StageCode::kClut8In1Packed, PrepareClut8In1Packed, ApplyClut8In1Packed,
     DisposeClut8In1, 1},
    {"Clut8In3Packed", StageCode::kClut8In3Packed, PrepareClut8In3, ApplyClut8In3Packed,
     DisposeClut8In3, 3},
    {"Clut8In3Out3Packed", StageCode::kClut8In3Out3Packed, PrepareClut8In3, ApplyClut8In3Out3Packed,
     DisposeClut8In3, 3},
    {"Clut8In3Out3PackedMmx", StageCode::kClut8In3Out3PackedMmx, PrepareClut8In3Mmx,
     ApplyClut8In3Out3PackedMmx, DisposeClut8In3, 3},
    {"Clut8In4Packed", StageCode::kClut8In4Packed, PrepareClut8In4Packed, ApplyClut8In4Packed,
     DisposeClut8In4, 4},
    {"Clut8In5Packed", StageCode::kClut8In5Packed, PrepareClut8In5Packed, ApplyClut8In5Packed,
     DisposeClut8In5Packed, 5},
    {"Clut8In6Packed", StageCode::kClut8In6Packed, PrepareClut8In6Packed, ApplyClut8In6Packed,
     DisposeClut8In6Packed, 6},
    {"Clut8In7Packed", StageCode::kClut8In7Packed, PrepareClut8In7Packed, ApplyClut8In7Packed,
     DisposeClut8In7Packed, 7},
    {"Clut8In8Packed", StageCode::kClut8In8Packed, PrepareClut8In8Packed, ApplyClut8In8Packed,
     DisposeClut8In8Packed, 8},
    {"Clut8In9Packed", StageCode::kClut8In9Packed, PrepareClut8In9Packed, ApplyClut8In9Packed,
     DisposeClut8In9Packed, 9},
    {"Clut8In10Packed", StageCode::kClut8In10Packed, PrepareClut8In10Packed, ApplyClut8In10Packed,
     DisposeClut8In10Packed, 10},
};

inline const PackedFamily& PackedFamilyOf(StageCode code) {
  for (const PackedFamily& f : kPackedFamilies) {
    if (f.code == code) return f;
  }
  ADD_FAILURE() << "no packed family " << static_cast<int>(code);
  return kPackedFamilies[0];
}

// Codes 45 and 47 serve 3 outputs only.
inline bool ThreeOutputsOnly(StageCode code) {
  return code == StageCode::kClut8In3Out3Packed || code == StageCode::kClut8In3Out3PackedMmx;
}

// A prepared stage owning a copy of the table (allocated to its exact size, so that a read
// past its end meets the sanitizer); disposed at the end.
class PackedStage {
 public:
  PackedStage(TestContext& context, StagePrepareFn prepare, StageApplyFn apply,
              StageDisposeFn dispose, const RefClut& table)
      : context_(context), apply_(apply), dispose_(dispose) {
    auto* copy = static_cast<uint8_t*>(Allocate(context, table.values.size()));
    if (copy == nullptr) {
      status_ = ORX_ERR_NO_MEMORY;
      return;
    }
    for (size_t k = 0; k < table.values.size(); ++k)
      copy[k] = static_cast<uint8_t>(table.values[k]);
    const ClutStageParams params{static_cast<uint16_t>(table.inputs),
                                 8,
                                 static_cast<uint16_t>(table.outputs),
                                 8,
                                 static_cast<uint16_t>(table.grid[0]),
                                 copy,
                                 nullptr};
    status_ = prepare(context, &params, &data_);
    if (status_ != ORX_OK) Release(context, copy);
  }
  PackedStage(TestContext& context, const PackedFamily& f, const RefClut& table)
      : PackedStage(context, f.prepare, f.apply, f.dispose, table) {}
  ~PackedStage() {
    if (data_ != nullptr) {
      EXPECT_EQ(dispose_(context_, data_), ORX_OK);
    }
  }
  PackedStage(const PackedStage&) = delete;
  PackedStage& operator=(const PackedStage&) = delete;

  OrxStatus status() const { return status_; }
  void* data() const { return data_; }
  bool Force(ClutBody body) const { return ForceClutBody(data_, body); }
  OrxStatus Apply(void* pixels, uint16_t count) const {
    return apply_(context_, pixels, data_, count);
  }

 private:
  TestContext& context_;
  StageApplyFn apply_;
  StageDisposeFn dispose_;
  OrxStatus status_ = ORX_OK;
  void* data_ = nullptr;
};

// The bodies this build and this processor run, the scalar one first.
inline std::vector<ClutBody> HostBodies() {
  std::vector<ClutBody> bodies{ClutBody::kScalar};
  const platform::ProcessorIdentification& host = platform::HostProcessor();
  if (ClutBodyBuilt(ClutBody::kSse2) && DetectSse2On(host)) bodies.push_back(ClutBody::kSse2);
  if (ClutBodyBuilt(ClutBody::kAvx2) && DetectAvx2On(host)) bodies.push_back(ClutBody::kAvx2);
  return bodies;
}

inline const char* BodyName(ClutBody body) {
  switch (body) {
    case ClutBody::kScalar:
      return "scalar";
    case ClutBody::kSse2:
      return "SSE2";
    case ClutBody::kAvx2:
      return "AVX2";
  }
  return "?";
}

inline unsigned RecordBytes(unsigned channels) { return channels >= 5 ? 10 : 4; }

// Writes pixel p's inputs into its input record.
inline void PutInputs(std::vector<uint8_t>& buffer, size_t p, unsigned inputs,
                      const std::vector<uint32_t>& values) {
  const unsigned record = RecordBytes(inputs);
  for (unsigned i = 0; i < inputs; ++i) {
    buffer[p * record + record - inputs + i] = static_cast<uint8_t>(values[i]);
  }
}

// The buffer a packed kernel of `outputs` outputs leaves: the original bytes, the output bytes
// of each pixel by the exact reference, and the leading zeros of records grown to 10 bytes.
inline std::vector<uint8_t> ExpectedPacked(const std::vector<uint8_t>& original,
                                           const RefClut& table,
                                           const std::vector<std::vector<uint32_t>>& inputs) {
  std::vector<uint8_t> expected = original;
  const unsigned in = RecordBytes(table.inputs);
  const unsigned out = RecordBytes(table.outputs);
  for (size_t p = 0; p < inputs.size(); ++p) {
    const std::vector<uint32_t> r = EvaluateClutExact(table, RefInputRule{}, inputs[p].data());
    if (out > in) {
      for (unsigned j = 0; j < out - table.outputs; ++j) expected[p * out + j] = 0;
    }
    for (unsigned m = 0; m < table.outputs; ++m) {
      expected[p * out + out - table.outputs + m] = static_cast<uint8_t>(r[m]);
    }
  }
  return expected;
}

// Bytes that no kernel writes unless told to: a pattern that differs byte by byte.
inline std::vector<uint8_t> SentinelBuffer(size_t bytes) {
  std::vector<uint8_t> b(bytes);
  for (size_t k = 0; k < bytes; ++k) b[k] = static_cast<uint8_t>(0xA5 ^ (k * 37));
  return b;
}

}  // namespace orx::test

#endif  // ORX_TESTS_CLUT_PACKED_TEST_SUPPORT_H
