// Sampling a transform for a link: grid shapes, axis coordinates, widening and byte order,
// slices against one whole conversion, and the progress the reporter sees.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_link_fixture.h"
#include "export/device_link.h"
#include "frame/context.h"
#include "frame/progress.h"
#include "xform/collapse.h"
#include "record/xform.h"

namespace orx::test {
namespace {

class LinkSampling : public ::testing::Test {
 protected:
  LinkDirectory dir_;
  TestContext ctx_;
};

TEST_F(LinkSampling, GridPointsByInputsMarkerAndDenseFlag) {
  struct Case {
    uint32_t inputs, marker, flags, g;
  };
  for (const Case& c : {Case{3, 1, 0, 17}, Case{3, 1, 32, 33}, Case{1, 0, 0, 33}, Case{3, 0, 0, 33},
                        Case{4, 0, 0, 9}, Case{4, 0, 32, 17}, Case{5, 0, 0, 5}, Case{5, 0, 32, 9},
                        Case{6, 0, 32, 9}, Case{7, 0, 32, 5}, Case{10, 0, 0, 5}}) {
    EXPECT_EQ(LinkGridPoints(c.inputs, c.marker, c.flags), c.g)
        << c.inputs << " " << c.marker << " " << c.flags;
  }
}

// A reporter on the test context that counts the callback's calls.
struct Reports {
  std::vector<int32_t> seen;
  int32_t answer = 0;
  size_t answerAt = 0;  // 1-based; 0 never
  static int32_t Call(int32_t percent, void* self) {
    auto* r = static_cast<Reports*>(self);
    r->seen.push_back(percent);
    return r->seen.size() == r->answerAt ? r->answer : 0;
  }
};

struct Sampled {
  OrxStatus status;
  Bytes grid, centre;
  uint32_t g = 0, inputSpace = 0, outputSpace = 0, total = 0;
};

// Samples a fresh transform of the chain with the 16-bit or the 8-bit sampler, with or
// without a reporter, and copies the grids out.
Sampled Sample(Context* context, const Chain& chain, uint32_t flags, bool sixteen,
               Reports* reports) {
  Xform transform(context,
                  ChainXform(context, chain, std::vector<uint32_t>(chain.count(), 1), flags));
  Sampled out;
  if (transform.get() == nullptr) {
    out.status = ORX_ERR_NO_XFORM;
    return out;
  }
  // Creation keeps flag 32 only with a collapse, which a link never asks for; the sampler
  // reads it from the transform, where the profiles' private words may set it.
  transform->flags |= flags & 32;
  ContextObjectPtr<StepProgressReporter> reporter;
  if (reports != nullptr) {
    reporter = MakeContextObject<StepProgressReporter>(context);
    reporter->SetCallback(&Reports::Call, reports, transform->flags);
  }
  const uint32_t n = transform->inputChannels;
  const uint32_t m = transform->outputChannels;
  void* grid = nullptr;
  void* centre = nullptr;
  if (sixteen) {
    out.status = SampleXformToGrid16(context, transform.get(), reinterpret_cast<uint16_t**>(&grid),
                                     reinterpret_cast<uint16_t**>(&centre), &out.g, &out.inputSpace,
                                     &out.outputSpace, reporter.get());
  } else {
    out.status = SampleXformToGrid8(context, transform.get(), reinterpret_cast<uint8_t**>(&grid),
                                    reinterpret_cast<uint8_t**>(&centre), &out.g, &out.inputSpace,
                                    &out.outputSpace, reporter.get());
  }
  if (reporter) out.total = reporter->total();
  if (out.status == ORX_OK) {
    uint64_t points = 1;
    uint64_t centres = 1;
    for (uint32_t i = 0; i < n; ++i) {
      points *= out.g;
      centres *= out.g - 1;
    }
    const size_t width = sixteen ? 2 : 1;
    out.grid.assign(static_cast<uint8_t*>(grid), static_cast<uint8_t*>(grid) + points * m * width);
    if (centre != nullptr) {
      out.centre.assign(static_cast<uint8_t*>(centre),
                        static_cast<uint8_t*>(centre) + centres * m * width);
    }
  } else {
    EXPECT_EQ(grid, nullptr);
    EXPECT_EQ(centre, nullptr);
  }
  Release(context, grid);
  Release(context, centre);
  return out;
}

TEST_F(LinkSampling, ShapesAndTotalsOfRealChains) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk, kGhostscript + "sgray.icc", kGhostscript + "ps_gray.icc");
  struct Case {
    std::vector<std::string> chain;
    uint32_t flags;
    uint32_t g, points, centres;
  };
  const Case cases[] = {
      {{kLinkSrgb, kLinkCmyk}, 0, 17, 4913, 4096},
      {{kLinkSrgb, kLinkCmyk}, 32, 33, 35937, 32768},
      {{kLinkCmyk, kLinkSrgb}, 0, 9, 6561, 0},
      {{kLinkCmyk, kLinkSrgb}, 32, 17, 83521, 0},
      {{kGhostscript + "sgray.icc", kGhostscript + "ps_gray.icc"}, 0, 33, 33, 0},
  };
  for (const Case& c : cases) {
    for (bool sixteen : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << c.chain[0] << " flags " << c.flags << " 16-bit " << sixteen);
      Chain chain(ctx_, c.chain);
      ASSERT_EQ(chain.status(), ORX_OK);
      Reports reports;
      const Sampled s = Sample(ctx_, chain, c.flags | (sixteen ? 16 : 0), sixteen, &reports);
      ASSERT_EQ(s.status, ORX_OK);
      EXPECT_EQ(s.g, c.g);
      EXPECT_EQ(s.total, c.points + c.centres);
      EXPECT_EQ(s.centre.empty(), c.centres == 0);
      // One report once the total is set, then one per slice: centre slices first.
      EXPECT_EQ(reports.seen.size(), 1 + c.g + (c.centres == 0 ? 0 : c.g - 1));
      EXPECT_EQ(reports.seen.front(), 100);
      EXPECT_EQ(reports.seen.back(), 0);
    }
  }
}

