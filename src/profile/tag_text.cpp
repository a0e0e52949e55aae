// Texts of the text-bearing tags as ASCII, Unicode or ScriptCode, whatever type the tag was
// stored with: a text description ('desc'), multi-localized Unicode ('mluc') or, for
// 'cprt', plain text.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "frame/context.h"
#include "frame/paired_forms.h"
#include "profile/byte_view.h"
#include "profile/icc_layout.h"
#include "profile/profile.h"

namespace orx {
namespace {

// Finds one text of a tag by reading the whole tag into a temporary block and choosing a decoder
// from the stored type first and the tag signature second. Each decoder works in two modes: a null
// buffer only reports the size needed through *size, while a real buffer is filled within the
// *size the caller passed in. ORX_GetTagText turns away a real buffer of size zero before any
// decoder runs, and the 8-bit 'mluc' decoder relies on that. Numbers in the body are read in
// native order, but UTF-16 text stays big-endian.
constexpr uint32_t kEnglishUS = 0x656E5553;
constexpr uint16_t kEnglish = 0x656E;
constexpr uint16_t kUnitedStates = 0x5553;

constexpr uint32_t kServedTags[] = {icc::kTagDescription, icc::kTagCopyright, Sig("dmnd"),
                                    Sig("dmdd"),           Sig("scrd"),         Sig("vued")};

bool IsServed(uint32_t signature) {
  return std::find(std::begin(kServedTags), std::end(kServedTags), signature) !=
         std::end(kServedTags);
}

// A range test, so the kinds must stay consecutive with ASCII first and ScriptCode last. The
// default case in LocateDescText relies on it: whatever is neither ASCII nor Unicode there is
// ScriptCode.
bool IsKnownKind(uint32_t kind) { return kind >= ORX_TEXT_ASCII && kind <= ORX_TEXT_SCRIPTCODE; }

// ---- Text descriptions ----------------------------------------------------------------

// One part of a native-order text description: its size, offset and code. The ASCII part
// is answered whenever it fits, whatever the parts behind it hold.
OrxStatus LocateDescText(uint32_t kind, uint32_t* size, uint32_t* code, uint32_t* offset,
                         uint32_t descCountRule, const uint8_t* body, uint32_t tagSize) {
  if (!IsKnownKind(kind)) return ORX_ERR_BAD_ARGUMENT;
  const DescTextLayout layout = LocateTextDescription(body, tagSize, descCountRule, false);
  if (!layout.asciiFits || (kind != ORX_TEXT_ASCII && !layout.found)) {
    return ORX_ERR_TAG_TOO_SHORT;
  }
  uint32_t partCode = 0;
  switch (kind) {
    case ORX_TEXT_ASCII:
      *size = layout.asciiCount;
      *offset = icc::kDescAsciiTextOffset;
      break;
    // The part starts with a 4-byte language code and a 4-byte count, so the text begins 8 bytes
    // in.
    case ORX_TEXT_UNICODE:
      *size = layout.unicodeBytes;
      *offset = layout.unicodeOffset + 8;
      partCode = layout.unicodeLanguage;
      break;
    // A 2-byte code and a 1-byte count come before this text, hence 3. The size is not limited
    // here; ORX_GetTagText caps it at 67 bytes in both modes.
    default:
      *size = layout.scriptCount;
      *offset = layout.scriptOffset + 3;
      partCode = layout.scriptCode;
      break;
  }
  if (code != nullptr) *code = partCode;
  return ORX_OK;
}

// The rule is the profile's own, decided when it was opened: the body was converted by it,
// so only it finds the parts where the converter left them.
OrxStatus GetDescTextSize(Context* context, ProfileRecord* profile, uint32_t kind,
                          uint32_t* size, uint32_t* code, const uint8_t* body,
                          uint32_t tagSize) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  uint32_t offset = 0;
  return LocateDescText(kind, size, code, &offset, profile->descCountRule, body, tagSize);
}

// Lowers *size to the length of the part when the buffer is larger: with *size 100 and a 20-byte
// part it becomes 20.
OrxStatus CopyDescText(Context* context, ProfileRecord* profile, uint32_t kind, uint32_t* size,
                       uint32_t* code, const uint8_t* body, uint32_t tagSize, uint8_t* buffer) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  uint32_t partSize = 0;
  uint32_t offset = 0;
  const OrxStatus status =
      LocateDescText(kind, &partSize, code, &offset, profile->descCountRule, body, tagSize);
  if (status != ORX_OK) return status;
  *size = std::min(*size, partSize);
  if (!ByteView(body, tagSize).Copy(offset, buffer, *size)) return ORX_ERR_TAG_TOO_SHORT;
  return ORX_OK;
}

