// Element lists from chains of mappings: every pair of installed matrix/TRC and gray profiles,
// the joins between mappings, the chain-wide values, the neutral-axis variant, the refusals
// and the clean-up on every failure.
#include "xform/element_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "profile/tag_loaders.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using namespace orx::test;

namespace {

constexpr uint32_t kGray = Sig4("GRAY");
// Signatures are four characters long, so the trailing blanks belong to the value.
constexpr uint32_t kRgb = Sig4("RGB ");
constexpr uint32_t kCmyk = Sig4("CMYK");
constexpr uint32_t kLab = Sig4("Lab ");
constexpr uint32_t kXyz = Sig4("XYZ ");

// A mapping of an open profile, disposed at the end of the scope.
class Mapped {
 public:
  // A failure is recorded, not reported, and mapping_ starts out null. Callers must see ORX_OK
  // from status() before they dereference the object.
  Mapped(Context* context, ProfileRecord* profile, uint32_t direction, uint16_t intent = 1)
      : context_(context) {
    status_ = ORX_GetMappingFromProfile(context, profile, direction, intent, &mapping_);
  }
  ~Mapped() { ORX_DisposeMapping(context_, mapping_); }
  // Copying is ruled out because two owners would dispose the same mapping twice.
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  OrxStatus status() const { return status_; }
  const ProfileMapping& operator*() const { return *mapping_; }
  const ProfileMapping* get() const { return mapping_; }

