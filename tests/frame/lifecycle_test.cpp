#include <gtest/gtest.h>

#include <cstring>

#include "frame/context.h"
#include "support/test_alloc.h"

using namespace orx;

namespace {

struct CallbackLog {
  int allocs = 0;
  int frees = 0;
};

void* LoggingAlloc(void* userData, uint32_t size) {
  ++static_cast<CallbackLog*>(userData)->allocs;
  return std::malloc(size);
}
void LoggingFree(void* userData, void* block) {
  ++static_cast<CallbackLog*>(userData)->frees;
  std::free(block);
}
int32_t NoTell(Context*, void*, void*) { return -1; }

}  // namespace

TEST(Initialize, ChecksArgumentsInOrder) {
  const uint32_t ok = ORX_INTERFACE_VERSION;
  const uint32_t newer = ORX_INTERFACE_VERSION + 1;
  Context* sentinel = reinterpret_cast<Context*>(0x1234);
  Context* out = sentinel;
  EXPECT_EQ(ORX_Initialize(nullptr, nullptr, &out), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(out, sentinel);
  // The version is judged before the out-parameter is looked at.
  EXPECT_EQ(ORX_Initialize(&newer, nullptr, nullptr), ORX_ERR_INTERFACE_VERSION);
  EXPECT_EQ(ORX_Initialize(&newer, nullptr, &out), ORX_ERR_INTERFACE_VERSION);
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(ORX_Initialize(&ok, nullptr, nullptr), ORX_ERR_BAD_ARGUMENT);

  ASSERT_EQ(ORX_Initialize(&ok, nullptr, &out), ORX_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->allocate, &DefaultAlloc);
  EXPECT_EQ(out->tellFile, &DefaultTellFile);
  EXPECT_EQ(out->memoryUserData, nullptr);
  EXPECT_EQ(out->fileUserData, nullptr);
  EXPECT_EQ(out->mmxAllowed, -1);
  EXPECT_EQ(out->specialKernelsForbidden, 0);
  EXPECT_EQ(out->interfaceVersion, ORX_INTERFACE_VERSION);
  EXPECT_EQ(ORX_Terminate(out), ORX_OK);
}

TEST(Initialize, KeepsCallerVersionWord) {
  const uint32_t old = 0x01060000;
  Context* out = nullptr;
  ASSERT_EQ(ORX_Initialize(&old, nullptr, &out), ORX_OK);
  EXPECT_EQ(out->interfaceVersion, old);
  ORX_Terminate(out);
}

TEST(Initialize, PartialCallbackRecordTakesDefaultsForNullSlots) {
  CallbackLog log;
  ContextCallbacks callbacks{};
  callbacks.memoryUserData = &log;
  callbacks.release = &LoggingFree;  // allocate stays null: the context comes from the heap
  callbacks.fileUserData = &callbacks;
  callbacks.tellFile = &NoTell;
  const uint32_t version = ORX_INTERFACE_VERSION;
  Context* context = nullptr;
  ASSERT_EQ(ORX_Initialize(&version, &callbacks, &context), ORX_OK);
  EXPECT_EQ(context->memoryUserData, &log);
  EXPECT_EQ(context->fileUserData, &callbacks);
  EXPECT_EQ(context->allocate, &DefaultAlloc);
  EXPECT_EQ(context->reallocate, &DefaultRealloc);
  EXPECT_EQ(context->release, &LoggingFree);
  EXPECT_EQ(context->openFile, &DefaultOpenFile);
  EXPECT_EQ(context->closeFile, &DefaultCloseFile);
  EXPECT_EQ(context->deleteFile, &DefaultDeleteFile);
  EXPECT_EQ(context->readFile, &DefaultReadFile);
  EXPECT_EQ(context->writeFile, &DefaultWriteFile);
  EXPECT_EQ(context->seekFile, &DefaultSeekFile);
  EXPECT_EQ(context->tellFile, &NoTell);
  // Terminate releases the block through the context's own free callback.
  EXPECT_EQ(ORX_Terminate(context), ORX_OK);
  EXPECT_EQ(log.frees, 1);
  EXPECT_EQ(log.allocs, 0);
}

TEST(Initialize, AllocatesThroughCallerAndReportsExhaustion) {
  CallbackLog log;
  ContextCallbacks callbacks{};
  callbacks.memoryUserData = &log;
  callbacks.allocate = &LoggingAlloc;
  callbacks.release = &LoggingFree;
  const uint32_t version = ORX_INTERFACE_VERSION;
  Context* context = nullptr;
  ASSERT_EQ(ORX_Initialize(&version, &callbacks, &context), ORX_OK);
  EXPECT_EQ(log.allocs, 1);
  ORX_Terminate(context);
  EXPECT_EQ(log.frees, 1);

  test::TestAllocator allocator;
  ContextCallbacks failing = allocator.Callbacks();
  allocator.FailAt(1);
  context = reinterpret_cast<Context*>(0x1234);
  EXPECT_EQ(ORX_Initialize(&version, &failing, &context), ORX_ERR_NO_MEMORY);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(Terminate, NullContextAndPlainForms) {
  test::ExpectNoContext([&](Context* none) { return ORX_Terminate(none); });
  const uint32_t ok = ORX_INTERFACE_VERSION;
  const uint32_t newer = ORX_INTERFACE_VERSION + 1;
  EXPECT_EQ(ORXInitialize(nullptr), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORXInitialize(&newer), ORX_ERR_INTERFACE_VERSION);
  EXPECT_EQ(ORXInitialize(&ok), ORX_OK);
  Context* before = DefaultContext();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(ORXTerminate(), ORX_OK);
  EXPECT_EQ(DefaultContext(), before);
  LibraryInfo info;
  EXPECT_EQ(ORXGetNOVIXInfo(&info), ORX_OK);  // the default context is still usable
}

TEST(LibraryInfo, FillsVersionNameAndReservedWords) {
  LibraryInfo info;
  std::memset(&info, 0x5C, sizeof info);
  test::TestContext context;
  test::ExpectNoContext([&](Context* none) { return ORX_GetNOVIXInfo(none, &info); });
  EXPECT_EQ(ORX_GetNOVIXInfo(context, nullptr), ORX_ERR_BAD_ARGUMENT);
  ASSERT_EQ(ORX_GetNOVIXInfo(context, &info), ORX_OK);
  EXPECT_EQ(info.interfaceVersion, 0x03010000u);
  EXPECT_EQ(std::memcmp(info.name, "NOVIX\0", 6), 0);
  for (int i = 6; i < 32; ++i) EXPECT_EQ(static_cast<uint8_t>(info.name[i]), 0x5C) << i;
  for (uint32_t word : info.reserved) EXPECT_EQ(word, 0xFFFFFFFFu);

  LibraryInfo plain;
  std::memset(&plain, 0x5C, sizeof plain);
  ASSERT_EQ(ORXGetNOVIXInfo(&plain), ORX_OK);
  EXPECT_EQ(std::memcmp(&plain, &info, sizeof info), 0);
  EXPECT_EQ(ORXGetNOVIXInfo(nullptr), ORX_ERR_BAD_ARGUMENT);
}

// The entry point: attaches count, the last detach ends the default context, and without
// one the plain forms answer 1680. Restores the attach state it found.
TEST(EntryPoint, AttachCountAndDefaultContext) {
  const uint32_t start = AttachCount();
  ASSERT_GE(start, 1u) << "the load-time glue attaches once";
  Context* original = DefaultContext();
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(original->interfaceVersion, ORX_INTERFACE_VERSION);
  EXPECT_EQ(original->allocate, &DefaultAlloc);

  EXPECT_EQ(DllMain(nullptr, kDllProcessAttach, nullptr), 1);
  EXPECT_EQ(AttachCount(), start + 1);
  EXPECT_EQ(DefaultContext(), original);
  EXPECT_EQ(DllMain(nullptr, kDllThreadAttach, nullptr), 1);
  EXPECT_EQ(DllMain(nullptr, kDllThreadDetach, nullptr), 1);
  EXPECT_EQ(AttachCount(), start + 1);
  EXPECT_EQ(DllMain(nullptr, kDllProcessDetach, nullptr), 1);
  EXPECT_EQ(AttachCount(), start);
  EXPECT_EQ(DefaultContext(), original);

  for (uint32_t i = 0; i < start; ++i) EXPECT_EQ(DllMain(nullptr, kDllProcessDetach, nullptr), 1);
  EXPECT_EQ(AttachCount(), 0u);
  EXPECT_EQ(DefaultContext(), nullptr);
  LibraryInfo info;
  EXPECT_EQ(ORXGetNOVIXInfo(&info), ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(ORXActivateDeviceCache(),
            ORX_ERR_NOT_SUPPORTED);  // declared-only forms need no context

  for (uint32_t i = 0; i < start; ++i) EXPECT_EQ(DllMain(nullptr, kDllProcessAttach, nullptr), 1);
  EXPECT_EQ(AttachCount(), start);
  ASSERT_NE(DefaultContext(), nullptr);
  EXPECT_EQ(ORXGetNOVIXInfo(&info), ORX_OK);
}
