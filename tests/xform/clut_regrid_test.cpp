// Regridding of lookup tables, checked against multilinear sampling written here in double
// precision.
#include "xform/clut_regrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/context.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

// The 64-bit product leaves room for grids whose point count exceeds 32 bits.
uint64_t Points(const std::vector<uint16_t>& grid) {
  uint64_t points = 1;
  for (uint16_t g : grid) points *= g;
  return points;
}

// Grid point `point` (last input fastest) as a fraction along each input.
std::vector<double> Position(uint64_t point, const std::vector<uint16_t>& grid) {
  std::vector<double> u(grid.size());
  // Peels off the digits of the point number from the last input to the first. On a {7, 3} grid,
  // point 5 gives 5 % 3 = 2, so u[1] = 2 / 2 = 1, and the remaining 1 gives u[0] = 1 / 6.
  for (size_t i = grid.size(); i-- > 0;) {
    // Needs at least two points on each input, since a count of 1 would divide by zero.
    u[i] = double(point % grid[i]) / (grid[i] - 1);
    point /= grid[i];
  }
  return u;
}

// One-byte or two-byte table of `outputs` values per point, filled by f(position, output).
template <typename F>
std::vector<uint8_t> Sample(const std::vector<uint16_t>& grid, uint32_t outputs, uint32_t bytes,
                            F f) {
  const uint64_t points = Points(grid);
  std::vector<uint8_t> table(points * outputs * bytes);
  for (uint64_t p = 0; p < points; ++p) {
    const std::vector<double> u = Position(p, grid);
    for (uint32_t o = 0; o < outputs; ++o) {
      const double v = f(u, o);
      const uint64_t at = p * outputs + o;
      if (bytes == 1) {
        // The cast cuts off the fraction, so f has to round for itself and stay within the range
        // of the value size.
        table[at] = static_cast<uint8_t>(v);
      } else {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(&table[2 * at], &w, 2);
      }
    }
  }
  return table;
}

// The index counts values, not bytes. Two-byte values are copied out with memcpy because the table
// is a plain byte buffer with no promise of alignment.
uint32_t ValueAt(const void* table, uint64_t index, uint32_t bytes) {
  if (bytes == 1) return static_cast<const uint8_t*>(table)[index];
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(table) + 2 * index, 2);
  return v;
}

// Runs one regrid in a context of its own and owns the result. The destructor body releases the
// table before the context member is destroyed, so the allocator is still there to take it back.
struct Regridded {
  TestContext context;
  void* table = nullptr;
  OrxStatus status = ORX_OK;
  Regridded(const std::vector<uint16_t>& oldGrid, const std::vector<uint16_t>& newGrid,
            const void* old, uint32_t outputs, uint32_t bytes)
      : bytesPerValue(bytes) {
    status = RegridClut(context, oldGrid.data(), newGrid.data(), old,
                        static_cast<uint32_t>(oldGrid.size()), outputs, bytes, &table);
  }
  ~Regridded() { Release(context, table); }
  uint32_t operator[](uint64_t index) const { return ValueAt(table, index, bytesPerValue); }
  uint32_t bytesPerValue;
};

}  // namespace

