// Template profiles on request and from monitor descriptions, checked by reading the saved
// files without the library and, where available, with the reference engine.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

#include "frame/context.h"
#include "platform/clock.h"
#include "platform/system_services.h"
#include "profile/tag_builders.h"
#include "profile_fixture.h"
#include "support/test_clock.h"

namespace orx::test {
namespace {

// In directory order. The creation test compares entry i with kSignatures[i], so an RGB template
// must match all nine and a link template with 2 tags just the first two.
constexpr uint32_t kSignatures[] = {Sig4("cprt"), Sig4("desc"), Sig4("rXYZ"),
                                    Sig4("gXYZ"), Sig4("bXYZ"), Sig4("rTRC"),
                                    Sig4("gTRC"), Sig4("bTRC"), Sig4("wtpt")};
// 37 characters, 38 with the terminator. The saved-file test derives its offsets and the body size
// of 204 from that length, so a new wording here moves all of those numbers.
constexpr char kDescription[] = "Template Profiles created by Tintwerk";
constexpr char kLinkDescription[] = "Linked Profiles created by Tintwerk";

// (value x 65536 + 0.5) rounded down: the s15Fixed16 number of a stored float.
int32_t Fixed(float value) {
  // For 0.95f this is 62259.2 + 0.5, floored to 62259. The floats passed in here are all
  // non-negative; for a negative one the floor can differ from the cut toward zero that the XYZ
  // builder test expects.
  return static_cast<int32_t>(std::floor(double{value} * 65536.0 + 0.5));
}
// Signed fixed point with 30 fraction bits, which holds -2 up to just under 2. 0.64 becomes
// 687194767.
int32_t Word230(double value) { return static_cast<int32_t>(std::lround(value * 1073741824.0)); }

// Gives each test its own system directory and a fixed clock, so that file names and dates can be
// predicted. Both are set outside the context, which is why the destructor has to put them back
// before another test runs.
class Templates : public ::testing::Test {
 protected:
  Templates() {
    // Made before any test body runs: the directory iterator in FilesInColorDirectory throws if
    // the path does not exist.
    std::filesystem::create_directories(dir_.path() + "/color");
    // Outside the NT family the colour directory is the system directory + "\color\".
    platform::SetSystemForTesting(dir_.path().c_str(), 0x80000004u);
    SetLocalClock(2024, 2, 3, 9, 5, 7);
  }
  // The body of a destructor runs before the members go, so the system and clock are already reset
  // when ctx_ and then dir_ are destroyed.
  ~Templates() override {
    platform::ResetSystemForTesting();
    platform::ResetClockForTesting();
  }

  // Files left in the colour directory (placeholders must not be).
  size_t FilesInColorDirectory() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/color")) {
      n += entry.is_regular_file() ? 1 : 0;
    }
    return n;
  }

  // The stored name has backslashes, which the file system calls of these tests need as slashes:
  // "\color\templ" becomes "/color/templ". The name is read from the record, so call this before
  // the profile is closed.
  std::string OsName(const ProfileRecord* profile) const {
    std::string name = profile->location.u.name;
    for (char& c : name) c = c == '\\' ? '/' : c;
    return name;
  }

  // Declared before ctx_ and so destroyed after it: the directory outlives the context that works
  // in it.
  TempDir dir_;
  TestContext ctx_;
};

