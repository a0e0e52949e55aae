// Fuzzes the four pixmap calls with descriptor fields taken from the input and channel
// addresses inside one harness buffer. The harness works out, by the addressing rules, how
// far each descriptor reaches; it calls the library only when everything it describes lies in
// the buffer, or when the descriptors break a limit the library must refuse, and then it
// requires a non-zero status.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/context.h"
#include "frame/library_api.h"
#include "record/xform.h"

using namespace orx;

namespace {

constexpr size_t kBufferBytes = 1 << 16;

// One descriptor's fields in a neutral form that either record size can be built from. Channels
// are offsets rather than addresses, so Measure can judge the reach before any buffer exists.
struct Described {
  uint16_t kind = 1;
  uint16_t channels = 1;
  bool nullAddress[10] = {};
  uint32_t offset[10] = {};
  uint16_t bits[10] = {};
  uint32_t count = 0;
  uint16_t stride = 0;
  uint16_t rectMode = 0;
  uint32_t rowStride = 0, firstRow = 0, firstColumn = 0, endColumn = 0;
  uint16_t selector = 0;
};

// Half the draws come from the table, where 8 and 16 appear twice to be met more often; the rest
// take any 16-bit value.
uint16_t PickBits(FuzzedDataProvider& in) {
  static const uint16_t kBits[] = {8, 8, 16, 16, 12, 32, 5, 6, 10, 0, 1, 24, 64};
  return in.ConsumeBool() ? kBits[in.ConsumeIntegralInRange<size_t>(0, 12)]
                          : in.ConsumeIntegral<uint16_t>();
}
// Mixes values up to the limit, which often fit the buffer, with full 32-bit ones that try the
// arithmetic at its extremes.
uint32_t Small(FuzzedDataProvider& in, uint32_t limit) {
  return in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, limit)
                          : in.ConsumeIntegral<uint32_t>();
}

Described Read(FuzzedDataProvider& in, uint16_t channels, uint32_t count) {
  Described d;
  d.kind = in.ConsumeIntegralInRange<uint16_t>(0, 2) == 2 && in.ConsumeBool() ? 2 : 1;
  // One draw in six replaces the matching channel count with 0 to 11, which covers none at all and
  // one more than the larger record holds.
  d.channels = in.ConsumeIntegralInRange<uint8_t>(0, 5) == 0
                   ? in.ConsumeIntegralInRange<uint16_t>(0, 11)
                   : channels;
  const uint16_t bits = PickBits(in);
  const bool sameBits = in.ConsumeIntegralInRange<uint8_t>(0, 7) != 0;
  // All ten slots are filled whatever the channel count, since Build copies as many as the record
  // has room for. Once the input runs out the provider returns the lowest value, so the remaining
  // addresses come out null.
  for (int i = 0; i < 10; ++i) {
    d.nullAddress[i] = in.ConsumeIntegralInRange<uint8_t>(0, 63) == 0;
    d.offset[i] = in.ConsumeIntegralInRange<uint32_t>(0, kBufferBytes - 1);
    d.bits[i] = sameBits ? bits : PickBits(in);
  }
  // Both descriptors are given the same count and mostly keep it, because differing counts are
  // refused and would hide the deeper paths.
  d.count = in.ConsumeIntegralInRange<uint8_t>(0, 15) == 0 ? Small(in, 1 << 20) : count;
  d.stride = static_cast<uint16_t>(Small(in, 48));
  d.rectMode = in.ConsumeBool() ? 1 : 0;
  d.rowStride = Small(in, 4096);
  d.firstRow = Small(in, 16);
  d.firstColumn = Small(in, 64);
  d.endColumn = Small(in, 128);
  d.selector = in.ConsumeIntegralInRange<uint8_t>(0, 7) == 0 ? 1 : 0;
  return d;
}

// The room must equal the length of the record's channel arrays, 4 or 10, as that many slots are
// written even when the channel count is larger.
template <typename Descriptor>
Descriptor Build(const Described& d, uint8_t* buffer, uint16_t room) {
  Descriptor out{};
  out.kind = d.kind;
  out.channelCount = d.channels;
  for (uint16_t i = 0; i < room; ++i) {
    out.channelAddress[i] = d.nullAddress[i] ? nullptr : buffer + d.offset[i];
    out.channelBits[i] = d.bits[i];
  }
  out.pixelCount = d.count;
  out.pixelStride = d.stride;
  out.rectMode = d.rectMode;
  out.rowStride = d.rowStride;
  out.firstRow = d.firstRow;
  out.firstColumn = d.firstColumn;
  out.endColumn = d.endColumn;
  out.layoutSelector = d.selector;
  return out;
}

