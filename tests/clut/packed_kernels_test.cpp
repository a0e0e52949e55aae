// Table stages on packed records: which bytes each kernel writes (outputs only, the leading
// zeros of grown records), growth and shrinking of the records, repeats, the caller's pixels
// used in place, and the statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "clut/clut_blocks.h"
#include "packed_test_support.h"

using namespace orx;
using namespace orx::test;

namespace {

// The grids that a collapse samples for each input count (10 inputs: a smaller table).
unsigned GridFor(unsigned inputs) {
  switch (inputs) {
    case 1:
      return 33;
    case 3:
      return 17;
    case 4:
      return 9;
    case 10:
      return 2;
    default:
      return 5;
  }
}

// Inputs with runs of repeats, the corners of the input range and random values.
std::vector<std::vector<uint32_t>> PixelInputs(unsigned inputs, std::mt19937& rng) {
  std::uniform_int_distribution<uint32_t> d(0, 255);
  auto random = [&] {
    std::vector<uint32_t> v(inputs);
    for (uint32_t& x : v) x = d(rng);
    return v;
  };
  const std::vector<uint32_t> zeros(inputs, 0), tops(inputs, 255);
  const std::vector<uint32_t> a = random(), b = random();
  std::vector<std::vector<uint32_t>> list = {a, a, a, b, a, a, zeros, tops, tops, zeros};
  for (int k = 0; k < 13; ++k) list.push_back(random());
  list.push_back(list.back());
  return list;
}

void ExpectBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    if (got[k] != want[k]) {
      ADD_FAILURE() << "byte " << k << " (pixel " << k / 4 << " of 4 bytes, " << k / 10
                    << " of 10): " << int{got[k]} << ", want " << int{want[k]};
      return;
    }
  }
}

TEST(PackedPlacement, OnlyOutputBytesChangeWhateverTheRecordSizes) {
  // n in {1, 3, 4, 6} outputs for 1, 3, 4, 5, 6 and 10 inputs: 4-byte records rewritten in
  // place, grown to 10 bytes, shrunk from 10 bytes and rewritten at 10 bytes. Every byte of the
  // buffer is checked, with guard bytes after the largest extent of the records.
  const StageCode codes[] = {StageCode::kClut8In1Packed,     StageCode::kClut8In3Packed,
                             StageCode::kClut8In3Out3Packed, StageCode::kClut8In3Out3PackedMmx,
                             StageCode::kClut8In4Packed,     StageCode::kClut8In5Packed,
                             StageCode::kClut8In6Packed,     StageCode::kClut8In10Packed};
  std::mt19937 rng(20);
  for (StageCode code : codes) {
    const PackedFamily& f = PackedFamilyOf(code);
    for (unsigned n : {1u, 3u, 4u, 6u}) {
      if (ThreeOutputsOnly(code) && n != 3) continue;
      const RefClut table = RandomRefClut(f.inputs, n, GridFor(f.inputs), 255, rng);
      const auto inputs = PixelInputs(f.inputs, rng);
      const size_t count = inputs.size();
      std::vector<uint8_t> original = SentinelBuffer(count * 10 + 16);
      for (size_t p = 0; p < count; ++p) PutInputs(original, p, f.inputs, inputs[p]);
      const std::vector<uint8_t> want = ExpectedPacked(original, table, inputs);
      TestContext ctx;
      PackedStage stage(ctx, f, table);
      ASSERT_EQ(stage.status(), ORX_OK);
      for (ClutBody body : HostBodies()) {
        SCOPED_TRACE(testing::Message() << f.name << " n " << n << " " << BodyName(body));
        if (f.inputs == 1 || f.inputs == 3 || f.inputs == 4) {
          ASSERT_TRUE(stage.Force(body));
        }
        std::vector<uint8_t> buffer = original;
        ASSERT_EQ(stage.Apply(buffer.data(), static_cast<uint16_t>(count)), ORX_OK);
        ExpectBytes(buffer, want);
      }
    }
  }
}

