// The link writers, read back from the saved file by the test's own parser and through the
// library's private-tag readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_link_fixture.h"
#include "export/device_link.h"
#include "frame/library_api.h"

namespace orx::test {
namespace {

constexpr uint32_t kA2B0 = Sig4("A2B0");

class LinkWriter : public ::testing::Test {
 protected:
  LinkDirectory dir_;
  TestContext ctx_;
};

uint32_t TagWord(const Bytes& body, uint32_t offset) { return GetBe32(body, offset); }

TEST_F(LinkWriter, RgbToCmykAt17PointsCarriesTheCentreGridTags) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk});
  ASSERT_EQ(chain.status(), ORX_OK);
  Link link(ctx_, chain, 1, 16);
  ASSERT_EQ(link.status(), ORX_OK);
  const Bytes file = link.Save(dir_.File("rgb-cmyk.icc"));
  const IccFileView view(file);
  ASSERT_TRUE(view.ok);
  EXPECT_EQ(GetBe32(file, 12), Sig4("link"));
  EXPECT_EQ(GetBe32(file, 16), Sig4("RGB "));
  EXPECT_EQ(GetBe32(file, 20), Sig4("CMYK"));
  EXPECT_EQ(GetBe32(file, 8), 0x02100000u);

  const Bytes a2b0 = view.Body(kA2B0);
  ASSERT_EQ(a2b0.size(), 42940u);
  EXPECT_EQ(TagWord(a2b0, 0), Sig4("mft2"));
  EXPECT_EQ(a2b0[8], 3);
  EXPECT_EQ(a2b0[9], 4);
  EXPECT_EQ(a2b0[10], 17);
  EXPECT_EQ(view.Body(Sig4("qtmT")).size(), 32812u);
  EXPECT_EQ(view.Body(Sig4("qtmP")).size(), 60u);

  const Bytes info = view.Body(Sig4("qtmI"));
  ASSERT_EQ(info.size(), 280u);
  EXPECT_EQ(TagWord(info, 8), 268u);
  EXPECT_EQ(TagWord(info, 12 + 4 * 4), 2u);
  EXPECT_EQ(TagWord(info, 12 + 4 * 5), 51u);
  for (uint32_t k = 15; k <= 24; ++k) EXPECT_EQ(TagWord(info, 12 + 4 * k), 0x10u) << k;
}

}  // namespace
}  // namespace orx::test
