// Connection-space joins: the elements of every pair of spaces with and without adaptation,
// checked element by element and as one product that carries white to white; and the preset
// matrices the joins are built from.
#include "xform/connection_join.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "profile/icc_layout.h"
#include "support/matrix3.h"
#include "xform/mapping.h"
#include "record/xform.h"

using namespace orx;

namespace {

using test::FromFloats;
using test::Identity;
using test::Inverse;
using test::M3;
using test::Mul;
using test::V3;

constexpr uint32_t kLab = icc::kSpaceLab;
constexpr uint32_t kXyz = icc::kSpaceXyz;
constexpr uint32_t kRgb = icc::kSpaceRgb;
constexpr uint32_t kQrgb = space::kPrivateRgb;

// Neither side is D50, so a private-RGB matrix beside the 'RGB ' side shows which white it
// was built for.
constexpr float kIlluminantA[3] = {109.85f, 100.0f, 35.58f};
constexpr float kD65[3] = {95.05f, 100.0f, 108.91f};
constexpr float kD50[3] = {96.42f, 100.0f, 82.49f};
// Differs from kD50 only in Y, 99.996 against 100. The exact comparisons of the CIE 1994 run can
// therefore tell the white of the 'RGB ' space from D50.
constexpr float kW50[3] = {96.42f, 99.996f, 82.49f};

// Row-major. Each row sums to one component of kW50 over 100: 0.4908 + 0.3494 + 0.1240 = 0.9642,
// 0.2538 + 0.6886 + 0.05756 = 0.99996 and 0.02235 + 0.09695 + 0.7056 = 0.8249. RGB (1, 1, 1) thus
// lands on that white, and a change to one entry moves it.
const double kRgbToXyz[9] = {0.4908,  0.3494,  0.1240,  0.2538, 0.6886,
                             0.05756, 0.02235, 0.09695, 0.7056};
// A rounded inverse of kRgbToXyz, not an exact one: it sends kW50 over 100 to about (1.0005,
// 0.9996, 1.0004).
const double kXyzToRgb[9] = {2.749,  -1.342, -0.3735, -1.018, 1.966,
                             0.01846, 0.0527, -0.2276, 1.427};

M3 FromDoubles(const double* d) {
  M3 r;
  for (int i = 0; i < 9; ++i) r.m[i] = d[i];
  return r;
}
V3 Unit() { return {{1, 1, 1}}; }
// Scales a white stored with Y near 100 to Y near 1: kD65 becomes (0.9505, 1, 1.0891).
V3 Percent(const float* w) { return {{w[0] / 100.0, w[1] / 100.0, w[2] / 100.0}}; }

void ExpectNear(const V3& actual, const V3& expected, double tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual.v[i], expected.v[i], tolerance) << "row " << i;
}

// How a white looks in each space at the matrix ends of a join: white-relative after LN and
// before NL, (1, 1, 1) in private RGB, XYZ with Y at 1, and 'RGB ' through the preset matrices.
V3 WhiteEntering(uint32_t space, const float* w) {
  if (space == kXyz) return Percent(w);
  // The RGB triple that the preset matrix sends to exactly this white. It is found by inverting
  // kRgbToXyz, because kXyzToRgb is off by up to about 5e-4 at its own white, as much as the
  // tolerance of the product check.
  if (space == kRgb) return Mul(Inverse(FromDoubles(kRgbToXyz)), Percent(w));
  return Unit();
}
V3 WhiteLeaving(uint32_t space, const float* w) {
  if (space == kXyz) return Percent(w);
  // Here the forward matrix is right, since XR is the last element of a join to 'RGB ' and holds
  // these same numbers.
  if (space == kRgb) return Mul(FromDoubles(kXyzToRgb), Percent(w));
  return Unit();
}

// ---- The cells of the join table ----

// Element marks: LN NL NP PN XP PX followed by the white (1, 2), RX4 RX5 XR, and A followed
// by its two whites (1, 2, or R for the white of the 'RGB ' space).
struct JoinCell {
  uint32_t from, to;
  // Marks in list order, separated by blanks. An empty string means that the join succeeds and
  // appends nothing.
  const char* same;
  int sameWhite;  // the white that the same-column cell carries to itself
  const char* adapt;
};

