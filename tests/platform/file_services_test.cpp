/*
 * Checks that a replaced file appears whole or not at all. Temporary names are tested on their own
 * first, because a FileReplacement keeps its new bytes beside the target until Commit puts them in
 * place. The replacement tests then look at the directories and the bytes before the object goes
 * away and after it, with and without Commit.
 */
#include "platform/file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "support/profile_files.h"

using namespace orx::platform;

namespace {

std::set<std::string> Listing(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The suffix "~ABCD.tmp" takes 9 characters and holds the low 16 bits of 0x1ABCD. With room for
// 256, 255 characters and a NUL fit, so 250 letters are cut to 246. A name is refused when nothing
// of its last component would be left: "a.icc" in 10 bytes leaves 10 - 1 - 9 = 0.
TEST(TemporaryNames, StayInTheDirectoryAndFitTheirRoom) {
  const std::string component(NAME_MAX, 'c');
  const struct {
    std::string name;
    size_t size;
    std::string kept;  // the part of the name before "~XXXX.tmp"; empty: refused
  } cases[] = {
      {"a.icc", 256, "a.icc"},
      {"dir\\a.icc", 256, "dir\\a.icc"},
      {std::string(250, 'n'), 256, std::string(246, 'n')},
      {"d/" + std::string(250, 'n'), 256, "d/" + std::string(244, 'n')},
      {std::string(246, 'd') + "/x", 256, ""},
      {"dir/", 256, ""},
      {"a.icc", 10, ""},
      // Within a long path, the last component keeps to NAME_MAX.
      {"/tmp/" + component, PATH_MAX, "/tmp/" + component.substr(0, NAME_MAX - 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    char out[PATH_MAX];
    // Filled with a non-zero byte, so the ending NUL has to come from the call.
    std::memset(out, 'x', sizeof out);
    const bool made = FormatTemporaryName(c.name.data(), c.name.size(), 0x1ABCD, out, c.size);
    ASSERT_EQ(made, !c.kept.empty());
    if (!made) continue;
    EXPECT_EQ(std::string(out), c.kept + "~ABCD.tmp");
    EXPECT_LT(std::strlen(out), c.size);
  }
}

TEST(FileReplacement, TheNewFileStaysBesideTheTargetUntilItIsCommitted) {
  orx::test::TempDir dir;
  ASSERT_EQ(mkdir(dir.File("real").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("links").c_str(), 0700), 0);
  const orx::test::Bytes old(5000, 1);
  const orx::test::Bytes next(7000, 2);
  ASSERT_TRUE(orx::test::WriteFileBytes(dir.File("real/a.icc"), old));
  ASSERT_EQ(symlink("../real/a.icc", dir.File("links/a.icc").c_str()), 0);
  // The uncommitted pass comes first: it must leave the old bytes, which the second pass expects
  // to find.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    {
      FileReplacement replacement;
      ASSERT_TRUE(replacement.Begin(dir.File("links/a.icc").c_str()));
      ASSERT_TRUE(replacement.Write(next.data(), next.size()));
      // Beside the file the link names, so that the rename stays on its file system.
      EXPECT_EQ(Listing(dir.File("real")).size(), 2u);
      EXPECT_EQ(Listing(dir.File("links")), std::set<std::string>{"a.icc"});
      EXPECT_EQ(orx::test::ReadFileBytes(dir.File("real/a.icc")), old);
      if (commit) {
        EXPECT_TRUE(replacement.Commit());
      }
    }
    EXPECT_EQ(Listing(dir.File("real")), std::set<std::string>{"a.icc"});
    EXPECT_EQ(orx::test::ReadFileBytes(dir.File("links/a.icc")), commit ? next : old);
  }
  // The rename must replace the file behind the link, not the link.
  EXPECT_EQ(std::filesystem::read_symlink(dir.File("links/a.icc")), "../real/a.icc");
}

// The mode is compared with that of a file fopen makes in the same directory, so the test holds
// under whatever umask it runs.
TEST(FileReplacement, ANewFileGetsTheModeAFileMadeByFopenGets) {
  orx::test::TempDir dir;
  std::FILE* made = std::fopen(dir.File("fopen.icc").c_str(), "wb");
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  struct stat expected {};
  ASSERT_EQ(stat(dir.File("fopen.icc").c_str(), &expected), 0);
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(dir.File("new.icc").c_str()));
  ASSERT_TRUE(replacement.Write("abcd", 4));
  ASSERT_TRUE(replacement.Commit());
  struct stat info {};
  ASSERT_EQ(stat(dir.File("new.icc").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, expected.st_mode & 07777);
}

}  // namespace