// Creates, inspects and closes a template for each supported pair of class and colour space
// without saving one, so the directory has to be empty at the end.
TEST_F(Templates, CreatedProfilesCarryTheLibrarysHeaderAndTags) {
  struct Case {
    uint32_t deviceClass, colorSpace;
    size_t tags;
  };
  const Case cases[] = {{Sig4("scnr"), Sig4("RGB "), 9},
                        {Sig4("mntr"), Sig4("RGB "), 9},
                        {Sig4("link"), Sig4("CMYK"), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceClass);
    ProfileRecord* profile = nullptr;
    ASSERT_EQ(ORX_CreateTemplateProfile(ctx_, c.deviceClass, c.colorSpace, &profile), ORX_OK);
    ProfileHeader h{};
    ASSERT_EQ(ORX_GetProfileInfo(ctx_, profile, &h), ORX_OK);
    EXPECT_EQ(h.cmmType, Sig4("QTMS"));
    EXPECT_EQ(h.version, 0x02100000u);
    EXPECT_EQ(h.deviceClass, c.deviceClass);
    EXPECT_EQ(h.colorSpace, c.colorSpace);
    EXPECT_EQ(h.connectionSpace, Sig4("XYZ "));
    const uint16_t date[6] = {2024, 2, 3, 9, 5, 7};
    EXPECT_EQ(Bytes(h.dateTime, h.dateTime + 6), Bytes(date, date + 6));
    EXPECT_EQ(h.signature, Sig4("acsp"));
    EXPECT_EQ(h.platform, Sig4("MSFT"));
    // The OR is 0 only if all three fields are 0.
    EXPECT_EQ(h.flags | h.model | h.renderingIntent, 0u);
    EXPECT_EQ(Bytes(h.attributes, h.attributes + 8), Bytes(8, 0));
    EXPECT_EQ(h.manufacturer, Sig4("QUOR"));
    EXPECT_EQ(h.creator, Sig4("QUOR"));
    // In 16.16 fixed point 0xF6D6 is 63190 / 65536 = 0.9642, 0x10000 is 1 and 0xD32D is 54061 /
    // 65536 = 0.8249.
    EXPECT_EQ(h.illuminant[0], 0xF6D6);
    EXPECT_EQ(h.illuminant[1], 0x10000);
    EXPECT_EQ(h.illuminant[2], 0xD32D);
    // 16 bytes of ID and 28 reserved ones, which brings the header to its end at 128.
    EXPECT_EQ(Bytes(h.profileId, h.profileId + 44), Bytes(44, 0)) << "profile ID and reserved";

    // Fatal on a mismatch, so that the loop below cannot index past the directory.
    ASSERT_EQ(TagCount(profile), c.tags);
    for (size_t i = 0; i < c.tags; ++i) {
      EXPECT_EQ(profile->directory->entries()[i].signature, kSignatures[i]);
    }
    EXPECT_EQ(profile->location.accessMode, static_cast<uint32_t>(ORX_MODE_READ_WRITE));
    // Compared with backslashes, as the record stores the name. What follows "templ" is left open.
    const std::string prefix = dir_.path() + "\\color\\templ";
    EXPECT_EQ(std::string(profile->location.u.name).substr(0, prefix.size()), prefix);
    EXPECT_FALSE(std::filesystem::exists(OsName(profile))) << "no file until it is saved";
    ASSERT_EQ(ORX_CloseProfile(ctx_, profile), ORX_OK);
  }
  EXPECT_EQ(FilesInColorDirectory(), 0u);
}

TEST_F(Templates, UnsupportedRequestsAndArguments) {
  // A non-null address that is not dereferenced, so that the null seen after the first refusal
  // must have been written by the call.
  ProfileRecord* profile = reinterpret_cast<ProfileRecord*>(&ctx_);
  // The monitor and scanner classes and CMYK are each accepted in some pair; it is the combination
  // that is refused.
  const uint32_t refused[][2] = {
      {Sig4("prtr"), Sig4("CMYK")}, {Sig4("mntr"), Sig4("CMYK")}, {Sig4("scnr"), Sig4("GRAY")}};
  for (const auto& r : refused) {
    EXPECT_EQ(ORX_CreateTemplateProfile(ctx_, r[0], r[1], &profile), ORX_ERR_UNSUPPORTED_VARIANT);
    EXPECT_EQ(profile, nullptr);
  }
  EXPECT_EQ(ORX_CreateTemplateProfile(ctx_, Sig4("scnr"), Sig4("RGB "), nullptr),
            ORX_ERR_BAD_ARGUMENT);
  ExpectNoContext([&](Context* none) {
    return ORX_CreateTemplateProfile(none, Sig4("scnr"), Sig4("RGB "), &profile);
  });
}

