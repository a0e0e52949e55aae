// Direct 33-point RGB table stage (code 21) on packed 8-bit pixels.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "appearance_test_util.h"
#include "frame/context.h"
#include "stages/direct_rgb_table.h"

using namespace orx;
using namespace orx::test;
using namespace orx::appearance_test;

namespace {

// The 33 nodes on an axis sit 8 apart, so input 255 falls in cell 31 and its upper neighbour is
// node 32. That last node exists only to close the cell. At three bytes a node the grid takes
// 107811 bytes.
constexpr uint32_t kNodes = 33 * 33 * 33;
using Bytes = std::array<uint8_t, 4>;

// A grid allocated through the context, as the collapse hands it over.
uint8_t* NewGrid(Context* context, uint8_t (*node)(int i, int j, int k, int channel)) {
  // Null goes back to the caller unchanged, because the failing-allocator test below turns it into
  // a status.
  auto* grid = static_cast<uint8_t*>(Allocate(context, kNodes * 3));
  if (grid == nullptr) return nullptr;
  for (int i = 0; i < 33; ++i) {
    for (int j = 0; j < 33; ++j) {
      for (int k = 0; k < 33; ++k) {
        // The first input varies slowest and the channel fastest: node (1, 2, 3), channel 0, is
        // byte ((1 x 33 + 2) x 33 + 3) x 3 = 3474. Expected reads with the same formula, so the
        // two must change together.
        for (int c = 0; c < 3; ++c) grid[((i * 33 + j) * 33 + k) * 3 + c] = node(i, j, k, c);
      }
    }
  }
  return grid;
}

uint8_t IdentityNode(int i, int j, int k, int c) {
  const int index = c == 0 ? i : c == 1 ? j : k;
  // Node 32 would be 256, which wraps to 0 in a byte, so it is held at 255.
  return static_cast<uint8_t>(std::min(255, 8 * index));
}

uint8_t ScrambledNode(int i, int j, int k, int c) {
  // The product i x j x k ties every channel to all three axes, so a read from a wrong neighbour
  // tends to show in the result. Node (0, 0, 0) gives 13, 96 and 179, which the memo test relies
  // on being non-zero.
  return static_cast<uint8_t>((13 + i * 37 + j * 101 + k * 59 + c * 83 + i * j * k) % 256);
}

// Each output along its own axis only, between the nodes that bracket its input, at the
// node below in the other two axes; weights in eighths, rounded.
Bytes Expected(const uint8_t* grid, const Bytes& in) {
  // Byte 0 is no colour and is only copied. A cell is at most 255 / 8 = 31, so stepping one node
  // up stays inside the grid.
  const int cell[3] = {in[1] / 8, in[2] / 8, in[3] / 8};
  Bytes out = in;
  for (int c = 0; c < 3; ++c) {
    int upper[3] = {cell[0], cell[1], cell[2]};
    upper[c] += 1;
    const int below = grid[((cell[0] * 33 + cell[1]) * 33 + cell[2]) * 3 + c];
    const int above = grid[((upper[0] * 33 + upper[1]) * 33 + upper[2]) * 3 + c];
    const int f = in[c + 1] % 8;
    // On the identity grid 250 lies in cell 31 with f = 2: (6 x 248 + 2 x 255 + 4) >> 3 = 2002 >>
    // 3 = 250.
    out[c + 1] = static_cast<uint8_t>(((8 - f) * below + f * above + 4) >> 3);
  }
  return out;
}

class DirectTable {
 public:
  DirectTable(TestContext& context, uint8_t (*node)(int, int, int, int)) : context_(context) {
    // A successful prepare takes the grid over. grid_ is then only borrowed for computing expected
    // values, and the destructor releases it through the dispose alone.
    grid_ = NewGrid(context, node);
    const DirectRgbTableParams params{grid_, 33};
    EXPECT_EQ(PrepareDirectRgbTable(context, &params, &data_), ORX_OK);
  }
  ~DirectTable() { EXPECT_EQ(DisposeDirectRgbTable(context_, data_), ORX_OK); }
  const uint8_t* grid() const { return grid_; }
  // The stage rewrites pixels in place, so the vector comes in by value and the caller's inputs
  // survive for comparison. The count must fit 16 bits; the largest batch here is 2018.
  std::vector<Bytes> Run(std::vector<Bytes> px) const {
    EXPECT_EQ(ApplyDirectRgbTable(context_, px.data(), data_, uint16_t(px.size())), ORX_OK);
    return px;
  }

 private:
  TestContext& context_;
  uint8_t* grid_ = nullptr;
  void* data_ = nullptr;
};

}  // namespace

static_assert(sizeof(Bytes) == sizeof(PackedWorkPixel4));

TEST(DirectRgbTable, IdentityGridAndCases) {
  TestContext context;
  DirectTable table(context, IdentityNode);
  std::vector<Bytes> in;
  // 248 - v is a multiple of 8 as well, so every fraction is 0 and the upper node has no weight.
  for (int v = 0; v < 256; v += 8) in.push_back({0x11, uint8_t(v), uint8_t(248 - v), uint8_t(v)});
  std::vector<Bytes> out = table.Run(in);
  EXPECT_EQ(out, in) << "multiples of 8 read one node each";

  const struct {
    Bytes in, out;
  } cases[] = {
      // 255 on every axis: (node 31 + 7 x node 32 + 4) >> 3 = (248 + 7 x 255 + 4) >> 3.
      {{0, 255, 255, 255}, {0, 254, 254, 254}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{0, 1, 7, 4}, {0, 1, 7, 4}},
      {{0, 250, 3, 129}, {0, 250, 3, 129}},
  };
  for (const auto& c : cases) EXPECT_EQ(table.Run({c.in})[0], c.out);
}

