// The colour-list engines and exports, run over hand-built transforms whose stub stages log
// what they are given.
#include "match/color_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "frame/context.h"
#include "match/color_records.h"
#include "match/repeat_skipping.h"
#include "stages/curve_stages.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using orx::test::ExpectCleanUnderAllocationFailures;
using orx::test::TestContext;

namespace {

// Marker for words that a call must leave alone. It isn't 0, so a word that was cleared can be
// told from one that was never written.
constexpr uint16_t kUntouched = 0xAAAA;

// One entry per run of a stub. Tests read the chunk sizes, the stage order and the buffer size
// from the sequence of entries.
struct StageCall {
  int id;
  uint16_t count;
  uint32_t bufferBytes;  // size of the block the stage was given
};

// A stage that logs its calls and may change the pixels; it owns nothing.
struct Stub {
  using Edit = std::function<void(void* pixels, uint16_t count)>;
  // Only the id and the log are required. Without a context the logged buffer size is 0, and
  // without an edit the pixels pass through unchanged.
  Stub(int id_, std::vector<StageCall>* log_, TestContext* context_ = nullptr, Edit edit_ = {},
       OrxStatus status_ = ORX_OK)
      : id(id_), log(log_), context(context_), edit(std::move(edit_)), status(status_) {}
  int id;
  std::vector<StageCall>* log;
  TestContext* context;  // to look up the size of the buffer the stage is given
  Edit edit;
  OrxStatus status;
};

// The installed data pointer is the Stub itself. Size and count are logged before the edit runs,
// and the status is returned last, so a stub with a failing status has still done its work on the
// pixels.
OrxStatus StubApply(Context*, void* pixels, void* data, uint16_t count) {
  auto* stub = static_cast<Stub*>(data);
  const uint32_t bytes =
      stub->context != nullptr ? static_cast<uint32_t>(stub->context->allocator().BlockSize(pixels))
                               : 0;
  if (stub->log != nullptr) stub->log->push_back({stub->id, count, bytes});
  if (stub->edit) stub->edit(pixels, count);
  return stub->status;
}
// Nothing to free: the stubs are local variables of the tests.
OrxStatus StubDispose(Context*, void*) { return ORX_OK; }

// What NewTransform needs to build a transform. Kind 1 is the default for the matching calls; the
// transforms meant for the check calls pass 0 explicitly. The largest count stands for a width
// inside the transform that neither end shows.
struct Shape {
  uint32_t input;
  uint32_t output;
  uint32_t flags = 0;
  uint32_t kind = 1;
  uint16_t largest = 0;
};

// Stubs are installed in vector order, with the index carried from one installation to the next.
// All of them share one stage code, since the apply function and data pointer decide what runs.
// The transform keeps plain pointers to the stubs, so they have to be alive whenever it is run.
// The caller owns the result and usually puts it into an XformHolder.
XformRecord* NewTransform(TestContext& ctx, const Shape& shape, std::vector<Stub*> stubs = {}) {
  XformRecord* transform = NewXformRecord(ctx);
  EXPECT_NE(transform, nullptr);
  EXPECT_EQ(SetXformColorSpaces(transform, shape.input, shape.output), ORX_OK);
  transform->flags = shape.flags;
  transform->kind = shape.kind;
  transform->largestChannelCount = shape.largest;
  int32_t index = 0;
  for (Stub* stub : stubs) {
    EXPECT_EQ(InstallStage(transform, &index, StageCode::kChannelCurves3, &StubApply,
                           &StubDispose, stub),
              ORX_OK);
  }
  return transform;
}

const uint32_t kRgb = icc::kSpaceRgb;
const uint32_t kCmyk = icc::kSpaceCmyk;
const uint32_t kGray = icc::kSpaceGray;
const uint32_t kXyz = icc::kSpaceXyz;
const uint32_t kGamut = space::kGamutCheck;

std::vector<uint16_t> Counts(const std::vector<StageCall>& log) {
  std::vector<uint16_t> counts;
  for (const StageCall& call : log) counts.push_back(call.count);
  return counts;
}

// Fills every word of a record from its index and channel, so that neighbouring records and
// channels differ: record 1, channel 1 gets 257 + 4099 = 4356, or 0x1104. The word count comes
// from the record's size divided by 2, so this fits only records made of 16-bit words.
template <typename Record>
std::vector<Record> Ramp(size_t n) {
  std::vector<Record> records(n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t c = 0; c < sizeof(Record) / 2; ++c) {
      records[i].channels[c] = static_cast<uint16_t>((i * 257 + c * 4099) & 0xFFFF);
    }
  }
  return records;
}

}  // namespace

