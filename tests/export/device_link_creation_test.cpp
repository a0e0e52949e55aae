// Link creation: argument checks of both exports in both forms, chains with and without
// preview tables, cancellation, and every allocation and file call failing in turn.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device_link_fixture.h"
#include "export/device_link.h"
#include "frame/library_api.h"
#include "support/mem_files.h"

namespace orx::test {
namespace {

// Runs link creation through ORX_CreateLinkProfileHandle, which hands back an open profile, and
// ORX_CreateLinkProfile, which writes a file, and checks the status, the output and what is left
// behind. Chain opens the inputs, Link makes and closes a link, and ChainXform and LinkXform give
// two routes whose colours must agree. The later tests inject cancellation, allocation failures
// and file failures, then compare live blocks, open streams and leftover files with values taken
// beforehand. The directory member precedes the context, so the system directory is redirected
// before the context exists and restored after it is gone.
class LinkCreation : public ::testing::Test {
 protected:
  LinkDirectory dir_;
  TestContext ctx_;
};

TEST_F(LinkCreation, ArgumentsAreCheckedInOrder) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk, kLinkSrgb});
  ASSERT_EQ(chain.status(), ORX_OK);
  ProfileRecord* const* profiles = chain.get();
  // The first entry is valid, so only a check that reaches the second profile can refuse this
  // array.
  ProfileRecord* withNull[2] = {chain[0], nullptr};
  const uint32_t valid[6] = {1, 2, 3, 4, 1, 2};
  // The zero sits at index 2: a count of 3 reaches it, while a count of 0 must not. The file table
  // also points straight at it with zeroThird + 2.
  const uint32_t zeroThird[3] = {1, 1, 0};
  const uint32_t five[2] = {1, 5};
  ProfileLocation target = FileLocation(dir_.File("args.icc"));

  // Rows are filled by position, so the field order matters to both tables below. The file table
  // uses intents as a pointer to one value, and its loop does not read reserved or noLink.
  struct Case {
    const char* name;
    bool plain;
    bool noContext;
    ProfileRecord* const* profiles;
    const uint32_t* intents;
    uint32_t count;
    uint32_t reserved;
    bool noLink;
    OrxStatus expected;
  };
  // Many rows break several rules at once, and expected names the one that must be reported first.
  // The second row has no context, profiles or intents, yet the all-ones reserved value decides
  // the status. With a null context, a zero intent still gives BAD_ARGUMENT, but a count of 0
  // gives NO_CONTEXT, so the check for too few profiles comes after the context check.
  const Case handleCases[] = {
      {"null link before anything", false, true, nullptr, nullptr, 0, 0xFFFFFFFFu, true,
       ORX_ERR_BAD_ARGUMENT},
      {"reserved all ones with no profiles", false, true, nullptr, nullptr, 2, 0xFFFFFFFFu, false,
       ORX_ERR_UNSUPPORTED_VARIANT},
      {"null profiles", false, false, nullptr, valid, 2, 0, false, ORX_ERR_BAD_ARGUMENT},
      {"null intents", false, false, profiles, nullptr, 2, 0, false, ORX_ERR_BAD_ARGUMENT},
      {"intent 0 before the context", false, true, profiles, zeroThird, 3, 0, false,
       ORX_ERR_BAD_ARGUMENT},
      {"intent 5", false, false, profiles, five, 2, 0, false, ORX_ERR_BAD_ARGUMENT},
      {"null context", false, true, profiles, valid, 2, 0, false, ORX_ERR_NO_CONTEXT},
      {"count 0 tests no intent", false, true, profiles, zeroThird, 0, 0, false,
       ORX_ERR_NO_CONTEXT},
      {"count 1", false, false, profiles, valid, 1, 0, false, ORX_ERR_BAD_ARGUMENT},
      {"count 6", false, false, profiles, valid, 6, 0, false, ORX_ERR_BAD_ARGUMENT},
      {"a null profile", false, false, withNull, valid, 2, 0, false, ORX_ERR_BAD_PROFILE},
      {"other reserved values are ignored", false, false, profiles, valid, 2, 7, false, ORX_OK},
      {"plain: null link", true, false, nullptr, nullptr, 0, 0, true, ORX_ERR_BAD_ARGUMENT},
      {"plain: reserved all ones", true, false, nullptr, nullptr, 2, 0xFFFFFFFFu, false,
       ORX_ERR_UNSUPPORTED_VARIANT},
      {"plain: count 6", true, false, profiles, valid, 6, 0, false, ORX_ERR_BAD_ARGUMENT},
  };
  for (const Case& c : handleCases) {
    SCOPED_TRACE(c.name);
    // A non-null marker that is only compared, never dereferenced. Starting from null could not
    // show whether a failing call wrote to the output.
    ProfileRecord* sentinel = reinterpret_cast<ProfileRecord*>(&target);
    ProfileRecord* link = sentinel;
    ProfileRecord** out = c.noLink ? nullptr : &link;
    // The plain form takes no context argument, so noContext has no effect on its rows.
    const OrxStatus status =
        c.plain
            ? ORXCreateLinkProfileHandle(c.profiles, c.intents, c.count, 0, c.reserved, out,
                                         nullptr, nullptr)
            : ORX_CreateLinkProfileHandle(c.noContext ? nullptr : ctx_.get(), c.profiles, c.intents,
                                          c.count, 0, c.reserved, out, nullptr, nullptr);
    EXPECT_EQ(status, c.expected);
    if (c.noLink) {
      EXPECT_EQ(link, sentinel);
    } else if (c.expected != ORX_OK) {
      // A refused call must overwrite the marker with null, so a caller never keeps a stale
      // pointer.
      EXPECT_EQ(link, nullptr);
    } else {
      ASSERT_NE(link, nullptr);
      EXPECT_EQ(ORX_CloseProfile(ctx_, link), ORX_OK);
    }
  }

  // The intent goes by value here and is read through the pointer, so each row needs a non-null
  // intents. A null context gives MISSING_DATA in this form, where the handle form gives
  // NO_CONTEXT.
  const Case fileCases[] = {
      {"intent 5 before the context", false, true, nullptr, five + 1, 2, 0, false,
       ORX_ERR_BAD_ARGUMENT},
      {"intent 0", false, false, profiles, zeroThird + 2, 2, 0, false, ORX_ERR_BAD_ARGUMENT},
      {"null context", false, true, profiles, valid, 2, 0, false, ORX_ERR_MISSING_DATA},
      {"count 0", false, false, profiles, valid, 0, 0, false, ORX_ERR_BAD_ARGUMENT},
      {"count 1", false, false, profiles, valid, 1, 0, false, ORX_ERR_BAD_ARGUMENT},
      {"count 6", false, false, profiles, valid, 6, 0, false, ORX_ERR_BAD_ARGUMENT},
      // 4 x count wraps to 4 in a 32-bit build: refused before the intent array is made.
      {"count 2^30 + 1", false, false, profiles, valid, 0x40000001u, 0, false,
       ORX_ERR_BAD_ARGUMENT},
      {"null profiles", false, false, nullptr, valid, 2, 0, false, ORX_ERR_BAD_ARGUMENT},
      {"a null profile", false, false, withNull, valid, 2, 0, false, ORX_ERR_BAD_PROFILE},
      {"plain: intent 5", true, false, profiles, five + 1, 2, 0, false, ORX_ERR_BAD_ARGUMENT},
      {"plain: count 0", true, false, profiles, valid, 0, 0, false, ORX_ERR_BAD_ARGUMENT},
  };
  for (const Case& c : fileCases) {
    SCOPED_TRACE(c.name);
    // Count comes before intent in the file form, the reverse of the handle form.
    const OrxStatus status =
        c.plain ? ORXCreateLinkProfile(c.profiles, c.count, *c.intents, 0, &target)
                : ORX_CreateLinkProfile(c.noContext ? nullptr : ctx_.get(), c.profiles, c.count,
                                        *c.intents, 0, &target);
    EXPECT_EQ(status, c.expected);
    EXPECT_FALSE(Installed(dir_.File("args.icc")));
  }
  // Checked after both tables, so it also covers the handle rows, including the one that
  // succeeded.
  EXPECT_EQ(dir_.FilesInColorDirectory(), 0u);
}

