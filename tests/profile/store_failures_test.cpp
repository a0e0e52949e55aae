// Failure injection over tag access, header exchange, saving, closing, deleting and
// templates: every allocation in turn, and every open, close, delete, read, write, seek and
// tell of the in-memory file callbacks in turn. Each failure is reported, nothing stays
// allocated or open, a profile whose save failed is unchanged, and a file is either the old
// one, gone, or completely the new one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/system_services.h"
#include "profile_fixture.h"

namespace orx::test {
namespace {

// Runs profile operations with one fault at a time and compares the outcome with a snapshot, a
// fault-free result or a baseline count taken beforehand. File faults go through
// InjectFileFailures, which arms the nth call, runs an operation and hands its status to a judging
// callback; allocation faults go through the shared ExpectClean helpers. StoreFailures puts one
// image into the in-memory files and keeps the same bytes for image opens, and TemplateFailures
// adds a temporary system directory and a second context. Baselines are taken after the profiles
// they cover are open and modified, or the setup would count as a difference.
Bytes PrivateInfo() { return BE().sig("qtmI").u32(0).u32(8).u32(0x01000000).u32(0x01020000); }

// Odd sizes (a new layout on read-write opens), a shared block and private information.
Bytes FixtureFile() {
  // The curve takes 12 + 3 * 2 = 18 bytes and the text 8 + 17 + 1 = 26, so neither is a multiple
  // of 4; a read-write open pads the text to 28, which the saving test relies on.
  return IccProfile()
      .Unaligned()
      .Tag(kRTRC, CurveBody({0, 0x8000, 0xFFFF}))
      .Share(kGTRC, kRTRC)
      .Tag(kCprt, TextBody("failure injection"))
      .Tag(kQtmI, PrivateInfo())
      .Tag(Sig4("big "), FileOrderOpaque(3000, 1))
      .Build();
}

const MemFiles::Call kCalls[] = {MemFiles::kOpen, MemFiles::kClose, MemFiles::kDelete,
                                 MemFiles::kRead, MemFiles::kWrite, MemFiles::kSeek,
                                 MemFiles::kTell};

// Runs `run` with the nth call of each kind failing, n = 1, 2, ... until a run meets none;
// `check` judges each run. `reset` restores the files before each run.
void InjectFileFailures(MemFiles& files, const std::function<void()>& reset,
                        const std::function<OrxStatus()>& run,
                        const std::function<void(MemFiles::Call, bool, OrxStatus)>& check) {
  // A kind that the operation does not use costs a single run: n = 1 is not reached, the run has
  // to succeed, and the loop moves on to the next kind.
  for (MemFiles::Call call : kCalls) {
    // An operation that makes three reads is run four times for kRead: with the first, second and
    // third read failing, and once more with n = 4 not reached. The bound ends the loop for an
    // operation that would meet a failure on every run.
    for (uint64_t n = 1; n < 1000; ++n) {
      SCOPED_TRACE(testing::Message() << "call kind " << call << ", failing call " << n);
      // The files are restored before the failure is armed, because a failed run may have removed
      // or replaced them.
      if (reset) reset();
      files.FailCall(call, n);
      const OrxStatus status = run();
      // The flag is read and the failure disarmed before `check` runs. In the last run the nth
      // call was not reached, so the failure would otherwise still be waiting for a later,
      // unrelated call.
      const bool triggered = files.failureTriggered();
      files.ClearFailures();
      check(call, triggered, status);
      if (!triggered) {
        EXPECT_EQ(status, ORX_OK) << "the run without a failure succeeds";
        break;
      }
    }
  }
}

class StoreFailures : public InMemoryFilesTest {
 protected:
  StoreFailures() : file_(FixtureFile()) { files_.files["a.icc"] = file_; }