 private:
  Context* context_;
  ProfileMapping* mapping_ = nullptr;
  OrxStatus status_;
};

// One token per element, in order: C curve table, P parametric curves, M matrix, M22 gamut
// matrix, G<mode> gray conversion, E gray expansion, LN and NL the white-relative Lab
// conversions, else the type number. Every counted element must be marked present.
constexpr std::pair<ElementType, const char*> kTokens[] = {
    {ElementType::kCurveTables, "C"},    {ElementType::kParametricCurves, "P"},
    {ElementType::kMatrix, "M"},         {ElementType::kMatrixGamut, "M22"},
    {ElementType::kGrayConversion, "G"}, {ElementType::kGrayExpand, "E"},
    {ElementType::kLabToXyzNorm, "LN"},  {ElementType::kXyzToLabNorm, "NL"},
};

std::string Describe(const ElementList& list) {
  std::string out;
  for (int32_t i = 0; i < list.count; ++i) {
    EXPECT_EQ(list.active[i], kElementActive) << i;
    const MappingElement& e = list.elements[i];
    // The type number is the fallback; it survives only when the table above has no token for the
    // type.
    std::string token = std::to_string(static_cast<uint32_t>(e.type));
    for (const auto& [type, name] : kTokens) {
      if (e.type == type) token = name;
    }
    // The mode is appended so that the four gray conversions can be told apart, for example G1
    // from G3.
    if (e.type == ElementType::kGrayConversion) token += std::to_string(e.payload.gray.mode);
    if (!out.empty()) out += " ";
    out += token;
  }
  return out;
}

// An empty side adds no blank, so a profile without a curve yields "M" and not " M", and a missing
// join leaves no double blank in the expected text.
std::string Cat(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " " + b;
}

// Colorants whose sum is the D50 illuminant of the header.
IccProfile RgbProfile(const Bytes& trc) {
  IccProfile p(Sig4("mntr"), kRgb, kXyz);
  // The columns add up to X 0.9643, Y 1.0000 and Z 0.8251.
  p.Tag("rXYZ", XyzBody(S15Fixed16(0.4361), S15Fixed16(0.2225), S15Fixed16(0.0139)))
      .Tag("gXYZ", XyzBody(S15Fixed16(0.3851), S15Fixed16(0.7169), S15Fixed16(0.0971)))
      .Tag("bXYZ", XyzBody(S15Fixed16(0.1431), S15Fixed16(0.0606), S15Fixed16(0.7141)))
      .Tag("rTRC", trc)
      .Tag("gTRC", trc)
      .Tag("bTRC", trc);
  return p;
}
Bytes Ramp256() {
  std::vector<uint16_t> r;
  // Multiplying by 257 spreads the ramp over the full 16 bits, since 255 * 257 = 65535. With 256
  // points the curve is stored as a table and shows up as "C".
  for (uint32_t i = 0; i < 256; ++i) r.push_back(static_cast<uint16_t>(i * 257));
  return CurveBody(r);
}
Bytes RgbImage() { return RgbProfile(Ramp256()).Build(); }
// A gamma of 0: the appender writes the matrix alone.
Bytes RgbWithoutCurves() { return RgbProfile(CurveBody({0})).Build(); }
Bytes GrayImage(uint32_t pcs) {
  return IccProfile(Sig4("mntr"), kGray, pcs).Tag("kTRC", Ramp256()).Build();
}

// What a tone-curve tag of an installed file gives the appenders: "" (no curve), "C" or "P".
std::string CurveToken(const IccFileView& file, uint32_t signature) {
  const Bytes body = file.Body(signature);
  // The type signature, the reserved word and the count or function type take 12 bytes; a shorter
  // body counts as no curve.
  if (body.size() < 12) return "";
  if (GetBe32(body, 0) == Sig4("para")) {
    // Offset 12 holds the exponent, a signed 16.16 number. The cast keeps a negative exponent from
    // looking like a large positive one.
    return static_cast<int32_t>(GetBe32(body, 12)) > 0 ? "P" : "";
  }
  const uint32_t count = GetBe32(body, 8);
  // Two or more points form a table. A single entry is an exponent, where 0 means no curve, and a
  // count of 0 also ends up as "P".
  if (count >= 2) return "C";
  return count == 1 && GetBe16(body, 12) == 0 ? "" : "P";
}

// An installed matrix/TRC or gray profile with both its mappings.
struct Installed {
  Installed(Context* context, const std::string& path, const IccFileView& file)
      : name(path), profile(context, FileLocation(path), ORX_MODE_READ_ONLY) {
    // When the profile does not open, both mappings stay null; usable() tests the profile status
    // first and so never touches them.
    if (profile.status() != ORX_OK) return;
    toPcs = std::make_unique<Mapped>(context, profile, 2);
    fromPcs = std::make_unique<Mapped>(context, profile, 3);
    // Bytes 16 to 19 of the ICC header hold the colour space of the device side.
    gray = GetBe32(file.bytes, 16) == kGray;
    // For RGB the red curve stands in for all three channels, because the token only says which
    // kind of element appears.
    curve = CurveToken(file, Sig4(gray ? "kTRC" : "rTRC"));
  }
  bool usable() const {
    // A profile can open and still offer its mapping through tables. Requiring the method in both
    // directions keeps only those whose elements the two functions below can predict.
    const uint32_t method = gray ? kMethodGrayCurve : kMethodMatrixTrc;
    return profile.status() == ORX_OK && toPcs->status() == ORX_OK && fromPcs->status() == ORX_OK &&
           (**toPcs).method == method && (**fromPcs).method == method;
  }
  // The elements of each direction alone.
  std::string ToPcs() const {
    // Towards the connection space the curve comes first, then the matrix or the gray conversion;
    // FromPcs() has the reverse order.
    return Cat(curve, gray ? ((**toPcs).outputSpace == kLab ? "G1" : "G0") : "M");
  }
  std::string FromPcs() const {
    return Cat(gray ? ((**fromPcs).inputSpace == kLab ? "G3" : "G2") : "M", curve);
  }

  std::string name;
  OpenedProfile profile;
  // These are declared after the profile, so they are destroyed before it and dispose their
  // mappings while it is still open.
  std::unique_ptr<Mapped> toPcs, fromPcs;
  bool gray = false;
  std::string curve;
};

std::vector<std::unique_ptr<Installed>> InstalledMatrixAndGray(Context* context) {
  std::vector<std::unique_ptr<Installed>> found;
  for (const std::string& path : InstalledProfiles()) {
    const IccFileView file(ReadFileBytes(path));
    if (!file.ok) continue;
    const uint32_t space = GetBe32(file.bytes, 16);
    // The red colorant and the red curve serve as the sign of a matrix profile; usable() later
    // sorts out those that do not fit.
    const bool matrix =
        space == kRgb && file.Find(Sig4("rXYZ")) != nullptr && file.Find(Sig4("rTRC")) != nullptr;
    const bool gray = space == kGray && file.Find(Sig4("kTRC")) != nullptr;
    if (!matrix && !gray) continue;
    auto entry = std::make_unique<Installed>(context, path, file);
    if (entry->usable()) found.push_back(std::move(entry));
  }
  return found;
}

// Without adaptation (no flag 8) the join table gives these between connection spaces.
std::string JoinOf(uint32_t from, uint32_t to) {
  // Each direction pairs one Lab conversion with two matrices, in opposite order. Equal spaces
  // need no join and give an empty string.
  if (from == kLab && to == kXyz) return "LN M M";
  if (from == kXyz && to == kLab) return "M M NL";
  return "";
}

ElementList* Built(Context* c, std::vector<const ProfileMapping*> chain, uint32_t flags,
                   OrxStatus* status) {
  // The pointer starts out non-null on purpose, so a null result after a failure proves that the
  // builder itself cleared it.
  ElementList* list = reinterpret_cast<ElementList*>(&chain);
  *status = BuildElementList(c, &list, chain.data(), static_cast<uint16_t>(chain.size()), flags);
  return list;
}

}  // namespace