TEST_F(LinkSampling, AxisCoordinatesOfBothGridFillers) {
  struct Case16 {
    uint32_t points, centre, bits;
    std::vector<uint16_t> axis;
  };
  auto run = [](uint32_t first, uint32_t step, uint32_t count, uint32_t top) {
    std::vector<uint16_t> v;
    for (uint32_t k = 0; k < count; ++k)
      v.push_back(static_cast<uint16_t>(std::min(first + k * step, top)));
    return v;
  };
  for (const Case16& c :
       {Case16{17, 0, 8, run(0, 16, 17, 255)}, Case16{16, 1, 8, run(8, 16, 16, 255)},
        Case16{33, 0, 11, run(0, 64, 33, 2047)}, Case16{32, 1, 11, run(32, 64, 32, 2047)},
        Case16{17, 0, 11, run(0, 128, 17, 2047)}}) {
    SCOPED_TRACE(testing::Message() << c.points << " " << c.centre << " " << c.bits);
    const uint32_t count = c.points * c.points;
    std::vector<uint16_t> buffer(4 * count, 0xEEEE);
    PixmapDescriptorExt source, destination;
    ASSERT_EQ(FillSamplingGrid16(&source, &destination, 2, 3, buffer.data(), c.points, count,
                                 c.centre, c.bits),
              ORX_OK);
    // First input slowest.
    for (uint32_t k = 0; k < c.points; ++k) {
      EXPECT_EQ(buffer[2 * (k * c.points)], c.axis[k]);
      EXPECT_EQ(buffer[2 * k + 1], c.axis[k]);
    }
    EXPECT_EQ(buffer[2 * count], 0xEEEE);
    EXPECT_EQ(source.channelCount, 2);
    EXPECT_EQ(destination.channelCount, 3);
    EXPECT_EQ(source.pixelStride, 4);
    EXPECT_EQ(destination.pixelStride, 6);
    EXPECT_EQ(source.pixelCount, count);
    // The descriptor is packed: copy the address out before comparing.
    const void* last = destination.channelAddress[9];
    EXPECT_EQ(last, reinterpret_cast<uint8_t*>(buffer.data()) + 18);
    EXPECT_EQ(destination.channelBits[9], 16);
  }
  // The 8-bit filler: steps of 256 / (P - 1) from the first value while at most 256, and 256
  // stored as 255; P is the main grid's points for both grids.
  struct Case8 {
    uint32_t points, first, count;
    std::vector<uint16_t> axis;
  };
  for (const Case8& c :
       {Case8{17, 0, 17, run(0, 16, 17, 255)}, Case8{17, 8, 16, run(8, 16, 16, 255)},
        Case8{33, 4, 32, run(4, 8, 32, 255)}, Case8{9, 0, 9, run(0, 32, 9, 255)}}) {
    SCOPED_TRACE(testing::Message() << c.points << " " << c.first);
    std::vector<uint8_t> buffer(c.count + 8, 0xEE);
    PixmapDescriptorExt source, destination;
    ASSERT_EQ(FillSamplingGrid8(&source, &destination, 1, 1, buffer.data(), c.points, c.count, 1,
                                c.first),
              ORX_OK);
    for (uint32_t k = 0; k < c.count; ++k) EXPECT_EQ(buffer[k], c.axis[k]) << k;
    EXPECT_EQ(buffer[c.count], 0xEE);
    EXPECT_EQ(source.channelBits[0], 8);
  }
}

