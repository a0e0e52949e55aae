// Viewing-condition comparison and the adaptation elements, against von Kries and Bradford
// adaptations and the private RGB space written here in double precision.
#include "xform/adaptation.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/matrix3.h"
#include "record/xform.h"

using namespace orx;

namespace {

using test::Diagonal;
using test::FromFloats;
using test::Inverse;
using test::M3;
using test::Mul;
using test::V3;

// Whites are on a scale where Y is 100. The two variants differ from D50 in Z alone, so Euclidean
// distance and largest component difference agree: 85.39 - 82.49 = 2.9 and 85.49 - 82.49 = 3.0.
// They bracket the limit at which two whites stop counting as the same.
constexpr float kD50[3] = {96.42f, 100.0f, 82.49f};
constexpr float kD65[3] = {95.05f, 100.0f, 108.91f};
constexpr float kNearD50[3] = {96.42f, 100.0f, 85.39f};  // 2.9 from D50
constexpr float kFarD50[3] = {96.42f, 100.0f, 85.49f};   // 3.0 from D50

// These are compared with EXPECT_EQ, so they must be the exact floats that the code under test
// stores.
constexpr float kLa200OverPi = 63.661976f;
constexpr float kLa150OverPi = 47.746483f;

// ---- Double-precision reference ----

V3 FromWhite(const float* w) { return {{w[0], w[1], w[2]}}; }

// The private primaries (x, y, z per column) and P(W)^-1 = A diag(A^-1 w / wY): private RGB
// of W to XYZ with W's Y at 1.
const M3 kPrimaries = {{0.7347, -0.0860, 0.0957, 0.2653, 1.0860, -0.0314, 0, 0, 0.9357}};
// The gains s solve A s = w / wY, so RGB (1, 1, 1) lands on the white itself. For D50 the blue
// gain is 0.8249 / 0.9357 = 0.8816, because only the third primary has a z. M3 is filled row by
// row, hence one primary per column. The white needs a non-zero Y.
M3 PrivateToXyz(const float* w) {
  const V3 s = Mul(Inverse(kPrimaries), V3{{w[0] / double(w[1]), 1.0, w[2] / double(w[1])}});
  return Mul(kPrimaries, Diagonal(s));
}

// K^-1 diag(K w2 / K w1) K, the adaptation in the XYZ domain.
M3 ConeAdaptation(const M3& k, const float* w1, const float* w2) {
  // The gains are ratios of cone responses, which makes the result carry w1 exactly onto w2. Both
  // whites must share one scale, here Y = 100, or a brightness factor would end up in the matrix.
  const V3 c1 = Mul(k, FromWhite(w1)), c2 = Mul(k, FromWhite(w2));
  const V3 d = {{c2.v[0] / c1.v[0], c2.v[1] / c1.v[1], c2.v[2] / c1.v[2]}};
  return Mul(Inverse(k), Mul(Diagonal(d), k));
}
const M3 kBradfordCones = {
    {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296}};
// These cones check method 1, the von Kries matrix. The last row is zero except for Z, so Z is
// scaled on its own: from D50 to D65 by 108.91 / 82.49 = 1.320.
const M3 kCie94Cones = {
    {0.40024, 0.70760, -0.08081, -0.22630, 1.16532, 0.04570, 0, 0, 0.91822}};

// The tolerance is absolute. EXPECT rather than ASSERT lets one failure report all three rows.
void ExpectNear(const V3& actual, const V3& expected, double tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual.v[i], expected.v[i], tolerance) << "row " << i;
}

// ---- Viewing conditions ----

ViewingConditions VC(uint32_t method, uint32_t mode, float la, float yb, uint32_t surround,
                     float weight, uint32_t keepNeutral) {
  // The braces fill the fields in declaration order. Swapping two fields of the same type, such as
  // la and yb, would still compile and quietly change each case below.
  return {method, mode, la, yb, surround, weight, keepNeutral};
}