// Saves a template and then checks the file at fixed big-endian offsets, without the library's own
// reader, so that a mistake shared by its writer and reader would still show.
TEST_F(Templates, ASavedScannerTemplateParsesIndependently) {
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_CreateTemplateProfile(ctx_, Sig4("scnr"), Sig4("RGB "), &profile), ORX_OK);
  ASSERT_EQ(ORX_SaveProfile(ctx_, profile), ORX_OK);
  // Copied out now, because closing the profile ends the use of the record that holds the name.
  const std::string path = OsName(profile);
  ASSERT_EQ(ORX_CloseProfile(ctx_, profile), ORX_OK);
  const IccFileView file(ReadFileBytes(path));
  ASSERT_TRUE(file.ok);
  const Bytes& b = file.bytes;
  EXPECT_EQ(file.sizeField, b.size());
  EXPECT_EQ(GetBe32(b, 4), Sig4("QTMS"));
  EXPECT_EQ(GetBe32(b, 8), 0x02100000u);
  EXPECT_EQ(GetBe32(b, 12), Sig4("scnr"));
  EXPECT_EQ(GetBe16(b, 24), 2024);
  // The date is six 16-bit numbers from offset 24, so the seconds are at 24 + 2 x 5 = 34.
  EXPECT_EQ(GetBe16(b, 34), 7);
  EXPECT_EQ(GetBe32(b, 40), Sig4("MSFT"));
  EXPECT_EQ(GetBe32(b, 80), Sig4("QUOR"));
  ASSERT_EQ(file.tags.size(), 9u);

  const Bytes cprt = file.TagBytes(*file.Find(Sig4("cprt")));
  ASSERT_EQ(cprt.size(), 96u);
  EXPECT_EQ(GetBe32(cprt, 0), Sig4("text"));
  // Stops at the first zero byte, so the padding behind the notice is left out.
  const std::string notice(reinterpret_cast<const char*>(cprt.data() + 8));
  // The year from the test clock takes characters 14 to 17; the search on the next line therefore
  // starts at 18.
  EXPECT_EQ(notice.substr(14, 4), "2024") << notice;
  EXPECT_NE(notice.find("QUORVANE", 18), std::string::npos) << notice;

  // The parts in order: 12 bytes of type, reserved and ASCII count, 38 of ASCII, 8 of Unicode
  // language and count, 76 of UTF-16, 3 of ScriptCode code and count, and a fixed field of 67.
  // That puts them at 12, 50, 58, 134 and 137 and makes 204 in total.
  const Bytes desc = file.TagBytes(*file.Find(Sig4("desc")));
  ASSERT_EQ(desc.size(), 204u) << "90 + 3 x 38";
  EXPECT_EQ(GetBe32(desc, 0), Sig4("desc"));
  EXPECT_EQ(GetBe32(desc, 8), 38u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(desc.data() + 12)), kDescription);
  EXPECT_EQ(GetBe32(desc, 50), 0u) << "Unicode language";
  EXPECT_EQ(GetBe32(desc, 54), 38u) << "Unicode count";
  // Runs over 38 units, so the terminator is compared too.
  for (size_t i = 0; i < 38; ++i) EXPECT_EQ(GetBe16(desc, 58 + 2 * i), uint8_t(kDescription[i]));
  EXPECT_EQ(GetBe16(desc, 134), 0u) << "ScriptCode code";
  EXPECT_EQ(desc[136], 38u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(desc.data() + 137)), kDescription);

  // One row of X, Y, Z for each colorant. The columns add up to (0.9642, 1, 0.8248), close to the
  // header's illuminant; the white point tag below holds other values and is not this sum.
  const float colorants[3][3] = {
      {0.4908f, 0.2538f, 0.0223f}, {0.3494f, 0.6886f, 0.0969f}, {0.1240f, 0.0576f, 0.7056f}};
  const char* names[3] = {"rXYZ", "gXYZ", "bXYZ"};
  for (int c = 0; c < 3; ++c) {
    const Bytes xyz = file.TagBytes(*file.Find(Sig4(names[c])));
    // 8 bytes of type and reserved, then three 4-byte numbers.
    ASSERT_EQ(xyz.size(), 20u);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(static_cast<int32_t>(GetBe32(xyz, 8 + 4 * i)), Fixed(colorants[c][i]));
  }
  const Bytes white = file.TagBytes(*file.Find(Sig4("wtpt")));
  EXPECT_EQ(static_cast<int32_t>(GetBe32(white, 8)), Fixed(0.95f));
  EXPECT_EQ(static_cast<int32_t>(GetBe32(white, 16)), Fixed(1.09f));
  const IccTagEntry* red = file.Find(Sig4("rTRC"));
  for (const char* trc : {"gTRC", "bTRC"}) {
    // Equal offsets mean that the three directory entries point to one body. They still count as
    // three of the nine tags.
    EXPECT_EQ(file.Find(Sig4(trc))->offset, red->offset) << "the three curves are stored once";
  }
  const Bytes curve = file.TagBytes(*red);
  // 8 bytes of type and reserved, 4 of count, one 2-byte entry and 2 of padding.
  ASSERT_EQ(curve.size(), 16u);
  EXPECT_EQ(GetBe32(curve, 8), 1u);
  // A curve with a single entry holds a gamma in 8.8 fixed point: 0x01CD is 461 / 256, about 1.8.
  EXPECT_EQ(GetBe16(curve, 12), 0x01CDu);