TEST(ElementBuilder, EveryPairOfInstalledMatrixAndGrayProfiles) {
  TestContext ctx;
  {
    // The profiles live in an inner block, so they are closed before the context goes away.
    const auto profiles = InstalledMatrixAndGray(ctx);
    if (profiles.empty()) GTEST_SKIP() << "no matrix/TRC or gray profiles installed";
    size_t grays = 0, labGrays = 0;
    for (const auto& p : profiles) {
      grays += p->gray ? 1 : 0;
      labGrays += p->gray && (**p->toPcs).outputSpace == kLab ? 1 : 0;
    }
    // Once any suitable profile is found, the set must include a gray one and a Lab gray one;
    // otherwise those joins would go untested without notice.
    EXPECT_GT(grays, 0u);
    EXPECT_GT(labGrays, 0u);
    for (const auto& source : profiles) {
      for (const auto& destination : profiles) {
        SCOPED_TRACE(source->name + " -> " + destination->name);
        // Source and destination may be the same profile, which covers the plain round trip as
        // well.
        const ProfileMapping& a = **source->toPcs;
        const ProfileMapping& b = **destination->fromPcs;
        OrxStatus status;
        ElementListHolder list(ctx, Built(ctx, {&a, &b}, 0, &status));
        ASSERT_EQ(status, ORX_OK);
        ASSERT_TRUE(list);
        // The expected text has three parts: source, join, destination. An RGB profile with table
        // curves into a Lab gray one gives "C M", "M M NL" and "G3 C".
        EXPECT_EQ(
            Describe(*list.get()),
            Cat(Cat(source->ToPcs(), JoinOf(a.outputSpace, b.inputSpace)), destination->FromPcs()));
        EXPECT_EQ(list->inputSpace, a.inputSpace);
        EXPECT_EQ(list->outputSpace, b.outputSpace);
        EXPECT_EQ(list->lastDirection, 3u);
        // The value follows the destination, not the widest point of the chain: RGB into gray
        // gives 1 although the source has three channels.
        EXPECT_EQ(list->largestChannelCount, destination->gray ? 1u : 3u);
        // Slots behind the last element must stay unmarked, so nothing can mistake them for live
        // ones.
        for (int32_t i = list->count; i < kMaxElements; ++i) EXPECT_EQ(list->active[i], 0u);
      }
    }
  }
}