  // ImageLocation stores the address of these bytes, so they have to stay unchanged and outlive
  // the profiles opened from them.
  Bytes file_;
};

TEST_F(StoreFailures, TagAccessAndHeadersUnderAllocationFailures) {
  const Bytes big = OpaqueBody(9000, 2);
  ProfileRecord* profile = Open("a.icc", ORX_MODE_READ_WRITE);
  uint8_t buffer[64];
  uint32_t size = sizeof buffer;
  ProfileHeader header{};
  // Despite its name this is the signature to look up; the answer goes to `position`.
  const uint32_t index = kCprt;
  uint32_t position = 0;
  const uint8_t thirteen[13] = {1, 2, 3};
  // The steps share one profile and build on each other. "set header" writes back what "get
  // header" read, so it has to come later, and "remove" takes kRTRC away after "grow shared" has
  // given kGTRC a block of its own.
  const struct {
    const char* name;
    std::function<OrxStatus(Context*)> run;
  } steps[] = {
      {"get", [&](Context* c) { return ORX_GetProfileTag(c, profile, buffer, kCprt, &size); }},
      {"set",
       [&](Context* c) { return ORX_SetProfileTag(c, profile, thirteen, Sig4("odd "), 13); }},
      {"grow shared",
       [&](Context* c) {
         // The write starts at offset 4, so the tag becomes 9004 bytes long and its first 4 bytes
         // have to be carried over. It also needs a block apart from kRTRC, which gives this step
         // more than one thing to undo.
         return ORX_SetPartialProfileTag(c, profile, big.data(), kGTRC, 4, 9000);
       }},
      {"reference",
       [&](Context* c) { return ORX_SetProfileTagReference(c, profile, kCprt, Sig4("ref ")); }},
      {"remove", [&](Context* c) { return ORX_RemoveProfileTag(c, profile, kRTRC); }},
      {"index", [&](Context* c) { return ORX_GetIndexProfileTag(c, profile, &position, &index); }},
      {"get header", [&](Context* c) { return ORX_GetProfileInfo(c, profile, &header); }},
      {"set header", [&](Context* c) { return ORX_SetProfileInfo(c, profile, &header); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ExpectCleanUnderAllocationFailures(ctx_, [&](Context* c) {
      // The snapshot is taken anew for each run, since a run that succeeds changes the profile. It
      // reads the profile's memory directly and does not use the context, so it takes no part in
      // the count of failing allocations.
      const ProfileSnapshot before = Snapshot(profile);
      const OrxStatus status = step.run(c);
      if (status != ORX_OK) {
        EXPECT_TRUE(Snapshot(profile) == before) << "a failure changes nothing";
      }
      return status;
    });
  }
  EXPECT_EQ(ORX_CloseProfile(ctx_, profile), ORX_OK);

  // Read-only: reads and the header through the kept stream.
  ProfileRecord* readOnly = Open("a.icc", ORX_MODE_READ_ONLY);
  // Two calls form one run, so the failing allocation can fall into the tag read or the header
  // read; the first error ends the run and is the one reported.
  ExpectCleanUnderAllocationFailures(ctx_, [&](Context* c) -> OrxStatus {
    uint8_t text[64];
    uint32_t length = sizeof text;
    ProfileHeader read{};
    OrxStatus status = ORX_GetProfileTag(c, readOnly, text, kCprt, &length);
    return status != ORX_OK ? status : ORX_GetProfileInfo(c, readOnly, &read);
  });
  EXPECT_EQ(ORX_CloseProfile(ctx_, readOnly), ORX_OK);
}

TEST_F(StoreFailures, SavingUnderAllocationFailuresLeavesTheProfileAsItWas) {
  ProfileRecord* readWrite = Open("a.icc", ORX_MODE_READ_WRITE);
  // Null data makes a tag of 40 zero bytes. It exists in memory but not in a.icc, so a save that
  // fell back to the file's contents would show up in the snapshot.
  ASSERT_EQ(ORX_SetProfileTag(ctx_, readWrite, nullptr, Sig4("new "), 40), ORX_OK);
  const ProfileSnapshot before = Snapshot(readWrite);
  ProfileLocation b = MemFiles::Location("b.icc");
  ProfileLocation imageLocation = ImageLocation(file_);
  ProfileRecord* image = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx_, &imageLocation, &image, ORX_MODE_READ_ONLY), ORX_OK);
  ProfileRecord* readOnly = Open("a.icc", ORX_MODE_READ_ONLY);

  const struct {
    const char* name;
    std::function<OrxStatus(Context*)> op;
  } cases[] = {
      {"save", [&](Context* c) { return ORX_SaveProfile(c, readWrite); }},
      {"save as from read-write", [&](Context* c) { return ORX_SaveProfileAs(c, readWrite, &b); }},
      {"save as from an image", [&](Context* c) { return ORX_SaveProfileAs(c, image, &b); }},
      {"save as from a read-only file",
       [&](Context* c) { return ORX_SaveProfileAs(c, readOnly, &b); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files_.files.erase("b.icc");
    ASSERT_EQ(c.op(ctx_), ORX_OK);
    const Bytes expected = files_.files["b.icc"];
    const auto op = [&](Context* context) {
      // A file left by the run before would have the expected bytes and hide a save that reported
      // success without writing.
      files_.files.erase("b.icc");
      const OrxStatus status = c.op(context);
      // This holds after a success too: saving must not alter the profile in memory. It is also
      // checked while another profile is being saved.
      EXPECT_TRUE(Snapshot(readWrite) == before);
      EXPECT_EQ(ReadTag(ctx_, readWrite, kCprt).size(), 28u) << "rounded up by the new layout";
      if (status == ORX_OK) {
        EXPECT_EQ(files_.files["b.icc"], expected);
      }
      return status;
    };
    // The name is turned into a string because comparing two `const char*` values would compare
    // addresses.
    if (std::string(c.name) == "save as from an image") {
      // The image is opened again read-write, its probe included: no more failures may pass
      // unreported than the probe (a read-only open) allocates.
      const uint64_t start = ctx_.allocator().allocations();
      ProfileRecord* probe = nullptr;
      ASSERT_EQ(ORX_OpenProfile(ctx_, &imageLocation, &probe, ORX_MODE_READ_ONLY), ORX_OK);
      // The counter is read before the probe is closed, so the difference covers the open alone.
      // It is the limit for the number of runs that may succeed in spite of a failed allocation.
      const uint64_t probeAllocations = ctx_.allocator().allocations() - start;
      ASSERT_EQ(ORX_CloseProfile(ctx_, probe), ORX_OK);
      EXPECT_LE(ExpectCleanOrCorrectUnderAllocationFailures(ctx_, op), probeAllocations);
    } else {
      ExpectCleanUnderAllocationFailures(ctx_, op);
    }
    EXPECT_EQ(files_.openStreams(), 1u) << "only the read-only profile's stream";
  }
  EXPECT_EQ(ORX_CloseProfile(ctx_, readWrite), ORX_OK);
  EXPECT_EQ(ORX_CloseProfile(ctx_, image), ORX_OK);
  EXPECT_EQ(ORX_CloseProfile(ctx_, readOnly), ORX_OK);
}

TEST_F(StoreFailures, SavingUnderFileFailures) {
  const Bytes old = files_.files["a.icc"];
  ProfileRecord* readWrite = Open("a.icc", ORX_MODE_READ_WRITE);
  ASSERT_EQ(ORX_SetProfileTag(ctx_, readWrite, nullptr, Sig4("new "), 40), ORX_OK);
  ProfileLocation imageLocation = ImageLocation(file_);
  ProfileRecord* image = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx_, &imageLocation, &image, ORX_MODE_READ_ONLY), ORX_OK);
  ProfileRecord* readOnly = Open("a.icc", ORX_MODE_READ_ONLY);
  const ProfileSnapshot before = Snapshot(readWrite);
  // The count includes the three open profiles. A save has to return to it whether it succeeds or
  // fails, so a larger number means a leaked block and a smaller one a block freed too early.
  const size_t blocks = ctx_.liveBlocks();
  ProfileLocation b = MemFiles::Location("b.icc");

  const struct {
    const char* name;
    ProfileRecord* profile;
    std::string target;  // the file the operation writes
  } cases[] = {
      {"save", readWrite, "a.icc"},
      {"save as from read-write", readWrite, "b.icc"},
      {"save as from an image", image, "b.icc"},
      {"save as from a read-only file", readOnly, "b.icc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&]() {
      return c.target == "a.icc" ? ORX_SaveProfile(ctx_, c.profile)
                                 : ORX_SaveProfileAs(ctx_, c.profile, &b);
    };
    // What a save without failures writes.
    files_.files["a.icc"] = old;
    // The target already exists with ten bytes of 7, so the check can tell an untouched old file
    // from a partly written new one.
    files_.files["b.icc"] = Bytes(10, 7);
    ASSERT_EQ(run(), ORX_OK);
    const Bytes expected = files_.files[c.target];
    const Bytes previous = c.target == "a.icc" ? old : Bytes(10, 7);
    InjectFileFailures(
        files_,
        [&] {
          files_.files["a.icc"] = old;
          files_.files["b.icc"] = Bytes(10, 7);
        },
        run,
        [&](MemFiles::Call call, bool, OrxStatus status) {
          EXPECT_EQ(ctx_.liveBlocks(), blocks);
          EXPECT_EQ(files_.openStreams(), 1u);
          EXPECT_TRUE(Snapshot(readWrite) == before);
          // The lookup uses `find` because `[]` would create an empty file and make a missing
          // target look like a damaged one.
          const auto it = files_.files.find(c.target);
          if (status == ORX_OK) {
            ASSERT_NE(it, files_.files.end());
            EXPECT_EQ(it->second, expected) << "a success writes the whole image";
          } else {
            EXPECT_EQ(status, ORX_ERR_FILE_IO);
            // A raw copy reports a failed close of its source too, when the copy is whole.
            const bool sourceClose = call == MemFiles::kClose && c.profile == readOnly &&
                                     it != files_.files.end() && it->second == expected;
            EXPECT_TRUE(it == files_.files.end() || it->second == previous || sourceClose)
                << "a failed save leaves the old file or none";
          }
        });
  }
  EXPECT_EQ(ORX_CloseProfile(ctx_, readWrite), ORX_OK);
  EXPECT_EQ(ORX_CloseProfile(ctx_, image), ORX_OK);
  EXPECT_EQ(ORX_CloseProfile(ctx_, readOnly), ORX_OK);
}

TEST_F(StoreFailures, ReadingDeletingAndClosingUnderFileFailures) {
  ProfileRecord* readOnly = Open("a.icc", ORX_MODE_READ_ONLY);
  const size_t blocks = ctx_.liveBlocks();
  InjectFileFailures(
      files_, nullptr,
      [&]() -> OrxStatus {
        uint8_t buffer[32] = {};
        uint32_t size = 8;
        // The text starts after 8 bytes of type and reserved words, so 8 bytes from offset 8 are
        // the first 8 characters, "failure ".
        OrxStatus status = ORX_GetPartialProfileTag(ctx_, readOnly, buffer, kCprt, 8, &size);
        if (status != ORX_OK) return status;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "failure ");
        ProfileHeader header{};
        status = ORX_GetProfileInfo(ctx_, readOnly, &header);
        if (status != ORX_OK) return status;
        // An empty result could also be an empty tag, so the status is fetched separately and
        // decides whether the bytes are compared.
        const Bytes text = ReadTag(ctx_, readOnly, kCprt, &status);
        if (status == ORX_OK) {
          // A read-only profile keeps the file's tag size of 26 bytes; the padded 28 appear with
          // read-write opens.
          EXPECT_EQ(text, TextBody("failure injection", kNativeOrder));
        }
        return status;
      },
      [&](MemFiles::Call, bool, OrxStatus status) {
        EXPECT_TRUE(status == ORX_OK || status == ORX_ERR_FILE_IO) << status;
        EXPECT_EQ(ctx_.liveBlocks(), blocks);
      });