#ifdef ORX_HAVE_LCMS2
  cmsHPROFILE reference = cmsOpenProfileFromFile(path.c_str(), "r");
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(cmsGetDeviceClass(reference), cmsSigInputClass);
  const auto* redXyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference, cmsSigRedColorantTag));
  ASSERT_NE(redXyz, nullptr);
  // One step of the stored number is about 0.000015, so the tolerance takes in the rounding to
  // fixed point.
  EXPECT_NEAR(redXyz->X, 0.4908, 1e-4);
  EXPECT_NEAR(redXyz->Z, 0.0223, 1e-4);
  const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(reference, cmsSigGreenTRCTag));
  ASSERT_NE(trc, nullptr);
  // The second argument is the deviation allowed from a pure power curve; a curve that strays
  // further gives -1 instead of a gamma.
  EXPECT_NEAR(cmsEstimateGamma(trc, 0.01), 461.0 / 256.0, 1e-3);
  char text[64] = {};
  cmsGetProfileInfoASCII(reference, cmsInfoDescription, "en", "US", text, sizeof text);
  EXPECT_STREQ(text, kDescription);
  cmsCloseProfile(reference);
#endif
  std::filesystem::remove(path);
}

TEST_F(Templates, ALinkTemplateCarriesOnlyItsTexts) {
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_CreateTemplateProfile(ctx_, Sig4("link"), Sig4("CMYK"), &profile), ORX_OK);
  // Read through the library, which hands out the body in machine order; numbers in it are taken
  // with GetNative32, not GetBe32 as for a file.
  const Bytes desc = ReadTag(ctx_, profile, Sig4("desc"));
  // 12 + 36 + 8 + 72 + 3 + 67 = 198 bytes, followed by two of padding.
  EXPECT_EQ(desc.size(), 200u) << "90 + 3 x 36, stored rounded up to words";
  if (desc.size() >= 48) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(desc.data() + 12)), kLinkDescription);
    EXPECT_EQ(GetNative32(desc.data() + 8), 36u);
    EXPECT_EQ(desc[198], 0);
  }
  ASSERT_EQ(ORX_CloseProfile(ctx_, profile), ORX_OK);
}

MonitorDescription Description(uint32_t selector, const double primaries[9],
                               const uint32_t gammas[3]) {
  MonitorDescription d{};
  d.selector = selector;
  for (int i = 0; i < 9; ++i) d.primaries[i] = Word230(primaries[i]);
  for (int i = 0; i < 3; ++i) d.gammas[i] = gammas[i];
  return d;
}

// Stores the address of the description, not a copy. The description must live as long as the
// location is used, and a later change to it is seen by the next open; a temporary must not be
// passed.
ProfileLocation MonitorLocation(const MonitorDescription& d) {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = ORX_LOCATION_MONITOR;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  location.u.address = &d;
  return location;
}