TEST(ColorListExports, ArgumentTestsRunInTheirOrder) {
  TestContext ctx;
  // One transform that the matching calls accept and one for the check calls, followed by
  // transforms with a side of five or six channels. The wide ones exist in both kinds so that the
  // channel tests can be told from the test of the kind.
  XformHolder match(ctx, NewTransform(ctx, {kRgb, kRgb}));
  XformHolder gamut(ctx, NewTransform(ctx, {kRgb, kGamut, 0, 0}));
  XformHolder wideOut(ctx, NewTransform(ctx, {kCmyk, Sig("5CLR")}));
  XformHolder wideIn(ctx, NewTransform(ctx, {Sig("6CLR"), kCmyk}));
  XformHolder wideInGamut(ctx, NewTransform(ctx, {Sig("6CLR"), kGamut, 0, 0}));
  XformHolder wideInCheck(ctx, NewTransform(ctx, {Sig("6CLR"), kCmyk, 0, 0}));
  XformHolder wideOutCheck(ctx, NewTransform(ctx, {kRgb, Sig("5CLR"), 0, 0}));
  ColorRecord c[1] = {};
  ExtColorRecord e[1] = {};
  FloatColorRecord f[1] = {};
  uint8_t bytes[1] = {};
  Context* none = nullptr;
  XformRecord* noXform = nullptr;
  // The calls are stored as functions and not run while the table is built, so the allocation
  // count can be read between the two.
  struct Case {
    const char* what;
    std::function<OrxStatus()> call;
    OrxStatus expected;
  };
  // Many rows break several arguments at once, and the status shows which test comes first.
  // MatchColors with neither context nor transform reports the context, while CheckColors reports
  // the transform. CheckColorsExt looks at the context, then the source, then the transform. The
  // ExColors calls test the source and the record types before either, which is why a bad type
  // wins over a null context.
  const Case cases[] = {
      {"MatchColors no context", [&] { return ORX_MatchColors(none, noXform, nullptr, c, 1); },
       ORX_ERR_NO_CONTEXT},
      {"MatchColors no transform", [&] { return ORX_MatchColors(ctx, noXform, nullptr, c, 1); },
       ORX_ERR_NO_XFORM},
      {"MatchColors no source",
       [&] { return ORX_MatchColors(ctx, wideOut.get(), nullptr, c, 1); }, ORX_ERR_BAD_ARGUMENT},
      {"MatchColors 5 outputs", [&] { return ORX_MatchColors(ctx, wideOut.get(), c, c, 1); },
       ORX_ERR_NOT_SUPPORTED},
      {"MatchColors 6 inputs", [&] { return ORX_MatchColors(ctx, wideIn.get(), c, c, 1); },
       ORX_ERR_NOT_SUPPORTED},
      {"MatchColors gamut check", [&] { return ORX_MatchColors(ctx, gamut.get(), c, c, 1); },
       ORX_ERR_XFORM_KIND},
      {"MatchColors no destination",
       [&] { return ORX_MatchColors(ctx, match.get(), c, nullptr, 1); }, ORX_ERR_BAD_ARGUMENT},

      {"CheckColors no transform, no context",
       [&] { return ORX_CheckColors(none, noXform, nullptr, bytes, 1); }, ORX_ERR_NO_XFORM},
      {"CheckColors no context",
       [&] { return ORX_CheckColors(none, gamut.get(), nullptr, bytes, 1); },
       ORX_ERR_NO_CONTEXT},
      {"CheckColors no source",
       [&] { return ORX_CheckColors(ctx, wideInCheck.get(), nullptr, bytes, 1); },
       ORX_ERR_BAD_ARGUMENT},
      {"CheckColors 6 inputs",
       [&] { return ORX_CheckColors(ctx, wideInGamut.get(), c, bytes, 1); },
       ORX_ERR_NOT_SUPPORTED},
      {"CheckColors 5 outputs",
       [&] { return ORX_CheckColors(ctx, wideOutCheck.get(), c, bytes, 1); },
       ORX_ERR_NOT_SUPPORTED},
      {"CheckColors matching transform",
       [&] { return ORX_CheckColors(ctx, match.get(), c, bytes, 1); }, ORX_ERR_XFORM_KIND},
      {"CheckColors no result buffer",
       [&] { return ORX_CheckColors(ctx, gamut.get(), c, nullptr, 1); }, ORX_ERR_BAD_ARGUMENT},

      {"MatchColorsExt no context",
       [&] { return ORX_MatchColorsExt(none, noXform, nullptr, e, 1); }, ORX_ERR_NO_CONTEXT},
      {"MatchColorsExt no transform",
       [&] { return ORX_MatchColorsExt(ctx, noXform, nullptr, e, 1); }, ORX_ERR_NO_XFORM},
      {"MatchColorsExt no source",
       [&] { return ORX_MatchColorsExt(ctx, gamut.get(), nullptr, e, 1); },
       ORX_ERR_BAD_ARGUMENT},
      {"MatchColorsExt gamut check",
       [&] { return ORX_MatchColorsExt(ctx, gamut.get(), e, e, 1); }, ORX_ERR_XFORM_KIND},
      {"MatchColorsExt no destination",
       [&] { return ORX_MatchColorsExt(ctx, match.get(), e, nullptr, 1); },
       ORX_ERR_BAD_ARGUMENT},

      {"CheckColorsExt no context, no transform",
       [&] { return ORX_CheckColorsExt(none, noXform, nullptr, bytes, 1); }, ORX_ERR_NO_CONTEXT},
      {"CheckColorsExt no source",
       [&] { return ORX_CheckColorsExt(ctx, noXform, nullptr, bytes, 1); },
       ORX_ERR_BAD_ARGUMENT},
      {"CheckColorsExt no transform",
       [&] { return ORX_CheckColorsExt(ctx, noXform, e, bytes, 1); }, ORX_ERR_NO_XFORM},
      {"CheckColorsExt matching transform",
       [&] { return ORX_CheckColorsExt(ctx, match.get(), e, bytes, 1); }, ORX_ERR_XFORM_KIND},
      {"CheckColorsExt no result buffer",
       [&] { return ORX_CheckColorsExt(ctx, gamut.get(), e, nullptr, 1); },
       ORX_ERR_BAD_ARGUMENT},

      {"MatchExColors no source",
       [&] { return ORX_MatchExColors(none, noXform, 1, nullptr, 1, f, 1); },
       ORX_ERR_BAD_ARGUMENT},
      {"MatchExColors source type 3",
       [&] { return ORX_MatchExColors(none, noXform, 3, f, 1, f, 1); }, ORX_ERR_BAD_ARGUMENT},
      {"MatchExColors destination type 0",
       [&] { return ORX_MatchExColors(none, noXform, 2, e, 0, f, 1); }, ORX_ERR_BAD_ARGUMENT},
      {"MatchExColors no context",
       [&] { return ORX_MatchExColors(none, noXform, 2, e, 1, f, 1); }, ORX_ERR_NO_CONTEXT},
      {"MatchExColors no transform",
       [&] { return ORX_MatchExColors(ctx, noXform, 2, e, 1, f, 1); }, ORX_ERR_NO_XFORM},
      {"MatchExColors gamut check",
       [&] { return ORX_MatchExColors(ctx, gamut.get(), 2, e, 1, f, 1); }, ORX_ERR_XFORM_KIND},
      {"MatchExColors float source of 6 channels",
       [&] { return ORX_MatchExColors(ctx, wideIn.get(), 1, f, 2, e, 1); },
       ORX_ERR_NOT_SUPPORTED},
      {"MatchExColors float destination of 5 channels",
       [&] { return ORX_MatchExColors(ctx, wideOut.get(), 2, e, 1, f, 1); },
       ORX_ERR_NOT_SUPPORTED},
      {"MatchExColors no destination",
       [&] { return ORX_MatchExColors(ctx, match.get(), 2, e, 1, nullptr, 1); },
       ORX_ERR_BAD_ARGUMENT},

      {"CheckExColors no source",
       [&] { return ORX_CheckExColors(none, noXform, 1, nullptr, bytes, 1); },
       ORX_ERR_BAD_ARGUMENT},
      {"CheckExColors source type 0",
       [&] { return ORX_CheckExColors(none, noXform, 0, f, bytes, 1); }, ORX_ERR_BAD_ARGUMENT},
      {"CheckExColors no context",
       [&] { return ORX_CheckExColors(none, noXform, 1, f, bytes, 1); }, ORX_ERR_NO_CONTEXT},
      {"CheckExColors no transform",
       [&] { return ORX_CheckExColors(ctx, noXform, 1, f, bytes, 1); }, ORX_ERR_NO_XFORM},
      {"CheckExColors matching transform",
       [&] { return ORX_CheckExColors(ctx, match.get(), 1, f, bytes, 1); }, ORX_ERR_XFORM_KIND},
      {"CheckExColors float source of 6 channels",
       [&] { return ORX_CheckExColors(ctx, wideInGamut.get(), 1, f, bytes, 1); },
       ORX_ERR_NOT_SUPPORTED},
      {"CheckExColors no result buffer",
       [&] { return ORX_CheckExColors(ctx, gamut.get(), 2, e, nullptr, 1); },
       ORX_ERR_BAD_ARGUMENT},

      {"plain MatchColors", [&] { return ORXMatchColors(noXform, c, c, 1); }, ORX_ERR_NO_XFORM},
      {"plain CheckColors", [&] { return ORXCheckColors(noXform, c, bytes, 1); },
       ORX_ERR_NO_XFORM},
      {"plain MatchColorsExt", [&] { return ORXMatchColorsExt(noXform, e, e, 1); },
       ORX_ERR_NO_XFORM},
      {"plain CheckColorsExt", [&] { return ORXCheckColorsExt(noXform, e, bytes, 1); },
       ORX_ERR_NO_XFORM},
      {"plain MatchExColors", [&] { return ORXMatchExColors(noXform, 3, e, 2, e, 1); },
       ORX_ERR_BAD_ARGUMENT},
      {"plain CheckExColors", [&] { return ORXCheckExColors(noXform, 2, e, bytes, 1); },
       ORX_ERR_NO_XFORM},
  };
  // Taken after the transforms are built, so that their own allocations don't count.
  const uint64_t allocations = ctx.allocator().allocations();
  for (const Case& test : cases) EXPECT_EQ(test.call(), test.expected) << test.what;
  // Every refusal comes before any buffer is asked for, and nothing was written.
  EXPECT_EQ(ctx.allocator().allocations(), allocations);
  EXPECT_EQ(c[0].channels[0], 0);
  EXPECT_EQ(e[0].channels[0], 0);
  EXPECT_EQ(f[0].channels[0], 0.0f);
  EXPECT_EQ(bytes[0], 0);
}