// The digit in a mark says which of the two white arguments an element must take. The same column
// is run with two different whites as well, so a join that picks the wrong argument fails: private
// RGB to Lab has to use white 2 in both PN2 and NL2, while Lab to private RGB uses white 1. In the
// adapted column the elements before A belong to the source white and those after it to the
// destination white.
const JoinCell kCells[] = {
    {kLab, kLab, "", 1, "LN1 NP1 A12 PN2 NL2"},
    {kLab, kQrgb, "LN1 NP1", 1, "LN1 NP1 A12 PX2 XP2"},
    {kLab, kRgb, "LN1 NP1 PX1 XR", 1, "LN1 NP1 A1R PX2 XR"},
    {kLab, kXyz, "LN1 NP1 PX1", 1, "LN1 NP1 A12 PX2"},
    {kQrgb, kLab, "PN2 NL2", 2, "PX1 XP1 A12 PN2 NL2"},
    {kQrgb, kQrgb, "", 1, "PX1 XP1 A12 PX2 XP2"},
    {kQrgb, kRgb, "PX1 XR", 1, "PX1 XP1 A1R PX2 XR"},
    {kQrgb, kXyz, "PX1 XP1 PX1", 1, "PX1 XP1 A12 PX2"},
    {kRgb, kLab, "RX4 XP2 PN2 NL2", 2, "RX4 XP1 AR2 PN2 NL2"},
    {kRgb, kQrgb, "RX5 XP2", 2, "RX5 XP1 AR2 PX2 XP2"},
    {kRgb, kRgb, "", 1, "RX5 XP1 ARR PX2 XR"},
    {kRgb, kXyz, "RX5", 1, "RX5 XP1 AR2 PX2"},
    {kXyz, kLab, "XP1 PN2 NL2", 1, "XP1 A12 PN2 NL2"},
    {kXyz, kQrgb, "XP2", 2, "XP1 A12 PX2 XP2"},
    {kXyz, kRgb, "XR", 1, "XP1 A1R PX2 XR"},
    {kXyz, kXyz, "", 1, "XP1 A12 PX2"},
};

// Extraction skips blanks and stops at the end of the text, so an empty list gives an empty
// vector.
std::vector<std::string> Marks(const char* list) {
  std::istringstream in(list);
  std::vector<std::string> marks;
  for (std::string mark; in >> mark;) marks.push_back(mark);
  return marks;
}

// Any character other than 1 and 2 gives kW50. That covers the R of the A marks; the last
// characters of RX4, RX5 and XR also end up here, but their branch does not use the white.
const float* WhiteOf(char c) { return c == '1' ? kIlluminantA : c == '2' ? kD65 : kW50; }

std::string SpaceName(uint32_t s) {
  return {char(s >> 24), char(s >> 16), char(s >> 8), char(s)};
}