TEST(DirectRgbTable, EachOutputFollowsItsOwnAxis) {
  TestContext context;
  DirectTable table(context, ScrambledNode);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<Bytes> in;
  // These values sit on both sides of cell borders: 7 ends cell 0, 8 starts cell 1, 247 ends cell
  // 30 and 248 starts cell 31.
  for (int a : {0, 7, 8, 247, 248, 255}) {
    for (int b : {0, 8, 255}) in.push_back({0, uint8_t(a), uint8_t(b), uint8_t(255 - a)});
  }
  for (int n = 0; n < 2000; ++n) {
    in.push_back({uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random)),
                  uint8_t(byte(random))});
  }
  const std::vector<Bytes> out = table.Run(in);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(out[i], Expected(table.grid(), in[i])) << "pixel " << i;
  }
  // Within a cell of 8, output 1 ignores inputs 2 and 3.
  const std::vector<Bytes> cell = table.Run({{0, 100, 16, 40}, {0, 100, 23, 47}});
  // 16 and 23 share cell 2, and 40 and 47 share cell 5, so output 1 reads the same two nodes for
  // both pixels.
  EXPECT_EQ(cell[0][1], cell[1][1]);
}

TEST(DirectRgbTable, MemoLeavesTheFourthByteAlone) {
  TestContext context;
  DirectTable table(context, ScrambledNode);
  // A run of equal colours with different alpha bytes: the memo copies colour bytes only.
  std::vector<Bytes> in;
  for (uint8_t alpha = 0; alpha < 6; ++alpha) in.push_back({uint8_t(alpha * 40), 9, 200, 77});
  in.push_back({0xAA, 10, 200, 77});
  // Going back to the first colour after a different one must not return the result of the pixel
  // just before.
  in.push_back({0x55, 9, 200, 77});
  const std::vector<Bytes> out = table.Run(in);
  const Bytes expected = Expected(table.grid(), in[0]);
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(out[i][0], in[i][0]) << "pixel " << i;
    // Pixel 6 has another colour, so the values expected for pixel 0 do not apply to it; only its
    // fourth byte is checked.
    if (i != 6) {
      EXPECT_EQ(out[i][1], expected[1]);
      EXPECT_EQ(out[i][2], expected[2]);
      EXPECT_EQ(out[i][3], expected[3]);
    }
  }
  // The first pixel of a call is always computed, even when it looks like the empty memo.
  ASSERT_NE(Expected(table.grid(), {0, 0, 0, 0})[1], 0);
  EXPECT_EQ(table.Run({{3, 0, 0, 0}})[0], Expected(table.grid(), {3, 0, 0, 0}));
}

TEST(DirectRgbTable, PrepareOwnershipAndFailures) {
  TestContext context;
  uint8_t* grid = NewGrid(context, IdentityNode);
  // Starting from a non-null value makes the null check after the refusal prove that the prepare
  // cleared the pointer.
  void* data = reinterpret_cast<void*>(1);
  DirectRgbTableParams params{grid, 17};
  EXPECT_EQ(PrepareDirectRgbTable(context, &params, &data), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(data, nullptr);
  params = {nullptr, 33};
  EXPECT_EQ(PrepareDirectRgbTable(context, &params, &data), ORX_ERR_MISSING_DATA);
  params = {grid, 33};
  ExpectNoContext(
      [&](Context* none) { return PrepareDirectRgbTable(none, &params, &data); },
      [&] { EXPECT_EQ(context.liveBlocks(), 1u) << "a refused grid stays with the caller"; });
  Release(context, grid);

  // On success the stage owns the grid and frees it; on failure the caller still has it.
  ExpectCleanUnderAllocationFailures(context, [](Context* c) {
    uint8_t* g = NewGrid(c, IdentityNode);
    if (g == nullptr) return OrxStatus(ORX_ERR_NO_MEMORY);
    const DirectRgbTableParams p{g, 33};
    void* d = nullptr;
    const OrxStatus status = PrepareDirectRgbTable(c, &p, &d);
    if (status != ORX_OK) {
      EXPECT_EQ(d, nullptr);
      // The grid must be released here, or each failed run would leave a block behind.
      Release(c, g);
      return status;
    }
    return DisposeDirectRgbTable(c, d);
  });
  EXPECT_EQ(context.liveBlocks(), 0u);

  PackedWorkPixel4 px = {{1, 2, 3, 4}};
  ExpectNoContext([&](Context* none) { return ApplyDirectRgbTable(none, &px, nullptr, 1); });
  EXPECT_EQ(ApplyDirectRgbTable(context, &px, nullptr, 1), ORX_ERR_MISSING_DATA);
  // A refused apply must not have touched the pixel.
  EXPECT_EQ(px.slot[1], 2);
  ExpectNoContext([&](Context* none) { return DisposeDirectRgbTable(none, nullptr); });
}
