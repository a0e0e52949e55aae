/*
 * Runs the Windows-style file search over a small directory made anew for each fixture test. Scan
 * goes through a whole search, from the first entry to the close, and returns the names as a set,
 * so the order of the entries does not matter. The last test needs no directory and checks what is
 * refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/find_files.h"

using namespace orx::platform;

namespace {

class ScanDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart.
    dir_ = ::testing::TempDir() + "orx_scan_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    for (const char* name : {"a.icc", "noextension", "b.ICM"}) {
      std::FILE* f = std::fopen((dir_ + name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
    ASSERT_EQ(mkdir((dir_ + "sub").c_str(), 0700), 0);
  }
  void TearDown() override {
    for (const char* name : {"a.icc", "noextension", "b.ICM"}) std::remove((dir_ + name).c_str());
    // rmdir removes only empty directories, so the contents go first.
    rmdir((dir_ + "sub").c_str());
    rmdir(dir_.c_str());
  }
  // FindFirstFileA already fills in the first entry, hence the loop that tests at its end. An
  // invalid handle gives an empty set and is not closed.
  std::set<std::string> Scan(const std::string& pattern, std::set<std::string>* dirs = nullptr) {
    std::set<std::string> names;
    FindData found{};
    FindState state{};
    FindHandle handle = FindFirstFileA(pattern.c_str(), &found, &state);
    if (handle == kInvalidFindHandle) return names;
    do {
      names.insert(found.fileName);
      if (dirs != nullptr && (found.attributes & kFileAttributeDirectory) != 0) {
        dirs->insert(found.fileName);
      }
    } while (FindNextFileA(handle, &found));
    EXPECT_TRUE(FindClose(handle));
    return names;
  }
  std::string dir_;
};

}  // namespace

TEST_F(ScanDirectory, StarDotStarListsEveryEntry) {
  std::set<std::string> dirs;
  const std::set<std::string> names = Scan(dir_ + "*.*", &dirs);
  // "*.*" also matches names without a dot, as on Windows.
  const std::set<std::string> expected = {".", "..", "a.icc", "noextension", "b.ICM", "sub"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(dirs, (std::set<std::string>{".", "..", "sub"}));
}

TEST_F(ScanDirectory, WindowsSeparatorsAndOtherPatterns) {
  std::string windowsForm = dir_;
  for (char& c : windowsForm) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(Scan(windowsForm + "*.*").size(), 6u);
  EXPECT_EQ(Scan(dir_ + "*.icc"), (std::set<std::string>{"a.icc"}));
  EXPECT_TRUE(Scan(dir_ + "*.nothing").empty());
}

TEST(FindFiles, MissingDirectoryGivesInvalidHandle) {
  FindData found{};
  FindState state{};
  EXPECT_EQ(FindFirstFileA("/nonexistent-orx-dir/*.*", &found, &state), kInvalidFindHandle);
  EXPECT_EQ(FindFirstFileA(nullptr, &found, &state), kInvalidFindHandle);
  EXPECT_EQ(FindFirstFileA("/tmp/*.*", &found, nullptr), kInvalidFindHandle);
  EXPECT_FALSE(FindNextFileA(kInvalidFindHandle, &found));
  EXPECT_FALSE(FindClose(kInvalidFindHandle));
}