// A count out of range is refused without reading the intents: the caller's array ends at the
// edge of an inaccessible page, so one read too many faults in any build.
TEST_F(LinkCreation, ACountOutOfRangeReadsNoIntent) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk});
  ASSERT_EQ(chain.status(), ORX_OK);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Two adjacent pages: the first holds the intents and the second becomes the barrier.
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  auto* guard = static_cast<uint8_t*>(pages) + page;
  ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
  // Five 4-byte values start 20 bytes before the barrier, so intents[4] is the last readable one
  // and intents[5] faults.
  uint32_t* intents = reinterpret_cast<uint32_t*>(guard) - 5;
  for (int i = 0; i < 5; ++i) intents[i] = 1;
  // Six real profiles, so a count of 6 cannot be refused because of a null entry.
  ProfileRecord* profiles[6] = {chain[0], chain[1], chain[0], chain[1], chain[0], chain[1]};
  for (const uint32_t count : {6u, 7u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    ProfileRecord* link = nullptr;
    EXPECT_EQ(ORX_CreateLinkProfileHandle(ctx_, profiles, intents, count, 0, 0, &link, nullptr,
                                          nullptr),
              ORX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(link, nullptr);
  }
  // The last two intents, up to the page's edge, still make a link.
  ProfileRecord* link = nullptr;
  // Elements 3 and 4 fill the last 8 bytes before the barrier. Success here shows that the array
  // is readable right up to the edge and that the refusals above came from the count.
  EXPECT_EQ(
      ORX_CreateLinkProfileHandle(ctx_, profiles, intents + 3, 2, 0, 0, &link, nullptr, nullptr),
      ORX_OK);
  if (link != nullptr) {
    EXPECT_EQ(ORX_CloseProfile(ctx_, link), ORX_OK);
  }
  munmap(pages, 2 * page);
}

TEST_F(LinkCreation, MiddleProfilesWithoutPreviewTablesTakeTwoMappings) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk, kLinkAdobe);
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk, kLinkAdobe});
  ASSERT_EQ(chain.status(), ORX_OK);
  ProfileMapping* preview = nullptr;
  // Precondition of the test: the middle profile has no preview mapping (direction 4) for intent
  // 1. ChainXform then falls back to directions 3 and 2 for it, making four mappings from three
  // profiles.
  ASSERT_EQ(ORX_GetMappingFromProfile(ctx_, chain[1], 4, 1, &preview), ORX_ERR_MAPPING_ABSENT);
  Link link(ctx_, chain, 1, 0);
  ASSERT_EQ(link.status(), ORX_OK);
  // The chain's own transform from mappings 2, 3, 2, 3 gives the link's colours at the nodes.
  Xform own(ctx_, ChainXform(ctx_, chain, {1, 1, 1}, 0));
  Xform through(ctx_, LinkXform(ctx_, link.get()));
  ASSERT_NE(own.get(), nullptr);
  ASSERT_NE(through.get(), nullptr);
  std::vector<ColorRecord> nodes;
  // Multiplying by 257 repeats an 8-bit value in both bytes: k = 1 gives 16 * 257 = 4112, or
  // 0x1010. The last point uses 255, giving 65535, because 256 * 257 = 65792 would not fit in 16
  // bits.
  auto axis = [](uint32_t k) { return static_cast<uint16_t>((k == 16 ? 255 : 16 * k) * 257); };
  // The channels move differently, so a swapped axis would show: k = 5 gives 8-bit values 80, 176
  // and 32. Each value lies on one of the 17 axis points, which keeps interpolation between nodes
  // out of the comparison.
  for (uint32_t k = 0; k < 17; ++k) nodes.push_back({{axis(k), axis(16 - k), axis(k / 2), 0}});
  const std::vector<ColorRecord> expected = Convert(ctx_, own.get(), nodes);
  const std::vector<ColorRecord> got = Convert(ctx_, through.get(), nodes);
  for (size_t i = 0; i < nodes.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      // Only the high bytes are compared, with one step of tolerance for rounding on the two
      // routes.
      EXPECT_NEAR(got[i].channels[c] >> 8, expected[i].channels[c] >> 8, 1) << i << " " << c;
    }
  }
}