// ---- Multi-localized Unicode ----------------------------------------------------------

constexpr uint64_t kMlucRecords = 16;
constexpr uint64_t kMlucRecordStride = 12;  // as the converter walks them
constexpr uint64_t kUnusable = UINT64_MAX;

struct MlucRecord {
  uint16_t language;
  uint16_t country;
  uint64_t length;
  uint64_t offset;
  uint64_t overrun;  // bytes of the text past the tag's end; kUnusable when it starts past it

  bool usable() const { return overrun != kUnusable; }
  // Ask only when usable() holds: with kUnusable the subtraction wraps round.
  uint64_t usableLength() const { return length - overrun; }
};

class MlucBody {
 public:
  MlucBody(const uint8_t* body, uint32_t tagSize) : body_(body, tagSize) {
    // Below 16 bytes the subtraction that follows would wrap, so such a body keeps a count of 0.
    if (tagSize < kMlucRecords) return;
    // Only records that lie wholly inside the tag are read, and none after a record whose
    // text reaches past the tag: the converter stops there and leaves them in file order.
    const uint64_t records =
        std::min<uint64_t>(body_.Native32Or0(8), (tagSize - kMlucRecords) / kMlucRecordStride);
    // Counting comes before the test, so the record that overruns is itself kept and only those
    // behind it are dropped. A 40-byte tag has room for (40 - 16) / 12 = 2 records even if its
    // header claims 50.
    while (count_ < records) {
      const MlucRecord record = Record(count_++);
      if (record.overrun != 0) break;
    }
  }

  uint64_t count() const { return count_; }

  MlucRecord Record(uint64_t i) const {
    const uint64_t r = kMlucRecords + kMlucRecordStride * i;
    MlucRecord record{};
    record.language = body_.Native16Or0(r);
    record.country = body_.Native16Or0(r + 2);
    record.length = body_.Native32Or0(r + 4);
    record.offset = body_.Native32Or0(r + 8);
    if (record.offset > body_.size()) {
      record.overrun = kUnusable;
    } else if (body_.Has(record.offset, record.length)) {
      record.overrun = 0;
    } else {
      // In a 100-byte tag, a text at offset 90 with length 20 has 10 bytes left, so the overrun is
      // 10 and usableLength() is 10.
      record.overrun = record.length - body_.Left(record.offset);
    }
    return record;
  }

  // The first usable record that the test accepts; count() when none.
  template <typename Test>
  uint64_t Find(Test test) const {
    for (uint64_t i = 0; i < count_; ++i) {
      const MlucRecord record = Record(i);
      if (record.usable() && test(record)) return i;
    }
    return count_;
  }

  // The usable part of a record's text.
  ByteView Text(const MlucRecord& record) const {
    return body_.Sub(record.offset, record.usableLength());
  }

 private:
  ByteView body_;
  uint64_t count_ = 0;
};

// Picks a record by falling back from the exact language and country to looser matches. A caller's
// code tries country before language, so a request for German in Switzerland takes a Swiss French
// record ahead of one for German in Germany. The size counts no added terminator, since the text
// is given as stored.
OrxStatus GetUnicodeMlucText(const MlucBody& mluc, uint32_t* code, uint32_t* size,
                             uint8_t* buffer) {
  // Zero means no preference: US English is looked for, then any English, and otherwise the answer
  // is empty. It must be read first because *code later carries the chosen record's code back, or
  // stays 0 in this case.
  const uint32_t callerCode = *code;
  const uint32_t preference = callerCode != 0 ? callerCode : kEnglishUS;
  const auto language = static_cast<uint16_t>(preference >> 16);
  const auto country = static_cast<uint16_t>(preference & 0xFFFF);
  uint64_t chosen = mluc.Find(
      [&](const MlucRecord& r) { return r.language == language && r.country == country; });
  if (chosen == mluc.count() && callerCode != 0) {
    chosen = mluc.Find([&](const MlucRecord& r) { return r.country == country; });
  }
  if (chosen == mluc.count()) {
    chosen = mluc.Find([&](const MlucRecord& r) { return r.language == language; });
  }
  if (chosen == mluc.count()) {
    // Only a caller that named a code gets the first record as a last resort, whatever its
    // language. Record(0) exists because GetMlucText has already answered for a count of 0.
    if (callerCode == 0 || !mluc.Record(0).usable()) {
      *size = 0;
      *code = 0;
      return ORX_OK;
    }
    chosen = 0;
  }
  const MlucRecord record = mluc.Record(chosen);
  if (buffer != nullptr) {
    std::memset(buffer, 0, *size);
    const ByteView text = mluc.Text(record);
    text.Copy(0, buffer, std::min<uint64_t>(*size, text.size()));
  } else {
    // A cut text ends on a whole UTF-16 unit.
    uint64_t bytes = record.usableLength();
    // A length of 20 with an overrun of 3 leaves 17 bytes, reported as 16.
    if (record.overrun % 2 != 0 && bytes != 0) --bytes;
    *size = static_cast<uint32_t>(bytes);
  }
  *code = callerCode != 0 ? (uint32_t{record.language} << 16) | record.country : 0;
  return ORX_OK;
}

