// Channel movers, packed RGB words, descriptor checks and the chunk walk of the transfer
// drivers, each against values worked out by hand from the conversion rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "match/channel_movers.h"
#include "match/pixmap.h"
#include "pixmap_test_support.h"

using namespace orx;
using namespace orx::test;

namespace {

// Runs a loader for one sample and returns the slot it wrote. The buffer starts as 0xEE, so a
// loader that fills one byte of a two-byte slot leaves 0xEE in the other and the comparison fails.
// memcpy reads the slot back because an odd address is not valid for a direct uint16_t access.
template <typename Sample>
double LoadOne(ChannelMoverFn mover, Sample sample, bool packedSlot) {
  uint8_t record[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  mover(&sample, record + 1, 1, 1);  // an odd slot address: nothing assumes alignment
  if (packedSlot) return record[1];
  uint16_t v;
  std::memcpy(&v, record + 1, 2);
  return v;
}
// The reverse of LoadOne: places one slot at an odd address, runs a store mover with count 1 and
// stride 1, and copies the sample out of another odd address. A packed slot is one byte, so just
// the low byte of the argument goes in.
template <typename Sample>
Sample StoreOne(ChannelMoverFn mover, uint16_t slot, bool packedSlot) {
  uint8_t record[8] = {};
  if (packedSlot) {
    record[3] = static_cast<uint8_t>(slot);
  } else {
    std::memcpy(record + 3, &slot, 2);
  }
  uint8_t out[sizeof(Sample) + 1];
  mover(record + 3, out + 1, 1, 1);
  Sample s;
  std::memcpy(&s, out + 1, sizeof(Sample));
  return s;
}

}  // namespace

TEST(ChannelMovers, ConversionsMeetTheirEdgeValues) {
  // The sample is held as double so that one table can carry bytes, 16-bit words and floats;
  // double represents all of these exactly. sampleKind then picks the type the mover really reads.
  struct Load {
    ChannelMoverFn mover;
    double sample;
    int sampleKind;  // 1 byte, 2 u16, 4 float
    bool packed;
    double expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Widening repeats the high bits below: 128 becomes (128 << 3) | (128 >> 5) = 1028 on the 11-bit
  // scale. Narrowing drops bits: 0x00FF >> 5 = 7. Floats are clamped, NaN gives 0, and the product
  // with 255 is rounded: 0.001 gives 0.255 and so 0, 0.002 gives 0.51 and so 1. A float of 0.5
  // reaches 11 bits through the byte 128, hence 1028 and not 1024.
  const Load loads[] = {
      {LoadSamples8To8, 0, 1, false, 0},
      {LoadSamples8To8, 255, 1, false, 255},
      {LoadSamples8To11, 0, 1, false, 0},
      {LoadSamples8To11, 255, 1, false, 2047},
      {LoadSamples8To11, 128, 1, false, 1028},
      {LoadSamples8ToPacked, 200, 1, true, 200},
      {LoadSamples16To8, 0x8000, 2, false, 128},
      {LoadSamples16ToPacked, 0x8000, 2, true, 128},
      {LoadSamples16To11, 0x8000, 2, false, 1024},
      {LoadSamples16To8, 0xFFFF, 2, false, 255},
      {LoadSamples16To11, 0xFFFF, 2, false, 2047},
      {LoadSamples16To8, 0x00FF, 2, false, 0},
      {LoadSamples16To11, 0x00FF, 2, false, 7},
      {LoadSamples16To16, 0x1234, 2, false, 0x1234},
      {LoadSamplesFloatTo8, 1.5, 4, false, 255},
      {LoadSamplesFloatTo8, 1.0, 4, false, 255},
      {LoadSamplesFloatTo8, -0.2, 4, false, 0},
      {LoadSamplesFloatTo8, -0.0, 4, false, 0},
      {LoadSamplesFloatTo8, nan, 4, false, 0},
      {LoadSamplesFloatTo8, 0.5, 4, false, 128},
      {LoadSamplesFloatTo8, 0.001, 4, false, 0},
      {LoadSamplesFloatTo8, 0.002, 4, false, 1},
      {LoadSamplesFloatTo11, 1.0, 4, false, 2047},
      {LoadSamplesFloatTo11, 0.5, 4, false, 1028},
      {LoadSamplesFloatToPacked, 0.5, 4, true, 128},
      {LoadSamples16To11Wide, 0x8000, 2, false, 1024},
      {LoadSamples8ToPackedWide, 7, 1, true, 7},
  };
  for (const Load& c : loads) {
    double got = 0;
    // Each cast is made under its own kind, since converting NaN or a negative value to an
    // unsigned integer is undefined. It also makes the address passed to the mover point at a
    // sample of the width it reads.
    if (c.sampleKind == 1) got = LoadOne(c.mover, static_cast<uint8_t>(c.sample), c.packed);
    if (c.sampleKind == 2) got = LoadOne(c.mover, static_cast<uint16_t>(c.sample), c.packed);
    if (c.sampleKind == 4) got = LoadOne(c.mover, static_cast<float>(c.sample), c.packed);
    EXPECT_EQ(got, c.expected) << "sample " << c.sample;
  }

  EXPECT_EQ(StoreOne<uint8_t>(StoreSamples8To8, 255, false), 255);
  EXPECT_EQ(StoreOne<uint8_t>(StoreSamples8To8, 0x1FF, false), 255);  // the low byte
  EXPECT_EQ(StoreOne<uint16_t>(StoreSamples8To16, 255, false), 65535);
  // Bytes widen by repetition: (128 << 8) | 128 = 32896, which also takes 255 to exactly 65535.
  EXPECT_EQ(StoreOne<uint16_t>(StoreSamples8To16, 128, false), 32896);
  EXPECT_EQ(StoreOne<float>(StoreSamples8ToFloat, 255, false), 1.0f);
  EXPECT_EQ(StoreOne<float>(StoreSamples8ToFloat, 128, false), static_cast<float>(128 / 255.0));
  EXPECT_EQ(StoreOne<uint8_t>(StoreSamples11To8, 2047, false), 255);
  EXPECT_EQ(StoreOne<uint16_t>(StoreSamples11To16, 2047, false), 65535);
  EXPECT_EQ(StoreOne<float>(StoreSamples11ToFloat, 2047, false), 1.0f);
  // Going down from 11 bits is a shift, 1024 >> 3 = 128. Going up repeats the high bits: (1024 <<
  // 5) | (1024 >> 6) = 32784, so that 2047 lands on 65535.
  EXPECT_EQ(StoreOne<uint8_t>(StoreSamples11To8, 1024, false), 128);
  EXPECT_EQ(StoreOne<uint16_t>(StoreSamples11To16, 1024, false), 32784);
  EXPECT_EQ(StoreOne<uint16_t>(StoreSamplesPackedTo16, 128, true), 32896);
  EXPECT_EQ(StoreOne<uint16_t>(StoreSamplesPackedTo16Wide, 128, true), 32896);
  EXPECT_EQ(StoreOne<uint8_t>(StoreSamplesPackedTo8, 77, true), 77);
  EXPECT_EQ(StoreOne<float>(StoreSamplesPackedToFloat, 255, true), 1.0f);
  EXPECT_EQ(StoreOne<uint16_t>(StoreSamples16To16, 0xBEEF, false), 0xBEEF);
}

TEST(ChannelMovers, StepBySampleStrideAndRecordSize) {
  // Stride 3: bytes 0, 3, 6; u16 words at bytes 0, 6, 12; floats at bytes 0, 12, 24.
  uint8_t bytes[40];
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<uint8_t>(i);
  WorkPixel4 records[3] = {};
  // The last two arguments are the count and the stride, and the stride counts samples, not bytes.
  // The destination advances by one whole record, so the third sample, byte 6, arrives in
  // records[2].
  LoadSamples8To8(bytes, &records[0].slot[1], 3, 3);
  EXPECT_EQ(records[2].slot[1], 6);
  EXPECT_EQ(records[1].slot[0], 0);  // other slots untouched
  uint16_t words[20];
  // Multiplying by 256 puts the index in the high byte, which is the part the 8-bit loader keeps:
  // words[3] = 768 loads as 3.
  for (int i = 0; i < 20; ++i) words[i] = static_cast<uint16_t>(i * 256);
  LoadSamples16To8(reinterpret_cast<uint8_t*>(words) + 1 - 1, &records[0].slot[2], 3, 3);
  EXPECT_EQ(records[1].slot[2], 3);
  EXPECT_EQ(records[2].slot[2], 6);
  float floats[9] = {0, 0, 0, 1.0f, 0, 0, 0.5f, 0, 0};
  LoadSamplesFloatTo8(floats, &records[0].slot[3], 3, 3);
  EXPECT_EQ(records[1].slot[3], 255);
  EXPECT_EQ(records[2].slot[3], 128);
  // Ten-slot records are 20 bytes apart, packed ten-slot records 10.
  WorkPixel10 wide[2] = {};
  // Starts at byte 1 with stride 1, so the second sample is 2 and widens to 16. Using the last
  // slot shows the 20-byte step: with the 8-byte step of a four-slot record, the value would miss
  // wide[1].slot[9].
  LoadSamples8To11Wide(bytes + 1, &wide[0].slot[9], 2, 1);
  EXPECT_EQ(wide[1].slot[9], (2 << 3) | (2 >> 5));
  PackedWorkPixel10 packed[2] = {};
  LoadSamples8ToPackedWide(bytes + 5, &packed[0].slot[4], 2, 2);
  EXPECT_EQ(packed[1].slot[4], 7);
  // A count of 0 writes nothing.
  uint8_t untouched = 0x5A;
  StoreSamples8To8(&records[0].slot[1], &untouched, 0, 1);
  EXPECT_EQ(untouched, 0x5A);
}

namespace {

// One packed word through a 3-channel packed descriptor and back.
struct Words {
  // Descriptors made by Describe point at the word member of this object, so they are valid while
  // it stays in place. Unpack and Pack overwrite that word on each call.
  TestContext ctx;
  uint32_t word = 0;
  // Gives an address for channel 0 alone, because a packed pixel holds its three fields in one
  // word. A layoutSelector of 1 marks the layout as packed.
  PixmapDescriptor Describe(uint16_t r, uint16_t g, uint16_t b, uint16_t stride) {
    PixmapDescriptor d{};
    d.kind = 1;
    d.channelCount = 3;
    d.channelAddress[0] = &word;
    d.pixelCount = 1;
    d.channelBits[0] = r;
    d.channelBits[1] = g;
    d.channelBits[2] = b;
    d.pixelStride = stride;
    d.layoutSelector = 1;
    return d;
  }
  // Chooses the driver by the mode: a bit of 0x3010 takes the 16-bit route, anything else the
  // 8-bit one. Three channels lie at the end of a four-slot record, so slot 0 is left out of the
  // result.
  std::vector<int> Unpack(PixmapDescriptor d, uint32_t word_, uint32_t mode = 0) {
    word = word_;
    WorkPixel4 record = {};
    uint32_t n = 0;
    const OrxStatus status = (mode & 0x3010) != 0
                                 ? UnpackPackedRgbTo16(ctx, &d, &record, 0, 0, &n, 1, mode)
                                 : UnpackPackedRgbTo8(ctx, &d, &record, 0, 0, &n, 1, mode);
    EXPECT_EQ(status, ORX_OK);
    return {record.slot[1], record.slot[2], record.slot[3]};
  }
  uint32_t Pack(PixmapDescriptor d, std::vector<int> rgb, uint32_t mode = 0) {
    // Starts with all bits set so that unused bits must be cleared by the driver: white in 5-5-5
    // has to come back as 0xFFFE, not 0xFFFF. For a 2-byte pixel the upper half is not part of the
    // result and is masked off below.
    word = 0xFFFFFFFFu;
    WorkPixel4 record = {};
    for (int c = 0; c < 3; ++c) record.slot[1 + c] = static_cast<uint16_t>(rgb[c]);
    uint32_t done = 0;
    const OrxStatus status = (mode & 0x3010) != 0
                                 ? PackPackedRgbFrom16(ctx, &record, &d, &done, 0, 1, mode)
                                 : PackPackedRgbFrom8(ctx, &record, &d, &done, 0, 1, mode);
    EXPECT_EQ(status, ORX_OK);
    EXPECT_EQ(done, 1u);
    return d.pixelStride == 2 ? (word & 0xFFFF) : word;
  }
};

}  // namespace

TEST(PackedRgb, WordsMeetTheirEdgeValues) {
  Words w;
  // In 5-5-5 words the fields start at bits 11, 6 and 1 and bit 0 is unused; 5-6-5 fills all 16
  // bits; 10-10-10 starts at bits 22, 12 and 2 with two unused bits at the bottom.
  const PixmapDescriptor w555 = w.Describe(5, 5, 5, 2);
  const PixmapDescriptor w565 = w.Describe(5, 6, 5, 2);
  const PixmapDescriptor w10 = w.Describe(10, 10, 10, 4);
  using V = std::vector<int>;
  EXPECT_EQ(w.Unpack(w555, 0xFFFE), V({255, 255, 255}));
  EXPECT_EQ(w.Unpack(w555, 0xFFFF), V({255, 255, 255}));
  EXPECT_EQ(w.Unpack(w555, 0x0001), V({0, 0, 0}));
  // The red field is 16, and (16 << 3) | (16 >> 2) = 132.
  EXPECT_EQ(w.Unpack(w555, 0x8000), V({132, 0, 0}));
  EXPECT_EQ(w.Pack(w555, {255, 255, 255}), 0xFFFEu);
  EXPECT_EQ(w.Pack(w555, {255, 0, 0}), 0xF800u);
  EXPECT_EQ(w.Pack(w555, {0, 255, 0}), 0x07C0u);
  EXPECT_EQ(w.Pack(w555, {0, 0, 255}), 0x003Eu);
  EXPECT_EQ(w.Unpack(w565, 0x07E0), V({0, 255, 0}));
  EXPECT_EQ(w.Pack(w565, {255, 255, 255}), 0xFFFFu);
  EXPECT_EQ(w.Pack(w565, {128, 128, 255}), (16u << 11) | (32u << 5) | 31u);
  // Ten-bit fields are scaled to the nearest byte, not shifted: 3 x 255 / 1023 is about 0.75 and
  // gives 1, where 3 >> 2 would give 0. Likewise 511 gives 127.4 and so 127, and 512 gives 127.6
  // and so 128.
  const int fields[] = {0, 1, 2, 3, 511, 512, 1023};
  const int eight[] = {0, 0, 0, 1, 127, 128, 255};
  for (int i = 0; i < 7; ++i) {
    const uint32_t f = static_cast<uint32_t>(fields[i]);
    EXPECT_EQ(w.Unpack(w10, (f << 22) | (f << 12) | (f << 2)), V({eight[i], eight[i], eight[i]}));
  }
  EXPECT_EQ(w.Pack(w10, {255, 255, 255}), 0xFFFFFFFCu);
  EXPECT_EQ(w.Pack(w10, {255, 0, 0}), 0xFFC00000u);
  // Packing a byte into ten bits repeats its top two bits: (128 << 2) | (128 >> 6) = 514.
  EXPECT_EQ(w.Pack(w10, {128, 0, 0}) >> 22, 514u);
  // 16-bit route: field 512 becomes 32800, loaded as 1025 on the 11-bit path and as 128 with
  // an XYZ output alone; the 5-bit field 16 becomes 33924 on the way.
  EXPECT_EQ(w.Unpack(w10, 512u << 22, 16)[0], 1025);
  EXPECT_EQ(w.Unpack(w10, 512u << 22, 0x2000)[0], 128);
  // A 5-bit field first becomes a byte and the byte is then repeated: 16 gives 132, and 132 x 257
  // = 33924. The two slots are therefore 132 here and 1060 on the 11-bit path.
  EXPECT_EQ(w.Unpack(w555, 16u << 11, 0x2000)[0], 33924 >> 8);
  EXPECT_EQ(w.Unpack(w555, 16u << 11, 16)[0], 33924 >> 5);
  // 32768 leaves the 8-bit-scale slots of an XYZ input as (128 << 8) | 128 ...
  EXPECT_EQ(w.Pack(w10, {128, 0, 0}, 0x1000) >> 22, 32896u >> 6);
  EXPECT_EQ(w.Pack(w555, {128, 0, 0}, 0x1000) >> 11, 16u);
  // ... and the 11-bit slot 1024 as 32784: the 10-bit field 512.
  EXPECT_EQ(w.Pack(w10, {1024, 0, 0}, 16) >> 22, 512u);
  // Packed records on the 8-bit route.
  PackedWorkPixel4 packed = {};
  uint32_t n = 0;
  // The word is set by hand because the Unpack helper works on four-slot records of 16-bit slots.
  // Mode 2 asks for byte slots, and green still belongs in slot 2.
  w.word = 0x07E0;
  EXPECT_EQ(UnpackPackedRgbTo8(w.ctx, &w565, &packed, 0, 0, &n, 1, 2), ORX_OK);
  EXPECT_EQ(packed.slot[2], 255);
  EXPECT_EQ(packed.slot[0], 0);
}

TEST(PackedRgb, RefusesOtherLayoutsBeforeWriting) {
  Words w;
  struct Case {
    uint16_t bits[3];
    uint16_t stride;
    uint16_t channels;
    uint16_t selector;
    OrxStatus expected;
  };
  // A wrong bit split, a pixel size that does not match the depths and a fourth channel share one
  // status. A selector of 0 means the layout is not packed at all, and that is reported
  // differently.
  const Case cases[] = {
      {{5, 6, 6}, 2, 3, 1, ORX_ERR_NOT_SUPPORTED},   {{10, 10, 10}, 2, 3, 1, ORX_ERR_NOT_SUPPORTED},
      {{5, 5, 5}, 4, 3, 1, ORX_ERR_NOT_SUPPORTED},   {{5, 5, 5}, 2, 4, 1, ORX_ERR_NOT_SUPPORTED},
      {{5, 5, 5}, 2, 3, 0, ORX_ERR_CANNOT_COMPLETE},
  };
  for (const Case& c : cases) {
    PixmapDescriptor d = w.Describe(c.bits[0], c.bits[1], c.bits[2], c.stride);
    d.channelCount = c.channels;
    d.layoutSelector = c.selector;
    w.word = 0x12345678;
    WorkPixel4 record = {{1, 2, 3, 4}};
    // Odd starting values for the counts, the word and the record let the checks below show that a
    // refusal wrote to none of them, in either direction.
    uint32_t n = 99;
    uint32_t done = 7;
    EXPECT_EQ(UnpackPackedRgbTo8(w.ctx, &d, &record, 0, 0, &n, 1, 0), c.expected);
    EXPECT_EQ(PackPackedRgbFrom16(w.ctx, &record, &d, &done, 0, 1, 16), c.expected);
    EXPECT_EQ(n, 99u);
    EXPECT_EQ(done, 7u);
    EXPECT_EQ(w.word, 0x12345678u);
    EXPECT_EQ(record.slot[3], 4);
  }
  // The ten-slot drivers take no packed layout.
  PixmapDescriptorExt ext{};
  ext.kind = 1;
  ext.channelCount = 3;
  ext.layoutSelector = 1;
  WorkPixel10 wide[1] = {};
  uint32_t n = 0;
  EXPECT_EQ(UnpackPixmapExtWide(w.ctx, &ext, wide, 0, 0, &n, 1, 0), ORX_ERR_NOT_SUPPORTED);
  // The temporary buffer is the only allocation; its failure leaves nothing behind.
  PixmapDescriptor d = w.Describe(5, 6, 5, 2);
  WorkPixel4 record = {};
  // Makes the first allocation fail. The descriptor itself is valid here, so the status must come
  // from the allocator and not from the layout check.
  w.ctx.allocator().FailAt(1);
  EXPECT_EQ(UnpackPackedRgbTo8(w.ctx, &d, &record, 0, 0, &n, 1, 0), ORX_ERR_NO_MEMORY);
  EXPECT_EQ(w.ctx.liveBlocks(), 0u);
}

TEST(PixmapChecks, RefuseWhatTheWalkCannotReach) {
  uint8_t pixels[64] = {};
  // Interleaved 8-bit pixels: channel i starts at byte i and pixels are 4 bytes apart. Each case
  // below starts from this accepted form and changes just what it tests.
  auto plain = [&](uint16_t channels) {
    PixmapDescriptor d{};
    d.kind = 1;
    d.channelCount = channels;
    for (int i = 0; i < 4; ++i) {
      d.channelAddress[i] = pixels + i;
      d.channelBits[i] = 8;
    }
    d.pixelCount = 4;
    d.pixelStride = 4;
    return d;
  };
  struct Case {
    const char* what;
    PixmapDescriptor d;
    uint32_t mode;
    OrxStatus expected;
  };
  std::vector<Case> cases;
  cases.push_back({"four channels", plain(4), 0, ORX_OK});
  cases.push_back({"five channels", plain(5), 0, ORX_ERR_NOT_SUPPORTED});
  auto d = plain(3);
  d.channelAddress[2] = nullptr;
  cases.push_back({"null channel address", d, 0, ORX_ERR_BAD_ARGUMENT});
  d = plain(2);
  d.channelAddress[2] = nullptr;  // beyond the channels: never read
  cases.push_back({"null unused address", d, 0, ORX_OK});
  d = plain(3);
  d.channelBits[0] = d.channelBits[1] = d.channelBits[2] = 0;
  cases.push_back({"depth 0", d, 0, ORX_ERR_PIXMAP_MISMATCH});
  d = plain(3);
  d.channelBits[1] = 16;
  cases.push_back({"unequal depths", d, 0, ORX_ERR_UNSUPPORTED_VARIANT});
  d = plain(3);
  d.channelBits[0] = d.channelBits[1] = d.channelBits[2] = 12;
  cases.push_back({"12 bits", d, 0, ORX_OK});
  d = plain(3);
  // The end column is exclusive, so 5 to 5 is empty. The same reversed rectangle, 5 to 2, passes
  // with kIoSelfSampling because the rectangle is not applied in that mode.
  d.rectMode = 1;
  d.firstColumn = 5;
  d.endColumn = 5;
  cases.push_back({"empty rectangle", d, 0, ORX_ERR_PIXMAP_MISMATCH});
  d.endColumn = 2;
  cases.push_back({"reversed rectangle", d, 0, ORX_ERR_PIXMAP_MISMATCH});
  cases.push_back({"rectangle while self-sampling", d, kIoSelfSampling, ORX_OK});
  d = plain(3);
  // With stride 0 every pixel lies at the same address, so even the largest count stays within one
  // sample.
  d.pixelStride = 0;
  d.pixelCount = 0xFFFFFFFFu;
  cases.push_back({"zero stride reaches one sample", d, 0, ORX_OK});
  d = plain(1);
  // The check must work on addresses without reading them, as nothing is mapped here. One pixel
  // fits; with a stride of 4 the second would start past UINTPTR_MAX and wrap to a low address.
  d.channelAddress[0] = reinterpret_cast<void*>(UINTPTR_MAX - 2);
  d.pixelCount = 1;
  cases.push_back({"last byte of the address space", d, 0, ORX_OK});
  d.pixelCount = 2;
  cases.push_back({"wraps past the address space", d, 0, ORX_ERR_PIXMAP_MISMATCH});
  d = plain(1);
  d.pixelStride = 0xFFFF;
  d.pixelCount = 0xFFFFFFFFu;
  // One column per row makes each pixel start a new row. The last row number is near 2^33 and the
  // row stride near 2^32, so their product passes 64 bits and a wrapped result could look like a
  // valid offset.
  d.rectMode = 1;
  d.rowStride = 0xFFFFFFFFu;
  d.firstRow = 0xFFFFFFFFu;
  d.endColumn = 1;
  cases.push_back({"row offsets past 64 bits or the address space", d, 0, ORX_ERR_PIXMAP_MISMATCH});
  d = plain(3);
  d.layoutSelector = 1;
  cases.push_back({"packed with 8-bit depths", d, 0, ORX_ERR_NOT_SUPPORTED});
  d.channelBits[0] = 5;
  d.channelBits[1] = 6;
  d.channelBits[2] = 5;
  d.pixelStride = 2;
  d.channelAddress[1] = nullptr;  // only channel 0's address is read
  cases.push_back({"packed 5-6-5", d, 0, ORX_OK});
  for (const Case& c : cases) {
    EXPECT_EQ(CheckPixmapView(ViewOf(c.d), c.mode), c.expected) << c.what;
  }

  PixmapDescriptorExt ext{};
  ext.kind = 1;
  ext.channelCount = 5;
  ext.pixelCount = 1;
  ext.pixelStride = 20;
  for (int i = 0; i < 10; ++i) {
    ext.channelAddress[i] = pixels + 4 * i;
    ext.channelBits[i] = 32;
  }
  EXPECT_EQ(CheckPixmapView(ViewOf(ext), 0), ORX_ERR_NOT_SUPPORTED);  // floats on 5 channels
  ext.channelCount = 4;
  EXPECT_EQ(CheckPixmapView(ViewOf(ext), 0), ORX_OK);
  ext.channelCount = 11;
  EXPECT_EQ(CheckPixmapView(ViewOf(ext), 0), ORX_ERR_NOT_SUPPORTED);
}

TEST(PixmapDrivers, ChunksRunForwardsAndBackwards) {
  TestContext ctx;
  std::vector<uint16_t> samples(1500);
  // Each sample holds its own index, so a record tells which pixel it came from. Self-sampling
  // keeps the 16-bit value whole; on the 8-bit scale 1499 could not be told from its neighbours.
  for (uint16_t i = 0; i < 1500; ++i) samples[i] = i;
  PixmapDescriptor d{};
  d.kind = 1;
  d.channelCount = 1;
  d.channelAddress[0] = samples.data();
  d.pixelCount = 1500;
  d.channelBits[0] = 16;
  d.pixelStride = 2;
  std::vector<WorkPixel4> records(1024);
  // Backwards means that chunks are taken from the end of the image, while records inside a chunk
  // keep ascending pixel order. The first chunk is pixels 476 to 1499, and the second, after 1024
  // done, is pixels 0 to 475.
  for (int backwards = 0; backwards < 2; ++backwards) {
    uint32_t n = 0;
    ASSERT_EQ(UnpackPixmap(ctx, &d, records.data(), 0, backwards, &n, 1024, kIoSelfSampling),
              ORX_OK);
    EXPECT_EQ(n, 1024u);
    EXPECT_EQ(records[0].slot[3], backwards ? 476 : 0);
    EXPECT_EQ(records[1023].slot[3], backwards ? 1499 : 1023);
    ASSERT_EQ(UnpackPixmap(ctx, &d, records.data(), 1024, backwards, &n, 1024, kIoSelfSampling),
              ORX_OK);
    EXPECT_EQ(n, 476u);
    EXPECT_EQ(records[0].slot[3], backwards ? 0 : 1024);
    EXPECT_EQ(records[475].slot[3], backwards ? 475 : 1499);
  }
  // The pack driver advances the done count; an error leaves it alone.
  uint32_t done = 1024;
  std::vector<uint16_t> out(1500, 0);
  d.channelAddress[0] = out.data();
  // The records still hold pixels 0 to 475 from the last backwards chunk. With 1024 already done
  // and the same direction, they go back to the same places, and out[476] stays 0.
  ASSERT_EQ(PackPixmap(ctx, records.data(), &d, &done, 1, 1024, kIoSelfSampling), ORX_OK);
  EXPECT_EQ(done, 1500u);
  EXPECT_EQ(out[475], 475);
  EXPECT_EQ(out[476], 0);
  d.channelCount = 2;
  d.channelAddress[1] = out.data();
  d.channelBits[1] = 8;
  done = 0;
  EXPECT_EQ(PackPixmap(ctx, records.data(), &d, &done, 0, 1024, 0), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(UnpackPixmap(nullptr, &d, records.data(), 0, 0, &done, 1, 0), ORX_ERR_NO_CONTEXT);
}

TEST(PixmapDrivers, WidthTenRectangleWalksRowSegments) {
  // Columns 5 to 14 of rows 3 onwards of an image 20 pixels wide; chunk 1024 from pixel 1024
  // begins in row 3 + 102 at column 9 and ends 8 pixels into row 3 + 205.
  TestContext ctx;
  for (const uint16_t bits : {8, 16, 32}) {
    const uint32_t sampleBytes = bits / 8;
    Geometry g;
    // 2100 pixels make 210 full rows of ten. Strides are in bytes, so both grow with the sample
    // width while the expected records stay the same.
    g.count = 2100;
    g.pixelStride = static_cast<uint16_t>(sampleBytes);
    g.rect = true;
    g.rowStride = 20 * sampleBytes;
    g.firstRow = 3;
    g.firstColumn = 5;
    g.endColumn = 15;
    TestPixmap image(g, bits, Planar(1));
    // Each sample holds its column and row: column + 16 x (row mod 16).
    for (uint32_t k = 0; k < g.count; ++k) {
      const uint32_t row = g.firstRow + k / 10;
      const uint32_t column = g.firstColumn + k % 10;
      // The column is at most 14 and fits the low four bits; the largest value is 14 + 16 x 15 =
      // 254, which fits a byte. The wider depths are scaled so that loading to the 8-bit scale
      // gives this value back.
      const double value = column + 16 * (row % 16);
      WriteSample(image.Sample(0, k), sampleBytes,
                  bits == 32   ? value / 255.0
                  : bits == 16 ? value * 256
                               : value);
    }
    PixmapDescriptor d = image.Plain();
    for (int backwards = 0; backwards < 2; ++backwards) {
      std::vector<WorkPixel4> records(1024);
      uint32_t n = 0;
      ASSERT_EQ(UnpackPixmap(ctx, &d, records.data(), 1024, backwards, &n, 1024, 0), ORX_OK);
      ASSERT_EQ(n, 1024u);
      // Counted from the end, the second chunk of 1024 starts at pixel 52, in the middle of a row
      // as well.
      const uint32_t first = backwards ? 2100 - 1024 - 1024 : 1024;
      for (uint32_t j = 0; j < n; ++j) {
        const uint32_t k = first + j;
        const uint32_t row = g.firstRow + k / 10;
        const uint32_t column = g.firstColumn + k % 10;
        const uint32_t expected = column + 16 * (row % 16);
        ASSERT_EQ(records[j].slot[3], expected)
            << bits << "-bit record " << j << (backwards ? " backwards" : "");
      }
      if (!backwards) {
        // Pixel 1024 is the fifth in its row, column 5 + 4 = 9. Six pixels later a new row starts
        // at column 5, and the last record, pixel 2047, is at column 12.
        EXPECT_EQ(records[0].slot[3] & 15, 9);
        EXPECT_EQ(records[6].slot[3] & 15, 5);
        EXPECT_EQ(records[1023].slot[3] & 15, 5 + 7);
      }
    }
  }
}