TEST_F(LinkCreation, AMiddleProfileWithPreviewTablesTakesOneMapping) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkAdobe);
  // A crafted printer with a preview table: the chain is built from mappings 2, 4, 3.
  IccProfile target(Sig4("prtr"), Sig4("CMYK"), Sig4("XYZ "));
  // A preview starts and ends in the connection space, hence three channels in and three out,
  // while the device tables below go from 4 to 3 and from 3 to 4.
  const Bytes preview = Lut16Body(3, 3, 2, 256, 256);
  target.Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D))
      .Tag("A2B0", Lut16Body(4, 3, 2, 2, 2))
      .Tag("B2A0", Lut16Body(3, 4, 2, 2, 2))
      .Tag("pre0", preview);
  const std::string path = dir_.File("preview.icc");
  // The profile must be on disk before the chain is made, because Chain opens its members by path.
  ASSERT_TRUE(WriteFileBytes(path, target.Build()));
  Chain chain(ctx_, {kLinkSrgb, path, kLinkAdobe});
  ASSERT_EQ(chain.status(), ORX_OK);
  ProfileMapping* previewMapping = nullptr;
  // The opposite precondition to the previous test: direction 4 must exist, or ChainXform would
  // quietly take its two-mapping fallback and this case would go untested.
  ASSERT_EQ(ORX_GetMappingFromProfile(ctx_, chain[1], 4, 1, &previewMapping), ORX_OK);
  ORX_DisposeMapping(ctx_, previewMapping);
  Link link(ctx_, chain, 1, 0);
  ASSERT_EQ(link.status(), ORX_OK);
  // Three mappings this time, one for each profile.
  Xform own(ctx_, ChainXform(ctx_, chain, {1, 1, 1}, 0));
  Xform through(ctx_, LinkXform(ctx_, link.get()));
  ASSERT_NE(own.get(), nullptr);
  ASSERT_NE(through.get(), nullptr);
  auto axis = [](uint32_t k) { return static_cast<uint16_t>((k == 16 ? 255 : 16 * k) * 257); };
  std::vector<ColorRecord> nodes;
  for (uint32_t k = 0; k < 17; ++k) nodes.push_back({{axis(k), axis(16 - k), axis(k / 2), 0}});
  const std::vector<ColorRecord> expected = Convert(ctx_, own.get(), nodes);
  const std::vector<ColorRecord> got = Convert(ctx_, through.get(), nodes);
  for (size_t i = 0; i < nodes.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got[i].channels[c] >> 8, expected[i].channels[c] >> 8, 1) << i << " " << c;
    }
  }
}