// A kRefused call must return an error, and a kFits call may run. A kOutside descriptor is passed
// on only when the other descriptor or a count mismatch already demands refusal.
enum class Reach { kFits, kRefused, kOutside };

// Whether the library must refuse the descriptor, or else whether all it reaches fits.
Reach Measure(const Described& d, uint16_t room, uint16_t transformChannels) {
  if (d.kind > 1 || d.channels != transformChannels || d.channels > room || d.channels == 0) {
    return Reach::kRefused;
  }
  uint64_t sampleBytes;
  uint64_t step;
  uint16_t read = d.channels;
  // Packed pixels hold three channels in one word, 10-10-10 in 4 bytes or 5-5-5 and 5-6-5 in 2.
  // Only the first address is used, so null in the others is no ground for refusal.
  if (d.selector != 0) {
    const bool ten = d.bits[0] == 10 && d.bits[1] == 10 && d.bits[2] == 10 && d.stride == 4;
    const bool five =
        d.bits[0] == 5 && (d.bits[1] == 5 || d.bits[1] == 6) && d.bits[2] == 5 && d.stride == 2;
    if (d.channels != 3 || !(ten || five)) return Reach::kRefused;
    sampleBytes = ten ? 4 : 2;
    step = d.stride;
    read = 1;
  } else {
    if (d.bits[0] == 0) return Reach::kRefused;
    const uint64_t bytes = (uint64_t{d.bits[0]} + 7) / 8;
    // Samples take 1, 2 or 4 bytes. Any other rounded size counts as 2: 12 bits round to 2 bytes,
    // 24 bits to 3 and 64 bits to 8, and all three are treated as 2.
    sampleBytes = bytes == 1 ? 1 : bytes == 4 ? 4 : 2;
    if (sampleBytes == 4 && d.channels >= 5) return Reach::kRefused;
    for (uint16_t i = 1; i < d.channels; ++i) {
      if (d.bits[i] != d.bits[0]) return Reach::kRefused;
    }
    // The stride is rounded down to whole samples: 7 bytes with 2-byte samples step by 6, and 1
    // byte steps by 0, which keeps every pixel in the same place.
    step = d.stride / sampleBytes * sampleBytes;
  }
  for (uint16_t i = 0; i < read; ++i) {
    if (d.nullAddress[i]) return Reach::kRefused;
  }
  if (d.rectMode != 0 && d.endColumn <= d.firstColumn) return Reach::kRefused;
  // This comes after the refusals on purpose: a descriptor with no pixels reaches nothing, but a
  // null address in it must still be refused.
  if (d.count == 0) return Reach::kFits;
  // The farthest byte, in 128 bits so that the harness itself cannot wrap.
  unsigned __int128 far;
  if (d.rectMode == 0) {
    far = static_cast<unsigned __int128>(d.count - 1) * step;
  } else {
    // With columns 2 to 6 (end excluded) and 10 pixels, width is 4 and rows is 3. From row 1, with
    // a row stride of 100 and a step of 3, the last sample starts at 3 * 100 + 5 * 3 = 315.
    const uint64_t width = d.endColumn - d.firstColumn;
    const uint64_t rows = (d.count + width - 1) / width;
    // With several rows the full width is assumed even if the last one is partial, because with a
    // small row stride an earlier complete row can reach farther.
    const uint64_t lastColumn = rows == 1 ? d.firstColumn + uint64_t{d.count} - 1 : d.endColumn - 1;
    far = static_cast<unsigned __int128>(d.firstRow + rows - 1) * d.rowStride +
          static_cast<unsigned __int128>(lastColumn) * step;
  }
  far += sampleBytes;
  for (uint16_t i = 0; i < read; ++i) {
    // The sum is an exclusive end, so a one-byte sample at offset 65535 still fits.
    if (d.offset[i] + far > kBufferBytes) return Reach::kOutside;
  }
  return Reach::kFits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made on the first input and shared by the later ones, so whatever an input takes from it has
  // to be given back.
  static Context* context = [] {
    Context* c = nullptr;
    const uint32_t version = ORX_INTERFACE_VERSION;
    if (ORX_Initialize(&version, nullptr, &c) != ORX_OK) std::abort();
    return c;
  }();
  FuzzedDataProvider in(data, size);
  // Call 0 matches, 1 matches with the larger record, 2 checks and 3 checks with the larger
  // record.
  const int call = in.ConsumeIntegralInRange<int>(0, 3);
  const bool ext = call == 1 || call == 3;
  const bool check = call >= 2;
  const uint16_t room = ext ? 10 : 4;
  const uint16_t inputs = in.ConsumeIntegralInRange<uint16_t>(1, ext ? 10 : 4);
  const uint16_t outputs = check ? 1 : in.ConsumeIntegralInRange<uint16_t>(1, ext ? 10 : 4);
  static const uint32_t kFlags[] = {0, 2, 4, 16, 1};
  const uint32_t flags = kFlags[in.ConsumeIntegralInRange<size_t>(0, 4)];
  const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 3000);
  const Described source = Read(in, inputs, count);
  Described destination = Read(in, outputs, count);
  // A check writes to a result bitmap with no channel layout of its own. Describing it as one
  // 8-bit channel with stride 1 lets Measure judge it by the same rules; the address, count and
  // rectangle fields stay as drawn.
  if (check) {
    destination.kind = 1;
    destination.channels = 1;
    destination.bits[0] = 8;
    destination.stride = 1;
    destination.selector = 0;
  }

  XformRecord* transform = NewXformRecord(context);
  // A failed allocation says nothing about descriptors, so the input is skipped.
  if (transform == nullptr) return 0;
  transform->inputChannels = inputs;
  transform->outputChannels = outputs;
  transform->inputSpace = icc::kSpaceRgb;
  // The output space and kind together make the record a gamut check or a matching transform, in
  // step with the call chosen above.
  transform->outputSpace = check ? space::kGamutCheck : icc::kSpaceRgb;
  transform->flags = flags;
  transform->kind = check ? 0 : 1;

  const Reach sourceReach = Measure(source, room, inputs);
  const Reach destinationReach = Measure(destination, room, outputs);
  const bool refused = sourceReach == Reach::kRefused || destinationReach == Reach::kRefused ||
                       destination.count != source.count;
  const bool fits = sourceReach == Reach::kFits && destinationReach == Reach::kFits;
  // Counts up to 2^32 are legal with a zero stride; converting billions of pixels only proves
  // the loop runs, so calls that must succeed stay within a bounded amount of work.
  constexpr uint32_t kMostPixels = 1u << 16;
  // Refused descriptors are passed whatever their count, since the library has to turn them down.
  if (refused || (fits && source.count <= kMostPixels)) {
    // Allocated at exactly the size Measure assumes, so a sample beyond its answer falls outside
    // the heap block.
    std::vector<uint8_t> buffer(kBufferBytes);
    OrxStatus status;
    if (call == 0) {
      const auto s = Build<PixmapDescriptor>(source, buffer.data(), 4);
      const auto d = Build<PixmapDescriptor>(destination, buffer.data(), 4);
      status = ORX_MatchPixmap(context, transform, &s, &d, nullptr, nullptr);
    } else if (call == 1) {
      const auto s = Build<PixmapDescriptorExt>(source, buffer.data(), 10);
      const auto d = Build<PixmapDescriptorExt>(destination, buffer.data(), 10);
      status = ORX_MatchPixmapExt(context, transform, &s, &d, nullptr, nullptr);
    } else {
      CheckResultBitmap bitmap{};
      bitmap.resultBuffer =
          destination.nullAddress[0] ? nullptr : buffer.data() + destination.offset[0];
      bitmap.pixelCount = destination.count;
      bitmap.rectMode = destination.rectMode;
      bitmap.rowStride = destination.rowStride;
      bitmap.firstRow = destination.firstRow;
      bitmap.firstColumn = destination.firstColumn;
      bitmap.endColumn = destination.endColumn;
      if (call == 2) {
        const auto s = Build<PixmapDescriptor>(source, buffer.data(), 4);
        status = ORX_CheckPixmap(context, transform, &s, &bitmap, nullptr, nullptr);
      } else {
        const auto s = Build<PixmapDescriptorExt>(source, buffer.data(), 10);
        status = ORX_CheckPixmapExt(context, transform, &s, &bitmap, nullptr, nullptr);
      }
    }
    // Only acceptance of a refused descriptor is a failure; an error from a call that fits is not
    // judged.
    if (refused && status == ORX_OK) {
      std::fprintf(stderr, "a descriptor that breaks a limit was accepted\n");
      std::abort();
    }
  }
  FreeXformRecord(context, transform);
  return 0;
}
