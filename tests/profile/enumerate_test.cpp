/*
 * Builds a temporary directory of small ICC files and checks how the library lists them, selects
 * among them by header fields and finds the system colour directory and generic monitor profile.
 * SetUp writes the files and the tests make an enumerator over them, query it with 1-based indexes
 * and dispose of it before TearDown counts the live blocks. The expected counts and names come
 * from one table of profiles, so changing that table changes what the selection tests must expect.
 * Two process-wide matters need care: the simulated system settings, which TearDown resets, and
 * the allocator's failure counter, which has to be disarmed after each round.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/system_services.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx::test;
namespace fs = std::filesystem;

namespace {

// The two arrays hold four characters and the NUL, the same type as the four-letter literals given
// to Sig4 elsewhere.
struct ProfileFile {
  const char* name;
  const char deviceClass[5];
  const char model[5];
  uint8_t attribute0 = 0;
};

// Gives the bytes of a profile that passes as a real one. The two defaulted signatures are the
// ones the generic monitor lookup accepts, so a test overrides cmm to make a file that lookup must
// ignore.
std::vector<uint8_t> ProfileBytes(uint32_t deviceClass, uint32_t model, uint8_t attribute0,
                                  uint32_t cmm = Sig4("QTMS"),
                                  uint32_t manufacturer = Sig4("QUOR")) {
  IccProfile image;
  image.cmmType = cmm;
  image.deviceClass = deviceClass;
  image.manufacturer = manufacturer;
  image.model = model;
  // Clears whatever the builder starts with, so that byte 0 is the only attribute byte in which
  // the files can differ.
  std::fill(std::begin(image.attributes), std::end(image.attributes), 0);
  image.attributes[0] = attribute0;
  image.Tag("desc", DescBody("listed"));
  return image.Build();
}

void WriteFile(const fs::path& path, const Bytes& bytes) { WriteFileBytes(path.string(), bytes); }

// The selection test's numbers follow from these rows: two monitors, two models starting with "AB"
// (one of them the printer) and one file with attribute byte 2. Recount them there when a row
// changes.
const ProfileFile kProfiles[] = {
    {"a_monitor.icc", "mntr", "AB12", 1},
    {"b_printer.ICM", "prtr", "ABCD", 2},
    {"c_monitor", "mntr", "AC12", 1},  // no extension: "*.*" lists it all the same
};

// A directory of three profiles and files and directories that are not profiles.
class ProfileDirectory : public ::testing::Test {
 protected:
  // Besides the three good profiles, each extra entry is left out of the listing for a different
  // reason, so a lost check shows up as one particular additional name.
  void SetUp() override {
    // The process ID keeps test processes running at the same time out of each other's directory;
    // the removal that follows clears leftovers of an earlier run that had the same ID.
    root_ = fs::path(::testing::TempDir()) / ("orx_enum_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub");
    // A directory whose name looks like a profile's: matching by extension alone would list it.
    fs::create_directories(root_ / "folder.icc");
    for (const ProfileFile& p : kProfiles) {
      WriteFile(root_ / p.name, ProfileBytes(Sig4(p.deviceClass), Sig4(p.model), p.attribute0));
    }
    // A valid profile one level down, which would be listed only if the search went into
    // subdirectories.
    WriteFile(root_ / "sub" / "nested.icc", ProfileBytes(Sig4("mntr"), 0, 0));
    // At 300 bytes this is longer than the 128-byte header, so it has to be turned down for its
    // content and not for its length.
    WriteFile(root_ / "notes.txt", std::vector<uint8_t>(300, 'n'));
    // At 40 bytes this ends inside the header.
    WriteFile(root_ / "short.icc", std::vector<uint8_t>(40, 0));
    std::vector<uint8_t> noAcsp = ProfileBytes(Sig4("mntr"), 0, 0);
    // Offset 36 holds the 'acsp' signature. With one byte of it changed the file is otherwise a
    // complete profile, so this tests the signature check by itself.
    noAcsp[36] = 'x';
    WriteFile(root_ / "noacsp.icc", noAcsp);
    // The trailing separator is needed because the enumerator puts file names straight after this
    // string.
    directory_ = root_.string() + "/";
  }
  // The block count is taken while ctx still exists, so a test that forgets to dispose of its
  // enumerator fails here.
  void TearDown() override {
    orx::platform::ResetSystemForTesting();
    fs::remove_all(root_);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }

  // The names of the enumerator's entries, in its order.
  std::vector<std::string> Names(ProfileEnumerator* e) {
    // With a null location the call stores the number of entries in count. If it fails, count
    // stays 0 and the list comes back empty.
    uint32_t count = 0;
    EXPECT_EQ(ORX_GetProfileDescriptor(ctx, e, &count, nullptr), ORX_OK);
    std::vector<std::string> names;
    for (uint32_t i = 1; i <= count; ++i) {
      ProfileLocation location;
      // The call takes the index by pointer, so it gets a copy and cannot disturb the loop
      // counter.
      uint32_t index = i;
      EXPECT_EQ(ORX_GetProfileDescriptor(ctx, e, &index, &location), ORX_OK);
      names.push_back(location.u.name);
    }
    return names;
  }

  // Maps a listed path back to its row in kProfiles; a path that is not in the table gives an
  // empty string.
  std::string Model(const std::string& path) {
    for (const ProfileFile& p : kProfiles) {
      if (path == directory_ + p.name) return p.model;
    }
    return "";
  }

  TestContext ctx;
  fs::path root_;
  std::string directory_;
};

// All bits set in a field means that the field is not compared. Tests start from this and
// overwrite just the fields they want to select by.
ProfileCriteria AnyProfile() {
  ProfileCriteria c;
  c.version = 1;
  c.cmmType = c.deviceClass = c.manufacturer = c.model = 0xFFFFFFFF;
  std::memset(c.attributes, 0xFF, sizeof c.attributes);
  return c;
}

}  // namespace

TEST_F(ProfileDirectory, ListsOnlyProfileFiles) {
  ProfileEnumerator* e = nullptr;
  ASSERT_EQ(ORX_GetProfileEnumerator(ctx, &e, directory_.c_str()), ORX_OK);
  ASSERT_NE(e, nullptr);
  const std::vector<std::string> names = Names(e);
  // Compared as sets, so the test does not depend on the order in which the directory is read.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{directory_ + "a_monitor.icc", directory_ + "b_printer.ICM",
                                   directory_ + "c_monitor"}));
  uint16_t count;
  // Reads the first two bytes of the enumerator itself, which fixes the count as a 16-bit number
  // at its very start.
  std::memcpy(&count, e, 2);
  EXPECT_EQ(count, 3u);

  // Each entry: version 0x02000000, a read-only file location, every other field 0.
  uint32_t index = 1;
  ProfileLocation location;
  // The filler makes the zero checks meaningful: a field that the call did not write would still
  // read 0x55.
  std::memset(&location, 0x55, sizeof location);
  ASSERT_EQ(ORX_GetProfileDescriptor(ctx, e, &index, &location), ORX_OK);
  EXPECT_EQ(location.recordVersion, 0x02000000u);
  EXPECT_EQ(location.kind, 0u);
  EXPECT_EQ(location.nativeOrder, 0u);
  EXPECT_EQ(location.accessMode, 1u);
  EXPECT_EQ(location.callerInterfaceVersion, 0u);
  const size_t length = std::strlen(location.u.name);
  // The whole rest of the name array has to be zero, not just the byte that ends the string.
  for (size_t i = length; i < sizeof location.u.name; ++i) ASSERT_EQ(location.u.name[i], 0);
  for (uint8_t b : location.reserved) ASSERT_EQ(b, 0);
  // The entries open as they stand.
  OpenedProfile opened(ctx, location, ORX_MODE_READ_ONLY);
  EXPECT_EQ(opened.status(), ORX_OK);

  // One past the three entries, which is the nearest index that must be refused.
  index = 4;
  EXPECT_EQ(ORX_GetProfileDescriptor(ctx, e, &index, &location), ORX_ERR_BAD_ARGUMENT);
  index = 1;
  EXPECT_EQ(ORX_GetProfileDescriptor(ctx, e, &index, nullptr), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_GetProfileDescriptor(ctx, e, nullptr, &location), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_GetProfileDescriptor(ctx, nullptr, &index, &location), ORX_ERR_MISSING_DATA);
  ExpectNoContext(
      [&](Context* none) { return ORX_GetProfileDescriptor(none, e, &index, &location); });
  // The refused call must leave the enumerator intact, as the next line disposes of it for real.
  ExpectNoContext([&](Context* none) { return ORX_DisposeProfileEnumerator(none, e); });
  EXPECT_EQ(ORX_DisposeProfileEnumerator(ctx, e), ORX_OK);
  EXPECT_EQ(ORX_DisposeProfileEnumerator(ctx, nullptr), ORX_OK);
}

TEST_F(ProfileDirectory, DirectoriesWithoutProfiles) {
  // An address that no call would hand out as an enumerator. Finding it unchanged afterwards shows
  // that a failed call does not write to the output pointer.
  ProfileEnumerator* const marker = reinterpret_cast<ProfileEnumerator*>(&directory_);
  ProfileEnumerator* e = marker;
  EXPECT_EQ(ORX_GetProfileEnumerator(ctx, &e, (directory_ + "missing/").c_str()),
            ORX_ERR_NO_PROFILE_FOUND);
  // This directory exists but is empty, and it answers with the same status as one that does not
  // exist.
  EXPECT_EQ(ORX_GetProfileEnumerator(ctx, &e, (directory_ + "folder.icc/").c_str()),
            ORX_ERR_NO_PROFILE_FOUND);
  EXPECT_EQ(e, marker);
  // Without its separator the directory's name runs into the file names.
  EXPECT_EQ(ORX_GetProfileEnumerator(ctx, &e, root_.string().c_str()), ORX_ERR_NO_PROFILE_FOUND);

  // The directory and "*.*" must fit 256 bytes with their NUL.
  std::string longest(252, 'd');
  // 252 characters, 3 for "*.*" and the NUL make exactly 256. The status is therefore that of a
  // search that found nothing; with 253 characters the sum is 257 and the argument itself is
  // refused.
  longest.back() = '/';
  EXPECT_EQ(ORX_GetProfileEnumerator(ctx, &e, longest.c_str()), ORX_ERR_NO_PROFILE_FOUND);
  std::string tooLong(253, 'd');
  tooLong.back() = '/';
  EXPECT_EQ(ORX_GetProfileEnumerator(ctx, &e, tooLong.c_str()), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_GetProfileEnumerator(ctx, nullptr, directory_.c_str()), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_GetProfileEnumerator(ctx, &e, nullptr), ORX_ERR_BAD_ARGUMENT);
  ExpectNoContext(
      [&](Context* none) { return ORX_GetProfileEnumerator(none, &e, directory_.c_str()); },
      [&] { EXPECT_EQ(e, marker); });
}

TEST_F(ProfileDirectory, SelectionByHeaderFields) {
  ProfileEnumerator* e = nullptr;
  ASSERT_EQ(ORX_GetProfileEnumerator(ctx, &e, directory_.c_str()), ORX_OK);
  const std::vector<std::string> names = Names(e);
  std::vector<std::string> monitors;
  // Keeps the enumerator's order, because the selection numbers its matches in that order:
  // monitors[0] must be match 1.
  for (const std::string& n : names) {
    if (Model(n) != "ABCD") monitors.push_back(n);
  }

  ProfileCriteria monitor = AnyProfile();
  monitor.deviceClass = Sig4("mntr");
  // Index 0 with a null location asks for the number of matches, which comes back in index.
  uint32_t index = 0;
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &monitor, nullptr), ORX_OK);
  EXPECT_EQ(index, 2u);
  ProfileLocation location;
  // The index counts among the matches, not among all entries, and comes back unchanged.
  index = 2;
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &monitor, &location), ORX_OK);
  EXPECT_EQ(std::string(location.u.name), monitors[1]);
  EXPECT_EQ(index, 2u);
  // A null index stands for the first match.
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, nullptr, &monitor, &location), ORX_OK);
  EXPECT_EQ(std::string(location.u.name), monitors[0]);
  index = 4;
  EXPECT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &monitor, &location),
            ORX_ERR_BAD_ARGUMENT);

  // A model with '*' matches byte by byte only in the Ext form.
  ProfileCriteria ab = AnyProfile();
  // AB12 and ABCD fit this pattern; AC12 differs in its second byte and does not.
  ab.model = Sig4("AB**");
  index = 0;
  // The extra argument is 0xDEAD here and 0 in the loop below, and the same two models are
  // expected for both.
  ASSERT_EQ(ORX_GetProfileSpecificDescriptorExt(ctx, e, &index, &ab, 0xDEAD, nullptr), ORX_OK);
  EXPECT_EQ(index, 2u);
  std::set<std::string> models;
  for (uint32_t i = 1; i <= 2; ++i) {
    index = i;
    ASSERT_EQ(ORX_GetProfileSpecificDescriptorExt(ctx, e, &index, &ab, 0, &location), ORX_OK);
    models.insert(Model(location.u.name));
  }
  EXPECT_EQ(models, (std::set<std::string>{"AB12", "ABCD"}));
  index = 0;
  // The plain form takes '*' as an ordinary character, so nothing matches. Counting still succeeds
  // with 0, while asking for match 1 reports that no profile was found; an index beyond existing
  // matches, as above, is a bad argument instead.
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &ab, nullptr), ORX_OK);
  EXPECT_EQ(index, 0u);
  index = 1;
  EXPECT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &ab, &location),
            ORX_ERR_NO_PROFILE_FOUND);

  // Attribute bytes and the other words.
  ProfileCriteria second = AnyProfile();
  // The other seven bytes stay wildcards, so this selects by the first byte alone and finds just
  // the printer.
  second.attributes[0] = 2;
  index = 0;
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &second, nullptr), ORX_OK);
  EXPECT_EQ(index, 1u);
  ProfileCriteria other = AnyProfile();
  other.manufacturer = Sig4("ELSE");
  index = 0;
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &other, nullptr), ORX_OK);
  EXPECT_EQ(index, 0u);
  other = AnyProfile();
  other.cmmType = Sig4("QTMS");
  // Version 0 is accepted like version 1, whereas version 2 is refused further down.
  other.version = 0;
  index = 0;
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &other, nullptr), ORX_OK);
  EXPECT_EQ(index, 3u);

  // All wildcards: the plain descriptor, index 0 included.
  ProfileCriteria any = AnyProfile();
  // With nothing to compare, index 0 gives the count of all entries even though a location is
  // passed.
  index = 0;
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &any, &location), ORX_OK);
  EXPECT_EQ(index, 3u);
  index = 3;
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &any, &location), ORX_OK);
  EXPECT_EQ(std::string(location.u.name), names[2]);

  ProfileCriteria newer = monitor;
  newer.version = 2;
  EXPECT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &newer, &location),
            ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, nullptr, &location),
            ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_GetProfileSpecificDescriptor(ctx, nullptr, &index, &monitor, &location),
            ORX_ERR_MISSING_DATA);
  ExpectNoContext([&](Context* none) {
    return ORX_GetProfileSpecificDescriptor(none, e, &index, &monitor, &location);
  });

  // A file removed after the list was made is passed over.
  fs::remove(monitors[0]);
  index = 0;
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, &index, &monitor, nullptr), ORX_OK);
  EXPECT_EQ(index, 1u);
  ASSERT_EQ(ORX_GetProfileSpecificDescriptor(ctx, e, nullptr, &monitor, &location), ORX_OK);
  EXPECT_EQ(std::string(location.u.name), monitors[1]);
  EXPECT_EQ(ORX_DisposeProfileEnumerator(ctx, e), ORX_OK);
}

TEST_F(ProfileDirectory, SystemColorDirectoryAndGenericMonitor) {
  // Without a system directory the platform's colour directory is the answer.
  char path[256];
  ASSERT_EQ(ORX_GetSysProfilePath(ctx, path, sizeof path), ORX_OK);
  EXPECT_STREQ(path, "/usr/share/color/icc/");

  orx::platform::SetSystemForTesting(root_.string().c_str(), 0x00000105);
  const std::string expected = root_.string() + "\\spool\\drivers\\color\\";
  // This length leaves out the NUL, so a buffer of exactly this size is one byte short and must
  // stay untouched; one byte more is enough.
  const auto length = static_cast<uint16_t>(expected.size());
  std::memset(path, 0x55, sizeof path);
  EXPECT_EQ(ORX_GetSysProfilePath(ctx, path, length), ORX_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(path[0], 0x55);
  ASSERT_EQ(ORX_GetSysProfilePath(ctx, path, length + 1), ORX_OK);
  EXPECT_EQ(std::string(path), expected);
  EXPECT_EQ(ORX_GetSysProfilePath(ctx, nullptr, 10), ORX_ERR_BAD_ARGUMENT);
  ExpectNoContext([&](Context* none) { return ORX_GetSysProfilePath(none, path, 10); });
  // The second argument decides the layout below the system directory: this value gives "\color\",
  // while 0x00000105 and 0x0000000A give "\spool\drivers\color\".
  orx::platform::SetSystemForTesting(root_.string().c_str(), 0x80000004);
  ASSERT_EQ(ORX_GetSysProfilePath(ctx, path, sizeof path), ORX_OK);
  EXPECT_EQ(std::string(path), root_.string() + "\\color\\");

  // The generic monitor profile: model 'V' and three zero bytes, else 'V000'.
  orx::platform::SetSystemForTesting(root_.string().c_str(), 0x0000000A);
  // The files are created through native separators while the library's names carry backslashes,
  // so lookup and open work only if both forms lead to the same directory.
  const fs::path colors = root_ / "spool" / "drivers" / "color";
  fs::create_directories(colors);
  ProfileLocation location;
  EXPECT_EQ(ORX_GetGenericMonitorProfileDescriptor(ctx, &location), ORX_ERR_NO_PROFILE_FOUND);
  // Two near misses: this one has the right class and model but another CMM signature, and the
  // next has the right CMM and model but is a printer.
  WriteFile(colors / "other.icc", ProfileBytes(Sig4("mntr"), 0x56000000u, 0, Sig4("ABCD")));
  WriteFile(colors / "printer.icc", ProfileBytes(Sig4("prtr"), 0x56000000u, 0));
  EXPECT_EQ(ORX_GetGenericMonitorProfileDescriptor(ctx, &location), ORX_ERR_NO_PROFILE_FOUND);
  WriteFile(colors / "v000.icc", ProfileBytes(Sig4("mntr"), Sig4("V000"), 0));
  ASSERT_EQ(ORX_GetGenericMonitorProfileDescriptor(ctx, &location), ORX_OK);
  EXPECT_EQ(std::string(location.u.name), expected + "v000.icc");
  // With both models present the one with zero bytes is preferred, so v000.icc no longer answers.
  WriteFile(colors / "generic.icc", ProfileBytes(Sig4("mntr"), 0x56000000u, 0));
  ASSERT_EQ(ORXGetGenericMonitorProfileDescriptor(&location), ORX_OK);
  EXPECT_EQ(std::string(location.u.name), expected + "generic.icc");
  OpenedProfile generic(ctx, location, ORX_MODE_READ_ONLY);
  EXPECT_EQ(generic.status(), ORX_OK);
  EXPECT_EQ(ORX_GetGenericMonitorProfileDescriptor(ctx, nullptr), ORX_ERR_BAD_ARGUMENT);
  ExpectNoContext(
      [&](Context* none) { return ORX_GetGenericMonitorProfileDescriptor(none, &location); });
}

// Every failing allocation leaves nothing behind; a failure inside a selection is reported.
TEST_F(ProfileDirectory, AllocationFailuresLeaveNothing) {
  TestAllocator& allocator = ctx.allocator();
  const size_t baseline = allocator.liveBlocks();
  // Round n makes the nth allocation fail. The rounds end at the first one that completes without
  // reaching its failure, by which time each allocation on the path has failed once.
  for (uint64_t n = 1;; ++n) {
    allocator.FailAt(n);
    ProfileEnumerator* e = nullptr;
    OrxStatus status = ORX_GetProfileEnumerator(ctx, &e, directory_.c_str());
    if (status == ORX_OK) {
      ProfileCriteria monitor = AnyProfile();
      monitor.deviceClass = Sig4("mntr");
      uint32_t index = 0;
      status = ORX_GetProfileSpecificDescriptor(ctx, e, &index, &monitor, nullptr);
      // The count is compared only in a round where no allocation failed.
      if (status == ORX_OK && !allocator.failureTriggered()) {
        EXPECT_EQ(index, 2u);
      }
      // Needed even if the selection failed, since the enumerator itself was made.
      ORX_DisposeProfileEnumerator(ctx, e);
    }
    const bool triggered = allocator.failureTriggered();
    // Disarmed before the checks so that a pending failure cannot hit later allocations.
    allocator.FailAt(0);
    ASSERT_EQ(allocator.liveBlocks(), baseline) << "failing allocation " << n;
    if (!triggered) {
      EXPECT_EQ(status, ORX_OK);
      break;
    }
    // Stops the loop if every round keeps triggering its failure.
    ASSERT_LT(n, 1000u);
  }
}

// The calls with a null context give this status too, so it takes precedence over the
// missing-context error.
TEST(SystemProfileDescriptors, AnswerUnsupportedVariant) {
  TestContext ctx;
  EXPECT_EQ(ORX_GetSystemProfileDescriptor(ctx), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(ORX_DisposeSystemProfileDescriptor(ctx, nullptr), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(ORX_SetSystemProfileDescriptor(nullptr, 1, 2), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(ORXGetSystemProfileDescriptor(), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(ORXDisposeSystemProfileDescriptor(nullptr), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(ORXSetSystemProfileDescriptor(0, 0), ORX_ERR_UNSUPPORTED_VARIANT);
}