// The tolerance is in steps of 1/65536. A wrong size ends just this helper, as a fatal check
// returns from the function it stands in; the calling test goes on.
void ExpectXyzTag(Context* ctx, ProfileRecord* p, uint32_t signature, const int32_t xyz[3],
                  int32_t tolerance) {
  const Bytes body = ReadTag(ctx, p, signature);
  ASSERT_EQ(body.size(), 20u);
  EXPECT_EQ(GetNative32(body.data()), Sig4("XYZ "));
  for (int i = 0; i < 3; ++i) {
    // The cast to a signed number lets negative components compare correctly.
    EXPECT_NEAR(static_cast<int32_t>(GetNative32(body.data() + 8 + 4 * i)), xyz[i], tolerance)
        << std::hex << signature << " component " << i;
  }
}

// For curves that hold a single 8.8 gamma. The entry is copied in machine order, as ReadTag
// returns it.
void ExpectCurveEntry(Context* ctx, ProfileRecord* p, uint32_t signature, uint16_t entry) {
  const Bytes body = ReadTag(ctx, p, signature);
  ASSERT_EQ(body.size(), 16u);
  EXPECT_EQ(GetNative32(body.data() + 8), 1u);
  uint16_t got;
  std::memcpy(&got, body.data() + 12, 2);
  EXPECT_EQ(got, entry) << std::hex << signature;
}

TEST_F(Templates, MonitorDescriptionsWithChromaticities) {
  // Each triple adds up to 1, so the values are taken as chromaticities and scaled to the white.
  const double primaries[9] = {0.64, 0.33, 0.03, 0.30, 0.60, 0.10, 0.15, 0.06, 0.79};
  // 2.2, 1.0 and 1.8 in 16.16. The curves hold them rounded to 8.8: 0x0001CCCD becomes 0x01CD,
  // where dropping the low byte alone would give 0x01CC.
  const uint32_t gammas[3] = {0x00023333, 0x00010000, 0x0001CCCD};
  const MonitorDescription d = Description(0, primaries, gammas);
  ProfileLocation location = MonitorLocation(d);
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx_, &location, &profile, ORX_MODE_READ_ONLY), ORX_OK);
  // The mode asked for was read-only, but a profile made from a description is a new template and
  // is opened read-write.
  EXPECT_EQ(profile->location.accessMode, static_cast<uint32_t>(ORX_MODE_READ_WRITE));
  ProfileHeader h{};
  ASSERT_EQ(ORX_GetProfileInfo(ctx_, profile, &h), ORX_OK);
  EXPECT_EQ(h.deviceClass, Sig4("mntr"));
  EXPECT_EQ(h.colorSpace, Sig4("RGB "));

  // The primaries' XYZ scaled so that they add up to the white (0.9642, 1, 0.8249), solved in
  // double by Cramer's rule.
  const double w[3] = {0.9642, 1.0, 0.8249};
  const double* p = primaries;
  // Determinant of a 3 x 3 matrix stored row by row, expanded along the first row.
  auto det = [](const double m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
  };
  double a[9];  // columns are the primaries
  for (int r = 0; r < 3; ++r) {
    // Transposes: p has one primary after the other, while the equations need primary c in column
    // c.
    for (int c = 0; c < 3; ++c) a[3 * r + c] = p[3 * c + r];
  }
  int32_t xyz[3][3];
  int32_t sum[3] = {};
  for (int c = 0; c < 3; ++c) {
    double m[9];
    std::memcpy(m, a, sizeof m);
    // Cramer's rule: with column c replaced by the white, the ratio of the two determinants is the
    // scale of primary c.
    for (int r = 0; r < 3; ++r) m[3 * r + c] = w[r];
    const double scale = det(m) / det(a);
    for (int r = 0; r < 3; ++r) {
      xyz[c][r] = static_cast<int32_t>(std::trunc(p[3 * c + r] * scale * 65536.0));
      // Adds the truncated integers and not the exact values. With each component allowed to be
      // off by 1, the white made of three of them is allowed 3.
      sum[r] += xyz[c][r];
    }
  }
  ExpectXyzTag(ctx_, profile, Sig4("rXYZ"), xyz[0], 1);
  ExpectXyzTag(ctx_, profile, Sig4("gXYZ"), xyz[1], 1);
  ExpectXyzTag(ctx_, profile, Sig4("bXYZ"), xyz[2], 1);
  ExpectXyzTag(ctx_, profile, Sig4("wtpt"), sum, 3);
  ExpectCurveEntry(ctx_, profile, Sig4("rTRC"), 0x0233);
  ExpectCurveEntry(ctx_, profile, Sig4("gTRC"), 0x0100);
  ExpectCurveEntry(ctx_, profile, Sig4("bTRC"), 0x01CD);
  ASSERT_EQ(ORX_CloseProfile(ctx_, profile), ORX_OK);
  EXPECT_EQ(FilesInColorDirectory(), 0u);
}

