// Extreme-saturation sweep of the appearance and adaptation stages: saturated and imaginary
// colours, extreme and degenerate viewing conditions. Every output must stay in range; the
// sanitizer build (with float-cast-overflow checks) proves that no conversion overflows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "appearance_test_util.h"
#include "stages/cam02.h"
#include "stages/cam97.h"
#include "stages/cie94.h"

using namespace orx;
using namespace orx::test;
using namespace orx::appearance_test;

namespace {

// Saturated colours and the corners of the cube, for a range of max.
std::vector<Triple> SaturatedSweep(uint16_t max) {
  std::vector<Triple> px;
  const uint16_t levels[] = {0, 1, uint16_t(max / 2), uint16_t(max - 1), max};
  for (uint16_t a : levels) {
    for (uint16_t b : levels) {
      for (uint16_t c : levels) px.push_back({a, b, c});
    }
  }
  for (uint32_t t = 0; t <= max; t += max / 32 + 1) {
    const uint16_t v = uint16_t(t);
    for (const Triple& p : {Triple{max, v, 0}, Triple{0, max, v}, Triple{v, 0, max},
                            Triple{max, 0, v}, Triple{v, max, 0}, Triple{0, v, max}}) {
      px.push_back(p);
    }
  }
  return px;
}

const float kSaturatedToXyz[9] = {3.0f, -2.0f, 0.5f, -1.0f, 2.5f, -0.5f, 0.2f, -0.8f, 4.0f};
const float kHugeToXyz[9] = {40.0f, 0, 0, 0, 40.0f, 0, 0, 0, 40.0f};
const float kZeroWhite[3] = {0.0f, 0.0f, 0.0f};
const float kBlueWhite[3] = {20.0f, 100.0f, 400.0f};

struct Condition {
  const float* white;
  float La, Yb, weight;
  uint32_t surround;
};
const Condition kConditions[] = {
    {kWhiteD65, 64.0f, 20.0f, 1.0f, 1},    {kWhiteA, 1e-4f, 0.5f, 0.0f, 2},
    {kWhiteD50, 1e5f, 100.0f, 0.5f, 3},    {kBlueWhite, 0.5f, 20.0f, 1.0f, 4},
    {kWhiteD65, 16.0f, 0.0f, 1.0f, 0},     {kZeroWhite, 100.0f, 20.0f, 1.0f, 1},
    {kWhiteA, 0.0f, 20.0f, 1.0f, 1},       {kWhiteD65, -5.0f, -20.0f, 2.0f, 2},
};
const float* const kMatrices[] = {kIdentity3, kSaturatedToXyz, kHugeToXyz};

void ExpectInRange(const std::vector<Triple>& out, uint16_t max) {
  for (const Triple& t : out) {
    for (uint16_t v : t) ASSERT_LE(v, max);
  }
}

}  // namespace

TEST(AppearanceSweep, CamStagesStayInRange) {
  const struct {
    const char* name;
    StagePrepareFn prepare;
    StageApplyFn apply;
    StageDisposeFn dispose;
  } stages[] = {{"CIECAM97s", PrepareCam97Convert, ApplyCam97Convert, DisposeCam97Convert},
                {"CIECAM02", PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert}};
  for (uint16_t bits : {8, 11}) {
    const std::vector<Triple> sweep = SaturatedSweep(uint16_t((1u << bits) - 1));
    for (const auto& stage : stages) {
      for (const Condition& a : kConditions) {
        for (const Condition& b : kConditions) {
          for (const float* matrix : kMatrices) {
            for (uint32_t mode : {0u, 1u}) {
              SCOPED_TRACE(testing::Message() << stage.name << " bits " << bits << " La " << a.La
                                              << " to " << b.La << " mode " << mode);
              TestContext context;
              CamConvertParams p = MakeCamParams({a.white, a.La, a.Yb, a.surround, a.weight},
                                                 {b.white, b.La, b.Yb, b.surround, b.weight},
                                                 mode, bits);
              std::memcpy(p.toXyz, matrix, sizeof p.toXyz);
              std::memcpy(p.fromXyz, matrix == kIdentity3 ? kIdentity3 : kSaturatedToXyz,
                          sizeof p.fromXyz);
              p.keepNeutral = mode;
              PreparedStage prepared(context, stage.prepare, stage.apply, stage.dispose, &p);
              ASSERT_EQ(prepared.status(), ORX_OK);
              ExpectInRange(prepared.Run(sweep), uint16_t((1u << bits) - 1));
            }
          }
        }
      }
    }
  }
}

TEST(AppearanceSweep, Cie94StaysInRange) {
  for (uint16_t outputBits : {8, 11}) {
    const std::vector<Triple> sweep = SaturatedSweep(255);
    for (const Condition& a : kConditions) {
      for (const Condition& b : kConditions) {
        for (const float* matrix : kMatrices) {
          SCOPED_TRACE(testing::Message() << "La " << a.La << " to " << b.La);
          TestContext context;
          Cie94Params p{};
          std::memcpy(p.white1, a.white, sizeof p.white1);
          std::memcpy(p.white2, b.white, sizeof p.white2);
          p.adaptingLuminance1 = a.La;
          p.adaptingLuminance2 = b.La;
          p.backgroundLuminance = a.Yb;
          p.inputBits = 8;
          p.outputBits = outputBits;
          std::memcpy(p.toXyz, matrix, sizeof p.toXyz);
          std::memcpy(p.fromXyz, kSaturatedToXyz, sizeof p.fromXyz);
          p.keepNeutral = outputBits == 8;
          PreparedStage prepared(context, PrepareCie94Adaptation, ApplyCie94Adaptation,
                                 DisposeCie94Adaptation, &p);
          ASSERT_EQ(prepared.status(), ORX_OK);
          ExpectInRange(prepared.Run(sweep), uint16_t((1u << outputBits) - 1));
        }
      }
    }
  }
}
