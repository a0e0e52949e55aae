// The text buffer: each kind of append against written-out text, counting that measures
// exactly what storing writes, numbers it refuses, and failures remembered once with nothing
// left allocated.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frame/text_buffer.h"
#include "support/test_alloc.h"

namespace orx::test {
namespace {

using Mode = TextBuffer::Mode;
using Appends = std::function<void(TextBuffer&)>;

// A buffer that holds no text has a null data pointer, which must not reach the string
// constructor. The explicit size keeps zero bytes inside the text.
std::string Stored(const TextBuffer& t) {
  return t.data() == nullptr ? std::string() : std::string(t.data(), t.size());
}

// One sequence of appends with the text it must give. The same sequence runs on a storing and on a
// counting buffer, so it must not depend on the mode.
struct Case {
  const char* name;
  Appends appends;
  std::string text;
};

// 0x00 and 0x0F need their leading zero as hex digits, and the zero byte must not end the text
// when written raw.
const uint8_t kBytes[] = {0x00, 0x0F, 0xA5, 0xFF, 0x10};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"text", [](TextBuffer& t) { t.Text("moveto").Char(' ').Text(nullptr).Text("ab\0cd", 5); },
       std::string("moveto ab\0cd", 12)},
      {"integers",
       [](TextBuffer& t) {
         // INT64_MIN has a magnitude one above INT64_MAX, so a writer that simply negated it would
         // overflow.
         t.Int(0).Char(' ').Int(-7).Char(' ').Int(INT64_MIN).Char(' ').Int(INT64_MAX).Char(' ');
         t.UInt(UINT64_MAX).Char(' ').UInt(10);
       },
       "0 -7 -9223372036854775808 9223372036854775807 18446744073709551615 10"},
      {"fixed",
       [](TextBuffer& t) {
         // Halves round away from zero: -1.25 to one place gives -1.3. With no places the decimal
         // point goes too.
         t.Fixed(0.5, 3).Char(' ').Fixed(-1.25, 1).Char(' ').Fixed(2.0, 0).Char(' ');
         // A value that rounds to zero loses its minus sign, so -0.0004 gives 0.000, while 0.9996
         // carries into the whole part and -2.5 goes to -3.
         t.Fixed(-0.0004, 3).Char(' ').Fixed(0.9996, 3).Char(' ').Fixed(-2.5, 0).Char(' ');
         t.Fixed(123456.789012, 6).Char(' ').Fixed(1.0 / 3.0, 9);
       },
       "0.500 -1.3 2 0.000 1.000 -3 123456.789012 0.333333333"},
      {"numbers",
       [](TextBuffer& t) {
         // Number takes the places as a maximum and drops trailing zeros: 2.0 at four places is 2,
         // not 2.0000.
         t.Number(0.5, 4).Char(' ').Number(2.0, 4).Char(' ').Number(-0.125, 4).Char(' ');
         t.Number(-0.00001, 4).Char(' ').Number(0.99999, 4).Char(' ').Number(65535.0, 0);
         // The sum is slightly above 0.3 in binary; rounding to six places gives 0.300000, which
         // shortens to 0.3.
         t.Char(' ').Number(0.1 + 0.2, 6);
       },
       "0.5 2 -0.125 0 1 65535 0.3"},
      {"hex",
       [](TextBuffer& t) { t.Char('<').Hex(kBytes, sizeof kBytes).Hex(nullptr, 0).Char('>'); },
       "<000FA5FF10>"},
      {"raw", [](TextBuffer& t) { t.Raw(kBytes, 3).Raw(nullptr, 0); },
       std::string("\x00\x0F\xA5", 3)},
      {"nothing", [](TextBuffer&) {}, ""},
  };
  return cases;
}

// Long enough to grow the buffer many times, with every kind of append.
void ManyAppends(TextBuffer& t) {
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < 400; ++i) {
    t.Text("/c").Int(i - 200).Char(' ').Fixed(i / 7.0, 4).Char(' ').Number(i / 64.0, 6);
    // The remainder keeps the shift between 0 and 63, the valid range for a 64-bit value, and
    // walks through every power of two.
    t.Char(' ').UInt(uint64_t{1} << (i % 64)).Char('\n');
    // Happens in 8 of the 400 rounds, each adding 600 hex digits from the 300 bytes in one append.
    if (i % 50 == 0) t.Char('<').Hex(bytes.data(), bytes.size()).Text(">\n");
  }
}

TEST(TextBuffer, AppendsAndCountsExactlyWhatItStores) {
  TestContext context;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TextBuffer stored(context);
    c.appends(stored);
    ASSERT_EQ(stored.status(), ORX_OK);
    EXPECT_EQ(Stored(stored), c.text);
    TextBuffer counted(context, Mode::kCount);
    c.appends(counted);
    EXPECT_EQ(counted.status(), ORX_OK);
    EXPECT_EQ(counted.size(), c.text.size());
    EXPECT_EQ(counted.data(), nullptr);
    EXPECT_EQ(counted.Take(), nullptr);
  }
  TextBuffer stored(context);
  TextBuffer counted(context, Mode::kCount);
  // Read after both buffers are constructed, so the comparison covers the counting appends alone.
  const uint64_t allocations = context.allocator().allocations();
  ManyAppends(counted);
  EXPECT_EQ(context.allocator().allocations(), allocations) << "counting allocates nothing";
  ManyAppends(stored);
  ASSERT_TRUE(stored.ok());
  EXPECT_GT(stored.size(), 15000u);
  EXPECT_EQ(counted.size(), stored.size());
  EXPECT_EQ(counted.size(), Stored(stored).size());
}