// 8-bit text: the low byte of each UTF-16 unit of an English record.
OrxStatus GetNarrowMlucText(const MlucBody& mluc, uint32_t* code, uint32_t* size,
                            uint8_t* buffer) {
  // A code for another language falls to US English and then to any English record, while British
  // English is first looked for exactly. Whatever is chosen, *code comes back as 0.
  const uint32_t preference = *code != 0 ? *code : kEnglishUS;
  const auto language = static_cast<uint16_t>(preference >> 16);
  const auto country = static_cast<uint16_t>(preference & 0xFFFF);
  uint64_t chosen = mluc.count();
  if (language == kEnglish && country != kUnitedStates) {
    chosen = mluc.Find(
        [&](const MlucRecord& r) { return r.language == kEnglish && r.country == country; });
  }
  if (chosen == mluc.count()) {
    chosen = mluc.Find([](const MlucRecord& r) {
      return r.language == kEnglish && r.country == kUnitedStates;
    });
  }
  if (chosen == mluc.count()) {
    chosen = mluc.Find([](const MlucRecord& r) { return r.language == kEnglish; });
  }
  *code = 0;
  if (chosen == mluc.count()) {
    *size = 0;
    return ORX_OK;
  }
  const MlucRecord record = mluc.Record(chosen);
  if (buffer != nullptr) {
    std::memset(buffer, 0, *size);
    const ByteView text = mluc.Text(record);
    // One byte is held back so that the zeroed buffer ends in a NUL; a *size of 0 would make the
    // subtraction wrap. With *size 4 and a 10-byte text, three characters are written. The size
    // mode also counts the NUL: 10 / 2 + 1 = 6.
    const uint64_t units = std::min<uint64_t>(*size - 1, text.size() / 2);
    for (uint64_t i = 0; i < units; ++i) buffer[i] = text.U8Or0(2 * i + 1);
  } else {
    *size = static_cast<uint32_t>(record.length / 2 + 1 - record.overrun / 2);
  }
  return ORX_OK;
}

OrxStatus GetMlucText(Context* context, uint32_t kind, uint32_t* code, const uint8_t* body,
                      uint32_t* size, uint8_t* buffer, uint32_t tagSize) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const MlucBody mluc(body, tagSize);
  if (mluc.count() == 0) {
    *size = 0;
    *code = 0;
    return ORX_OK;
  }
  switch (kind) {
    case ORX_TEXT_UNICODE:
      return GetUnicodeMlucText(mluc, code, size, buffer);
    case ORX_TEXT_ASCII:
    case ORX_TEXT_SCRIPTCODE:
      return GetNarrowMlucText(mluc, code, size, buffer);
    default:
      return ORX_ERR_BAD_ARGUMENT;
  }
}

// ---- Plain copyright text -------------------------------------------------------------

constexpr uint32_t kPlainTextOffset = 8;

