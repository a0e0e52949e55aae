// The curve-set walk of 'mAB ' and 'mBA ' bodies: where each curve of a set lies, the padding
// looked behind for a 'curv' curve, and the measures a loader takes from it.
#include <gtest/gtest.h>

#include "profile/lut_layout.h"
#include "support/icc_builder.h"

using namespace orx;
using namespace orx::test;

namespace {

uint64_t KnownParameters(uint32_t functionType) {
  return icc::ParametricParameterCount(functionType);
}

TEST(CurveSet, MeasuresByTheFirstCurvesType) {
  const Bytes odd = CurveBody({1});          // 14 bytes: 2 of padding behind it
  const Bytes even = CurveBody({1, 2});      // 16 bytes: none needed, 4 looked behind
  const Bytes gamma = ParametricBody(0, {0x00026666});  // 16 bytes
  const Bytes full = ParametricBody(4, {1, 2, 3, 4, 5, 6, 7});  // 40 bytes
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Bytes twoBytes = {0, 0};
  const Bytes fourBytes = {0, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes body;
    uint32_t count;
    icc::CurveSetFit fit;
    uint64_t length;
  } cases[] = {
      {"no curves", {}, 0, icc::CurveSetFit::kFits, 0},
      {"tight curv", join({even, odd}), 2, icc::CurveSetFit::kFits, 30},
      {"curv behind 2 bytes of padding", join({odd, twoBytes, even}), 2,
       icc::CurveSetFit::kFits, 32},
      {"curv behind 4 bytes", join({even, fourBytes, odd}), 2, icc::CurveSetFit::kFits, 34},
      {"curv looked for once only", join({odd, fourBytes, even}), 2,
       icc::CurveSetFit::kNoCurve, 0},
      {"para without padding", join({gamma, full}), 2, icc::CurveSetFit::kFits, 56},
      {"para of an unknown type", join({ParametricBody(9, {}), gamma}), 2,
       icc::CurveSetFit::kFits, 28},
      {"set cut in a curve", join({even, Bytes(odd.begin(), odd.end() - 1)}), 2,
       icc::CurveSetFit::kTooShort, 0},
      {"set cut in a head", join({even, Bytes(odd.begin(), odd.begin() + 8)}), 2,
       icc::CurveSetFit::kTooShort, 0},
      {"more curves than bytes", even, 2, icc::CurveSetFit::kTooShort, 0},
      {"neither type", XyzBody(1, 2, 3), 1, icc::CurveSetFit::kNoCurve, 0},
      {"nothing at the offset", {}, 1, icc::CurveSetFit::kTooShort, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const icc::CurveSetMeasure m =
        icc::MeasureCurveSet(ByteView(c.body.data(), c.body.size()), 0, c.count, true,
                             KnownParameters);
    EXPECT_EQ(m.fit, c.fit);
    EXPECT_EQ(m.length, c.length);
  }
}

// The same walk over native numbers, from an offset inside a larger body; an unknown
// function type takes the parameters the caller's rule gives it.
TEST(CurveSet, NativeBodiesAndTheCallersParameterRule) {
  Bytes body(8, 0xEE);
  const Bytes curve = CurveBody({1, 2, 3}, ByteOrder::kLittle);  // 18 bytes
  body.insert(body.end(), curve.begin(), curve.end());
  body.insert(body.end(), {0, 0});
  body.insert(body.end(), curve.begin(), curve.end());
  icc::CurveSetMeasure m = icc::MeasureCurveSet(ByteView(body.data(), body.size()), 8, 2,
                                                false, KnownParameters);
  EXPECT_EQ(m.fit, icc::CurveSetFit::kFits);
  EXPECT_EQ(m.length, 38u);
  // In file order the same bytes name no curve.
  m = icc::MeasureCurveSet(ByteView(body.data(), body.size()), 8, 2, true, KnownParameters);
  EXPECT_EQ(m.fit, icc::CurveSetFit::kNoCurve);

  const Bytes unknown = ParametricBody(5, {1, 2, 3, 4, 5, 6, 7, 8});
  auto typePlusThree = [](uint32_t type) -> uint64_t { return type + 3; };
  m = icc::MeasureCurveSet(ByteView(unknown.data(), unknown.size()), 0, 1, true, typePlusThree);
  EXPECT_EQ(m.fit, icc::CurveSetFit::kFits);
  EXPECT_EQ(m.length, unknown.size());
}

}  // namespace
