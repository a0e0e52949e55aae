// The profile store's operating-system services and their platform stand-ins.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "frame/context.h"
#include "platform/clock.h"
#include "platform/system_services.h"
#include "profile/profile.h"
#include "support/test_alloc.h"
#include "support/test_clock.h"

using namespace orx;

namespace {

// Any stat failure counts as absent, not just a missing file, so a path that cannot be reached
// also gives false.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class PlatformServices : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT has ended the test body, so a system directory, version or
  // clock set by one test cannot leak into the next.
  void TearDown() override {
    platform::ResetSystemForTesting();
    platform::ResetClockForTesting();
  }
};

TEST_F(PlatformServices, LocalDateAndTime) {
  test::SetLocalClock(2024, 2, 3, 9, 5, 7);
  // Six fields in the order year, month, day, hour, minute, second. The values set above all
  // differ, so two swapped fields would show.
  uint16_t out[6] = {};
  ASSERT_EQ(GetLocalDateTime(out), ORX_OK);
  const uint16_t expected[6] = {2024, 2, 3, 9, 5, 7};
  EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

TEST_F(PlatformServices, TimeWithoutALocalDate) {
  if (sizeof(std::time_t) < 8) GTEST_SKIP() << "every 32-bit time has a local date";
  // A time whose year does not fit the C library's calendar.
  platform::SetClockForTesting(static_cast<std::time_t>(LLONG_MAX));
  uint16_t out[6] = {};
  EXPECT_EQ(GetLocalDateTime(out), ORX_ERR_CANNOT_COMPLETE);
}

TEST_F(PlatformServices, SystemColorDirectory) {
  char out[256];
  // The filler leaves no zero byte in the buffer, so the string comparison below passes only if
  // the call writes its own terminator.
  std::memset(out, 'x', sizeof out);
  ASSERT_EQ(GetSystemColorDirectory(out), ORX_OK);
  EXPECT_STREQ(out, "/usr/share/color/icc/");
  struct Case {
    uint32_t version;
    const char* expected;
  };
  // The spool path goes with a low byte of 5 or 6 and a clear top bit: 0x1DB10106 ends in 06 and
  // gets it. A low byte of 4, or the top bit set as in 0x80000005, gives the short path.
  for (const Case& c : {Case{0x00000005, "C:\\WINNT\\system32\\spool\\drivers\\color\\"},
                        Case{0x1DB10106, "C:\\WINNT\\system32\\spool\\drivers\\color\\"},
                        Case{0x00000004, "C:\\WINNT\\system32\\color\\"},
                        Case{0x80000005, "C:\\WINNT\\system32\\color\\"}}) {
    SCOPED_TRACE(c.version);
    platform::SetSystemForTesting("C:\\WINNT\\system32", c.version);
    ASSERT_EQ(GetSystemColorDirectory(out), ORX_OK);
    EXPECT_STREQ(out, c.expected);
  }
  // A system directory that leaves no room for the suffix: the platform's own directory,
  // and nothing beyond the 256 bytes.
  char guarded[300];
  // The suffix "\spool\drivers\color\" has 21 characters. At 235 the text would be 256 long with
  // no byte left for the terminator; 254 fits only without the suffix, and 300 exceeds the buffer
  // by itself.
  for (size_t length : {235u, 254u, 300u}) {
    SCOPED_TRACE(length);
    const std::string longDirectory(length, 'd');
    platform::SetSystemForTesting(longDirectory.c_str(), 5);
    std::memset(guarded, 'g', sizeof guarded);
    ASSERT_EQ(GetSystemColorDirectory(guarded), ORX_OK);
    EXPECT_STREQ(guarded, "/usr/share/color/icc/");
    for (size_t k = 256; k < sizeof guarded; ++k) EXPECT_EQ(guarded[k], 'g');
  }
  // The longest directory that still fits: 234 + 21 = 255 characters plus the terminator fill the
  // 256 bytes exactly.
  platform::SetSystemForTesting(std::string(234, 'd').c_str(), 5);
  ASSERT_EQ(GetSystemColorDirectory(guarded), ORX_OK);
  EXPECT_EQ(std::strlen(guarded), 255u);
}

TEST_F(PlatformServices, TemporaryProfileNames) {
  test::TestContext context;
  const std::string directory = ::testing::TempDir();
  ProfileLocation location{};
  location.kind = ORX_LOCATION_FILE;
  // The name field is both input and output: it holds the directory before the call and the full
  // file name after it.
  std::strcpy(location.u.name, directory.c_str());
  // Without a context nothing is made.
  test::ExpectNoContext([&](Context* none) { return MakeTempProfileName(none, &location); },
                        [&] { EXPECT_STREQ(location.u.name, directory.c_str()); },
                        ORX_ERR_MISSING_DATA);

  ASSERT_EQ(MakeTempProfileName(context, &location), ORX_OK);
  const std::string name = location.u.name;
  ASSERT_EQ(name.compare(0, directory.size(), directory), 0);
  // The prefix starts right after the separator, which is skipped only when the directory does not
  // already end in one: offset 5 for both "/tmp/" and "/tmp".
  EXPECT_EQ(name.compare(directory.size() + (directory.back() == '/' ? 0 : 1), 5, "templ"), 0) << name;
  EXPECT_FALSE(Exists(name));  // the placeholder was deleted through the context

  // The stand-in creates the placeholder exclusively and never repeats a name in use.
  char first[256], second[256];
  // The files really exist after these calls, so the test has to remove them itself.
  ASSERT_NE(platform::GetTempFileNameA(directory.c_str(), "templ", 0, first), 0u);
  ASSERT_NE(platform::GetTempFileNameA(directory.c_str(), "templ", 0, second), 0u);
  EXPECT_STRNE(first, second);
  EXPECT_TRUE(Exists(first));
  EXPECT_TRUE(Exists(second));
  std::remove(first);
  std::remove(second);
  // Windows-form directories reach the system with '/' separators.
  const std::string windowsForm = directory.substr(0, directory.size() - 1) + "\\";
  char converted[256];
  ASSERT_NE(platform::GetTempFileNameA(windowsForm.c_str(), "templ", 0, converted), 0u);
  std::string onDisk = converted;
  // The returned name keeps the caller's backslash although the file lies under a '/' path, so the
  // name is converted before it is looked up and removed.
  EXPECT_NE(onDisk.find('\\'), std::string::npos);
  for (char& ch : onDisk) ch = ch == '\\' ? '/' : ch;
  EXPECT_TRUE(Exists(onDisk));
  std::remove(onDisk.c_str());

  // A name that would not fit the field is a failure, and the field is unchanged.
  char field[300];
  std::memset(field, 'g', sizeof field);
  // The directory alone fits the field, but a file name in it does not. With "/tmp/" it takes 5 +
  // 240 + 1 = 246 of 255 characters, leaving 9 for a name that starts with the five letters
  // "templ".
  const std::string deep = directory + std::string(240, 'a') + "/";
  std::memcpy(field, deep.c_str(), deep.size() + 1);
  ProfileLocation tooLong{};
  std::memcpy(tooLong.u.name, field, 256);
  tooLong.u.name[255] = '\0';
  const ProfileLocation before = tooLong;
  EXPECT_EQ(MakeTempProfileName(context, &tooLong), ORX_ERR_FILE_IO);
  EXPECT_EQ(std::memcmp(&tooLong, &before, sizeof before), 0);
  // Covers the successful call and the failed one: neither may leave a block allocated through the
  // context.
  EXPECT_EQ(context.liveBlocks(), 0u);
}

}  // namespace

extern "C" int OrxCProfileApiCheck(void);

TEST(ProfileCInterface, CompilesAndRunsAsC) { EXPECT_EQ(OrxCProfileApiCheck(), 0); }
