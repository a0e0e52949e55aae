// The lookup-table installers: the choice of stage code and family over every row, the MMX
// answer of a stand-in processor, the argument checks, the ownership of the table on every
// exit, and clean failures of every allocation in installs and in table-profile creations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "clut/clut.h"
#include "platform/cpu_id.h"
#include "stages/float_stages.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/create_fixtures.h"
#include "xform/installers.h"
#include "record/stage_codes.h"

using namespace orx;
using orx::test::ExpectCleanUnderAllocationFailures;
using orx::test::FileLocation;
using orx::test::TestContext;

namespace {

using I = ClutInstaller;
constexpr uint32_t kPacked = kXformCollapse;
constexpr uint32_t kFloat = kXformFloat;
constexpr uint32_t kDense = kXformDenseGrid;
// The refusal that most rows expect; the other one in these tables, ORX_ERR_NOT_SUPPORTED, appears
// with two inputs and with a 35-point grid.
constexpr OrxStatus k1180 = ORX_ERR_UNSUPPORTED_VARIANT;

// One request to an installer. The defaults are the shape that takes the fastest unpacked route:
// three inputs, three outputs and 17 points with nothing switched off gives code 52. The helpers
// below each change one property of a copy, so a row spells out only how it departs from that.
struct Shape {
  uint16_t inputs = 3;
  uint16_t outputs = 3;
  uint16_t grid = 17;
  uint16_t lastGrid = 0;  // the last input's count; 0 keeps the others'
  bool centre = false;
  uint32_t flags = 0;
  // With -1 the MMX kernels may be chosen; 0 rules them out but keeps the plain three-output
  // kernel, so code 52 becomes 50 and packed 47 becomes 45.
  int32_t mmxAllowed = -1;
  // Nonzero rules out the three-output kernels altogether, MMX or not: the default shape then
  // falls back to the general code 48, and its packed form to 43.
  int32_t specialForbidden = 0;
  int32_t mmx = -1;
};

struct ChoiceCase {
  const char* name;
  I installer;
  Shape shape;
  int code;  // -1 with a refusal
  StageApplyFn apply = nullptr;
  // Decides what the row checks: with ORX_OK the code and the apply function count, with anything
  // else only the status, beforeIndex and a null family do.
  OrxStatus status = ORX_OK;
  bool beforeIndex = false;
};

// The caller supplies the grid array, so it is still there when ChooseClutStage reads the query.
// All ten entries are filled, even those beyond the input count.
ClutChoiceQuery Query(I installer, const Shape& s, uint16_t (&grid)[10]) {
  std::fill(std::begin(grid), std::end(grid), s.grid);
  // Only the last input that is in use gets the odd count. With one input and a lastGrid of 9,
  // entry 0 becomes 9 while entries 1 to 9 stay 17, and that row still expects code 110: spare
  // entries must not make a grid count as uneven.
  if (s.lastGrid != 0 && s.inputs >= 1 && s.inputs <= 10) grid[s.inputs - 1] = s.lastGrid;
  return {installer, s.inputs,     s.outputs,          grid, s.centre,
          s.flags,   s.mmxAllowed, s.specialForbidden, s.mmx};
}

Shape In(uint16_t inputs, uint16_t outputs = 3, uint16_t grid = 17) {
  Shape s;
  s.inputs = inputs;
  s.outputs = outputs;
  s.grid = grid;
  return s;
}
// Adds to the flags already set instead of replacing them, so calls can be nested in either order.
Shape With(Shape s, uint32_t flags) {
  s.flags |= flags;
  return s;
}
Shape Centred(Shape s) {
  s.centre = true;
  return s;
}
Shape Uneven(Shape s, uint16_t lastGrid) {
  s.lastGrid = lastGrid;
  return s;
}
Shape NoMmx(Shape s) {
  s.mmx = 0;
  return s;
}
Shape MmxOff(Shape s) {
  s.mmxAllowed = 0;
  return s;
}
Shape NoSpecial(Shape s) {
  s.specialForbidden = 1;
  return s;
}

// The rows fix the order of the decisions as well as their results. A centred shape with the
// packed flag still gets 31, and an uneven grid goes to the per-input-grid families. Point counts
// are tested on both sides of the limit: 9, 17 and 33 get the three-output kernels, while 5, 35
// and 65 fall back to 48. A choice is not yet an install: two inputs get code 52 here, yet
// kInstalls expects the same shape to be refused.
const ChoiceCase kChoices[] = {
    // 8-bit tables: cell-centre grids.
    {"centre 1 input", I::k8, Centred(In(1)), -1, nullptr, k1180},
    {"centre 4 inputs", I::k8, Centred(In(4)), -1, nullptr, k1180},
    {"centre 6 inputs", I::k8, Centred(In(6)), -1, nullptr, k1180},
    {"centre float", I::k8, With(Centred(In(3)), kFloat), -1, nullptr, k1180},
    {"centre", I::k8, Centred(In(3)), 31, ApplyClut8In3Centred},
    {"centre before packed", I::k8, With(Centred(In(3)), kPacked), 31, ApplyClut8In3Centred},
    // Packed records.
    {"packed float", I::k8, With(In(3), kPacked | kFloat), -1, nullptr, k1180},
    {"packed 4", I::k8, With(In(4, 4), kPacked), 108, ApplyClut8In4Packed},
    {"packed 1", I::k8, With(In(1), kPacked), 111, ApplyClut8In1Packed},
    {"packed 5", I::k8, With(In(5), kPacked), 115, ApplyClut8In5Packed},
    {"packed 10", I::k8, With(In(10), kPacked), 130, ApplyClut8In10Packed},
    {"packed dense", I::k8, With(In(3), kPacked | kDense), 43, ApplyClut8In3Packed},
    {"packed mmx", I::k8, With(In(3), kPacked), 47, ApplyClut8In3Out3PackedMmx},
    // The three-output packed kernels shift by 4: only a 17-point table gets them.
    {"packed mmx 33 points", I::k8, With(In(3, 3, 33), kPacked), 43, ApplyClut8In3Packed},
    {"packed no mmx 9 points", I::k8, NoMmx(With(In(3, 3, 9), kPacked)), 43, ApplyClut8In3Packed},
    {"packed no mmx", I::k8, NoMmx(With(In(3), kPacked)), 45, ApplyClut8In3Out3Packed},
    {"packed mmx off", I::k8, MmxOff(With(In(3), kPacked)), 45, ApplyClut8In3Out3Packed},
    {"packed no special", I::k8, NoSpecial(With(In(3), kPacked)), 43, ApplyClut8In3Packed},
    {"packed 4 outputs", I::k8, With(In(3, 4), kPacked), 43, ApplyClut8In3Packed},
    // Slot records.
    {"4 float", I::k8, With(In(4, 4), kFloat), 6, ApplyClutFloatIn4},
    {"4", I::k8, In(4, 4), 107, ApplyClut8In4},
    {"1 float", I::k8, With(In(1), kFloat), -1, nullptr, k1180},
    {"1", I::k8, In(1), 110, ApplyClut8In1},
    {"1 of uneven spare grids", I::k8, Uneven(In(1), 9), 110, ApplyClut8In1},
    {"5 float", I::k8, With(In(5), kFloat), -1, nullptr, k1180},
    {"5", I::k8, In(5), 113, ApplyClut8In5},
    {"10", I::k8, In(10), 128, ApplyClut8In10},
    {"3 float", I::k8, With(In(3, 4), kFloat), 7, ApplyClutFloatIn3},
    {"3 float 5 outputs", I::k8, With(In(3, 5), kFloat), -1, nullptr, k1180},
    {"2 float", I::k8, With(In(2), kFloat), -1, nullptr, ORX_ERR_NOT_SUPPORTED},
    {"mmx 9 points", I::k8, In(3, 3, 9), 52, ApplyClut8In3Out3Mmx},
    {"mmx 17 points", I::k8, In(3, 3, 17), 52, ApplyClut8In3Out3Mmx},
    {"mmx 33 points", I::k8, In(3, 3, 33), 52, ApplyClut8In3Out3Mmx},
    {"no mmx", I::k8, NoMmx(In(3)), 50, ApplyClut8In3Out3},
    {"mmx off", I::k8, MmxOff(In(3)), 50, ApplyClut8In3Out3},
    {"no special", I::k8, NoSpecial(In(3)), 48, ApplyClut8In3},
    {"5 points", I::k8, In(3, 3, 5), 48, ApplyClut8In3},
    {"35 points", I::k8, In(3, 3, 35), 48, ApplyClut8In3},
    {"65 points", I::k8, In(3, 3, 65), 48, ApplyClut8In3},
    {"5 outputs", I::k8, In(3, 5), 48, ApplyClut8In3},
    {"1 output", I::k8, In(3, 1), 48, ApplyClut8In3},
    {"2 inputs", I::k8, In(2), 52, ApplyClut8In3Out3Mmx},
    // Unequal grids go to the per-input-grid installer, whose refusals come first.
    {"uneven 3", I::k8, Uneven(In(3), 9), 48, ApplyClut8In3NonUniform},
    {"uneven 4", I::k8, Uneven(In(4, 4, 9), 17), 107, ApplyClut8In4NonUniform},
    {"uneven 4 float", I::k8, With(Uneven(In(4, 4, 9), 17), kFloat), -1, nullptr, k1180, true},
    {"uneven 6", I::k8, Uneven(In(6), 9), 116, ApplyClut8In6NonUniform},
    {"per-input centre", I::k8NonUniform, Centred(In(3)), -1, nullptr, k1180, true},
    {"per-input packed", I::k8NonUniform, With(In(3), kPacked), -1, nullptr, k1180, true},
    {"per-input float", I::k8NonUniform, With(In(3), kFloat), -1, nullptr, k1180, true},
    {"per-input 3", I::k8NonUniform, In(3), 48, ApplyClut8In3NonUniform},
    {"per-input 4", I::k8NonUniform, In(4), 107, ApplyClut8In4NonUniform},
    {"per-input 7", I::k8NonUniform, In(7), 119, ApplyClut8In7NonUniform},
    {"per-input 10", I::k8NonUniform, In(10), 128, ApplyClut8In10NonUniform},
    {"per-input 1", I::k8NonUniform, In(1), -1, nullptr, k1180},
    {"per-input 2", I::k8NonUniform, In(2), -1, nullptr, k1180},
    // 16-bit tables on the 8-bit path.
    {"16 uneven", I::k16, Uneven(In(3), 9), 104, ApplyClut16In3NonUniform},
    {"16 uneven centre", I::k16, Centred(Uneven(In(3), 9)), -1, nullptr, k1180, true},
    {"16 centre", I::k16, Centred(In(3)), -1, nullptr, k1180},
    {"16 packed", I::k16, With(In(3), kPacked), -1, nullptr, k1180},
    {"16 float", I::k16, With(In(3), kFloat), -1, nullptr, k1180},
    {"16 1", I::k16, In(1), 112, ApplyClut16In1},
    {"16 4", I::k16, In(4), 109, ApplyClut16In4},
    {"16 5", I::k16, In(5), 149, ApplyClut16In5},
    {"16 10", I::k16, In(10), 154, ApplyClut16In10},
    {"16 3", I::k16, In(3), 104, ApplyClut16In3},
    {"16 2", I::k16, In(2), 104, ApplyClut16In3},
    // The 11-bit path.
    {"11 uneven", I::k11, Uneven(In(4), 9), 109, ApplyClut16In4NonUniform},
    {"11 float", I::k11, With(In(3), kFloat), -1, nullptr, k1180, true},
    {"11 centre", I::k11, Centred(In(3)), 103, ApplyClut16In3Centred},
    {"11 centre 1", I::k11, Centred(In(1)), -1, nullptr, k1180},
    {"11 centre 4", I::k11, Centred(In(4)), -1, nullptr, k1180},
    {"11 4", I::k11, In(4), 109, ApplyClut16In4},
    {"11 1", I::k11, In(1), 112, ApplyClut16In1},
    {"11 5", I::k11, In(5), 114, ApplyClut16In5},
    {"11 10", I::k11, In(10), 129, ApplyClut16In10},
    {"11 3", I::k11, In(3), 104, ApplyClut16In3},
    {"11 packed", I::k11, With(In(3), kPacked), 104, ApplyClut16In3},
    // 16-bit per-input grids.
    {"16 per-input centre", I::k16NonUniform, Centred(In(3)), -1, nullptr, k1180, true},
    {"16 per-input float", I::k16NonUniform, With(In(3), kFloat), -1, nullptr, k1180, true},
    {"16 per-input 3", I::k16NonUniform, In(3), 104, ApplyClut16In3NonUniform},
    {"16 per-input 4", I::k16NonUniform, In(4), 109, ApplyClut16In4NonUniform},
    {"16 per-input 5", I::k16NonUniform, In(5), 149, ApplyClut16In5NonUniform},
    {"16 per-input 10", I::k16NonUniform, In(10), 154, ApplyClut16In10NonUniform},
    {"16 per-input 1", I::k16NonUniform, In(1), -1, nullptr, k1180},
};

TEST(ClutChoice, EveryRowOfEveryInstaller) {
  for (const ChoiceCase& c : kChoices) {
    SCOPED_TRACE(c.name);
    uint16_t grid[10];
    const ClutChoice choice = ChooseClutStage(Query(c.installer, c.shape, grid));
    EXPECT_EQ(choice.status, c.status);
    if (c.status != ORX_OK) {
      EXPECT_EQ(choice.beforeIndex, c.beforeIndex);
      EXPECT_EQ(choice.family, nullptr);
      // A refusal has no family, so the checks below would dereference null.
      continue;
    }
    // Compared as a number because the rows hold plain integers. The same code can belong to two
    // families, such as 48 for even and uneven grids, so the apply function has to be checked too.
    EXPECT_EQ(static_cast<int>(choice.code), c.code);
    // Has to be an ASSERT, since the next line reads through the pointer.
    ASSERT_NE(choice.family, nullptr);
    EXPECT_EQ(choice.family->apply, c.apply);
  }
}

// The MMX members share the slot family's block without its product table; everything else
// pairs each apply with its own family's prepare.
TEST(ClutChoice, MmxKernelsTakeTheirOwnPrepare) {
  uint16_t grid[10];
  const ClutChoice slot = ChooseClutStage(Query(I::k8, In(3), grid));
  EXPECT_EQ(slot.family->prepare, PrepareClut8In3Mmx);
  const ClutChoice packed = ChooseClutStage(Query(I::k8, With(In(3), kPacked), grid));
  EXPECT_EQ(packed.family->prepare, PrepareClut8In3Mmx);
  const ClutChoice plain = ChooseClutStage(Query(I::k8, NoMmx(In(3)), grid));
  EXPECT_EQ(plain.family->prepare, PrepareClut8In3);
  // The MMX choice uses this same dispose function, which
  // ANewContextOnThisProcessorTakesTheMmxKernel checks on an installed stage.
  EXPECT_EQ(plain.family->dispose, DisposeClut8In3);
}

bool g_mmx = true;
bool Toggles() { return true; }
// Gives the same answer whatever leaf is asked for. Bit 23 of the last register is where CPUID
// reports MMX in its feature leaf, so g_mmx alone decides what is detected.
platform::CpuIdRegisters Identify(uint32_t) { return {0, 0, 0, g_mmx ? uint32_t{1} << 23 : 0u}; }

TEST(ClutChoice, StandInProcessorWithAndWithoutMmx) {
  const platform::ProcessorIdentification cpu{&Toggles, &Identify};
  for (const bool mmx : {true, false}) {
    SCOPED_TRACE(mmx);
    // Must be set before DetectMmxOn runs, because Identify reads it at the time of the call.
    g_mmx = mmx;
    Shape slot = In(3);
    slot.mmx = DetectMmxOn(cpu);
    // Copied after the detection, so the packed query carries the same processor answer as the
    // slot query.
    Shape packed = With(slot, kPacked);
    uint16_t grid[10];
    EXPECT_EQ(ChooseClutStage(Query(I::k8, slot, grid)).code,
              mmx ? StageCode::kClut8In3Out3Mmx : StageCode::kClut8In3Out3);
    EXPECT_EQ(ChooseClutStage(Query(I::k8, packed, grid)).code,
              mmx ? StageCode::kClut8In3Out3PackedMmx : StageCode::kClut8In3Out3Packed);
  }
}

// A table of the shape's size through the context, values a ramp.
ClutPayload Payload(Context* context, const Shape& s, uint16_t bytesPerValue) {
  ClutPayload p{};
  p.inputs = s.inputs;
  p.outputs = s.outputs;
  std::fill(std::begin(p.grid), std::end(p.grid), s.grid);
  // Needs at least one input, as the index would otherwise fall before the array.
  if (s.lastGrid != 0) p.grid[s.inputs - 1] = s.lastGrid;
  // Counts values, not bytes: the outputs times the points of each input in use. Four inputs of 9
  // points with 4 outputs make 4 * 9^4 = 26244 values. The product is kept in 64 bits because it
  // grows with the power of the input count.
  uint64_t values = s.outputs;
  for (uint16_t i = 0; i < s.inputs; ++i) values *= p.grid[i];
  p.bytesPerValue = bytesPerValue;
  p.inputBits = 8;
  p.outputBits = 8;
  // May be null when an allocation is made to fail. The fill below is then skipped, and the caller
  // has to check the pointer before installing.
  p.table = Allocate(context, values * bytesPerValue);
  if (p.table != nullptr) {
    auto* bytes = static_cast<uint8_t*>(p.table);
    // The cast wraps modulo 256, so byte 37 holds 259 - 256 = 3. As 7 is odd, any 256 bytes in a
    // row are all different.
    for (uint64_t i = 0; i < values * bytesPerValue; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  }
  // Allocated even if the main table failed, and left unfilled. For other shapes the pointer stays
  // null from the initialisation of p, so null means a failure only when the shape is centred.
  if (s.centre) p.centreTable = Allocate(context, values * bytesPerValue);
  return p;
}

using Installer = OrxStatus (*)(Context*, const ClutPayload*, int32_t*, XformRecord*, uint32_t);

// One real install. The payload must be built with the value size the installer works on, so rows
// for 8-bit installers give 1 byte and rows for 16-bit and 11-bit ones give 2. The code is
// compared only when the status is ORX_OK.
struct InstallCase {
  const char* name;
  Installer install;
  Shape shape;
  uint16_t bytesPerValue;
  OrxStatus status;
  int code;
};

// These rows run the whole install, so they also show refusals that come after the choice. Three
// inputs on 35 points are given code 48 by the choice, but the install ends with
// ORX_ERR_NOT_SUPPORTED. Shapes with many inputs use small grids to keep the tables small: six
// inputs on 3 points need 3 * 729 = 2187 values, where 17 points would need over 72 million.
const InstallCase kInstalls[] = {
    {"8-bit 1", AddClut8Stage, In(1), 1, ORX_OK, 110},
    {"8-bit 3 to 5", AddClut8Stage, In(3, 5), 1, ORX_OK, 48},
    {"8-bit 4", AddClut8Stage, In(4, 4, 9), 1, ORX_OK, 107},
    {"8-bit float 3", AddClut8Stage, With(In(3, 4), kFloat), 1, ORX_OK, 7},
    {"8-bit float 4", AddClut8Stage, With(In(4, 4, 9), kFloat), 1, ORX_OK, 6},
    {"16-bit 1", AddClut16Stage, In(1), 2, ORX_OK, 112},
    {"16-bit 3", AddClut16Stage, In(3), 2, ORX_OK, 104},
    {"16-bit 4", AddClut16Stage, In(4, 4, 9), 2, ORX_OK, 109},
    {"11-bit 3", AddClutStage11, In(3), 2, ORX_OK, 104},
    {"11-bit 4", AddClutStage11, In(4, 4, 9), 2, ORX_OK, 109},
    // A grid the table families cannot step through.
    {"8-bit 3 on 35 points", AddClut8Stage, In(3, 3, 35), 1, ORX_ERR_NOT_SUPPORTED, -1},
    // Two inputs: the prepare's answer.
    {"8-bit 2", AddClut8Stage, In(2), 1, ORX_ERR_NOT_SUPPORTED, -1},
    {"8-bit float 2", AddClut8Stage, With(In(2), kFloat), 1, ORX_ERR_NOT_SUPPORTED, -1},
    {"16-bit 2", AddClut16Stage, In(2), 2, ORX_ERR_NOT_SUPPORTED, -1},
    {"11-bit 2", AddClutStage11, In(2), 2, ORX_ERR_NOT_SUPPORTED, -1},
    // Wide, per-input-grid, cell-centre and packed families.
    {"8-bit 5", AddClut8Stage, In(5, 3, 5), 1, ORX_OK, 113},
    {"8-bit per-input", AddClut8Stage, Uneven(In(3), 9), 1, ORX_OK, 48},
    {"8-bit centre", AddClut8Stage, Centred(In(3)), 1, ORX_OK, 31},
    {"8-bit packed", AddClut8Stage, With(In(4, 4, 9), kPacked), 1, ORX_OK, 108},
    {"16-bit 6", AddClut16Stage, In(6, 3, 3), 2, ORX_OK, 150},
    {"16-bit per-input", AddClut16NonUniformStage, In(4, 3, 9), 2, ORX_OK, 109},
    {"11-bit centre", AddClutStage11, Centred(In(3)), 2, ORX_OK, 103},
    {"11-bit 5", AddClutStage11, In(5, 3, 5), 2, ORX_OK, 114},
    // Refused before any prepare.
    {"8-bit float 1", AddClut8Stage, With(In(1), kFloat), 1, k1180, -1},
    {"16-bit centre", AddClut16Stage, Centred(In(3)), 2, k1180, -1},
    {"per-input 1", AddClut8NonUniformStage, In(1), 1, k1180, -1},
};

// Only for tables that are still the caller's, which means before an install or after a refused
// one. After a successful install the transform frees them, and calling this as well would free
// them twice.
void ReleasePayload(Context* context, ClutPayload& p) {
  Release(context, p.table);
  Release(context, p.centreTable);
  // Cleared so that the payload keeps no pointer to freed memory and a second call finds nothing
  // to release.
  p.table = p.centreTable = nullptr;
}

TEST(ClutInstallers, InstallOrLeaveTheTablesWithTheElement) {
  for (const InstallCase& c : kInstalls) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    XformHolder transform(ctx, NewXformRecord(ctx));
    ClutPayload p = Payload(ctx, c.shape, c.bytesPerValue);
    int32_t index = 0;
    ASSERT_EQ(c.install(ctx, &p, &index, transform.get(), c.shape.flags), c.status);
    if (c.status == ORX_OK) {
      // A successful install moves the caller's index on to the next free stage; a refused one
      // must leave it at 0.
      EXPECT_EQ(index, 1);
      EXPECT_EQ(transform->stageCount, 1);
      EXPECT_EQ(static_cast<int>(transform->code[0]), c.code);
      EXPECT_NE(transform->data[0], nullptr);
    } else {
      EXPECT_EQ(index, 0);
      EXPECT_EQ(transform->stageCount, 0);
      // A refused install must not free the table, as the caller still releases it. That release
      // is the next step here.
      EXPECT_TRUE(ctx.allocator().IsLive(p.table));  // still the element's
      ReleasePayload(ctx, p);
    }
    // The record is taken out of the holder so that it is freed once, here and not again by the
    // holder. After a success nothing else in this test releases the tables, so the count of 0
    // below proves that the transform took them over and freed them.
    FreeXformRecord(ctx, transform.release());
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

TEST(ClutInstallers, ANewContextOnThisProcessorTakesTheMmxKernel) {
  TestContext ctx;
  const int32_t mmx = DetectMmx();
  if (mmx == 0) GTEST_SKIP() << "this processor reports no MMX";
  struct Case {
    int32_t mmxAllowed, specialForbidden;
    StageCode code;
    StageApplyFn apply;
  };
  // The same table under three context settings: everything permitted, MMX switched off, and the
  // special kernels forbidden, which wins even though MMX is still allowed.
  const Case cases[] = {
      {-1, 0, StageCode::kClut8In3Out3Mmx, ApplyClut8In3Out3Mmx},
      {0, 0, StageCode::kClut8In3Out3, ApplyClut8In3Out3},
      {-1, 1, StageCode::kClut8In3, ApplyClut8In3},
  };
  for (const Case& c : cases) {
    // The installer takes these settings from the context, so they have to be in place before the
    // call. The context is shared by all turns, which is why both are set each time.
    ctx->mmxAllowed = c.mmxAllowed;
    ctx->specialKernelsForbidden = c.specialForbidden;
    // Nothing in the loop frees the record explicitly. The holder does so at the end of each turn,
    // together with the installed stage and its table, or the final block count would not be 0.
    XformHolder transform(ctx, NewXformRecord(ctx));
    ClutPayload p = Payload(ctx, In(3, 3, 33), 1);
    int32_t index = 0;
    ASSERT_EQ(AddClut8Stage(ctx, &p, &index, transform.get(), 0), ORX_OK);
    EXPECT_EQ(transform->code[0], c.code);
    EXPECT_EQ(transform->apply[0], c.apply);
    EXPECT_EQ(transform->dispose[0], DisposeClut8In3);
  }
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(ClutInstallers, ArgumentChecksLeaveTheTables) {
  const Installer installers[] = {AddClut8Stage, AddClut8NonUniformStage, AddClut16Stage,
                                  AddClut16NonUniformStage, AddClutStage11};
  for (Installer install : installers) {
    TestContext ctx;
    XformHolder transform(ctx, NewXformRecord(ctx));
    // One payload with 2-byte values serves all five installers, including the 8-bit ones, because
    // every call here is turned down for its other arguments.
    ClutPayload p = Payload(ctx, In(3, 3, 9), 2);
    int32_t index = 0;
    EXPECT_EQ(install(nullptr, &p, &index, transform.get(), 0), ORX_ERR_NO_CONTEXT);
    // An index is valid only from 0 to kMaxStages - 1. The first value past the end and a negative
    // one must both be refused, and the index must come back unchanged.
    for (int32_t full : {kMaxStages, 40, -1}) {
      index = full;
      EXPECT_EQ(install(ctx, &p, &index, transform.get(), 0), ORX_ERR_LIST_FULL);
      EXPECT_EQ(index, full);
    }
    // Back to a valid position, so that the null transform is the only thing wrong with the next
    // call.
    index = 0;
    EXPECT_EQ(install(ctx, &p, &index, nullptr, 0), ORX_ERR_MISSING_DATA);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(transform->stageCount, 0);
    // None of the refused calls may have taken or freed the tables, so they are released here by
    // their owner.
    ReleasePayload(ctx, p);
    FreeXformRecord(ctx, transform.release());
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

TEST(ClutInstallers, CleanUnderAllocationFailures) {
  for (const InstallCase& c : kInstalls) {
    // Rows that are refused anyway have no successful run to compare with, and the test above
    // already checks how they leave the tables.
    if (c.status != ORX_OK) continue;
    SCOPED_TRACE(c.name);
    TestContext ctx;
    // Everything the run needs is created inside the lambda from the context it is given, so the
    // record and the payload are exposed to failing allocations as well as the install itself.
    ExpectCleanUnderAllocationFailures(ctx, [&](Context* context) -> OrxStatus {
      XformHolder transform(context, NewXformRecord(context));
      if (!transform) return ORX_ERR_NO_MEMORY;
      ClutPayload p = Payload(context, c.shape, c.bytesPerValue);
      // A null centre table is normal for shapes without cell centres, so it counts as a failure
      // only for centred ones. One table may exist without the other, and ReleasePayload handles
      // both.
      if (p.table == nullptr || (c.shape.centre && p.centreTable == nullptr)) {
        ReleasePayload(context, p);
        return ORX_ERR_NO_MEMORY;
      }
      int32_t index = 0;
      const OrxStatus status = c.install(context, &p, &index, transform.get(), c.shape.flags);
      // Ownership follows the status: on failure the tables are still the payload's and must go
      // here, on success they leave with the transform when the holder is destroyed.
      if (status != ORX_OK) ReleasePayload(context, p);
      return status;
    });
  }
}

// The table of a created transform's table stage, or null.
const void* InstalledTable(const XformRecord* xform) {
  // Takes the first stage whose rule offers a view of its table; stages without a rule or without
  // a view are passed over. The pointer is borrowed from the transform and must not be released by
  // the caller.
  for (uint16_t i = 0; i < xform->stageCount; ++i) {
    const StageCodeRule* rule = FindStageCodeRule(xform->code[i]);
    if (rule != nullptr && rule->tableView != nullptr) {
      return rule->tableView(xform->data[i], xform->code[i]).table;
    }
  }
  return nullptr;
}

// Holds references instead of copies, so the strings it names must live at least as long as the
// pair.
struct Pair {
  const std::string& source;
  const std::string& destination;
};
// The same two profiles in both directions, so that each is used once as source and once as
// destination.
const Pair kPairs[] = {{orx::test::kSrgb, orx::test::kDefaultCmyk},
                       {orx::test::kDefaultCmyk, orx::test::kSrgb}};

// These profiles are looked up on the machine that runs the tests, so callers skip the test when
// either one is absent.
bool Installed(const Pair& pair) {
  return std::filesystem::exists(pair.source) && std::filesystem::exists(pair.destination);
}

OrxStatus Create(Context* context, const Pair& pair, XformRecord** xform) {
  ProfileLocation source = FileLocation(pair.source);
  ProfileLocation destination = FileLocation(pair.destination);
  return ORX_CreateColorMatchingXform(context, &source, &destination, nullptr, xform, nullptr,
                                      nullptr, 0, 1);
}

TEST(ClutInstallers, AnInstalledTableIsFreedOnceWithTheTransform) {
  for (const Pair& pair : kPairs) {
    // GTEST_SKIP returns from the test, so a missing profile ends the whole loop and not just this
    // pair.
    if (!Installed(pair)) GTEST_SKIP() << "profiles not installed";
    SCOPED_TRACE(pair.source);
    TestContext ctx;
    XformRecord* xform = nullptr;
    ASSERT_EQ(Create(ctx, pair, &xform), ORX_OK);
    // Remembered before the disposal so that the allocator can be asked about the address
    // afterwards. From then on it serves only as a key and must not be read through.
    const void* table = InstalledTable(xform);
    ASSERT_NE(table, nullptr);
    // Not freed with the element list after the compile...
    EXPECT_TRUE(ctx.allocator().IsLive(table));
    // ...but with the transform, once (a second free fails the test in the allocator).
    EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
    EXPECT_FALSE(ctx.allocator().IsLive(table));
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

TEST(ClutInstallers, TableProfileCreationsCleanUnderAllocationFailures) {
  for (const Pair& pair : kPairs) {
    if (!Installed(pair)) GTEST_SKIP() << "profiles not installed";
    SCOPED_TRACE(pair.source);
    TestContext ctx;
    ExpectCleanUnderAllocationFailures(ctx, [&](Context* context) {
      // Starts as null, which lets the check below show that a failed creation leaves no
      // half-built transform. The dispose call is made in both cases, so it also has to cope with
      // null.
      XformRecord* xform = nullptr;
      const OrxStatus status = Create(context, pair, &xform);
      if (status != ORX_OK) {
        EXPECT_EQ(xform, nullptr);
      }
      (void)ORX_DisposeXform(context, xform);
      return status;
    });
  }
}

// A table whose inputs have unequal grids reaches a per-input-grid family; the transform is
// built and disposed of with nothing left behind.
TEST(ClutInstallers, ACreationWithPerInputGridsCompilesAndFreesCleanly) {
  if (!Installed(kPairs[0])) GTEST_SKIP() << "profiles not installed";
  using orx::test::CurveBody;
  using orx::test::CurveSet;
  using orx::test::LutABSpec;
  LutABSpec spec;
  // Empty curve bodies stand for identity curves in ICC profiles, so the grid is the only part of
  // this table that matters to the test.
  spec.aCurves = CurveSet({CurveBody({}), CurveBody({}), CurveBody({})});
  spec.bCurves = spec.aCurves;
  // The last input differs from the other two, which is what sends the table to a per-input-grid
  // family. It has 9 * 9 * 17 = 1377 points.
  spec.gridPoints = {9, 9, 17};
  orx::test::IccProfile built(orx::test::Sig4("mntr"), orx::test::kRgb, orx::test::kLab);
  // ICC profile version 4.2, with the major number in the top byte and the minor number in the
  // next four bits.
  built.version = 0x04200000;
  // The D50 white point in ICC's 16.16 fixed-point numbers: 0xF6D6 / 65536 is about 0.9642,
  // 0x10000 is 1.0 and 0xD32D / 65536 is about 0.8249.
  built.Tag("wtpt", orx::test::XyzBody(0xF6D6, 0x10000, 0xD32D))
      .Tag("A2B0", orx::test::LutABTableBody(spec));
  // Kept in a named variable so that the bytes outlive the location made from them and are still
  // there during the creation.
  const orx::test::Bytes image = built.Build();
  TestContext ctx;
  ProfileLocation source = orx::test::ImageLocation(image);
  ProfileLocation destination = FileLocation(orx::test::kSrgb);
  XformRecord* xform = nullptr;
  ASSERT_EQ(ORX_CreateColorMatchingXform(ctx, &source, &destination, nullptr, &xform, nullptr,
                                         nullptr, 0, 1),
            ORX_OK);
  EXPECT_NE(xform, nullptr);
  EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

}  // namespace