// Checks one element against its mark; the matrix elements multiply into *product.
void ExpectElement(const MappingElement& e, const std::string& mark, M3* product) {
  SCOPED_TRACE(mark);
  const float* w = WhiteOf(mark.back());
  if (mark.rfind("LN", 0) == 0 || mark.rfind("NL", 0) == 0) {
    // The Lab side runs at 8 bits and the XYZ side at 11, so the direction swaps the two
    // precisions.
    const bool toLab = mark[0] == 'N';
    EXPECT_EQ(e.type, toLab ? ElementType::kXyzToLabNorm : ElementType::kLabToXyzNorm);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e.payload.whitePoint.white[i], w[i]);
    EXPECT_EQ(e.payload.whitePoint.inputBits, toLab ? 11 : 8);
    EXPECT_EQ(e.payload.whitePoint.outputBits, toLab ? 8 : 11);
    // These elements are not matrices and leave *product as it is. The product still carries white
    // to white because WhiteEntering and WhiteLeaving give the values on the matrix side of them.
    return;
  }
  // A failed ASSERT leaves only this helper: the caller goes on with the next mark, and the
  // product then lacks this element.
  ASSERT_EQ(e.type, ElementType::kMatrix);
  const MatrixPayload& p = e.payload.matrix;
  // Later elements multiply from the left. After XP1, A12 and PX2 the product is PX2 * A12 * XP1,
  // which applies them to a column vector in list order.
  const M3 m = FromFloats(p.matrix);
  *product = Mul(m, *product);
  if (mark[0] == 'A') {
    // Bradford: the whites show in the product only; the CIE 1994 run checks them.
    EXPECT_EQ(p.encoding, kMatrixPlain);
    EXPECT_EQ(p.connectionSubtype, 0);
    return;
  }
  EXPECT_EQ(p.encoding, kMatrixPlainAdjustable);
  EXPECT_EQ(p.dataVersion, ORX_INTERFACE_VERSION);
  EXPECT_EQ(p.gamma[0], -1.0f);
  EXPECT_EQ(p.curvePrecision, 11);
  // The defaults hold for the XP, PX, NP and PN marks, which take and give 11 bits. Only the
  // branch for the fixed 'RGB ' matrices changes the precisions.
  uint16_t subtype = 0, in = 11, out = 11;
  if (mark == "RX4" || mark == "RX5" || mark == "XR") {
    const double* preset = mark == "XR" ? kXyzToRgb : kRgbToXyz;
    // The payload holds floats, so the preset is narrowed first; comparing 0.4908f with the double
    // 0.4908 would fail.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p.matrix[i], static_cast<float>(preset[i])) << i;
    // RX4 and RX5 hold the same matrix and differ only in subtype and output precision: 4 goes
    // from 8 to 8 bits, 5 from 8 to 11.
    subtype = mark == "RX4" ? 4 : mark == "RX5" ? 5 : 6;
    in = mark == "XR" ? 11 : 8;
    out = mark == "RX5" ? 11 : 8;
  } else if (mark.rfind("XP", 0) == 0) {
    // XP and PX share subtype 1, so the subtype cannot show the direction. The way the white is
    // carried does: XP takes the white to (1, 1, 1), PX takes (1, 1, 1) to the white.
    subtype = 1;
    ExpectNear(Mul(m, Percent(w)), Unit(), 1e-5);
  } else if (mark.rfind("PX", 0) == 0) {
    subtype = 1;
    ExpectNear(Mul(m, Unit()), Percent(w), 1e-5);
  } else {
    subtype = mark[0] == 'N' ? 3 : 2;
    // Both directions leave (1, 1, 1) in place whatever the white is, so the matrix check below
    // cannot reveal a wrong white. The stored copy can.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.white[i], w[i]);
    ExpectNear(Mul(m, Unit()), Unit(), 1e-5);
  }
  EXPECT_EQ(p.connectionSubtype, subtype);
  EXPECT_EQ(p.inputPrecision, in);
  EXPECT_EQ(p.outputPrecision, out);
}

// The index goes in as the first slot to fill and comes out as the slot after the last element
// appended.
struct JoinRun {
  std::unique_ptr<ElementList> list = std::make_unique<ElementList>();
  int32_t index;
  OrxStatus status;
};

// The viewing conditions are taken by value because the join may write a method back through its
// pointers. The shared constants stay unchanged for the next run.
JoinRun Join(uint32_t from, uint32_t to, const float* w1, const float* w2,
             ViewingConditions c1, ViewingConditions c2, int32_t index = 2,
             uint32_t method1 = kMethodMatrixTrc, uint32_t method2 = kMethodMatrixTrc,
             uint32_t flags = 0) {
  JoinRun run;
  run.index = index;
  run.status = AppendPcsConnectionElements(run.list.get(), &run.index, from, to, w1, w2, &c1,
                                           &c2, method1, method2, flags);
  return run;
}

// A byte copy, so that whole lists compare with memcmp.
std::unique_ptr<ElementList> Snapshot(const ElementList& list) {
  // Copying bytes also copies padding, which an ordinary assignment need not preserve, so a later
  // memcmp sees only real writes.
  auto copy = std::make_unique<ElementList>();
  std::memcpy(static_cast<void*>(copy.get()), &list, sizeof list);
  return copy;
}

// The first number selects the adaptation: 2 gives a Bradford matrix, 3 a CIE 1994 element. The
// two constants are otherwise equal, so switching between them changes only the A element of a
// join.
constexpr ViewingConditions kBradford = {2, 0, 0.0f, 0.0f, 1, 1.0f, 0};
constexpr ViewingConditions kCie94 = {3, 0, 0.0f, 0.0f, 1, 1.0f, 0};

}  // namespace