TEST(ColorListExports, CountOfZero) {
  TestContext ctx;
  std::vector<StageCall> log;
  Stub stub{1, &log};
  XformHolder match(ctx, NewTransform(ctx, {kRgb, kRgb}, {&stub}));
  XformHolder gamut(ctx, NewTransform(ctx, {kRgb, kGamut, 0, 0}, {&stub}));
  ColorRecord c[1] = {};
  ExtColorRecord e[1] = {};
  const uint64_t allocations = ctx.allocator().allocations();
  // Every allocation from the next one on would fail, so a call that asked for a buffer would show
  // it in its status and in failureTriggered.
  ctx.allocator().FailFrom(1);
  // The order of the tests differs between the exports: here a count of 0 ends the call before the
  // kind is looked at, so a gamut transform is accepted. ORX_MatchColors and ORX_CheckColors test
  // the kind first and refuse even an empty list.
  EXPECT_EQ(ORX_MatchColorsExt(ctx, gamut.get(), e, e, 0), ORX_OK);
  EXPECT_EQ(ORX_MatchColors(ctx, gamut.get(), c, c, 0), ORX_ERR_XFORM_KIND);
  EXPECT_EQ(ORX_CheckColors(ctx, match.get(), c, nullptr, 0), ORX_ERR_XFORM_KIND);
  // Nothing to convert: no buffers, so a refusing allocator cannot turn it into a failure, and
  // no output is needed.
  EXPECT_EQ(ORX_MatchColors(ctx, match.get(), c, c, 0), ORX_OK);
  EXPECT_EQ(ORX_MatchColors(ctx, match.get(), c, nullptr, 0), ORX_OK);
  EXPECT_EQ(ORX_CheckColors(ctx, gamut.get(), c, nullptr, 0), ORX_OK);
  EXPECT_EQ(ORX_MatchExColors(ctx, match.get(), 1, e, 2, e, 0), ORX_OK);
  EXPECT_FALSE(ctx.allocator().failureTriggered());
  ctx.allocator().FailAt(0);
  EXPECT_EQ(ctx.allocator().allocations(), allocations);
  EXPECT_TRUE(log.empty());
}

// Two statuses are translated for colour lists: a pixmap mismatch becomes a colour list error, and
// the reserved status counts as success. The others tried here come back as they went in.
TEST(ColorListExports, ReportColorListStatuses) {
  EXPECT_EQ(ColorListStatus(ORX_ERR_PIXMAP_MISMATCH), ORX_ERR_COLOR_LIST);
  EXPECT_EQ(ColorListStatus(ORX_ERR_RESERVED), ORX_OK);
  EXPECT_EQ(ColorListStatus(ORX_ERR_NOT_SUPPORTED), ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ColorListStatus(ORX_ERR_NO_MEMORY), ORX_ERR_NO_MEMORY);
  EXPECT_EQ(ColorListStatus(ORX_OK), ORX_OK);
}