TEST_F(Templates, MonitorDescriptionsWithXyzValues) {
  // The red values add up to 1.02: all nine are XYZ; the negative one shifts arithmetically.
  const double primaries[9] = {0.50, 0.30, 0.22, 0.35, 0.60, 0.05, -0.01, 0.10, 0.70};
  const uint32_t gammas[3] = {0x00023333, 0x00023333, 0x00023333};
  const MonitorDescription d = Description(0, primaries, gammas);
  ProfileLocation location = MonitorLocation(d);
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx_, &location, &profile, ORX_MODE_READ_WRITE), ORX_OK);
  int32_t xyz[3][3];
  int32_t sum[3] = {};
  for (int i = 0; i < 9; ++i) {
    // Going from 30 fraction bits to 16 drops 14, a division by 16384. Floor does what an
    // arithmetic shift does to a negative number: -0.01 is -10737418, which gives -655.36 and so
    // -656, where truncation would give -655.
    xyz[i / 3][i % 3] = static_cast<int32_t>(std::floor(d.primaries[i] / 16384.0));
    sum[i % 3] += xyz[i / 3][i % 3];
  }
  // Makes sure that the negative case is really among the inputs.
  EXPECT_LT(xyz[2][0], 0);
  ExpectXyzTag(ctx_, profile, Sig4("rXYZ"), xyz[0], 0);
  ExpectXyzTag(ctx_, profile, Sig4("gXYZ"), xyz[1], 0);
  ExpectXyzTag(ctx_, profile, Sig4("bXYZ"), xyz[2], 0);
  // Here the white is the plain sum of the three primaries, with no scaling, so it has to match
  // exactly.
  ExpectXyzTag(ctx_, profile, Sig4("wtpt"), sum, 0);
  ASSERT_EQ(ORX_CloseProfile(ctx_, profile), ORX_OK);
}

// Uses one description and one location for several opens, changing the description between them,
// and checks that a failed open leaves no profile, memory or file behind.
TEST_F(Templates, OtherSelectorsAndNamedFiles) {
  // All zero, so the colorants and curve found below cannot have come from the description.
  const double primaries[9] = {};
  const uint32_t gammas[3] = {};
  // Any selector but 0 and 2: the default monitor template.
  MonitorDescription d = Description(7, primaries, gammas);
  // Points at d, so the new selector and the name set further down reach the library through this
  // same location.
  ProfileLocation location = MonitorLocation(d);
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx_, &location, &profile, ORX_MODE_CREATE), ORX_OK);
  const int32_t red[3] = {Fixed(0.418344f), Fixed(0.2126f), Fixed(0.014619f)};
  ExpectXyzTag(ctx_, profile, Sig4("rXYZ"), red, 0);
  const int32_t white[3] = {Fixed(0.95f), Fixed(1.0f), Fixed(1.09f)};
  ExpectXyzTag(ctx_, profile, Sig4("wtpt"), white, 0);
  ExpectCurveEntry(ctx_, profile, Sig4("gTRC"), 0x0233);
  ASSERT_EQ(ORX_CloseProfile(ctx_, profile), ORX_OK);

  // Three equal chromaticities give no primaries matrix: the half-made template goes.
  const double same[9] = {0.3, 0.3, 0.4, 0.3, 0.3, 0.4, 0.3, 0.3, 0.4};
  MonitorDescription singular = Description(0, same, gammas);
  ProfileLocation singularLocation = MonitorLocation(singular);
  EXPECT_EQ(ORX_OpenProfile(ctx_, &singularLocation, &profile, ORX_MODE_READ_ONLY),
            ORX_ERR_SINGULAR_MATRIX);
  // Before the call the variable still held the address of the closed profile, so the null was
  // written by the failing open.
  EXPECT_EQ(profile, nullptr);
  // No other profile of this context is open at this point, so each block still live would belong
  // to the abandoned template.
  EXPECT_EQ(ctx_.liveBlocks(), 0u);
  EXPECT_EQ(FilesInColorDirectory(), 0u);

  d.selector = 2;
  EXPECT_EQ(ORX_OpenProfile(ctx_, &location, &profile, ORX_MODE_READ_ONLY), ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(profile, nullptr);

  // A description that names a file opens that file.
  const std::string path = dir_.File("named.icc");
  ASSERT_TRUE(WriteFileBytes(path, IccProfile().Tag(Sig4("cprt"), TextBody("named")).Build()));
  // strncpy writes no terminator when the name fills the length given; the last byte is then the
  // zero that Description left there. The selector is still 2, refused a moment ago, so this open
  // also shows that a name comes before the selector.
  std::strncpy(d.name, path.c_str(), sizeof d.name - 1);
  ASSERT_EQ(ORX_OpenProfile(ctx_, &location, &profile, ORX_MODE_READ_ONLY), ORX_OK);
  // The file is big-endian and the tag is handed out in machine order, hence the native twin of
  // the body.
  EXPECT_EQ(ReadTag(ctx_, profile, Sig4("cprt")), TextBody("named", kNativeOrder));
  ASSERT_EQ(ORX_CloseProfile(ctx_, profile), ORX_OK);
}