// A callback that answers `answer` at report number `at` (1-based) and 0 otherwise, and
// counts its calls.
struct Canceller {
  // Calls are counted before the comparison, so the default 0 never matches and an unconfigured
  // Canceller just counts reports.
  int32_t at = 0;
  int32_t answer = -1;
  int32_t calls = 0;
  std::vector<int32_t> seen;
  // Static so that it fits a plain function pointer; the object comes back through the user data
  // argument.
  static int32_t Call(int32_t percent, void* self) {
    auto* c = static_cast<Canceller*>(self);
    c->seen.push_back(percent);
    return ++c->calls == c->at ? c->answer : 0;
  }
};

TEST_F(LinkCreation, MinusOneCancelsAtAnyReportAndOtherAnswersGoOn) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk});
  ASSERT_EQ(chain.status(), ORX_OK);
  // Taken with the chain already open, so its blocks belong to the baseline.
  const size_t before = ctx_.liveBlocks();
  // With reports numbered from 1, the total is report 1, the centre slices are 2 to 17 and the
  // main slices 18 to 34. The cancelling rows thus hit the first report, the last centre slice, a
  // main slice and the very last report.
  struct Case {
    int32_t at;
    int32_t answer;
    bool made;
  };
  // 34 reports: after the total, 16 centre slices and 17 main slices.
  for (const Case& c :
       {Case{1, -1, false}, Case{17, -1, false}, Case{30, -1, false}, Case{34, -1, false},
        Case{1, 1, true}, Case{20, -2, true}, Case{34, 100, true}}) {
    for (uint32_t flags : {0u, 16u}) {
      SCOPED_TRACE(testing::Message() << c.at << " " << c.answer << " flags " << flags);
      Canceller canceller;
      canceller.at = c.at;
      canceller.answer = c.answer;
      Link link(ctx_, chain, 1, flags, &Canceller::Call, &canceller);
      // Cancelling is not an error: the status stays ORX_OK and only the null link tells the
      // caller that nothing was made.
      EXPECT_EQ(link.status(), ORX_OK);
      EXPECT_EQ(link.get() != nullptr, c.made);
      // A cancelled run must stop at once, with no report after the one that answered -1.
      EXPECT_EQ(canceller.calls, c.made ? 34 : c.at);
      if (!c.made) {
        // Skipped for a finished link, which is still open here and holds blocks of its own.
        EXPECT_EQ(ctx_.liveBlocks(), before);
      }
      EXPECT_EQ(dir_.FilesInColorDirectory(), 0u);
    }
  }
}

