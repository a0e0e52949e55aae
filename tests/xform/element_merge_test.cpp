// The neighbour passes on element lists written in a small notation, one element per comma:
//   M / G        matrix of type 0 / 22: "in>out", e<encoding>, p<pending scale>, mk (connection
//                marker), ft (follows a table), sub<subtype>, v<data version>, x (not an
//                identity), near (an identity within 1e-6), off / tiny (an offset of 0.01 /
//                1e-7); printed also: c<curve precision> for a folded table, k<kind> for folded
//                parametric curves
//   C4 / C12     curve tables: "in>out", n<channels> (3 when absent), xyz (XYZ output), and the
//                table: id (entry k = k), lin (k scaled to the output bits), sid (identity at
//                entry 0 and every sixteenth, not between), t (a power curve)
//   P            parametric curves: "in>out", n<channels>, k<type> / ki<type> (inverse)
//   L1 / L13     lookup tables: "in>out", n<inputs>
//   T<type>      any other type; T18 with m<mode>, T23 with "in>out"
// A leading '-' marks a dropped element (printed as "-"); "XYZ> " before the list and " >XYZ"
// after it make the list's input or output space 'XYZ '.
#include "xform/element_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frame/context.h"
#include "profile/icc_layout.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using namespace orx::test;

namespace {

// Runs the list passes on element lists written as text and compares the text of the result.
// MakeList parses a notation string into a list with real curve tables, a pass changes the list,
// and Describe prints it back; RunCases ties these together and then checks that freeing the list
// leaves no live block. Merge, Fold and Optimise wrap the three passes in one signature so that a
// single runner serves them. Where text is too coarse, as for table entries, matrix products or
// moved pointers, the tests read the payloads directly.
constexpr float kSampleMatrix[9] = {0.5f, 0.25f, 0.125f, 0.2f, 0.6f, 0.1f, 0.05f, 0.1f, 0.9f};
// 0x23333 is 144179, and 144179 / 65536 is just under 2.2, so expected values are computed from
// this constant rather than from 2.2.
constexpr uint32_t kGamma22 = 0x23333;  // 2.2 in 16.16
constexpr uint32_t kGamma1 = 0x10000;

uint64_t Entries(uint16_t bits) { return uint64_t{1} << bits; }

// ---- The notation -------------------------------------------------------------------------

struct ElementText {
  std::string kind;
  bool dropped = false;
  int in = 8, out = 8, channels = 3;
  std::vector<std::string> fields;
  bool Has(const std::string& f) const {
    for (const std::string& s : fields) {
      if (s == f) return true;
    }
    return false;
  }
  // The number after a field's prefix, or fallback.
  int Number(const std::string& prefix, int fallback) const {
    // The digit after the prefix keeps similar fields apart: n does not match near, and k does not
    // match ki3. The length is tested first so that this character exists.
    for (const std::string& s : fields) {
      if (s.size() > prefix.size() && s.compare(0, prefix.size(), prefix) == 0 &&
          std::isdigit(static_cast<unsigned char>(s[prefix.size()]))) {
        return std::stoi(s.substr(prefix.size()));
      }
    }
    return fallback;
  }
};

ElementText ParseElement(const std::string& text) {
  ElementText e;
  std::istringstream words(text);
  words >> e.kind;
  if (!e.kind.empty() && e.kind[0] == '-') {
    e.dropped = true;
    e.kind.erase(0, 1);
  }
  for (std::string w; words >> w;) {
    int a = 0, b = 0;
    char tail = 0;
    // The extra %c catches trailing characters: 8>11 converts two items and is taken, 8>11x
    // converts three and goes to fields.
    if (std::sscanf(w.c_str(), "%d>%d%c", &a, &b, &tail) == 2) {
      e.in = a;
      e.out = b;
    } else {
      e.fields.push_back(w);
    }
  }
  e.channels = e.Number("n", 3);
  return e;
}

uint16_t CurveType(const ElementText& e) {
  // ki is looked up first, with -1 for absent so that ki0 still counts as inverse. ki3 gives
  // kInverseCurve | 3, k1 gives 1, and neither gives 0.
  const int inverse = e.Number("ki", -1);
  return inverse >= 0 ? static_cast<uint16_t>(kInverseCurve | inverse)
                      : static_cast<uint16_t>(e.Number("k", 0));
}

void FillCurve(uint16_t* table, const ElementText& e) {
  const uint64_t n = Entries(static_cast<uint16_t>(e.in));
  const double top = std::ldexp(1.0, e.out) - 1.0;
  for (int c = 0; c < e.channels; ++c) {
    uint16_t* curve = table + c * n;
    for (uint64_t k = 0; k < n; ++k) {
      if (e.Has("id") || e.Has("sid")) {
        curve[k] = static_cast<uint16_t>(k);
      } else if (e.Has("lin")) {
        // Needs out >= in. For 8>11 the shift is 3, so entry 255 becomes 2040, not 2047.
        curve[k] = static_cast<uint16_t>(k << (e.out - e.in));
      } else {
        // Divides by n - 1, so the last entry reaches top, unlike GammaEntry, which divides by the
        // full power of two.
        curve[k] = static_cast<uint16_t>(std::lround(std::pow(k / double(n - 1), 2.2) * top));
      }
    }
    // With 256 entries the samples are 0, 15, 31 and so on to 255. Entry 1 lies between them, so
    // this change escapes a sampled check but not a full one.
    if (e.Has("sid") && n > 2) curve[1] = 2;
  }
}

// Null (and nothing left allocated) when an allocation fails.
ElementList* MakeList(Context* context, std::string notation) {
  // The holder frees a half-built list on the early return below; release at the end passes
  // ownership to the caller.
  ElementListHolder holder(context, NewElementList(context));
  if (!holder) return nullptr;
  ElementList& list = *holder.get();
  // The space markers have to go before the split at commas, or XYZ> would be taken for an element
  // kind.
  if (notation.compare(0, 5, "XYZ> ") == 0) {
    list.inputSpace = icc::kSpaceXyz;
    notation.erase(0, 5);
  }
  const std::string xyzEnd = " >XYZ";
  if (notation.size() >= xyzEnd.size() &&
      notation.compare(notation.size() - xyzEnd.size(), xyzEnd.size(), xyzEnd) == 0) {
    list.outputSpace = icc::kSpaceXyz;
    notation.erase(notation.size() - xyzEnd.size());
  }
  std::stringstream all(notation);
  for (std::string text; std::getline(all, text, ',');) {
    const ElementText e = ParseElement(text);
    // Count and active state are set before a table is allocated, so the tables of earlier
    // elements are within the clean-up's reach if a later allocation fails.
    const int32_t i = list.count++;
    MappingElement& element = list.elements[i];
    list.active[i] = e.dropped ? kElementDropped : kElementActive;
    ElementPayload& p = element.payload;
    const auto in = static_cast<uint16_t>(e.in), out = static_cast<uint16_t>(e.out);
    if (e.kind == "M" || e.kind == "G") {
      element.type = e.kind == "M" ? ElementType::kMatrix : ElementType::kMatrixGamut;
      MatrixPayload& m = p.matrix;
      // Indices 0, 4 and 8 are the diagonal. near then puts 5e-7 beside it, below the 1e-6
      // tolerance.
      for (int k = 0; k < 9; ++k) m.matrix[k] = k % 4 == 0 ? 1.0f : 0.0f;
      if (e.Has("x")) std::copy(kSampleMatrix, kSampleMatrix + 9, m.matrix);
      if (e.Has("near")) m.matrix[1] = 5e-7f;
      if (e.Has("off")) m.offset[2] = 0.01f;
      if (e.Has("tiny")) m.offset[2] = 1e-7f;
      for (float& g : m.gamma) g = -1.0f;
      m.inputPrecision = in;
      m.outputPrecision = out;
      m.encoding = static_cast<uint32_t>(e.Number("e", 0));
      m.pendingScale = static_cast<uint32_t>(e.Number("p", 0));
      m.connectionMarker = e.Has("mk") ? 0xFFFF : 0;
      m.followsTable = e.Has("ft") ? 1 : 0;
      m.connectionSubtype = static_cast<uint16_t>(e.Number("sub", 0));
      m.dataVersion = static_cast<uint32_t>(e.Number("v", 0));
    } else if (e.kind == "C4" || e.kind == "C12") {
      element.type = e.kind == "C4" ? ElementType::kCurveTables : ElementType::kCurveTablesBits;
      CurveTablePayload& c = p.curves;
      c.inputBits = in;
      c.outputBits = out;
      c.channels = static_cast<uint16_t>(e.channels);
      c.xyzOutput = e.Has("xyz") ? 1 : 0;
      c.entries = static_cast<uint32_t>(Entries(in));
      c.bytesPerEntry = 2;
      // The clean-up passes over dropped elements, so a table given to one here would stay
      // allocated and fail the block count in RunCases.
      if (!e.dropped) {
        c.table = Allocate(context, 2 * Entries(in) * c.channels);
        if (c.table == nullptr) return nullptr;
        FillCurve(static_cast<uint16_t*>(c.table), e);
      }
    } else if (e.kind == "P") {
      element.type = ElementType::kParametricCurves;
      ParametricCurvesParams& c = p.parametric;
      c.inputBits = in;
      c.outputBits = out;
      c.channels = static_cast<uint16_t>(e.channels);
      for (int k = 0; k < 10; ++k) {
        c.gamma[k] = 2.2f + 0.1f * k;
        c.curveType[k] = CurveType(e);
        for (int j = 0; j < 6; ++j) c.params[k][j] = 0.5f * j + k;
      }
    } else if (e.kind == "L1" || e.kind == "L13") {
      element.type = e.kind == "L1" ? ElementType::kClut8 : ElementType::kClut16;
      p.clut.inputBits = in;
      p.clut.outputBits = out;
      p.clut.inputs = static_cast<uint16_t>(e.channels);
      p.clut.outputs = 3;
    } else if (e.kind.size() > 1 && e.kind[0] == 'T') {
      element.type = static_cast<ElementType>(std::stoi(e.kind.substr(1)));
      if (element.type == ElementType::kGrayConversion) {
        p.gray.mode = static_cast<uint32_t>(e.Number("m", 0));
      } else if (element.type == ElementType::kCie94Adaptation) {
        p.cie94.inputBits = in;
        p.cie94.outputBits = out;
      }
    } else {
      ADD_FAILURE() << "unknown element \"" << text << "\"";
    }
  }
  return holder.release();
}

// For 256 entries, s * n / 16 - 1 gives 15, 31 and so on to 255; entry 0 is tested apart. Below 16
// entries the loop does not run and entry 0 decides alone.
bool IsSampledIdentity(const uint16_t* curve, uint64_t n) {
  if (curve[0] != 0) return false;
  for (uint64_t s = 1; n >= 16 && s <= 16; ++s) {
    if (curve[s * n / 16 - 1] != s * n / 16 - 1) return false;
  }
  return true;
}

std::string DescribeCurveTable(const CurveTablePayload& c) {
  if (c.table == nullptr) return "null";
  const auto* t = static_cast<const uint16_t*>(c.table);
  const uint64_t n = Entries(c.inputBits);
  // lin starts false when the output has fewer bits, and the && below then keeps the shift by a
  // negative count from being evaluated.
  bool id = true, lin = c.outputBits >= c.inputBits, sid = true;
  for (uint64_t ch = 0; ch < c.channels; ++ch) {
    for (uint64_t k = 0; k < n; ++k) {
      id = id && t[ch * n + k] == k;
      lin = lin && t[ch * n + k] == k << (c.outputBits - c.inputBits);
    }
    sid = sid && IsSampledIdentity(t + ch * n, n);
  }
  // The order matters: with equal precisions id and lin describe the same table, and a full
  // identity also passes the sampled test. t says no more than that none of the others fits.
  return id ? "id" : lin ? "lin" : sid ? "sid" : "t";
}

std::string Kind(uint16_t type) {
  std::ostringstream s;
  if ((type & kInverseCurve) != 0) {
    s << "ki" << (type & ~kInverseCurve);
  } else {
    s << 'k' << type;
  }
  return s.str();
}

std::string DescribeElement(const MappingElement& element) {
  const ElementPayload& p = element.payload;
  std::ostringstream s;
  switch (element.type) {
    case ElementType::kMatrix:
    case ElementType::kMatrixGamut: {
      const MatrixPayload& m = p.matrix;
      s << (element.type == ElementType::kMatrix ? "M " : "G ") << m.inputPrecision << '>'
        << m.outputPrecision << " e" << m.encoding;
      // Optional fields print in a fixed order, whatever order the input used: M 8>8 e0 x mk sub2
      // comes back as M 8>8 e0 mk sub2 x. Expected strings must follow this order.
      if (m.pendingScale != 0) s << " p" << m.pendingScale;
      if (m.connectionMarker == 0xFFFF) s << " mk";
      if (m.followsTable != 0) s << " ft";
      if (m.connectionSubtype != 0) s << " sub" << m.connectionSubtype;
      if (m.dataVersion != 0) s << " v" << m.dataVersion;
      float matrixOff = 0.0f, offset = 0.0f;
      for (int k = 0; k < 9; ++k) {
        matrixOff = std::max(matrixOff, std::fabs(m.matrix[k] - (k % 4 == 0 ? 1.0f : 0.0f)));
      }
      for (float o : m.offset) offset = std::max(offset, std::fabs(o));
      if (matrixOff > 1e-6f) s << " x";
      if (matrixOff > 0.0f && matrixOff <= 1e-6f) s << " near";
      if (offset > 1e-6f) s << " off";
      if (offset > 0.0f && offset <= 1e-6f) s << " tiny";
      if (m.curveTable != nullptr) s << " c" << m.curvePrecision;
      // The first curve stands for the three. k0 is printed here, while an element of parametric
      // curves leaves type 0 out.
      if (m.gamma[0] > 0.0f) s << ' ' << Kind(m.curveKind[0]);
      break;
    }
    case ElementType::kCurveTables:
    case ElementType::kCurveTablesBits: {
      const CurveTablePayload& c = p.curves;
      s << (element.type == ElementType::kCurveTables ? "C4 " : "C12 ") << c.inputBits << '>'
        << c.outputBits;
      if (c.channels != 3) s << " n" << c.channels;
      if (c.xyzOutput == 1) s << " xyz";
      s << ' ' << DescribeCurveTable(c);
      break;
    }
    case ElementType::kParametricCurves:
      s << "P " << p.parametric.inputBits << '>' << p.parametric.outputBits;
      if (p.parametric.channels != 3) s << " n" << p.parametric.channels;
      if (p.parametric.curveType[0] != 0) s << ' ' << Kind(p.parametric.curveType[0]);
      break;
    case ElementType::kClut8:
    case ElementType::kClut16:
      s << (element.type == ElementType::kClut8 ? "L1 " : "L13 ") << p.clut.inputBits << '>'
        << p.clut.outputBits;
      if (p.clut.inputs != 3) s << " n" << p.clut.inputs;
      break;
    default:
      s << 'T' << static_cast<uint32_t>(element.type);
      if (element.type == ElementType::kGrayConversion) s << " m" << p.gray.mode;
      if (element.type == ElementType::kCie94Adaptation) {
        s << ' ' << p.cie94.inputBits << '>' << p.cie94.outputBits;
      }
  }
  return s.str();
}

std::string Describe(const ElementList& list) {
  std::string s = list.inputSpace == icc::kSpaceXyz ? "XYZ> " : "";
  for (int32_t i = 0; i < list.count; ++i) {
    if (i > 0) s += ", ";
    s += list.active[i] == kElementDropped ? "-" : DescribeElement(list.elements[i]);
  }
  if (list.outputSpace == icc::kSpaceXyz) s += " >XYZ";
  return s;
}

// ---- Running a pass over a table of cases -------------------------------------------------

using Pass = std::function<OrxStatus(Context*, ElementList*)>;

// One list before and after a pass. after is compared for failing statuses too, so it pins what a
// failure leaves behind.
struct Case {
  const char* before;
  const char* after;
  OrxStatus status = ORX_OK;
};

void RunCases(const Pass& pass, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    TestContext context;
    ElementList* list = MakeList(context, c.before);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(pass(context, list), c.status);
    EXPECT_EQ(Describe(*list), c.after);
    FreeElementList(context, list);
    EXPECT_EQ(context.liveBlocks(), 0u) << "a dropped element kept a table";
  }
}

