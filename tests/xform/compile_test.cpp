// The compilers: dispatch of every element type on both paths with its cost weight, the
// record they fill, the collapse requests, and the clean-up contract after a failure.
#include "xform/compile.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "support/test_alloc.h"
#include "xform/element_fixtures.h"

using namespace orx;
using orx::test::ExpectCleanUnderAllocationFailures;
using orx::test::TestContext;

namespace {

// Compiles small hand-built element lists with the 8-bit and the 11-bit compiler and checks the
// status, the record and the index that come back. The usual path is NewList, an Append per
// element, Compile and then Finish; tests of a given record or of early refusals call the
// compilers directly. The index divides ownership: elements before it have given their tables to
// stages, and those from it on still belong to the list. Cleaning up by that index has to leave no
// live blocks.
constexpr int kRefused = -1;  // the compile answers 1180
constexpr uint32_t k11Bit = kXform11Bit;

// Null when the allocation fails, which matters to the test that makes allocations fail.
ElementList* NewList(Context* context, uint32_t in = icc::kSpaceRgb,
                     uint32_t out = icc::kSpaceRgb) {
  ElementList* list = NewElementList(context);
  if (list != nullptr) {
    list->inputSpace = in;
    list->outputSpace = out;
    list->lastDirection = 3;
  }
  return list;
}

// Appends an element of type with its fixture payload; a dropped element is a parametric
// one, which owns no table.
OrxStatus Append(Context* context, ElementList* list, uint32_t type, bool active = true) {
  const uint16_t i = list->count;
  const OrxStatus status = orx::test::FillElement(context, active ? type : 3, &list->elements[i]);
  list->active[i] = active ? kElementActive : kElementDropped;
  // Raised whatever the status is, so a clean-up after a failed fill also covers this element.
  ++list->count;
  return status;
}

// Initialised in this order by the tests. The index starts at -1, which no test expects, so an
// index that was not written shows up.
struct Compiled {
  OrxStatus status;
  XformRecord* transform;
  int32_t last;
};

// Compiles as transform creation does: both compilers in turn, one of which returns at once.
Compiled Compile(Context* context, ElementList* list, uint32_t flags) {
  Compiled c{ORX_OK, nullptr, -1};
  // Only the compiler whose path matches the 11-bit flag does anything. The other returns ORX_OK
  // without touching the transform or the index, so the result of the first call survives the
  // second.
  c.status = CompileElementList8(context, list, &c.transform, nullptr, nullptr, flags, &c.last);
  if (c.status == ORX_OK) {
    c.status =
        CompileElementList11(context, list, &c.transform, nullptr, nullptr, flags, &c.last);
  }
  return c;
}

// What the caller of a compile does afterwards: free the tables no stage took, the list and
// the transform.
void Finish(Context* context, ElementList* list, const Compiled& c) {
  // The elements have to be freed while the list still exists. The index keeps this from freeing
  // tables that the transform owns and frees itself on the last line.
  FreeElementData(context, list, c.last);
  Release(context, list);
  ORX_DisposeXform(context, c.transform);
}

}  // namespace