// Chunk sizes by the widest side and the float path; every stage runs once per chunk in
// order, and a stage's status is dropped.
TEST(ColorListEngines, RunEveryStageOverEachChunk) {
  struct Case {
    const char* what;
    // The shape decides the chunk size: the spaces at both ends, the float flag and the largest
    // channel count all play a part.
    Shape shape;
    uint32_t count;
    std::vector<uint16_t> chunks;
    uint32_t bufferBytes;  // of the buffer the stages see
  };
  // Expected buffer sizes are pixels times record size: four 16-bit slots take 8 bytes, ten take
  // 20, and the float records take 16 and 40. A list shorter than a chunk gets a buffer of its own
  // length, so 3 colours need 3 x 8 bytes. In the second row both ends have four channels, yet the
  // inner count of 6 alone brings the wide records and the 408-pixel chunks.
  const Case cases[] = {
      {"4 channels", {kCmyk, kCmyk}, 1025, {1024, 1}, 1024 * 8},
      {"largest channel count 6", {kCmyk, kCmyk, 0, 1, 6}, 409, {408, 1}, 408 * 20},
      {"float path", {kRgb, kRgb, kXformFloat}, 600, {256, 256, 88}, 256 * 16},
      {"float path, 6 channels", {kCmyk, Sig("6CLR"), kXformFloat}, 300, {256, 44}, 256 * 40},
      {"short list", {kGray, kRgb}, 3, {3}, 3 * 8},
      {"6 outputs, short list", {kCmyk, Sig("6CLR")}, 5, {5}, 5 * 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestContext ctx;
    std::vector<StageCall> log;
    // The first stage reports an error on every run. The call must still return ORX_OK and the
    // second stage must still run, which shows that stage statuses are dropped.
    Stub first{1, &log, &ctx, nullptr, ORX_ERR_PIXMAP_MISMATCH};
    Stub second{2, &log, &ctx};
    XformHolder transform(ctx, NewTransform(ctx, c.shape, {&first, &second}));
    std::vector<ExtColorRecord> colors = Ramp<ExtColorRecord>(c.count);
    ASSERT_EQ(ORX_MatchColorsExt(ctx, transform.get(), colors.data(), colors.data(), c.count),
              ORX_OK);
    ASSERT_EQ(log.size(), 2 * c.chunks.size());
    // Two stages per chunk: the remainder of i gives the stage and i / 2 the chunk, so entry 2 is
    // the first stage on the second chunk. The buffer size stays the same even for a last chunk of
    // one pixel, since one buffer serves the whole call.
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].id, 1 + static_cast<int>(i % 2));
      EXPECT_EQ(log[i].count, c.chunks[i / 2]);
      EXPECT_EQ(log[i].bufferBytes, c.bufferBytes);
    }
    // Plain colour records hold at most four channels, so six-channel shapes are left out. With
    // the limit on the count, just the row of 1025 colours gets here.
    if (c.shape.input != Sig("6CLR") && c.shape.output != Sig("6CLR") && c.count > 1000) {
      // The plain colour records are cut the same way.
      log.clear();
      std::vector<ColorRecord> plain = Ramp<ColorRecord>(c.count);
      ASSERT_EQ(ORX_MatchColors(ctx, transform.get(), plain.data(), plain.data(), c.count),
                ORX_OK);
      EXPECT_EQ(Counts(log).size(), 2 * c.chunks.size());
      EXPECT_EQ(log.front().count, c.chunks.front());
      EXPECT_EQ(log.back().count, c.chunks.back());
    }
  }
}

// A real curve stage over more than one chunk: in place and into a separate list agree, and
// each channel comes back as its inverted high byte times 257.
TEST(ColorListEngines, ConvertInPlaceAsIntoASeparateList) {
  TestContext ctx;
  XformHolder transform(ctx, NewTransform(ctx, {kRgb, kRgb}));
  // Three curves of 256 entries lie one after the other, so channel c starts at c x 256. Each maps
  // a byte to 255 minus itself, which makes a skipped or doubled conversion visible: inverting
  // twice would give the input back.
  auto* table = static_cast<uint16_t*>(Allocate(ctx, 3 * 256 * sizeof(uint16_t)));
  ASSERT_NE(table, nullptr);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) table[c * 256 + i] = static_cast<uint16_t>(255 - i);
  }
  const ChannelCurvesParams params{table, 3, 8};
  int32_t index = 0;
  ASSERT_EQ(PrepareAndInstallStage(ctx, transform.get(), &index, StageCode::kChannelCurves3,
                                   &PrepareChannelCurves, &params, &ApplyChannelCurves3,
                                   &DisposeChannelCurves),
            ORX_OK);
  // 1500 colours are cut into chunks of 1024 and 476, so both the step to the next chunk and a
  // short last chunk are covered.
  const std::vector<ColorRecord> source = Ramp<ColorRecord>(1500);
  // Filled with values other than the expected ones, so a record that was never written fails the
  // comparison, and the 0 in the fourth word must come from the call.
  std::vector<ColorRecord> separate(source.size(), ColorRecord{{1, 2, 3, 4}});
  std::vector<ColorRecord> inPlace = source;
  ASSERT_EQ(ORX_MatchColors(ctx, transform.get(), source.data(), separate.data(), 1500), ORX_OK);
  ASSERT_EQ(ORX_MatchColors(ctx, transform.get(), inPlace.data(), inPlace.data(), 1500), ORX_OK);
  for (size_t i = 0; i < source.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      // The curve sees only the high byte: for 0x1234 that is 18, inverted 237. Times 257 puts the
      // same byte in both halves of the word, 0xEDED, so 0 and 255 reach 0 and 65535 exactly.
      const int inverted = 255 - (source[i].channels[c] >> 8);
      ASSERT_EQ(separate[i].channels[c], inverted * 257) << i;
    }
    ASSERT_EQ(separate[i].channels[3], 0);  // three channels clear the fourth word
    // Compares the whole record, including the fourth word, where the in-place list held ramp
    // values and the separate one a 4.
    ASSERT_EQ(std::memcmp(&separate[i], &inPlace[i], sizeof(ColorRecord)), 0) << i;
  }
  // The plain form on the default context gives the same.
  std::vector<ColorRecord> plain = source;
  ASSERT_EQ(ORXMatchColors(transform.get(), plain.data(), plain.data(), 1500), ORX_OK);
  EXPECT_EQ(std::memcmp(plain.data(), separate.data(), plain.size() * sizeof(ColorRecord)), 0);

  std::vector<ExtColorRecord> ext = Ramp<ExtColorRecord>(1500);
  // The conversion overwrites its input, so the source values have to be kept for the check.
  const std::vector<ExtColorRecord> extSource = ext;
  ASSERT_EQ(ORX_MatchColorsExt(ctx, transform.get(), ext.data(), ext.data(), 1500), ORX_OK);
  for (size_t i = 0; i < ext.size(); ++i) {
    ASSERT_EQ(ext[i].channels[2], (255 - (extSource[i].channels[2] >> 8)) * 257) << i;
    ASSERT_EQ(ext[i].channels[5], extSource[i].channels[5]) << i;  // beyond the channels
  }
}

