// Test harness for stages on WorkPixel4 buffers: prepare and dispose around a test, applies in
// engine-sized chunks, the checks every stage family shares (count 0 leaves the buffer alone,
// one pixel at a time gives what a full chunk gives), and the failing-allocator loop.
#ifndef ORX_TESTS_STAGES_PIXEL_STAGE_HARNESS_H
#define ORX_TESTS_STAGES_PIXEL_STAGE_HARNESS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "stages/stage.h"
#include "support/test_alloc.h"

namespace orx {

// Found by argument-dependent lookup from the test macros.
inline std::ostream& operator<<(std::ostream& os, const WorkPixel4& p) {
  return os << "(" << p.slot[0] << ", " << p.slot[1] << ", " << p.slot[2] << ", " << p.slot[3]
            << ")";
}

}  // namespace orx

namespace orx::test {

struct StageOps {
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
};

inline WorkPixel4 Pixel(uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3) {
  return WorkPixel4{{s0, s1, s2, s3}};
}

inline bool SamePixel(const WorkPixel4& a, const WorkPixel4& b) {
  return std::equal(a.slot, a.slot + 4, b.slot);
}

// Names a parameterised case by its name field.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// A stage prepared for one test and disposed of at its end.
class PreparedStage {
 public:
  PreparedStage(Context* context, const StageOps& ops, const void* params)
      : context_(context), ops_(ops) {
    status_ = ops.prepare(context, params, &data_);
  }
  ~PreparedStage() {
    if (status_ == ORX_OK && data_ != nullptr) ops_.dispose(context_, data_);
  }
  PreparedStage(const PreparedStage&) = delete;
  PreparedStage& operator=(const PreparedStage&) = delete;

  OrxStatus status() const { return status_; }
  void* data() const { return data_; }
  template <typename T>
  const T& block() const {
    return *static_cast<const T*>(data_);
  }

  // Applies to the whole buffer in chunks of at most chunk pixels.
  void Apply(std::vector<WorkPixel4>& pixels, uint16_t chunk = kChunkPixels) const {
    for (size_t first = 0; first < pixels.size(); first += chunk) {
      const size_t n = std::min<size_t>(chunk, pixels.size() - first);
      ASSERT_EQ(ops_.apply(context_, &pixels[first], data_, static_cast<uint16_t>(n)), ORX_OK);
    }
  }
  std::vector<WorkPixel4> Applied(std::vector<WorkPixel4> pixels,
                                  uint16_t chunk = kChunkPixels) const {
    Apply(pixels, chunk);
    return pixels;
  }
  OrxStatus ApplyCount(WorkPixel4* pixels, uint16_t count) const {
    return ops_.apply(context_, pixels, data_, count);
  }
  WorkPixel4 Applied(const WorkPixel4& pixel) const {
    std::vector<WorkPixel4> one{pixel};
    Apply(one, 1);
    return one[0];
  }

 private:
  Context* context_;
  StageOps ops_;
  void* data_ = nullptr;
  OrxStatus status_ = 0;
};

// Count 0 touches nothing, and a full chunk gives what the pixels give one at a time (count
// 1). The chunk repeats each input, and follows it with its own result as the next input, so
// that a stage which skips repeated pixels must compare against the inputs it kept, not
// against the slots it has already overwritten. Inputs are cycled to fill the chunk.
inline void ExpectCountsAgree(const PreparedStage& stage, const std::vector<WorkPixel4>& inputs) {
  ASSERT_FALSE(inputs.empty());
  std::vector<WorkPixel4> pattern;
  for (const WorkPixel4& p : inputs) {
    const WorkPixel4 result = stage.Applied(p);
    pattern.insert(pattern.end(), {p, p, result, p});
  }
  std::vector<WorkPixel4> chunk(kChunkPixels);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = pattern[i % pattern.size()];

  std::vector<WorkPixel4> zero = chunk;
  EXPECT_EQ(stage.ApplyCount(zero.data(), 0), ORX_OK);
  EXPECT_TRUE(std::equal(zero.begin(), zero.end(), chunk.begin(), SamePixel)) << "count 0";

  const std::vector<WorkPixel4> whole = stage.Applied(chunk, kChunkPixels);
  for (size_t i = 0; i < chunk.size(); ++i) {
    const WorkPixel4 single = stage.Applied(chunk[i]);
    ASSERT_TRUE(SamePixel(single, whole[i])) << "pixel " << i << " input " << chunk[i] << ": alone "
                                             << single << ", in a chunk " << whole[i];
  }
}

// The prepare under the failing allocator, followed by the dispose: each failing run answers a
// status and leaves nothing allocated.
inline void ExpectPrepareClean(TestContext& context, const StageOps& ops, const void* params) {
  ExpectCleanUnderAllocationFailures(context, [&](Context* c) -> OrxStatus {
    void* data = nullptr;
    const OrxStatus status = ops.prepare(c, params, &data);
    if (status != ORX_OK) return status;
    return ops.dispose(c, data);
  });
}

// Without a context: apply answers 1680 and leaves the pixels alone; dispose answers
// disposeStatus and frees nothing.
inline void ExpectNoContextRefused(TestContext& context, const StageOps& ops, const void* params,
                                   OrxStatus disposeStatus = ORX_ERR_NO_CONTEXT) {
  void* data = nullptr;
  ExpectNoContext([&](Context* none) { return ops.prepare(none, params, &data); });
  ASSERT_EQ(ops.prepare(context, params, &data), ORX_OK);
  std::vector<WorkPixel4> pixels{Pixel(1, 2, 3, 4), Pixel(200, 100, 50, 25)};
  const std::vector<WorkPixel4> before = pixels;
  ExpectNoContext(
      [&](Context* none) { return ops.apply(none, pixels.data(), data, 2); },
      [&] { EXPECT_TRUE(SamePixel(pixels[0], before[0]) && SamePixel(pixels[1], before[1])); });
  const size_t live = context.liveBlocks();
  ExpectNoContext([&](Context* none) { return ops.dispose(none, data); },
                  [&] { EXPECT_EQ(context.liveBlocks(), live); }, disposeStatus);
  EXPECT_EQ(ops.dispose(context, data), ORX_OK);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

}  // namespace orx::test

#endif  // ORX_TESTS_STAGES_PIXEL_STAGE_HARNESS_H