// Floats are compared exactly, since the outputs are copied inputs, fixed defaults or means that
// come out exact.
void ExpectConditions(const ViewingConditions& a, const ViewingConditions& e, const char* side) {
  EXPECT_EQ(a.adaptationMethod, e.adaptationMethod) << side;
  EXPECT_EQ(a.appearanceMode, e.appearanceMode) << side;
  EXPECT_EQ(a.adaptingLuminance, e.adaptingLuminance) << side;
  EXPECT_EQ(a.backgroundLuminance, e.backgroundLuminance) << side;
  EXPECT_EQ(a.surround, e.surround) << side;
  EXPECT_EQ(a.adaptationWeight, e.adaptationWeight) << side;
  EXPECT_EQ(a.keepNeutral, e.keepNeutral) << side;
}

// make_unique value-initialises the list; NothingFullOrRefused depends on the active flags and the
// first matrix entry starting at zero.
std::unique_ptr<ElementList> NewList() { return std::make_unique<ElementList>(); }

}  // namespace

// CompareViewingConditions both decides whether an adaptation is needed and rewrites the two sides
// in place, so each row pins the status and both rewritten sides. The method may come from either
// side, with the other left at none.
TEST(CompareViewingConditions, CasesByMethod) {
  struct Case {
    const char* name;
    // Selects the luminance given to a side whose La is 0 under the absolute and CIECAM02 rows: 16
    // for a matrix side, 150/pi for a table-based one.
    uint32_t tableBased1, tableBased2;
    const float* white2;  // white 1 is D50
    ViewingConditions in1, in2;
    // With no method on either side, distant whites are refused unless this holds
    // kXformPrivateWhites. The flag then turns both sides into relative CIE 1994, overwriting
    // method, mode, La and Yb but keeping surround, weight and keepNeutral.
    uint32_t flags;
    OrxStatus result;
    // Checked for refusals too: an unsupported variant must leave both sides as they came in.
    ViewingConditions out1, out2;
  };
  const ViewingConditions none = kDefaultViewingConditions;
  // Mode 0 on both sides makes the comparison relative: only the whites count. Near whites leave
  // the zeros alone, while distant ones replace La and Yb by 200/pi and 100, even where 30 and 18
  // were given.
  const ViewingConditions cie94 = VC(3, 0, 0.0f, 0.0f, 1, 1.0f, 0);
  // In CIE 1994, mode 1 on either side makes the comparison absolute and the two sides end with
  // one Yb. A side without La takes the other's, so 5 against 18 gives 18; two given values meet
  // at the mean, 10 and 30 giving 20; with no La at all it is 20. CIECAM02 sides without La also
  // have mode, surround and weight reset, the surround to 2 for a matrix and 1 for a table. La or
  // Yb 0.001 apart forces an adaptation, 0.0009 does not; a differing mode alone never does in
  // these rows.
  const Case cases[] = {
      {"no method, whites 2.9 apart", 0, 0, kNearD50, none, none, 0, kNoAdaptationNeeded, none,
       none},
      {"no method, whites 3.0 apart, flag 8 clear", 0, 0, kFarD50, none, none, 0,
       ORX_ERR_UNSUPPORTED_VARIANT, none, none},
      {"no method, whites 3.0 apart, flag 8: CIE 1994 between the whites", 0, 1, kFarD50, none,
       VC(0, 1, 30.0f, 18.0f, 2, 0.5f, 0), kXformPrivateWhites, kAdaptationNeeded,
       VC(3, 0, kLa200OverPi, 100.0f, 1, 1.0f, 1), VC(3, 0, kLa200OverPi, 100.0f, 2, 0.5f, 0)},
      {"von Kries, 2.9 apart", 0, 0, kNearD50, VC(1, 0, 0, 0, 1, 1, 0), none, 0,
       kNoAdaptationNeeded, VC(1, 0, 0, 0, 1, 1, 0), none},
      {"Bradford, 3.0 apart", 0, 0, kFarD50, none, VC(2, 0, 0, 0, 1, 1, 0), 0,
       kAdaptationNeeded, none, VC(2, 0, 0, 0, 1, 1, 0)},
      {"CIE 1994 relative, 2.9 apart", 0, 0, kNearD50, cie94, cie94, 0, kNoAdaptationNeeded,
       cie94, cie94},
      {"CIE 1994 relative, 3.0 apart: the luminances between whites", 0, 0, kFarD50,
       VC(3, 0, 30.0f, 18.0f, 1, 1, 0), cie94, 0, kAdaptationNeeded,
       VC(3, 0, kLa200OverPi, 100.0f, 1, 1, 0), VC(3, 0, kLa200OverPi, 100.0f, 1, 1, 0)},
      {"CIE 1994 absolute, side 1 without La takes side 2's Yb", 1, 0, kD50,
       VC(3, 1, 0.0f, 5.0f, 1, 1, 0), VC(3, 0, 30.0f, 18.0f, 1, 1, 0), 0, kAdaptationNeeded,
       VC(3, 1, kLa150OverPi, 18.0f, 1, 1, 0), VC(3, 0, 30.0f, 18.0f, 1, 1, 0)},
      {"CIE 1994 absolute, side 2 without La takes side 1's Yb", 0, 0, kNearD50,
       VC(3, 1, 16.0f, 25.0f, 1, 1, 0), VC(3, 0, 0.0f, 5.0f, 1, 1, 0), 0, kNoAdaptationNeeded,
       VC(3, 1, 16.0f, 25.0f, 1, 1, 0), VC(3, 0, 16.0f, 25.0f, 1, 1, 0)},
      {"CIE 1994 absolute, neither side with La: Yb 20 on both", 0, 1, kD50,
       VC(3, 1, 0.0f, 7.0f, 1, 1, 0), VC(3, 1, 0.0f, 9.0f, 1, 1, 0), 0, kAdaptationNeeded,
       VC(3, 1, 16.0f, 20.0f, 1, 1, 0), VC(3, 1, kLa150OverPi, 20.0f, 1, 1, 0)},
      {"CIE 1994 absolute, two matrix sides without La", 0, 0, kD50,
       VC(3, 1, 0.0f, 7.0f, 1, 1, 0), VC(3, 1, 0.0f, 9.0f, 1, 1, 0), 0, kNoAdaptationNeeded,
       VC(3, 1, 16.0f, 20.0f, 1, 1, 0), VC(3, 1, 16.0f, 20.0f, 1, 1, 0)},
      {"CIE 1994 absolute, two given Yb meet at their mean", 0, 0, kD50,
       VC(3, 1, 30.0f, 10.0f, 1, 1, 0), VC(3, 0, 30.0f, 30.0f, 1, 1, 0), 0,
       kNoAdaptationNeeded, VC(3, 1, 30.0f, 20.0f, 1, 1, 0), VC(3, 0, 30.0f, 20.0f, 1, 1, 0)},
      {"CIE 1994 absolute, La 0.001 apart", 0, 0, kD50, VC(3, 1, 1.0f, 20.0f, 1, 1, 0),
       VC(3, 0, 1.001f, 20.0f, 1, 1, 0), 0, kAdaptationNeeded, VC(3, 1, 1.0f, 20.0f, 1, 1, 0),
       VC(3, 0, 1.001f, 20.0f, 1, 1, 0)},
      {"CIE 1994 absolute, whites 3.0 apart", 0, 0, kFarD50, VC(3, 1, 30.0f, 20.0f, 1, 1, 0),
       VC(3, 0, 30.0f, 20.0f, 1, 1, 0), 0, kAdaptationNeeded,
       VC(3, 1, 30.0f, 20.0f, 1, 1, 0), VC(3, 0, 30.0f, 20.0f, 1, 1, 0)},
      {"CIECAM02, matrix and table sides without La", 0, 1, kD50,
       VC(5, 1, 0.0f, 0.0f, 3, 0.5f, 0), VC(5, 1, 0.0f, 0.0f, 3, 0.5f, 0), 0,
       kAdaptationNeeded, VC(5, 0, 16.0f, 20.0f, 2, 1.0f, 0),
       VC(5, 0, kLa150OverPi, 20.0f, 1, 1.0f, 0)},
      {"CIECAM97s, equal sides", 0, 0, kNearD50, VC(4, 1, 40.0f, 20.0f, 1, 0.8f, 0),
       VC(4, 0, 40.0f, 20.0f, 1, 0.8f, 0), 0, kNoAdaptationNeeded,
       VC(4, 1, 40.0f, 20.0f, 1, 0.8f, 0), VC(4, 0, 40.0f, 20.0f, 1, 0.8f, 0)},
      {"CIECAM97s, whites 3.0 apart", 0, 0, kFarD50, VC(4, 0, 40.0f, 20.0f, 1, 1, 0),
       VC(4, 0, 40.0f, 20.0f, 1, 1, 0), 0, kAdaptationNeeded, VC(4, 0, 40.0f, 20.0f, 1, 1, 0),
       VC(4, 0, 40.0f, 20.0f, 1, 1, 0)},
      {"CIECAM97s, weights 0.0001 apart", 0, 0, kD50, VC(4, 0, 40.0f, 20.0f, 1, 1.0f, 0),
       VC(4, 0, 40.0f, 20.0f, 1, 0.9999f, 0), 0, kAdaptationNeeded,
       VC(4, 0, 40.0f, 20.0f, 1, 1.0f, 0), VC(4, 0, 40.0f, 20.0f, 1, 0.9999f, 0)},
      {"CIECAM02, La 0.001 apart", 0, 0, kD50, VC(5, 0, 1.0f, 20.0f, 1, 1, 0),
       VC(5, 0, 1.001f, 20.0f, 1, 1, 0), 0, kAdaptationNeeded, VC(5, 0, 1.0f, 20.0f, 1, 1, 0),
       VC(5, 0, 1.001f, 20.0f, 1, 1, 0)},
      {"CIECAM02, Yb 0.001 apart", 0, 0, kD50, VC(5, 0, 40.0f, 1.0f, 1, 1, 0),
       VC(5, 0, 40.0f, 1.001f, 1, 1, 0), 0, kAdaptationNeeded, VC(5, 0, 40.0f, 1.0f, 1, 1, 0),
       VC(5, 0, 40.0f, 1.001f, 1, 1, 0)},
      {"CIECAM02, La and Yb 0.0009 apart", 0, 0, kD50, VC(5, 0, 1.0f, 1.0f, 1, 1, 0),
       VC(5, 0, 1.0009f, 1.0009f, 1, 1, 0), 0, kNoAdaptationNeeded,
       VC(5, 0, 1.0f, 1.0f, 1, 1, 0), VC(5, 0, 1.0009f, 1.0009f, 1, 1, 0)},
      {"CIECAM02, surrounds differ", 0, 0, kD50, VC(5, 0, 40.0f, 20.0f, 1, 1, 0),
       VC(5, 0, 40.0f, 20.0f, 3, 1, 0), 0, kAdaptationNeeded, VC(5, 0, 40.0f, 20.0f, 1, 1, 0),
       VC(5, 0, 40.0f, 20.0f, 3, 1, 0)},
      {"method 6", 0, 0, kD50, VC(6, 0, 0, 0, 1, 1, 0), none, kXformPrivateWhites,
       ORX_ERR_UNSUPPORTED_VARIANT, VC(6, 0, 0, 0, 1, 1, 0), none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies are needed because the call writes through both pointers and the table is const.
    ViewingConditions c1 = c.in1, c2 = c.in2;
    EXPECT_EQ(CompareViewingConditions(c.tableBased1, c.tableBased2, kD50, c.white2, &c1, &c2,
                                       c.flags),
              c.result);
    ExpectConditions(c1, c.out1, "side 1");
    ExpectConditions(c2, c.out2, "side 2");
  }
}

// Checks the matrix methods by undoing the private RGB on both ends and comparing what remains
// with the reference adaptation in XYZ.
TEST(AdaptationElements, ConeAdaptationsMatchTheirXyzForm) {
  struct Case {
    uint32_t method;
    const M3& cones;
  } cases[] = {{1, kCie94Cones}, {2, kBradfordCones}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    auto list = NewList();
    // Starting at 3 rather than 0 shows that the element goes into the slot the index names and
    // that the index then moves on by one.
    int32_t index = 3;
    const ViewingConditions c1 = VC(c.method, 0, 0, 0, 1, 1, 0);
    // Side 2 names no method, so the one on side 1 must be picked up.
    const ViewingConditions c2 = kDefaultViewingConditions;
    ASSERT_EQ(AppendAdaptationElements(list.get(), &index, kD50, kD65, &c1, &c2), ORX_OK);
    ASSERT_EQ(index, 4);
    const MappingElement& e = list->elements[3];
    ASSERT_EQ(e.type, ElementType::kMatrix);
    const MatrixPayload& p = e.payload.matrix;
    EXPECT_EQ(p.encoding, kMatrixPlain);
    EXPECT_EQ(p.inputPrecision, 8);
    EXPECT_EQ(p.outputPrecision, 8);
    EXPECT_EQ(p.curvePrecision, 8);
    EXPECT_EQ(p.gamma[0], -1.0f);
    EXPECT_EQ(p.curveTable, nullptr);
    EXPECT_EQ(p.dataVersion, ORX_INTERFACE_VERSION);
    EXPECT_EQ(p.connectionSubtype, 0);

    const M3 m = FromFloats(p.matrix);
    // Private RGB is scaled to each side's own white, so white 1 is (1, 1, 1) going in and white 2
    // is (1, 1, 1) coming out. Neutral must therefore map to neutral whatever the cones.
    ExpectNear(Mul(m, V3{{1, 1, 1}}), V3{{1, 1, 1}}, 1e-4);
    // P(W2)^-1 x M x P(W1) is the adaptation between the two whites in XYZ.
    const M3 xyz = Mul(PrivateToXyz(kD65), Mul(m, Inverse(PrivateToXyz(kD50))));
    // The element is XYZ-to-private for D65, times the adaptation, times private-to-XYZ for D50.
    // Each conversion divides by its white's Y, and since both are 100 the factors cancel, leaving
    // the reference unscaled.
    const M3 expected = ConeAdaptation(c.cones, kD50, kD65);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(xyz.m[i], expected.m[i], 1e-4) << i;
  }
}

// The two sides differ in every field, so a value taken from the wrong side shows up. Only side 2
// names the method.
TEST(AdaptationElements, AppearanceElementsCarryBothSides) {
  const ViewingConditions c1 = VC(0, 1, 31.0f, 18.0f, 2, 0.75f, 1);
  const ViewingConditions c2 = VC(5, 0, 47.0f, 22.0f, 3, 0.5f, 0);
  // toXyz belongs to side 1 and must send (1, 1, 1) to D50 at Y = 1; fromXyz belongs to side 2 and
  // must send D65 at Y = 1 back to (1, 1, 1).
  auto checkMatrices = [](const float* toXyz, const float* fromXyz) {
    ExpectNear(Mul(FromFloats(toXyz), V3{{1, 1, 1}}), V3{{0.9642, 1.0, 0.8249}}, 1e-5);
    ExpectNear(Mul(FromFloats(fromXyz), V3{{0.9505, 1.0, 1.0891}}), V3{{1, 1, 1}}, 1e-5);
  };
  {
    ViewingConditions d2 = c2;
    d2.adaptationMethod = 3;
    auto list = NewList();
    int32_t index = 0;
    ASSERT_EQ(AppendAdaptationElements(list.get(), &index, kD50, kD65, &c1, &d2), ORX_OK);
    ASSERT_EQ(index, 1);
    ASSERT_EQ(list->elements[0].type, ElementType::kCie94Adaptation);
    const Cie94Params& p = list->elements[0].payload.cie94;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p.white1[i], kD50[i]);
      EXPECT_EQ(p.white2[i], kD65[i]);
    }
    EXPECT_EQ(p.adaptingLuminance1, 31.0f);
    EXPECT_EQ(p.adaptingLuminance2, 47.0f);
    // This payload has room for one background only and takes side 1's 18, not side 2's 22. That
    // suits conditions already passed through CompareViewingConditions, which gives both sides the
    // same Yb when CIE 1994 has to adapt.
    EXPECT_EQ(p.backgroundLuminance, 18.0f);
    EXPECT_EQ(p.inputBits, 8);
    EXPECT_EQ(p.outputBits, 8);
    EXPECT_EQ(p.keepNeutral, 1u);
    checkMatrices(p.toXyz, p.fromXyz);
  }
  // CIECAM97s and CIECAM02 share one payload layout and differ only in element type, so the same
  // checks serve both.
  for (auto [method, type] : {std::pair{4u, ElementType::kCam97Convert},
                              std::pair{5u, ElementType::kCam02Convert}}) {
    SCOPED_TRACE(method);
    ViewingConditions d2 = c2;
    d2.adaptationMethod = method;
    auto list = NewList();
    int32_t index = 0;
    ASSERT_EQ(AppendAdaptationElements(list.get(), &index, kD50, kD65, &c1, &d2), ORX_OK);
    ASSERT_EQ(index, 1);
    ASSERT_EQ(list->elements[0].type, type);
    const CamConvertParams& p = list->elements[0].payload.camConvert;
    // Mode and keepNeutral are stored once for the pair. Side 1 has 1 and side 2 has 0 for both,
    // and the payload must hold 1.
    EXPECT_EQ(p.appearanceMode, 1u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p.white1[i], kD50[i]);
      EXPECT_EQ(p.white2[i], kD65[i]);
    }
    EXPECT_EQ(p.adaptationWeight1, 0.75f);
    EXPECT_EQ(p.adaptingLuminance1, 31.0f);
    EXPECT_EQ(p.backgroundLuminance1, 18.0f);
    EXPECT_EQ(p.surround1, 2u);
    EXPECT_EQ(p.adaptationWeight2, 0.5f);
    EXPECT_EQ(p.adaptingLuminance2, 47.0f);
    EXPECT_EQ(p.backgroundLuminance2, 22.0f);
    EXPECT_EQ(p.surround2, 3u);
    // The appearance conversions declare 11 bits each way, against 8 for the CIE 1994 element.
    EXPECT_EQ(p.inputBits, 11);
    EXPECT_EQ(p.outputBits, 11);
    EXPECT_EQ(p.keepNeutral, 1u);
    checkMatrices(p.toXyz, p.fromXyz);
  }
}