  // A read stream loses nothing when its close fails: closing answers 0 and frees all.
  files_.FailCall(MemFiles::kClose, 1);
  EXPECT_EQ(ORX_CloseProfile(ctx_, readOnly), ORX_OK);
  EXPECT_TRUE(files_.failureTriggered());
  files_.ClearFailures();
  EXPECT_EQ(files_.openStreams(), 0u);
  EXPECT_EQ(ctx_.liveBlocks(), 0u);

  ProfileLocation location = MemFiles::Location("a.icc");
  InjectFileFailures(
      files_, [&] { files_.files["a.icc"] = file_; },
      [&] { return ORX_DeleteProfile(ctx_, &location); },
      [&](MemFiles::Call, bool, OrxStatus status) {
        // A delete that reports an error must leave the file in place, and one that reports
        // success must have removed it; no other pairing is accepted.
        EXPECT_EQ(files_.files.count("a.icc"), status == ORX_OK ? 0u : 1u);
        EXPECT_TRUE(status == ORX_OK || status == ORX_ERR_FILE_IO) << status;
      });
}

// Redirects the system directory to a temporary one, with the "color" folder that the placeholders
// go to. The redirection is global state, so the destructor undoes it; its body runs before `dir_`
// is destroyed, which means the system setting is back before the directory object goes.
class TemplateFailures : public StoreFailures {
 protected:
  TemplateFailures() {
    std::filesystem::create_directories(dir_.path() + "/color");
    platform::SetSystemForTesting(dir_.path().c_str(), 0x80000004u);
  }
  ~TemplateFailures() override { platform::ResetSystemForTesting(); }
  size_t FilesInColorDirectory() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() + "/color")) {
      n += e.is_regular_file() ? 1 : 0;
    }
    return n;
  }

  TempDir dir_;
  // The placeholders are real files; everything else lives in memory.
  FileCallLog log_{callbacks_, true};
  // The order of these members matters: `log_` wraps the base's callbacks, `logged_` is made from
  // `log_`, and `tctx_` is given the address of `logged_`. Members are destroyed in reverse, so
  // the context goes before the callbacks it was given.
  ContextCallbacks logged_ = log_.Callbacks();
  TestContext tctx_{&logged_};
};