Pass Merge(uint32_t flags) {
  return [flags](Context* c, ElementList* l) { return MergeAdjacentElements(c, l, flags); };
}

ProfileMapping DirectRgbMapping(uint32_t gamma) {
  ProfileMapping m{};
  m.directRgbFlag = 1;
  m.directRgbGamma = gamma;
  return m;
}

Pass Fold(uint32_t gamma, uint16_t count = 1, uint32_t flags = 0, uint32_t directFlag = 1) {
  return [=](Context* c, ElementList* l) {
    // m is built inside the call, so the pointers stay valid while the pass runs. Both slots point
    // to it, which lets count be 0, 1 or 2.
    ProfileMapping m = DirectRgbMapping(gamma);
    m.directRgbFlag = directFlag;
    const ProfileMapping* mappings[2] = {&m, &m};
    return FoldDirectRgbGamma(c, l, mappings, count, flags);
  };
}

// trunc(pow(k / 2^in, g) x 2^out + 0.5), limited to 2^out - 1.
uint16_t GammaEntry(uint64_t k, int in, int out, double g) {
  // Both scales are full powers of two. At 8 bits and gamma 2.2, entry 255 gives 253.8, and adding
  // 0.5 and truncating makes 254; at gamma 0.25 it gives 256, which the limit brings down to 255.
  const double v = std::floor(std::pow(k / std::ldexp(1.0, in), g) * std::ldexp(1.0, out) + 0.5);
  return static_cast<uint16_t>(std::min(v, std::ldexp(1.0, out) - 1.0));
}

