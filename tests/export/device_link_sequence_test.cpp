// The profile sequence description of a link: its edge cases on crafted profiles, and a saved
// link whose every record an independent reader reads back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_link_fixture.h"
#include "export/device_link.h"
#include "frame/context.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace orx::test {
namespace {

// Checks BuildProfileSequenceDesc on small profiles made in memory, then the same tag in a link
// saved to disk. Crafted sources become profile images, are opened, and go to the builder as an
// array of records; the buffer that comes back is in native byte order and is walked by offset.
// The test context counts live blocks, which shows that the builder leaves nothing behind except
// the buffer the caller must release. The last test saves a two-profile link and compares each
// sequence entry with what Little CMS reads from the source profile itself.
class LinkSequence : public ::testing::Test {
 protected:
  TestContext ctx_;
};

// An 'mluc' body in file order: one record per text, UTF-16 big-endian, unpadded.
Bytes MlucBody(const std::vector<std::string>& texts) {
  ByteWriter w = BE();
  w.sig("mluc").u32(0).u32(static_cast<uint32_t>(texts.size())).u32(12);
  // Texts start after the 16-byte head and all 12-byte records, and lengths count bytes, not
  // characters. For {"abc"} the one record says length 6 at offset 28, so the body is 34 bytes;
  // with no texts it would be 16.
  uint32_t offset = 16 + 12 * static_cast<uint32_t>(texts.size());
  for (const std::string& t : texts) {
    w.u16(0x656E).u16(0x5553).u32(static_cast<uint32_t>(2 * t.size())).u32(offset);
    offset += static_cast<uint32_t>(2 * t.size());
  }
  for (const std::string& t : texts) w.utf16(t);
  return w;
}

struct Source {
  uint32_t version = 0x02100000;
  std::vector<std::pair<const char*, Bytes>> tags;
};

Bytes SourceImage(const Source& s) {
  IccProfile p(Sig4("mntr"), Sig4("RGB "));
  p.version = s.version;
  for (const auto& [tag, body] : s.tags) p.Tag(tag, body);
  return p.Build();
}

struct Built {
  OrxStatus status;
  Bytes tag;  // native order, as built
};

// The opened profiles live until this function returns, because the builder works on raw record
// pointers into them. Releasing the buffer here, after copying it, lets callers compare live
// blocks without any cleanup of their own.
Built Build(Context* context, const std::vector<Source>& sources) {
  std::vector<std::unique_ptr<OpenedProfile>> opened;
  std::vector<ProfileRecord*> profiles;
  for (const Source& s : sources) {
    opened.push_back(std::make_unique<OpenedProfile>(context, SourceImage(s), ORX_MODE_READ_ONLY));
    EXPECT_EQ(opened.back()->status(), ORX_OK);
    profiles.push_back(opened.back()->get());
  }
  // The outputs start with junk, a non-null pointer and size 7, so that the checks for null and 0
  // after a failure prove the builder cleared them instead of finding them clear already.
  uint8_t* buffer = reinterpret_cast<uint8_t*>(&opened);
  uint32_t size = 7;
  Built out;
  out.status = BuildProfileSequenceDesc(context, profiles.data(),
                                        static_cast<uint16_t>(profiles.size()), &buffer, &size);
  if (out.status == ORX_OK) {
    out.tag.assign(buffer, buffer + size);
    Release(context, buffer);
  } else {
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
  }
  return out;
}

// For the tag as built in memory; a tag inside a saved file is big-endian and needs GetBe32
// instead.
uint32_t Native32At(const Bytes& b, size_t at) { return GetNative32(&b[at]); }

TEST_F(LinkSequence, EdgeCases) {
  const Bytes desc4 = DescBody("ABCD");
  const Bytes tech = BE().sig("sig ").u32(0).sig("CRT ");
  const Bytes shortTech = BE().sig("sig ").u32(0);
  struct Case {
    const char* name;
    std::vector<Source> sources;
    OrxStatus status;
    uint32_t size;
    // Per record: technology, then the two descriptions' types and sizes.
    std::vector<uint32_t> record;
  };
  const uint32_t kDesc = Sig4("desc");
  const uint32_t kMluc = Sig4("mluc");
  // The sizes add up as 36 + 24 per source + the descriptions. The 36 is a 12-byte head and 24
  // zero bytes at the end; the 24 is a 20-byte fixed record part and 4 more zero bytes in that
  // tail. Two sources with four empty 91-byte descriptions give 36 + 48 + 364 = 448.
  const Case cases[] = {
      {"v2 with a four-letter dmnd and no dmdd",
       {{0x02100000, {{"dmnd", desc4}, {"tech", tech}}}},
       ORX_OK,
       36 + 24 + 105 + 91,
       {Sig4("CRT "), kDesc, 105, kDesc, 91}},
      {"v4 without descriptions: two empty mluc",
       {{0x04200000, {}}},
       ORX_OK,
       36 + 24 + 56,
       {0, kMluc, 28, kMluc, 28}},
      {"v4 mluc copied at its exact length",
       {{0x04200000, {{"dmdd", MlucBody({"abc"})}}}},
       ORX_OK,
       36 + 24 + 28 + 34,
       {0, kMluc, 28, kMluc, 34}},
      {"a 'tech' of 8 bytes gives technology 0",
       {{0x02100000, {{"tech", shortTech}}}},
       ORX_OK,
       36 + 24 + 182,
       {0, kDesc, 91, kDesc, 91}},
      {"v4 whose dmnd is a desc", {{0x04200000, {{"dmnd", desc4}}}}, ORX_ERR_BAD_PROFILE, 0, {}},
      {"v4 mluc whose records run past the tag",
       {{0x04200000,
         {{"dmnd",
           [] {
             // The whole body is 16 + 12 + 12 = 40 bytes. Cutting it to 36 leaves the record still
             // claiming 12 bytes at offset 28, so its text ends 4 bytes past the tag.
             Bytes b = MlucBody({"abcdef"});
             b.resize(b.size() - 4);
             return b;
           }()}}}},
       ORX_ERR_BAD_PROFILE,
       0,
       {}},
      {"two profiles of two empty descriptions",
       {{}, {}},
       ORX_OK,
       448,
       {0, kDesc, 91, kDesc, 91, 0, kDesc, 91, kDesc, 91}},
      {"no profiles", {}, ORX_OK, 36, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built b = Build(ctx_, c.sources);
    ASSERT_EQ(b.status, c.status);
    if (c.status != ORX_OK) continue;
    ASSERT_EQ(b.tag.size(), c.size);
    EXPECT_EQ(Native32At(b.tag, 0), Sig4("pseq"));
    EXPECT_EQ(Native32At(b.tag, 4), 0u);
    EXPECT_EQ(Native32At(b.tag, 8), c.sources.size());
    size_t pos = 12;
    for (size_t r = 0; r < c.sources.size(); ++r) {
      EXPECT_EQ(Native32At(b.tag, pos), Sig4("mfgr"));
      EXPECT_EQ(Native32At(b.tag, pos + 4), Sig4("modl"));
      // First and last byte of the eight-byte attributes. They are checked as bytes because
      // swapping the field as one integer would put the 8 in front and the 1 at the end.
      EXPECT_EQ(b.tag[pos + 8], 1);
      EXPECT_EQ(b.tag[pos + 15], 8);
      EXPECT_EQ(Native32At(b.tag, pos + 16), c.record[5 * r]);
      pos += 20;
      for (int d = 0; d < 2; ++d) {
        // Each source takes five entries of the expected list, so for r = 1, d = 1 the type is
        // entry 8 and the size entry 9. The size also moves pos on, so a wrong one makes the next
        // check read from the wrong place.
        EXPECT_EQ(Native32At(b.tag, pos), c.record[5 * r + 1 + 2 * d]) << r << " " << d;
        pos += c.record[5 * r + 2 + 2 * d];
      }
    }
    // The zero tail of 24 + 4 x count bytes.
    EXPECT_EQ(b.tag.size() - pos, 24 + 4 * c.sources.size());
    for (size_t k = pos; k < b.tag.size(); ++k) ASSERT_EQ(b.tag[k], 0) << k;
  }
  // The manufacturer description carries the text.
  const Built v2 = Build(ctx_, {{0x02100000, {{"dmnd", desc4}}}});
  ASSERT_EQ(v2.status, ORX_OK);
  // The first description starts at 32, after the 12-byte head and the 20-byte fixed part. Its
  // character count at + 8 includes the terminating zero, hence 5 for four letters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v2.tag[32 + 12]), 5),
            std::string("ABCD\0", 5));
  EXPECT_EQ(Native32At(v2.tag, 32 + 8), 5u);

  std::vector<Source> many(33);
  EXPECT_EQ(Build(ctx_, many).status, ORX_ERR_CANNOT_COMPLETE);
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(BuildProfileSequenceDesc(nullptr, nullptr, 0, &buffer, &size), ORX_ERR_NO_CONTEXT);
  // Every profile and buffer of the calls above is gone by now, refused calls included.
  EXPECT_EQ(ctx_.liveBlocks(), 0u);
}

TEST_F(LinkSequence, FailingAllocationsLeaveNothing) {
  const std::vector<Source> sources = {{0x02100000, {{"dmnd", DescBody("ABCD")}}},
                                       {0x04200000, {{"dmdd", MlucBody({"abc", "de"})}}}};
  std::vector<Bytes> images;
  // All images are built before a location is taken from one of them, so the vector can't grow and
  // move them later.
  for (const Source& s : sources) images.push_back(SourceImage(s));
  std::vector<ProfileRecord*> profiles;
  for (const Bytes& image : images) {
    ProfileLocation location = ImageLocation(image);
    ProfileRecord* p = nullptr;
    ASSERT_EQ(ORX_OpenProfile(ctx_, &location, &p, ORX_MODE_READ_ONLY), ORX_OK);
    profiles.push_back(p);
  }
  // The open profiles hold blocks of their own, so the balance inside the loop is measured from
  // here and not from zero.
  const size_t opened = ctx_.liveBlocks();
  ExpectCleanUnderAllocationFailures(ctx_, [&](Context* c) {
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    const OrxStatus status = BuildProfileSequenceDesc(c, profiles.data(), 2, &buffer, &size);
    // Checked before the release: a successful run owns exactly one extra block, the buffer, and a
    // failed run owns none.
    EXPECT_EQ(ctx_.liveBlocks(), opened + (buffer != nullptr ? 1 : 0));
    Release(c, buffer);
    return status;
  });
  for (ProfileRecord* p : profiles) ORX_CloseProfile(ctx_, p);
}

#ifdef ORX_HAVE_LCMS2
std::string MluText(cmsMLU* mlu) {
  // A missing text reads as "(none)" and not as "", so a sequence entry without a description
  // can't pass for one with an empty description.
  if (mlu == nullptr) return "(none)";
  // Zero-filled, so the result is an empty string when the call writes nothing.
  char text[512] = {};
  cmsMLUgetASCII(mlu, "en", "US", text, sizeof text);
  return text;
}
#endif

TEST(LinkSequenceSaved, EveryRecordOfAVersion4SourceReadsBackIndependently) {
  ORX_NEED_PROFILES(kLinkProPhoto, kLinkCmyk);
#ifndef ORX_HAVE_LCMS2
  GTEST_SKIP() << "Little CMS is checked in 64-bit builds only";
#else
  LinkDirectory dir;
  TestContext ctx;
  Chain chain(ctx, {kLinkProPhoto, kLinkCmyk});
  ASSERT_EQ(chain.status(), ORX_OK);
  Link link(ctx, chain, 1, 0);
  ASSERT_EQ(link.status(), ORX_OK);
  const std::string path = dir.File("prophoto-cmyk.icc");
  (void)link.Save(path);
  // Opened again by the library, the sequence reads back as it was built.
  OpenedProfile reopened(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
  ASSERT_EQ(reopened.status(), ORX_OK);
  EXPECT_EQ(ReadTag(ctx, reopened, Sig4("pseq")), ReadTag(ctx, link.get(), Sig4("pseq")));

  cmsHPROFILE saved = cmsOpenProfileFromFile(path.c_str(), "r");
  ASSERT_NE(saved, nullptr);
  auto* seq = static_cast<cmsSEQ*>(cmsReadTag(saved, cmsSigProfileSequenceDescTag));
  ASSERT_NE(seq, nullptr);
  ASSERT_EQ(seq->n, 2u);
  const std::string sources[2] = {kLinkProPhoto, kLinkCmyk};
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(sources[i]);
    cmsHPROFILE source = cmsOpenProfileFromFile(sources[i].c_str(), "r");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(seq->seq[i].deviceMfg, cmsGetHeaderManufacturer(source));
    EXPECT_EQ(seq->seq[i].deviceModel, cmsGetHeaderModel(source));
    auto* technology =
        static_cast<cmsTechnologySignature*>(cmsReadTag(source, cmsSigTechnologyTag));
    // A source without a technology tag must appear in the sequence as 0, and one without a
    // description tag as an empty text.
    EXPECT_EQ(seq->seq[i].technology, technology != nullptr ? *technology : 0);
    EXPECT_EQ(MluText(seq->seq[i].Manufacturer),
              cmsIsTag(source, cmsSigDeviceMfgDescTag)
                  ? MluText(static_cast<cmsMLU*>(cmsReadTag(source, cmsSigDeviceMfgDescTag)))
                  : "");
    EXPECT_EQ(MluText(seq->seq[i].Model),
              cmsIsTag(source, cmsSigDeviceModelDescTag)
                  ? MluText(static_cast<cmsMLU*>(cmsReadTag(source, cmsSigDeviceModelDescTag)))
                  : "");
    // Closed after the comparisons, since the pointers from cmsReadTag belong to the profile
    // handle. For the same reason the saved link stays open until the loop over seq is done.
    cmsCloseProfile(source);
  }
  cmsCloseProfile(saved);
#endif
}

}  // namespace
}  // namespace orx::test