TEST_F(LinkCreation, EveryAllocationFailingInTurnLeavesNothing) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  const std::string target = dir_.File("failing.icc");
  // CMYK to RGB has no centre grid and 9 points: short runs, on the 8-bit and the 11-bit path.
  // The read-only probe inside a read-write open takes a failed allocation for a missing
  // file and goes on, so a run may succeed through a failure; it is checked as any other.
  for (uint32_t flags : {0u, 16u}) {
    SCOPED_TRACE(flags);
    ExpectCleanOrCorrectUnderAllocationFailures(ctx_, [&](Context* c) {
      // Opened inside the callback and on the context passed in, so allocations made while opening
      // the profiles are among those that fail.
      Chain chain(c, {kLinkCmyk, kLinkSrgb});
      if (chain.status() != ORX_OK) return chain.status();
      Canceller counter;
      const uint32_t intents[2] = {1, 1};
      ProfileRecord* link = nullptr;
      const OrxStatus status = ORX_CreateLinkProfileHandle(c, chain.get(), intents, 2, flags, 0,
                                                           &link, &Canceller::Call, &counter);
      if (status != ORX_OK) {
        EXPECT_EQ(link, nullptr);
        return status;
      }
      EXPECT_NE(link, nullptr);
      EXPECT_EQ(counter.calls, 1 + 9);
      // Nine points on four input channels make 9^4 = 6561 nodes, each with three outputs. That is
      // 19683 bytes at one byte per value and 39366 at two, the bulk of the two sizes; the rest is
      // the tag's header, curves and padding.
      EXPECT_EQ(ReadTag(c, link, Sig4("A2B0")).size(), flags == 0 ? 21524u : 43004u);
      return ORX_CloseProfile(c, link);
    });
    ExpectCleanOrCorrectUnderAllocationFailures(ctx_, [&](Context* c) {
      Chain chain(c, {kLinkCmyk, kLinkSrgb});
      if (chain.status() != ORX_OK) return chain.status();
      ProfileLocation location = FileLocation(target);
      const OrxStatus status = ORX_CreateLinkProfile(c, chain.get(), 2, 1, flags, &location);
      // The file must exist exactly when creation reports success, so a failed run may not leave a
      // partial one.
      EXPECT_EQ(Installed(target), status == ORX_OK);
      // Each run has to start without the file, or one left by a success would make the next
      // failure look wrong.
      std::remove(target.c_str());
      return status;
    });
    EXPECT_EQ(dir_.FilesInColorDirectory(), 0u);
  }
}