TEST(TextBuffer, NumbersDoNotFollowTheLocale) {
  const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  const std::string saved = numeric != nullptr ? numeric : "C";
  bool switched = false;
  // These locales write a decimal comma. The first one installed is used; with none, the test
  // still runs in the current locale.
  for (const char* name : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      switched = true;
      break;
    }
  }
  TestContext context;
  TextBuffer t(context);
  t.Fixed(1.5, 2).Char(' ').Number(-0.25, 3);
  // The locale belongs to the whole process, so it is put back before anything is compared.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(Stored(t), "1.50 -0.25");
  if (!switched) GTEST_LOG_(INFO) << "no comma locale installed; checked in the C locale only";
}

TEST(TextBuffer, NumbersItCannotWriteFailItInBothModes) {
  TestContext context;
  // Besides NaN and the infinities, two limits show: 1e10 at nine places scales to 1e19, above the
  // signed 64-bit maximum of about 9.22e18, and ten places are refused even for 1.0, whose scaled
  // value would fit.
  const std::vector<Appends> refused = {
      [](TextBuffer& t) { t.Fixed(std::numeric_limits<double>::quiet_NaN(), 2); },
      [](TextBuffer& t) { t.Number(std::numeric_limits<double>::infinity(), 2); },
      [](TextBuffer& t) { t.Fixed(-std::numeric_limits<double>::infinity(), 0); },
      [](TextBuffer& t) { t.Fixed(1e30, 0); },
      [](TextBuffer& t) { t.Fixed(1e10, 9); },
      [](TextBuffer& t) { t.Fixed(1.0, 10); },
      [](TextBuffer& t) { t.Number(1.0, 10); },
  };
  for (size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(i);
    for (Mode mode : {Mode::kStore, Mode::kCount}) {
      TextBuffer t(context, mode);
      t.Text("ok ");
      refused[i](t);
      t.Text("more");
      EXPECT_EQ(t.status(), ORX_ERR_BAD_ARGUMENT);
      EXPECT_EQ(t.size(), 3u) << "nothing is appended after the failure";
      t.Fail(ORX_ERR_NO_MEMORY);
      EXPECT_EQ(t.status(), ORX_ERR_BAD_ARGUMENT) << "the first failure stays";
    }
  }
  // The largest values that fit still write.
  {
    TextBuffer t(context);
    // Both values scale to 8.9e18, just under the signed 64-bit maximum.
    t.Fixed(8.9e18, 0).Char(' ').Fixed(8.9e9, 9);
    EXPECT_EQ(Stored(t), "8900000000000000000 8900000000.000000000");
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(TextBuffer, AFailedGrowthIsReportedOnceAndLeavesNothing) {
  TestContext context;
  // Each run builds its own buffer, so it starts empty and its destructor has run before the loop
  // looks for leftover blocks.
  const uint64_t failures = ExpectCleanUnderAllocationFailures(context, [](Context* c) {
    TextBuffer t(c);
    ManyAppends(t);
    return t.status();
  });
  EXPECT_GE(failures, 5u);

  // The first allocation succeeds and a later growth fails, so text already stored has to be given
  // up: data and Take both return null.
  context.allocator().FailAt(2);
  {
    TextBuffer t(context);
    ManyAppends(t);
    EXPECT_EQ(t.status(), ORX_ERR_NO_MEMORY);
    EXPECT_EQ(t.data(), nullptr);
    EXPECT_EQ(t.Take(), nullptr);
    t.Fail(ORX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(t.status(), ORX_ERR_NO_MEMORY);
  }
  context.allocator().FailAt(1);
  {
    TextBuffer t(context, Mode::kStore, ORX_ERR_CANNOT_COMPLETE);
    t.Char('x');
    EXPECT_EQ(t.status(), ORX_ERR_CANNOT_COMPLETE) << "the caller's status for a growth";
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(TextBuffer, BothModesStopAt32Bits) {
  TestContext context;
  const char c = 'x';
  TextBuffer counted(context, Mode::kCount);
  // Counting never reads the bytes, so one char can stand behind a length of 4294967294. The added
  // char brings the size to exactly UINT32_MAX, which is still accepted.
  counted.Raw(&c, UINT32_MAX - 1).Char('a');
  EXPECT_TRUE(counted.ok());
  EXPECT_EQ(counted.size(), uint64_t{UINT32_MAX});
  counted.Char('b');
  EXPECT_EQ(counted.status(), ORX_ERR_NO_MEMORY);
  EXPECT_EQ(counted.size(), uint64_t{UINT32_MAX});

  // Refused before anything is allocated or read.
  const uint64_t before = context.allocator().allocations();
  TextBuffer stored(context);
  // 2 + 4294967294 is 4294967296, one past the limit. There is just one byte behind the pointer,
  // so the refusal has to come before any copying.
  stored.Text("ab").Raw(&c, uint64_t{UINT32_MAX} - 1);
  EXPECT_EQ(stored.status(), ORX_ERR_NO_MEMORY);
  // The one allocation is the one for "ab".
  EXPECT_EQ(context.allocator().allocations(), before + 1);
  TextBuffer counted2(context, Mode::kCount);
  counted2.Text("ab").Raw(&c, uint64_t{UINT32_MAX} - 1);
  EXPECT_EQ(counted2.status(), ORX_ERR_NO_MEMORY);
}

TEST(TextBuffer, TheTextCanBeHandedOn) {
  TestContext context;
  char* text = nullptr;
  uint64_t size = 0;
  {
    TextBuffer t(context);
    t.Text("%!PS").Char('\n');
    size = t.size();
    // The block now belongs to the caller: it outlives the buffer and has to be released through
    // the same context.
    text = t.Take();
  }
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, size), "%!PS\n");
  EXPECT_EQ(context.liveBlocks(), 1u);
  ::orx::Release(context, text);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

}  // namespace
}  // namespace orx::test