// On the float path the stages see floats on the slot scale, and what they hand back is held
// to the output's scale: a value just above 255 must not wrap to a dark slot.
TEST(ColorListEngines, FloatPathKeepsResultsWithinTheOutputScale) {
  // One word is put into all three channels, the stage adds a number to each slot, and the
  // expected word is the result after limiting and scaling back.
  struct Case {
    uint32_t flags;
    uint32_t output;
    uint16_t word;
    float added;
    uint16_t expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // In 8-bit slots 0x8000 becomes 128; 128.6 rounds to 129 and is written as 129 x 257. 65535
  // becomes 255, and 255.6 is held at 255. A negative sum and NaN both give 0. In 11-bit slots
  // 0x8000 becomes 1024, and 1025 is written as 1025 x 32 with its top bits repeated below, 32816.
  // The last row reads on the 8-bit scale but writes on the 11-bit one, so 258 is within range
  // there and is not cut to 255.
  const Case cases[] = {
      {kXformFloat, kRgb, 65535, 0.6f, 65535},
      {kXformFloat, kRgb, 0x8000, 0.6f, 129 * 257},
      {kXformFloat, kRgb, 0x8000, -200.0f, 0},
      {kXformFloat, kRgb, 0x8000, nan, 0},
      {kXformFloat | kXform11Bit, kRgb, 65535, 0.6f, 65535},
      {kXformFloat | kXform11Bit, kRgb, 0x8000, 1.0f, (1025 << 5) | (1025 >> 6)},
      {kXformFloat, kXyz, 65535, 3.0f, (258 << 5) | (258 >> 6)},  // 8-bit in, 11-bit out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " word " << c.word << " + "
                                    << c.added);
    TestContext ctx;
    std::vector<StageCall> log;
    const float added = c.added;
    std::vector<float> seen;
    // Three-channel pixels carry their values in slots 1 to 3. Slot 1 is noted before the
    // addition, so seen holds what the engine unpacked, not the stub's result.
    Stub stub{1, &log, &ctx, [&](void* pixels, uint16_t n) {
                auto* p = static_cast<FloatWorkPixel4*>(pixels);
                for (uint16_t i = 0; i < n; ++i) {
                  seen.push_back(p[i].slot[1]);
                  for (int s = 1; s < 4; ++s) p[i].slot[s] += added;
                }
              }};
    XformHolder transform(ctx, NewTransform(ctx, {kRgb, c.output, c.flags}, {&stub}));
    ColorRecord colors[2] = {{{c.word, c.word, c.word, kUntouched}},
                             {{c.word, c.word, c.word, kUntouched}}};
    ASSERT_EQ(ORX_MatchColors(ctx, transform.get(), colors, colors, 2), ORX_OK);
    // The shift drops the low bits, so the slot is a whole number from 0 to 255, or to 2047 on the
    // 11-bit scale.
    const float slot = (c.flags & kXform11Bit) != 0 ? c.word >> 5 : c.word >> 8;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], slot);
    for (const ColorRecord& color : colors) {
      EXPECT_EQ(color.channels[0], c.expected);
      EXPECT_EQ(color.channels[2], c.expected);
      // An RGB result clears the fourth word, while an XYZ result leaves it as it was.
      EXPECT_EQ(color.channels[3], c.output == kXyz ? kUntouched : 0);
    }
  }
}

