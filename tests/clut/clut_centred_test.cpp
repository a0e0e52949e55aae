// The 3-input table families with a grid of cell centres: region selection, accuracy against
// the double-precision evaluator, linear tables, placement, statuses and failing allocations.
#include <gtest/gtest.h>

#include <cmath>

#include "clut/clut_blocks.h"
#include "clut_test_support.h"

using namespace orx;
using namespace orx::test;

namespace {

// A grid of g points has g - 1 cells along each axis and one centre per cell, so 17 points give
// 4913 nodes but 4096 centres. Both tables draw from the same range, which makes the centres
// independent of the corners around them.
RefCentredClut RandomCentred(unsigned g, unsigned outputs, uint32_t maxValue, std::mt19937& rng) {
  RefCentredClut t;
  t.gridPoints = g;
  t.outputs = outputs;
  std::uniform_int_distribution<uint32_t> d(0, maxValue);
  t.values.resize(size_t{g} * g * g * outputs);
  t.centres.resize(size_t{g - 1} * (g - 1) * (g - 1) * outputs);
  for (uint32_t& v : t.values) v = d(rng);
  for (uint32_t& v : t.centres) v = d(rng);
  return t;
}

// A prepared stage of either width owning copies of both tables.
class CentredStage {
 public:
  // Allocates both tables from the context and hands them to the prepare. Once that succeeds the
  // block owns them and its dispose frees them; on any failure they are released here, and data_
  // stays null.
  CentredStage(TestContext& context, bool values16, const RefCentredClut& t, unsigned bits,
               unsigned gridLog2 = 0)
      : context_(context), values16_(values16) {
    const size_t width = values16 ? 2 : 1;
    void* table = Copy(t.values, width);
    if (table == nullptr) {
      status_ = ORX_ERR_NO_MEMORY;
      return;
    }
    void* centre = Copy(t.centres, width);
    if (centre == nullptr) {
      // The first copy has no owner yet, so it must go back before leaving, or a failed second
      // allocation would leave a live block.
      Release(context, table);
      status_ = ORX_ERR_NO_MEMORY;
      return;
    }
    if (values16) {
      const ClutStageParams p{
          3,     static_cast<uint16_t>(bits),         static_cast<uint16_t>(t.outputs),
          16,    static_cast<uint16_t>(t.gridPoints), table,
          centre};
      status_ = PrepareClut16In3Centred(context, &p, &data_);
    } else {
      // The 8-bit prepare takes the grid as a power of two. The loop counts the halvings of the
      // cell count: 17 points are 16 cells, halved through 8, 4 and 2 to 1, so k is 4. A non-zero
      // gridLog2 skips this.
      uint32_t k = gridLog2;
      if (k == 0) {
        for (uint32_t s = t.gridPoints - 1; s > 1; s >>= 1) ++k;
      }
      const ClutStageParamsCentred p{3, bits, t.outputs, 8, k, k, table, centre};
      status_ = PrepareClut8In3Centred(context, &p, &data_);
    }
    // A prepare that refuses has not taken the tables over, so they are still this object's to
    // free.
    if (status_ != ORX_OK) {
      Release(context, table);
      Release(context, centre);
    }
  }
  // A null data_ means that the prepare failed or was not reached, and the constructor has already
  // cleaned up. Otherwise the dispose frees the tables along with the block.
  ~CentredStage() {
    if (data_ != nullptr) {
      EXPECT_EQ(Dispose(context_, data_), ORX_OK);
    }
  }
  // A copy would share data_, and both destructors would dispose of the same block.
  CentredStage(const CentredStage&) = delete;
  CentredStage& operator=(const CentredStage&) = delete;

  OrxStatus status() const { return status_; }
  void* data() const { return data_; }
  OrxStatus Apply(std::vector<uint16_t>& slots, uint16_t count) const {
    return values16_ ? ApplyClut16In3Centred(context_, slots.data(), data_, count)
                     : ApplyClut8In3Centred(context_, slots.data(), data_, count);
  }
  // Context and data are arguments, not taken from the members, so that a test can pass null for
  // either.
  OrxStatus Dispose(Context* context, void* data) const {
    return values16_ ? DisposeClut16In3Centred(context, data)
                     : DisposeClut8In3Centred(context, data);
  }

