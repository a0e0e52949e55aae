// Profile mappings: where one direction of one profile takes its data from, the spaces of its
// two sides and the private flag value it contributes to a chain.
#include "xform/mapping.h"

#include <algorithm>
#include <iterator>

#include "frame/paired_forms.h"
#include "profile/icc_layout.h"
#include "profile/tag_loaders.h"
#include "record/xform.h"

namespace orx {
namespace {

constexpr uint32_t kTagGrayCurve = Sig("kTRC");
constexpr uint32_t kTagGamut = Sig("gamt");
// The last character is the intent digit, so adding a table intent index of 0 to 2 names the
// sibling tag: 'A2B0' + 2 is 'A2B2'.
constexpr uint32_t kTagAToB0 = Sig("A2B0");
constexpr uint32_t kTagBToA0 = Sig("B2A0");

// Words of the private information record.
constexpr uint32_t kPrivateVersionWord = 1;
constexpr uint32_t kMappingModeWord = 4;
// The same word as the first override of the device-to-connection row below, since links and
// abstract profiles read the 'A2Bx' tags too.
constexpr uint32_t kLinkOverrideWord = 5;
// The flag word of table intent t is word 56 + t from this version on; before it, one word.
constexpr uint32_t kFlagPerIntentAbove = 0x01040000;
// Table intents run from 1 to 3, so the flags sit in words 57 to 59, and intent 1 shares its word
// with the single flag of older records.
constexpr uint32_t kFlagWordBase = 56;
constexpr uint32_t kSingleFlagWord = 57;

// Word `index` of a record; a word the record does not hold reads as 0.
uint32_t PrivateWord(ByteView record, uint32_t index) {
  // The index is widened before the multiplication so that the byte offset cannot wrap in 32 bits.
  return record.Native32Or0(uint64_t{index} * 4);
}

// The table tags of the directions that have them and the private words that override each.
struct DirectionTables {
  uint32_t direction;
  uint32_t intent0Tag;
  // Rows with a tag per intent use three words in a row from here: connection-to-device with
  // intent index 2 reads word 8 + 2 = 10.
  uint32_t overrideWord;  // of intent index 0
  bool perIntent;         // one tag per table intent, ending in its digit
};
constexpr DirectionTables kDirectionTables[] = {
    {kDeviceToConnection, kTagAToB0, 5, true},
    {kConnectionToDevice, kTagBToA0, 8, true},
    {kPreview, Sig("pre0"), 11, true},
    {kGamutCheck, kTagGamut, 14, false},
};

// Null for a direction without table tags of its own. FindLutTag and FindPrinterTag report that as
// ORX_ERR_TAG_NOT_FOUND.
const DirectionTables* TablesOf(uint32_t direction) {
  for (const DirectionTables& row : kDirectionTables) {
    if (row.direction == direction) return &row;
  }
  return nullptr;
}

// The device-side channel count of a colour space as the table tags hold it; 0 for a space
// without one.
uint32_t LutChannelCount(uint32_t space) {
  struct SpaceCount {
    uint32_t space;
    uint32_t channels;
  };
  static constexpr SpaceCount kCounts[] = {
      {icc::kSpaceGray, 1}, {icc::kSpaceRgb, 3}, {icc::kSpaceCmy, 3},   {icc::kSpaceLab, 3},
      {icc::kSpaceXyz, 3},  {icc::kSpaceLuv, 3}, {icc::kSpaceYCbCr, 3}, {icc::kSpaceYxy, 3},
      {icc::kSpaceHls, 3},  {icc::kSpaceHsv, 3}, {icc::kSpaceCmyk, 4},
  };
  for (const SpaceCount& row : kCounts) {
    if (row.space == space) return row.channels;
  }
  // The low three bytes name the family and the top byte is the channel count as one hex digit:
  // '6' gives 6 and 'C' gives 10 + 2 = 12. '0', '1', lower-case letters and anything past 'F' give
  // 0, which then fails the comparison with a table that has channels.
  if ((space & 0x00FFFFFFu) != icc::kColorantFamilyBits) return 0;
  const uint32_t digit = space >> 24;
  if (digit >= '2' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return 0;
}

// The four table types share the place of their channel counts, bytes 8 and 9, which is what lets
// ReadLutCounts treat them alike.
bool IsLutType(uint32_t type) {
  return type == icc::kTypeLut8 || type == icc::kTypeLut16 || type == icc::kTypeLutAToB ||
         type == icc::kTypeLutBToA;
}

// What a table search that finds no table falls back to, by kind.
enum class Fallback { kNone, kGrayCurve, kMatrixTrc };

// Tests whether the curves or matrix that could replace a missing table are there, and writes
// *source only when they are. The tag bodies are not read here.
OrxStatus FallBack(Context* context, ProfileRecord* profile, Fallback fallback,
                   uint32_t direction, uint32_t* source) {
  // Tested before the kind's fallback, because neither a gray curve nor a matrix can stand in for
  // a preview table. The caller gets a status of its own for this case.
  if (direction == kPreview) return ORX_ERR_MAPPING_ABSENT;
  // A gamut check on a gray profile passes this branch and the next one and ends in
  // ORX_ERR_TAG_NOT_FOUND: a gray curve serves the two conversion directions and nothing else.
  if (fallback == Fallback::kGrayCurve &&
      (direction == kDeviceToConnection || direction == kConnectionToDevice)) {
    // The size itself is not used; the query serves as a test for presence.
    uint32_t size;
    const OrxStatus status = QueryTagSize(context, profile, kTagGrayCurve, &size);
    if (status == ORX_OK) *source = kSourceGrayCurve;
    return status;
  }
  if (fallback == Fallback::kMatrixTrc) {
    const OrxStatus status = CheckMatrixTrcTags(context, profile);
    if (status == ORX_OK) {
      *source = direction == kGamutCheck ? kSourceMatrixTrcGamut : kSourceMatrixTrc;
    }
    return status;
  }
  return ORX_ERR_TAG_NOT_FOUND;
}

enum class Search { kFindLutTag, kPrinter, kLinkOrAbstract };

// How each kind finds its data.
struct KindRule {
  uint32_t kind;
  // Keeps "direction 1" meaningful across kinds: a scanner reads its 'A2Bx' tables for it, a
  // colour printer its 'B2Ax' tables.
  uint32_t naturalDirection;  // the direction that direction 1 reads; 0 keeps 1
  uint32_t directions;        // bit d set: direction d offered
  Search search;
  Fallback fallback;
};
// Bits 1 to 5. The narrower masks below work the same way: 0x06 offers directions 1 and 2 for
// links, 0x12 offers 1 and 4 for abstract profiles.
constexpr uint32_t kAllDirections = 0x3E;
constexpr KindRule kKindRules[] = {
    {kKindScannerGray, kDeviceToConnection, kAllDirections, Search::kFindLutTag,
     Fallback::kGrayCurve},
    {kKindMonitorGray, kDeviceToConnection, kAllDirections, Search::kFindLutTag,
     Fallback::kGrayCurve},
    {kKindPrinterGray, kConnectionToDevice, kAllDirections, Search::kFindLutTag,
     Fallback::kGrayCurve},
    {kKindScannerRgb, kDeviceToConnection, kAllDirections, Search::kFindLutTag,
     Fallback::kMatrixTrc},
    {kKindMonitorRgb, kDeviceToConnection, kAllDirections, Search::kFindLutTag,
     Fallback::kMatrixTrc},
    {kKindScannerCmyk, kDeviceToConnection, kAllDirections, Search::kFindLutTag, Fallback::kNone},
    {kKindColorSpace, kDeviceToConnection, kAllDirections, Search::kFindLutTag, Fallback::kNone},
    {kKindOtherDevice, kDeviceToConnection, kAllDirections, Search::kFindLutTag, Fallback::kNone},
    {kKindPrinterColor, kConnectionToDevice, kAllDirections, Search::kPrinter, Fallback::kNone},
    {kKindLink, 0, 0x06, Search::kLinkOrAbstract, Fallback::kNone},
    {kKindAbstract, 0, 0x12, Search::kLinkOrAbstract, Fallback::kNone},
};

// Null for a kind without a row. ChooseMappingSource then gives up with ORX_ERR_CANNOT_COMPLETE,
// so a new kind needs a row here before it can be mapped.
const KindRule* RuleOf(uint32_t kind) {
  for (const KindRule& row : kKindRules) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

// The direction whose tables and sides a mapping of this kind uses.
uint32_t ReadDirection(uint32_t kind, uint32_t direction) {
  // Directions other than 1 pass through unchanged, and so does 1 for links and abstract profiles.
  // Code after this point must therefore still expect a read direction of 1.
  const KindRule* rule = RuleOf(kind);
  if (direction == 1 && rule != nullptr && rule->naturalDirection != 0) {
    return rule->naturalDirection;
  }
  return direction;
}

// Expects *overrideFlag to be 0 on entry, as ChooseMappingSource leaves it, and sets it only when
// a private word replaces the tag.
OrxStatus FindPrinterTag(Context* context, ProfileRecord* profile, ByteView privateInfo,
                         uint32_t direction, uint32_t t0, uint32_t* signature,
                         uint32_t* overrideFlag) {
  // Done before the search, so a malformed 'A2Bx' or 'B2Ax' table refuses the profile even when an
  // override or another tag would be used.
  OrxStatus status = CheckLutChannelCounts(context, profile);
  if (status != ORX_OK) return status;
  const DirectionTables* tables = TablesOf(direction);
  if (tables == nullptr) return ORX_ERR_TAG_NOT_FOUND;
  // The gamut row has one tag and one override word. Without this reset, intent index 1 would read
  // word 15 and ask for a signature one past 'gamt'.
  if (!tables->perIntent) t0 = 0;
  const uint32_t word = PrivateWord(privateInfo, tables->overrideWord + t0);
  // A non-zero word is the id of a private sequence. It goes out through *signature in place of a
  // tag signature, and kSequenceOverride is how the caller tells the two apart.
  if (word != 0) {
    *signature = word;
    *overrideFlag = kSequenceOverride;
    return ORX_OK;
  }
  // A printer's tables are made per intent: another intent's table is no stand-in.
  const uint32_t tag = tables->intent0Tag + t0;
  uint32_t size;
  status = QueryTagSize(context, profile, tag, &size);
  // The same status that FallBack gives for other device kinds, so a missing preview looks alike
  // to callers whatever the profile's kind.
  if (status == ORX_ERR_TAG_NOT_FOUND && direction == kPreview) return ORX_ERR_MAPPING_ABSENT;
  if (status != ORX_OK) return status;
  *signature = tag;
  return ORX_OK;
}

// Takes no direction, because a link or abstract profile has a single way through it.
OrxStatus FindLinkTag(Context* context, ProfileRecord* profile, ByteView privateInfo,
                      uint32_t t0, uint32_t* signature, uint32_t* overrideFlag) {
  uint32_t word = PrivateWord(privateInfo, kLinkOverrideWord + t0);
  // Overrides fall back to intent 0 just as tags do: for intent index 2, word 7 is tried, then
  // word 5, and only then the tags.
  if (word == 0) word = PrivateWord(privateInfo, kLinkOverrideWord);
  if (word != 0) {
    *signature = word;
    *overrideFlag = kSequenceOverride;
  } else {
    uint32_t tag = kTagAToB0 + t0;
    uint32_t size;
    OrxStatus status = QueryTagSize(context, profile, tag, &size);
    // Only absence leads to the intent 0 tag; another failure is returned as it is. The second
    // test saves asking for 'A2B0' twice.
    if (status == ORX_ERR_TAG_NOT_FOUND && tag != kTagAToB0) {
      tag = kTagAToB0;
      status = QueryTagSize(context, profile, tag, &size);
    }
    if (status != ORX_OK) return status;
    *signature = tag;
  }
  // Reached by overrides as well as tags. The outputs may already be written when this fails, so
  // they count only together with ORX_OK.
  return CheckLutChannelCounts(context, profile);
}

}  // namespace

OrxStatus GetMappingColorSpaces(Context* context, ProfileRecord* profile, uint32_t direction,
                                uint32_t* inputSpace, uint32_t* outputSpace) {
  if (inputSpace == nullptr || outputSpace == nullptr) return ORX_ERR_BAD_ARGUMENT;
  ProfileHeader header{};
  const OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  const uint32_t device = header.colorSpace;
  const uint32_t connection = header.connectionSpace;
  // Refused here, and since BuildMapping calls this function first, no mapping is built for a
  // named colour profile.
  if (header.deviceClass == icc::kClassNamedColor) return ORX_ERR_NOT_SUPPORTED;
  // These profiles run one way, from the header's colour space to its connection space, so the
  // direction is left out of account.
  if (header.deviceClass == icc::kClassAbstract || header.deviceClass == icc::kClassLink) {
    *inputSpace = device;
    *outputSpace = connection;
    return ORX_OK;
  }
  // Direction 1 has the sides of the tables it reads: a printer's 'B2Ax', anyone else's 'A2Bx'.
  if (direction < kDeviceToConnection || direction > kGamutCheck) {
    direction =
        header.deviceClass == icc::kClassPrinter ? kConnectionToDevice : kDeviceToConnection;
  }
  switch (direction) {
    case kConnectionToDevice:
      *inputSpace = connection;
      *outputSpace = device;
      break;
    case kPreview:
      *inputSpace = connection;
      *outputSpace = connection;
      break;
    // The result is a single gamut channel, not a colour, hence a space constant of its own in
    // place of one from the header.
    case kGamutCheck:
      *inputSpace = connection;
      *outputSpace = space::kGamutCheck;
      break;
    default:
      *inputSpace = device;
      *outputSpace = connection;
      break;
  }
  return ORX_OK;
}

// Looks for the private override first, then the intent's own tag, then the intent 0 tag.
// ORX_ERR_TAG_NOT_FOUND means that none of them exists, and ChooseMappingSource takes it as the
// signal to try curves or a matrix.
OrxStatus FindLutTag(Context* context, ProfileRecord* profile, ByteView privateInfo,
                     uint32_t direction, uint32_t tableIntentIndex, uint32_t* signature,
                     uint32_t* overrideFlag) {
  if (signature == nullptr || overrideFlag == nullptr || tableIntentIndex > 2) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  *signature = 0;
  *overrideFlag = 0;
  const DirectionTables* tables = TablesOf(direction);
  if (tables == nullptr) return ORX_ERR_TAG_NOT_FOUND;
  const uint32_t t0 = tables->perIntent ? tableIntentIndex : 0;
  // An override wins without the tag being queried, so it works for a profile that has no such
  // table.
  const uint32_t word = PrivateWord(privateInfo, tables->overrideWord + t0);
  if (word != 0) {
    *signature = word;
    *overrideFlag = kSequenceOverride;
    return ORX_OK;
  }
  uint32_t tag = tables->intent0Tag + t0;
  uint32_t size;
  OrxStatus status = QueryTagSize(context, profile, tag, &size);
  // With intent index 1, a missing 'A2B1' leads to 'A2B0'. For the gamut row the tag already
  // equals intent0Tag, so the first answer stands.
  if (status == ORX_ERR_TAG_NOT_FOUND && tag != tables->intent0Tag) {
    tag = tables->intent0Tag;
    status = QueryTagSize(context, profile, tag, &size);
  }
  if (status != ORX_OK) return status;
  *signature = tag;
  return ORX_OK;
}

// Succeeds only if all three curves and all three colorants are present, since the matrix method
// needs the six together. The status of the first failing query is returned.
OrxStatus CheckMatrixTrcTags(Context* context, ProfileRecord* profile) {
  for (const uint32_t* tags : {icc::kTagToneCurves, icc::kTagColorants}) {
    for (uint32_t i = 0; i < 3; ++i) {
      uint32_t size;
      const OrxStatus status = QueryTagSize(context, profile, tags[i], &size);
      if (status != ORX_OK) return status;
    }
  }
  return ORX_OK;
}

namespace {

// The input and output counts of a table tag of a table type; *isTable false for a body of
// another type.
OrxStatus ReadLutCounts(Context* context, ProfileRecord* profile, uint32_t tag, bool* isTable,
                        uint32_t* inputs, uint32_t* outputs) {
  // The block owns the tag body and frees it on every return path, so the view below must not
  // outlive this function.
  ContextBlock body(context);
  uint32_t size = 0;
  const OrxStatus status = ReadWholeTag(context, profile, tag, &body, &size);
  if (status != ORX_OK) return status;
  const ByteView view(body.get(), size);
  *isTable = IsLutType(view.Native32Or0(0));
  // For another type the counts stay untouched. A body too short to hold bytes 8 and 9 gives
  // counts of 0, which do not match a space that has channels.
  if (*isTable) {
    *inputs = view.U8Or0(8);
    *outputs = view.U8Or0(9);
  }
  return ORX_OK;
}

// The preview and gamut tables a mapping reads take the connection space, and give it or the
// one gamut channel: a table that gives more writes past the working pixels.
OrxStatus CheckConnectionTable(Context* context, ProfileRecord* profile, uint32_t direction,
                               uint32_t tag) {
  // The conversion directions are covered by CheckLutChannelCounts, which looks at the 'A2Bx' and
  // 'B2Ax' tags but not at 'pre0' or 'gamt'.
  if (direction != kPreview && direction != kGamutCheck) return ORX_OK;
  ProfileHeader header{};
  OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  bool isTable = false;
  uint32_t inputs = 0, outputs = 0;
  status = ReadLutCounts(context, profile, tag, &isTable, &inputs, &outputs);
  // A body that is not a table has no counts to compare and passes with ORX_OK.
  if (status != ORX_OK || !isTable) return status;
  const uint32_t connection = LutChannelCount(header.connectionSpace);
  // With a Lab connection space, a preview table must have 3 inputs and 3 outputs, a gamut table 3
  // inputs and 1 output.
  const uint32_t expected = direction == kGamutCheck ? 1 : connection;
  if (inputs != connection || outputs != expected) return ORX_ERR_BAD_PROFILE;
  return ORX_OK;
}

}  // namespace

// Examines the three 'A2Bx' and three 'B2Ax' tags, not just the one a mapping will use. Tags that
// are absent are skipped, so a profile with none of them passes.
OrxStatus CheckLutChannelCounts(Context* context, ProfileRecord* profile) {
  ProfileHeader header{};
  OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  const uint32_t device = LutChannelCount(header.colorSpace);
  // A link's connection side is its output space.
  const uint32_t connection = LutChannelCount(header.connectionSpace);
  // A body of another type keeps the counts of the table before it.
  uint32_t inputs = 0;
  uint32_t outputs = 0;
  // The 'A2Bx' tags come first, and the counts carry over from one tag to the next, so the order
  // of this list is part of the result.
  for (const uint32_t base : {kTagAToB0, kTagBToA0}) {
    for (uint32_t t0 = 0; t0 < 3; ++t0) {
      bool isTable = false;
      uint32_t in = 0, out = 0;
      status = ReadLutCounts(context, profile, base + t0, &isTable, &in, &out);
      if (status == ORX_ERR_TAG_NOT_FOUND) continue;
      if (status != ORX_OK) return status;
      if (isTable) {
        inputs = in;
        outputs = out;
      }
      // Both sides: a table that gives more channels than its side has writes past the
      // working pixels.
      const bool aToB = base == kTagAToB0;
      // The device side is the input of an 'A2Bx' table and the output of a 'B2Ax' table. For CMYK
      // with a Lab connection space, 'A2B0' must be 4 in and 3 out, 'B2A0' 3 in and 4 out.
      if ((aToB ? inputs : outputs) != device) return ORX_ERR_BAD_PROFILE;
      if ((aToB ? outputs : inputs) != connection) return ORX_ERR_BAD_PROFILE;
    }
  }
  return ORX_OK;
}

// Classifies the profile, checks that its kind offers the direction, then runs the kind's search.
// On success *signature holds a tag, a private sequence id if *overrideFlag is set, or 0 if
// *source names curves or a matrix.
OrxStatus ChooseMappingSource(Context* context, ProfileRecord* profile, uint32_t* kind,
                              uint32_t direction, uint32_t tableIntent, uint32_t* signature,
                              uint32_t* overrideFlag, uint32_t* source) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (kind == nullptr || signature == nullptr || overrideFlag == nullptr || source == nullptr ||
      tableIntent < 1 || tableIntent > 3) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  *signature = 0;
  *overrideFlag = 0;
  *source = 0;
  ProfileHeader header{};
  OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  PrivateInfoCopy privateInfo(context);
  status = ReadPrivateInfoCopy(context, profile, &privateInfo);
  if (status != ORX_OK) return status;
  // A profile without private information simply has no overrides. If it is absent for another
  // reason, the mapping fails, because an override might otherwise go unnoticed.
  if (!privateInfo.present() && privateInfo.absence != ORX_ERR_TAG_NOT_FOUND) {
    return privateInfo.absence;
  }
  status = ClassifyProfile(&header, kind);
  if (status != ORX_OK) return status;
  const KindRule* rule = RuleOf(*kind);
  if (rule == nullptr) return ORX_ERR_CANNOT_COMPLETE;
  // The range test must come first, as shifting a 32-bit value by 32 or more is undefined.
  // Direction 3 on a link gives 0x06 & 0x08 = 0 and so ORX_ERR_DIRECTION.
  if (direction > 31 || (rule->directions & (1u << direction)) == 0) return ORX_ERR_DIRECTION;
  const uint32_t read = ReadDirection(*kind, direction);
  const uint32_t t0 = tableIntent - 1;

  switch (rule->search) {
    case Search::kPrinter:
      status = FindPrinterTag(context, profile, privateInfo.words, read, t0, signature,
                              overrideFlag);
      break;
    case Search::kLinkOrAbstract:
      status = FindLinkTag(context, profile, privateInfo.words, t0, signature, overrideFlag);
      break;
    case Search::kFindLutTag:
      status = FindLutTag(context, profile, privateInfo.words, read, t0, signature, overrideFlag);
      if (status == ORX_ERR_TAG_NOT_FOUND) {
        // Returns at once, past the table checks below and past kSourceLut: there is no table, and
        // *signature stays 0.
        return FallBack(context, profile, rule->fallback, read, source);
      }
      if (status == ORX_OK) status = CheckLutChannelCounts(context, profile);
      break;
  }
  // With an override, *signature is a sequence id and not a tag, so there is no table body to look
  // up under it.
  if (status == ORX_OK && *overrideFlag == 0) {
    status = CheckConnectionTable(context, profile, read, *signature);
  }
  if (status != ORX_OK) return status;
  *source = kSourceLut;
  return ORX_OK;
}

namespace {

// By MappingSource.
constexpr MappingMethod kMethodOfSource[] = {kMethodMatrixTrc, kMethodMatrixTrc, kMethodLut,
                                             kMethodGrayCurve, kMethodMatrixTrcGamut};

// Private version, mapping mode and private flag value from the private information.
OrxStatus ReadPrivateFields(Context* context, ProfileRecord* profile, ProfileMapping* mapping) {
  // These values stand for a profile without private information. A record that is present but too
  // short gives a mapping mode of 0, not 1, because its missing words read as 0.
  mapping->privateVersion = 0;
  mapping->mappingMode = 1;
  mapping->privateFlagValue = 0;
  PrivateInfoCopy record(context);
  const OrxStatus status = ReadPrivateInfoCopy(context, profile, &record);
  // The reason for an absence needs no look here: BuildMapping runs ChooseMappingSource first, and
  // that has already refused anything but a missing tag.
  if (status != ORX_OK || !record.present()) return status;
  const uint32_t version = PrivateWord(record.words, kPrivateVersionWord);
  mapping->privateVersion = version;
  mapping->mappingMode = PrivateWord(record.words, kMappingModeWord);
  // The comparison is strict, so version 0x01040000 itself goes on to the next test. Above it,
  // table intent 3 reads word 56 + 3 = 59; tableIntent must be set before this call.
  if (version > kFlagPerIntentAbove) {
    mapping->privateFlagValue = PrivateWord(record.words, kFlagWordBase + mapping->tableIntent);
  } else if (version >= icc::kWriterVersion1_1) {
    mapping->privateFlagValue = PrivateWord(record.words, kSingleFlagWord);
  }
  return ORX_OK;
}

// Needs a zeroed mapping with direction, tableIntent and profile already set. The spaces come from
// the header first and are then corrected by source and by private sequence, so the order of the
// steps matters.
OrxStatus BuildMapping(Context* context, ProfileRecord* profile, ProfileMapping* mapping) {
  OrxStatus status = GetMappingColorSpaces(context, profile, mapping->direction,
                                           &mapping->inputSpace, &mapping->outputSpace);
  if (status != ORX_OK) return status;
  uint32_t kind = 0;
  uint32_t signature = 0;
  uint32_t overrideFlag = 0;
  uint32_t source = 0;
  status = ChooseMappingSource(context, profile, &kind, mapping->direction, mapping->tableIntent,
                               &signature, &overrideFlag, &source);
  if (status != ORX_OK) return status;
  const uint32_t read = ReadDirection(kind, mapping->direction);

  // Matrix and curves without a gray curve meet the connection space as XYZ.
  if (source != kSourceLut) {
    uint32_t size;
    // Any failure of the query counts as "no gray curve" and is not passed on. An override has
    // kSourceLut as its source, so it does not get here.
    if (QueryTagSize(context, profile, kTagGrayCurve, &size) != ORX_OK) {
      // An RGB monitor profile whose header says Lab still gets XYZ as its output space when its
      // matrix is used for direction 1. Preview needs no branch, because FallBack refuses it.
      if (read == kConnectionToDevice || read == kGamutCheck) {
        mapping->inputSpace = icc::kSpaceXyz;
      } else if (read == kDeviceToConnection) {
        mapping->outputSpace = icc::kSpaceXyz;
      }
    }
  }

  status = ReadPrivateFields(context, profile, mapping);
  if (status != ORX_OK) return status;

  // The id goes into sequenceId and also into tagSignature below. Without an override, sequenceId
  // keeps the 0 of the zeroed block, which the later test relies on.
  if (overrideFlag != 0) {
    mapping->method = kMethodPrivateSequence;
    mapping->sequenceId = signature;
  } else {
    // The table is indexed by MappingSource, so its order must follow that enumeration. A source
    // past its end becomes kMethodMatrixTrc.
    mapping->method = source < std::size(kMethodOfSource) ? kMethodOfSource[source]
                                                          : kMethodMatrixTrc;
  }
  mapping->tagSignature = signature;
  mapping->profileKind = kind;

  if (mapping->sequenceId != 0) {
    PrivateSequenceEntry entry{};
    status = ORX_GetPrivateSequenceInfo(context, profile, mapping->sequenceId, &entry);
    if (status != ORX_OK) return status;
    // A link's sides are both device spaces: its sequence has no connection side to name.
    if (kind != kKindLink) {
      // Read direction 1 is still possible here for an abstract profile, whose rule keeps it.
      // Preview matches this test and the next, since both of its sides are the connection space.
      if (read == 1 || read == kDeviceToConnection || read == kPreview) {
        mapping->outputSpace = entry.connectionSpace;
      }
      if (read == kConnectionToDevice || read == kGamutCheck || read == kPreview) {
        mapping->inputSpace = entry.connectionSpace;
      }
    }
  }
  // Comes last so that it prevails over the header, the XYZ correction and the sequence entry, for
  // links as well.
  if (mapping->sequenceId == 1) mapping->inputSpace = icc::kSpaceRgb;
  return ORX_OK;
}

}  // namespace

}  // namespace orx

using namespace orx;

extern "C" {

// On success the caller owns *mapping and gives it back through ORX_DisposeMapping. On failure
// *mapping is null, provided the pointer itself was not.
ORX_API OrxStatus ORX_GetMappingFromProfile(Context* context, ProfileRecord* profile,
                                            uint32_t direction, uint16_t intent,
                                            ProfileMapping** mapping) {
  if (mapping == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *mapping = nullptr;
  if (intent < 1 || intent > 4) return ORX_ERR_BAD_ARGUMENT;
  // A first range check only; which of these directions a profile offers is decided by its kind in
  // ChooseMappingSource.
  if (direction < 1 || direction > kGamutCheck) return ORX_ERR_BAD_ARGUMENT;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_BAD_PROFILE;
  // The block frees the half-built mapping if BuildMapping fails; release() ends that ownership
  // once the mapping is complete.
  ContextBlock block(context, AllocateZeroed(context, sizeof(ProfileMapping)));
  if (!block) return ORX_ERR_NO_MEMORY;
  ProfileMapping* built = block.as<ProfileMapping>();
  built->direction = direction;
  // Absolute colorimetry uses the relative tables; the caller's intent is kept beside them.
  built->tableIntent = intent == 4 ? 2 : intent;
  built->intent = intent;
  // The mapping borrows the profile: disposing of the mapping releases its own block and leaves
  // the record alone.
  built->profile = profile;
  const OrxStatus status = BuildMapping(context, profile, built);
  if (status != ORX_OK) return status;
  *mapping = static_cast<ProfileMapping*>(block.release());
  return ORX_OK;
}

ORX_PLAIN_FORM(GetMappingFromProfile,
               (ProfileRecord* profile, uint32_t direction, uint16_t intent,
                ProfileMapping** mapping),
               profile, direction, intent, mapping)

ORX_API OrxStatus ORX_DisposeMapping(Context* context, ProfileMapping* mapping) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // The memory goes back through the context given here, which should be the one the mapping was
  // made with.
  Release(context, mapping);
  return ORX_OK;
}

ORX_PLAIN_FORM(DisposeMapping, (ProfileMapping* mapping), mapping)

}  // extern "C"
