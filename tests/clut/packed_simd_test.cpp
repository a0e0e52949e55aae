// The vector bodies of codes 52, 45, 47, 43 and 108, each forced in turn against the scalar
// kernel of its stage: random tables and pixels, every input of 17-point 3-input tables, and
// the choice of body from the processor.
#include <gtest/gtest.h>

#include <cstring>

#include "clut/clut_simd.h"
#include "packed_test_support.h"

using namespace orx;
using namespace orx::test;

namespace {

// Pairs one kernel with the table shape it is tried on. The three function pointers go straight to
// PackedStage, and inputs, outputs and grid shape the random table, so a row must name a prepare,
// apply and dispose that belong together.
struct BodyCase {
  const char* name;
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
  unsigned inputs;
  unsigned outputs;
  unsigned grid;
  bool slots;  // 8-byte slot records (code 52), else 4-byte packed records
};

// The exhaustive test picks rows 1, 3, 4 and 6 by index and builds 3-input, 17-point tables for
// them. Inserting or reordering rows silently changes which kernels get that run.
const BodyCase kBodyCases[] = {
    {"52 on 9 points", PrepareClut8In3Mmx, ApplyClut8In3Out3Mmx, DisposeClut8In3, 3, 3, 9, true},
    {"52 on 17 points", PrepareClut8In3Mmx, ApplyClut8In3Out3Mmx, DisposeClut8In3, 3, 3, 17, true},
    {"52 on 33 points", PrepareClut8In3Mmx, ApplyClut8In3Out3Mmx, DisposeClut8In3, 3, 3, 33, true},
    {"45", PrepareClut8In3, ApplyClut8In3Out3Packed, DisposeClut8In3, 3, 3, 17, false},
    {"47", PrepareClut8In3Mmx, ApplyClut8In3Out3PackedMmx, DisposeClut8In3, 3, 3, 17, false},
    {"43 to 3 on 17 points", PrepareClut8In3, ApplyClut8In3Packed, DisposeClut8In3, 3, 3, 17,
     false},
    {"43 to 4 on 17 points", PrepareClut8In3, ApplyClut8In3Packed, DisposeClut8In3, 3, 4, 17,
     false},
    {"43 to 4 on 33 points", PrepareClut8In3, ApplyClut8In3Packed, DisposeClut8In3, 3, 4, 33,
     false},
    {"43 to 3 on 2 points", PrepareClut8In3, ApplyClut8In3Packed, DisposeClut8In3, 3, 3, 2, false},
    {"108 to 3 on 9 points", PrepareClut8In4Packed, ApplyClut8In4Packed, DisposeClut8In4, 4, 3, 9,
     false},
    {"108 to 4 on 17 points", PrepareClut8In4Packed, ApplyClut8In4Packed, DisposeClut8In4, 4, 4, 17,
     false},
    {"108 to 3 on 2 points", PrepareClut8In4Packed, ApplyClut8In4Packed, DisposeClut8In4, 4, 3, 2,
     false},
};

// Random records (every byte, high slot bytes included), with tables' corners among them,
// repeats and a flat run.
std::vector<uint8_t> RandomRecords(size_t count, bool slots, std::mt19937& rng) {
  const size_t record = slots ? 8 : 4;
  std::vector<uint8_t> bytes(count * record);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  // Pixel 0 is copied onto pixel 1, 11 onto 12, 22 onto 23 and so on. The bound p + 1 < count
  // keeps the copy inside the buffer, so a count of 1 has no repeat.
  for (size_t p = 0; p + 1 < count; p += 11) {
    std::memcpy(&bytes[(p + 1) * record], &bytes[p * record], record);  // a repeat
  }
  if (count > 3) {
    std::memset(&bytes[2 * record], 0xFF, record);
    std::memset(&bytes[3 * record], 0, record);
  }
  // A flat run longer than a few vector groups, whose pixels differ in byte 0 (slot 0).
  if (count >= 64) {
    // Pixels 20 to 59 take the record of pixel 19, then their own index in byte 0. With 3 inputs
    // that byte is not an input, so the colour stays the same while the records differ; with 4
    // packed inputs it is the first input, and the run becomes a ramp.
    for (size_t p = 20; p < 60; ++p) {
      std::memcpy(&bytes[p * record], &bytes[19 * record], record);
      bytes[p * record] = static_cast<uint8_t>(p);
    }
  }
  return bytes;
}

std::vector<ClutBody> FastBodies() {
  std::vector<ClutBody> bodies = HostBodies();
  // HostBodies puts the scalar body first and never returns an empty list, so erasing the first
  // element is valid and leaves just the vector bodies.
  bodies.erase(bodies.begin());
  return bodies;
}

TEST(PackedBodies, EachBodyGivesTheScalarBytesOnRandomTablesAndPixels) {
  if (FastBodies().empty()) GTEST_SKIP() << "no vector body on this build or processor";
  std::mt19937 rng(30);
  for (const BodyCase& c : kBodyCases) {
    for (int round = 0; round < 3; ++round) {
      const RefClut table = RandomRefClut(c.inputs, c.outputs, c.grid, 255, rng);
      TestContext ctx;
      // The stage is declared after ctx and so destroyed before it, which its destructor needs to
      // dispose of the data through that context.
      PackedStage stage(ctx, c.prepare, c.apply, c.dispose, table);
      ASSERT_EQ(stage.status(), ORX_OK);
      // Counts below, at and above the vector widths, and a whole chunk.
      for (uint16_t count : {1, 2, 7, 8, 9, 10, 16, 17, 31, 1024}) {
        const std::vector<uint8_t> original = RandomRecords(count, c.slots, rng);
        // Apply works in place, so the scalar run and each vector run start from their own copy of
        // the same pixels.
        std::vector<uint8_t> scalar = original;
        ASSERT_TRUE(stage.Force(ClutBody::kScalar));
        ASSERT_EQ(stage.Apply(scalar.data(), count), ORX_OK);
        for (ClutBody body : FastBodies()) {
          SCOPED_TRACE(testing::Message() << c.name << " " << BodyName(body) << " count " << count);
          ASSERT_TRUE(stage.Force(body));
          std::vector<uint8_t> fast = original;
          ASSERT_EQ(stage.Apply(fast.data(), count), ORX_OK);
          // The whole buffers are compared, so a vector body must also leave the bytes that are
          // not outputs exactly as the scalar kernel leaves them.
          ASSERT_EQ(fast, scalar);
        }
      }
    }
  }
}

TEST(PackedBodies, EachBodyGivesTheScalarBytesForEveryInputOfSeventeenPointTables) {
  if (FastBodies().empty()) GTEST_SKIP() << "no vector body on this build or processor";
  std::mt19937 rng(31);
  const BodyCase* cases[] = {&kBodyCases[1], &kBodyCases[3], &kBodyCases[4], &kBodyCases[6]};
  // The chunk has to fit the uint16_t count of Apply and divide 2^24 evenly; 4096 chunks of 4096
  // pixels cover each input once.
  constexpr uint32_t kChunk = 4096;
  for (const BodyCase* c : cases) {
    SCOPED_TRACE(c->name);
    const RefClut table = RandomRefClut(3, c->outputs, 17, 255, rng);
    TestContext ctx;
    PackedStage stage(ctx, c->prepare, c->apply, c->dispose, table);
    ASSERT_EQ(stage.status(), ORX_OK);
    const size_t record = c->slots ? 8 : 4;
    std::vector<uint8_t> original(kChunk * record), scalar, fast;
    for (uint32_t first = 0; first < (1u << 24); first += kChunk) {
      for (uint32_t k = 0; k < kChunk; ++k) {
        const uint32_t v = first + k;
        uint8_t* r = &original[k * record];
        // The 24-bit number is cut into three inputs: 0x123456 gives x = 0x12, y = 0x34 and z =
        // 0x56. Thus z changes at every pixel, and x once in 65536.
        const uint8_t x = static_cast<uint8_t>(v >> 16), y = static_cast<uint8_t>(v >> 8),
                      z = static_cast<uint8_t>(v);
        if (c->slots) {
          // Slot 0 and the high bytes of slots 1 and 3 hold values that are no part of the colour,
          // so a vector body that treats them differently from the scalar kernel shows up in the
          // comparison.
          const uint16_t s[4] = {0x1234, uint16_t(0x5500 | x), y, uint16_t(0xAA00 | z)};
          std::memcpy(r, s, 8);
        } else {
          r[0] = static_cast<uint8_t>(k);
          r[1] = x;
          r[2] = y;
          r[3] = z;
        }
      }
      scalar = original;
      ASSERT_TRUE(stage.Force(ClutBody::kScalar));
      ASSERT_EQ(stage.Apply(scalar.data(), kChunk), ORX_OK);
      for (ClutBody body : FastBodies()) {
        ASSERT_TRUE(stage.Force(body));
        fast = original;
        ASSERT_EQ(stage.Apply(fast.data(), kChunk), ORX_OK);
        // The first mismatch ends the test. Adding the pixel's index within the chunk to the
        // printed number gives the failing input.
        ASSERT_EQ(fast, scalar) << BodyName(body) << " from input " << first;
      }
    }
  }
}

// Force is still expected to return true here, since the body can run on the host even though
// these output counts do not use it.
TEST(PackedBodies, OtherOutputCountsRunTheScalarKernel) {
  // 43 and 108 with 1 and 6 outputs have no vector body: forcing one changes nothing.
  std::mt19937 rng(32);
  for (unsigned inputs : {3u, 4u}) {
    for (unsigned outputs : {1u, 6u}) {
      const RefClut table = RandomRefClut(inputs, outputs, inputs == 3 ? 17 : 9, 255, rng);
      TestContext ctx;
      const PackedFamily& f =
          PackedFamilyOf(inputs == 3 ? StageCode::kClut8In3Packed : StageCode::kClut8In4Packed);
      PackedStage stage(ctx, f, table);
      ASSERT_EQ(stage.status(), ORX_OK);
      // Six outputs grow a 4-byte record to 10 bytes in place, so 40 pixels need 400 bytes
      // although their inputs fill only the first 160. With one output the rest of the buffer must
      // match too.
      std::vector<uint8_t> original = SentinelBuffer(10 * 40);
      ASSERT_TRUE(stage.Force(ClutBody::kScalar));
      std::vector<uint8_t> scalar = original;
      ASSERT_EQ(stage.Apply(scalar.data(), 40), ORX_OK);
      for (ClutBody body : FastBodies()) {
        ASSERT_TRUE(stage.Force(body));
        std::vector<uint8_t> fast = original;
        ASSERT_EQ(stage.Apply(fast.data(), 40), ORX_OK);
        EXPECT_EQ(fast, scalar) << inputs << " to " << outputs << " " << BodyName(body);
      }
    }
  }
}

// ---- The choice of body ----

uint32_t g_leaf1Ecx = 0, g_leaf1Edx = 0, g_leaf7Ebx = 0, g_topLeaf = 0;
uint64_t g_states = 0;
bool Toggles() { return true; }
bool Fixed() { return false; }
// The identification takes plain function pointers, which carry no state, so the made-up answers
// travel through the globals above. The registers are listed as EAX, EBX, ECX, EDX, and leaf 0
// reports the highest leaf in EAX.
platform::CpuIdRegisters Identify(uint32_t leaf) {
  if (leaf == 0) return {g_topLeaf, 0, 0, 0};
  if (leaf == 1) return {0, 0, g_leaf1Ecx, g_leaf1Edx};
  if (leaf == 7) return {0, g_leaf7Ebx, 0, 0};
  return {};
}
uint64_t States() { return g_states; }

TEST(PackedBodies, PrepareChoosesTheBestBodyThatTheProcessorRuns) {
  // SSE2 is read from EDX of leaf 1, the XGETBV and AVX bits from ECX of leaf 1, and AVX2 from EBX
  // of leaf 7.
  constexpr uint32_t kSse2 = 1u << 26, kOsSaves = 1u << 27, kAvx = 1u << 28, kAvx2 = 1u << 5;
  struct Case {
    bool (*toggles)();
    uint32_t top, ecx, edx, ebx;
    uint64_t states;
    ClutBody want;  // on 64-bit x86; every other build runs the scalar body
  };
  // The fourth row grants everything and expects AVX2. Each row after it takes away one condition
  // and must fall back to SSE2. In the states value, 6 means that both SSE and AVX registers are
  // saved, 2 only SSE. The first row shows that with Fixed no reported feature counts.
  const Case cases[] = {
      {&Fixed, 7, kOsSaves | kAvx, kSse2, kAvx2, 6, ClutBody::kScalar},
      {&Toggles, 1, 0, 0, 0, 0, ClutBody::kScalar},
      {&Toggles, 1, 0, kSse2, 0, 0, ClutBody::kSse2},
      {&Toggles, 7, kOsSaves | kAvx, kSse2, kAvx2, 6, ClutBody::kAvx2},
      {&Toggles, 6, kOsSaves | kAvx, kSse2, kAvx2, 6, ClutBody::kSse2},  // no leaf 7
      {&Toggles, 7, kAvx, kSse2, kAvx2, 6, ClutBody::kSse2},             // no XGETBV
      {&Toggles, 7, kOsSaves | kAvx, kSse2, kAvx2, 2, ClutBody::kSse2},  // AVX state not saved
      {&Toggles, 7, kOsSaves, kSse2, kAvx2, 6, ClutBody::kSse2},         // no AVX
      {&Toggles, 7, kOsSaves | kAvx, kSse2, 0, 6, ClutBody::kSse2},      // no AVX2
  };
  for (const Case& c : cases) {
    // The globals must be set before ChooseClutBody is called, as Identify and States read them at
    // that moment.
    g_topLeaf = c.top;
    g_leaf1Ecx = c.ecx;
    g_leaf1Edx = c.edx;
    g_leaf7Ebx = c.ebx;
    g_states = c.states;
    const platform::ProcessorIdentification cpu{c.toggles, &Identify, &States};
#if defined(__x86_64__)
    EXPECT_EQ(ChooseClutBody(cpu), c.want) << &c - cases;
#else
    EXPECT_EQ(ChooseClutBody(cpu), ClutBody::kScalar) << &c - cases;
#endif
  }

  std::mt19937 rng(33);
  TestContext ctx;
  PackedStage stage(ctx, PackedFamilyOf(StageCode::kClut8In3Out3PackedMmx),
                    RandomRefClut(3, 3, 17, 255, rng));
  ASSERT_EQ(stage.status(), ORX_OK);
  // The cast relies on the table having 3 outputs, which matches Clut8Block<3>; another output
  // count here would need another block type.
  EXPECT_EQ(static_cast<const Clut8Block<3>*>(stage.data())->body,
            ChooseClutBody(platform::HostProcessor()));
  // Forcing must be refused when the body is not built or the processor lacks AVX2, so the
  // expected result is worked out from the host and may be either.
  EXPECT_EQ(stage.Force(ClutBody::kAvx2),
            ClutBodyBuilt(ClutBody::kAvx2) && DetectAvx2On(platform::HostProcessor()));
}

}  // namespace