TEST(ElementBuilder, JoinsAndLeaveOuts) {
  TestContext ctx;
  OpenedProfile rgb(ctx, RgbImage(), ORX_MODE_READ_ONLY);
  OpenedProfile grayLab(ctx, GrayImage(kLab), ORX_MODE_READ_ONLY);
  ASSERT_EQ(rgb.status(), ORX_OK);
  ASSERT_EQ(grayLab.status(), ORX_OK);
  const Mapped rgbIn(ctx, rgb, 2), rgbOut(ctx, rgb, 3), grayIn(ctx, grayLab, 2),
      grayOut(ctx, grayLab, 3);
  // This copies the record, not the profile behind it. rgbIn keeps its flag value of 0 and remains
  // the one that disposes the mapping.
  ProfileMapping flagged = *rgbIn;  // the source of a direct-RGB chain
  flagged.privateFlagValue = 2;
  const struct {
    const char* name;
    std::vector<const ProfileMapping*> chain;
    std::string elements;
    uint32_t input, output, lastDirection, privateFlagValue;
    uint16_t largest;
  } cases[] = {
      // A mapping of direction 2 takes the previous device values as they are: no join,
      // though none would join 'XYZ ' to 'GRAY'.
      {"direction 2 after a mapping", {rgbIn.get(), grayIn.get()}, "C M C G1", kRgb, kLab, 2, 0, 1},
      {"Lab gray to RGB", {grayIn.get(), rgbOut.get()}, "C G1 LN M M M C", kGray, kRgb, 3, 0, 3},
      {"RGB to Lab gray", {rgbIn.get(), grayOut.get()}, "C M M M NL G3 C", kRgb, kGray, 3, 0, 1},
      {"one mapping", {rgbOut.get()}, "M C", kXyz, kRgb, 3, 0, 0},
      // Two 'RGB ' inputs in a row: the first mapping is left out, its flag value kept.
      {"direct RGB", {&flagged, rgbIn.get()}, "C M", kRgb, kXyz, 2, 2, 3},
      {"and back", {&flagged, rgbIn.get(), rgbOut.get()}, "C M M C", kRgb, kRgb, 3, 2, 3},
      {"three RGB inputs", {&flagged, rgbIn.get(), rgbIn.get()}, "C M", kRgb, kXyz, 2, 2, 3},
  };
  // In the Lab gray to RGB case, "C G1" ends in Lab, the RGB mapping starts from XYZ, so "LN M M"
  // goes in between, and "M C" follows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrxStatus status;
    ElementListHolder list(ctx, Built(ctx, c.chain, 0, &status));
    ASSERT_EQ(status, ORX_OK);
    EXPECT_EQ(Describe(*list.get()), c.elements);
    EXPECT_EQ(list->inputSpace, c.input);
    EXPECT_EQ(list->outputSpace, c.output);
    EXPECT_EQ(list->lastDirection, c.lastDirection);
    EXPECT_EQ(list->privateFlagValue, c.privateFlagValue);
    EXPECT_EQ(list->largestChannelCount, c.largest);
  }
}

TEST(ElementBuilder, LastNonZeroPrivateFlagValueDecidesFlag8) {
  // The source's private record holds a D65 white and Bradford adaptation; only with flag 8
  // are they read, and the join between the two 'XYZ ' sides then adapts.
  TestContext ctx;
  // The source is opened for writing because its private record is set below.
  OpenedProfile source(ctx, RgbImage(), ORX_MODE_READ_WRITE);
  OpenedProfile other(ctx, RgbImage(), ORX_MODE_READ_ONLY);
  ASSERT_EQ(source.status(), ORX_OK);
  ASSERT_EQ(other.status(), ORX_OK);
  // 75 words of four bytes make up the 300 bytes handed over with the record.
  std::vector<uint32_t> record(75, 0);
  record[0] = 0x01070000;
  record[1] = 0x01080000;  // writer of whites and conditions
  record[61] = 62290;      // 95.05 / 100 in u16Fixed16
  record[62] = 65536;
  record[63] = 71375;
  record[67] = 2;  // Bradford
  record[71] = 1;  // average surround
  record[72] = 65536;
  ASSERT_EQ(ORX_SetPrivateInfo(ctx, source, record.data(), 300), ORX_OK);
  const Mapped in(ctx, source, 2), out(ctx, other, 3), again(ctx, other, 2);
  ASSERT_EQ(in.status(), ORX_OK);
  const struct {
    uint32_t first, second, third, callerFlags;
    bool adapted;
  } cases[] = {
      {0, 1, 2, 0, true},   // the third's 2 wins over the second's 1
      {0, 2, 1, 0, false},  // and 1 over 2
      {2, 0, 0, 0, true},   // the first counts while no later value is set
      {2, 1, 0, 0, false},
      {0, 0, 0, kXformPrivateWhites, true},  // no value: the caller's flag stands
      {0, 1, 0, kXformPrivateWhites, false},
      {0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.first << " " << c.second << " " << c.third << " flags " << c.callerFlags);
    // Fresh copies for each case keep one case's flag values from leaking into the next, and leave
    // the originals at 0 for the last check.
    ProfileMapping m1 = *in, m2 = *out, m3 = *again;
    m1.privateFlagValue = c.first;
    m2.privateFlagValue = c.second;
    m3.privateFlagValue = c.third;
    OrxStatus status;
    ElementListHolder list(ctx, Built(ctx, {&m1, &m2, &m3}, c.callerFlags, &status));
    ASSERT_EQ(status, ORX_OK);
    const std::string elements = Describe(*list.get());
    // Own elements C M, the join, own elements M C, then C M with no join (direction 2).
    EXPECT_EQ(elements.substr(0, 3), "C M");
    // The tail "M C C M" is seven characters long. Comparing only the two ends keeps the test
    // independent of what the join looks like.
    EXPECT_EQ(elements.substr(elements.size() - 7), "M C C M") << elements;
    // The three mappings bring six elements of their own, so a count above six means that the join
    // added something.
    EXPECT_EQ(list->count > 6, c.adapted) << elements;
    const uint32_t lastNonZero = c.third != 0 ? c.third : c.second != 0 ? c.second : c.first;
    EXPECT_EQ(list->privateFlagValue, lastNonZero);
    EXPECT_EQ((*in).privateFlagValue, 0u);  // the records are read, never changed
  }
}

