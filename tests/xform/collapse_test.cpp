// Collapse of whole transforms: which table a collapse leaves, that it reproduces the
// pipeline exactly at the grid nodes, its refusals and its clean-up when allocations fail, and
// its accuracy on installed profiles against the pipeline and an independent engine.
#include "xform/collapse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "clut/clut.h"
#include "platform/cpu_id.h"
#include "support/collapse_pairs.h"
#include "support/lcms_harness.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/compile.h"
#include "xform/element_fixtures.h"
#include "xform/mapping.h"

using namespace orx;
using namespace orx::test;

namespace {

// Builds transforms from installed profile pairs and from hand-made element lists, with and
// without the collapse flags, and checks the single table stage that a collapse leaves behind. The
// comparison tests compile the same input twice, once plain and once collapsed, send the same
// colours through both and compare the results: exactly at the grid nodes, within colour
// difference limits elsewhere. Tests on profiles share a fixture that skips when a pair is not
// installed, while tests on lists make their own context. A transform has to be disposed of before
// the count of live blocks is compared with zero, since it still holds blocks until then.
constexpr uint32_t kTable = kXformCollapse;
constexpr uint32_t kDirect = kXformDirectRgbTable;

// Returns a copy of the first pair whose name starts with the prefix, or an empty pair when none
// does. The order of the pairs therefore matters if two names share a prefix.
ProfilePair PairNamed(const char* prefix) {
  for (const ProfilePair& p : DebianPairs()) {
    // A reverse search from position 0 can match at index 0 and nowhere else, which makes this a
    // starts-with test: "default_cmyk" is found at the head of a name but not in its middle.
    if (std::string(p.name).rfind(prefix, 0) == 0) return p;
  }
  return {};
}

class CollapsePairs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const ProfilePair& p : DebianPairs()) {
      // One missing pair skips the whole test: a skip in SetUp keeps the test body from running,
      // so the bodies look pairs up without asking whether the files exist.
      if (!PairInstalled(p)) GTEST_SKIP() << "profiles not installed";
    }
  }
  // A collapsed transform of the pair: one stage, the flags it was asked with, not sampling.
  XformRecord* Collapsed(const ProfilePair& pair, uint32_t flags) {
    // The caller owns the returned transform. The checks below are non-fatal, so a failed creation
    // comes back as null and the calling test has to assert on the pointer before it reads the
    // record.
    OrxStatus status = ORX_OK;
    XformRecord* xform = CreatePairXform(ctx_, pair, flags, &status);
    EXPECT_EQ(status, ORX_OK) << pair.name << " flags " << flags;
    if (xform == nullptr) return nullptr;
    EXPECT_EQ(xform->stageCount, 1) << pair.name;
    // Masked to the four bits that a request can set here, so other bits in the record do not
    // affect the comparison.
    EXPECT_EQ(xform->flags & (kTable | kDirect | kXform11Bit | kXformDenseGrid),
              flags & (kTable | kDirect | kXform11Bit | kXformDenseGrid));
    EXPECT_EQ(xform->selfSampling, 0u);
    return xform;
  }
  // Reads stage 0 alone, which is the whole transform once Collapsed has found a stage count of
  // one.
  ClutTableView Table(const XformRecord* xform) {
    return GetClutStageTable(xform->data[0], xform->code[0]);
  }
  TestContext ctx_;
};