TEST(ConnectionJoin, EveryPairOfSpacesSameAndAdapted) {
  // Starting above 0 shows that the join appends at the given index and leaves the first slot
  // alone.
  constexpr int32_t kFirst = 2;
  for (const JoinCell& cell : kCells) {
    for (bool adapt : {false, true}) {
      SCOPED_TRACE(SpaceName(cell.from) + " to " + SpaceName(cell.to) +
                   (adapt ? ", adapted" : ", same"));
      const std::vector<std::string> marks = Marks(adapt ? cell.adapt : cell.same);
      // Whites 3 or more apart with no method and flag 8 clear: refused, so no adaptation.
      const ViewingConditions c = adapt ? kBradford : kDefaultViewingConditions;
      JoinRun run = Join(cell.from, cell.to, kIlluminantA, kD65, c, c, kFirst);
      ASSERT_EQ(run.status, ORX_OK);
      ASSERT_EQ(run.index, kFirst + static_cast<int32_t>(marks.size()));
      EXPECT_EQ(run.list->elements[0].type, ElementType::kMatrix);
      EXPECT_EQ(run.list->elements[0].payload.matrix.matrix[0], 0.0f);

      M3 product = Identity();
      for (size_t i = 0; i < marks.size(); ++i) {
        const MappingElement& e = run.list->elements[kFirst + i];
        ExpectElement(e, marks[i], &product);
        // Only the first element of a join from XYZ carries the marker. In XYZ to XYZ adapted, XP1
        // has 0xFFFF while A12 and PX2 have 0.
        const bool marked = cell.from == kXyz && i == 0;
        if (e.type == ElementType::kMatrix) {
          EXPECT_EQ(e.payload.matrix.connectionMarker, marked ? 0xFFFF : 0) << marks[i];
        }
      }
      // Only a space joined to itself without adaptation has no marks; there is no product to
      // check then.
      if (marks.empty()) continue;
      // Without adaptation one white goes in and the same white comes out, although Join was given
      // two. sameWhite 2 becomes the character '2' and so kD65.
      const float* in = adapt ? kIlluminantA : WhiteOf(char('0' + cell.sameWhite));
      const float* out = adapt ? kD65 : in;
      ExpectNear(Mul(product, WhiteEntering(cell.from, in)), WhiteLeaving(cell.to, out), 5e-4);

      if (!adapt) continue;
      // The same cell with CIE 1994 in place of Bradford names the whites it adapts between.
      JoinRun cie = Join(cell.from, cell.to, kIlluminantA, kD65, kCie94, kCie94, kFirst);
      ASSERT_EQ(cie.status, ORX_OK);
      // Equal lengths let the marks of the Bradford run index this list too.
      ASSERT_EQ(cie.index, run.index);
      for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i][0] != 'A') continue;
        const MappingElement& e = cie.list->elements[kFirst + i];
        ASSERT_EQ(e.type, ElementType::kCie94Adaptation);
        for (int k = 0; k < 3; ++k) {
          // For A1R the element must hold illuminant A and kW50. For ARR both are kW50, and the
          // element is still there.
          EXPECT_EQ(e.payload.cie94.white1[k], WhiteOf(marks[i][1])[k]);
          EXPECT_EQ(e.payload.cie94.white2[k], WhiteOf(marks[i][2])[k]);
        }
      }
    }
  }
}

TEST(ConnectionJoin, NoMethodBetweenDistinctWhitesWithFlag8AdaptsByCie94) {
  const float farWhite[3] = {96.42f, 100.0f, 85.49f};  // 3.0 from D50
  ViewingConditions c1 = kDefaultViewingConditions, c2 = kDefaultViewingConditions;
  auto list = std::make_unique<ElementList>();
  int32_t index = 0;
  ASSERT_EQ(AppendPcsConnectionElements(list.get(), &index, kLab, kLab, kD50, farWhite, &c1,
                                        &c2, kMethodMatrixTrc, kMethodLut, kXformPrivateWhites),
            ORX_OK);
  // The five elements of the adapted Lab to Lab cell, so slot 2 is the adaptation.
  ASSERT_EQ(index, 5);
  // The method chosen in place of none is written back to the conditions of both sides.
  EXPECT_EQ(c1.adaptationMethod, 3u);
  EXPECT_EQ(c2.adaptationMethod, 3u);
  ASSERT_EQ(list->elements[2].type, ElementType::kCie94Adaptation);
  const Cie94Params& p = list->elements[2].payload.cie94;
  EXPECT_EQ(p.adaptingLuminance1, 63.661976f);
  EXPECT_EQ(p.adaptingLuminance2, 63.661976f);
  EXPECT_EQ(p.backgroundLuminance, 100.0f);
  EXPECT_EQ(p.keepNeutral, 1u);
}