 private:
  // Narrows the 32-bit reference values to the stage's width, so they must already fit it. Returns
  // null when the allocation fails and leaves the reaction to the constructor.
  void* Copy(const std::vector<uint32_t>& v, size_t width) {
    void* out = Allocate(context_, v.size() * width);
    if (out == nullptr) return nullptr;
    for (size_t k = 0; k < v.size(); ++k) {
      if (width == 2) {
        static_cast<uint16_t*>(out)[k] = static_cast<uint16_t>(v[k]);
      } else {
        static_cast<uint8_t*>(out)[k] = static_cast<uint8_t>(v[k]);
      }
    }
    return out;
  }

  // Held by reference and used again in the destructor, so the context has to be declared before
  // the stage and outlive it.
  TestContext& context_;
  bool values16_;
  OrxStatus status_ = ORX_OK;
  void* data_ = nullptr;
};

struct Width {
  bool values16;
  unsigned bits;
  uint32_t maxValue;
};
// The 8-bit tables are run with 8-bit inputs only, the 16-bit ones with both 8 and 11 bits.
constexpr Width kWidths[] = {{false, 8, 0xFF}, {true, 8, 0xFFFF}, {true, 11, 0xFFFF}};

// Take fractions 10, 60, 100 of 128. The x-low face is nearest at 10, so the centre weighs 2 * 10
// = 20 and accounts for 10 on each axis. That leaves 50 in y and 90 in z: w2 = 50 on the corner y
// + z, w1 = 90 - 50 = 40 on the corner z, and w0 = 128 - 20 - 90 = 18 on the base corner.
TEST(ClutCentredRegion, TheNearestFaceAndItsTetrahedronGiveTheWeights) {
  // With 300, 20 and 1 each sum of offsets is different, so a wrong corner cannot give the right
  // number by chance.
  constexpr uint32_t ox = 300, oy = 20, oz = 1;
  struct Case {
    uint32_t f[3];
    uint32_t step;
    ClutCentredRegion r;  // centre, w0, w1, w2, o1, o2, flags
  };
  const Case cases[] = {
      {{10, 60, 100}, 128, {20, 18, 40, 50, oz, oy + oz, 0, 0, 0, 0}},
      {{3, 8, 12}, 16, {6, 1, 4, 5, oz, oy + oz, 0, 0, 0, 0}},
      // The x-low face beats the y-low face at the same distance.
      {{20, 20, 50}, 128, {40, 58, 30, 0, oz, oy + oz, 0, 0, 0, 0}},
      // High faces move the base corner one node up.
      {{120, 60, 70}, 128, {16, 50, 10, 52, oz, oy + oz, 1, 0, 0, 0}},
      {{60, 100, 70}, 128, {56, 30, 10, 32, oz, ox + oz, 0, 1, 0, 0}},
      // A node, a centre, and a point on an edge of the face: vertices of weight 0 read the
      // base corner.
      {{0, 0, 0}, 128, {0, 128, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{64, 64, 64}, 128, {128, 0, 0, 0, oz, oy + oz, 0, 0, 0, 0}},
      {{0, 0, 40}, 128, {0, 88, 40, 0, oz, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f[0] << "," << c.f[1] << "," << c.f[2]);
    const ClutCentredRegion r =
        SelectClut16In3CentredRegion(c.f[0], c.f[1], c.f[2], ox, oy, oz, c.step);
    EXPECT_EQ(r.centreWeight, c.r.centreWeight);
    EXPECT_EQ(r.w0, c.r.w0);
    EXPECT_EQ(r.w1, c.r.w1);
    EXPECT_EQ(r.w2, c.r.w2);
    EXPECT_EQ(r.o1, c.r.o1);
    EXPECT_EQ(r.o2, c.r.o2);
    EXPECT_EQ(r.xFlag, c.r.xFlag);
    EXPECT_EQ(r.yFlag, c.r.yFlag);
    EXPECT_EQ(r.zFlag, c.r.zFlag);
    // The weights have to share out the whole step, 20 + 18 + 40 + 50 = 128 in the first case.
    // Otherwise a flat table would come back brighter or darker.
    EXPECT_EQ(r.centreWeight + r.w0 + r.w1 + r.w2, c.step);
  }
}

// The range is exclusive. Both ends of the diagonal and a point on two outer faces come first
// because random draws would seldom hit them; the rest fills up to 400 pixels.
std::vector<std::vector<uint32_t>> CentredInputs(uint32_t range, std::mt19937& rng) {
  std::vector<std::vector<uint32_t>> in = {
      {0, 0, 0}, {range - 1, range - 1, range - 1}, {range - 1, 0, range / 2}};
  std::uniform_int_distribution<uint32_t> any(0, range - 1);
  while (in.size() < 400) in.push_back({any(rng), any(rng), any(rng)});
  return in;
}

TEST(ClutCentredAccuracy, RandomTablesMatchTheFloorOfTheDoubleEvaluator) {
  std::mt19937 rng(31);
  for (const Width& w : kWidths) {
    // At 8 bits these grids give steps of 32, 16 and 8, at 11 bits 256, 128 and 64.
    for (unsigned g : {9u, 17u, 33u}) {
      for (unsigned outputs : {1u, 3u, 4u, 6u, 10u}) {
        SCOPED_TRACE(testing::Message() << (w.values16 ? "16" : "8") << "-bit values, bits "
                                        << w.bits << " g " << g << " M " << outputs);
        const RefCentredClut table = RandomCentred(g, outputs, w.maxValue, rng);
        TestContext ctx;
        CentredStage stage(ctx, w.values16, table, w.bits);
        ASSERT_EQ(stage.status(), ORX_OK);
        const auto inputs = CentredInputs(1u << w.bits, rng);
        std::vector<uint16_t> slots = InputRecords(inputs, 3);
        ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);
        unsigned bad = 0;
        // Stops once five wrong outputs are reported, so a broken kernel does not flood the log
        // with 400 pixels.
        for (size_t p = 0; p < inputs.size() && bad < 5; ++p) {
          const auto real = EvaluateCentredDouble(table, 1u << w.bits, inputs[p].data());
          for (unsigned m = 0; m < outputs; ++m) {
            const uint16_t got = OutputOf(slots, p, outputs, m);
            // The stage rounds down. The small addend covers the double's own rounding error, so
            // an exact 42 computed as 41.9999999999 is still taken as 42.
            if (got != std::floor(real[m] + 1e-9)) {
              ++bad;
              ADD_FAILURE() << "pixel " << p << " (" << inputs[p][0] << "," << inputs[p][1] << ","
                            << inputs[p][2] << ") output " << m << ": stage " << got << ", double "
                            << real[m];
            }
          }
        }
      }
    }
  }
}

TEST(ClutCentredAccuracy, LinearTablesComeBackExactlyAndCentresAndCornersExactly) {
  for (const Width& w : kWidths) {
    for (unsigned g : {17u, 33u}) {
      SCOPED_TRACE(testing::Message() << w.values16 << " bits " << w.bits << " g " << g);
      // Output m: T = 2(a i + b j + c k), centres T(base) + a + b + c.
      const uint32_t coef[2][3] = {{1, 2, 4}, {3, 0, 1}};
      // Keeps the largest value within its type. The coefficients add up to at most 7, so 17
      // points reach 2 * 7 * 16 = 224 in 8 bits, and 33 points at scale 50 reach 22400 in 16 bits.
      const uint32_t scale = w.values16 ? 50 : 1;
      RefCentredClut t;
      t.gridPoints = g;
      t.outputs = 2;
      for (unsigned i = 0; i < g; ++i) {
        for (unsigned j = 0; j < g; ++j) {
          for (unsigned k = 0; k < g; ++k) {
            for (const auto& c : coef) {
              // The factor 2 makes the centres whole numbers: a centre lies a + b + c above its
              // base corner, half of the 2(a + b + c) between opposite corners.
              t.values.push_back(2 * scale * (c[0] * i + c[1] * j + c[2] * k));
            }
          }
        }
      }
      // Cells are counted by their low corner, so each index stops one short of the last node, in
      // the same order as the nodes.
      for (unsigned i = 0; i + 1 < g; ++i) {
        for (unsigned j = 0; j + 1 < g; ++j) {
          for (unsigned k = 0; k + 1 < g; ++k) {
            for (const auto& c : coef) {
              t.centres.push_back(scale *
                                  (2 * (c[0] * i + c[1] * j + c[2] * k) + c[0] + c[1] + c[2]));
            }
          }
        }
      }
      if (!w.values16 && g == 33) continue;  // 8-bit values stop at 255
      TestContext ctx;
      CentredStage stage(ctx, w.values16, t, w.bits);
      ASSERT_EQ(stage.status(), ORX_OK);
      const uint32_t range = 1u << w.bits;
      const uint32_t step = range / (g - 1);
      std::mt19937 rng(g);
      const auto inputs = CentredInputs(range, rng);
      std::vector<uint16_t> slots = InputRecords(inputs, 3);
      ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);
      for (size_t p = 0; p < inputs.size(); ++p) {
        for (unsigned m = 0; m < 2; ++m) {
          uint64_t sum = 0;
          for (int i = 0; i < 3; ++i) {
            const uint32_t v = inputs[p][i];
            // Here the stretch covers the whole last cell, beyond its first entry, and not just
            // half of it. With step 16 over 256 inputs, 240 stays, 241 counts as 242 and 255 as
            // 256, the last node.
            const uint32_t pos = v <= range - step ? v : v + 1;
            // Sums positions before dividing, so the only rounding is the final one. Input 136 on
            // all axes with step 16 gives 2 * 7 * 136 = 1904 for output 0, and 1904 / 16 = 119,
            // the centre value 2 * 7 * 8 + 7.
            sum += uint64_t{2} * scale * coef[m][i] * pos;
          }
          ASSERT_EQ(OutputOf(slots, p, 2, m), sum / step) << "pixel " << p;
        }
      }
    }
  }
  // The cell (8, 8, 8) of a 17-point grid is centred on input 136 (8-bit) and 1088 (11-bit).
  std::mt19937 rng(4);
  for (const Width& w : kWidths) {
    const RefCentredClut table = RandomCentred(17, 3, w.maxValue, rng);
    TestContext ctx;
    CentredStage stage(ctx, w.values16, table, w.bits);
    ASSERT_EQ(stage.status(), ORX_OK);
    // Node 8 plus half a step: 8 * 16 + 8 = 136 and 8 * 128 + 64 = 1088.
    const uint32_t mid = w.bits == 8 ? 136 : 1088;
    const uint32_t top = (1u << w.bits) - 1;
    std::vector<uint16_t> slots = InputRecords({{mid, mid, mid}, {top, top, top}, {0, 0, 0}}, 3);
    ASSERT_EQ(stage.Apply(slots, 3), ORX_OK);
    // Centres are indexed with 16 cells per axis, not 17 nodes, which makes this cell 2184. The
    // node index of the top corner below uses 17.
    const size_t centre = (8 * 16 + 8) * 16 + 8;
    for (unsigned m = 0; m < 3; ++m) {
      EXPECT_EQ(OutputOf(slots, 0, 3, m), table.centres[centre * 3 + m]);
      EXPECT_EQ(OutputOf(slots, 1, 3, m), table.values[(17 * 17 * 17 - 1) * 3 + m]);
      EXPECT_EQ(OutputOf(slots, 2, 3, m), table.values[m]);
    }
  }
}

TEST(ClutCentredPlacement, OutputsRightAlignedSpareSlotsKeptGrownRecordsZeroed) {
  constexpr uint16_t kSentinel = 0xBEEF;
  for (const Width& w : kWidths) {
    for (unsigned outputs : {1u, 3u, 4u, 6u, 10u}) {
      SCOPED_TRACE(testing::Message() << w.values16 << " bits " << w.bits << " M " << outputs);
      std::mt19937 rng(outputs);
      const RefCentredClut table = RandomCentred(17, outputs, w.maxValue, rng);
      TestContext ctx;
      CentredStage stage(ctx, w.values16, table, w.bits);
      ASSERT_EQ(stage.status(), ORX_OK);
      // The last two pixels are equal, so a repeated input is checked for placement as well.
      const std::vector<std::vector<uint32_t>> in = {{1, 2, 3}, {100, 50, 25}, {100, 50, 25}};
      std::vector<uint16_t> slots = InputRecords(in, 3, kSentinel);
      slots.resize(slots.size() + 8, kSentinel);
      const std::vector<uint16_t> before = slots;
      ASSERT_EQ(stage.Apply(slots, 3), ORX_OK);
      const unsigned record = outputs >= 5 ? 10 : 4;
      for (size_t p = 0; p < 3; ++p) {
        const auto real = EvaluateCentredDouble(table, 1u << w.bits, in[p].data());
        for (unsigned m = 0; m < outputs; ++m) {
          EXPECT_EQ(OutputOf(slots, p, outputs, m), std::floor(real[m] + 1e-9));
        }
        for (unsigned j = 0; j < record - outputs; ++j) {
          // A 4-slot record stays where it was, so its spare slots can be compared with the old
          // buffer. A 10-slot record covers slots that belonged to other pixels, and those must
          // read 0.
          EXPECT_EQ(slots[p * record + j], record == 10 ? 0 : before[p * 4 + j]) << p << " " << j;
        }
      }
      // Three pixels of 10 slots end at slot 30, the furthest a stage may write.
      for (size_t k = 30; k < slots.size(); ++k) EXPECT_EQ(slots[k], kSentinel) << k;
    }
  }
}

TEST(ClutCentredStatus, PreparesRefuseWhatTheyDoNotServe) {
  struct Case16 {
    uint16_t inputs, bits, outputs, grid;
    OrxStatus status;
  };
  const Case16 cases16[] = {
      {4, 11, 3, 17, ORX_ERR_NOT_SUPPORTED},
      {2, 11, 3, 17, ORX_ERR_NOT_SUPPORTED},
      {3, 11, 3, 5, ORX_ERR_GRID_TOO_COARSE},
      {3, 11, 3, 65, ORX_ERR_NOT_SUPPORTED},
      {3, 11, 3, 1, ORX_ERR_NOT_SUPPORTED},
      {3, 11, 3, 0, ORX_ERR_NOT_SUPPORTED},
      {3, 11, 3, 7, ORX_ERR_NOT_SUPPORTED},
      {3, 11, 3, 25, ORX_ERR_NOT_SUPPORTED},
      {3, 12, 3, 17, ORX_ERR_NOT_SUPPORTED},
      {3, 11, 0, 17, ORX_ERR_NOT_SUPPORTED},
      {3, 11, 11, 17, ORX_ERR_NOT_SUPPORTED},
      {3, 11, 3, 9, ORX_OK},
      {3, 11, 3, 33, ORX_OK},
      {3, 8, 3, 33, ORX_OK},
      {3, 0x0308, 3, 17, ORX_OK},  // only the low byte of the input bits counts
  };
  for (const Case16& c : cases16) {
    SCOPED_TRACE(testing::Message() << "16-bit inputs " << c.inputs << " bits " << c.bits << " M "
                                    << c.outputs << " g " << c.grid);
    TestContext ctx;
    // One local value stands for both tables, as these cases look at the statuses and the block
    // and do not apply the stage.
    uint16_t table = 0;
    const ClutStageParams p{c.inputs, c.bits, c.outputs, 16, c.grid, &table, &table};
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(PrepareClut16In3Centred(ctx, &p, &data), c.status);
    if (c.status != ORX_OK) {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    } else {
      // Both pointers must be cleared before the dispose, which would otherwise try to free a
      // local variable through the context.
      auto* b = static_cast<Clut16CentredBlock*>(data);
      b->table = b->centre = nullptr;  // not the context's
      EXPECT_EQ(DisposeClut16In3Centred(ctx, data), ORX_OK);
    }
  }
  struct Case8 {
    uint32_t inputs, bits, outputs, k;
    OrxStatus status;
    uint64_t records;
  };
  const Case8 cases8[] = {
      {4, 8, 3, 4, ORX_ERR_NOT_SUPPORTED, 0},
      {3, 9, 3, 4, ORX_ERR_NOT_SUPPORTED, 0},
      {3, 8, 3, 2, ORX_ERR_GRID_TOO_COARSE, 0},
      {3, 8, 3, 6, ORX_ERR_NOT_SUPPORTED, 0},
      {3, 7, 3, 4, ORX_ERR_NOT_SUPPORTED, 0},
      {3, 8, 0, 4, ORX_ERR_NOT_SUPPORTED, 0},
      {3, 8, 3, 4, ORX_OK, 4096},
      {3, 8, 3, 5, ORX_OK, 512},
      {3, 8, 3, 3, ORX_OK, 32768},
  };
  for (const Case8& c : cases8) {
    SCOPED_TRACE(testing::Message() << "8-bit inputs " << c.inputs << " bits " << c.bits << " M "
                                    << c.outputs << " k " << c.k);
    TestContext ctx;
    uint8_t table = 0;
    const ClutStageParamsCentred p{c.inputs, c.bits, c.outputs, 8, c.k, c.k, &table, &table};
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(PrepareClut8In3Centred(ctx, &p, &data), c.status);
    if (c.status != ORX_OK) {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    } else {
      auto* b = static_cast<Clut8CentredBlock*>(data);
      // The step cubed is the number of fraction triples within a cell. For k = 4 the step is 256
      // / 16 = 16 and the count 4096; a finer grid has smaller cells and fewer triples.
      EXPECT_EQ(uint64_t{b->step} * b->step * b->step, c.records);
      b->table = b->centre = nullptr;
      EXPECT_EQ(DisposeClut8In3Centred(ctx, data), ORX_OK);
    }
  }
  TestContext ctx;
  void* data = reinterpret_cast<void*>(1);
  const ClutStageParams p16{};
  EXPECT_EQ(PrepareClut16In3Centred(nullptr, &p16, &data), ORX_ERR_NO_CONTEXT);
  // The 16-bit prepare clears the out-parameter even without a context, unlike the prepares of the
  // families without centres, which leave it alone.
  EXPECT_EQ(data, nullptr);
  data = reinterpret_cast<void*>(1);
  const ClutStageParamsCentred p8{};
  EXPECT_EQ(PrepareClut8In3Centred(nullptr, &p8, &data), ORX_ERR_NO_CONTEXT);
}

TEST(ClutCentredStatus, ApplyAndDisposeTestContextDataAndTables) {
  std::mt19937 rng(8);
  // One width for each of the two block types; the 8-bit-input variant of the 16-bit block has the
  // same pointers.
  for (const Width& w : {kWidths[0], kWidths[2]}) {
    SCOPED_TRACE(w.values16);
    TestContext ctx;
    CentredStage stage(ctx, w.values16, RandomCentred(17, 3, w.maxValue, rng), w.bits);
    ASSERT_EQ(stage.status(), ORX_OK);
    const StageApplyFn apply = w.values16 ? ApplyClut16In3Centred : ApplyClut8In3Centred;
    std::vector<uint16_t> slots(4, 7);
    EXPECT_EQ(apply(nullptr, slots.data(), stage.data(), 1), ORX_ERR_NO_CONTEXT);
    EXPECT_EQ(apply(ctx, slots.data(), nullptr, 1), ORX_ERR_MISSING_DATA);
    EXPECT_EQ(apply(ctx, slots.data(), stage.data(), 0), ORX_OK);
    std::vector<void**> pointers;
    if (w.values16) {
      auto* b = static_cast<Clut16CentredBlock*>(stage.data());
      pointers = {reinterpret_cast<void**>(&b->table), reinterpret_cast<void**>(&b->centre),
                  reinterpret_cast<void**>(&b->split)};
    } else {
      auto* b = static_cast<Clut8CentredBlock*>(stage.data());
      pointers = {reinterpret_cast<void**>(&b->table), reinterpret_cast<void**>(&b->centre),
                  reinterpret_cast<void**>(&b->region), reinterpret_cast<void**>(&b->product)};
    }
    for (void** pointer : pointers) {
      // Each pointer is restored before the next is tried, so one missing table at a time causes
      // the error and the stage can still free them all.
      void* kept = *pointer;
      *pointer = nullptr;
      EXPECT_EQ(apply(ctx, slots.data(), stage.data(), 1), ORX_ERR_MISSING_DATA);
      *pointer = kept;
    }
    EXPECT_EQ(slots, std::vector<uint16_t>(4, 7));
    EXPECT_EQ(stage.Dispose(nullptr, stage.data()), ORX_ERR_NO_CONTEXT);
    // The two widths answer differently: with null data the 16-bit dispose reports an error, while
    // the 8-bit one has nothing to do and succeeds.
    EXPECT_EQ(stage.Dispose(ctx, nullptr), w.values16 ? ORX_ERR_MISSING_DATA : ORX_OK);
    // The code passed belongs to another kind of stage, so a correct view can only have come from
    // the block itself.
    const ClutTableView view = GetClutStageTable(stage.data(), StageCode::kRgbToHls);
    EXPECT_NE(view.table, nullptr);
    EXPECT_EQ(view.gridPoints, 17);
    EXPECT_EQ(view.inputs, 3);
    EXPECT_EQ(view.outputs, 3);
    EXPECT_EQ(view.valueBits, w.values16 ? 16 : 8);
  }
}

TEST(ClutCentredStatus, EveryAllocationOfEveryPrepareMayFailCleanly) {
  std::mt19937 rng(9);
  for (const Width& w : kWidths) {
    SCOPED_TRACE(testing::Message() << w.values16 << " bits " << w.bits);
    TestContext ctx;
    const RefCentredClut table = RandomCentred(17, 3, w.maxValue, rng);
    const uint64_t failures = ExpectCleanUnderAllocationFailures(ctx, [&](Context*) {
      // The stage is destroyed as the lambda returns, so each attempt gives back what it allocated
      // before the next one begins.
      CentredStage stage(ctx, w.values16, table, w.bits);
      return stage.status();
    });
    // Both tables, then the split table and the block, or the block, regions and products.
    EXPECT_EQ(failures, w.values16 ? 4u : 5u);
  }
}

}  // namespace