// The kernel depends on more than the channel counts. RGB to RGB at 17 points gets a special
// kernel, but the same pair falls back to stage 43 when the special kernels are forbidden or the
// grid has 33 points. The 11-bit path is the one row that stores 16-bit values.
TEST_F(CollapsePairs, TheTableACollapseLeaves) {
  const ProfilePair toCmyk = PairNamed("sRGB to default");
  const ProfilePair proof = PairNamed("sRGB proofed");
  struct Case {
    const char* name;
    // Held by reference, so toCmyk and proof have to stay alive for as long as the table of cases
    // is used.
    const ProfilePair& pair;
    uint32_t flags;
    int32_t mmxAllowed;
    int32_t specialForbidden;
    int code;
    uint16_t g;
    uint16_t valueBits;
  };
  // The rows with mmxAllowed at -1 leave the choice to detection, so the expected stage depends on
  // the machine: 47 where MMX is found, 45 elsewhere. The row with mmxAllowed at 0 expects 45
  // everywhere.
  const int rgbCode = DetectMmx() != 0 ? 47 : 45;
  const Case cases[] = {
      // 17 points, 4913 nodes, four outputs: the general packed kernel.
      {"RGB to CMYK", toCmyk, kTable, -1, 0, 43, 17, 8},
      {"RGB to CMYK, dense", toCmyk, kTable | kXformDenseGrid, -1, 0, 43, 33, 8},
      {"RGB to CMYK, 11-bit path", toCmyk, kTable | kXform11Bit, -1, 0, 104, 17, 16},
      {"RGB to RGB", proof, kTable, -1, 0, rgbCode, 17, 8},
      {"RGB to RGB, MMX off", proof, kTable, 0, 0, 45, 17, 8},
      {"RGB to RGB, special kernels forbidden", proof, kTable, -1, 1, 43, 17, 8},
      {"RGB to RGB, dense", proof, kTable | kXformDenseGrid, -1, 0, 43, 33, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are written on each pass and before the transform is made, because they steer
    // the choice of kernel during the compile and must not carry over from the row before.
    ctx_->mmxAllowed = c.mmxAllowed;
    ctx_->specialKernelsForbidden = c.specialForbidden;
    XformRecord* xform = Collapsed(c.pair, c.flags);
    ASSERT_NE(xform, nullptr);
    EXPECT_EQ(static_cast<int>(xform->code[0]), c.code);
    const ClutTableView view = Table(xform);
    EXPECT_EQ(view.gridPoints, c.g);
    EXPECT_EQ(view.inputs, c.pair.inputs);
    EXPECT_EQ(view.outputs, c.pair.outputs);
    EXPECT_EQ(view.valueBits, c.valueBits);
    EXPECT_EQ(xform->threeInputs, 1u);  // the compiled marker is kept
    EXPECT_EQ(ORX_DisposeXform(ctx_, xform), ORX_OK);
  }
  // Puts back the values that the first row used, so the direct table below is compiled without
  // the restrictions of the last rows.
  ctx_->mmxAllowed = -1;
  ctx_->specialKernelsForbidden = 0;

  // Flag 1: the direct table, 33 x 33 x 33 nodes of three bytes.
  XformRecord* direct = Collapsed(proof, kDirect);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->code[0], StageCode::kDirectRgbTable);
  EXPECT_EQ(ORX_DisposeXform(ctx_, direct), ORX_OK);
  EXPECT_EQ(ctx_.liveBlocks(), 0u);
}

// Four inputs: 9 points, 17 with flag 32, on the packed 4-input family.
TEST_F(CollapsePairs, FourInputsSampleNineOrSeventeenPoints) {
  // The expected stage 108 belongs to the packed family, so a build without those kernels has
  // nothing to compare.
  if (!PackedKernelsBuilt()) GTEST_SKIP() << "packed table kernels not in this build";
  const ProfilePair fromCmyk = PairNamed("default_cmyk");
  // Nodes grow with the fourth power here: 9 points make 6561 nodes and 17 points make 83521,
  // which is why four inputs get a coarser grid than three under the same flags.
  for (const auto& [flags, g] : {std::pair{kTable, 9}, std::pair{kTable | kXformDenseGrid, 17}}) {
    XformRecord* xform = Collapsed(fromCmyk, flags);
    ASSERT_NE(xform, nullptr);
    EXPECT_EQ(static_cast<int>(xform->code[0]), 108);
    EXPECT_EQ(Table(xform).gridPoints, g);
    EXPECT_EQ(xform->threeInputs, 0u);
    EXPECT_EQ(ORX_DisposeXform(ctx_, xform), ORX_OK);
  }

  // CMYK to its connection space, 'Lab ': sampled at 8 bits on the same 9-point grid.
  OpenedProfile cmyk(ctx_, FileLocation(kPairDefaultCmyk), ORX_MODE_READ_ONLY);
  ASSERT_EQ(cmyk.status(), ORX_OK);
  ProfileMapping* toLab = nullptr;
  ASSERT_EQ(ORX_GetMappingFromProfile(ctx_, cmyk, 2, 2, &toLab), ORX_OK);
  // Guards the checks that follow: the three outputs and the 8-bit values are expected of a Lab
  // end.
  ASSERT_EQ(toLab->outputSpace, icc::kSpaceLab);
  XformRecord* xform = nullptr;
  ASSERT_EQ(ORX_CreateXform(ctx_, &toLab, 1, &xform, nullptr, nullptr, kTable), ORX_OK);
  ASSERT_EQ(xform->stageCount, 1);
  EXPECT_EQ(static_cast<int>(xform->code[0]), 108);
  const ClutTableView view = Table(xform);
  EXPECT_EQ(view.gridPoints, 9);
  // A Lab end keeps 8-bit values on the 8-bit path, unlike the XYZ end tested further down, which
  // gets a 16-bit table.
  EXPECT_EQ(view.valueBits, 8);
  EXPECT_EQ(view.outputs, 3);
  EXPECT_EQ(ORX_DisposeXform(ctx_, xform), ORX_OK);
  // Creating the transform did not take the mapping over, so the test disposes of both.
  EXPECT_EQ(ORX_DisposeMapping(ctx_, toLab), ORX_OK);
}

