// Where new profiles get their temporary names: the system colour directory when it takes a
// file, otherwise the user's own ICC directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "device_link_fixture.h"
#include "frame/library_api.h"
#include "platform/system_services.h"
#include "profile/profile.h"

namespace orx::test {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the scope, restoring the old value (or its absence).
class ScopedEnv {
 public:
  // The old value is copied into a string before the change, because the pointer from getenv may
  // no longer hold it after setenv or unsetenv. A null value means the variable is to be absent
  // for the scope, which is not the same as empty.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Counts regular files directly inside the directory, without descending. A directory that does
// not exist also gives 0, so a count of 0 does not show that it was created.
size_t FilesIn(const std::string& dir) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) return 0;
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(dir)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// Returns a copy of the name with forward slashes, so that it can be compared with the paths built
// here. The copy stays usable after the profile is closed.
std::string NameOf(ProfileRecord* profile) {
  std::string name = profile->location.u.name;
  for (char& c : name) c = c == '\\' ? '/' : c;
  return name;
}

class LinkPlacement : public ::testing::Test {
 protected:
  // root_ is declared before the other members and so exists by the time its path is passed on.
  // The colour directory below it is left for each test to make.
  LinkPlacement() { platform::SetSystemForTesting(root_.path().c_str(), 0x80000004u); }
  ~LinkPlacement() override { platform::ResetSystemForTesting(); }
  std::string colorDirectory() const { return root_.path() + "/color"; }

  TempDir root_;
  TempDir user_;
  TestContext ctx_;
};

TEST_F(LinkPlacement, TheSystemColourDirectoryWhenItTakesTheFile) {
  fs::create_directories(colorDirectory());
  ScopedEnv data("XDG_DATA_HOME", user_.path().c_str());
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_CreateTemplateProfile(ctx_, Sig4("link"), Sig4("RGB "), &profile), ORX_OK);
  // rfind with position 0 can match only at the start, so a result of 0 means that the name begins
  // with this prefix.
  EXPECT_EQ(NameOf(profile).rfind(colorDirectory() + "/templ", 0), 0u) << NameOf(profile);
  // Counted while the profile is still open: the name is held, but no file of that name remains.
  EXPECT_EQ(FilesIn(colorDirectory()), 0u);
  EXPECT_FALSE(fs::exists(user_.path() + "/icc"));
  ORX_CloseProfile(ctx_, profile);
}

TEST_F(LinkPlacement, TheUsersIccDirectoryWhereTheSystemOneTakesNoFile) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  // A file where the colour directory should be: no file can be made inside, even by root.
  ASSERT_TRUE(WriteFileBytes(colorDirectory(), {1}));
  char system[256] = {};
  ASSERT_EQ(ORX_GetSysProfilePath(ctx_, system, sizeof system), ORX_OK);

  struct Case {
    const char* name;
    std::optional<std::string> dataHome, home;
    std::string expected;  // directory of the placeholder; empty: 1130
  };
  const std::string data = user_.path() + "/data";
  const std::string home = user_.path() + "/home";
  // The rows follow the order of choice: XDG_DATA_HOME first, then HOME, then failure. In the last
  // row HOME is unset, so the overlong directory has no fallback.
  const Case cases[] = {
      {"XDG_DATA_HOME, created when missing", data, home, data + "/icc/"},
      {"HOME's .local/share", std::nullopt, home, home + "/.local/share/icc/"},
      {"a relative XDG_DATA_HOME is ignored", std::string("relative"), home,
       home + "/.local/share/icc/"},
      {"no directory at all", std::nullopt, std::nullopt, ""},
      {"a directory too long for the name field", user_.path() + "/" + std::string(230, 'd'),
       std::nullopt, ""},
  };
  // The chain is opened once, before the environment changes, and serves all the cases.
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk});
  ASSERT_EQ(chain.status(), ORX_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set or removed for one pass of the loop and put back at its end, also
    // when the pass ends in continue.
    ScopedEnv dataEnv("XDG_DATA_HOME", c.dataHome ? c.dataHome->c_str() : nullptr);
    ScopedEnv homeEnv("HOME", c.home ? c.home->c_str() : nullptr);
    ProfileRecord* profile = nullptr;
    const OrxStatus status = ORX_CreateTemplateProfile(ctx_, Sig4("link"), Sig4("RGB "), &profile);
    // Made before either status is looked at, so that the template and the link meet the same
    // environment.
    Link link(ctx_, chain, 1, 0);
    if (c.expected.empty()) {
      EXPECT_EQ(status, ORX_ERR_FILE_IO);
      EXPECT_EQ(link.status(), ORX_ERR_FILE_IO);
      EXPECT_EQ(link.get(), nullptr);
      continue;
    }
    // These must stop the test, since the loop below reads the names of both profiles.
    ASSERT_EQ(status, ORX_OK);
    ASSERT_EQ(link.status(), ORX_OK);
    for (ProfileRecord* made : {profile, link.get()}) {
      EXPECT_EQ(NameOf(made).rfind(c.expected + "templ", 0), 0u) << NameOf(made);
    }
    EXPECT_EQ(FilesIn(c.expected), 0u) << "placeholders are removed";
    ORX_CloseProfile(ctx_, profile);
    // The link saves where the caller says, and the system directory is still reported.
    const Bytes saved = link.Save(user_.File("saved.icc"));
    EXPECT_FALSE(saved.empty());
    char again[256] = {};
    ASSERT_EQ(ORX_GetSysProfilePath(ctx_, again, sizeof again), ORX_OK);
    EXPECT_STREQ(again, system);
  }
}

TEST_F(LinkPlacement, AnOrdinaryUserBeforeARootOwnedColourDirectory) {
  if (geteuid() != 0) {
    // Without root, the colour directory's own permissions do the refusing.
    fs::create_directories(colorDirectory());
    ASSERT_EQ(chmod(colorDirectory().c_str(), 0555), 0);
  } else {
    fs::create_directories(colorDirectory());
  }
  // The child may run under another user id, and it has to create the data directory in here.
  ASSERT_EQ(chmod(user_.path().c_str(), 0777), 0);
  const std::string data = user_.path() + "/data";
  ScopedEnv dataEnv("XDG_DATA_HOME", data.c_str());
  // The child inherits the environment and the test system set by the fixture, so both must be in
  // place before the fork.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child becomes an ordinary user where it can, as a new user would run the library.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(10);
    TestContext ctx;
    ProfileRecord* profile = nullptr;
    const OrxStatus status = ORX_CreateTemplateProfile(ctx, Sig4("link"), Sig4("RGB "), &profile);
    if (status != ORX_OK) _exit(11);
    const std::string name = NameOf(profile);
    ORX_CloseProfile(ctx, profile);
    // _exit leaves without running destructors or the rest of the test program, so the fixture's
    // directories and the test report stay with the parent.
    _exit(name.rfind(data + "/icc/templ", 0) == 0 ? 0 : 12);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  // A child ended by a signal has no exit code to read, so this comes before WEXITSTATUS.
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "10: no ordinary user; 11: creation failed; 12: elsewhere";
  EXPECT_EQ(FilesIn(colorDirectory()), 0u);
  EXPECT_EQ(FilesIn(data + "/icc"), 0u);
  chmod(colorDirectory().c_str(), 0755);
}

}  // namespace
}  // namespace orx::test