TEST_F(LinkCreation, EveryFileCallFailingInTurnLeavesNoFileOrTheOldOne) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  MemFiles files;
  files.files["src.icc"] = ReadFileBytes(kLinkCmyk);
  files.files["dst.icc"] = ReadFileBytes(kLinkSrgb);
  ContextCallbacks inner = files.Callbacks();
  FileCallLog log(inner, true);
  ContextCallbacks callbacks = log.Callbacks();
  // Declared after the file store, the log and the callbacks, so it is destroyed before the
  // objects its callbacks rely on.
  TestContext ctx(&callbacks);
  const Bytes old = {1, 2, 3, 4};
  uint32_t failures = 0;
  for (int call = 0; call < MemFiles::kCallCount; ++call) {
    // Fails the first call of this kind, then the second, and so on, until a run finishes without
    // reaching the chosen call.
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << "call " << call << " #" << n);
      // Odd runs start with no target and even runs with an old one, so both starting states meet
      // failures.
      const bool hadOld = n % 2 == 0;
      if (hadOld) {
        files.files["link.icc"] = old;
      } else {
        files.files.erase("link.icc");
      }
      Chain chain(ctx, {"src.icc", "dst.icc"});
      ASSERT_EQ(chain.status(), ORX_OK);
      const size_t blocks = ctx.liveBlocks();
      const size_t streams = files.openStreams();
      // Armed only after the chain is open, so the failure falls within link creation or saving.
      files.FailCall(static_cast<MemFiles::Call>(call), n);
      // Both exports: the handle form saved by the caller, and the file form.
      ProfileRecord* link = nullptr;
      const uint32_t intents[2] = {1, 1};
      OrxStatus status =
          ORX_CreateLinkProfileHandle(ctx, chain.get(), intents, 2, 0, 0, &link, nullptr, nullptr);
      if (status == ORX_OK) {
        // Closed before the file form runs, so the block count below covers only what creation
        // leaves behind. A larger n passes beyond the handle form's calls and lands in the file
        // form.
        ORX_CloseProfile(ctx, link);
        ProfileLocation location = MemFiles::Location("link.icc");
        status = ORX_CreateLinkProfile(ctx, chain.get(), 2, 1, 0, &location);
      } else {
        EXPECT_EQ(link, nullptr);
      }
      const bool triggered = files.failureTriggered();
      // Disarmed before the chain closes and the next round opens its profiles, so a pending
      // failure cannot strike there.
      files.ClearFailures();
      EXPECT_EQ(ctx.liveBlocks(), blocks);
      EXPECT_EQ(files.openStreams(), streams);
      EXPECT_EQ(dir_.FilesInColorDirectory(), 0u);
      const auto it = files.files.find("link.icc");
      if (status == ORX_OK) {
        // Only the read probe of a read-write open, or the delete of the save's temporary copy
        // once the link is in place, may fail without failing the creation.
        ASSERT_NE(it, files.files.end());
        EXPECT_NE(it->second, old);
        // Success without a triggered failure means n has passed the last call of this kind, so
        // the outer loop moves on.
        if (!triggered) break;
        EXPECT_TRUE(call == MemFiles::kOpen || call == MemFiles::kDelete) << call;
      } else {
        EXPECT_TRUE(triggered);
        ++failures;
        // After a failure the target is either absent or byte for byte the old file; one that was
        // not there before must not appear.
        if (it != files.files.end()) {
          EXPECT_TRUE(hadOld);
          EXPECT_EQ(it->second, old);
        }
      }
      // Stops the test if the injected failure keeps triggering and the loop would not end.
      ASSERT_LT(n, 10000u);
    }
  }
  // Guards against a vacuous pass in which the injected failures never reached the code.
  EXPECT_GT(failures, 5u);
}

TEST_F(LinkCreation, TheFileFormSavesTheValidatedLinkOfTheHandleForm) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk});
  ASSERT_EQ(chain.status(), ORX_OK);
  for (uint32_t flags : {0u, 16u}) {
    SCOPED_TRACE(flags);
    const size_t before = ctx_.liveBlocks();
    const std::string path = dir_.File("file-form.icc");
    ProfileLocation location = FileLocation(path);
    ASSERT_EQ(ORX_CreateLinkProfile(ctx_, chain.get(), 2, 1, flags, &location), ORX_OK);
    EXPECT_EQ(ctx_.liveBlocks(), before) << "nothing stays open";
    OpenedProfile saved(ctx_, FileLocation(path), ORX_MODE_READ_ONLY);
    ASSERT_EQ(saved.status(), ORX_OK);
    EXPECT_EQ(ORX_ValidateProfile(ctx_, saved), ORX_OK);
    // Made with the same chain, intent and flags as the file, so the A2B0 tables must match byte
    // for byte.
    Link handle(ctx_, chain, 1, flags);
    ASSERT_EQ(handle.status(), ORX_OK);
    EXPECT_EQ(ReadTag(ctx_, saved, Sig4("A2B0")), ReadTag(ctx_, handle.get(), Sig4("A2B0")));
    // Lets the second flags value create the file afresh instead of replacing it. The profile is
    // still open here, which POSIX allows when a file is unlinked.
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace orx::test