// Float arrays: clamped floats in, scaled floats out, and only the channels touched.
TEST(ColorListEngines, FloatArraysOfTheExColorsCalls) {
  TestContext ctx;
  XformHolder rgb(ctx, NewTransform(ctx, {kRgb, kRgb}));
  // 0.5 x 255 is 127.5 and rounds up to 128; 0.2 gives 51. Values outside 0 to 1 are clamped, so
  // 1.5 becomes 65535 and -0.2 becomes 0. The 7.0 entries lie beyond the three channels and must
  // not show up in the result.
  const FloatColorRecord floats[2] = {{{0.5f, 1.5f, -0.2f, 7.0f, 7.0f}},
                                      {{0.2f, 1.0f, 0.0f, 7.0f, 7.0f}}};
  ExtColorRecord ext[2];
  for (ExtColorRecord& r : ext) {
    for (uint16_t& w : r.channels) w = kUntouched;
  }
  ASSERT_EQ(ORX_MatchExColors(ctx, rgb.get(), ORX_COLORS_FLOAT, floats, ORX_COLORS_EXT, ext, 2),
            ORX_OK);
  // The fourth word is cleared as part of a three-channel result. Words 4 to 9 aren't part of it
  // and keep their marker.
  const uint16_t expected[2][4] = {{128 * 257, 65535, 0, 0}, {51 * 257, 65535, 0, 0}};
  for (int i = 0; i < 2; ++i) {
    for (int w = 0; w < 4; ++w) EXPECT_EQ(ext[i].channels[w], expected[i][w]);
    for (int w = 4; w < 10; ++w) EXPECT_EQ(ext[i].channels[w], kUntouched);
  }

  FloatColorRecord back[2];
  for (FloatColorRecord& r : back) {
    // 9.0 lies outside the 0 to 1 range of results, so it marks elements that were not written.
    for (float& v : r.channels) v = 9.0f;
  }
  ASSERT_EQ(ORX_MatchExColors(ctx, rgb.get(), ORX_COLORS_EXT, ext, ORX_COLORS_FLOAT, back, 2),
            ORX_OK);
  // 128 x 257 / 65535 equals 128 / 255, because 65535 is 255 x 257. The result is a multiple of
  // 1/255, not the original 0.5.
  EXPECT_EQ(back[0].channels[0], 128 / 255.0f);
  EXPECT_EQ(back[0].channels[1], 1.0f);
  EXPECT_EQ(back[1].channels[0], 0.2f);
  // Unlike the 16-bit records, a float result leaves its fourth element alone for three channels.
  EXPECT_EQ(back[1].channels[3], 9.0f);
  EXPECT_EQ(back[1].channels[4], 9.0f);

  // An XYZ end keeps the 11-bit scale for float arrays too; a gray end is one float.
  XformHolder xyz(ctx, NewTransform(ctx, {kXyz, kXyz}));
  FloatColorRecord x[1] = {{{0.5f, 1.0f, 0.25f, 9.0f, 9.0f}}};
  ASSERT_EQ(ORX_MatchExColors(ctx, xyz.get(), 1, x, 1, x, 1), ORX_OK);
  // 0.5 x 2047 is 1023.5 and rounds to slot 1024. Written out as a word that is 1024 x 32 + 1024 /
  // 64 = 32784, a little above half of 65535.
  EXPECT_EQ(x[0].channels[0], static_cast<float>(32784 / 65535.0));
  EXPECT_EQ(x[0].channels[1], 1.0f);
  EXPECT_EQ(x[0].channels[3], 9.0f);
  XformHolder gray(ctx, NewTransform(ctx, {kGray, kGray}));
  FloatColorRecord g[1] = {{{0.6f, 9.0f, 9.0f, 9.0f, 9.0f}}};
  ASSERT_EQ(ORX_MatchExColors(ctx, gray.get(), 1, g, 1, g, 1), ORX_OK);
  // 0.6 x 255 is 153, so one gray channel goes through the 8-bit scale and the second element is
  // not touched.
  EXPECT_EQ(g[0].channels[0], 153 / 255.0f);
  EXPECT_EQ(g[0].channels[1], 9.0f);
}

// A CMYK input to six outputs: the stage gets 4-slot records in a buffer of 20 bytes per
// pixel and leaves 10-slot records, channels in slots 4 to 9.
TEST(ColorListEngines, RecordsChangeSizeAcrossFiveChannels) {
  TestContext ctx;
  std::vector<StageCall> log;
  // Both record types lie over the same buffer, and the 20-byte results would run over 8-byte
  // inputs not yet read: result 1 begins at byte 20, inside input 2. Going from the last pixel to
  // the first avoids that. Each input is also copied before its result is stored, since record 0
  // starts at the same byte in both layouts.
  Stub widen{1, &log, &ctx, [](void* pixels, uint16_t n) {
               auto* narrow = static_cast<WorkPixel4*>(pixels);
               auto* wide = static_cast<WorkPixel10*>(pixels);
               for (int i = n - 1; i >= 0; --i) {
                 const WorkPixel4 p = narrow[i];
                 WorkPixel10 out{};
                 for (int s = 0; s < 4; ++s) out.slot[4 + s] = p.slot[s];
                 out.slot[8] = static_cast<uint16_t>(255 - p.slot[0]);
                 // The last channel holds the pixel's index within the chunk, which lets the check
                 // see where a new chunk began.
                 out.slot[9] = static_cast<uint16_t>(i & 0xFF);
                 wide[i] = out;
               }
             }};
  XformHolder transform(ctx, NewTransform(ctx, {kCmyk, Sig("6CLR")}, {&widen}));
  std::vector<ExtColorRecord> colors(500);
  for (size_t i = 0; i < colors.size(); ++i) {
    for (int w = 0; w < 10; ++w) colors[i].channels[w] = kUntouched;
    // Word w holds w + 1 in its high byte, so the stage finds 1, 2, 3 and 4 in its slots. Words 4
    // to 9 keep the marker, and the call must replace just the first two of those.
    for (int w = 0; w < 4; ++w) colors[i].channels[w] = static_cast<uint16_t>((w + 1) << 8);
  }
  ASSERT_EQ(ORX_MatchColorsExt(ctx, transform.get(), colors.data(), colors.data(), 500), ORX_OK);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].bufferBytes, 408u * 20);
  for (size_t i = 0; i < colors.size(); ++i) {
    // The first four channels pass through, the fifth is 255 - 1 = 254, and the sixth counts from
    // 0 again in each chunk: colour 410 is pixel 2 of the second chunk and gets 2 x 257.
    const uint16_t expected[6] = {257, 2 * 257, 3 * 257, 4 * 257, 254 * 257,
                                  static_cast<uint16_t>((i % 408 & 0xFF) * 257)};
    for (int w = 0; w < 6; ++w) ASSERT_EQ(colors[i].channels[w], expected[w]) << i << " " << w;
    for (int w = 6; w < 10; ++w) ASSERT_EQ(colors[i].channels[w], kUntouched) << i;
  }
}

