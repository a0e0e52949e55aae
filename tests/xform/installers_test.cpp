// The stage installers: the stage code each chooses by channel count, mode and path, the
// float-path refusals, the ownership of element tables on every exit, and their argument
// checks.
#include "xform/installers.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_alloc.h"
#include "xform/element_fixtures.h"
#include "record/stage_codes.h"

using namespace orx;
using orx::test::ExpectCleanUnderAllocationFailures;
using orx::test::FillElement;
using orx::test::ReleaseElementTables;
using orx::test::TestContext;

namespace {

using Installer = OrxStatus (*)(Context*, MappingElement&, int32_t*, XformRecord*, uint32_t);

// The installers take different payload types, so each is wrapped in a lambda of the one Installer
// signature. The lambda captures nothing, as only such a lambda converts to a plain function
// pointer; fn and member therefore have to be macro arguments. The payload goes in by address, so
// an installer that clears a pointer changes the caller's element.
#define ORX_CALL(fn, member)                                                       \
  [](Context* c, MappingElement& e, int32_t* i, XformRecord* x, uint32_t f) {      \
    return fn(c, &e.payload.member, i, x, f);                                      \
  }
// Also hands over the element's type, for installers that serve several types with one payload.
// AddUcrStage, for instance, gives code 16, 17 or 18 for types 15, 16 and 17, and refuses type 14.
#define ORX_CALL_TYPED(fn, member)                                                 \
  [](Context* c, MappingElement& e, int32_t* i, XformRecord* x, uint32_t f) {      \
    return fn(c, &e.payload.member, i, x, f, e.type);                              \
  }
// For stages without parameters: the payload is null, and the element is built but not read. The
// stage code test still expects such a stage to have a data block.
#define ORX_CALL_BARE(fn)                                                          \
  [](Context* c, MappingElement&, int32_t* i, XformRecord* x, uint32_t f) {        \
    return fn(c, nullptr, i, x, f);                                                \
  }

// Negative because 0 is a real stage code, the one of "rgb to hls".
constexpr int kRefused = -1;  // the installer answers 1180

// One row of the tables below. Rows are filled by position, so a new field belongs at the end,
// with a default. The refusal table relies on the defaults and stops after the flags.
struct Case {
  const char* name;
  Installer install;
  uint32_t type;  // of the fixture element
  uint32_t flags = 0;
  uint16_t channels = 0;  // curves: 0 keeps the fixture's 3
  uint16_t outputBits = 0;  // curves: 0 keeps the fixture's 8
  // The expected stage code as a number, cast to StageCode only when the row is not a refusal.
  int code = kRefused;
};

// The fixture element of the case, with its channel count and output bits.
OrxStatus MakeElement(Context* context, const Case& c, MappingElement* e) {
  // A failure here or further down can leave the element half filled. The allocation failure test
  // therefore releases the element's tables after a failed call too.
  if (OrxStatus status = FillElement(context, c.type, e); status != ORX_OK) return status;
  // Mode 0 cannot be asked for here, since 0 means "keep the fixture"; the "gray mode 0" row takes
  // the fixture element as FillElement makes it.
  if (c.type == 18 && c.channels != 0) e->payload.gray = orx::test::GrayFixture(c.channels);
  if (c.type == 3 && c.channels != 0) e->payload.parametric.channels = c.channels;
  if ((c.type == 4 || c.type == 8 || c.type == 12) && c.channels != 0) {
    // The ramp table is sized by channel count, so another count needs another block, and the old
    // one must go first or it would leak. If the new allocation fails, the pointer is already
    // null, and a later release does not meet the freed block again.
    Release(context, e->payload.curves.table);
    e->payload.curves.table = orx::test::NewRampTable(context, c.channels, 8);
    e->payload.curves.channels = c.channels;
    if (e->payload.curves.table == nullptr) return ORX_ERR_NO_MEMORY;
  }
  // Written without a look at the type, so a row of an element that is not a curve table must
  // leave outputBits at 0. In the type 12 rows, 8 gives the plain curve codes (34 for 3 channels)
  // and 11 gives the codes for unequal bits (37 for 3 channels).
  if (c.outputBits != 0) e->payload.curves.outputBits = c.outputBits;
  return ORX_OK;
}

// Passed as the installer's flags; rows with 0 take the integer path. The path can change the
// outcome as well as the code: 2 parametric channels are refused with 0 but give code 4 with this
// flag.
constexpr uint32_t kFloat = kXformFloat;
// For the gray cases the channel field carries the mode.
constexpr Case kCodeCases[] = {
    {"matrix", ORX_CALL(AddMatrixTrcStage, matrix), 0, 0, 0, 0, 161},
    {"matrix gamut", ORX_CALL(AddMatrixTrcGamutStage, matrix), 22, 0, 0, 0, 162},
    {"parametric 1", ORX_CALL(AddParametricCurvesStage, parametric), 3, 0, 1, 0, 33},
    {"parametric 3", ORX_CALL(AddParametricCurvesStage, parametric), 3, 0, 3, 0, 34},
    {"parametric 4", ORX_CALL(AddParametricCurvesStage, parametric), 3, 0, 4, 0, 35},
    {"parametric 7", ORX_CALL(AddParametricCurvesStage, parametric), 3, 0, 7, 0, 133},
    {"parametric 2", ORX_CALL(AddParametricCurvesStage, parametric), 3, 0, 2, 0, kRefused},
    {"parametric float 2", ORX_CALL(AddParametricCurvesStage, parametric), 3, kFloat, 2, 0, 4},
    {"parametric float 10", ORX_CALL(AddParametricCurvesStage, parametric), 3, kFloat, 10, 0, 4},
    {"curves 1", ORX_CALL(AddCurveTablesStage, curves), 4, 0, 1, 0, 33},
    {"curves 3", ORX_CALL(AddCurveTablesStage, curves), 4, 0, 3, 0, 34},
    {"curves 4", ORX_CALL(AddCurveTablesStage, curves), 4, 0, 4, 0, 35},
    {"curves 5", ORX_CALL(AddCurveTablesStage, curves), 4, 0, 5, 0, 131},
    {"curves 10", ORX_CALL(AddCurveTablesStage, curves), 4, 0, 10, 0, 136},
    {"curves 2", ORX_CALL(AddCurveTablesStage, curves), 4, 0, 2, 0, kRefused},
    {"curves float 1", ORX_CALL(AddCurveTablesStage, curves), 4, kFloat, 1, 0, 9},
    {"curves float 3", ORX_CALL(AddCurveTablesStage, curves), 4, kFloat, 3, 0, 10},
    {"curves float 4", ORX_CALL(AddCurveTablesStage, curves), 4, kFloat, 4, 0, 11},
    {"curves float 5", ORX_CALL(AddCurveTablesStage, curves), 4, kFloat, 5, 0, 137},
    {"curves float 10", ORX_CALL(AddCurveTablesStage, curves), 4, kFloat, 10, 0, 142},
    {"curves float 2", ORX_CALL(AddCurveTablesStage, curves), 4, kFloat, 2, 0, kRefused},
    {"curves16 equal 3", ORX_CALL(AddCurveTables16Stage, curves), 12, 0, 3, 8, 34},
    {"curves16 equal 6", ORX_CALL(AddCurveTables16Stage, curves), 12, 0, 6, 8, 132},
    {"curves16 1", ORX_CALL(AddCurveTables16Stage, curves), 12, 0, 1, 11, 36},
    {"curves16 3", ORX_CALL(AddCurveTables16Stage, curves), 12, 0, 3, 11, 37},
    {"curves16 4", ORX_CALL(AddCurveTables16Stage, curves), 12, 0, 4, 11, 38},
    {"curves16 6", ORX_CALL(AddCurveTables16Stage, curves), 12, 0, 6, 11, 144},
    {"curves16 10", ORX_CALL(AddCurveTables16Stage, curves), 12, 0, 10, 11, 148},
    {"curves16 2", ORX_CALL(AddCurveTables16Stage, curves), 12, 0, 2, 11, kRefused},
    {"skip neutral 3", ORX_CALL(AddChannelCurves3SkipNeutralStage, curves), 8, 0, 3, 0, 3},
    {"skip neutral 4", ORX_CALL(AddChannelCurves3SkipNeutralStage, curves), 8, 0, 4, 0,
     kRefused},
    {"xyz to lab8", ORX_CALL(AddXyzToLab8Stage, whitePoint), 2, 0, 0, 0, 39},
    {"xyz to lab float", ORX_CALL(AddXyzToLab8Stage, whitePoint), 2, kFloat, 0, 0, 12},
    {"xyz to lab8 norm", ORX_CALL(AddXyzToLab8NormStage, whitePoint), 35, 0, 0, 0, 158},
    {"lab8 to xyz norm", ORX_CALL(AddLab8ToXyzNormStage, whitePoint), 36, 0, 0, 0, 157},
    {"xyz to lab11 norm", ORX_CALL(AddXyzToLab11NormStage, whitePoint), 35, 0, 0, 0, 159},
    {"lab11 to xyz norm", ORX_CALL(AddLab11ToXyzNormStage, whitePoint), 36, 0, 0, 0, 160},
    {"gray mode 0", ORX_CALL(AddGrayStage, gray), 18, 0, 0, 0, 22},
    {"gray mode 1", ORX_CALL(AddGrayStage, gray), 18, 0, 1, 0, 23},
    {"gray mode 2", ORX_CALL(AddGrayStage, gray), 18, 0, 2, 0, 24},
    {"gray mode 3", ORX_CALL(AddGrayStage, gray), 18, 0, 3, 0, 25},
    {"gray mode 5", ORX_CALL(AddGrayStage, gray), 18, 0, 5, 0, 24},
    {"gray expand", ORX_CALL(AddGrayExpandStage, gray), 27, 0, 0, 0, 58},
    {"3x5 product", ORX_CALL(AddMatrix3x5Stage, matrix3x5), 10, 0, 0, 0, 29},
    {"3x5 minimum", ORX_CALL(AddMatrix3x5Stage, matrix3x5), 11, 0, 0, 0, 29},
    {"black", ORX_CALL_TYPED(AddBlackFromMinimumStage, blackFromMinimum), 14, 0, 0, 0, 28},
    {"ucr tables", ORX_CALL_TYPED(AddUcrStage, ucr), 15, 0, 0, 0, 16},
    {"ucr black", ORX_CALL_TYPED(AddUcrStage, ucr), 16, 0, 0, 0, 17},
    {"ucr minimum", ORX_CALL_TYPED(AddUcrStage, ucr), 17, 0, 0, 0, 18},
    {"ucr of another type", ORX_CALL_TYPED(AddUcrStage, ucr), 14, 0, 0, 0, kRefused},
    {"hue remap", ORX_CALL_TYPED(AddHueRemapStage, hueRemap), 19, 0, 0, 0, 42},
    {"rgb to hls", ORX_CALL_BARE(AddRgbToHlsStage), 6, 0, 0, 0, 0},
    {"cmy to hls", ORX_CALL_BARE(AddCmyToHlsStage), 20, 0, 0, 0, 40},
    {"hls to cmy", ORX_CALL_BARE(AddHlsToCmyStage), 7, 0, 0, 0, 2},
    {"hls to rgb", ORX_CALL_BARE(AddHlsToRgbStage), 21, 0, 0, 0, 41},
    {"cie94", ORX_CALL(AddCie94AdaptationStage, cie94), 23, 0, 0, 0, 54},
    {"cam97", ORX_CALL(AddCam97ConvertStage, camConvert), 26, 0, 0, 0, 57},
    {"cam02", ORX_CALL(AddCam02ConvertStage, camConvert), 32, 0, 0, 0, 59},
};

// The installers that have no float member, each on its fixture with flag 4.
constexpr Case kFloatRefusals[] = {
    {"matrix", ORX_CALL(AddMatrixTrcStage, matrix), 0, kFloat},
    {"matrix gamut", ORX_CALL(AddMatrixTrcGamutStage, matrix), 22, kFloat},
    {"curves16", ORX_CALL(AddCurveTables16Stage, curves), 12, kFloat},
    {"skip neutral", ORX_CALL(AddChannelCurves3SkipNeutralStage, curves), 8, kFloat},
    {"xyz to lab8 norm", ORX_CALL(AddXyzToLab8NormStage, whitePoint), 35, kFloat},
    {"lab8 to xyz norm", ORX_CALL(AddLab8ToXyzNormStage, whitePoint), 36, kFloat},
    {"gray", ORX_CALL(AddGrayStage, gray), 18, kFloat},
    {"gray expand", ORX_CALL(AddGrayExpandStage, gray), 27, kFloat},
    {"3x5", ORX_CALL(AddMatrix3x5Stage, matrix3x5), 10, kFloat},
    {"black", ORX_CALL_TYPED(AddBlackFromMinimumStage, blackFromMinimum), 14, kFloat},
    {"ucr", ORX_CALL_TYPED(AddUcrStage, ucr), 15, kFloat},
    {"hue remap", ORX_CALL_TYPED(AddHueRemapStage, hueRemap), 19, kFloat},
    {"rgb to hls", ORX_CALL_BARE(AddRgbToHlsStage), 6, kFloat},
    {"cmy to hls", ORX_CALL_BARE(AddCmyToHlsStage), 20, kFloat},
    {"hls to cmy", ORX_CALL_BARE(AddHlsToCmyStage), 7, kFloat},
    {"hls to rgb", ORX_CALL_BARE(AddHlsToRgbStage), 21, kFloat},
    {"cie94", ORX_CALL(AddCie94AdaptationStage, cie94), 23, kFloat},
    {"cam97", ORX_CALL(AddCam97ConvertStage, camConvert), 26, kFloat},
    {"cam02", ORX_CALL(AddCam02ConvertStage, camConvert), 32, kFloat},
};

}  // namespace