// ---- BuildGammaCurveTable -----------------------------------------------------------------

TEST(BuildGammaCurveTable, EntriesOfEveryChannel) {
  struct GammaCase {
    uint16_t in, out, channels;
    uint32_t gamma;
    std::function<uint16_t(uint64_t)> expected;
  };
  // At gamma 1.0 the formula has closed forms: 8 to 11 bits gives 8k, and 10 to 8 bits gives (k +
  // 2) / 4, so k = 1022 reaches 256 and is limited to 255.
  const GammaCase cases[] = {
      {8, 8, 3, kGamma1, [](uint64_t k) { return uint16_t(k); }},
      {8, 11, 1, kGamma1, [](uint64_t k) { return uint16_t(8 * k); }},
      {10, 8, 2, kGamma1,
       [](uint64_t k) { return uint16_t(std::min<uint64_t>((k + 2) / 4, 255)); }},
      {8, 8, 1, 0x4000, [](uint64_t k) { return GammaEntry(k, 8, 8, 0.25); }},
      {8, 8, 3, kGamma22, [](uint64_t k) { return GammaEntry(k, 8, 8, kGamma22 / 65536.0f); }},
      {8, 11, 4, kGamma22, [](uint64_t k) { return GammaEntry(k, 8, 11, kGamma22 / 65536.0f); }},
  };
  for (const GammaCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in << ">" << c.out << " gamma " << c.gamma);
    TestContext context;
    uint16_t* table = nullptr;
    ASSERT_EQ(BuildGammaCurveTable(context, c.in, c.out, c.channels, c.gamma, &table), ORX_OK);
    ContextBlock owner(context, table);
    const uint64_t n = Entries(c.in);
    EXPECT_EQ(context.allocator().BlockSize(table), 2 * n * c.channels);
    for (uint64_t ch = 0; ch < c.channels; ++ch) {
      for (uint64_t k = 0; k < n; ++k) ASSERT_EQ(table[ch * n + k], c.expected(k)) << k;
    }
  }
}

TEST(BuildGammaCurveTable, ScaleIsTwoToTheOutputBits) {
  TestContext context;
  uint16_t* quarter = nullptr;
  uint16_t* gamma22 = nullptr;
  ASSERT_EQ(BuildGammaCurveTable(context, 8, 8, 1, 0x4000, &quarter), ORX_OK);
  ASSERT_EQ(BuildGammaCurveTable(context, 8, 8, 1, kGamma22, &gamma22), ORX_OK);
  EXPECT_EQ(quarter[16], 128);
  EXPECT_EQ(quarter[255], 255);  // 256 by the formula, limited
  EXPECT_EQ(gamma22[255], 254);  // white does not reach 255 at gamma 2.2
  Release(context, quarter);
  Release(context, gamma22);
}