// Runs one request under two sets of callbacks. The placeholder is created on disk without them
// but deleted through them, and that difference is what makes the first request fail.
TEST_F(Templates, AFailedPlaceholderDeletionIsReported) {
  // In-memory callbacks know nothing of the placeholder on disk, so its delete fails.
  MemFiles files;
  ContextCallbacks callbacks = files.Callbacks();
  TestContext ctx(&callbacks);
  ProfileRecord* profile = nullptr;
  EXPECT_EQ(ORX_CreateTemplateProfile(ctx, Sig4("scnr"), Sig4("RGB "), &profile), ORX_ERR_FILE_IO);
  EXPECT_EQ(profile, nullptr);
  EXPECT_EQ(files.calls(MemFiles::kOpen), 0u) << "nothing is opened after the failure";
  EXPECT_EQ(FilesInColorDirectory(), 1u) << "the placeholder the callback could not remove";

  // With a delete that reaches the disk the same request succeeds and leaves no file.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/color")) {
    // Clears the leftover by hand, so that the count at the end speaks for the second request
    // alone.
    std::filesystem::remove(entry.path());
  }
  FileCallLog log(callbacks, true);
  ContextCallbacks logged = log.Callbacks();
  TestContext withDisk(&logged);
  ASSERT_EQ(ORX_CreateTemplateProfile(withDisk, Sig4("scnr"), Sig4("RGB "), &profile), ORX_OK);
  ASSERT_EQ(ORX_CloseProfile(withDisk, profile), ORX_OK);
  EXPECT_EQ(FilesInColorDirectory(), 0u);
}

}  // namespace
}  // namespace orx::test