// Covers the calls that must leave the list untouched. No method succeeds even on a full list, so
// room is required only when there is something to append.
TEST(AdaptationElements, NothingFullOrRefused) {
  // A zero Y leaves no way to scale the private primaries to this white, and the call reports a
  // singular matrix.
  const float noLuminance[3] = {96.42f, 0.0f, 82.49f};
  struct Case {
    const char* name;
    uint32_t method;
    int32_t index;
    const float* white1;
    OrxStatus result;
  } cases[] = {
      {"no method appends nothing", 0, 5, kD50, ORX_OK},
      {"no method on a full list", 0, kMaxElements, kD50, ORX_OK},
      {"Bradford on a full list", 2, kMaxElements, kD50, ORX_ERR_LIST_FULL},
      {"CIE 1994 on a full list", 3, kMaxElements, kD50, ORX_ERR_LIST_FULL},
      {"CIECAM02 on a full list", 5, kMaxElements, kD50, ORX_ERR_LIST_FULL},
      {"method 6", 6, 0, kD50, ORX_ERR_UNSUPPORTED_VARIANT},
      {"a white without luminance", 2, 0, noLuminance, ORX_ERR_SINGULAR_MATRIX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = NewList();
    const ViewingConditions c1 = VC(c.method, 0, 30, 20, 1, 1, 0);
    int32_t index = c.index;
    EXPECT_EQ(AppendAdaptationElements(list.get(), &index, c.white1, kD65, &c1, &c1), c.result);
    // Holds for the successful rows as well, since those append nothing.
    EXPECT_EQ(index, c.index);
    for (uint32_t active : list->active) EXPECT_EQ(active, 0u);
    // The method 6 and zero-luminance rows aim at slot 0, so this catches a matrix entry written
    // before the call gave up.
    EXPECT_EQ(list->elements[0].payload.matrix.matrix[0], 0.0f);
  }
}