// Each row gets its own context, so the block count at the end speaks for that row alone.
TEST(Installers, StageCodesByChannelCountModeAndPath) {
  for (const Case& c : kCodeCases) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    XformHolder transform(ctx, NewXformRecord(ctx));
    MappingElement element;
    ASSERT_EQ(MakeElement(ctx, c, &element), ORX_OK);
    int32_t index = 0;
    const OrxStatus status = c.install(ctx, element, &index, transform.get(), c.flags);
    // A refused install must leave both the index and the stage count at 0. No stage owns the
    // tables then, so the test releases them. After a successful install the same release would
    // free them a second time, once here and once in the stage's dispose.
    if (c.code == kRefused) {
      EXPECT_EQ(status, ORX_ERR_UNSUPPORTED_VARIANT);
      EXPECT_EQ(index, 0);
      EXPECT_EQ(transform->stageCount, 0);
      ReleaseElementTables(ctx, &element);  // the element kept its tables
    } else {
      ASSERT_EQ(status, ORX_OK);
      EXPECT_EQ(index, 1);
      EXPECT_EQ(transform->stageCount, 1);
      const auto code = static_cast<StageCode>(c.code);
      EXPECT_EQ(transform->code[0], code);
      // The functions are compared with the rule registered for the same code, so a stage whose
      // code and functions disagree fails here even when the code is the expected one.
      const StageCodeRule* rule = FindStageCodeRule(code);
      ASSERT_NE(rule, nullptr);
      EXPECT_EQ(transform->apply[0], rule->apply);
      EXPECT_EQ(transform->dispose[0], rule->dispose);
      EXPECT_NE(transform->data[0], nullptr);
    }
    // The stage's dispose frees the tables it took; nothing else is left.
    XformRecord* record = transform.release();
    // Released from the holder and freed by hand because the holder's destructor would run only at
    // the end of the iteration, after the block count is read.
    FreeXformRecord(ctx, record);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

// The index is the caller's and is moved on by each installer, from 0 to 1 to 2 here. The second
// stage must land in slot 1 beside the first, with the stage count following.
TEST(Installers, StagesAfterTheFirstGoToTheNextSlot) {
  TestContext ctx;
  XformHolder transform(ctx, NewXformRecord(ctx));
  int32_t index = 0;
  GrayConversionPayload gray = orx::test::GrayFixture(0);
  ASSERT_EQ(AddGrayStage(ctx, &gray, &index, transform.get(), 0), ORX_OK);
  ASSERT_EQ(AddRgbToHlsStage(ctx, nullptr, &index, transform.get(), 0), ORX_OK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(transform->stageCount, 2);
  EXPECT_EQ(transform->code[1], StageCode::kRgbToHls);
}

TEST(Installers, FloatPathRefusals) {
  for (const Case& c : kFloatRefusals) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    XformHolder transform(ctx, NewXformRecord(ctx));
    MappingElement element;
    ASSERT_EQ(MakeElement(ctx, c, &element), ORX_OK);
    // Taken after the fixture is built, since that allocates too. The test compares the number of
    // allocations made, not the live blocks: a block that was prepared and freed again would leave
    // the live count unchanged and go unnoticed.
    const uint64_t allocations = ctx.allocator().allocations();
    int32_t index = 0;
    EXPECT_EQ(c.install(ctx, element, &index, transform.get(), c.flags),
              ORX_ERR_UNSUPPORTED_VARIANT);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(transform->stageCount, 0);
    EXPECT_EQ(ctx.allocator().allocations(), allocations);  // nothing was prepared
    // The element still owns its tables after a refusal. The matrix rows are the exception: their
    // installers clear curveTable on this exit as well, so nothing is left there to release.
    ReleaseElementTables(ctx, &element);
  }
}

TEST(Installers, ArgumentFailuresComeBeforeAnyPrepare) {
  for (const Case& c : kCodeCases) {
    // Only rows that would otherwise install are used, so the bad argument is the one reason for
    // the failure.
    if (c.code == kRefused) continue;
    SCOPED_TRACE(c.name);
    TestContext ctx;
    XformHolder transform(ctx, NewXformRecord(ctx));
    MappingElement element;
    ASSERT_EQ(MakeElement(ctx, c, &element), ORX_OK);
    const uint64_t allocations = ctx.allocator().allocations();
    int32_t index = 0;
    EXPECT_EQ(c.install(nullptr, element, &index, transform.get(), c.flags), ORX_ERR_NO_CONTEXT);
    // The index is still 0 here, so the null transform alone causes this status.
    EXPECT_EQ(c.install(ctx, element, &index, nullptr, c.flags), ORX_ERR_MISSING_DATA);
    // One past the last slot. The installer must notice this before it prepares anything, and must
    // leave the index where it was.
    index = kMaxStages;
    EXPECT_EQ(c.install(ctx, element, &index, transform.get(), c.flags), ORX_ERR_LIST_FULL);
    EXPECT_EQ(index, kMaxStages);
    EXPECT_EQ(transform->stageCount, 0);
    EXPECT_EQ(ctx.allocator().allocations(), allocations);
    ReleaseElementTables(ctx, &element);
  }
}

// The lambda has to give back whatever it allocated, at whichever allocation it is stopped: the
// record, the fixture's tables or the stage's block.
TEST(Installers, CleanUnderAllocationFailures) {
  for (const Case& c : kCodeCases) {
    if (c.code == kRefused) continue;
    SCOPED_TRACE(c.name);
    TestContext ctx;
    ExpectCleanUnderAllocationFailures(ctx, [&](Context* context) -> OrxStatus {
      XformHolder transform(context, NewXformRecord(context));
      // The holder is empty when the record itself could not be allocated; no element exists yet,
      // so there is nothing to release.
      if (!transform) return ORX_ERR_NO_MEMORY;
      MappingElement element;
      OrxStatus status = MakeElement(context, c, &element);
      if (status != ORX_OK) {
        ReleaseElementTables(context, &element);
        return status;
      }
      int32_t index = 0;
      status = c.install(context, element, &index, transform.get(), c.flags);
      // Ownership depends on the status. After a failure the element still has its tables, and
      // they are released here; after success the stage has them, and the holder's destructor
      // frees them with the record.
      if (status != ORX_OK) ReleaseElementTables(context, &element);
      return status;
    });
  }
}

// The matrix installers take the folded curve table whether or not they succeed, unlike the curve
// installers, which leave it with the element when they refuse. A caller must not use or free the
// table after the call, and the cleared pointer tells it so.
TEST(Installers, MatrixCurveTableIsGoneOnEveryExit) {
  struct Exit {
    const char* name;
    uint32_t flags;
    // The value 0 is what makes the prepare fail, after the argument checks have passed.
    uint16_t inputPrecision;
    int32_t index;
    // False passes a null transform to the installer. The record is still created and freed by the
    // test.
    bool transform;
    OrxStatus status;
  };
  const Exit exits[] = {
      {"installed", 0, 8, 0, true, ORX_OK},
      {"float path", kXformFloat, 8, 0, true, ORX_ERR_UNSUPPORTED_VARIANT},
      {"prepare fails", 0, 0, 0, true, ORX_ERR_NOT_SUPPORTED},
      {"full stage array", 0, 8, kMaxStages, true, ORX_ERR_LIST_FULL},
      {"no transform", 0, 8, 0, false, ORX_ERR_MISSING_DATA},
  };
  for (auto install : {&AddMatrixTrcStage, &AddMatrixTrcGamutStage}) {
    for (const Exit& e : exits) {
      SCOPED_TRACE(e.name);
      TestContext ctx;
      XformHolder transform(ctx, NewXformRecord(ctx));
      MatrixPayload payload = orx::test::MatrixFixture(orx::test::NewRampTable(ctx, 3, 8));
      payload.inputPrecision = e.inputPrecision;
      int32_t index = e.index;
      EXPECT_EQ(install(ctx, &payload, &index, e.transform ? transform.get() : nullptr, e.flags),
                e.status);
      // Checked along with the live blocks below: a null pointer alone could hide a leak, and a
      // clean count alone could hide a dangling pointer.
      EXPECT_EQ(payload.curveTable, nullptr);
      XformRecord* record = transform.release();
      FreeXformRecord(ctx, record);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    }
  }
}

TEST(Installers, MatrixStageReadsTheFoldedCurvesAtTheirValueBits) {
  // Folded curves of 2^8 entries holding 16-bit values: out = in^2 / 255 through an identity
  // matrix.
  TestContext ctx;
  XformHolder transform(ctx, NewXformRecord(ctx));
  // Three curves of 256 two-byte values, one after the other. The installer takes the block, so
  // the test does not free it.
  auto* table = static_cast<uint16_t*>(Allocate(ctx, 3 * 256 * 2));
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      // The product needs 64 bits: 255 * 255 * 65535 is 4261413375, beyond a signed 32-bit int.
      // The division by 255 * 255 scales the square to the full 16 bits, so entry 128 holds 16512
      // and entry 255 holds 65535.
      table[c * 256 + i] = static_cast<uint16_t>(int64_t{i} * i * 65535 / 65025);
    }
  }
  MatrixPayload payload = orx::test::MatrixFixture(table);
  // The width of the table's values, which here differs from the 8 bits that index it.
  payload.curvePrecision = 16;
  int32_t index = 0;
  ASSERT_EQ(AddMatrixTrcStage(ctx, &payload, &index, transform.get(), 0), ORX_OK);
  for (int v : {0, 16, 128, 200, 255}) {
    // The three colour channels sit in slots 1 to 3; slot 0 stays 0.
    WorkPixel4 pixel{{0, static_cast<uint16_t>(v), static_cast<uint16_t>(v),
                      static_cast<uint16_t>(v)}};
    ASSERT_EQ(transform->apply[0](ctx, &pixel, transform->data[0], 1), ORX_OK);
    // For v = 128 the expected value is 64.25, and for 200 it is 156.86. The slots hold integers,
    // so the tolerance of 1 leaves room for rounding.
    for (int s = 1; s <= 3; ++s) EXPECT_NEAR(pixel.slot[s], v * v / 255.0, 1.0) << v;
  }
}