TEST(PackedPlacement, RepeatsKeepTheirOwnLeadingBytes) {
  // A run of equal inputs whose other bytes differ: each pixel keeps its own byte 0 (and, with
  // one output, its bytes 1 and 2), as a computed pixel does; the 4-input kernel keeps its
  // first input.
  std::mt19937 rng(21);
  struct Case {
    StageCode code;
    unsigned outputs;
  };
  const Case cases[] = {{StageCode::kClut8In3Packed, 1},     {StageCode::kClut8In3Packed, 3},
                        {StageCode::kClut8In3Out3Packed, 3}, {StageCode::kClut8In3Out3PackedMmx, 3},
                        {StageCode::kClut8In1Packed, 1},     {StageCode::kClut8In4Packed, 3}};
  for (const Case& c : cases) {
    const PackedFamily& f = PackedFamilyOf(c.code);
    const RefClut table = RandomRefClut(f.inputs, c.outputs, GridFor(f.inputs), 255, rng);
    TestContext ctx;
    PackedStage stage(ctx, f, table);
    ASSERT_EQ(stage.status(), ORX_OK);
    for (ClutBody body : HostBodies()) {
      SCOPED_TRACE(testing::Message() << f.name << " n " << c.outputs << " " << BodyName(body));
      ASSERT_TRUE(stage.Force(body));
      std::vector<uint8_t> pixels(4 * 5);
      for (size_t p = 0; p < 5; ++p) {
        // Byte 0 is an input of the 4-input kernel, which must leave it as it is.
        pixels[4 * p + 0] = static_cast<uint8_t>(f.inputs == 4 ? 10 : 10 + p);
        pixels[4 * p + 1] = 40;
        pixels[4 * p + 2] = 80;
        pixels[4 * p + 3] = 120;
      }
      const std::vector<uint8_t> before = pixels;
      ASSERT_EQ(stage.Apply(pixels.data(), 5), ORX_OK);
      for (size_t p = 0; p < 5; ++p) {
        for (unsigned k = 0; k < 4 - c.outputs; ++k) {
          EXPECT_EQ(pixels[4 * p + k], before[4 * p + k]) << "pixel " << p << " byte " << k;
        }
        EXPECT_EQ(0,
                  std::memcmp(&pixels[4 * p + 4 - c.outputs], &pixels[4 - c.outputs], c.outputs));
      }
    }
  }
}

TEST(PackedKernels, ThreeOutputKernelsEqualTheGeneralOneOnSeventeenPoints) {
  // Codes 45 and 47 (fixed shift 4) against code 43 (the block's shift) on every byte.
  std::mt19937 rng(22);
  const RefClut table = RandomRefClut(3, 3, 17, 255, rng);
  TestContext ctx;
  PackedStage general(ctx, PackedFamilyOf(StageCode::kClut8In3Packed), table);
  PackedStage out3(ctx, PackedFamilyOf(StageCode::kClut8In3Out3Packed), table);
  PackedStage mmx(ctx, PackedFamilyOf(StageCode::kClut8In3Out3PackedMmx), table);
  ASSERT_EQ(general.status(), ORX_OK);
  ASSERT_EQ(out3.status(), ORX_OK);
  ASSERT_EQ(mmx.status(), ORX_OK);
  ASSERT_TRUE(general.Force(ClutBody::kScalar));
  ASSERT_TRUE(out3.Force(ClutBody::kScalar));
  ASSERT_TRUE(mmx.Force(ClutBody::kScalar));
  std::vector<uint8_t> base(4 * 4096);
  for (uint8_t& b : base) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> a = base, b = base, c = base;
  ASSERT_EQ(general.Apply(a.data(), 4096), ORX_OK);
  ASSERT_EQ(out3.Apply(b.data(), 4096), ORX_OK);
  ASSERT_EQ(mmx.Apply(c.data(), 4096), ORX_OK);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
}