TEST(ConnectionJoin, AppearanceLuminancesByMethodOfEachSide) {
  // A matrix/TRC side before a lookup-table side, neither with a luminance: the luminances
  // differ, so equal whites still adapt.
  const ViewingConditions c = {5, 0, 0.0f, 0.0f, 1, 1.0f, 0};
  // The second case swaps the roles, so a luminance tied to the position of a side instead of its
  // method would fail.
  for (auto [method1, method2, la1, la2] :
       {std::tuple{kMethodMatrixTrc, kMethodLut, 16.0f, 47.746483f},
        std::tuple{kMethodPrivateSequence, kMethodGrayCurve, 47.746483f, 16.0f}}) {
    JoinRun run = Join(kLab, kXyz, kD50, kD50, c, c, 0, method1, method2);
    ASSERT_EQ(run.status, ORX_OK);
    // As in the adapted Lab to XYZ cell: two elements lead into private RGB, slot 2 converts and
    // one leads out.
    ASSERT_EQ(run.index, 4);
    ASSERT_EQ(run.list->elements[2].type, ElementType::kCam02Convert);
    const CamConvertParams& p = run.list->elements[2].payload.camConvert;
    EXPECT_EQ(p.adaptingLuminance1, la1);
    // The surround follows the luminance on each side: 16 goes with 2, the higher value with 1.
    EXPECT_EQ(p.surround1, la1 == 16.0f ? 2u : 1u);
    EXPECT_EQ(p.adaptingLuminance2, la2);
    EXPECT_EQ(p.surround2, la2 == 16.0f ? 2u : 1u);
    EXPECT_EQ(p.backgroundLuminance1, 20.0f);
    EXPECT_EQ(p.inputBits, 11);
  }
}

TEST(ConnectionJoin, RefusedSpacesAndFullListsLeaveIndexAndListAlone) {
  struct Case {
    const char* name;
    uint32_t from, to;
    ViewingConditions conditions;
    int32_t index;
    OrxStatus result;
  } cases[] = {
      {"CMYK from", icc::kSpaceCmyk, kLab, kBradford, 0, ORX_ERR_UNSUPPORTED_VARIANT},
      {"CMYK to", kXyz, icc::kSpaceCmyk, kBradford, 0, ORX_ERR_UNSUPPORTED_VARIANT},
      {"full list", kXyz, kLab, kDefaultViewingConditions, kMaxElements, ORX_ERR_LIST_FULL},
      {"full list, adapting", kLab, kLab, kBradford, kMaxElements, ORX_ERR_LIST_FULL},
      {"room for two of five", kQrgb, kQrgb, kBradford, kMaxElements - 2, ORX_ERR_LIST_FULL},
      {"room for two of three", kXyz, kLab, kDefaultViewingConditions, kMaxElements - 2,
       ORX_ERR_LIST_FULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = std::make_unique<ElementList>();
    // A pattern that is not zero makes a stray clearing of these words show up.
    for (uint32_t& a : list->active) a = 0xA5A5A5A5u;
    list->count = 7;
    auto before = Snapshot(*list);
    int32_t index = c.index;
    ViewingConditions c1 = c.conditions, c2 = c.conditions;
    EXPECT_EQ(AppendPcsConnectionElements(list.get(), &index, c.from, c.to, kD50, kD65, &c1,
                                          &c2, kMethodMatrixTrc, kMethodMatrixTrc, 0),
              c.result);
    // Also where two elements fitted before the list ran out: the index must return to its value
    // on entry, not stay at the limit.
    EXPECT_EQ(index, c.index);
    // Nothing beyond the element array; below the limit only the slots of the failed call.
    EXPECT_EQ(std::memcmp(list->active, before->active, sizeof list->active), 0);
    EXPECT_EQ(list->count, 7);
    // Index 0 occurs only in the CMYK cases. The spaces are refused before any element is written,
    // even when the source side is a valid XYZ.
    if (c.index == 0) {
      EXPECT_EQ(std::memcmp(list->elements, before->elements, sizeof list->elements), 0);
    }
  }
}

TEST(ConnectionPreset, PrivateRgbAndWhiteRelativeXyz) {
  auto list = std::make_unique<ElementList>();
  int32_t index = 0;
  // The subtype is an input that the call reads from the slot at the index, so it has to be set
  // before the call.
  list->elements[0].payload.matrix.connectionSubtype = 2;
  ASSERT_EQ(AppendConnectionPresetElement(list.get(), &index, nullptr, kD65, 0, nullptr),
            ORX_OK);
  // The first call moved the index to 1, so the next subtype goes into that slot. The white now
  // stands in the first white argument, and the second is null.
  list->elements[1].payload.matrix.connectionSubtype = 3;
  ASSERT_EQ(AppendConnectionPresetElement(list.get(), &index, kD65, nullptr, 0, nullptr),
            ORX_OK);
  ASSERT_EQ(index, 2);
  const MatrixPayload& toNorm = list->elements[0].payload.matrix;
  const MatrixPayload& fromNorm = list->elements[1].payload.matrix;
  EXPECT_EQ(toNorm.connectionSubtype, 2);
  EXPECT_EQ(fromNorm.connectionSubtype, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(toNorm.white[i], kD65[i]);
    EXPECT_EQ(fromNorm.white[i], kD65[i]);
  }
  ExpectNear(Mul(FromFloats(toNorm.matrix), Unit()), Unit(), 1e-5);
  // With one white the two undo each other.
  const M3 roundTrip = Mul(FromFloats(fromNorm.matrix), FromFloats(toNorm.matrix));
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(roundTrip.m[i], Identity().m[i], 1e-5) << i;
  // Not the identity itself: a pure primary of private RGB is no white-relative axis.
  EXPECT_GT(std::abs(toNorm.matrix[1]), 0.01f);
}

TEST(ConnectionPreset, GivenMatricesWithTheirPrecisions) {
  // These nine values form a singular matrix (row 1 + row 3 = 2 * row 2). Its acceptance for all
  // three subtypes shows that a given matrix is copied as it stands and not inverted.
  const float given[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    uint16_t subtype, in, out;
  } cases[] = {{4, 8, 8}, {5, 8, 11}, {6, 11, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtype);
    auto list = std::make_unique<ElementList>();
    // The reference stays on slot 4 during the call, so the checks below read what the call left
    // there.
    MatrixPayload& p = list->elements[4].payload.matrix;
    p.offset[0] = 7.0f;  // left by an earlier failed call: the preset starts afresh
    p.connectionMarker = 0xFFFF;
    p.connectionSubtype = c.subtype;
    list->elements[4].type = ElementType::kCurveTables;
    int32_t index = 4;
    ASSERT_EQ(AppendConnectionPresetElement(list.get(), &index, nullptr, nullptr, 0, given),
              ORX_OK);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(list->elements[4].type, ElementType::kMatrix);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p.matrix[i], given[i]);
    EXPECT_EQ(p.inputPrecision, c.in);
    EXPECT_EQ(p.outputPrecision, c.out);
    EXPECT_EQ(p.curvePrecision, 11);
    EXPECT_EQ(p.encoding, kMatrixPlainAdjustable);
    EXPECT_EQ(p.pendingScale, 0u);
    EXPECT_EQ(p.dataVersion, ORX_INTERFACE_VERSION);
    for (float g : p.gamma) EXPECT_EQ(g, -1.0f);
    EXPECT_EQ(p.curveTable, nullptr);
    EXPECT_EQ(p.offset[0], 0.0f);
    EXPECT_EQ(p.connectionMarker, 0);
    // The subtype survives while the offset and the marker around it are reset.
    EXPECT_EQ(p.connectionSubtype, c.subtype);
  }
}