TEST_F(TemplateFailures, TemplatesUnderAllocationFailures) {
  const uint32_t requests[][2] = {
      {Sig4("scnr"), Sig4("RGB ")}, {Sig4("mntr"), Sig4("RGB ")}, {Sig4("link"), Sig4("CMYK")}};
  for (const auto& r : requests) {
    const uint64_t absorbed = ExpectCleanOrCorrectUnderAllocationFailures(tctx_, [&](Context* c) {
      ProfileRecord* profile = nullptr;
      const OrxStatus status = ORX_CreateTemplateProfile(c, r[0], r[1], &profile);
      if (status != ORX_OK) {
        EXPECT_EQ(profile, nullptr);
        return status;
      }
      // This also judges runs that succeeded although an allocation failed: an absorbed failure
      // must not cost the template a tag.
      EXPECT_EQ(TagCount(profile), r[0] == Sig4("link") ? 2u : 9u);
      EXPECT_EQ(profile->directory->header.creator, Sig4("QUOR"));
      return ORX_CloseProfile(c, profile);
    });
    EXPECT_LE(absorbed, 4u) << "only the probe of the open may absorb a failure";
  }
  for (uint32_t selector : {0u, 7u}) {
    MonitorDescription d{};
    d.selector = selector;
    const int32_t primaries[9] = {687194767, 354334802, 32212255, 322122547, 644245094,
                                  107374182, 161061274, 64424509, 848256041};
    std::memcpy(d.primaries, primaries, sizeof primaries);
    for (uint32_t& g : d.gammas) g = 0x00023333;
    ProfileLocation location{};
    location.recordVersion = 0x02000000;
    location.kind = ORX_LOCATION_MONITOR;
    location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
    // The location holds just the address of `d`, which therefore has to live until the last open
    // of this loop pass.
    location.u.address = &d;
    ExpectCleanOrCorrectUnderAllocationFailures(tctx_, [&](Context* c) {
      ProfileRecord* profile = nullptr;
      const OrxStatus status = ORX_OpenProfile(c, &location, &profile, ORX_MODE_READ_ONLY);
      if (status != ORX_OK) return status;
      EXPECT_EQ(TagCount(profile), 9u);
      return ORX_CloseProfile(c, profile);
    });
  }
  EXPECT_EQ(FilesInColorDirectory(), 0u) << "every placeholder is removed";
}