TEST(ElementBuilder, FullListIsReleased) {
  // Each round trip gives C M M C: eight of them and a source make 34 elements; a matrix alone
  // then fills the list, while matrix and curve need a 36th slot.
  TestContext ctx;
  OpenedProfile rgb(ctx, RgbImage(), ORX_MODE_READ_ONLY);
  OpenedProfile bare(ctx, RgbWithoutCurves(), ORX_MODE_READ_ONLY);
  const Mapped in(ctx, rgb, 2), out(ctx, rgb, 3), bareOut(ctx, bare, 3);
  ASSERT_EQ(bareOut.status(), ORX_OK);
  for (const bool fits : {true, false}) {
    SCOPED_TRACE(fits);
    std::vector<const ProfileMapping*> chain;
    // The mappings meet in XYZ or in direction 2, so no join elements are added and the count
    // stays predictable: 8 * 4 = 32.
    for (int i = 0; i < 8; ++i) chain.insert(chain.end(), {in.get(), out.get()});
    chain.push_back(in.get());
    chain.push_back(fits ? bareOut.get() : out.get());
    // The count is taken with the profiles and mappings already open, so the difference is what
    // the builder left behind.
    const size_t before = ctx.liveBlocks();
    OrxStatus status;
    ElementListHolder list(ctx, Built(ctx, chain, 0, &status));
    if (fits) {
      ASSERT_EQ(status, ORX_OK);
      EXPECT_EQ(list->count, kMaxElements);
    } else {
      EXPECT_EQ(status, ORX_ERR_LIST_FULL);
      // By the time the list overflows it already holds curve tables, and these have to be freed
      // together with it.
      EXPECT_EQ(list.get(), nullptr);
      EXPECT_EQ(ctx.liveBlocks(), before);
    }
  }
}

TEST(ElementBuilder, Refusals) {
  TestContext ctx;
  OpenedProfile rgb(ctx, RgbImage(), ORX_MODE_READ_ONLY);
  OpenedProfile grayLab(ctx, GrayImage(kLab), ORX_MODE_READ_ONLY);
  const Mapped in(ctx, rgb, 2), out(ctx, rgb, 3), grayOut(ctx, grayLab, 3);
  // The altered mappings are copies, so the objects that dispose the originals still see them
  // unchanged.
  ProfileMapping unknown = *out;
  unknown.method = 5;
  ProfileMapping noColorants = *out;  // the gray profile has a curve but no colorants
  noColorants.profile = grayLab;
  // One baseline serves all the cases, so a block lost in one of them would also show in those
  // after it.
  const size_t before = ctx.liveBlocks();
  const struct {
    const char* name;
    std::vector<const ProfileMapping*> chain;
    OrxStatus status;
  } cases[] = {
      {"method 5 first", {&unknown}, ORX_ERR_UNSUPPORTED_VARIANT},
      {"method 5 after elements", {in.get(), &unknown}, ORX_ERR_UNSUPPORTED_VARIANT},
      // Tables already in the list are released with it.
      {"no join from GRAY to XYZ",
       {in.get(), grayOut.get(), out.get()},
       ORX_ERR_UNSUPPORTED_VARIANT},
      {"appender failure", {in.get(), &noColorants}, ORX_ERR_TAG_NOT_FOUND},
      {"no mappings", {}, ORX_ERR_NO_XFORM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrxStatus status;
    EXPECT_EQ(Built(ctx, c.chain, 0, &status), nullptr);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ctx.liveBlocks(), before);
  }
  const ProfileMapping* chain[] = {in.get()};
  // A non-null start value again, so that the check for null below means something.
  ElementList* list = reinterpret_cast<ElementList*>(&ctx);
  ExpectNoContext([&](Context* none) { return BuildElementList(none, &list, chain, 1, 0); },
                  [&] { EXPECT_EQ(list, nullptr); });
  // The first call has already cleared the pointer, so it has to be spoiled again before the
  // second entry point is tried.
  list = reinterpret_cast<ElementList*>(&ctx);
  ExpectNoContext(
      [&](Context* none) {
        return BuildNeutralElementList(none, &list, chain, 1, 0, nullptr, 0, 2);
      },
      [&] { EXPECT_EQ(list, nullptr); });
}

