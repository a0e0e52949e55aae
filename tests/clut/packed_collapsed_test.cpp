// The vector bodies on the tables that collapses of installed profiles leave (codes 43, 45,
// 47 and 108), and on any 3-input, 3-output slot stage (code 52) of the same pipelines
// uncollapsed: each body forced in turn against the scalar kernel of the same stage.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "clut/clut_simd.h"
#include "packed_test_support.h"
#include "support/collapse_pairs.h"
#include "record/xform.h"
#include "xform/xform_api.h"

using namespace orx;
using namespace orx::test;

namespace {

// The caller skips stages with other codes, because CompareBodies treats a body that cannot be
// forced as a fatal failure.
bool HasVectorBody(StageCode code) {
  switch (code) {
    case StageCode::kClut8In3Packed:
    case StageCode::kClut8In3Out3Packed:
    case StageCode::kClut8In3Out3PackedMmx:
    case StageCode::kClut8In4Packed:
    case StageCode::kClut8In3Out3Mmx:
      return true;
    default:
      return false;
  }
}

// Compares every fast body with the scalar one on the stage at `slot`, over random records
// with repeats and, for 3-input tables, over every input.
void CompareBodies(Context* context, XformRecord* xform, unsigned slot, bool everyInput) {
  void* data = xform->data[slot];
  const StageApplyFn apply = xform->apply[slot];
  // The slot stage holds a pixel in four 16-bit slots, 8 bytes, and the packed stages in 4 bytes.
  const bool slots = xform->code[slot] == StageCode::kClut8In3Out3Mmx;
  const size_t record = slots ? 8 : 4;
  std::mt19937 rng(40 + slot);
  std::vector<ClutBody> bodies = HostBodies();
  // The scalar body stands first in the list and is the reference, so it is taken out of the
  // bodies to compare.
  bodies.erase(bodies.begin());

  auto compare = [&](const std::vector<uint8_t>& original, uint16_t count) {
    std::vector<uint8_t> scalar = original;
    // Forcing changes the block itself and lasts: the previous call left a vector body in place,
    // so the scalar one is forced again before the reference run.
    ASSERT_TRUE(ForceClutBody(data, ClutBody::kScalar));
    ASSERT_EQ(apply(context, scalar.data(), data, count), ORX_OK);
    for (ClutBody body : bodies) {
      ASSERT_TRUE(ForceClutBody(data, body));
      std::vector<uint8_t> fast = original;
      ASSERT_EQ(apply(context, fast.data(), data, count), ORX_OK);
      ASSERT_EQ(fast, scalar) << BodyName(body);
    }
  };

  for (uint16_t count : {uint16_t{1}, uint16_t{13}, uint16_t{1024}}) {
    std::vector<uint8_t> original(count * record);
    for (uint8_t& b : original) b = static_cast<uint8_t>(rng());
    if (slots) {
      // The inputs are 8-bit values, so the high byte of each slot, the odd one in little-endian
      // order, is cleared.
      for (size_t k = 1; k < original.size(); k += 2) original[k] = 0;
    }
    // Pixels 1, 8, 15 and so on become copies of the pixel before them; a count of 1 has no
    // repeat.
    for (size_t p = 1; p < count; p += 7) {
      std::memcpy(&original[p * record], &original[(p - 1) * record], record);
    }
    compare(original, count);
  }
  if (!everyInput) return;
  constexpr uint32_t kChunk = 4096;
  std::vector<uint8_t> original(kChunk * record, 0);
  // All 2^24 input triples pass in 4096 chunks of 4096 pixels.
  for (uint32_t first = 0; first < (1u << 24); first += kChunk) {
    for (uint32_t k = 0; k < kChunk; ++k) {
      const uint32_t v = first + k;
      for (int i = 0; i < 3; ++i) {
        // For v = 0x010203 the inputs are 1, 2 and 3. They go after the leading byte or slot,
        // which stays 0.
        const auto byte = static_cast<uint8_t>(v >> (16 - 8 * i));
        if (slots) {
          original[k * record + 2 + 2 * i] = byte;
        } else {
          original[k * record + 1 + i] = byte;
        }
      }
    }
    compare(original, kChunk);
    // A fatal assertion inside compare leaves the lambda alone, so the loop has to stop itself.
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(PackedCollapsed, EachBodyGivesTheScalarBytesOnTablesCollapsedFromInstalledProfiles) {
  if (HostBodies().size() < 2) GTEST_SKIP() << "no vector body on this build or processor";
  struct Variant {
    uint32_t flags;
    int32_t mmxAllowed;
  };
  const Variant variants[] = {
      {0, -1}, {kXformCollapse, -1}, {kXformCollapse, 0}, {kXformCollapse | kXformDenseGrid, -1}};
  int compared = 0;
  for (const ProfilePair& pair : DebianPairs()) {
    if (!PairInstalled(pair)) GTEST_SKIP() << "profiles not installed";
    for (const Variant& v : variants) {
      SCOPED_TRACE(testing::Message()
                   << pair.name << " flags " << v.flags << " MMX word " << v.mmxAllowed);
      TestContext ctx;
      // The word is set before the transform is created, so that creation already sees it.
      ctx->mmxAllowed = v.mmxAllowed;
      OrxStatus status = ORX_OK;
      XformRecord* xform = CreatePairXform(ctx, pair, v.flags, &status);
      ASSERT_NE(xform, nullptr) << status;
      for (unsigned slot = 0; slot < xform->stageCount; ++slot) {
        if (!HasVectorBody(xform->code[slot])) continue;
        SCOPED_TRACE(testing::Message()
                     << "stage " << slot << " code " << static_cast<int>(xform->code[slot]));
        const ClutTableView view = GetClutStageTable(xform->data[slot], xform->code[slot]);
        // The full sweep is kept to 17-point tables of 3 inputs; with 4 inputs it would take 2^32
        // pixels.
        CompareBodies(ctx, xform, slot, view.inputs == 3 && view.gridPoints == 17);
        ++compared;
      }
      EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
    }
  }
  // At least the collapsed RGB to CMYK, CMYK to RGB and proofing tables.
  EXPECT_GE(compared, 3);
}

}  // namespace