TEST(BuildGammaCurveTable, FailuresLeaveNoTable) {
  // Address 1 is no real table: finding null afterwards proves that the function itself cleared
  // the output.
  uint16_t* table = reinterpret_cast<uint16_t*>(1);
  ExpectNoContext(
      [&](Context* none) { return BuildGammaCurveTable(none, 8, 8, 3, kGamma1, &table); },
      [&] { EXPECT_EQ(table, nullptr); });
  TestContext context;
  ExpectCleanUnderAllocationFailures(context, [](Context* c) {
    uint16_t* t = reinterpret_cast<uint16_t*>(1);
    const OrxStatus status = BuildGammaCurveTable(c, 8, 11, 3, kGamma22, &t);
    if (status != ORX_OK) {
      EXPECT_EQ(t, nullptr);
    }
    // Address 1 is not a block, so it must not reach Release if the output was left untouched.
    Release(c, t == reinterpret_cast<uint16_t*>(1) ? nullptr : t);
    return status;
  });
}

// ---- FoldDirectRgbGamma -------------------------------------------------------------------

TEST(FoldDirectRgbGamma, GammaBeforeTheDeviceTable) {
  // The matrix is dropped and the gamma goes into the curve before the device table. An identity
  // curve, sampled or full, is rebuilt in place; type 12 comes out as 8>11 even from 10>10. With
  // no curve there, the slot just before the table becomes one, with the table's input count as
  // channels: C4 8>8 before L1, C12 8>11 before L13. The matrix goes before its successor is
  // judged, so three of the failing lists come back without it.
  RunCases(Fold(kGamma22), {
      {"M 8>8 e3 x, C4 8>8 id, L1 8>8", "-, C4 8>8 t, L1 8>8"},
      {"M 8>8 e3 x, C4 8>8 sid, L1 8>8", "-, C4 8>8 t, L1 8>8"},
      {"M 8>8 e3 x, C4 10>11 id", "-, C4 10>11 t"},
      // A device curve that is not an identity goes, gamma and all.
      {"M 8>8 e3 x, C4 8>8 t, L1 8>8", "-, -, L1 8>8"},
      {"M 8>8 e3 x, C12 8>8 id, L13 11>11", "-, C12 8>11 t, L13 11>11"},
      {"M 8>8 e3 x, C12 10>10 n1 sid", "-, C12 8>11 n1 t"},
      // Not an identity: an 8 to 11-bit ramp at gamma 1.0.
      {"M 8>8 e3 x, C12 8>8 t", "-, C12 8>11 lin"},
      {"M 8>8 e3 x, L1 8>8", "C4 8>8 t, L1 8>8"},
      {"M 8>8 e3 x, L1 8>8 n4", "C4 8>8 n4 t, L1 8>8 n4"},
      {"-T2, M 8>8 e3 x, -T2, L1 8>8", "-, -, C4 8>8 t, L1 8>8"},
      {"M 8>8 e3 x, L13 8>11", "C12 8>11 t, L13 8>11"},
      // The matrix must come first and a device table right after it.
      {"C4 8>8 id, M 8>8 e3", "C4 8>8 id, M 8>8 e3", ORX_ERR_CANNOT_COMPLETE},
      {"G 8>8 e3, C4 8>8 id", "G 8>8 e3, C4 8>8 id", ORX_ERR_CANNOT_COMPLETE},
      {"M 8>8 e3", "-", ORX_ERR_CANNOT_COMPLETE},
      {"M 8>8 e3, P 8>8", "-, P 8>8", ORX_ERR_CANNOT_COMPLETE},
      {"M 8>8 e3, T2, L1 8>8", "-, T2, L1 8>8", ORX_ERR_CANNOT_COMPLETE},
  });
  RunCases(Fold(kGamma1), {{"M 8>8 e3 x, C4 8>8 id", "-, C4 8>8 id"}});
}