// Multilinear interpolation reproduces a linear function exactly, so direct sampling on the new
// grid is the right answer apart from rounding. Rounding the old values can add up to 0.5 and
// rounding the new ones another 0.5, hence the tolerance of 1.0.
TEST(RegridClut, LinearFunctionsComeBackAsTheirDirectSampling) {
  struct Case {
    std::vector<uint16_t> oldGrid;
    std::vector<uint16_t> newGrid;
    uint32_t outputs;
  };
  const Case cases[] = {
      {{12}, {17}, 1},
      {{7, 3}, {9, 3}, 2},
      {{16, 16, 16}, {17, 17, 17}, 3},
      {{9, 12, 9}, {9, 17, 9}, 3},
      {{6, 5, 7, 4}, {9, 9, 9, 9}, 4},
      {{3, 4, 3, 5, 2}, {9, 9, 9, 9, 9}, 1},
      // A kept 257-point input of a one-byte table has more points than positions: the last
      // two share position 255 and the input still yields exactly 257 points.
      {{257, 12}, {257, 17}, 1},
  };
  for (const Case& c : cases) {
    for (uint32_t bytes : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << c.oldGrid.size() << " inputs, " << bytes << " bytes");
      const double top = bytes == 1 ? 255.0 : 65535.0;
      // A different weight of each input per output, summing to at most 1.
      auto linear = [&](const std::vector<double>& u, uint32_t o) {
        double v = 0, weights = 0;
        for (size_t i = 0; i < u.size(); ++i) {
          // Weights run from 1 to 5 and shift with the output, so swapped inputs or outputs show
          // up: input 2 weighs 3 for output 0 and 5 for output 1.
          const double w = 1.0 + double((i + 2 * o) % 5);
          v += w * u[i];
          weights += w;
        }
        return v / weights * top;
      };
      const std::vector<uint8_t> old =
          Sample(c.oldGrid, c.outputs, bytes, [&](auto& u, uint32_t o) {
            // Rounded here because Sample only truncates; without it the old values could be off
            // by almost 1 and the tolerance would not hold.
            return std::floor(linear(u, o) + 0.5);
          });
      Regridded r(c.oldGrid, c.newGrid, old.data(), c.outputs, bytes);
      ASSERT_EQ(r.status, ORX_OK);
      const uint64_t points = Points(c.newGrid);
      ASSERT_EQ(r.context.allocator().BlockSize(r.table), points * c.outputs * bytes);
      for (uint64_t p = 0; p < points; ++p) {
        const std::vector<double> u = Position(p, c.newGrid);
        for (uint32_t o = 0; o < c.outputs; ++o) {
          ASSERT_NEAR(r[p * c.outputs + o], linear(u, o), 1.0) << "point " << p << " output " << o;
        }
      }
      EXPECT_EQ(r.context.liveBlocks(), 1u) << "only the new table stays";
    }
  }
}

TEST(RegridClut, OldPointsAndCellsOfAThreeInputTable) {
  // Grid 16 to 17: the corners stay, and new point 8 lies halfway between old points 7 and 8.
  const std::vector<uint16_t> g16(3, 16), g17(3, 17);
  const std::vector<uint8_t> old = Sample(g16, 3, 1, [](auto& u, uint32_t o) {
    // Recovers the index along the first input. Rounding matters because u[0] * 15 may come out
    // just below a whole number. The alternating 100 in the next line makes neighbouring points
    // differ widely, so taking the wrong one is noticed.
    const int k = static_cast<int>(std::lround(u[0] * 15));
    return double((k * 37 + o * 11 + (k % 2) * 100 + int(u[1] * 15) * 3) % 256);
  });
  Regridded r(g16, g17, old.data(), 3, 1);
  ASSERT_EQ(r.status, ORX_OK);
  auto oldAt = [&](int i, int j, int k, int o) { return old[((i * 16 + j) * 16 + k) * 3 + o]; };
  auto newAt = [&](int i, int j, int k, int o) { return r[((i * 17 + j) * 17 + k) * 3 + o]; };
  for (int o = 0; o < 3; ++o) {
    EXPECT_EQ(newAt(0, 0, 0, o), oldAt(0, 0, 0, o));
    EXPECT_EQ(newAt(16, 16, 16, o), oldAt(15, 15, 15, o));
    EXPECT_EQ(newAt(16, 0, 16, o), oldAt(15, 0, 15, o));
    // New point 8 is at 8 * 15 / 16 = 7.5 on the old grid. For output 0 the neighbours hold 103
    // and 40, so the middle is 71.5 and the tolerance accepts 71 or 72.
    const double half = (oldAt(7, 0, 0, o) + oldAt(8, 0, 0, o)) / 2.0;
    EXPECT_NEAR(newAt(8, 0, 0, o), half, 0.5) << o;
  }
}

