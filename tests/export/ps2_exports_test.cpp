// The three PostScript exports: their checks and their order, stored tags returned as they
// are, the intent names, and size queries that match what is then written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export/ps2.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

// A 12-byte head goes before the text: the type signature, a reserved zero word and the data flag,
// each four bytes. A 100-byte text therefore makes a 112-byte tag, and body sizes below 12 cut
// into the head.
Bytes DataBody(const std::string& text, uint32_t flag) {
  return BE().sig("data").u32(0).u32(flag).text(text);
}

// The letters cycle with period 26 from the given first one, so a copy that starts at the wrong
// offset differs from the expected text. Starting the rendering texts at different letters also
// tells them apart.
std::string Text(size_t n, char first = 'a') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

enum class Op { kColorSpace, kRendering, kIntent };

// One signature for the three exports lets a single table drive them. The intent reaches the
// rendering dictionary call alone; the other two ignore it, which is why rows with a bad intent
// expect different results per export.
OrxStatus Call(Op op, Context* c, ProfileRecord* p, void* buffer, uint32_t* size, uint32_t* binary,
               uint16_t intent = 1) {
  switch (op) {
    case Op::kColorSpace:
      return ORX_GetPS2ColorSpace(c, p, buffer, size, binary);
    case Op::kRendering:
      return ORX_GetPS2ColorRendering(c, p, intent, buffer, size, binary);
    case Op::kIntent:
      return ORX_GetPS2ColorRenderingIntent(c, p, buffer, size, binary);
  }
  // Every enumerator returns inside the switch, so this is reached only for a value outside the
  // enum.
  return 0;
}

// The profile has no tags until a test adds them, so a successful export draws on the header or on
// a tag the test put there. The intent is the header's, counted from 0, unlike the intent argument
// of the rendering call, which runs from 1 to 4.
IccProfile WithClass(const char* deviceClass, uint32_t intent = 0) {
  IccProfile p(Sig4(deviceClass), Sig4("RGB "), Sig4("XYZ "));
  p.renderingIntent = intent;
  return p;
}

TEST(PsExports, ChecksRunInOrderAndLeaveTheOutputsAlone) {
  TestContext ctx;
  OpenedProfile abstract(ctx, WithClass("abst").Build(), ORX_MODE_READ_ONLY);
  OpenedProfile link(ctx, WithClass("link").Build(), ORX_MODE_READ_ONLY);
  OpenedProfile space(ctx, WithClass("spac").Build(), ORX_MODE_READ_ONLY);
  OpenedProfile named(ctx, WithClass("nmcl").Build(), ORX_MODE_READ_ONLY);
  OpenedProfile none(ctx, WithClass("\0\0\0\0").Build(), ORX_MODE_READ_ONLY);
  OpenedProfile intent4(ctx,
                        WithClass("mntr", 4)
                            .Tag("ps2s", DataBody("x", 0))
                            .Tag("psd0", DataBody("y", 0))
                            .Tag("ps2i", DataBody("z", 0))
                            .Build(),
                        ORX_MODE_READ_ONLY);
  // A profile in create mode opens successfully here, and the exports then have to refuse it for
  // its access mode.
  OpenedProfile created(ctx, FileLocation("never-written.icc"), ORX_MODE_CREATE);
  ASSERT_EQ(created.status(), ORX_OK);
  // A null profile in the table means the missing-profile case. Without this check, a profile that
  // failed to open would turn its row into that case and hide the real cause.
  for (ProfileRecord* p :
       {abstract.get(), link.get(), space.get(), named.get(), none.get(), intent4.get()}) {
    ASSERT_NE(p, nullptr);
  }

  const OrxStatus kAll = 0xFFFFFFFF;  // a row that holds for every export
  // Most rows carry more than one defect, and the expected status shows which check comes first.
  // With intent 0 and no profile, the rendering call reports the bad argument while the other two
  // report missing data; with intent 5 on an abstract profile, the intent again wins over the
  // class.
  const struct {
    const char* what;
    bool context;
    bool size;
    ProfileRecord* profile;
    uint16_t intent;
    // The first status doubles as the expectation for the other two wherever they hold kAll, so it
    // must itself be a real status.
    OrxStatus colorSpace, rendering, intentName;
  } kRows[] = {
      {"no context", false, true, nullptr, 1, ORX_ERR_NO_CONTEXT, kAll, kAll},
      {"no context, bad intent", false, true, nullptr, 0, ORX_ERR_NO_CONTEXT, kAll, kAll},
      {"no size word", true, false, abstract.get(), 1, ORX_ERR_BAD_ARGUMENT, kAll, kAll},
      {"intent 0, no profile", true, true, nullptr, 0, ORX_ERR_MISSING_DATA, ORX_ERR_BAD_ARGUMENT,
       ORX_ERR_MISSING_DATA},
      {"intent 5", true, true, abstract.get(), 5, ORX_ERR_NOT_SUPPORTED, ORX_ERR_BAD_ARGUMENT,
       ORX_OK},
      {"no profile", true, true, nullptr, 1, ORX_ERR_MISSING_DATA, kAll, kAll},
      {"create mode", true, true, created.get(), 1, ORX_ERR_ACCESS_MODE, kAll, kAll},
      {"abstract", true, true, abstract.get(), 1, ORX_ERR_NOT_SUPPORTED, ORX_ERR_NOT_SUPPORTED,
       ORX_OK},
      {"link", true, true, link.get(), 1, ORX_ERR_NOT_SUPPORTED, ORX_ERR_NOT_SUPPORTED, ORX_OK},
      {"colour space", true, true, space.get(), 1, ORX_ERR_NOT_SUPPORTED, ORX_ERR_NOT_SUPPORTED,
       ORX_OK},
      {"named colour", true, true, named.get(), 1, ORX_ERR_NOT_SUPPORTED, ORX_ERR_NOT_SUPPORTED,
       ORX_OK},
      {"class zero", true, true, none.get(), 1, ORX_ERR_DEVICE_CLASS, kAll, kAll},
      // Checked before any stored tag is looked at; the rendering dictionary has no such test.
      {"header intent 4", true, true, intent4.get(), 1, ORX_ERR_BAD_PROFILE, ORX_OK,
       ORX_ERR_BAD_PROFILE},
  };
  for (const auto& row : kRows) {
    for (Op op : {Op::kColorSpace, Op::kRendering, Op::kIntent}) {
      OrxStatus expected = row.colorSpace;
      if (op == Op::kRendering && row.rendering != kAll) expected = row.rendering;
      if (op == Op::kIntent && row.intentName != kAll) expected = row.intentName;
      char buffer[8];
      // The fill makes any stray write visible: after a refusal all eight marks and the size word
      // must be as they were. Intent names longer than eight bytes still succeed here, cut to the
      // buffer, and those rows skip the untouched check.
      std::memset(buffer, '#', sizeof buffer);
      uint32_t size = sizeof buffer;
      uint32_t binary = 7;
      const OrxStatus status = Call(op, row.context ? ctx.get() : nullptr, row.profile, buffer,
                                    row.size ? &size : nullptr, &binary, row.intent);
      EXPECT_EQ(status, expected) << row.what << " op " << static_cast<int>(op);
      if (status != ORX_OK) {
        EXPECT_EQ(size, sizeof buffer) << row.what;
        EXPECT_EQ(std::string(buffer, 8), "########") << row.what;
      }
    }
  }
  // This entry point takes five arguments, one fewer than ORX_GetPS2ColorRendering. With zeros and
  // nulls throughout it answers with the argument error, not the missing-context error of the
  // first rows.
  EXPECT_EQ(ORXGetPS2ColorRendering(nullptr, 0, nullptr, nullptr, nullptr), ORX_ERR_BAD_ARGUMENT);
}