// The text ends at the first NUL, or at the end of the tag when there is none, so t never counts a
// terminator. For 5 characters the size mode gives 6 for ASCII, 10 for Unicode, which gets no
// terminator, and 6 for ScriptCode, whose size is capped at 67.
OrxStatus GetPlainText(uint32_t kind, const uint8_t* body, uint32_t tagSize, uint32_t* size,
                       uint8_t* buffer) {
  if (!IsKnownKind(kind)) return ORX_ERR_BAD_ARGUMENT;
  if (tagSize < kPlainTextOffset) return ORX_ERR_TAG_TOO_SHORT;
  const ByteView text = ByteView(body, tagSize).From(kPlainTextOffset);
  const void* nul = std::memchr(text.data(), 0, static_cast<size_t>(text.size()));
  const uint64_t t = nul != nullptr
                         ? static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - text.data())
                         : text.size();
  if (buffer == nullptr) {
    const uint64_t needed = kind == ORX_TEXT_ASCII ? t + 1
                            : kind == ORX_TEXT_UNICODE
                                ? 2 * t
                                : std::min<uint64_t>(t + 1, icc::kDescScriptCodeSize);
    *size = static_cast<uint32_t>(needed);
    return ORX_OK;
  }
  std::memset(buffer, 0, *size);
  if (kind == ORX_TEXT_UNICODE) {
    const uint64_t characters = std::min<uint64_t>(t, *size / 2);
    for (uint64_t i = 0; i < characters; ++i) buffer[2 * i + 1] = text.U8Or0(i);
    return ORX_OK;
  }
  // Kept apart from *size, which is about to shrink to the text and its NUL: 100 requested for 5
  // characters becomes 6. An 80-character ScriptCode text with 67 requested keeps *size 67 but
  // copies 66.
  const uint32_t requested = *size;
  *size = static_cast<uint32_t>(std::min<uint64_t>(requested, t + 1));
  // A 67-byte ScriptCode field keeps its last byte for the terminator.
  const uint32_t copied =
      kind == ORX_TEXT_SCRIPTCODE && requested == icc::kDescScriptCodeSize && *size == requested
          ? requested - 1
          : *size;
  // The terminator is already in the zeroed buffer.
  text.Copy(0, buffer, std::min<uint64_t>(copied, t));
  return ORX_OK;
}

}  // namespace
}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_GetTagText(Context* context, ProfileRecord* profile, uint32_t signature,
                                 uint32_t kind, uint32_t* size, uint32_t* code, void* buffer) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (!IsServed(signature)) return ORX_ERR_BAD_ARGUMENT;
  if (buffer != nullptr && *size == 0) return ORX_OK;

  uint32_t tagSize = 0;
  OrxStatus status = ORX_GetProfileTag(context, profile, nullptr, signature, &tagSize);
  // A tag that holds no bytes has no text, like an absent one.
  if (status == ORX_ERR_TAG_NOT_FOUND || (status == ORX_OK && tagSize == 0)) {
    *size = 0;
    return ORX_OK;
  }
  if (status != ORX_OK) return status;
  ContextBlock tag(context, AllocateZeroed(context, tagSize));
  if (!tag) return ORX_ERR_NO_MEMORY;
  uint32_t read = tagSize;
  status = ORX_GetProfileTag(context, profile, tag.get(), signature, &read);
  if (status == ORX_ERR_TAG_NOT_FOUND) {
    *size = 0;
    return ORX_OK;
  }
  if (status != ORX_OK) return status;

  const auto* body = tag.as<uint8_t>();
  auto* out = static_cast<uint8_t*>(buffer);
  // A null code counts as an explicit request for US English, not as no preference. In a Unicode
  // request the first record may then serve as a last resort, which a code of 0 doesn't allow.
  uint32_t defaultCode = kEnglishUS;
  uint32_t* codeInOut = code != nullptr ? code : &defaultCode;

  // Tested before the signature, because a 'cprt' tag can hold 'mluc' as well.
  if (ByteView(body, read).Native32Or0(0) == icc::kTypeMultiLocalized) {
    return GetMlucText(context, kind, codeInOut, body, size, out, read);
  }
  if (signature != icc::kTagCopyright) {
    if (out == nullptr) {
      status = GetDescTextSize(context, profile, kind, size, codeInOut, body, read);
      if (status == ORX_OK && kind == ORX_TEXT_SCRIPTCODE && *size > icc::kDescScriptCodeSize) {
        *size = icc::kDescScriptCodeSize;
      }
      return status;
    }
    // Cleared before *size is lowered, so the caller's whole buffer is zeroed: for a ScriptCode
    // request of 100 bytes, 100 are cleared and at most 67 copied.
    std::memset(out, 0, *size);
    if (kind == ORX_TEXT_SCRIPTCODE && *size > icc::kDescScriptCodeSize)
      *size = icc::kDescScriptCodeSize;
    return CopyDescText(context, profile, kind, size, codeInOut, body, read, out);
  }
  return GetPlainText(kind, body, read, size, out);
}

ORX_PLAIN_FORM(GetTagText,
               (ProfileRecord* profile, uint32_t signature, uint32_t kind, uint32_t* size,
                uint32_t* code, void* buffer),
               profile, signature, kind, size, code, buffer)

}  // extern "C"