TEST(FoldDirectRgbGamma, NothingDoneOutsideTheShortcut) {
  const char* list = "M 8>8 e3 x, C4 8>8 id, L1 8>8";
  // Two mappings, the 11-bit flag or a cleared direct flag make the pass return ORX_OK and leave
  // the list alone; a count of zero is an error instead.
  RunCases(Fold(kGamma22, 2), {{list, list}});
  RunCases(Fold(kGamma22, 1, kXform11Bit), {{list, list}});
  RunCases(Fold(kGamma22, 1, 0, 0), {{list, list}});
  RunCases(Fold(kGamma22, 0), {{list, list, ORX_ERR_MISSING_DATA}});

  TestContext context;
  const ProfileMapping m = DirectRgbMapping(kGamma22);
  const ProfileMapping* mappings[1] = {&m};
  const ProfileMapping* none[1] = {nullptr};
  ElementListHolder holder(context, MakeList(context, list));
  EXPECT_EQ(FoldDirectRgbGamma(context, holder.get(), nullptr, 1, 0), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(FoldDirectRgbGamma(context, holder.get(), none, 1, 0), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(FoldDirectRgbGamma(context, nullptr, mappings, 1, 0), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(Describe(*holder.get()), list);
  ExpectNoContext(
      [&](Context* c) { return FoldDirectRgbGamma(c, holder.get(), mappings, 1, 0); });
}

TEST(FoldDirectRgbGamma, TheNewCurveCarriesTheMappingsGamma) {
  TestContext context;
  const ProfileMapping m = DirectRgbMapping(kGamma22);
  const ProfileMapping* mappings[1] = {&m};
  // The four lists cover both routes to a new curve, rebuilding one and making one from the
  // matrix, for type 4 and for type 12.
  for (const char* text : {"M 8>8 e3 x, C4 8>8 id", "M 8>8 e3 x, L1 8>8", "M 8>8 e3 x, L13 8>11",
                           "M 8>8 e3 x, C12 8>8 id"}) {
    SCOPED_TRACE(text);
    ElementListHolder list(context, MakeList(context, text));
    ASSERT_EQ(FoldDirectRgbGamma(context, list.get(), mappings, 1, 0), ORX_OK);
    const MappingElement* curve = nullptr;
    for (int32_t i = 0; i < list->count && curve == nullptr; ++i) {
      const ElementType type = list->elements[i].type;
      if (list->active[i] != kElementDropped &&
          (type == ElementType::kCurveTables || type == ElementType::kCurveTablesBits)) {
        curve = &list->elements[i];
      }
    }
    ASSERT_NE(curve, nullptr);
    const CurveTablePayload& c = curve->payload.curves;
    ASSERT_NE(c.table, nullptr);
    EXPECT_EQ(c.entries, 256u);
    EXPECT_EQ(c.xyzOutput, 0);
    const auto* t = static_cast<const uint16_t*>(c.table);
    for (uint64_t ch = 0; ch < c.channels; ++ch) {
      for (uint64_t k = 0; k < 256; ++k) {
        ASSERT_EQ(t[ch * 256 + k], GammaEntry(k, 8, c.outputBits, kGamma22 / 65536.0f)) << k;
      }
    }
  }
}

TEST(FoldDirectRgbGamma, CleanUnderAllocationFailures) {
  for (const char* text : {"M 8>8 e3 x, C4 8>8 id", "M 8>8 e3 x, C12 8>8 t", "M 8>8 e3 x, L1 8>8",
                           "M 8>8 e3 x, L13 8>11"}) {
    SCOPED_TRACE(text);
    TestContext context;
    ExpectCleanUnderAllocationFailures(context, [&](Context* c) {
      // Built inside the body, so the list's own allocations are among those that can fail. It is
      // freed below whatever the status, because the pass does not take it over.
      ElementList* list = MakeList(c, text);
      if (list == nullptr) return OrxStatus{ORX_ERR_NO_MEMORY};
      const OrxStatus status = Fold(kGamma22)(c, list);
      FreeElementList(c, list);
      return status;
    });
  }
}

// ---- MergeAdjacentElements: matrices ------------------------------------------------------

TEST(MergeAdjacentElements, NeighbouringMatrices) {
  // The product goes to the second slot, which keeps its type, with the first matrix's input and
  // the second's output precision: 8>8 and 10>11 give 8>11, so the inner precisions need not
  // match. Encodings 3 and 0 give 3 in either order, the first's marker survives, a nonzero
  // subtype of the second wins, and the higher data version stays.
  RunCases(Merge(0), {
      {"M 8>8 e3 x, M 10>11 e0 x", "-, M 8>11 e3 x"},
      {"M 8>8 e0 x mk sub2 v3, M 10>11 e3 x v5", "-, M 8>11 e3 mk sub2 v5 x"},
      {"M 8>8 e0 x sub2 v7, M 8>8 e0 x sub1 v5", "-, M 8>8 e0 sub1 v7 x"},
      {"M 8>8 e0 x, G 8>11 e0 x", "-, G 8>11 e0 x"},
      // Only type 0 starts a merge; any offset, however small, keeps both.
      {"G 8>8 e3 x, M 8>8 e0 x", "G 8>8 e3 x, M 8>8 e0 x"},
      {"M 8>8 e3 x off, M 10>11 e0 x", "M 8>8 e3 x off, M 10>11 e0 x"},
      {"M 8>8 e3 x, M 10>11 e0 x off", "M 8>8 e3 x, M 10>11 e0 x off"},
      {"M 8>8 e3 tiny, M 10>11 e0 x", "M 8>8 e3 tiny, M 10>11 e0 x"},
      {"M 8>8 e3 x, M 8>8 e3 x, M 8>11 e0 x", "-, -, M 8>11 e3 x"},
  });
}

TEST(MergeAdjacentElements, PendingScalesCombine) {
  // Scales 1 and 2 cancel to 0, and 0 gives way to the other value.
  struct ScaleCase {
    int first, second, result;
  };
  // Two requests of the same kind stay one: there is no quarter.
  const ScaleCase cases[] = {{1, 0, 1}, {1, 1, 1}, {1, 2, 0}, {2, 0, 2},
                             {2, 1, 0}, {2, 2, 2}, {0, 1, 1}, {0, 2, 2}};
  for (const ScaleCase& s : cases) {
    const std::string before = "M 8>8 e0 x p" + std::to_string(s.first) + ", M 8>8 e0 x p" +
                               std::to_string(s.second);
    const std::string after =
        s.result == 0 ? "-, M 8>8 e0 x" : "-, M 8>8 e0 p" + std::to_string(s.result) + " x";
    RunCases(Merge(0), {{before.c_str(), after.c_str()}});
  }
}

TEST(MergeAdjacentElements, TheProductIsSecondTimesFirst) {
  TestContext context;
  ElementListHolder list(context, MakeList(context, "M 8>8 e0, M 8>8 e0"));
  // Values chosen so that the order of multiplication shows: entry (0,1) of b x a is 0.5 x 2 + 0 x
  // 1 + 1 x 0 = 1, while a x b has 1 x 0 + 2 x 1 + 0 x 0.25 = 2.
  const float a[9] = {1, 2, 0, 0, 1, 3, 4, 0, 1};
  const float b[9] = {0.5f, 0, 1, 2, 1, 0, 0, 0.25f, 1};
  std::copy(a, a + 9, list->elements[0].payload.matrix.matrix);
  std::copy(b, b + 9, list->elements[1].payload.matrix.matrix);
  ASSERT_EQ(MergeAdjacentElements(context, list.get(), 0), ORX_OK);
  EXPECT_EQ(list->active[0], kElementDropped);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double expected = 0;
      for (int k = 0; k < 3; ++k) expected += double(b[3 * r + k]) * a[3 * k + c];
      EXPECT_FLOAT_EQ(list->elements[1].payload.matrix.matrix[3 * r + c], expected) << r << c;
    }
  }
}

TEST(MergeAdjacentElements, IdentityMatrices) {
  // In C4 8>8, M 8>11, C4 11>11 the matrix stays to convert 8 to 11 bits and takes the first curve
  // over as c8; with 8 bits throughout it goes and the two curves become one. Before L1 8>8 it
  // stays as carrier of the curve. A dropped lookup table straight after the matrix still sets its
  // output precision, hence M 8>11 before -L1 11>8. After a table, a marked matrix that ends up as
  // 8>11 turns from e3 to e2.
  RunCases(Merge(0), {
      // The first element of a list.
      {"M 8>8 e3, C4 8>8 t", "-, C4 8>8 t"},
      {"M 8>8 e3 near, C4 8>8 t", "-, C4 8>8 t"},
      {"M 8>8 e3 tiny, C4 8>8 t", "-, C4 8>8 t"},
      {"M 8>8 e3 off, C4 8>8 t", "M 8>8 e3 off, C4 8>8 t"},
      // Between 3-channel curves it converts between their precisions.
      {"C4 8>8 t, M 8>11 e3, C4 11>11 t", "-, M 8>11 e3 c8, C4 11>11 t"},
      {"P 8>8, M 8>8 e3, P 11>11", "-, M 8>8 e3 k0, P 11>11"},
      {"C4 8>8 t, M 8>8 e3, C4 8>8 t", "-, -, C4 8>8 t"},
      {"C4 8>8 t, M 8>8 e3, L1 8>8", "-, M 8>8 e3 c8, L1 8>8"},
      {"C4 8>8 n1 t, M 8>8 e3, L1 11>8", "C4 8>8 n1 t, M 8>11 e3, L1 11>8"},
      // Beside an 8-bit table it stays only to convert precisions.
      {"L1 8>8, M 8>8 e3, L1 8>8", "L1 8>8, -, L1 8>8"},
      {"T36, M 8>8 e3, -L1 11>8, T2", "T36, M 8>11 e3, -, T2"},
      {"T36, M 8>8 e3, -L1 8>8, T2", "T36, -, -, T2"},
      {"L1 8>11, M 8>8 e3 mk, T2", "L1 8>11, M 11>8 e3 mk, T2"},
      {"L1 11>8, M 11>11 e3 mk, T2", "L1 11>8, M 8>11 e2 mk, T2"},
      {"L1 11>8, M 11>11 e3, T2", "L1 11>8, M 8>11 e3, T2"},
      {"L1 11>8, -T2, M 11>11 e3 mk, T2", "L1 11>8, -, M 8>11 e2 mk, T2"},
      {"L1 8>8, M 8>11 e3, T2", "L1 8>8, -, T2"},
      {"L13 8>11, M 8>8 e3, T2", "L13 8>11, -, T2"},
      {"T36, M 8>8 e3, T2", "T36, -, T2"},
  });
}

TEST(MergeAdjacentElements, MatricesThatStay) {
  // Between two tables a matrix takes the left one's output and the right one's input precision:
  // 8>8 between L1 8>11 and L1 10>8 becomes 11>10. The marked 8>11 matrix turns from e3 to e2
  // again, but an identity with a pending scale keeps e3.
  RunCases(Merge(0), {
      {"L1 8>11, M 8>8 e3 x mk, L1 10>8", "L1 8>11, M 11>10 e3 mk x, L1 10>8"},
      {"L1 11>8, M 11>11 e3 x mk, T2", "L1 11>8, M 8>11 e2 mk x, T2"},
      {"T36, M 8>8 e3 x, T2", "T36, M 8>8 e3 x, T2"},
      // A pending scale: precisions only, never dropped, no doubling for the connection.
      {"L1 8>11, M 8>8 e3 p1, L1 10>8", "L1 8>11, M 11>10 e3 p1, L1 10>8"},
      {"L1 11>8, M 11>11 e3 p1 mk, T2", "L1 11>8, M 8>11 e3 p1 mk, T2"},
      {"M 8>8 e3 p2, T2", "M 8>8 e3 p2, T2"},
      {"T36, M 8>8 e3 p2, T2", "T36, M 8>8 e3 p2, T2"},
      {"L1 11>8, M 11>11 e3 p2 mk, T2", "L1 11>8, M 8>11 e3 p2 mk, T2"},
      {"L1 11>8, M 11>11 e3 p2 mk x, T2", "L1 11>8, M 8>11 e2 p2 mk x, T2"},
  });
}

// ---- MergeAdjacentElements: curves --------------------------------------------------------

TEST(MergeAdjacentElements, NeighbouringCurveTables) {
  // Two three-channel type 4 curves without XYZ output compose when the first's input precision
  // equals the second's output: 8>11 with 11>8 gives 8>8. If the precisions where they meet then
  // differ, as in 8>11 with 8>8, the pass fails and leaves both. 8>8 with 8>11 misses the first
  // condition and simply stays. Identities are judged on the whole table, so sid stays, and type
  // 12 identities are left to OptimiseElementList.
  RunCases(Merge(0), {
      {"C4 8>8 t, C4 8>8 t", "-, C4 8>8 t"},
      {"C4 8>8 t, C4 8>8 t, C4 8>8 t", "-, -, C4 8>8 t"},
      {"C4 8>11 t, C4 11>8 t", "-, C4 8>8 t"},
      {"C4 8>11 t, C4 8>8 t", "C4 8>11 t, C4 8>8 t", ORX_ERR_UNSUPPORTED_VARIANT},
      {"C4 8>11 xyz t, C4 8>8 t", "C4 8>11 xyz t, C4 8>8 t"},
      {"C4 8>11 t, C4 8>8 xyz t", "C4 8>11 t, C4 8>8 xyz t"},
      {"C4 8>8 t, C4 8>11 t", "C4 8>8 t, C4 8>11 t"},
      {"C4 8>8 id, C4 8>11 t", "-, C4 8>11 t"},
      {"C4 8>8 n1 t, C4 8>8 t", "C4 8>8 n1 t, C4 8>8 t"},
      {"C4 8>8 t, C4 8>8 n4 t", "C4 8>8 t, C4 8>8 n4 t"},
      // Identities go only where both precisions agree.
      {"C4 8>8 id, T2", "-, T2"},
      {"C4 10>10 n1 id, T2", "-, T2"},
      {"C4 8>11 id, T2", "C4 8>11 id, T2"},
      {"C4 8>8 sid, T2", "C4 8>8 sid, T2"},
      {"C12 8>8 id, T2", "C12 8>8 id, T2"},
  });
}

TEST(MergeAdjacentElements, ComposedTableReadsEachChannel) {
  TestContext context;
  ElementListHolder list(context, MakeList(context, "C4 8>11 t, C4 11>8 t"));
  auto* a = static_cast<uint16_t*>(list->elements[0].payload.curves.table);
  auto* b = static_cast<uint16_t*>(list->elements[1].payload.curves.table);
  // Channels get different values. In channel 1, a's entry 0 holds 200, and b's entry 200 holds 25
  // + 40 = 65; reading b's channel 0 would give 25. The modulus 2048 keeps a's values within b's
  // index range.
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t k = 0; k < 256; ++k) {
      a[c * 256 + k] = static_cast<uint16_t>((k * 8 + c * 200) % 2048);
    }
    for (uint32_t k = 0; k < 2048; ++k) {
      b[c * 2048 + k] = static_cast<uint16_t>((k / 8 + 40 * c) % 256);
    }
  }
  // Worked out before the pass, because a and b must not be read once it has replaced their
  // tables.
  std::vector<uint16_t> expected(3 * 256);
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t k = 0; k < 256; ++k) expected[c * 256 + k] = b[c * 2048 + a[c * 256 + k]];
  }
  ASSERT_EQ(MergeAdjacentElements(context, list.get(), 0), ORX_OK);
  const CurveTablePayload& composed = list->elements[1].payload.curves;
  EXPECT_EQ(composed.inputBits, 8);
  EXPECT_EQ(composed.outputBits, 8);
  EXPECT_EQ(context.allocator().BlockSize(composed.table), 3 * 256 * 2);
  const auto* t = static_cast<const uint16_t*>(composed.table);
  EXPECT_EQ(std::vector<uint16_t>(t, t + 3 * 256), expected);
  EXPECT_EQ(list->elements[0].payload.curves.table, nullptr);
}

