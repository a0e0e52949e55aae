// Transform creation: the flag rules over hand-made chains and their profiles' private
// information, the progress calls and cancels, and the failures of ORX_CreateXform.
#include "xform/create.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <memory>
#include <vector>

#include "create_fixtures.h"
#include "profile/tag_loaders.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

// One mapping of a hand-made chain: its direction, table intent, sides, kind and the private
// record of its profile (none when empty).
struct Link {
  uint32_t direction;
  uint32_t tableIntent;
  uint32_t in;
  uint32_t out;
  // Record word index to value. The words reach the profile only when writer is not 0.
  std::map<uint32_t, uint32_t> words = {};
  uint32_t writer = 0;  // no private record when 0
  uint32_t kind = kKindMonitorRgb;
};

struct FlagCase {
  const char* name;
  std::vector<Link> chain;
  uint32_t flags;
  OrxStatus status;
  // Compared only when status is ORX_OK; after an error the caller's word must be unchanged.
  uint32_t settled;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw bytes.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

// The lowest writer version in the table whose per-direction words count. The case with 0x0104FFFF
// sits one below it, and its word 15 is ignored.
constexpr uint32_t kV15 = 0x01050000;
// The same limit for word 74: written by 0x02000000 it counts, by 0x01FFFFFF it does not.
constexpr uint32_t kV20 = 0x02000000;

// Word 74 holds its neutral bits low and they settle twelve bits higher: 3 becomes 0x3000. A
// mapping of direction 1 reads no word of its own but applies the one read last. With word 15 at
// 0x10, caller flags 2 settle at 0x12, and the 8 in the second profile has no effect. After word
// 74 at 0x11, the low bit gives 0x1000 and direction 1 applies the same word's 0x10, which makes
// 0x1010.
const FlagCase kFlagCases[] = {
    {"caller bits only", {{2, 1, kRgb, kXyz}, {3, 1, kXyz, kRgb}}, 0xFFFFC0C0u, ORX_OK, 0},
    {"dense grid needs a collapse", {{2, 1, kRgb, kXyz}, {3, 1, kXyz, kRgb}}, 0x20, ORX_OK, 0},
    {"a private word brings the dense grid back",
     {{2, 1, kRgb, kXyz, {{15, 0x20}}, kV15}, {3, 1, kXyz, kRgb}}, 0x20, ORX_OK, 0x20},
    {"word of direction 3, table intent 2",
     {{2, 2, kRgb, kXyz}, {3, 2, kXyz, kRgb, {{18, 0x20}, {19, 0x10}}, kV15}}, 2, ORX_OK, 0x12},
    {"word of direction 4, table intent 3 clears the collapse",
     {{2, 3, kRgb, kXyz}, {4, 3, kXyz, kXyz, {{23, 8}}, kV15}, {3, 3, kXyz, kRgb}}, 2, ORX_OK, 0},
    {"gamut check word",
     {{2, 1, kRgb, kXyz}, {5, 1, kXyz, 0xFF000001u, {{24, 0x10}}, kV15}}, 0, ORX_OK, 0x10},
    {"older records carry no words",
     {{2, 1, kRgb, kXyz, {{15, 0x18}}, 0x0104FFFF}, {3, 1, kXyz, kRgb}}, 2, ORX_OK, 2},
    {"direction 1 takes the word last read",
     {{2, 1, kRgb, kXyz, {{15, 0x10}}, kV15}, {1, 1, kXyz, kRgb, {{15, 8}}, kV15}}, 2, ORX_OK,
     0x12},
    {"neutral word",
     {{2, 1, kRgb, kXyz, {{74, 3}}, kV20}, {3, 1, kXyz, kCmyk}}, 0, ORX_OK, 0x3000},
    {"neutral word of an older record",
     {{2, 1, kRgb, kXyz, {{74, 3}}, 0x01FFFFFF}, {3, 1, kXyz, kCmyk}}, 0, ORX_OK, 0},
    {"direction 1 after the neutral word",
     {{2, 1, kRgb, kXyz, {{74, 0x11}}, kV20}, {1, 1, kXyz, kRgb, {}, kV15}}, 0, ORX_OK, 0x1010},
    {"neutral flags need a CMYK or RGB output",
     {{2, 1, kGray, kXyz}, {3, 1, kXyz, kGray}}, 0x3000, ORX_OK, 0},
    {"neutral flags need two mappings", {{2, 1, kRgb, kXyz}}, 0x1000, ORX_OK, 0},
    {"neutral flags on gray to CMYK", {{2, 1, kGray, kXyz}, {3, 1, kXyz, kCmyk}}, 0x2000, ORX_OK,
     0x2000},
    {"link with an XYZ side",
     {{2, 1, kRgb, kXyz, {}, 0, kKindLink}, {3, 1, kXyz, kRgb}}, 5, ORX_OK, 0x10},
    {"gamut check clears collapse, grid and neutral flags",
     {{2, 1, kRgb, kXyz}, {5, 1, kXyz, 0xFF000001u}}, 0x3032, ORX_OK, 0x10},
    {"direct table on a gamut check", {{2, 1, kRgb, kXyz}, {5, 1, kXyz, 0xFF000001u}}, 1,
     ORX_ERR_UNSUPPORTED_VARIANT, 0},
    {"direct table to CMYK", {{2, 1, kRgb, kXyz}, {3, 1, kXyz, kCmyk}}, 1,
     ORX_ERR_UNSUPPORTED_VARIANT, 0},
    {"direct table from CMY to RGB", {{2, 1, kCmy, kXyz}, {3, 1, kXyz, kRgb}}, 0x33, ORX_OK, 1},
    {"float leaves neither table", {{2, 1, kRgb, kXyz}, {3, 1, kXyz, kRgb}}, 0x37, ORX_OK, 4},
};

class FlagRules : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagRules, SettleTheCallersWord) {
  const FlagCase& c = GetParam();
  TestContext ctx;
  // Declared after ctx, so the profiles close while their context still exists. The mappings keep
  // plain pointers to them.
  std::vector<std::unique_ptr<OpenedProfile>> profiles;
  // Sized up front: chain holds addresses of these records, and growing the vector would
  // invalidate them. The fields not set below stay at zero.
  std::vector<ProfileMapping> records(c.chain.size());
  std::vector<const ProfileMapping*> chain;
  for (size_t i = 0; i < c.chain.size(); ++i) {
    const Link& link = c.chain[i];
    IccProfile p = MatrixTrcRgb();
    if (link.writer != 0) p.Tag("qtmI", PrivateInfoTag(link.writer, link.words));
    profiles.push_back(std::make_unique<OpenedProfile>(ctx, p.Build(), ORX_MODE_READ_ONLY));
    ASSERT_EQ(profiles.back()->status(), ORX_OK);
    ProfileMapping& m = records[i];
    m.direction = link.direction;
    m.tableIntent = link.tableIntent;
    m.inputSpace = link.in;
    m.outputSpace = link.out;
    m.profileKind = link.kind;
    m.profile = profiles.back()->get();
    chain.push_back(&m);
  }
  uint32_t flags = c.flags;
  EXPECT_EQ(SettleXformFlags(ctx, chain.data(), static_cast<uint16_t>(chain.size()), &flags),
            c.status);
  if (c.status == ORX_OK) {
    EXPECT_EQ(flags, c.settled) << std::hex << flags;
  } else {
    // A refusal must not leave a half-settled word behind.
    EXPECT_EQ(flags, c.flags);
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, FlagRules, ::testing::ValuesIn(kFlagCases),
                         [](const auto& param) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and needs them to be unique, so two cases may not differ in
                           // punctuation alone. "neutral word" becomes neutral_word.
                           std::string name;
                           for (const char* s = param.param.name; *s != 0; ++s) {
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             name += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
                           }
                           return name;
                         });

