// The three PostScript exports: a profile's own stored PostScript tag when it has one, else
// generated text or, for the intent, a name from the header.
#include <cstring>

#include "export/ps2.h"
#include "frame/paired_forms.h"
#include "profile/icc_layout.h"
#include "profile/profile.h"

namespace orx {

namespace {

// The head of a 'data' body: type signature, reserved word, data flag.
constexpr uint32_t kDataHeadSize = 12;
// The flag's four bytes end at offset 12, where the text starts.
constexpr uint32_t kDataFlagOffset = 8;

constexpr uint32_t kTagColorSpace = Sig("ps2s");
constexpr uint32_t kTagRenderingIntent = Sig("ps2i");
constexpr uint32_t kTagRendering0 = Sig("psd0");

// Indexed by the header's rendering intent, which CheckProfile keeps below 4. The trailing space
// is part of the answer.
constexpr const char* kIntentNames[4] = {"/Perceptual ", "/RelativeColorimetric ", "/Saturation ",
                                         "/AbsoluteColorimetric "};

enum class Export { kColorSpace, kRendering, kIntent };

// Answers a text: its length with a null buffer, else as much as the buffer holds.
void Answer(const uint8_t* text, uint32_t length, void* buffer, uint32_t* size) {
  if (buffer == nullptr) {
    *size = length;
    return;
  }
  // Truncation is silent: a 24-byte text with *size 10 copies 10 bytes and sets *size to 10, with
  // no terminator added. A caller that needs the whole text must query the length first.
  const uint32_t n = length < *size ? length : *size;
  if (n != 0) std::memcpy(buffer, text, n);
  *size = n;
}

// Steps 3 to 7 of every export: profile, access mode, header, class, header intent.
OrxStatus CheckProfile(Context* context, ProfileRecord* profile, Export which) {
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->location.accessMode == ORX_MODE_CREATE) return ORX_ERR_ACCESS_MODE;
  ProfileHeader header{};
  const OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  const uint32_t c = header.deviceClass;
  const bool device = c == icc::kClassMonitor || c == icc::kClassPrinter || c == icc::kClassScanner;
  const bool other = c == icc::kClassLink || c == icc::kClassAbstract ||
                     c == icc::kClassColorSpace || c == icc::kClassNamedColor;
  // Seven classes may answer an intent, but only monitor, printer and scanner get colour space
  // arrays and dictionaries. For those two exports a link is a known class that is not supported,
  // while an unknown class is a device class error.
  if (which == Export::kIntent) {
    if (!device && !other) return ORX_ERR_DEVICE_CLASS;
  } else {
    if (other) return ORX_ERR_NOT_SUPPORTED;
    if (!device) return ORX_ERR_DEVICE_CLASS;
  }
  // Rendering takes its intent from the argument, so only the other two exports check the
  // header's. For the intent export this also keeps the index into kIntentNames in range.
  if (which != Export::kRendering && header.renderingIntent >= 4) return ORX_ERR_BAD_PROFILE;
  return ORX_OK;
}

// The stored tag: 1160 when absent, else its text after the head and its data flag.
OrxStatus AnswerStoredTag(Context* context, ProfileRecord* profile, uint32_t signature,
                          void* buffer, uint32_t* size, uint32_t* binary) {
  uint32_t tagSize = 0;
  // The null buffer asks for the size alone. ORX_ERR_TAG_NOT_FOUND is passed on from here, and the
  // exports take it as the signal to make their own answer.
  OrxStatus status = ORX_GetProfileTag(context, profile, nullptr, signature, &tagSize);
  if (status != ORX_OK) return status;
  // A body without its whole head has no text; its size minus the head would wrap.
  if (tagSize < kDataHeadSize) return ORX_ERR_BAD_PROFILE;
  // Widened to 64 bits before the addition, since 0xFFFFFFFF + 1 would wrap to 0 in 32 bits.
  ContextBlock block(context, Allocate(context, uint64_t{tagSize} + 1));
  if (!block) return ORX_ERR_NO_MEMORY;
  uint32_t read = tagSize;
  status = ORX_GetProfileTag(context, profile, block.get(), signature, &read);
  if (status != ORX_OK) return status;
  // The second call reports its own size, which must cover the head and fit the block before it is
  // used. A read of 40 leaves 40 - 12 = 28 bytes of text.
  if (read < kDataHeadSize || read > tagSize) return ORX_ERR_BAD_PROFILE;
  const uint8_t* body = block.as<uint8_t>();
  if (binary != nullptr) std::memcpy(binary, body + kDataFlagOffset, sizeof *binary);
  Answer(body + kDataHeadSize, read - kDataHeadSize, buffer, size);
  return ORX_OK;
}

using Generator = OrxStatus (*)(Context*, ProfileRecord*, uint16_t, uint8_t**, uint32_t*,
                                uint32_t*);

// Fits GeneratePSColorSpace to the Generator signature by dropping the intent.
OrxStatus GenerateColorSpace(Context* c, ProfileRecord* p, uint16_t, uint8_t** t, uint32_t* n,
                             uint32_t* b) {
  return GeneratePSColorSpace(c, p, t, n, b);
}

// Holds the generated text only for the length of the call: Answer copies it out, and it is freed
// on success and failure alike.
OrxStatus AnswerGenerated(Context* context, ProfileRecord* profile, uint16_t intent,
                          Generator generate, void* buffer, uint32_t* size, uint32_t* binary) {
  uint8_t* text = nullptr;
  uint32_t length = 0;
  const OrxStatus status = generate(context, profile, intent, &text, &length, binary);
  if (status != ORX_OK) {
    FreePSText(context, text);
    return status;
  }
  OrxStatus answer = ORX_OK;
  if (buffer == nullptr) {
    *size = length;
  } else if (text == nullptr) {
    // Only a caller with a buffer gets this error; a size query is answered with length even when
    // text is null.
    answer = ORX_ERR_MISSING_DATA;
  } else {
    Answer(text, length, buffer, size);
  }
  FreePSText(context, text);
  return answer;
}

}  // namespace

}  // namespace orx