// Result i belongs to colour i. A failed match is recorded but does not stop the caller, which
// then compares whatever the output holds.
std::vector<ColorRecord> Match(Context* context, XformRecord* xform,
                               const std::vector<ColorRecord>& in) {
  std::vector<ColorRecord> out(in.size());
  EXPECT_EQ(ORX_MatchColors(context, xform, in.data(), out.data(), uint32_t(in.size())), ORX_OK);
  return out;
}

// Runs the nodes through both transforms and asks for bit equality, with no tolerance. Channels at
// or above the output count are not compared.
void ExpectSameAtNodes(Context* context, XformRecord* plain, XformRecord* collapsed,
                       const std::vector<ColorRecord>& nodes, uint16_t outputs) {
  const std::vector<ColorRecord> a = Match(context, plain, nodes);
  const std::vector<ColorRecord> b = Match(context, collapsed, nodes);
  uint32_t differing = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    for (uint16_t k = 0; k < outputs; ++k) {
      // The counter moves only when the channels differ, because the left side of the && is tested
      // first. The old value is compared with 5, so the first five differences are printed and
      // later ones are still counted.
      if (a[i].channels[k] != b[i].channels[k] && differing++ < 5) {
        ADD_FAILURE() << "node " << i << " channel " << k << ": " << a[i].channels[k] << " vs "
                      << b[i].channels[k];
      }
    }
  }
  // Counts channels rather than nodes: one node that is wrong in three channels adds three.
  EXPECT_EQ(differing, 0u) << "of " << nodes.size() << " nodes";
}