TEST(FlagRules, RefuseBadChains) {
  TestContext ctx;
  ProfileMapping m{};
  m.direction = 2;
  m.inputSpace = kRgb;
  m.outputSpace = kXyz;
  const ProfileMapping* one[1] = {&m};
  const ProfileMapping* withNull[2] = {&m, nullptr};
  // One mapping repeated is enough, since only the count is at issue: eleven are refused here and
  // ten accepted below.
  const ProfileMapping* eleven[11] = {&m, &m, &m, &m, &m, &m, &m, &m, &m, &m, &m};
  uint32_t flags = 1;
  EXPECT_EQ(SettleXformFlags(nullptr, one, 1, &flags), ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(SettleXformFlags(ctx, one, 0, &flags), ORX_ERR_MAPPING_COUNT);
  EXPECT_EQ(SettleXformFlags(ctx, eleven, 11, &flags), ORX_ERR_MAPPING_COUNT);
  EXPECT_EQ(SettleXformFlags(ctx, nullptr, 1, &flags), ORX_ERR_MAPPING_COUNT);
  // A null last mapping is refused before its direction is read.
  EXPECT_EQ(SettleXformFlags(ctx, withNull, 2, &flags), ORX_ERR_MAPPING_COUNT);
  // Now the null comes first and the last mapping is valid, so checking only the last one would
  // not do.
  std::swap(withNull[0], withNull[1]);
  EXPECT_EQ(SettleXformFlags(ctx, withNull, 2, &flags), ORX_ERR_MAPPING_COUNT);
  EXPECT_EQ(flags, 1u);
  // A mapping whose profile gives no private record (here none at all) is no error; ten are.
  flags = 2;
  EXPECT_EQ(SettleXformFlags(ctx, eleven, 10, &flags), ORX_OK);
  EXPECT_EQ(flags, 2u);
  // Even a mapping without a profile leads to an allocation, and its failure is reported instead
  // of being treated as a missing record.
  ctx.allocator().FailAt(1);
  EXPECT_EQ(SettleXformFlags(ctx, one, 1, &flags), ORX_ERR_NO_MEMORY);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

// A matrix/TRC RGB pair, opened for ORX_CreateXform.
class Pair : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = std::make_unique<OpenedProfile>(ctx_, MatrixTrcRgb().Build(), ORX_MODE_READ_ONLY);
    destination_ =
        std::make_unique<OpenedProfile>(ctx_, MatrixTrcRgb().Build(), ORX_MODE_READ_ONLY);
    // A failed ASSERT here skips the test body, but TearDown still runs.
    ASSERT_EQ(ORX_GetMappingFromProfile(ctx_, *source_, 2, 1, &chain_[0]), ORX_OK);
    ASSERT_EQ(ORX_GetMappingFromProfile(ctx_, *destination_, 3, 1, &chain_[1]), ORX_OK);
  }
  void TearDown() override {
    // The mappings go first, then the profiles. Only then can the block count be zero, so a block
    // leaked by a test body shows up here.
    for (ProfileMapping* m : chain_) EXPECT_EQ(ORX_DisposeMapping(ctx_, m), ORX_OK);
    source_.reset();
    destination_.reset();
    EXPECT_EQ(ctx_.liveBlocks(), 0u);
  }

  // Declared first and therefore destroyed last, after the profiles opened in it.
  TestContext ctx_;
  std::unique_ptr<OpenedProfile> source_, destination_;
  ProfileMapping* chain_[2] = {};
};