// Covers types 0 to 41 one at a time, each alone in a list. The weights seen here are what the
// collapse test below adds up.
TEST(Compile, DispatchOfEveryTypeOnBothPaths) {
  struct Case {
    uint32_t type;
    int code8;
    int code11;
    uint32_t weight;
  };
  // clang-format off
  const Case cases[] = {
      {0, 161, 161, 2},   {1, 48, 104, 3},            {2, kRefused, kRefused, 0},
      {3, 34, 34, 1},     {4, 34, 34, 1},             {5, kRefused, kRefused, 0},
      {6, 0, kRefused, 2}, {7, 2, kRefused, 2},       {8, 3, 3, 1},
      {9, kRefused, kRefused, 0}, {10, 29, kRefused, 5}, {11, 29, kRefused, 5},
      {12, 37, 34, 1},    {13, 104, 104, 3},          {14, 28, 28, 1},
      {15, 16, kRefused, 1}, {16, 17, kRefused, 1},   {17, 18, kRefused, 1},
      {18, 22, 22, 2},    {19, 42, kRefused, 1},      {20, 40, kRefused, 2},
      {21, 41, kRefused, 2}, {22, 162, 162, 2},       {23, 54, 54, 2},
      {24, kRefused, kRefused, 0}, {25, kRefused, kRefused, 0}, {26, 57, 57, 2},
      {27, 58, 58, 2},    {28, kRefused, kRefused, 0}, {29, kRefused, kRefused, 0},
      {30, kRefused, kRefused, 0}, {31, kRefused, kRefused, 0}, {32, 59, 59, 2},
      {33, kRefused, kRefused, 0}, {34, kRefused, kRefused, 0}, {35, 158, 159, 2},
      {36, 157, 160, 2},  {37, kRefused, kRefused, 0}, {38, kRefused, kRefused, 0},
      {39, kRefused, kRefused, 0}, {40, kRefused, kRefused, 0}, {41, kRefused, kRefused, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const bool path11 : {false, true}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << (path11 ? " 11-bit" : " 8-bit"));
      // A new context and list for each path, because a successful compile takes the tables of the
      // list away.
      TestContext ctx;
      ElementList* list = NewList(ctx);
      ASSERT_EQ(Append(ctx, list, c.type), ORX_OK);
      const Compiled result = Compile(ctx, list, path11 ? k11Bit : 0u);
      // The path can change the stage: type 12 gives 37 on the 8-bit path and 34 on the 11-bit
      // one, while type 13 gives 104 on both.
      const int code = path11 ? c.code11 : c.code8;
      if (code == kRefused) {
        EXPECT_EQ(result.status, ORX_ERR_UNSUPPORTED_VARIANT);
        EXPECT_EQ(result.transform, nullptr);
        // Nothing was installed, so the list still owns the table of its fixture and Finish frees
        // it.
        EXPECT_EQ(result.last, 0);
      } else {
        ASSERT_EQ(result.status, ORX_OK);
        ASSERT_NE(result.transform, nullptr);
        EXPECT_EQ(result.transform->stageCount, 1);
        EXPECT_EQ(result.transform->code[0], static_cast<StageCode>(code));
        EXPECT_EQ(result.transform->cost, c.weight);
        // One past the last element: the stage owns the table now, and Finish finds nothing to
        // free in the list.
        EXPECT_EQ(result.last, 1);
      }
      Finish(ctx, list, result);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    }
  }
}

