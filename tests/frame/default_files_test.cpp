#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/context.h"
#include "support/test_alloc.h"

extern "C" int OrxCApiCheck(void);

using namespace orx;

namespace {

ProfileLocation FileLocation(const std::string& name, uint32_t kind = ORX_LOCATION_FILE) {
  ProfileLocation location{};
  location.kind = kind;
  std::strncpy(location.u.name, name.c_str(), sizeof location.u.name - 1);
  return location;
}

std::string TempName(const char* tag) {
  return ::testing::TempDir() + "orx_default_files_" + tag + "_" + std::to_string(getpid());
}

}  // namespace

TEST(CInterface, CompilesAndRunsAsC) { EXPECT_EQ(OrxCApiCheck(), 0); }

TEST(DefaultFiles, WriteReadSeekTellRoundTrip) {
  test::TestContext context;
  ProfileLocation location = FileLocation(TempName("rw"));
  void* out = context->openFile(context, nullptr, &location, "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(context.liveBlocks(), 1u);  // the handle comes from the context
  const char data[] = "0123456789";
  EXPECT_EQ(context->writeFile(context, nullptr, data, 2, 5, out), 5u);
  EXPECT_EQ(context->closeFile(context, nullptr, out), 0);
  EXPECT_EQ(context.liveBlocks(), 0u);

  void* in = context->openFile(context, nullptr, &location, "rb");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(context->seekFile(context, nullptr, in, 0, SEEK_END), 0);
  EXPECT_EQ(context->tellFile(context, nullptr, in), 10);
  EXPECT_EQ(context->seekFile(context, nullptr, in, 4, SEEK_SET), 0);
  char buffer[8] = {};
  EXPECT_EQ(context->readFile(context, nullptr, buffer, 3, 2, in), 2u);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(context->readFile(context, nullptr, buffer, 1, 4, in), 0u);
  EXPECT_EQ(context->closeFile(context, nullptr, in), 0);

  EXPECT_EQ(context->deleteFile(context, nullptr, &location), 0);
  EXPECT_EQ(context->openFile(context, nullptr, &location, "rb"), nullptr);
  EXPECT_EQ(context->deleteFile(context, nullptr, &location), -1);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(DefaultFiles, ServeOnlyKindZero) {
  test::TestContext context;
  const std::string name = TempName("kinds");
  ProfileLocation file = FileLocation(name);
  void* stream = context->openFile(context, nullptr, &file, "wb");
  ASSERT_NE(stream, nullptr);
  context->closeFile(context, nullptr, stream);
  for (uint32_t kind : {1u, 3u, 4u, 5u, 6u, 99u}) {
    SCOPED_TRACE(kind);
    ProfileLocation other = FileLocation(name, kind);
    EXPECT_EQ(context->openFile(context, nullptr, &other, "rb"), nullptr);
    EXPECT_EQ(context->deleteFile(context, nullptr, &other), -1);
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
  EXPECT_EQ(context->deleteFile(context, nullptr, &file), 0);
}

TEST(DefaultFiles, NameFieldWithoutTerminatorIsRefused) {
  test::TestContext context;
  ProfileLocation location{};
  std::memset(location.u.name, 'a', sizeof location.u.name);
  EXPECT_EQ(context->openFile(context, nullptr, &location, "wb"), nullptr);
  EXPECT_EQ(context->deleteFile(context, nullptr, &location), -1);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(DefaultFiles, BackslashesBecomeSlashes) {
  test::TestContext context;
  std::string name = TempName("slash");
  std::string windowsForm = name;
  for (char& c : windowsForm) {
    if (c == '/') c = '\\';
  }
  ProfileLocation location = FileLocation(windowsForm);
  void* stream = context->openFile(context, nullptr, &location, "wb");
  ASSERT_NE(stream, nullptr);
  context->closeFile(context, nullptr, stream);
  EXPECT_EQ(access(name.c_str(), F_OK), 0);
  EXPECT_EQ(context->deleteFile(context, nullptr, &location), 0);
}

TEST(DefaultFiles, FailedOpenLeavesNothingAllocated) {
  test::TestContext context;
  ProfileLocation missing = FileLocation("/nonexistent-dir/orx/profile.icc");
  EXPECT_EQ(context->openFile(context, nullptr, &missing, "rb"), nullptr);
  EXPECT_EQ(context.liveBlocks(), 0u);
  ProfileLocation location = FileLocation(TempName("alloc"));
  context.allocator().FailAt(1);
  EXPECT_EQ(context->openFile(context, nullptr, &location, "wb"), nullptr);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(DefaultFiles, ClosedOrNullHandles) {
  test::TestContext context;
  char buffer[4];
  EXPECT_EQ(context->closeFile(context, nullptr, nullptr), -1);
  EXPECT_EQ(context->readFile(context, nullptr, buffer, 1, 4, nullptr), 0u);
  EXPECT_EQ(context->writeFile(context, nullptr, buffer, 1, 4, nullptr), 0u);
  EXPECT_EQ(context->seekFile(context, nullptr, nullptr, 0, SEEK_SET), -1);
  EXPECT_EQ(context->tellFile(context, nullptr, nullptr), -1);

  auto* closed = static_cast<DefaultFileHandle*>(Allocate(context, sizeof(DefaultFileHandle)));
  closed->openMarker = 0;
  closed->file = nullptr;
  EXPECT_EQ(context->readFile(context, nullptr, buffer, 1, 4, closed), 0u);
  EXPECT_EQ(context->writeFile(context, nullptr, buffer, 1, 4, closed), 0u);
  EXPECT_EQ(context->seekFile(context, nullptr, closed, 0, SEEK_SET), -1);
  EXPECT_EQ(context->tellFile(context, nullptr, closed), -1);
  // A closed handle is still freed by close, which reports -1.
  EXPECT_EQ(context->closeFile(context, nullptr, closed), -1);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(DefaultFiles, FailingFcloseStillFreesHandle) {
  test::TestContext context;
  // A stream whose buffered data cannot be written makes fclose fail.
  ProfileLocation full = FileLocation("/dev/full");
  void* stream = context->openFile(context, nullptr, &full, "wb");
  ASSERT_NE(stream, nullptr);
  const char byte = 'x';
  EXPECT_EQ(context->writeFile(context, nullptr, &byte, 1, 1, stream), 1u);
  EXPECT_NE(context->closeFile(context, nullptr, stream), 0);
  EXPECT_EQ(context.liveBlocks(), 0u);
}