TEST(ConnectionPreset, FullListUnknownSubtypeAndWhiteWithoutLuminance) {
  const float noLuminance[3] = {96.42f, 0.0f, 82.49f};
  struct Case {
    const char* name;
    uint16_t subtype;
    int32_t index;
    const float* white;
    OrxStatus result;
  } cases[] = {
      {"full list", 2, kMaxElements, kD65, ORX_ERR_LIST_FULL},
      {"negative index", 2, -1, kD65, ORX_ERR_LIST_FULL},
      {"no subtype", 0, 0, kD65, ORX_ERR_UNSUPPORTED_VARIANT},
      {"subtype 7", 7, 0, kD65, ORX_ERR_UNSUPPORTED_VARIANT},
      {"white without luminance", 1, 0, noLuminance, ORX_ERR_SINGULAR_MATRIX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = std::make_unique<ElementList>();
    // An index of -1 or kMaxElements has no slot to hold a subtype, and writing one would run
    // outside the array.
    if (c.index >= 0 && c.index < kMaxElements) {
      list->elements[c.index].payload.matrix.connectionSubtype = c.subtype;
    }
    auto before = Snapshot(*list);
    int32_t index = c.index;
    EXPECT_EQ(AppendConnectionPresetElement(list.get(), &index, c.white, c.white, 0, nullptr),
              c.result);
    EXPECT_EQ(index, c.index);
    // The whole list is compared, so a refused preset may not even change the type of its slot.
    EXPECT_EQ(std::memcmp(list.get(), before.get(), sizeof(ElementList)), 0);
  }
}
