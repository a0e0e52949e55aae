// The device-link writers: a template profile of class 'link' given the sampled grids as its
// A2B0 table, the private tags that let a reader use the centre grid, and the chain's 'pseq'.
#include <cstring>

#include "export/device_link.h"
#include "frame/byte_writer.h"
#include "frame/context.h"
#include "profile/icc_layout.h"
#include "profile/profile.h"

namespace orx {
namespace {

// Assembles the link profile in memory. A template profile gets its header adjusted, then the tags
// one after another: the lookup table, the private information, the centre grid's directory and
// sequence when there is such a grid, and the description of the chain. One template function does
// this for both depths, with a form type supplying the sizes, masks and entry encoding. A holder
// owns the profile until the last tag is set, and only then is it passed to the caller.
constexpr uint32_t kTagA2B0 = Sig("A2B0");
constexpr uint32_t kTagSequence = Sig("pseq");
// Ties two tags together: the private information names this sequence, and the sequence directory
// defines it.
constexpr uint32_t kLinkSequenceId = 51;
constexpr uint32_t kPrivateInfoBytes = 280;
// The tag size less the 12 bytes ahead of the record: 280 - 12 = 268.
constexpr uint32_t kPrivateInfoRecordBytes = 268;
constexpr uint32_t kPrivateVersion = 0x01070000;
constexpr uint32_t kPrivateKind = 0x01000000;
constexpr char kMakerId[] = "VRDK&MBT";
// The first place directly follows the ten flag words, the last of which starts at 108.
constexpr uint32_t kMakerIdOffsets[2] = {112, 176};
// Must equal the size of the seven-word directory in WriteCentreTags, as the table's head is
// written at this offset.
constexpr uint32_t kPITablesHead = 28;   // directory head and the one entry
constexpr uint32_t kPITableCentred = 1;  // a table with a grid of cell centres
// Ten words of four bytes; the operation list starts right behind them.
constexpr uint32_t kSequencesHead = 40;  // directory head and the one entry
constexpr uint32_t kOperationListBytes = 20;
constexpr uint32_t kTableOperation = 7;  // a table from a PI table
// Used by the directory entry and by the operation that refers to it, so the two have to change
// together.
constexpr uint32_t kPITableId = 1;
constexpr uint32_t kTableEntries = 256;

// What differs between the 'mft2' and 'mft1' links.
struct Lut16Form {
  using Value = uint16_t;
  static constexpr uint32_t kType = icc::kTypeLut16;
  // The caller's flag bits that the private information keeps. The 8-bit form keeps one bit fewer.
  static constexpr uint32_t kFlagMask = 0x30;
  static constexpr uint8_t kBits = 16;
  // Type and reserved word 8, counts and padding 4, matrix 36, and two table lengths 4. The 8-bit
  // form has no table lengths and so needs 48.
  static constexpr uint32_t kHeadBytes = 52;
  // Multiplying by 257 stretches a byte over 16 bits: 255 becomes 65535.
  static void Entry(BlockWriter& w, uint32_t v) { w.Native16(static_cast<uint16_t>(v * 257)); }
};
struct Lut8Form {
  using Value = uint8_t;
  static constexpr uint32_t kType = icc::kTypeLut8;
  static constexpr uint32_t kFlagMask = 0x20;
  static constexpr uint8_t kBits = 8;
  static constexpr uint32_t kHeadBytes = 48;
  static void Entry(BlockWriter& w, uint32_t v) { w.U8(static_cast<uint8_t>(v)); }
};

uint64_t GridCount(uint32_t g, uint32_t inputs) {
  uint64_t n = 1;
  for (uint32_t i = 0; i < inputs; ++i) n *= g;
  return n;
}

template <typename Form>
OrxStatus WriteA2B0(Context* context, ProfileRecord* profile, const typename Form::Value* grid,
                    uint32_t g, uint16_t nIn, uint16_t nOut) {
  const uint64_t gridValues = uint64_t{nOut} * GridCount(g, nIn);
  const uint64_t tables = uint64_t{kTableEntries} * (nIn + nOut);
  // For 17 points, 3 inputs and 3 outputs at 16 bits: 52 + 2 * (1536 + 14739) = 32602 bytes.
  const uint64_t bytes = Form::kHeadBytes + sizeof(typename Form::Value) * (tables + gridValues);
  BlockWriter w(context);
  w.Reserve(bytes);
  w.Native32(Form::kType).Native32(0);
  w.U8(static_cast<uint8_t>(nIn)).U8(static_cast<uint8_t>(nOut)).U8(static_cast<uint8_t>(g));
  w.U8(0);
  // Places 0, 4 and 8 are the diagonal, and 0x10000 is 1.0 in 16.16 fixed point, so this is the
  // identity matrix.
  for (int i = 0; i < 9; ++i) w.Native32(i % 4 == 0 ? 0x10000u : 0u);
  if (Form::kType == icc::kTypeLut16) w.Native16(kTableEntries).Native16(kTableEntries);
  // A straight ramp from 0 to full scale, as are the output tables below, so the colour conversion
  // rests on the grid alone.
  for (uint32_t t = 0; t < nIn; ++t) {
    for (uint32_t v = 0; v < kTableEntries; ++v) Form::Entry(w, v);
  }
  // Copied as it stands, which is why the 16-bit main grid has to come in native order, unlike the
  // centre grid.
  w.Bytes(grid, sizeof(typename Form::Value) * gridValues);
  for (uint32_t t = 0; t < nOut; ++t) {
    for (uint32_t v = 0; v < kTableEntries; ++v) Form::Entry(w, v);
  }
  // The writer's state is tested once, after the last append, and before its data is used.
  if (!w.ok()) return w.status();
  return ORX_SetProfileTag(context, profile, w.data(), kTagA2B0, w.size32());
}

OrxStatus WritePrivateInfo(Context* context, ProfileRecord* profile, bool centred, uint32_t flags) {
  // Zeroed so that words not set below are stored as 0.
  uint8_t tag[kPrivateInfoBytes] = {};
  // Copies the value in native order and needs no alignment of the byte array.
  auto word = [&](uint32_t offset, uint32_t v) { std::memcpy(tag + offset, &v, 4); };
  word(0, icc::kTagPrivateInfo);
  word(8, kPrivateInfoRecordBytes);
  word(12, kPrivateVersion);
  word(16, kPrivateVersion);
  word(20, kPrivateKind);
  word(24, 1);
  word(28, centred ? 2 : 1);
  // Names the sequence that WriteCentreTags adds. Without a centre grid that tag is not written,
  // so the reference is 0.
  word(32, centred ? kLinkSequenceId : 0);
  // Offsets 72 to 108 receive the same masked flags.
  for (uint32_t k = 15; k <= 24; ++k) word(12 + 4 * k, flags);
  // The size less one leaves out the terminating zero, so 8 bytes are copied.
  for (uint32_t offset : kMakerIdOffsets) std::memcpy(tag + offset, kMakerId, sizeof kMakerId - 1);
  return ORX_SetProfileTag(context, profile, tag, icc::kTagPrivateInfo, sizeof tag);
}

template <typename Form>
OrxStatus WriteCentreTags(Context* context, ProfileRecord* profile,
                          const typename Form::Value* centreGrid, uint32_t g, uint16_t nIn,
                          uint16_t nOut, uint32_t outputSpace) {
  const uint64_t cb64 = sizeof(typename Form::Value) * uint64_t{nOut} * GridCount(g - 1, nIn);
  // Tested in 64 bits before the narrowing, with the directory and head included, because offsets
  // and sizes in the tag are 32-bit.
  if (cb64 + kPITablesHead + icc::kPITableHeadSize > UINT32_MAX) return ORX_ERR_NO_MEMORY;
  const auto cb = static_cast<uint32_t>(cb64);
  // One entry: the table's number, its size with the head, and its offset. The tag is then built
  // in order: directory, head at 28, grid behind the head.
  const uint32_t directory[7] = {icc::kTagPITables, 0, 1, 0, kPITableId, icc::kPITableHeadSize + cb,
                                 kPITablesHead};
  OrxStatus status =
      ORX_SetProfileTag(context, profile, directory, icc::kTagPITables, sizeof directory);
  if (status != ORX_OK) return status;
  PITableHeader head{};
  head.type = kPITableCentred;
  head.signature = kTagA2B0;
  head.inputs = static_cast<uint8_t>(nIn);
  head.inputBits = Form::kBits;
  head.outputs = static_cast<uint8_t>(nOut);
  head.outputBits = Form::kBits;
  // The nodes of the main grid, not the number of centres: 17 here goes with 16 centres per axis.
  head.gridPoints3 = static_cast<uint8_t>(g);
  status = ORX_SetPartialProfileTag(context, profile, &head, icc::kTagPITables, kPITablesHead,
                                    sizeof head);
  if (status != ORX_OK) return status;
  // Stored unchanged; the 16-bit sampler has already made these values big-endian.
  status = ORX_SetPartialProfileTag(context, profile, centreGrid, icc::kTagPITables,
                                    kPITablesHead + icc::kPITableHeadSize, cb);
  if (status != ORX_OK) return status;

  // Describes a single sequence holding one operation of 20 bytes at offset 40, with the link's
  // output space as its colour space.
  const uint32_t sequences[10] = {icc::kTagPrivateSequences,
                                  0,
                                  1,
                                  0,
                                  kLinkSequenceId,
                                  0,
                                  1,
                                  outputSpace,
                                  kOperationListBytes,
                                  kSequencesHead};
  status =
      ORX_SetProfileTag(context, profile, sequences, icc::kTagPrivateSequences, sizeof sequences);
  if (status != ORX_OK) return status;
  const uint32_t operation[5] = {kTableOperation, 0, 4, 0, kPITableId};
  return ORX_SetPartialProfileTag(context, profile, operation, icc::kTagPrivateSequences,
                                  kSequencesHead, sizeof operation);
}

OrxStatus WriteSequence(Context* context, ProfileRecord* profile, ProfileRecord* const* profiles,
                        uint32_t count) {
  // The creators pass 2 to 5 profiles; a larger count is refused by the builder, not cut.
  const auto count16 = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
  uint8_t* body = nullptr;
  uint32_t size = 0;
  OrxStatus status = BuildProfileSequenceDesc(context, profiles, count16, &body, &size);
  if (status != ORX_OK) return status;
  // Taken only after the status test, because the builder leaves a null body on failure. The block
  // lives until the tag has been set.
  ContextBlock block(context, body);
  return ORX_SetProfileTag(context, profile, body, kTagSequence, size);
}

template <typename Form>
OrxStatus WriteLink(Context* context, ProfileRecord* const* profiles, uint32_t count,
                    ProfileRecord** link, const typename Form::Value* grid,
                    const typename Form::Value* centreGrid, uint32_t g, uint32_t inputSpace,
                    uint32_t outputSpace, uint32_t flags) {
  const uint32_t f = flags & Form::kFlagMask;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (link == nullptr || grid == nullptr) return ORX_ERR_BAD_ARGUMENT;
  ProfileRecord* made = nullptr;
  OrxStatus status = ORX_CreateTemplateProfile(context, icc::kClassLink, inputSpace, &made);
  if (status != ORX_OK) return status;
  // From here on each early return disposes of the half-built profile.
  ProfileHolder profile(context, made);

  ProfileHeader header;
  // The header is read back, changed in one field and stored, so the template's other fields
  // survive. In a device link the connection space field carries the output space of the chain.
  status = ORX_GetProfileInfo(context, profile.get(), &header);
  if (status != ORX_OK) return status;
  header.connectionSpace = outputSpace;
  status = ORX_SetProfileInfo(context, profile.get(), &header);
  if (status != ORX_OK) return status;

  const uint16_t nIn = LinkChannelCount(inputSpace);
  const uint16_t nOut = LinkChannelCount(outputSpace);
  status = WriteA2B0<Form>(context, profile.get(), grid, g, nIn, nOut);
  if (status != ORX_OK) return status;
  // Uses the same null test as the branch below, so the information claims a centre grid exactly
  // when its tags are written.
  status = WritePrivateInfo(context, profile.get(), centreGrid != nullptr, f);
  if (status != ORX_OK) return status;
  if (centreGrid != nullptr) {
    status = WriteCentreTags<Form>(context, profile.get(), centreGrid, g, nIn, nOut, outputSpace);
    if (status != ORX_OK) return status;
  }
  status = WriteSequence(context, profile.get(), profiles, count);
  if (status != ORX_OK) return status;
  *link = profile.release();
  return ORX_OK;
}

}  // namespace

OrxStatus WriteLinkProfileMft2(Context* context, ProfileRecord* const* profiles, uint32_t count,
                               ProfileRecord** link, const uint16_t* grid,
                               const uint16_t* centreGrid, uint32_t gridPoints, uint32_t inputSpace,
                               uint32_t outputSpace, uint32_t flags) {
  return WriteLink<Lut16Form>(context, profiles, count, link, grid, centreGrid, gridPoints,
                              inputSpace, outputSpace, flags);
}

OrxStatus WriteLinkProfileMft1(Context* context, ProfileRecord* const* profiles, uint32_t count,
                               ProfileRecord** link, const uint8_t* grid, const uint8_t* centreGrid,
                               uint32_t gridPoints, uint32_t inputSpace, uint32_t outputSpace,
                               uint32_t flags) {
  return WriteLink<Lut8Form>(context, profiles, count, link, grid, centreGrid, gridPoints,
                             inputSpace, outputSpace, flags);
}

}  // namespace orx