TEST_F(TemplateFailures, TemplatesUnderFileFailures) {
  const size_t blocks = tctx_.liveBlocks();
  InjectFileFailures(
      files_, nullptr,
      [&]() -> OrxStatus {
        ProfileRecord* profile = nullptr;
        OrxStatus status = ORX_CreateTemplateProfile(tctx_, Sig4("scnr"), Sig4("RGB "), &profile);
        if (status != ORX_OK) return status;
        status = ORX_SaveProfile(tctx_, profile);
        // The name is copied because closing frees the record that it is read from, and it is
        // still needed to find the saved file.
        const std::string name = profile->location.u.name;
        // The close runs even when the save failed, otherwise the block count checked after each
        // run would include this profile.
        const OrxStatus closed = ORX_CloseProfile(tctx_, profile);
        if (status == ORX_OK) {
          const IccFileView saved(files_.files[name]);
          EXPECT_TRUE(saved.ok);
          EXPECT_EQ(saved.tags.size(), 9u);
          EXPECT_EQ(saved.sizeField, saved.bytes.size());
        } else {
          EXPECT_EQ(files_.files.count(name), 0u) << "a failed save leaves no file";
        }
        // There is no reset callback here, so the run removes its own file and leaves nothing for
        // the next one.
        files_.files.erase(name);
        // The save's error comes first; a failure that hits just the close is still reported
        // through `closed`.
        return status != ORX_OK ? status : closed;
      },
      [&](MemFiles::Call, bool, OrxStatus status) {
        EXPECT_TRUE(status == ORX_OK || status == ORX_ERR_FILE_IO) << status;
        EXPECT_EQ(tctx_.liveBlocks(), blocks);
        EXPECT_EQ(files_.openStreams(), 0u);
      });
  EXPECT_EQ(FilesInColorDirectory(), 0u);
}

}  // namespace
}  // namespace orx::test