// Going from 5 to 9 points halves each cell, so new point 2k falls exactly on old point k and its
// value must come back unchanged, however uneven the data.
TEST(RegridClut, EvenPointsOfAFourInputTableKeepTheOldValues) {
  const std::vector<uint16_t> g5(4, 5), g9(4, 9);
  for (uint32_t bytes : {1u, 2u}) {
    const std::vector<uint8_t> old = Sample(g5, 2, bytes, [&](auto& u, uint32_t o) {
      double v = o * 7;
      for (double x : u) v = v * 3.1 + std::lround(x * 4) * 13;
      return std::fmod(v, bytes == 1 ? 256.0 : 65536.0);
    });
    Regridded r(g5, g9, old.data(), 2, bytes);
    ASSERT_EQ(r.status, ORX_OK);
    for (uint64_t p = 0; p < 625; ++p) {
      uint64_t q = 0, rest = p;
      uint64_t scale = 1;
      // Turns an old point number into the new one by reading its base-5 digits, doubling them and
      // writing them in base 9. Old point 7 has the digits 1 and 2, which gives 2 * 2 + 1 * 2 * 9
      // = 22.
      for (int i = 0; i < 4; ++i, rest /= 5, scale *= 9) q += (rest % 5) * 2 * scale;
      for (uint32_t o = 0; o < 2; ++o) {
        ASSERT_EQ(r[q * 2 + o], ValueAt(old.data(), p * 2 + o, bytes)) << bytes << " " << p;
      }
    }
  }
}

TEST(RegridClut, RoundsHalvesUpAndKeepsTheTop) {
  // One input, two old points 1000 and 1001 on 16 new points: new point j is 1000 + j/16.
  const uint16_t old[2] = {1000, 1001};
  Regridded r({2}, {17}, old, 1, 2);
  ASSERT_EQ(r.status, ORX_OK);
  EXPECT_EQ(r[7], 1000u);  // 1000.4375
  EXPECT_EQ(r[8], 1001u);  // 1000.5
  EXPECT_EQ(r[16], 1001u);

  // A flat table at the maximum must stay at 255; rounding up must not carry it past the byte
  // range and wrap it to 0.
  const uint8_t top[3] = {255, 255, 255};
  Regridded t({3}, {9}, top, 1, 1);
  ASSERT_EQ(t.status, ORX_OK);
  for (int j = 0; j < 9; ++j) EXPECT_EQ(t[j], 255u) << j;
}

TEST(RegridClut, RefusalsLeaveNothingBehind) {
  TestContext context;
  const uint8_t old[64] = {};
  // A pointer that is not null, so that finding null afterwards proves the call cleared it.
  void* out = reinterpret_cast<void*>(1);
  const uint16_t g9[4] = {9, 9, 9, 9};
  // Comparing this count later shows that the refusals happened before any allocation, which a
  // count of live blocks alone could not tell.
  const uint64_t allocations = context.allocator().allocations();

  // Old counts below 2 have no cell: refused before anything is read or allocated.
  for (uint16_t bad : {uint16_t{0}, uint16_t{1}}) {
    const uint16_t oldGrid[2] = {4, bad};
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(RegridClut(context, oldGrid, g9, old, 2, 1, 1, &out), ORX_ERR_BAD_PROFILE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(context.allocator().allocations(), allocations);

  // 256^4 one-byte values: 2^32 bytes, which a 32-bit size would wrap to 0; and a product
  // beyond 32 bits before the outputs are counted.
  const uint16_t g256[4] = {256, 256, 256, 256};
  const uint16_t g2[4] = {2, 2, 2, 2};
  EXPECT_EQ(RegridClut(context, g2, g256, old, 4, 1, 1, &out), ORX_ERR_NO_MEMORY);
  const uint16_t huge[4] = {65535, 65535, 65535, 3};
  EXPECT_EQ(RegridClut(context, g2, huge, old, 4, 10, 2, &out), ORX_ERR_NO_MEMORY);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(context.allocator().allocations(), allocations);

  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(RegridClut(context, g2, g9, nullptr, 4, 1, 1, &out), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(context.liveBlocks(), 0u);

  // A new count of 0 is no error: the table has no values, yet the call succeeds and returns a
  // pointer that the caller must release.
  const uint16_t empty[4] = {9, 0, 9, 9};
  ASSERT_EQ(RegridClut(context, g2, empty, old, 4, 1, 1, &out), ORX_OK);
  EXPECT_NE(out, nullptr);
  Release(context, out);

  ExpectNoContext([&](Context* none) { return RegridClut(none, g2, g9, old, 4, 1, 1, &out); });
  // Two points on each of four inputs make 16 points, with three outputs each.
  const uint16_t old16[16 * 3] = {};
  ExpectCleanUnderAllocationFailures(context, [&](Context* c) {
    void* table = nullptr;
    const OrxStatus status = RegridClut(c, g2, g9, old16, 4, 3, 2, &table);
    if (status != ORX_OK) {
      EXPECT_EQ(table, nullptr);
    }
    Release(c, table);
    return status;
  });
}