namespace orx::test {
namespace {

// The tag builders against bodies written out by the test's own writer, native as the store
// holds them, at the edges of their sizes.
TEST(TagBuilders, BodiesAtTheEdgesOfTheirSizes) {
  TestContext ctx;
  // The body a builder hands out, released again.
  auto taken = [&](const std::function<uint8_t*(uint32_t*)>& build) {
    // The check is not fatal because a fatal one returns without a value, which a lambda returning
    // bytes cannot do.
    uint32_t size = 0;
    uint8_t* body = build(&size);
    EXPECT_NE(body, nullptr);
    // Copied before the release, as the body is gone afterwards. Releasing each one here is what
    // lets the count of live blocks be 0 at the end of the test.
    Bytes bytes = body == nullptr ? Bytes() : Bytes(body, body + size);
    Release(ctx, body);
    return bytes;
  };
  const uint16_t entries[3] = {0x0100, 0x8000, 0xFFFF};
  // Without entries the body still has 4 zero bytes behind the count, so it is 16 bytes, the same
  // as with one entry. Three entries take 12 + 6 + 2 of padding = 20.
  EXPECT_EQ(taken([&](uint32_t* size) { return BuildCurveTag(ctx, nullptr, 0, size); }),
            Bytes(LE().sig("curv").u32(0).u32(0).zeros(4)));
  EXPECT_EQ(taken([&](uint32_t* size) { return BuildCurveTag(ctx, entries, 1, size); }),
            Bytes(LE().sig("curv").u32(0).u32(1).u16(0x0100).zeros(2)));
  EXPECT_EQ(taken([&](uint32_t* size) { return BuildCurveTag(ctx, entries, 3, size); }),
            Bytes(LE().sig("curv").u32(0).u32(3).u16(0x0100).u16(0x8000).u16(0xFFFF).zeros(2)));
  // The half is added before a cut toward zero: -0.25 is -16384 + 0.5 = -16383.5, which gives
  // -16383, or 0xFFFFC001. The last value is the smallest positive step and gives 1.
  const float xyz[6] = {0.5f, 1.0f, -0.25f, 0.0f, 2.0f, 1.0f / 65536};
  // No triples still make a body of 20 bytes, the size of one triple, with zeros in its place.
  EXPECT_EQ(taken([&](uint32_t* size) { return BuildXyzTag(ctx, nullptr, 0, size); }),
            Bytes(LE().sig("XYZ ").zeros(16)));
  EXPECT_EQ(taken([&](uint32_t* size) { return BuildXyzTag(ctx, xyz, 2, size); }),
            Bytes(LE().sig("XYZ ")
                      .u32(0)
                      .u32(0x8000)
                      .u32(0x10000)
                      .u32(0xFFFFC001u)
                      .u32(0)
                      .u32(0x20000)
                      .u32(1)));

  // 'desc': ASCII with its NUL, Unicode of as many characters, a ScriptCode of at most 67.
  auto desc = [](const std::string& text) {
    // The terminator counts, so "A" has n = 2 and a body of 90 + 3 x 2 = 96 bytes.
    const uint32_t n = static_cast<uint32_t>(text.size()) + 1;
    ByteWriter w = LE();
    w.sig("desc").u32(0).u32(n).text(text, true).u32(0);
    // An empty text keeps its ASCII terminator, with n = 1, but has a Unicode count of 0 and no
    // UTF-16 terminator: 91 bytes in all, not rounded up to words.
    if (text.empty()) {
      w.u32(0).zeros(2).u8(0).zeros(67);
      return w.data();
    }
    // The count is capped at the size of the field: 66 characters give 67, which just fits, and 67
    // characters give 68, stored as 67.
    w.u32(n).bytes(Utf16(text, true)).u16(0).u8(n < 67 ? n : 67);
    w.field(text, 67);
    return w.data();
  };
  // The lengths sit on both sides of the 67-byte field, with the empty text and one far longer
  // than the field as the extremes.
  for (const std::string& text :
       {std::string(), std::string("A"), std::string(65, 'x'), std::string(66, 'y'),
        std::string(67, 'z'), std::string(200, 'w')}) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(
        taken([&](uint32_t* size) { return BuildTextDescriptionTag(ctx, text.c_str(), size); }),
        desc(text));
  }
  // A null text gives the same body as an empty one.
  EXPECT_EQ(taken([&](uint32_t* size) { return BuildTextDescriptionTag(ctx, nullptr, size); }),
            desc(""));
  uint32_t size = 0;
  EXPECT_EQ(BuildTextDescriptionTag(nullptr, "A", &size), nullptr);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
  // The builder reports a failed allocation by returning null, which is turned into a status for
  // the helper. A body that was built is released in the callback, so that each pass can end with
  // nothing held.
  ExpectCleanUnderAllocationFailures(ctx, [](Context* c) {
    uint32_t n = 0;
    uint8_t* body = BuildTextDescriptionTag(c, "abc", &n);
    if (body == nullptr) return ORX_ERR_NO_MEMORY;
    Release(c, body);
    return ORX_OK;
  });
}

}  // namespace
}  // namespace orx::test