// At a node the interpolation has no fraction left, so the table must return the stored sample,
// and that sample came from the pipeline itself. A difference therefore points to a wrong axis,
// point order or scale and not to interpolation error.
TEST_F(CollapsePairs, AtTheGridNodesCollapsedResultsEqualThePipelines) {
  const bool packed = PackedKernelsBuilt();
  struct Case {
    const ProfilePair pair;
    uint32_t flags;
    uint16_t bits;
    bool needsPacked;
  };
  std::vector<Case> cases;
  for (const ProfilePair& p : DebianPairs()) {
    // The bit depth in each row has to match the path, since it decides where the nodes lie: 17
    // points end at 255 with 8 bits and at 2047 with 11 bits. Nodes of the wrong depth would fall
    // between the sampled points.
    cases.push_back({p, kTable, 8, true});
    cases.push_back({p, kTable | kXformDenseGrid, 8, true});
    cases.push_back({p, kTable | kXform11Bit, 11, false});
    // The direct table takes three channels at both ends, so pairs with a CMYK end get no such
    // case.
    if (p.inputs == 3 && p.outputs == 3) cases.push_back({p, kDirect, 8, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pair.name << " flags " << c.flags);
    if (c.needsPacked && !packed) continue;
    // The plain transform keeps the 11-bit flag and drops the collapse flags, so both transforms
    // do their arithmetic on the same path.
    XformRecord* plain = CreatePairXform(ctx_, c.pair, c.flags & kXform11Bit);
    XformRecord* collapsed = Collapsed(c.pair, c.flags);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(collapsed, nullptr);
    if ((collapsed->flags & kXform11Bit) != (c.flags & kXform11Bit)) {
      ADD_FAILURE() << "path changed";
    }
    // Works out the grid the way the compiler does, with a marker of 1 for three inputs and 0
    // otherwise. Three inputs give 17 points with the table flag alone and 33 with the dense or
    // the direct flag.
    const uint16_t g = CollapseGridPoints(c.flags, c.pair.inputs, c.pair.inputs == 3);
    std::vector<ColorRecord> nodes = GridNodeColors(c.pair.inputs, g, c.bits);
    if ((c.flags & kDirect) != 0) {
      // The direct table interpolates its last cell even at 255: the nodes below it.
      std::erase_if(nodes, [](const ColorRecord& r) {
        // A node goes as soon as one of its three channels is at the top. On a grid of 33 points
        // this takes out 3169 of 35937 nodes and leaves 32 x 32 x 32 = 32768 to compare.
        return r.channels[0] == 0xFFFF || r.channels[1] == 0xFFFF || r.channels[2] == 0xFFFF;
      });
    }
    ExpectSameAtNodes(ctx_, plain, collapsed, nodes, c.pair.outputs);
    ORX_DisposeXform(ctx_, plain);
    ORX_DisposeXform(ctx_, collapsed);
  }
  EXPECT_EQ(ctx_.liveBlocks(), 0u);
}

// ---- Collapses of compiled element lists ----

ElementList* FixtureList(Context* context, uint32_t in, uint32_t out,
                         std::initializer_list<uint32_t> types) {
  ElementList* list = NewElementList(context);
  if (list == nullptr) return nullptr;
  list->inputSpace = in;
  list->outputSpace = out;
  list->lastDirection = 3;
  for (uint32_t type : types) {
    const uint16_t i = list->count;
    list->active[i] = kElementActive;
    // The count takes in the new element before it is filled, so if filling fails, the list handed
    // to FreeElementList already covers it.
    ++list->count;
    if (FillElement(context, type, &list->elements[i]) != ORX_OK) {
      FreeElementList(context, list);
      return nullptr;
    }
  }
  // A matrix that darkens and mixes, so that a wrong grid or scale shows.
  if (list->elements[0].type == ElementType::kMatrix) {
    // The weights are not symmetric, so swapped channels or a transposed grid give other numbers.
    // Each run of three sums to less than one: 0.95, 0.9 and 0.8.
    const float m[9] = {0.7f, 0.2f, 0.05f, 0.1f, 0.6f, 0.2f, 0.0f, 0.3f, 0.5f};
    std::copy(std::begin(m), std::end(m), list->elements[0].payload.matrix.matrix);
  }
  return list;
}

// Compiles a list with both compilers as creation does; null on failure (all released).
XformRecord* CompileFixture(Context* context, uint32_t in, uint32_t out,
                            std::initializer_list<uint32_t> types, uint32_t flags,
                            OrxStatus* status) {
  ElementList* list = FixtureList(context, in, out, types);
  if (list == nullptr) {
    *status = ORX_ERR_NO_MEMORY;
    return nullptr;
  }
  XformRecord* xform = nullptr;
  int32_t last = 0;
  *status = CompileElementList11(context, list, &xform, nullptr, nullptr, flags, &last);
  // The compiler of the other path returns ORX_OK at once and leaves the transform and the index
  // alone, so calling both in turn does the work once. The second call is held back after a
  // failure so that it cannot overwrite the status.
  if (*status == ORX_OK) {
    *status = CompileElementList8(context, list, &xform, nullptr, nullptr, flags, &last);
  }
  // After a failure the elements from the index on still own their tables. Those before it gave
  // theirs to stages, which went with the record, so freeing from zero would free them twice.
  if (*status != ORX_OK) FreeElementData(context, list, last);
  // Releases the list block by itself. After a success the tables belong to the stages of the
  // transform.
  Release(context, list);
  return *status == ORX_OK ? xform : nullptr;
}

TEST(CollapseLists, AnXyzEndSamplesSixteenBitsWithElevenBitOutputs) {
  TestContext ctx;
  OrxStatus status = ORX_OK;
  XformRecord* plain = CompileFixture(ctx, icc::kSpaceRgb, icc::kSpaceXyz, {0, 4}, 0, &status);
  ASSERT_EQ(status, ORX_OK);
  XformRecord* collapsed =
      CompileFixture(ctx, icc::kSpaceRgb, icc::kSpaceXyz, {0, 4}, kTable, &status);
  ASSERT_EQ(status, ORX_OK);
  ASSERT_EQ(collapsed->stageCount, 1);
  EXPECT_EQ(collapsed->code[0], StageCode::kClut16In3);
  // The flags are exactly the request: the 11-bit flag stays clear although the table holds 16-bit
  // values.
  EXPECT_EQ(collapsed->flags, kTable);
  const ClutTableView view = GetClutStageTable(collapsed->data[0], collapsed->code[0]);
  EXPECT_EQ(view.gridPoints, 17);
  EXPECT_EQ(view.valueBits, 16);
  // The table holds the pipeline's 11-bit XYZ of 8-bit inputs: at every node the same.
  ExpectSameAtNodes(ctx, plain, collapsed, GridNodeColors(3, 17, 8), 3);
  ORX_DisposeXform(ctx, plain);
  ORX_DisposeXform(ctx, collapsed);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

// A random 8-bit table of two points per input followed by curves on its outputs.
ElementList* WideList(Context* context, uint32_t in, uint32_t out, uint16_t inputs,
                      uint16_t outputs) {
  ElementList* list = NewElementList(context);
  if (list == nullptr) return nullptr;
  list->inputSpace = in;
  list->outputSpace = out;
  list->lastDirection = 3;
  // The list is built by hand, so the largest channel count has to be set here. It has to cover
  // both sides, for example 6 for a table of 4 inputs and 6 outputs.
  list->largestChannelCount = std::max(inputs, outputs);
  // Two points per input give one node per corner of the input cube: 5 inputs and 3 outputs take
  // 32 x 3 = 96 bytes, 6 and 6 take 64 x 6 = 384.
  const uint32_t bytes = (1u << inputs) * outputs;
  auto* table = static_cast<uint8_t*>(Allocate(context, bytes));
  // The seed comes from the channel counts alone, for example 5 x 16 + 3 = 83, so two lists of the
  // same shape hold the same table. The comparison of plain and collapsed transforms rests on
  // this.
  std::mt19937 random(inputs * 16 + outputs);
  for (uint32_t i = 0; i < bytes; ++i) table[i] = uint8_t(random());
  MappingElement& clut = list->elements[0];
  clut.type = ElementType::kClut8;
  // The list now refers to the block, and a successful compile hands it on to a stage. It must not
  // be freed here.
  clut.payload.clut.table = table;
  for (uint16_t i = 0; i < inputs; ++i) clut.payload.clut.grid[i] = 2;
  clut.payload.clut.inputs = inputs;
  clut.payload.clut.outputs = outputs;
  clut.payload.clut.inputBits = 8;
  clut.payload.clut.outputBits = 8;
  clut.payload.clut.bytesPerValue = 1;
  MappingElement& curves = list->elements[1];
  curves.type = ElementType::kCurveTables;
  curves.payload.curves = CurvesFixture(NewRampTable(context, outputs, 8), outputs);
  list->active[0] = list->active[1] = kElementActive;
  list->count = 2;
  return list;
}

// Five or more channels at a side: the grid runs through ten-slot records and the table
// stage turns four-byte records into ten-byte ones or back.
TEST(CollapseLists, WideSidesAtTheGridNodes) {
  struct Case {
    uint32_t in, out;
    uint16_t inputs, outputs;
    int code;
    uint16_t g;
  };
  const Case cases[] = {
      {Sig("5CLR"), icc::kSpaceRgb, 5, 3, 115, 5},
      {icc::kSpaceCmyk, Sig("6CLR"), 4, 6, 108, 9},
      {Sig("6CLR"), Sig("6CLR"), 6, 6, 118, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TestContext ctx;
    XformRecord* xforms[2] = {};
    // Index 0 is the plain transform and index 1 the collapsed one. The list is built anew for
    // each because a compile moves its tables into the stages.
    for (int collapse = 0; collapse < 2; ++collapse) {
      ElementList* list = WideList(ctx, c.in, c.out, c.inputs, c.outputs);
      int32_t last = 0;
      ASSERT_EQ(CompileElementList8(ctx, list, &xforms[collapse], nullptr, nullptr,
                                    collapse != 0 ? kTable : 0, &last),
                ORX_OK);
      Release(ctx, list);
    }
    // Without this the comparison below could pass by running the same pipeline twice.
    ASSERT_EQ(xforms[1]->stageCount, 1);
    EXPECT_EQ(static_cast<int>(xforms[1]->code[0]), c.code);
    EXPECT_EQ(GetClutStageTable(xforms[1]->data[0], xforms[1]->code[0]).gridPoints, c.g);
    // One record per node: 5 to the power 5 is 3125, 9 to the power 4 is 6561 and 5 to the power 6
    // is 15625.
    std::vector<ExtColorRecord> nodes(GridPointCount(c.g, c.inputs));
    for (uint32_t p = 0; p < nodes.size(); ++p) {
      // Splits the node number into digits of base g, taken from the last channel backwards, so
      // the last input varies fastest, as in the sampling grid.
      uint32_t rest = p;
      for (int i = c.inputs - 1; i >= 0; --i) {
        // With 5 points the step is 64 and the axis reads 0, 64, 128, 192, 256, where the minimum
        // pulls the last down to 255. Multiplying by 257 spreads 8 bits over 16, so 255 becomes
        // 65535.
        nodes[p].channels[i] = uint16_t(std::min(255u, (rest % c.g) * (256u / (c.g - 1))) * 257);
        rest /= c.g;
      }
    }
    std::vector<ExtColorRecord> a(nodes.size()), b(nodes.size());
    ASSERT_EQ(ORX_MatchColorsExt(ctx, xforms[0], nodes.data(), a.data(), uint32_t(nodes.size())),
              ORX_OK);
    ASSERT_EQ(ORX_MatchColorsExt(ctx, xforms[1], nodes.data(), b.data(), uint32_t(nodes.size())),
              ORX_OK);
    uint32_t differing = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      for (uint16_t k = 0; k < c.outputs; ++k) differing += a[i].channels[k] != b[i].channels[k];
    }
    EXPECT_EQ(differing, 0u);
    for (XformRecord* x : xforms) ORX_DisposeXform(ctx, x);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

// The order of the calls matters: the early refusals leave the pipeline whole, so the same
// transform serves them all, and the direct table refusal that empties it comes after them.
TEST(CollapseLists, Refusals) {
  TestContext ctx;
  OrxStatus status = ORX_OK;
  XformRecord* xform = CompileFixture(ctx, icc::kSpaceRgb, icc::kSpaceLab, {0, 4}, 0, &status);
  ASSERT_NE(xform, nullptr);
  EXPECT_EQ(CollapseXformToClut8(nullptr, &xform, 1, kTable), ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(CollapseXformToClut16(nullptr, &xform, 1, kTable), ORX_ERR_NO_CONTEXT);
  XformRecord* none = nullptr;
  // Both forms of a missing transform give the same answer: a valid pointer to a null record here,
  // and a null pointer in the next call.
  EXPECT_EQ(CollapseXformToClut8(ctx, &none, 1, kTable), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(CollapseXformToClut16(ctx, nullptr, 1, kTable), ORX_ERR_MISSING_DATA);
  // The 16-bit table cannot serve the direct table's packed records.
  EXPECT_EQ(CollapseXformToClut16(ctx, &xform, 1, kDirect), ORX_ERR_UNSUPPORTED_VARIANT);
  // Matrix and curve are both still there, so this refusal came before the pipeline was touched.
  EXPECT_EQ(xform->stageCount, 2);
  // The direct table needs RGB or CMY at both ends: the pipeline is gone, the grid freed.
  EXPECT_EQ(CollapseXformToClut8(ctx, &xform, 1, kDirect), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(xform->stageCount, 0);
  // The sampling marker is cleared on the failure path too.
  EXPECT_EQ(xform->selfSampling, 0u);
  // The context is tested before the table, which is null here as well.
  EXPECT_EQ(AddDirectRgbTableStage(nullptr, xform, nullptr, 3, 3, kDirect), ORX_ERR_NO_CONTEXT);
  // A record without stages still belongs to the caller and has to be disposed of.
  ORX_DisposeXform(ctx, xform);
  EXPECT_EQ(ctx.liveBlocks(), 0u);

  // Installed directly, a table of other than 17 points never gets the three-output packed
  // kernels, whose shift is that of 17 points.
  XformRecord* record = NewXformRecord(ctx);
  ASSERT_EQ(SetXformColorSpaces(record, icc::kSpaceRgb, icc::kSpaceRgb), ORX_OK);
  ctx->mmxAllowed = 0;
  // 9 x 9 x 9 nodes of three bytes make 2187. The stage takes the block over: the test disposes of
  // the record alone and still ends with no live blocks.
  auto* table = static_cast<uint8_t*>(AllocateZeroed(ctx, 9 * 9 * 9 * 3));
  ASSERT_EQ(AddClutStageFromGrid8(ctx, record, table, nullptr, 3, 3, kTable, 9), ORX_OK);
  EXPECT_EQ(record->code[0], StageCode::kClut8In3Packed);
  ORX_DisposeXform(ctx, record);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(CollapseLists, CleanUnderAllocationFailures) {
  struct Case {
    const char* name;
    uint32_t in, out, flags;
  };
  const Case cases[] = {
      {"8-bit table", icc::kSpaceRgb, icc::kSpaceRgb, kTable},
      {"direct table", icc::kSpaceRgb, icc::kSpaceRgb, kDirect},
      {"16-bit table, 11-bit path", icc::kSpaceRgb, icc::kSpaceRgb, kTable | kXform11Bit},
      {"16-bit table, XYZ end", icc::kSpaceRgb, icc::kSpaceXyz, kTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    // The callback runs repeatedly with allocations made to fail, so it has to release what it
    // made on each way out and return the status it got.
    const uint64_t failures = ExpectCleanUnderAllocationFailures(ctx, [&](Context* context) {
      OrxStatus status = ORX_OK;
      XformRecord* xform = CompileFixture(context, c.in, c.out, {0, 4}, c.flags, &status);
      if (status == ORX_OK) {
        // Success has to mean a finished collapse. A failed allocation may not be answered by
        // quietly keeping the pipeline of two stages.
        EXPECT_EQ(xform->stageCount, 1);
      } else {
        EXPECT_EQ(xform, nullptr);
      }
      // Reached after failures as well, with a null transform.
      ORX_DisposeXform(context, xform);
      return status;
    });
    // More than three failures show that the run got past the first few allocations.
    EXPECT_GT(failures, 3u);
  }
}

#if ORX_HAVE_LCMS2

// ---- Accuracy on installed profiles ----

struct DeltaStats {
  double sum = 0, max = 0;
  size_t n = 0;
  void Add(double d) {
    sum += d;
    max = std::max(max, d);
    ++n;
  }
  // The mean of no samples is 0 instead of a division by zero.
  double mean() const { return n == 0 ? 0 : sum / n; }
};

// The independent engine's float path over the same chain, one transform per step (device
// doubles of CMYK are percentages on both sides of a step).
class Reference {
 public:
  explicit Reference(const ProfilePair& pair) {
    // Two profiles make one step and three make two, because a proofing target stands between
    // source and destination as a stop of its own.
    std::vector<std::string> paths = {pair.source};
    if (!pair.target.empty()) paths.push_back(pair.target);
    paths.push_back(pair.destination);
    for (const std::string& p : paths) profiles_.push_back(lcms::Profile::FromFile(p));
    // Written as i + 1 < size because size - 1 would wrap around on an empty list.
    for (size_t i = 0; i + 1 < profiles_.size(); ++i) {
      steps_.emplace_back(profiles_[i], TypeOf(profiles_[i]), profiles_[i + 1],
                          TypeOf(profiles_[i + 1]), INTENT_RELATIVE_COLORIMETRIC);
    }
  }
  static cmsUInt32Number TypeOf(const lcms::Profile& p) {
    // The colour space is read only from a profile that opened. One that did not counts as RGB
    // here and is left for ok() to report.
    return p.ok() && cmsGetColorSpace(p.get()) == cmsSigCmykData ? TYPE_CMYK_DBL : TYPE_RGB_DBL;
  }
  bool ok() const {
    // A test over an empty range answers true, so a chain without steps has to be refused
    // separately.
    return !steps_.empty() &&
           std::all_of(steps_.begin(), steps_.end(), [](const auto& t) { return t.ok(); });
  }
  // Reads and writes four doubles whatever the colour space, so both arrays need four slots even
  // for RGB.
  void Convert(const double* in, double* out) const {
    double a[4] = {in[0], in[1], in[2], in[3]}, b[4] = {};
    for (const lcms::Transform& t : steps_) {
      t.Run(a, b);
      // The output of one step becomes the input of the next.
      std::copy(std::begin(b), std::end(b), std::begin(a));
    }
    std::copy(std::begin(a), std::end(a), out);
  }

 private:
  std::vector<lcms::Profile> profiles_;
  std::vector<lcms::Transform> steps_;
};

TEST_F(CollapsePairs, AccuracyAgainstThePipelineAndAnIndependentEngine) {
  const bool packed = PackedKernelsBuilt();
  for (const ProfilePair& pair : DebianPairs()) {
    std::vector<uint32_t> flagSets = {kTable | kXform11Bit};
    // Inserted at the front, so the 8-bit tables run before the 11-bit one, and are left out when
    // the build has no packed kernels.
    if (packed) flagSets.insert(flagSets.begin(), {kTable, kTable | kXformDenseGrid});
    if (pair.inputs == 3 && pair.outputs == 3) flagSets.push_back(kDirect);
    const lcms::Profile destination = lcms::Profile::FromFile(pair.destination);
    const lcms::ToLab lab(destination, pair.outputs == 4 ? TYPE_CMYK_DBL : TYPE_RGB_DBL);
    ASSERT_TRUE(lab.ok());
    const Reference reference(pair);
    ASSERT_TRUE(reference.ok());

    // Seeded once per pair, before the loop over the flags, so all flag sets of a pair are
    // measured on the same 20000 colours and their figures can be compared.
    std::mt19937 random(12345);
    std::vector<ColorRecord> colors(20000);
    for (ColorRecord& c : colors) {
      // Whole 8-bit levels spread over 16 bits: 128 becomes 32896. Most of them lie between the
      // nodes, where interpolation matters.
      for (uint16_t k = 0; k < pair.inputs; ++k) c.channels[k] = uint16_t((random() & 255) * 257);
    }
    for (uint32_t flags : flagSets) {
      XformRecord* plain = CreatePairXform(ctx_, pair, flags & kXform11Bit);
      XformRecord* collapsed = Collapsed(pair, flags);
      ASSERT_NE(plain, nullptr);
      ASSERT_NE(collapsed, nullptr);
      const std::vector<ColorRecord> a = Match(ctx_, plain, colors);
      const std::vector<ColorRecord> b = Match(ctx_, collapsed, colors);
      DeltaStats toPipeline, toReference;
      for (size_t i = 0; i < colors.size(); ++i) {
        // Slots beyond the channel count stay zero, which the four-slot arrays of the reference
        // and the Lab conversion rely on.
        double da[4] = {}, db[4] = {}, in[4] = {}, ref[4] = {};
        for (uint16_t k = 0; k < pair.outputs; ++k) {
          da[k] = a[i].channels[k] / 65535.0;
          db[k] = b[i].channels[k] / 65535.0;
        }
        // 65535 becomes 100.0 for a CMYK source and 1.0 for an RGB one.
        const double inScale = pair.inputs == 4 ? 100.0 : 1.0;
        for (uint16_t k = 0; k < pair.inputs; ++k)
          in[k] = colors[i].channels[k] / 65535.0 * inScale;
        reference.Convert(in, ref);
        // CMYK doubles are percentages.
        if (pair.outputs == 4) {
          // The reference result is left out because its last step already gave percentages.
          // Scaling it again would make the second measure meaningless.
          for (double* v : {da, db}) {
            for (int k = 0; k < 4; ++k) v[k] *= 100.0;
          }
        }
        toPipeline.Add(lab.DeltaE00(da, db));
        // This difference also contains whatever the uncollapsed pipeline differs from the
        // reference by, so it is printed and not held to a limit.
        toReference.Add(lab.DeltaE00(ref, db));
      }
      std::printf(
          "[ dE00     ] %-34s flags %#5x: collapsed vs pipeline mean %.3f max %.3f; "
          "vs reference float mean %.3f max %.3f\n",
          pair.name, flags, toPipeline.mean(), toPipeline.max, toReference.mean(), toReference.max);
      // A sampled table is an approximation, but never far off its own pipeline.
      EXPECT_LT(toPipeline.mean(), 1.5) << pair.name << " flags " << flags;
      // The limit on the worst colour is much wider than the one on the mean, since a few colours
      // in strongly curved cells can be far off while the average stays low.
      EXPECT_LT(toPipeline.max, 12.0) << pair.name << " flags " << flags;
      ORX_DisposeXform(ctx_, plain);
      ORX_DisposeXform(ctx_, collapsed);
    }
  }
}

#endif  // ORX_HAVE_LCMS2

}  // namespace