// The list holds one dropped element, so the record shows what the compilers fill in from the list
// and the flags alone.
TEST(Compile, FillsTheRecordFromTheListAndTheFlags) {
  struct Case {
    uint32_t in, out, lastDirection, privateFlagValue, flags;
    // In the first row 0x3023 loses its two lowest bits, the collapse requests, which leaves
    // 0x3020, and the private value 2 adds 8 to give 0x3028. A private value of 1 neither adds
    // flag 8 nor clears one that was passed in.
    uint32_t flagsKept, kind, threeInputs;
    uint16_t inChannels, outChannels;
  };
  const Case cases[] = {
      // The collapse requests are dropped, a private flag value of 2 adds flag 8.
      {icc::kSpaceRgb, icc::kSpaceCmyk, 3, 2, 0x3023, 0x3028, 1, 1, 3, 4},
      {icc::kSpaceCmyk, icc::kSpaceLab, 3, 1, 0x3008, 0x3008, 1, 0, 4, 3},
      {icc::kSpaceLab, space::kGamutCheck, 5, 0, kXform11Bit | 2, kXform11Bit, 0, 1, 3, 1},
      {Sig("6CLR"), icc::kSpaceGray, 2, 0, kXformFloat, kXformFloat, 1, 0, 6, 1},
  };
  for (const Case& c : cases) {
    TestContext ctx;
    ElementList* list = NewList(ctx, c.in, c.out);
    list->lastDirection = c.lastDirection;
    list->privateFlagValue = c.privateFlagValue;
    // Larger than the channel counts in the table, which end at 6, so a 7 in the record can have
    // come only from the list.
    list->largestChannelCount = 7;
    // With no stage to install, the row with the float flag compiles too. An active matrix under
    // that flag is refused, as a later test shows.
    ASSERT_EQ(Append(ctx, list, 3, false), ORX_OK);
    const Compiled result = Compile(ctx, list, c.flags);
    ASSERT_EQ(result.status, ORX_OK);
    const XformRecord& r = *result.transform;
    EXPECT_EQ(r.flags, c.flagsKept);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.threeInputs, c.threeInputs);
    EXPECT_EQ(r.inputSpace, c.in);
    EXPECT_EQ(r.outputSpace, c.out);
    EXPECT_EQ(r.inputChannels, c.inChannels);
    EXPECT_EQ(r.outputChannels, c.outChannels);
    EXPECT_EQ(r.largestChannelCount, 7);
    EXPECT_EQ(r.stageCount, 0);
    EXPECT_EQ(r.cost, 0u);
    EXPECT_EQ(r.repeatCache, nullptr);
    // A dropped element adds no stage and no cost, but the index still moves past it.
    EXPECT_EQ(result.last, 1);
    Finish(ctx, list, result);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

TEST(Compile, FillsTheCallersRecord) {
  TestContext ctx;
  ElementList* list = NewList(ctx);
  ASSERT_EQ(Append(ctx, list, 4), ORX_OK);
  XformRecord* given = NewXformRecord(ctx);
  // A value the compile has to overwrite: the cost ends as 1, the weight of the one curve element,
  // and not as 100.
  given->cost = 99;
  // Set up by hand because the helper Compile starts from a null transform, and here the record
  // has to exist beforehand.
  Compiled result{ORX_OK, given, -1};
  result.status =
      CompileElementList8(ctx, list, &result.transform, nullptr, nullptr, 0, &result.last);
  ASSERT_EQ(result.status, ORX_OK);
  EXPECT_EQ(result.transform, given);
  EXPECT_EQ(given->stageCount, 1);
  EXPECT_EQ(given->cost, 1u);
  Finish(ctx, list, result);
  EXPECT_EQ(ctx.liveBlocks(), 0u);

  // A failed compile disposes of the caller's record too.
  list = NewList(ctx);
  ASSERT_EQ(Append(ctx, list, 4), ORX_OK);
  // The first element installs and the second, of type 41, is refused, so the failure comes when
  // the record already has a stage.
  ASSERT_EQ(Append(ctx, list, 41), ORX_OK);
  result = {ORX_OK, NewXformRecord(ctx), -1};
  EXPECT_EQ(CompileElementList8(ctx, list, &result.transform, nullptr, nullptr, 0, &result.last),
            ORX_ERR_UNSUPPORTED_VARIANT);
  // Nulling the pointer is what keeps Finish from disposing of the record a second time.
  EXPECT_EQ(result.transform, nullptr);
  // The table of element 0 went with the disposed record, so Finish starts freeing at element 1.
  EXPECT_EQ(result.last, 1);
  Finish(ctx, list, result);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

// The decision goes by the summed weight and not by the number of stages. Matrix 2 and curve 1
// reach 3 and collapse, two curves stop at 2 and stay, and the single element of type 10 weighs 5
// and is replaced although it is one stage already.
TEST(Compile, CollapseRequestsReplaceAPipelineOfCostThreeOrMore) {
  struct Case {
    const char* name;
    std::initializer_list<uint32_t> types;
    uint32_t flags;
    int code;  // of the one stage left, or -1: the pipeline stays
  };
  const Case cases[] = {
      {"matrix and curve, cost 3", {0, 4}, kXformCollapse, 45},
      {"direct table, cost 3", {0, 4}, kXformDirectRgbTable, 21},
      {"3x5 matrix, cost 5", {10}, kXformCollapse, 45},
      {"11-bit path, cost 4", {0, 22}, kXform11Bit | kXformCollapse, 104},
      {"two curves, cost 2", {4, 4}, kXformCollapse, -1},
      {"no collapse asked", {0, 4, 18}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    // Fixes the kernel at 45 on machines with and without MMX.
    ctx.get()->mmxAllowed = 0;
    ElementList* list = NewList(ctx);
    for (uint32_t type : c.types) ASSERT_EQ(Append(ctx, list, type), ORX_OK);
    const Compiled result = Compile(ctx, list, c.flags);
    ASSERT_EQ(result.status, ORX_OK);
    ASSERT_NE(result.transform, nullptr);
    // Every element was installed before the collapse was asked for.
    EXPECT_EQ(result.last, static_cast<int32_t>(c.types.size()));
    if (c.code < 0) {
      // Without a collapse there is one stage per element, since these lists have no dropped ones.
      EXPECT_EQ(result.transform->stageCount, c.types.size());
    } else {
      EXPECT_EQ(result.transform->stageCount, 1);
      EXPECT_EQ(static_cast<int>(result.transform->code[0]), c.code);
      // A request that was carried out stays in the flags, whereas a pipeline that is left in
      // place loses it, as the test of the record shows.
      EXPECT_EQ(result.transform->flags, c.flags);
    }
    Finish(ctx, list, result);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

// A collapse is asked for but the cost is 0, below the limit of 3, so the result is a valid
// transform with no stages and not an error.
TEST(Compile, AllInactiveListCompilesToNoStages) {
  TestContext ctx;
  ElementList* list = NewList(ctx);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Append(ctx, list, 0, false), ORX_OK);
  const Compiled result = Compile(ctx, list, kXformCollapse);
  ASSERT_EQ(result.status, ORX_OK);
  EXPECT_EQ(result.transform->stageCount, 0);
  EXPECT_EQ(result.transform->cost, 0u);
  EXPECT_EQ(result.last, 3);
  Finish(ctx, list, result);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(Compile, EachCompilerLeavesTheOtherPathAlone) {
  TestContext ctx;
  ElementList* list = NewList(ctx);
  // An address that is compared and never read. A compiler that took it for a record of the caller
  // would fail at once.
  XformRecord* const untouched = reinterpret_cast<XformRecord*>(uintptr_t{0x10});
  XformRecord* transform = untouched;
  int32_t last = 77;
  EXPECT_EQ(CompileElementList8(ctx, list, &transform, nullptr, nullptr, kXform11Bit, &last),
            ORX_OK);
  EXPECT_EQ(CompileElementList11(ctx, list, &transform, nullptr, nullptr, 0, &last), ORX_OK);
  // The path is tested before the context and the list in this compiler, so two nulls still give
  // ORX_OK when the 11-bit flag is clear.
  EXPECT_EQ(CompileElementList11(nullptr, nullptr, &transform, nullptr, nullptr, 0, &last),
            ORX_OK);
  EXPECT_EQ(transform, untouched);
  EXPECT_EQ(last, 77);
  Release(ctx, list);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(Compile, EarlyFailuresLeaveNoRecordAndIndexZero) {
  TestContext ctx;
  struct Case {
    const char* name;
    bool eleven;  // CompileElementList11, else CompileElementList8
    Context* context;
    // Says whether the list is passed to the compiler. The test builds one in any case and frees
    // it itself.
    bool list;
    uint32_t outputSpace;
    uint32_t flags;
    OrxStatus status;
  };
  const Case cases[] = {
      {"no context", false, nullptr, true, icc::kSpaceRgb, 0, ORX_ERR_NO_CONTEXT},
      // The 8-bit compiler tests the context before the path.
      {"no context, flag 16", false, nullptr, true, icc::kSpaceRgb, k11Bit, ORX_ERR_NO_CONTEXT},
      {"no context, 11-bit", true, nullptr, true, icc::kSpaceRgb, k11Bit, ORX_ERR_NO_CONTEXT},
      {"no list", false, ctx, false, icc::kSpaceRgb, 0, ORX_ERR_MISSING_DATA},
      {"no list, 11-bit", true, ctx, false, icc::kSpaceRgb, k11Bit, ORX_ERR_MISSING_DATA},
      {"2CLR end", false, ctx, true, Sig("2CLR"), 0, ORX_ERR_COLOR_SPACE},
      {"2CLR end, 11-bit", true, ctx, true, Sig("2CLR"), k11Bit, ORX_ERR_COLOR_SPACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made with the test's own context, since the context of the row may be null.
    ElementList* list = NewList(ctx, icc::kSpaceRgb, c.outputSpace);
    ASSERT_EQ(Append(ctx, list, 0), ORX_OK);
    // A refusal before the record is looked at still nulls the pointer.
    const bool recordReached = c.context != nullptr && c.list;
    // The rows refused for their colour space get as far as the record, so they need a real one or
    // null. The other rows pass an address that must be replaced by null without being read.
    XformRecord* transform =
        recordReached ? nullptr : reinterpret_cast<XformRecord*>(uintptr_t{0x10});
    int32_t last = 77;
    // Both compilers have the same signature, so one call serves the rows of either path.
    auto compile = c.eleven ? &CompileElementList11 : &CompileElementList8;
    EXPECT_EQ(compile(c.context, c.list ? list : nullptr, &transform, nullptr, nullptr, c.flags,
                      &last),
              c.status);
    EXPECT_EQ(transform, nullptr);
    EXPECT_EQ(last, 0);
    // An index of 0 means that no element was taken, so this frees whatever the list holds from
    // its first element on.
    FreeElementData(ctx, list, last);
    Release(ctx, list);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

TEST(Compile, FailureAtElementKLeavesLastIndexAtK) {
  // The numbers from 100 up are labels of this test and not element types. The loop below turns
  // each into a valid element and then spoils one field, apart from the dropped one.
  constexpr uint32_t kTwoChannelCurves = 100;  // a curve element the installer refuses
  constexpr uint32_t kBadMatrix = 101;         // a matrix whose prepare fails
  constexpr uint32_t kDropped = 102;
  constexpr uint32_t kTwoInputTable = 103;  // a table no family serves
  struct Case {
    const char* name;
    std::initializer_list<uint32_t> types;
    uint32_t flags;
    // A position in the list and not a count of stages: in the row with the dropped element, type
    // 41 is at position 3 although two stages were installed before it.
    int32_t last;
    OrxStatus status;
  };
  const Case cases[] = {
      {"refused after the prepare",
       {0, 4, kTwoChannelCurves, 18},
       0,
       2,
       ORX_ERR_UNSUPPORTED_VARIANT},
      {"type above 40 after a dropped element",
       {0, kDropped, 4, 41, 4},
       0,
       3,
       ORX_ERR_UNSUPPORTED_VARIANT},
      {"prepare fails", {4, kBadMatrix, 4}, 0, 1, ORX_ERR_NOT_SUPPORTED},
      {"table of two inputs", {18, 4, kTwoInputTable, 13}, 0, 2, ORX_ERR_NOT_SUPPORTED},
      {"no such stage on the 11-bit path", {0, 15}, kXform11Bit, 1, ORX_ERR_UNSUPPORTED_VARIANT},
      {"float path", {4, 0}, kXformFloat, 1, ORX_ERR_UNSUPPORTED_VARIANT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    ElementList* list = NewList(ctx);
    for (uint32_t type : c.types) {
      if (type == kDropped) {
        ASSERT_EQ(Append(ctx, list, 3, false), ORX_OK);
      } else if (type == kTwoChannelCurves) {
        ASSERT_EQ(Append(ctx, list, 4), ORX_OK);
        CurveTablePayload& curves = list->elements[list->count - 1].payload.curves;
        // Changed after the fixture has allocated its table, so the refused element still owns a
        // block that has to be freed.
        curves.channels = 2;
      } else if (type == kTwoInputTable) {
        ASSERT_EQ(Append(ctx, list, 1), ORX_OK);
        list->elements[list->count - 1].payload.clut.inputs = 2;
      } else if (type == kBadMatrix) {
        ASSERT_EQ(Append(ctx, list, 0), ORX_OK);
        // The matrix fails in its prepare step, before there is a stage to add.
        list->elements[list->count - 1].payload.matrix.inputPrecision = 0;
      } else {
        ASSERT_EQ(Append(ctx, list, type), ORX_OK);
      }
    }
    const Compiled result = Compile(ctx, list, c.flags);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.transform, nullptr);
    EXPECT_EQ(result.last, c.last);
    // The installed stages went with the record; freeing from the failing element on frees
    // exactly the tables no stage took (a second free of a block fails the test).
    Finish(ctx, list, result);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

// Runs the whole life of a transform with failing allocations on both paths. Types 0, 4 and 18
// have a stage on either path, so a failure comes from an allocation and not from an unsupported
// type.
TEST(Compile, CleanUnderAllocationFailures) {
  for (const uint32_t flags : {0u, k11Bit}) {
    TestContext ctx;
    ExpectCleanUnderAllocationFailures(ctx, [flags](Context* context) -> OrxStatus {
      ElementList* list = NewList(context, icc::kSpaceRgb, icc::kSpaceGray);
      if (list == nullptr) return ORX_ERR_NO_MEMORY;
      OrxStatus status = ORX_OK;
      for (uint32_t type : {0u, 4u, 18u}) {
        // After the first failure the loop goes on without appending, which keeps the first
        // status.
        if (status == ORX_OK) status = Append(context, list, type);
      }
      if (status != ORX_OK) {
        // Before a compile the list owns all its tables and is freed whole. After one, Finish has
        // to go by the index.
        FreeElementList(context, list);
        return status;
      }
      const Compiled result = Compile(context, list, flags);
      Finish(context, list, result);
      return result.status;
    });
  }
}