TEST_F(LinkSampling, ResultsAreWidenedTheMainGridNativeTheCentreGridBigEndian) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk});
  ASSERT_EQ(chain.status(), ORX_OK);
  // On the 8-bit path the transform's own colours at the sampled inputs, widened by 257.
  const Sampled s = Sample(ctx_, chain, 0, true, nullptr);
  ASSERT_EQ(s.status, ORX_OK);
  Xform own(ctx_, ChainXform(ctx_, chain, {1, 1}, 0));
  std::vector<ColorRecord> mainIn, centreIn;
  auto axis = [](uint32_t k) { return static_cast<uint16_t>(std::min(16 * k, 255u) * 257); };
  auto centreAxis = [](uint32_t k) { return static_cast<uint16_t>((8 + 16 * k) * 257); };
  for (uint32_t p = 0; p < 4913; p += 7) {
    mainIn.push_back({{axis(p / 289), axis(p / 17 % 17), axis(p % 17), 0}});
  }
  for (uint32_t p = 0; p < 4096; p += 5) {
    centreIn.push_back({{centreAxis(p / 256), centreAxis(p / 16 % 16), centreAxis(p % 16), 0}});
  }
  const std::vector<ColorRecord> mainOut = Convert(ctx_, own.get(), mainIn);
  const std::vector<ColorRecord> centreOut = Convert(ctx_, own.get(), centreIn);
  for (size_t i = 0; i < mainIn.size(); ++i) {
    const uint32_t p = static_cast<uint32_t>(7 * i);
    for (uint32_t o = 0; o < 4; ++o) {
      ASSERT_EQ(GetNative16(&s.grid[2 * (4 * p + o)]), mainOut[i].channels[o]) << p << " " << o;
      ASSERT_EQ(mainOut[i].channels[o] % 257, 0);
    }
  }
  for (size_t i = 0; i < centreIn.size(); ++i) {
    const uint32_t p = static_cast<uint32_t>(5 * i);
    for (uint32_t o = 0; o < 4; ++o) {
      ASSERT_EQ(GetBe16(s.centre, 2 * (4 * p + o)), centreOut[i].channels[o]) << p << " " << o;
    }
  }
  // The 8-bit sampler keeps the bytes: the same colours, one byte each, no swapping.
  const Sampled s8 = Sample(ctx_, chain, 0, false, nullptr);
  ASSERT_EQ(s8.status, ORX_OK);
  for (size_t i = 0; i < s8.grid.size(); ++i) {
    ASSERT_EQ(s8.grid[i] * 257, GetNative16(&s.grid[2 * i])) << i;
  }
  for (size_t i = 0; i < s8.centre.size(); ++i) {
    ASSERT_EQ(s8.centre[i] * 257, GetBe16(s.centre, 2 * i)) << i;
  }
  // 11-bit results widen as (v << 5) | (v >> 6): 2047 to 65535, 1024 to 32784, so every
  // value's low five bits repeat its top bits.
  const Sampled s11 = Sample(ctx_, chain, 16, true, nullptr);
  ASSERT_EQ(s11.status, ORX_OK);
  for (size_t i = 0; i < s11.grid.size(); i += 2) {
    const uint16_t v = GetNative16(&s11.grid[i]);
    ASSERT_EQ(v & 31, (v >> 11) & 31) << i;
  }
  EXPECT_LE(GetNative16(&s11.grid[2 * 4 * 4912]), 3u * 257) << "white takes no ink";
}