namespace {

Bytes LinkImage(uint32_t from, uint32_t to) {
  // Only CMYK has four channels here; any other signature is taken as three, which fits RGB.
  const uint8_t in = from == kCmyk ? 4 : 3, out = to == kCmyk ? 4 : 3;
  return IccProfile(Sig4("link"), from, to).Tag("A2B0", Lut16Body(in, out, 2, 2, 2)).Build();
}

}  // namespace

TEST(ElementBuilder, ReversedLinkIsRefusedBeforeAnythingIsRead) {
  TestContext ctx;
  OpenedProfile rgb(ctx, RgbImage(), ORX_MODE_READ_ONLY);
  OpenedProfile link(ctx, LinkImage(kCmyk, kRgb), ORX_MODE_READ_ONLY);
  // The link runs from CMYK to RGB but follows a mapping that ends in RGB, so its output side, not
  // its input side, matches what comes before it.
  const Mapped out(ctx, rgb, 3), linked(ctx, link, 1);
  ASSERT_EQ(linked.status(), ORX_OK);
  ASSERT_EQ((*linked).inputSpace, kCmyk);
  ASSERT_EQ((*linked).outputSpace, kRgb);
  const ProfileMapping before = *linked;
  // This counts allocations ever made, not live blocks, so even a block that was taken and freed
  // again would be noticed.
  const uint64_t allocations = ctx.allocator().allocations();
  OrxStatus status;
  EXPECT_EQ(Built(ctx, {out.get(), linked.get()}, 0, &status), nullptr);
  EXPECT_EQ(status, ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(ctx.allocator().allocations(), allocations);
  // The mapping belongs to the caller; the refusal must not leave it with its sides exchanged.
  EXPECT_EQ((*linked).inputSpace, before.inputSpace);
  EXPECT_EQ((*linked).outputSpace, before.outputSpace);
  EXPECT_EQ((*linked).method, before.method);
  EXPECT_EQ((*linked).tagSignature, before.tagSignature);
}

TEST(ElementBuilder, TableAndSequenceMappingsReachTheirAppenders) {
  // The appenders are tested on their own; here each chain must reach its appender: a table
  // mapping adds its grid, and a profile without private sequences refuses the walk.
  TestContext ctx;
  OpenedProfile rgb(ctx, RgbImage(), ORX_MODE_READ_ONLY);
  OpenedProfile link(ctx, LinkImage(kRgb, kCmyk), ORX_MODE_READ_ONLY);
  const Mapped in(ctx, rgb, 2), out(ctx, rgb, 3), linked(ctx, link, 1);
  ASSERT_EQ(linked.status(), ORX_OK);
  ASSERT_EQ((*linked).method, kMethodLut);
  ProfileMapping sequence = *in;
  // Only the method and the sequence number differ from a mapping that works, so the refusal can
  // come only from the sequence path.
  sequence.method = kMethodPrivateSequence;
  sequence.sequenceId = 51;
  const struct {
    const char* name;
    std::vector<const ProfileMapping*> chain;
    OrxStatus status;
  } cases[] = {
      {"table", {linked.get()}, ORX_OK},
      {"table after a matrix chain", {in.get(), out.get(), linked.get()}, ORX_OK},
      {"private sequence", {&sequence}, ORX_ERR_TAG_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = ctx.liveBlocks();
    OrxStatus status;
    ElementListHolder list(ctx, Built(ctx, c.chain, 0, &status));
    EXPECT_EQ(status, c.status);
    if (status == ORX_OK) {
      ASSERT_TRUE(list);
      bool hasGrid = false;
      for (uint16_t i = 0; i < list->count; ++i) {
        // Either grid type will do, because the case only asks whether the table appender was
        // reached.
        hasGrid = hasGrid || list->elements[i].type == ElementType::kClut8 ||
                  list->elements[i].type == ElementType::kClut16;
      }
      EXPECT_TRUE(hasGrid);
      continue;
    }
    EXPECT_EQ(list.get(), nullptr);
    EXPECT_EQ(ctx.liveBlocks(), before);
  }
}

namespace {

// The builder is responsible for the curve from this call on: on failure it is freed, and on
// success the tail element holds the same pointer and not a copy. The call announces 256 entries
// of 2 bytes.
ElementList* BuiltNeutral(Context* c, std::vector<const ProfileMapping*> chain, void* curve,
                          OrxStatus* status) {
  ElementList* list = reinterpret_cast<ElementList*>(&chain);
  *status = BuildNeutralElementList(c, &list, chain.data(), static_cast<uint16_t>(chain.size()), 0,
                                    curve, 256, 2);
  return list;
}

}  // namespace

TEST(ElementBuilder, NeutralListEndsInTheNeutralTail) {
  TestContext ctx;
  OpenedProfile rgb(ctx, RgbImage(), ORX_MODE_READ_ONLY);
  OpenedProfile grayLab(ctx, GrayImage(kLab), ORX_MODE_READ_ONLY);
  const Mapped in(ctx, rgb, 2), out(ctx, rgb, 3), grayIn(ctx, grayLab, 2), grayOut(ctx, grayLab, 3);
  const struct {
    const char* name;
    std::vector<const ProfileMapping*> chain;
    bool curve;
    std::string elements;
    // Cases that leave this out expect the curve, if there is one, not to end up in the last
    // element.
    bool tailTakesCurve = false;
  } cases[] = {
      {"XYZ into the tail", {in.get(), out.get()}, false, "C M M M NL E P"},
      {"with a curve", {in.get(), out.get()}, true, "C M M M NL E C", true},
      {"Lab into the tail", {grayIn.get(), out.get()}, false, "C G1 E P"},
      {"into a gray tail", {in.get(), grayOut.get()}, true, "C M M M NL E C", true},
      // Without a join the last mapping keeps its own elements and the curve is not used.
      {"last of direction 2", {out.get(), in.get()}, true, "M C C M"},
      {"one mapping", {out.get()}, true, "M C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 256 two-byte entries for three channels are enough for an RGB tail; a gray tail uses only
    // one channel of them.
    void* curve = c.curve ? Allocate(ctx, 256 * 2 * 3) : nullptr;
    OrxStatus status;
    ElementListHolder list(ctx, BuiltNeutral(ctx, c.chain, curve, &status));
    ASSERT_EQ(status, ORX_OK);
    EXPECT_EQ(Describe(*list.get()), c.elements);
    // The neutral variant leaves this value at 0 even where the normal list would report 1 or 3.
    EXPECT_EQ(list->largestChannelCount, 0u);
    if (c.tailTakesCurve) {
      const CurveTablePayload& last = list->elements[list->count - 1].payload.curves;
      // Comparing the addresses shows that the element took over the caller's block and made no
      // copy.
      EXPECT_EQ(last.table, curve);
      EXPECT_EQ(last.entries, 256u);
      EXPECT_EQ(last.channels, c.chain.back()->outputSpace == kRgb ? 3u : 1u);
    }
  }
  // The curve is freed on every failure before it reaches an element.
  ProfileMapping unknown = *out;
  unknown.method = 5;
  const size_t before = ctx.liveBlocks();
  // The three chains fail at different points: with nothing to build, after elements have been
  // added, and at the very first mapping.
  for (const auto& chain : std::vector<std::vector<const ProfileMapping*>>{
           {}, {in.get(), &unknown}, {&unknown, out.get()}}) {
    OrxStatus status;
    EXPECT_EQ(BuiltNeutral(ctx, chain, Allocate(ctx, 512), &status), nullptr);
    EXPECT_NE(status, ORX_OK);
    EXPECT_EQ(ctx.liveBlocks(), before);
  }
}

TEST(ElementBuilder, CleanUnderAllocationFailures) {
  TestContext ctx;
  // The chains below hold plain pointers into these profiles, so this vector has to outlive them.
  const auto profiles = InstalledMatrixAndGray(ctx);
  const Installed* matrix = nullptr;
  const Installed* gray = nullptr;
  for (const auto& p : profiles) {
    if (p->gray && gray == nullptr && (**p->toPcs).outputSpace == kLab) gray = p.get();
    // A matrix profile with a curve is chosen so that there are curve elements whose memory can
    // run out, not just matrices.
    if (!p->gray && matrix == nullptr && !p->curve.empty()) matrix = p.get();
  }
  if (matrix == nullptr || gray == nullptr) GTEST_SKIP() << "no matrix/TRC and Lab gray profiles";
  const std::vector<std::vector<const ProfileMapping*>> chains = {
      {matrix->toPcs->get(), matrix->fromPcs->get()},
      {gray->toPcs->get(), matrix->fromPcs->get()},
      {matrix->toPcs->get(), gray->fromPcs->get()},
  };
  for (const auto& chain : chains) {
    const auto build = [&](Context* c) {
      OrxStatus status;
      // Built() writes the status before it returns, so the list can be freed at once and the
      // status handed back afterwards.
      FreeElementList(c, Built(c, chain, 0, &status));
      return status;
    };
    EXPECT_GT(ExpectCleanUnderAllocationFailures(ctx, build), 0u);
    for (const bool withCurve : {false, true}) {
      const auto buildNeutral = [&](Context* c) {
        void* curve = withCurve ? Allocate(c, 256 * 2 * 3) : nullptr;
        // Stopping here matters because a null curve means that no curve was given: the builder
        // would put a parametric tail in its place, and the failed allocation would go unreported.
        if (withCurve && curve == nullptr) return OrxStatus{ORX_ERR_NO_MEMORY};
        OrxStatus status;
        FreeElementList(c, BuiltNeutral(c, chain, curve, &status));
        return status;
      };
      EXPECT_GT(ExpectCleanUnderAllocationFailures(ctx, buildNeutral), 0u);
    }
  }
}

// Every mapping the installed profiles offer, taken alone, builds its element list.
TEST(ElementBuilder, EveryMappingOfTheInstalledProfilesBuildsItsList) {
  const std::vector<std::string> paths = InstalledProfiles();
  if (paths.empty()) GTEST_SKIP() << "no installed profiles";
  TestContext ctx;
  size_t built = 0;
  for (const std::string& path : paths) {
    OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
    if (profile.status() != ORX_OK) continue;
    for (uint32_t direction = 1; direction <= 5; ++direction) {
      for (uint16_t intent = 1; intent <= 4; ++intent) {
        ProfileMapping* mapping = nullptr;
        if (ORX_GetMappingFromProfile(ctx, profile, direction, intent, &mapping) != ORX_OK) {
          // Profiles do not offer every pair of direction and intent, so a pair without a mapping
          // is skipped and not counted as a failure.
          continue;
        }
        SCOPED_TRACE(path + " direction " + std::to_string(direction) + " intent " +
                     std::to_string(intent));
        // The baseline includes the mapping itself, which is disposed only after both flag values
        // have been tried.
        const size_t before = ctx.liveBlocks();
        for (uint32_t flags : {0u, 8u}) {
          ElementList* list = nullptr;
          const ProfileMapping* chain[] = {mapping};
          EXPECT_EQ(BuildElementList(ctx, &list, chain, 1, flags), ORX_OK);
          ASSERT_NE(list, nullptr);
          EXPECT_GT(list->count, 0);
          FreeElementList(ctx, list);
          EXPECT_EQ(ctx.liveBlocks(), before);
          ++built;
        }
        EXPECT_EQ(ORX_DisposeMapping(ctx, mapping), ORX_OK);
      }
    }
  }
  // Without this floor the test could pass with nearly everything skipped. One profile adds at
  // most 5 * 4 * 2 = 40 lists, so at least three profiles must contribute.
  EXPECT_GT(built, 100u);
}
