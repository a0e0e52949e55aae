// The neutral-axis split and merge, one template over the record form with each input
// space's test in a small rule.
#include "match/neutral_axis.h"

#include "profile/icc_layout.h"
#include "stages/work_pixel.h"
#include "record/xform.h"

namespace orx {

namespace {

// Neither end of a neutral-axis transform is XYZ, so the flag word alone says whether the
// engine works on packed records.
constexpr bool PackedRecords(uint32_t xformFlags) {
  // The 11-bit flag overrides the other two. Split and merge must be given the same flags, since
  // this answer sets the record size with which both step through the buffers.
  return (xformFlags & (kXformDirectRgbTable | kXformCollapse)) != 0 &&
         (xformFlags & kXform11Bit) == 0;
}

// Slot 3 is not tested, so a record with all four slots zero also goes to the side list. Records
// are copied unchanged.
struct KOnlyRule {
  template <typename Record>
  static bool Neutral(const Record& r) {
    return r.slot[0] == 0 && r.slot[1] == 0 && r.slot[2] == 0;
  }
  template <typename Record>
  static Record Copy(const Record& r) {
    return r;
  }
};

// Equality is exact and slot 0 is ignored: slots 1 to 3 of 80, 80, 80 go to the side list, 80, 80,
// 81 to the main list.
struct NeutralRgbRule {
  template <typename Record>
  static bool Neutral(const Record& r) {
    return r.slot[1] == r.slot[2] && r.slot[2] == r.slot[3];
  }
  template <typename Record>
  static Record Copy(const Record& r) {
    Record copy = r;
    // Clearing the untested slot in both lists makes records of equal colour identical, whatever
    // slot 0 held.
    copy.slot[0] = 0;
    return copy;
  }
};

// Every record goes to the side list, so the main count comes back as 0.
struct GrayRule {
  template <typename Record>
  static bool Neutral(const Record&) {
    return true;
  }
  template <typename Record>
  static Record Copy(const Record& r) {
    // Value initialisation zeroes slots 0 to 2; only slot 3 is carried over.
    Record copy{};
    copy.slot[3] = r.slot[3];
    return copy;
  }
};

// Partitions the records while keeping their order within each list, and notes each one's list in
// flags for the merge. Either list may receive every record, so both need room for the full count.
// With N neutral and C not, N C N N C gives flags side, main, side, side, main and counts of 2
// main and 3 side.
template <typename Rule, typename Record>
void* Split(const Record* work, uint8_t* flags, Record* main, Record* side, uint16_t* mainCount,
            uint16_t* sideCount) {
  // On entry mainCount holds the total; it is overwritten with the main list's own count at the
  // end.
  const uint16_t n = *mainCount;
  uint16_t toMain = 0;
  uint16_t toSide = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if (Rule::Neutral(work[i])) {
      side[toSide++] = Rule::Copy(work[i]);
      flags[i] = kToSide;
    } else {
      main[toMain++] = Rule::Copy(work[i]);
      flags[i] = kToMain;
    }
  }
  *mainCount = toMain;
  *sideCount = toSide;
  // This is the main list even when it is empty, so the count has to be consulted.
  return main;
}

template <typename Rule>
void* SplitBy(const void* work, uint8_t* flags, void* main, void* side, uint16_t* mainCount,
              uint16_t* sideCount, uint32_t xformFlags) {
  if (PackedRecords(xformFlags)) {
    return Split<Rule>(static_cast<const PackedWorkPixel4*>(work), flags,
                       static_cast<PackedWorkPixel4*>(main), static_cast<PackedWorkPixel4*>(side),
                       mainCount, sideCount);
  }
  return Split<Rule>(static_cast<const WorkPixel4*>(work), flags, static_cast<WorkPixel4*>(main),
                     static_cast<WorkPixel4*>(side), mainCount, sideCount);
}

// Undoes the split's partition by replaying the flags: side, main, side takes side[0], main[0],
// side[1]. Both lists must still be in split order, and any flag other than kToMain reads from the
// side list.
template <typename Record>
void Merge(Record* work, const uint8_t* flags, const Record* main, const Record* side,
           uint32_t total) {
  uint32_t fromMain = 0;
  uint32_t fromSide = 0;
  for (uint32_t i = 0; i < total; ++i) {
    work[i] = flags[i] == kToMain ? main[fromMain++] : side[fromSide++];
  }
}

void MergeRecords(void* work, const uint8_t* flags, const void* main, const void* side,
                  uint16_t mainCount, uint16_t sideCount, uint32_t xformFlags) {
  // Added in 32 bits, as two 16-bit counts can together exceed 65535.
  const uint32_t total = uint32_t{mainCount} + sideCount;
  if (PackedRecords(xformFlags)) {
    Merge(static_cast<PackedWorkPixel4*>(work), flags, static_cast<const PackedWorkPixel4*>(main),
          static_cast<const PackedWorkPixel4*>(side), total);
  } else {
    Merge(static_cast<WorkPixel4*>(work), flags, static_cast<const WorkPixel4*>(main),
          static_cast<const WorkPixel4*>(side), total);
  }
}

}  // namespace