TEST_F(LinkSampling, SlicesGiveTheResultsOfOneWholeConversion) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  // RGB to CMYK widens each point, so its slices run from the last; CMYK to RGB narrows.
  for (const std::vector<std::string>& paths : {std::vector<std::string>{kLinkSrgb, kLinkCmyk},
                                                std::vector<std::string>{kLinkCmyk, kLinkSrgb}}) {
    for (uint32_t flags : {0u, 16u, 32u}) {
      for (bool sixteen : {true, false}) {
        SCOPED_TRACE(testing::Message() << paths[0] << " flags " << flags << " " << sixteen);
        Chain chain(ctx_, paths);
        ASSERT_EQ(chain.status(), ORX_OK);
        Reports reports;
        const Sampled whole = Sample(ctx_, chain, flags, sixteen, nullptr);
        const Sampled sliced = Sample(ctx_, chain, flags, sixteen, &reports);
        ASSERT_EQ(whole.status, ORX_OK);
        ASSERT_EQ(sliced.status, ORX_OK);
        EXPECT_TRUE(whole.grid == sliced.grid);
        EXPECT_TRUE(whole.centre == sliced.centre);
      }
    }
  }
}

TEST_F(LinkSampling, RefusalsAndCancellationAllocateNoGrid) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  uint16_t* grid = reinterpret_cast<uint16_t*>(&ctx_);
  uint16_t* centre = grid;
  uint32_t g = 0, in = 0, out = 0;
  EXPECT_EQ(SampleXformToGrid16(nullptr, nullptr, &grid, &centre, &g, &in, &out, nullptr),
            ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(SampleXformToGrid16(ctx_, nullptr, &grid, &centre, &g, &in, &out, nullptr),
            ORX_ERR_MISSING_DATA);
  EXPECT_EQ(grid, nullptr);
  EXPECT_EQ(centre, nullptr);
  uint8_t* grid8 = nullptr;
  uint8_t* centre8 = nullptr;
  EXPECT_EQ(SampleXformToGrid8(ctx_, nullptr, &grid8, &centre8, &g, &in, &out, nullptr),
            ORX_ERR_MISSING_DATA);

  // Too simple to sample: cost 2 is refused, whatever the stages.
  XformRecord* record = NewXformRecord(ctx_);
  ASSERT_NE(record, nullptr);
  record->cost = 2;
  EXPECT_EQ(SampleXformToGrid16(ctx_, record, &grid, &centre, &g, &in, &out, nullptr),
            ORX_ERR_TOO_SIMPLE);
  EXPECT_EQ(SampleXformToGrid8(ctx_, record, &grid8, &centre8, &g, &in, &out, nullptr),
            ORX_ERR_TOO_SIMPLE);
  // The 8-bit sampler refuses an XYZ end once the marker is set.
  record->cost = 3;
  record->inputSpace = Sig4("XYZ ");
  EXPECT_EQ(SampleXformToGrid8(ctx_, record, &grid8, &centre8, &g, &in, &out, nullptr),
            ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(record->selfSampling, 1u);
  EXPECT_EQ(in, Sig4("XYZ "));
  FreeXformRecord(ctx_, record);

  // -1 at the first report (100) ends the sampling before any grid exists.
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk});
  ASSERT_EQ(chain.status(), ORX_OK);
  for (bool sixteen : {true, false}) {
    Reports reports;
    reports.answer = -1;
    reports.answerAt = 1;
    const uint64_t before = ctx_.allocator().allocations();
    const Sampled s = Sample(ctx_, chain, 0, sixteen, &reports);
    EXPECT_EQ(s.status, ORX_ERR_CANNOT_COMPLETE);
    EXPECT_EQ(reports.seen, std::vector<int32_t>{100});
    (void)before;
  }
}

}  // namespace
}  // namespace orx::test
