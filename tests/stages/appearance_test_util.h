// Helpers of the appearance-stage tests: parameter records, running an apply over a list of
// pixels, and a prepared stage that is disposed of at the end of a test.
#ifndef ORX_TESTS_STAGES_APPEARANCE_TEST_UTIL_H
#define ORX_TESTS_STAGES_APPEARANCE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "stages/stage.h"
#include "support/test_alloc.h"

namespace orx::appearance_test {

using orx::test::ExpectCleanUnderAllocationFailures;
using orx::test::TestContext;

inline constexpr float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr float kWhiteD65[3] = {95.047f, 100.0f, 108.883f};
inline constexpr float kWhiteD50[3] = {96.422f, 100.0f, 82.521f};
inline constexpr float kWhiteA[3] = {109.850f, 100.0f, 35.585f};

struct ViewSide {
  const float* white;
  float La;
  float Yb;
  uint32_t surround;
  float weight = 1.0f;
};

// Identity matrices: the slots are XYZ codes, 100 at the top of the range.
inline CamConvertParams MakeCamParams(const ViewSide& s1, const ViewSide& s2,
                                      uint32_t appearanceMode = 0, uint16_t bits = 11) {
  CamConvertParams p{};
  p.appearanceMode = appearanceMode;
  std::memcpy(p.white1, s1.white, sizeof p.white1);
  p.adaptationWeight1 = s1.weight;
  p.adaptingLuminance1 = s1.La;
  p.backgroundLuminance1 = s1.Yb;
  p.surround1 = s1.surround;
  std::memcpy(p.white2, s2.white, sizeof p.white2);
  p.adaptationWeight2 = s2.weight;
  p.adaptingLuminance2 = s2.La;
  p.backgroundLuminance2 = s2.Yb;
  p.surround2 = s2.surround;
  p.inputBits = bits;
  p.outputBits = bits;
  std::memcpy(p.toXyz, kIdentity3, sizeof p.toXyz);
  std::memcpy(p.fromXyz, kIdentity3, sizeof p.fromXyz);
  return p;
}

using Triple = std::array<uint16_t, 3>;

// A stage prepared on a test context; disposed of by the destructor.
class PreparedStage {
 public:
  PreparedStage(TestContext& context, StagePrepareFn prepare, StageApplyFn apply,
                StageDisposeFn dispose, const void* params)
      : context_(context), apply_(apply), dispose_(dispose) {
    status_ = prepare(context, params, &data_);
  }
  ~PreparedStage() {
    if (data_ != nullptr) {
      EXPECT_EQ(dispose_(context_, data_), ORX_OK);
    }
  }
  PreparedStage(const PreparedStage&) = delete;
  PreparedStage& operator=(const PreparedStage&) = delete;

  OrxStatus status() const { return status_; }
  void* data() const { return data_; }

  // Runs the apply over the triples in slots 1 to 3 of WorkPixel4 records (slot 0 marked).
  std::vector<Triple> Run(const std::vector<Triple>& in) const {
    std::vector<WorkPixel4> px(in.size());
    for (size_t i = 0; i < in.size(); ++i) px[i] = {{0xBEEF, in[i][0], in[i][1], in[i][2]}};
    EXPECT_EQ(apply_(context_, px.data(), data_, static_cast<uint16_t>(px.size())), ORX_OK);
    std::vector<Triple> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      EXPECT_EQ(px[i].slot[0], 0xBEEF) << "slot 0 is not the stage's";
      out[i] = {px[i].slot[1], px[i].slot[2], px[i].slot[3]};
    }
    return out;
  }
  Triple Run(const Triple& in) const { return Run(std::vector<Triple>{in})[0]; }

 private:
  TestContext& context_;
  StageApplyFn apply_;
  StageDisposeFn dispose_;
  void* data_ = nullptr;
  OrxStatus status_ = 0;
};

struct NeutralCase {
  Triple in;
  bool isNeutral;
};

// The neutral rule of a keep-neutral stage against the same stage without it: off the axis
// both give one output; on it the channels are equal, at the mean of the plain output where
// no channel of that output reaches `clipped`.
inline void ExpectNeutralRule(const PreparedStage& plain, const PreparedStage& neutral,
                              const std::vector<NeutralCase>& cases, uint16_t clipped = 0xFFFF) {
  for (const NeutralCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in[0] << " " << c.in[1] << " " << c.in[2]);
    const Triple a = plain.Run(c.in);
    const Triple b = neutral.Run(c.in);
    if (!c.isNeutral) {
      EXPECT_EQ(b, a);
    } else {
      EXPECT_TRUE(b[0] == b[1] && b[1] == b[2]);
      if (a[0] < clipped && a[1] < clipped && a[2] < clipped) {
        EXPECT_NEAR(b[0], (a[0] + a[1] + a[2]) / 3.0, 1.0);
      }
    }
  }
}

// Prepare succeeds under the failing allocator loop and the stage is disposed of each time.
inline void ExpectPrepareCleanUnderFailures(StagePrepareFn prepare, StageDisposeFn dispose,
                                            const void* params) {
  TestContext context;
  const uint64_t failures = ExpectCleanUnderAllocationFailures(context, [&](Context* c) {
    void* data = reinterpret_cast<void*>(1);
    const OrxStatus status = prepare(c, params, &data);
    if (status == ORX_OK) return dispose(c, data);
    EXPECT_EQ(status, ORX_ERR_NO_MEMORY);
    EXPECT_EQ(data, nullptr) << "a failed prepare stored a block";
    return status;
  });
  EXPECT_GE(failures, 1u);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

// Double-precision 3x3 arithmetic for the transcriptions of the published models.
using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;

inline Vec Apply(const Mat& m, const Vec& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
inline Mat MulMat(const Mat& a, const Mat& b) {
  Mat m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) m[3 * r + c] += a[3 * r + k] * b[3 * k + c];
    }
  }
  return m;
}
inline Mat Invert(const Mat& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  return {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
          (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
          (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
          (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
          (m[0] * m[4] - m[1] * m[3]) / det};
}

}  // namespace orx::appearance_test

#endif  // ORX_TESTS_STAGES_APPEARANCE_TEST_UTIL_H