TEST(Installers, RefusedChannelCountFreesOnlyThePreparedBlock) {
  // The curve stage of 2 channels is refused after its prepare: the block goes, the element
  // keeps its table.
  for (uint32_t flags : {0u, kFloat}) {
    TestContext ctx;
    XformHolder transform(ctx, NewXformRecord(ctx));
    uint16_t* table = orx::test::NewRampTable(ctx, 2, 8);
    const CurveTablePayload payload = orx::test::CurvesFixture(table, 2);
    const uint64_t allocations = ctx.allocator().allocations();
    const uint64_t frees = ctx.allocator().frees();
    int32_t index = 0;
    EXPECT_EQ(AddCurveTablesStage(ctx, &payload, &index, transform.get(), flags),
              ORX_ERR_UNSUPPORTED_VARIANT);
    // One allocation and one free: the prepared block came and went. The table must still be live,
    // as the element owns it.
    EXPECT_EQ(ctx.allocator().allocations(), allocations + 1);
    EXPECT_EQ(ctx.allocator().frees(), frees + 1);
    EXPECT_TRUE(ctx.allocator().IsLive(table));
    EXPECT_EQ(transform->stageCount, 0);
    Release(ctx, table);
  }
  // Sampled parametric curves belong to the stage's block, so 2 channels are refused first.
  TestContext ctx;
  XformHolder transform(ctx, NewXformRecord(ctx));
  // Unlike the curve tables above, this payload holds no block of its own, and the refusal must
  // come before the first allocation.
  const ParametricCurvesParams parametric = orx::test::ParametricFixture(2);
  const uint64_t allocations = ctx.allocator().allocations();
  int32_t index = 0;
  EXPECT_EQ(AddParametricCurvesStage(ctx, &parametric, &index, transform.get(), 0),
            ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(ctx.allocator().allocations(), allocations);
}

TEST(Installers, BlackFromMinimumRefusesTheReservedWord) {
  TestContext ctx;
  XformHolder transform(ctx, NewXformRecord(ctx));
  // The final 1 is the reserved word. It is answered with ORX_ERR_NOT_SUPPORTED, not with the
  // status used for a refused channel count or float path, and again before anything is allocated.
  const BlackFromMinimumPayload payload{8, 8, 1};
  const uint64_t allocations = ctx.allocator().allocations();
  int32_t index = 0;
  EXPECT_EQ(AddBlackFromMinimumStage(ctx, &payload, &index, transform.get(), 0,
                                     ElementType::kBlackFromMinimum),
            ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(transform->stageCount, 0);
  EXPECT_EQ(ctx.allocator().allocations(), allocations);
}

TEST(Installers, UcrByBlackRunsWithoutTables) {
  TestContext ctx;
  XformHolder transform(ctx, NewXformRecord(ctx));
  // Zeroed, so the payload brings no tables. Installing and running the stage must both work
  // without them; the test looks at the status of the run, not at the resulting pixel.
  UcrPayload payload{};
  payload.inputBits = payload.outputBits = 8;
  int32_t index = 0;
  ASSERT_EQ(AddUcrStage(ctx, &payload, &index, transform.get(), 0, ElementType::kUcrByBlack),
            ORX_OK);
  EXPECT_EQ(transform->code[0], StageCode::kUcrByBlack);
  EXPECT_EQ(transform->apply[0], &ApplyUcrByBlack);
  WorkPixel4 pixel{{0, 200, 150, 100}};
  EXPECT_EQ(transform->apply[0](ctx, &pixel, transform->data[0], 1), ORX_OK);
}