TEST(MergeAdjacentElements, CurvesAfterMatrices) {
  // A matrix before a curve takes the curve's input precision as its output, past a dropped
  // element too. An XYZ curve also turns e3 into e1, while e0 and e2 stay in these lists.
  RunCases(Merge(0), {
      {"M 8>8 e3 x, C4 11>11 xyz t", "M 8>11 e1 x, C4 11>11 xyz t"},
      {"M 8>8 e3 x, C12 10>11 xyz t", "M 8>10 e1 x, C12 10>11 xyz t"},
      {"M 8>8 e0 x, C4 11>11 xyz t", "M 8>11 e0 x, C4 11>11 xyz t"},
      {"M 8>8 e3 x, C4 11>11 t", "M 8>11 e3 x, C4 11>11 t"},
      {"G 8>8 e2 x, -T2, C4 11>11 xyz t", "G 8>11 e2 x, -, C4 11>11 xyz t"},
  });
}

TEST(MergeAdjacentElements, CurvesBeforeMatrices) {
  // Three-channel curves move into the matrix, which takes over the curve's input precision and
  // records a table's output precision as c: C4 8>10 before M 8>8 gives M 8>8 c10. XYZ output
  // turns e3 into e2.
  RunCases(Merge(0), {
      {"C4 8>10 t, M 8>8 e3 x", "-, M 8>8 e3 x c10"},
      {"C4 10>8 t, M 8>8 e3 x", "-, M 10>8 e3 x c8"},
      {"C4 8>10 xyz t, M 8>8 e3 x", "-, M 8>8 e2 x c10"},
      {"C4 8>10 t, -T2, G 8>8 e3 x", "-, -, G 8>8 e3 x c10"},
      {"P 10>8 k1, M 8>8 e3 x", "-, M 10>8 e3 x k1"},
      {"P 10>8 ki3, G 8>8 e3 x", "-, G 10>8 e3 x ki3"},
      // Only three curves fold into a matrix.
      {"C4 8>10 n4 t, M 8>8 e3 x", "C4 8>10 n4 t, M 8>8 e3 x"},
      {"P 10>8 n1, M 8>8 e3 x", "P 10>8 n1, M 8>8 e3 x"},
  });
  // In float mode the curve stays an element and the matrix input becomes the curve's output
  // precision, so M 8>8 after C4 8>10 is M 10>8.
  RunCases(Merge(kXformFloat), {
      {"C4 8>10 xyz t, M 8>8 e3 x", "C4 8>10 xyz t, M 10>8 e2 x"},
      {"C4 8>10 n1 t, M 8>8 e3 x", "C4 8>10 n1 t, M 10>8 e3 x"},
      {"P 10>8 k1, M 11>8 e3 x", "P 10>8 k1, M 8>8 e3 x"},
      {"C4 8>8 t, M 10>11 e3, C4 11>11 t", "C4 8>8 t, M 8>11 e3, C4 11>11 t"},
  });
}