void* SplitKOnlyPixels(const void* work, uint8_t* flags, void* main, void* side,
                       uint16_t* mainCount, uint16_t* sideCount, uint32_t xformFlags) {
  return SplitBy<KOnlyRule>(work, flags, main, side, mainCount, sideCount, xformFlags);
}
void* SplitNeutralRgbPixels(const void* work, uint8_t* flags, void* main, void* side,
                            uint16_t* mainCount, uint16_t* sideCount, uint32_t xformFlags) {
  return SplitBy<NeutralRgbRule>(work, flags, main, side, mainCount, sideCount, xformFlags);
}
void* SplitGrayPixels(const void* work, uint8_t* flags, void* main, void* side, uint16_t* mainCount,
                      uint16_t* sideCount, uint32_t xformFlags) {
  return SplitBy<GrayRule>(work, flags, main, side, mainCount, sideCount, xformFlags);
}

// Merging depends on the flags alone, not on the neutral test, so all three merge routines share
// one body.
void MergeKOnlyPixels(void* work, const uint8_t* flags, const void* main, const void* side,
                      uint16_t mainCount, uint16_t sideCount, uint32_t xformFlags) {
  MergeRecords(work, flags, main, side, mainCount, sideCount, xformFlags);
}
void MergeNeutralRgbPixels(void* work, const uint8_t* flags, const void* main, const void* side,
                           uint16_t mainCount, uint16_t sideCount, uint32_t xformFlags) {
  MergeRecords(work, flags, main, side, mainCount, sideCount, xformFlags);
}
void MergeGrayPixels(void* work, const uint8_t* flags, const void* main, const void* side,
                     uint16_t mainCount, uint16_t sideCount, uint32_t xformFlags) {
  MergeRecords(work, flags, main, side, mainCount, sideCount, xformFlags);
}

const NeutralAxisRoutines* FindNeutralAxisRoutines(uint32_t inputSpace) {
  // Static storage keeps the returned entry valid after the call; the caller does not own it.
  static constexpr NeutralAxisRoutines kRoutines[] = {
      {icc::kSpaceCmyk, &SplitKOnlyPixels, &MergeKOnlyPixels},
      {icc::kSpaceRgb, &SplitNeutralRgbPixels, &MergeNeutralRgbPixels},
      {icc::kSpaceGray, &SplitGrayPixels, &MergeGrayPixels},
  };
  for (const NeutralAxisRoutines& entry : kRoutines) {
    if (entry.inputSpace == inputSpace) return &entry;
  }
  // Input spaces other than CMYK, RGB and gray have no split, so callers must handle null.
  return nullptr;
}

}  // namespace orx