TEST(PsExports, StoredTagsComeBackAfterTheirHeadWithTheirDataFlag) {
  TestContext ctx;
  const std::string space = Text(100);
  // Each text has its own length as well as its own letters, so reading the wrong psd tag shows up
  // in the returned size too.
  const std::string rendering[4] = {Text(20, 'A'), Text(21, 'B'), Text(22, 'C'), Text(23, 'D')};
  const std::string name = "/Custom ";
  IccProfile p = WithClass("prtr");
  p.Tag("ps2s", DataBody(space, 1)).Tag("ps2i", DataBody(name, 0));
  for (int i = 0; i < 4; ++i) {
    // The flags run from 0 to 3 so that the test can see the stored word handed back as it is, not
    // reduced to 0 or 1.
    p.Tag(("psd" + std::to_string(i)).c_str(), DataBody(rendering[i], static_cast<uint32_t>(i)));
  }
  OpenedProfile profile(ctx, p.Build(), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  // Taken after opening, so the blocks held by the open profile count as the baseline and the last
  // check sees just what the exports left behind.
  const size_t opened = ctx.liveBlocks();

  // A 112-byte tag: 100 text bytes.
  uint32_t size = 5;
  // Size and flag start at values that are wrong answers, so both must be written by the query.
  // The size of 5 going in must not limit a query with a null buffer.
  uint32_t binary = 9;
  ASSERT_EQ(ORX_GetPS2ColorSpace(ctx, profile, nullptr, &size, &binary), ORX_OK);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(binary, 1u);
  std::vector<char> buffer(64, '#');
  // A buffer too small for the text is not an error: the first 40 bytes are copied, the size stays
  // 40 and the byte after them keeps its mark.
  size = 40;
  ASSERT_EQ(ORX_GetPS2ColorSpace(ctx, profile, buffer.data(), &size, nullptr), ORX_OK);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(std::string(buffer.data(), 40), space.substr(0, 40));
  EXPECT_EQ(buffer[40], '#');
  size = 64;
  buffer.assign(200, '#');
  // With room to spare, the size is lowered from the capacity to the length of the text.
  size = 200;
  ASSERT_EQ(ORX_GetPS2ColorSpace(ctx, profile, buffer.data(), &size, &binary), ORX_OK);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(std::string(buffer.data(), 100), space);

  // Intents count from 1 and the tags from 0, so intent 3 reads psd2: 22 bytes starting at C, with
  // flag 2.
  for (uint16_t intent = 1; intent <= 4; ++intent) {
    size = 200;
    binary = 9;
    ASSERT_EQ(ORX_GetPS2ColorRendering(ctx, profile, intent, buffer.data(), &size, &binary),
              ORX_OK);
    EXPECT_EQ(std::string(buffer.data(), size), rendering[intent - 1]);
    EXPECT_EQ(binary, intent - 1u);
  }
  // The header intent is 0, which would give /Perceptual, so this also shows that a stored ps2i
  // tag takes precedence over the header.
  size = 200;
  ASSERT_EQ(ORX_GetPS2ColorRenderingIntent(ctx, profile, buffer.data(), &size, &binary), ORX_OK);
  EXPECT_EQ(std::string(buffer.data(), size), name);
  EXPECT_EQ(binary, 0u);
  EXPECT_EQ(ctx.liveBlocks(), opened);
}

TEST(PsExports, AStoredTagShorterThanItsHeadIsRefused) {
  TestContext ctx;
  // All four lengths fall short of the 12-byte head; 11 misses it by a single byte. The profile
  // itself still opens, so the refusal comes from the export, and the size word keeps its 4.
  for (size_t n : {0u, 4u, 8u, 11u}) {
    Bytes body = DataBody("", 0);
    body.resize(n);
    OpenedProfile profile(ctx, WithClass("mntr").Tag("ps2s", body).Build(), ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    char buffer[4] = {'#', '#', '#', '#'};
    uint32_t size = 4;
    EXPECT_EQ(ORX_GetPS2ColorSpace(ctx, profile, buffer, &size, nullptr), ORX_ERR_BAD_PROFILE) << n;
    EXPECT_EQ(size, 4u);
  }
  // Exactly the head: an empty text.
  OpenedProfile empty(ctx, WithClass("mntr").Tag("ps2s", DataBody("", 0)).Build(),
                      ORX_MODE_READ_ONLY);
  const size_t opened = ctx.liveBlocks();
  // An empty text is a success with size 0, so the 9 must be overwritten.
  uint32_t size = 9;
  EXPECT_EQ(ORX_GetPS2ColorSpace(ctx, empty, nullptr, &size, nullptr), ORX_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ctx.liveBlocks(), opened);
}

TEST(PsExports, IntentNamesComeFromTheHeader) {
  TestContext ctx;
  const char* kNames[] = {"/Perceptual ", "/RelativeColorimetric ", "/Saturation ",
                          "/AbsoluteColorimetric "};
  // The lengths count the leading slash and the trailing space: /Perceptual is 11 characters plus
  // the space, which gives 12. No terminating NUL is counted.
  const uint32_t kLengths[] = {12, 22, 12, 22};
  for (uint32_t intent = 0; intent < 4; ++intent) {
    // The list includes classes for which the other two exports answer that they are not
    // supported; the intent name needs nothing but the header.
    for (const char* cls : {"mntr", "scnr", "prtr", "link", "abst", "spac", "nmcl"}) {
      OpenedProfile profile(ctx, WithClass(cls, intent).Build(), ORX_MODE_READ_ONLY);
      uint32_t size = 0;
      uint32_t binary = 5;
      ASSERT_EQ(ORX_GetPS2ColorRenderingIntent(ctx, profile, nullptr, &size, &binary), ORX_OK);
      EXPECT_EQ(size, kLengths[intent]);
      EXPECT_EQ(binary, 0u);
      char buffer[32];
      size = sizeof buffer;
      ASSERT_EQ(ORX_GetPS2ColorRenderingIntent(ctx, profile, buffer, &size, nullptr), ORX_OK);
      EXPECT_EQ(std::string(buffer, size), kNames[intent]);
      // Generated names are cut like stored tags: five bytes of intent 0 give /Perc, and the call
      // still succeeds.
      size = 5;
      ASSERT_EQ(ORX_GetPS2ColorRenderingIntent(ctx, profile, buffer, &size, nullptr), ORX_OK);
      EXPECT_EQ(std::string(buffer, size), std::string(kNames[intent]).substr(0, 5));
    }
  }
  // Each profile is closed at the end of its loop pass, so the count must return to zero while the
  // context is still alive.
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(PsExports, StoredTagsUnderFailingAllocations) {
  TestContext ctx;
  OpenedProfile profile(ctx, WithClass("mntr").Tag("ps2s", DataBody(Text(50), 0)).Build(),
                        ORX_MODE_READ_ONLY);
  // The profile is opened outside the callback, so the allocations made inside it are those of the
  // export. The 64-byte buffer holds the whole 50-byte text, which keeps truncation out of the
  // picture.
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
    char buffer[64];
    uint32_t size = sizeof buffer;
    return ORX_GetPS2ColorSpace(c, profile, buffer, &size, nullptr);
  });
}

}  // namespace