// The in-place path hands a kernel the caller's 4-byte pixels from the first pixel's first
// channel on, so the bytes before it (and after the last pixel) lie outside the caller's
// memory: the buffer here ends there, for the sanitizer to see any access.
TEST(PackedKernels, CallerPixelsAreReadAndWrittenOnlyInTheirChannels) {
  std::mt19937 rng(23);
  struct Case {
    StageCode code;
    unsigned outputs;
  };
  const Case cases[] = {
      {StageCode::kClut8In1Packed, 1},        {StageCode::kClut8In1Packed, 3},
      {StageCode::kClut8In3Packed, 1},        {StageCode::kClut8In3Packed, 3},
      {StageCode::kClut8In3Packed, 4},        {StageCode::kClut8In3Out3Packed, 3},
      {StageCode::kClut8In3Out3PackedMmx, 3}, {StageCode::kClut8In4Packed, 3},
      {StageCode::kClut8In4Packed, 4},
  };
  for (const Case& c : cases) {
    const PackedFamily& f = PackedFamilyOf(c.code);
    const unsigned lead = 4 - std::max(f.inputs, c.outputs);
    const RefClut table = RandomRefClut(f.inputs, c.outputs, GridFor(f.inputs), 255, rng);
    TestContext ctx;
    PackedStage stage(ctx, f, table);
    ASSERT_EQ(stage.status(), ORX_OK);
    for (ClutBody body : HostBodies()) {
      SCOPED_TRACE(testing::Message() << f.name << " n " << c.outputs << " " << BodyName(body));
      ASSERT_TRUE(stage.Force(body));
      for (uint16_t count : {uint16_t{1}, uint16_t{2}, uint16_t{9}, uint16_t{37}}) {
        const auto inputs = PixelInputs(f.inputs, rng);
        std::vector<uint8_t> model = SentinelBuffer(4u * count);
        std::vector<std::vector<uint32_t>> used;
        for (size_t p = 0; p < count; ++p) {
          used.push_back(inputs[p % inputs.size()]);
          PutInputs(model, p, f.inputs, used.back());
        }
        const std::vector<uint8_t> want = ExpectedPacked(model, table, used);
        const size_t size = 4u * count - lead;
        std::unique_ptr<uint8_t[]> caller(new uint8_t[size]);
        std::memcpy(caller.get(), model.data() + lead, size);
        ASSERT_EQ(stage.Apply(caller.get() - lead, count), ORX_OK);
        EXPECT_EQ(0, std::memcmp(caller.get(), want.data() + lead, size)) << count;
      }
    }
  }
}

// ---- Statuses ----