using namespace orx;

extern "C" {

// A stored tag wins over generated text, and generation starts only when the tag is absent; other
// errors go straight back. The 0 passed as intent is dropped by GenerateColorSpace.
ORX_API OrxStatus ORX_GetPS2ColorSpace(Context* context, ProfileRecord* profile, void* buffer,
                                       uint32_t* size, uint32_t* binary) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  OrxStatus status = CheckProfile(context, profile, Export::kColorSpace);
  if (status != ORX_OK) return status;
  status = AnswerStoredTag(context, profile, kTagColorSpace, buffer, size, binary);
  if (status != ORX_ERR_TAG_NOT_FOUND) return status;
  return AnswerGenerated(context, profile, 0, GenerateColorSpace, buffer, size, binary);
}

ORX_PLAIN_FORM(GetPS2ColorSpace,
               (ProfileRecord * profile, void* buffer, uint32_t* size, uint32_t* binary), profile,
               buffer, size, binary)

ORX_API OrxStatus ORX_GetPS2ColorRendering(Context* context, ProfileRecord* profile,
                                           uint16_t intent, void* buffer, uint32_t* size,
                                           uint32_t* binary) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr || intent < 1 || intent > 4) return ORX_ERR_BAD_ARGUMENT;
  OrxStatus status = CheckProfile(context, profile, Export::kRendering);
  if (status != ORX_OK) return status;
  // Intents 1 to 4 add 0 to 3 to the signature, so intent 1 reads psd0 and intent 4 reads psd3.
  status = AnswerStoredTag(context, profile, kTagRendering0 + intent - 1u, buffer, size, binary);
  if (status != ORX_ERR_TAG_NOT_FOUND) return status;
  return AnswerGenerated(context, profile, intent, GeneratePSColorRendering, buffer, size, binary);
}

ORX_PLAIN_FORM(GetPS2ColorRendering,
               (ProfileRecord * profile, uint16_t intent, void* buffer, uint32_t* size,
                uint32_t* binary),
               profile, intent, buffer, size, binary)

ORX_API OrxStatus ORX_GetPS2ColorRenderingIntent(Context* context, ProfileRecord* profile,
                                                 void* buffer, uint32_t* size, uint32_t* binary) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  OrxStatus status = CheckProfile(context, profile, Export::kIntent);
  if (status != ORX_OK) return status;
  status = AnswerStoredTag(context, profile, kTagRenderingIntent, buffer, size, binary);
  if (status != ORX_ERR_TAG_NOT_FOUND) return status;
  // CheckProfile keeps its header to itself, so it is read again here for the intent.
  ProfileHeader header{};
  status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  // Reached only by the fallback name; a stored tag supplies its own flag in AnswerStoredTag.
  StoreBinaryFlag(binary, false);
  const char* name = kIntentNames[header.renderingIntent];
  Answer(reinterpret_cast<const uint8_t*>(name), CountStringChars(name), buffer, size);
  return ORX_OK;
}

ORX_PLAIN_FORM(GetPS2ColorRenderingIntent,
               (ProfileRecord * profile, void* buffer, uint32_t* size, uint32_t* binary), profile,
               buffer, size, binary)

}  // extern "C"