struct ProgressLog {
  std::vector<int32_t> calls;
  // -1 matches neither of the reported values, so by default nothing is cancelled.
  int32_t cancelAt = -1;
  // Static, so that it fits a plain function pointer; the log itself comes back through the user
  // pointer. A nonzero result cancels.
  static int32_t Report(int32_t percent, void* self) {
    auto* log = static_cast<ProgressLog*>(self);
    log->calls.push_back(percent);
    return percent == log->cancelAt ? 1 : 0;
  }
};

TEST_F(Pair, ReportsProgressAndCompiles) {
  ProgressLog log;
  XformRecord* xform = nullptr;
  ASSERT_EQ(ORX_CreateXform(ctx_, chain_, 2, &xform, &ProgressLog::Report, &log, 0), ORX_OK);
  // The values are given in call order, and they fall: 95 comes before 50.
  EXPECT_EQ(log.calls, (std::vector<int32_t>{95, 50}));
  ASSERT_NE(xform, nullptr);
  EXPECT_GT(xform->stageCount, 0);
  EXPECT_EQ(xform->kind, 1u);
  EXPECT_EQ(xform->inputSpace, kRgb);
  EXPECT_EQ(xform->outputSpace, kRgb);
  EXPECT_EQ(ORX_DisposeXform(ctx_, xform), ORX_OK);

  // The same through the other argument order, without a callback.
  ASSERT_EQ(ORX_CreateXformExt(ctx_, chain_, 2, 0, &xform, nullptr, nullptr, 7, 9), ORX_OK);
  EXPECT_EQ(ORX_DisposeXform(ctx_, xform), ORX_OK);
}