// A side of 5 or more channels whose space has no ten-slot placement stops the call before
// anything is written; the status comes back unchanged.
TEST(ColorListEngines, WideSideOutsideTheTenSlotSpaces) {
  TestContext ctx;
  std::vector<StageCall> log;
  Stub stub{1, &log};
  XformHolder input(ctx, NewTransform(ctx, {Sig("6CLR"), kCmyk}, {&stub}));
  // Changed after the transform is built, so the channel count set for six channels stays while
  // the space no longer has a ten-slot placement.
  input->inputSpace = icc::kSpaceRgb;
  XformHolder output(ctx, NewTransform(ctx, {kCmyk, Sig("6CLR")}, {&stub}));
  output->outputSpace = Sig("BCLR");
  std::vector<ExtColorRecord> colors(3, ExtColorRecord{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
  std::vector<ExtColorRecord> out(3, ExtColorRecord{});
  EXPECT_EQ(ORX_MatchColorsExt(ctx, input.get(), colors.data(), out.data(), 3),
            ORX_ERR_NOT_SUPPORTED);
  // An unsuitable input is refused while unpacking, before the first stage runs.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(ORX_MatchColorsExt(ctx, output.get(), colors.data(), out.data(), 3),
            ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(log.size(), 1u);  // the stages ran; the packing refused
  EXPECT_EQ(out[0].channels[0], 0);
}

// One check byte per colour, from slot 3 on the check scale, across chunks.
TEST(ColorListEngines, CheckBytesOnEachScale) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t input;
    uint16_t slotOf;  // slot 3 := (index * slotOf) & 0x7FF, or its packed byte
    // Recomputes the check byte from the colour's index in the whole list, so an offset lost at a
    // chunk boundary would show.
    std::function<uint8_t(uint32_t index)> expected;
  };
  // For colour 100 the stub computes 300. As an 8-bit slot its low byte, 44, is the result; on the
  // 11-bit scale 300 >> 3 gives 37; a packed slot can hold only the byte 44 from the start. With
  // an XYZ input the collapse flag doesn't bring packed pixels, so the last row behaves like the
  // first.
  const Case cases[] = {
      {"8-bit", 0, kRgb, 3, [](uint32_t i) { return static_cast<uint8_t>(i * 3 & 0x7FF); }},
      {"11-bit", kXform11Bit, kRgb, 3,
       [](uint32_t i) { return static_cast<uint8_t>((i * 3 & 0x7FF) >> 3); }},
      {"packed", kXformCollapse, kRgb, 3,
       [](uint32_t i) { return static_cast<uint8_t>(i * 3); }},
      {"collapsed, XYZ input", kXformCollapse, kXyz, 3,
       [](uint32_t i) { return static_cast<uint8_t>(i * 3 & 0x7FF); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestContext ctx;
    std::vector<StageCall> log;
    // The stub has to write in the layout that the engine reads: byte slots for a collapsed
    // transform, but 16-bit slots when its input is XYZ.
    const bool packed = c.flags == kXformCollapse && c.input != kXyz;
    // The stage sees each chunk's pixels counted from 0, so base adds the number of colours
    // already handled. It has to be set back to 0 before each further call, or the indices would
    // go on from 1025.
    uint32_t base = 0;
    Stub stub{1, &log, &ctx, [&](void* pixels, uint16_t n) {
                for (uint16_t i = 0; i < n; ++i) {
                  const uint32_t v = (base + i) * c.slotOf;
                  if (packed) {
                    static_cast<PackedWorkPixel4*>(pixels)[i].slot[3] = static_cast<uint8_t>(v);
                  } else {
                    static_cast<WorkPixel4*>(pixels)[i].slot[3] = static_cast<uint16_t>(v & 0x7FF);
                  }
                }
                base += n;
              }};
    XformHolder transform(ctx, NewTransform(ctx, {c.input, kGamut, c.flags, 0}, {&stub}));
    const uint32_t n = 1025;
    // One byte more than the results need: its 0xEE must survive, which shows that no check byte
    // is written past the end of the list.
    std::vector<uint8_t> results(n + 1, 0xEE);
    const std::vector<ColorRecord> colors = Ramp<ColorRecord>(n);
    ASSERT_EQ(ORX_CheckColors(ctx, transform.get(), colors.data(), results.data(), n), ORX_OK);
    ASSERT_EQ(Counts(log), (std::vector<uint16_t>{1024, 1}));
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(results[i], c.expected(i)) << i;
    EXPECT_EQ(results[n], 0xEE);

    base = 0;
    // Wiped so that bytes left from the previous call can't pass as results of this one.
    std::fill(results.begin(), results.end(), 0xEE);
    const std::vector<ExtColorRecord> ext = Ramp<ExtColorRecord>(n);
    ASSERT_EQ(ORX_CheckColorsExt(ctx, transform.get(), ext.data(), results.data(), n), ORX_OK);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(results[i], c.expected(i)) << i;
    EXPECT_EQ(results[n], 0xEE);

    base = 0;
    // The stub overwrites slot 3 whatever the input was, so equal float colours must give the same
    // check bytes as the ramps above.
    const std::vector<FloatColorRecord> floats(n, FloatColorRecord{{0.5f, 0.5f, 0.5f, 0, 0}});
    ASSERT_EQ(ORX_CheckExColors(ctx, transform.get(), ORX_COLORS_FLOAT, floats.data(),
                                results.data(), n),
              ORX_OK);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(results[i], c.expected(i)) << i;
  }
}

// XYZ ends without the 11-bit path: 11-bit slots at that end, word 3 kept on the way out.
TEST(ColorListEngines, XyzEndsUseElevenBitSlots) {
  TestContext ctx;
  std::vector<uint16_t> seen;
  std::vector<StageCall> log;
  Stub stub{1, &log, &ctx, [&](void* pixels, uint16_t n) {
              auto* p = static_cast<WorkPixel4*>(pixels);
              for (uint16_t i = 0; i < n; ++i) seen.push_back(p[i].slot[1]);
            }};
  XformHolder xyz(ctx, NewTransform(ctx, {kXyz, kXyz}, {&stub}));
  // 0x8000 >> 5 is slot 1024, which is written back as 32784 and so does not return to 32768.
  // 65535 becomes slot 2047 and comes back exactly, as 65504 + 31.
  ColorRecord colors[1] = {{{0x8000, 65535, 0x1234, kUntouched}}};
  ASSERT_EQ(ORX_MatchColors(ctx, xyz.get(), colors, colors, 1), ORX_OK);
  EXPECT_EQ(seen.at(0), 1024);
  EXPECT_EQ(colors[0].channels[0], 32784);
  EXPECT_EQ(colors[0].channels[1], 65535);
  EXPECT_EQ(colors[0].channels[3], kUntouched);

  // Collapsed, but with an XYZ input the records stay 16-bit: 11-bit in, 8-bit out.
  seen.clear();
  XformHolder collapsed(ctx, NewTransform(ctx, {kXyz, kRgb, kXformCollapse}, {&stub}));
  ColorRecord rgb[1] = {{{0x8000, 0, 0, kUntouched}}};
  ASSERT_EQ(ORX_MatchColors(ctx, collapsed.get(), rgb, rgb, 1), ORX_OK);
  EXPECT_EQ(seen.at(0), 1024);
  // The stub doesn't convert between the scales, so 1024 reaches the 8-bit output side as it is.
  // 1024 x 257 is 263168, and its low 16 bits are 0x0400.
  EXPECT_EQ(rgb[0].channels[0], 0x0400);  // slot 1024 taken as an 8-bit value
  // The output space decides about the fourth word: RGB clears it even after an XYZ input.
  EXPECT_EQ(rgb[0].channels[3], 0);
}

// A nested transform or a repeat record that the engine must leave unused: the transform's
// own stages alone run, once over the whole chunk.
TEST(ColorListEngines, NestedTransformAndRepeatRecordUnusedOutsideTheirConditions) {
  // One record shared by all rows. It lives on the stack, not in a context's memory.
  RepeatCache cache{1, 3, 3, 0, 0};
  struct Case {
    const char* what;
    Shape shape;
    bool nested;
    bool withCache;
    bool check;
  };
  // Each row leaves one condition unmet: the neutral-colours flag is missing or only its pixmap
  // counterpart is set, the float path is on, an end is Lab or gray, or the call is a check. The
  // first row also attaches the repeat record, which must stay unused there although the path
  // isn't float.
  const Case cases[] = {
      {"nested, flag clear: the cache is not used", {kCmyk, kRgb}, true, true, false},
      {"nested, pixmap flag only", {kCmyk, kRgb, kXformNeutralPixmaps}, true, false, false},
      {"cache on the float path", {kRgb, kRgb, kXformFloat}, false, true, false},
      {"split on the float path",
       {kRgb, kRgb, kXformFloat | kXformNeutralColors},
       true,
       false,
       false},
      {"nested, Lab input", {icc::kSpaceLab, kRgb, kXformNeutralColors}, true, false, false},
      {"nested, gray output", {kRgb, kGray, kXformNeutralColors}, true, false, false},
      {"nested in check mode", {kRgb, kGamut, kXformNeutralColors, 0}, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestContext ctx;
    std::vector<StageCall> log;
    Stub stub{1, &log};
    Stub nestedStub{2, &log};
    XformHolder transform(ctx, NewTransform(ctx, c.shape, {&stub}));
    // The nested transform has the same shape and logs as id 2, so the log tells which of the two
    // ran.
    if (c.nested) transform->nested = NewTransform(ctx, c.shape, {&nestedStub});
    if (c.withCache) transform->repeatCache = &cache;
    // All four colours are equal, so an engine that skipped repeats would hand the stage fewer
    // than 4 pixels.
    std::vector<ExtColorRecord> colors(4);
    std::vector<uint8_t> results(4);
    const OrxStatus status =
        c.check ? ORX_CheckColorsExt(ctx, transform.get(), colors.data(), results.data(), 4)
                : ORX_MatchColorsExt(ctx, transform.get(), colors.data(), colors.data(), 4);
    EXPECT_EQ(status, ORX_OK);
    // A single entry with id 1 and count 4 rules out the nested transform, a split list and
    // skipped repeats at once.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].id, 1);
    EXPECT_EQ(log[0].count, 4);
    // Detached before the holder disposes of the transform, because the record was not allocated
    // from the context.
    transform->repeatCache = nullptr;
  }
}

// Each export runs again and again with a later allocation failing each time, until it succeeds;
// after each failure no block may be left from the call. The transforms are built beforehand, so
// their own allocations are not among those that fail.
TEST(ColorListEngines, BuffersAreFreedWhenAllocationFails) {
  TestContext ctx;
  std::vector<StageCall> log;
  Stub stub{1, &log};
  XformHolder floatPath(ctx, NewTransform(ctx, {kRgb, kRgb, kXformFloat}, {&stub}));
  XformHolder wide(ctx, NewTransform(ctx, {kCmyk, Sig("7CLR")}, {&stub}));
  XformHolder gamut(ctx, NewTransform(ctx, {kRgb, kGamut, kXformFloat, 0}, {&stub}));
  // 700 colours take three chunks on the float path, 256 + 256 + 188, and two on the wide one, 408
  // + 292. The expected counts stay at 2 and 1, so the buffers are allocated once per call and not
  // once per chunk.
  std::vector<ColorRecord> colors = Ramp<ColorRecord>(700);
  std::vector<ExtColorRecord> ext = Ramp<ExtColorRecord>(700);
  std::vector<FloatColorRecord> floats(700);
  std::vector<uint8_t> results(700);
  // Used inside the loop: in a run where the allocator refused a request, the export must report
  // ORX_ERR_NO_MEMORY and not some other error or success. The status is passed on, because the
  // loop needs it to see when a run has succeeded.
  const auto reports1105 = [&](OrxStatus status) {
    if (ctx.allocator().failureTriggered()) {
      EXPECT_EQ(status, ORX_ERR_NO_MEMORY);
    }
    return status;
  };
  // The expected number is how many runs failed before one succeeded, which is the number of
  // allocations a call makes: two on the float path.
  EXPECT_EQ(ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
              return reports1105(
                  ORX_MatchColors(c, floatPath.get(), colors.data(), colors.data(), 700));
            }),
            2u);
  // The wide transform without the float flag needs one allocation, so a single failing run comes
  // before the success.
  EXPECT_EQ(ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
              return reports1105(ORX_MatchColorsExt(c, wide.get(), ext.data(), ext.data(), 700));
            }),
            1u);
  EXPECT_EQ(ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
              return reports1105(ORX_MatchExColors(c, floatPath.get(), 2, ext.data(), 1,
                                                   floats.data(), 700));
            }),
            2u);
  EXPECT_EQ(ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
              return reports1105(
                  ORX_CheckColors(c, gamut.get(), colors.data(), results.data(), 700));
            }),
            2u);
  EXPECT_EQ(ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
              return reports1105(
                  ORX_CheckColorsExt(c, gamut.get(), ext.data(), results.data(), 700));
            }),
            2u);
  // Float colours through a check transform also take two allocations; the result bytes go
  // straight to the caller's array.
  EXPECT_EQ(ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
              return reports1105(
                  ORX_CheckExColors(c, gamut.get(), 1, floats.data(), results.data(), 700));
            }),
            2u);
}