TEST(MergeAdjacentElements, FoldedCurvesPassToTheMatrix) {
  TestContext context;
  ElementListHolder list(context,
                         MakeList(context, "C4 8>10 t, M 8>8 e3 x, P 10>11 ki2, M 8>8 e3 x"));
  // Read before the pass, since folding clears the source. The same address must turn up in the
  // matrix: the table changes owner without being copied, and the null left behind keeps it from
  // being freed twice.
  const void* owned = list->elements[0].payload.curves.table;
  const ParametricCurvesParams p = list->elements[2].payload.parametric;
  ASSERT_EQ(MergeAdjacentElements(context, list.get(), 0), ORX_OK);
  EXPECT_EQ(Describe(*list.get()), "-, M 8>8 e3 x c10, -, M 10>8 e3 x ki2");
  EXPECT_EQ(list->elements[1].payload.matrix.curveTable, owned);
  EXPECT_EQ(list->elements[0].payload.curves.table, nullptr);
  const MatrixPayload& m = list->elements[3].payload.matrix;
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(m.gamma[c], p.gamma[c]);
    EXPECT_EQ(m.curveKind[c], kInverseCurve | 2);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m.curveParams[c][k], p.params[c][k]);
  }
}

TEST(MergeAdjacentElements, FailuresLeaveTheTablesOwned) {
  ExpectNoContext([](Context* c) { return MergeAdjacentElements(c, nullptr, 0); });
  TestContext context;
  EXPECT_EQ(MergeAdjacentElements(context, nullptr, 0), ORX_ERR_MISSING_DATA);
  ExpectCleanUnderAllocationFailures(context, [](Context* c) {
    ElementList* list = MakeList(c, "C4 8>8 t, C4 8>8 t, M 8>8 e3 x, C4 8>11 t, C4 11>8 t");
    if (list == nullptr) return OrxStatus{ORX_ERR_NO_MEMORY};
    const OrxStatus status = MergeAdjacentElements(c, list, 0);
    if (status == ORX_OK) {
      EXPECT_EQ(Describe(*list), "-, -, M 8>8 e3 x c8, -, C4 8>8 t");
    }
    FreeElementList(c, list);
    return status;
  });
}

// ---- OptimiseElementList ------------------------------------------------------------------

Pass Optimise() { return [](Context* c, ElementList* l) { return OptimiseElementList(c, l); }; }

TEST(OptimiseElementList, XyzCurvesDropTo8Bits) {
  // Entries are rescaled to 8-bit values while the payload still says 11, so lin (8k) prints as id
  // with 8>11. This takes a type 4 curve with XYZ output whose next active element suits, here a
  // matrix or T18 in mode 0; before T2, or with nothing after it, the table stays.
  RunCases(Optimise(), {
      {"C4 8>11 xyz lin, M 11>8 e3", "C4 8>11 xyz id, M 11>8 e3"},
      {"C4 8>11 xyz lin, -T2, T18 m0", "C4 8>11 xyz id, -, T18 m0"},
      {"C4 8>11 xyz lin, T2", "C4 8>11 xyz lin, T2"},
      {"C4 8>11 xyz lin, T18 m2", "C4 8>11 xyz lin, T18 m2"},
      {"C4 8>11 xyz lin", "C4 8>11 xyz lin"},
      {"C4 8>11 lin, M 11>8 e3", "C4 8>11 lin, M 11>8 e3"},
      {"C12 8>11 xyz lin, T2", "C12 8>11 xyz lin, T2"},
  });

  TestContext context;
  ElementListHolder list(context, MakeList(context, "C4 8>11 xyz t, T36, C4 8>12 n1 xyz t, T36"));
  auto* t11 = static_cast<uint16_t*>(list->elements[0].payload.curves.table);
  auto* t12 = static_cast<uint16_t*>(list->elements[2].payload.curves.table);
  // Rounded division with a limit. At 11 bits it is (v + 4) / 8, so 11 gives 1, 12 gives 2, and
  // 2047 gives 256, limited to 255. At 12 bits it is (v + 8) / 16, where 4087 gives 255 and 4088
  // would give 256.
  const uint16_t in11[] = {0, 3, 4, 11, 12, 2039, 2040, 2047};
  const uint16_t out11[] = {0, 0, 1, 1, 2, 255, 255, 255};  // 2044 and up would give 256
  const uint16_t in12[] = {0, 7, 8, 4087, 4088, 4095};
  const uint16_t out12[] = {0, 0, 1, 255, 255, 255};
  // Offset 300 lies in the second channel of 256 entries, so the conversion must run past the
  // first.
  std::copy(std::begin(in11), std::end(in11), t11 + 300);
  std::copy(std::begin(in12), std::end(in12), t12 + 100);
  ASSERT_EQ(OptimiseElementList(context, list.get()), ORX_OK);
  EXPECT_EQ(std::vector<uint16_t>(t11 + 300, t11 + 308),
            std::vector<uint16_t>(std::begin(out11), std::end(out11)));
  EXPECT_EQ(std::vector<uint16_t>(t12 + 100, t12 + 106),
            std::vector<uint16_t>(std::begin(out12), std::end(out12)));
  EXPECT_EQ(list->elements[2].payload.curves.outputBits, 12);
}