TEST(PackedStatuses, AppliesTestContextDataTablesAndOutputsInOrder) {
  std::mt19937 rng(24);
  for (const PackedFamily& f : kPackedFamilies) {
    SCOPED_TRACE(f.name);
    const unsigned outputs = ThreeOutputsOnly(f.code) ? 3 : 4;
    const RefClut table = RandomRefClut(f.inputs, outputs, f.inputs == 10 ? 2 : 3, 255, rng);
    TestContext ctx;
    PackedStage stage(ctx, f, table);
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<uint8_t> pixels = SentinelBuffer(40);
    const std::vector<uint8_t> before = pixels;
    EXPECT_EQ(f.apply(nullptr, pixels.data(), nullptr, 1), ORX_ERR_NO_CONTEXT);
    EXPECT_EQ(f.apply(ctx, pixels.data(), nullptr, 1), ORX_ERR_NO_XFORM);
    EXPECT_EQ(stage.Apply(pixels.data(), 0), ORX_OK);
    EXPECT_EQ(pixels, before);
    if (f.inputs >= 5) {
      // Each missing table in turn, restored afterwards.
      auto check = [&](auto& block) {
        for (int which = 0; which < 3; ++which) {
          uint8_t* values = block.table;
          uint32_t* node = block.node;
          uint16_t* product = block.product;
          if (which == 0) block.table = nullptr;
          if (which == 1) block.node = nullptr;
          if (which == 2) block.product = nullptr;
          EXPECT_EQ(stage.Apply(pixels.data(), 1), ORX_ERR_MISSING_DATA) << which;
          block.table = values;
          block.node = node;
          block.product = product;
        }
      };
      switch (f.inputs) {
        case 5:
          check(*static_cast<Clut8WideBlock<5>*>(stage.data()));
          break;
        case 6:
          check(*static_cast<Clut8WideBlock<6>*>(stage.data()));
          break;
        case 7:
          check(*static_cast<Clut8WideBlock<7>*>(stage.data()));
          break;
        case 8:
          check(*static_cast<Clut8WideBlock<8>*>(stage.data()));
          break;
        case 9:
          check(*static_cast<Clut8WideBlock<9>*>(stage.data()));
          break;
        default:
          check(*static_cast<Clut8WideBlock<10>*>(stage.data()));
          break;
      }
    } else {
      auto check = [&](auto& block) {
        uint8_t* values = block.table;
        block.table = nullptr;
        EXPECT_EQ(stage.Apply(pixels.data(), 1), ORX_ERR_MISSING_DATA);
        block.table = values;
        uint16_t* product = block.product;
        block.product = nullptr;
        // The MMX block has no product table, and its apply does not ask for one.
        const bool noProduct = f.code == StageCode::kClut8In3Out3PackedMmx;
        EXPECT_EQ(stage.Apply(pixels.data(), 0), noProduct ? ORX_OK : ORX_ERR_MISSING_DATA);
        block.product = product;
      };
      if (f.inputs == 1) check(*static_cast<Clut8Block<1>*>(stage.data()));
      if (f.inputs == 3) check(*static_cast<Clut8Block<3>*>(stage.data()));
      if (f.inputs == 4) check(*static_cast<Clut8Block<4>*>(stage.data()));
    }
    EXPECT_EQ(pixels, before);
  }
}

TEST(PackedStatuses, ThreeOutputKernelsRefuseOtherOutputCounts) {
  std::mt19937 rng(25);
  for (StageCode code : {StageCode::kClut8In3Out3Packed, StageCode::kClut8In3Out3PackedMmx}) {
    const PackedFamily& f = PackedFamilyOf(code);
    SCOPED_TRACE(f.name);
    TestContext ctx;
    PackedStage stage(ctx, f, RandomRefClut(3, 4, 17, 255, rng));
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<uint8_t> pixels = SentinelBuffer(8);
    const std::vector<uint8_t> before = pixels;
    EXPECT_EQ(stage.Apply(pixels.data(), 2), ORX_ERR_UNSUPPORTED_VARIANT);
    EXPECT_EQ(pixels, before);
  }
}

TEST(PackedStatuses, PreparesRefuseOtherInputsAndFreeEverythingOnFailure) {
  std::mt19937 rng(26);
  for (const PackedFamily& f : kPackedFamilies) {
    SCOPED_TRACE(f.name);
    TestContext ctx;
    // Another input count: 1430, nothing kept, the table still the caller's.
    const RefClut wrong = RandomRefClut(f.inputs == 1 ? 3 : 1, 3, 3, 255, rng);
    {
      PackedStage stage(ctx, f, wrong);
      EXPECT_EQ(stage.status(), ORX_ERR_NOT_SUPPORTED);
      EXPECT_EQ(stage.data(), nullptr);
    }
    EXPECT_EQ(ctx.liveBlocks(), 0u);
    const RefClut table = RandomRefClut(f.inputs, 3, f.inputs == 10 ? 2 : 3, 255, rng);
    const uint64_t failures = ExpectCleanUnderAllocationFailures(ctx, [&](Context*) {
      PackedStage stage(ctx, f, table);
      return stage.status();
    });
    EXPECT_GE(failures, 2u);
  }
}

}  // namespace