TEST_F(Pair, ACancelGivesZeroAndNoTransform) {
  // Not zero, because the fixture's profiles and mappings are alive.
  const size_t before = ctx_.liveBlocks();
  for (int32_t at : {95, 50}) {
    SCOPED_TRACE(at);
    ProgressLog log;
    log.cancelAt = at;
    // A non-null filler that is never dereferenced. Finding null afterwards proves that the call
    // wrote it.
    XformRecord* xform = reinterpret_cast<XformRecord*>(&log);
    // A cancel is reported as success, so callers have to test the transform pointer and not just
    // the status.
    EXPECT_EQ(ORX_CreateXform(ctx_, chain_, 2, &xform, &ProgressLog::Report, &log, 0), ORX_OK);
    EXPECT_EQ(xform, nullptr);
    // No progress call follows the one that cancelled.
    EXPECT_EQ(log.calls.back(), at);
    EXPECT_EQ(ctx_.liveBlocks(), before);
  }
}

TEST_F(Pair, RefusalsLeaveNoTransform) {
  const size_t before = ctx_.liveBlocks();
  // The same filler idea: it separates a refusal that comes before the output is touched from one
  // that first clears it.
  XformRecord* xform = reinterpret_cast<XformRecord*>(this);
  EXPECT_EQ(ORX_CreateXform(nullptr, chain_, 2, &xform, nullptr, nullptr, 0), ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(xform, reinterpret_cast<XformRecord*>(this));  // untouched
  EXPECT_EQ(ORX_CreateXform(ctx_, chain_, 2, nullptr, nullptr, nullptr, 0), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_CreateXform(ctx_, chain_, 0, &xform, nullptr, nullptr, 0), ORX_ERR_MAPPING_COUNT);
  EXPECT_EQ(xform, nullptr);
  ProfileMapping* withNull[2] = {chain_[0], nullptr};
  // The refusal above set the pointer to null, so the filler is put back; otherwise the next check
  // would pass without a write.
  xform = reinterpret_cast<XformRecord*>(this);
  EXPECT_EQ(ORX_CreateXform(ctx_, withNull, 2, &xform, nullptr, nullptr, 0),
            ORX_ERR_MAPPING_COUNT);
  EXPECT_EQ(xform, nullptr);
  EXPECT_EQ(ctx_.liveBlocks(), before);
}

TEST_F(Pair, CleanUnderAllocationFailures) {
  // The chain is built beforehand by SetUp, so the allocations made inside the lambda are those of
  // creating and disposing the transform.
  ExpectCleanUnderAllocationFailures(ctx_, [&](Context* c) {
    XformRecord* xform = nullptr;
    const OrxStatus status = ORX_CreateXform(c, chain_, 2, &xform, nullptr, nullptr, 0);
    // After a failure there must be no partly built transform. The disposal below runs on both
    // paths, with null in this one.
    if (status != ORX_OK) {
      EXPECT_EQ(xform, nullptr);
    }
    (void)ORX_DisposeXform(c, xform);
    return status;
  });
}

}  // namespace