TEST(OptimiseElementList, HandOversBetweenNeighbours) {
  // Halving moves the encoding one step along 2, 3, 1 and doubling one step back; the ends stay,
  // and so does 0. So e2 before T18 m2 becomes e3, and e1 after T18 m0 becomes e3. A matrix marked
  // ft differs: its e1 stays after a table. Neighbouring matrices meet at the second's input
  // precision, past a dropped element but not past T2. T23 moves to 11 bits beside a matrix
  // precision of 8 or 11 and is left alone at 10.
  RunCases(Optimise(), {
      // Before XYZ to gray: 11 bits and a halving.
      {"M 8>8 e3, T18 m2", "M 8>11 e1, T18 m2"},
      {"M 8>8 e2, T18 m2", "M 8>11 e3, T18 m2"},
      {"M 8>8 e1, T18 m2", "M 8>11 e1, T18 m2"},
      {"M 8>8 e0, T18 m2", "M 8>11 e0, T18 m2"},
      {"P 8>8, -T2, T18 m2", "P 8>11, -, T18 m2"},
      {"M 8>8 e3, T18 m0", "M 8>8 e3, T18 m0"},
      // After half-scale XYZ: 11 bits and a doubling.
      {"T36, M 8>8 e3", "T36, M 11>8 e2"},
      {"T18 m0, M 8>8 e1", "T18 m0, M 11>8 e3"},
      {"T18 m0, G 8>8 e2", "T18 m0, G 11>8 e2"},
      {"T36, M 8>8 e0", "T36, M 11>8 e0"},
      {"T36, P 8>8", "T36, P 11>8"},
      {"T18 m1, M 8>8 e3", "T18 m1, M 8>8 e3"},
      // Curves of two precisions.
      {"M 8>8 e3, C12 10>11 t", "M 8>10 e3, C12 10>11 t"},
      {"C12 8>10 t, M 8>8 e3", "C12 8>10 t, M 10>8 e2"},
      {"C12 8>10 t, M 8>8 e1", "C12 8>10 t, M 10>8 e3"},
      {"C12 8>10 t, M 8>8 e2", "C12 8>10 t, M 10>8 e2"},
      {"C12 8>10 t, M 8>8 e0", "C12 8>10 t, M 10>8 e0"},
      // Matrices of a private sequence after a table.
      {"L1 8>10, M 8>8 e3 ft", "L1 8>10, M 10>8 e2 ft"},
      {"L13 8>10, M 8>8 e1 ft", "L13 8>10, M 10>8 e1 ft"},
      {"L1 8>10, M 8>8 e3", "L1 8>10, M 8>8 e3"},
      // Neighbouring matrices meet.
      {"M 8>8 e3 x, M 10>8 e3 x", "M 8>10 e3 x, M 10>8 e3 x"},
      {"M 8>8 e3, -T2, M 10>8 e3", "M 8>10 e3, -, M 10>8 e3"},
      {"M 8>8 e3, T2, M 10>8 e3", "M 8>8 e3, T2, M 10>8 e3"},
      // CIE 1994 adaptation between matrices.
      {"M 8>11 e3, T23 8>8", "M 8>11 e3, T23 11>8"},
      {"M 8>8 e3, T23 8>8", "M 8>8 e3, T23 11>8"},
      {"M 8>10 e3, T23 8>8", "M 8>10 e3, T23 8>8"},
      {"T23 8>8, M 8>8 e3", "T23 8>11, M 11>8 e3"},
      {"T23 8>8, M 10>8 e3", "T23 8>8, M 10>8 e3"},
  });
}

TEST(OptimiseElementList, IdentityCurvesOfTwoPrecisions) {
  // A type 12 identity takes the next curve's input precision as its output and goes if its two
  // precisions are then still equal: before C4 10>10 it stays as 8>10, before C4 8>8 it goes. A
  // matrix after it keeps the doubling even though the curve is dropped, hence e2. As the last
  // element it stays.
  RunCases(Optimise(), {
      {"C12 8>8 id, C4 10>10 t", "C12 8>10 id, C4 10>10 t"},
      {"C12 8>8 id, P 11>8", "C12 8>11 id, P 11>8"},
      {"C12 8>8 id, C4 8>8 t", "-, C4 8>8 t"},
      {"C12 8>8 id, T2", "-, T2"},
      {"C12 8>8 id, M 8>8 e3", "-, M 8>8 e2"},
      {"C12 8>8 sid, T2", "C12 8>8 sid, T2"},
      {"C12 8>8 id", "C12 8>8 id"},
      {"C12 8>11 id, T2", "C12 8>11 id, T2"},
  });
}

TEST(OptimiseElementList, PendingScalesAndXyzEnds) {
  struct ScaleCase {
    // Pending 1 halves and pending 2 doubles the encoding, by the same steps as between
    // neighbours.
    int encoding, pending, result;
  };
  const ScaleCase cases[] = {{3, 1, 1}, {2, 1, 3}, {1, 1, 1}, {0, 1, 0}, {3, 2, 2},
                             {2, 2, 2}, {1, 2, 3}, {0, 2, 0}, {3, 0, 3}};
  for (const ScaleCase& s : cases) {
    const std::string p = s.pending == 0 ? "" : " p" + std::to_string(s.pending);
    // p is still set after the pass, so a second run would scale again: e2 p1 gives e3 p1, and e3
    // p1 gives e1 p1.
    const std::string before = "M 8>8 e" + std::to_string(s.encoding) + p;
    const std::string after = "M 8>8 e" + std::to_string(s.result) + p;
    RunCases(Optimise(), {{before.c_str(), after.c_str()}});
  }
  // At an XYZ output the last active element, if a matrix, gets 11 output bits and encoding 1
  // outright, from e0 and from e2 p2 as well. At an XYZ input the first active matrix gets 11
  // input bits and keeps its encoding, even with T2 before it.
  RunCases(Optimise(), {
      {"T2, M 8>8 e3 >XYZ", "T2, M 8>11 e1 >XYZ"},
      {"T2, M 8>8 e2 p2 >XYZ", "T2, M 8>11 e1 p2 >XYZ"},
      {"M 8>8 e0, -T2 >XYZ", "M 8>11 e1, - >XYZ"},
      {"M 8>8 e3, T2 >XYZ", "M 8>8 e3, T2 >XYZ"},
      {"XYZ> T2, M 8>8 e3 x, M 8>8 e0 x", "XYZ> T2, M 11>8 e3 x, M 8>8 e0 x"},
      {"XYZ> -M 8>8 e3, G 8>8 e0 x", "XYZ> -, G 11>8 e0 x"},
  });
}

TEST(OptimiseElementList, OnlyAMissingContextFails) {
  // A null list counts as nothing to do here, whereas MergeAdjacentElements and FoldDirectRgbGamma
  // answer it with ORX_ERR_MISSING_DATA.
  ExpectNoContext([](Context* c) { return OptimiseElementList(c, nullptr); });
  TestContext context;
  EXPECT_EQ(OptimiseElementList(context, nullptr), ORX_OK);
}

}  // namespace
