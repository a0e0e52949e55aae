#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx::test;

namespace {

struct ValidationCase {
  const char* name;
  const char deviceClass[5];
  const char colorSpace[5];
  const char connectionSpace[5];
  uint32_t version;
  std::vector<std::string> tags;
  OrxStatus expected;
  const char signature[5] = "acsp";
};

const std::vector<std::string> kCommon = {"desc", "cprt", "wtpt"};
const std::vector<std::string> kMatrix = {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};
const std::vector<std::string> kPrinter = {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "gamt"};

std::vector<std::string> Tags(std::vector<std::string> base, const std::vector<std::string>& add,
                              const std::vector<std::string>& remove = {}) {
  base.insert(base.end(), add.begin(), add.end());
  for (const std::string& r : remove) std::erase(base, r);
  return base;
}

std::vector<uint8_t> Image(const ValidationCase& c) {
  IccProfile image;
  image.deviceClass = Sig4(c.deviceClass);
  image.colorSpace = Sig4(c.colorSpace);
  image.connectionSpace = Sig4(c.connectionSpace);
  image.version = c.version;
  image.signature = Sig4(c.signature);
  ByteWriter body;
  body.sig("XYZ ").zeros(16);  // only presence is looked at
  for (const std::string& t : c.tags) image.Tag(Sig4(t.c_str()), body);
  return image.Build();
}

constexpr uint32_t k20 = 0x02000000;
constexpr uint32_t k21 = 0x02100000;

// The classes and the tags each requires, with the spaces that decide the row.
const ValidationCase kCases[] = {
    {"monitor RGB matrix", "mntr", "RGB ", "XYZ ", k20, Tags(kCommon, kMatrix), ORX_OK},
    {"monitor RGB without gTRC", "mntr", "RGB ", "XYZ ", k20, Tags(kCommon, kMatrix, {"gTRC"}),
     ORX_ERR_BAD_PROFILE},
    {"monitor RGB tables at 2.1", "mntr", "RGB ", "XYZ ", k21, Tags(kCommon, {"A2B0", "B2A0"}),
     ORX_OK},
    {"monitor RGB tables at 2.0", "mntr", "RGB ", "XYZ ", k20, Tags(kCommon, {"A2B0", "B2A0"}),
     ORX_ERR_BAD_PROFILE},
    {"monitor RGB tables, low version bits ignored", "mntr", "RGB ", "XYZ ", 0x020FFFFF,
     Tags(kCommon, {"A2B0", "B2A0"}), ORX_ERR_BAD_PROFILE},
    {"monitor RGB at 4.3, one table only", "mntr", "3CLR", "Lab ", 0x04300000,
     Tags(kCommon, {"A2B0", "rXYZ"}), ORX_ERR_BAD_PROFILE},
    {"monitor gray curve", "mntr", "GRAY", "XYZ ", k20, Tags(kCommon, {"kTRC"}), ORX_OK},
    {"monitor gray tables", "mntr", "GRAY", "XYZ ", k21, Tags(kCommon, {"B2A0", "A2B0"}), ORX_OK},
    {"monitor 4CLR", "mntr", "4CLR", "Lab ", k20, Tags(kCommon, {"B2A0", "A2B0"}), ORX_OK},
    {"monitor CMYK", "mntr", "CMYK", "Lab ", k21, Tags(kCommon, {"B2A0", "A2B0"}),
     ORX_ERR_BAD_PROFILE},
    {"monitor without wtpt", "mntr", "RGB ", "XYZ ", k20, Tags({"desc", "cprt"}, kMatrix),
     ORX_ERR_BAD_PROFILE},
    {"without desc", "mntr", "RGB ", "XYZ ", k20, Tags({"cprt", "wtpt"}, kMatrix),
     ORX_ERR_BAD_PROFILE},
    {"without cprt", "mntr", "RGB ", "XYZ ", k20, Tags({"desc", "wtpt"}, kMatrix),
     ORX_ERR_BAD_PROFILE},
    {"scanner gray curve", "scnr", "GRAY", "XYZ ", k20, Tags(kCommon, {"kTRC"}), ORX_OK},
    {"scanner gray table at 2.1", "scnr", "GRAY", "XYZ ", k21, Tags(kCommon, {"A2B0"}), ORX_OK},
    {"scanner gray table at 2.0", "scnr", "GRAY", "XYZ ", k20, Tags(kCommon, {"A2B0"}),
     ORX_ERR_BAD_PROFILE},
    {"scanner RGB table", "scnr", "RGB ", "XYZ ", k21, Tags(kCommon, {"A2B0", "bXYZ"}), ORX_OK},
    {"scanner CMY table at 2.0", "scnr", "CMY ", "Lab ", k20, Tags(kCommon, {"A2B0"}), ORX_OK},
    {"scanner CMYK without table", "scnr", "CMYK", "Lab ", k21, kCommon, ORX_ERR_BAD_PROFILE},
    {"scanner Lab", "scnr", "Lab ", "XYZ ", k21, Tags(kCommon, {"A2B0"}), ORX_ERR_BAD_PROFILE},
    {"printer CMYK", "prtr", "CMYK", "Lab ", k20, Tags(kCommon, kPrinter), ORX_OK},
    {"printer CMYK without gamt", "prtr", "CMYK", "Lab ", k20, Tags(kCommon, kPrinter, {"gamt"}),
     ORX_ERR_BAD_PROFILE},
    {"printer ACLR", "prtr", "ACLR", "Lab ", k20, Tags(kCommon, kPrinter), ORX_OK},
    {"printer gray", "prtr", "GRAY", "Lab ", k20, Tags(kCommon, {"kTRC"}), ORX_OK},
    {"printer gray tables", "prtr", "GRAY", "Lab ", k21, Tags(kCommon, {"A2B0", "B2A0"}),
     ORX_ERR_BAD_PROFILE},
    {"printer HSV", "prtr", "HSV ", "Lab ", k21, Tags(kCommon, kPrinter), ORX_ERR_BAD_PROFILE},
    {"link without wtpt", "link", "RGB ", "CMYK", k20, {"desc", "cprt", "pseq", "A2B0"}, ORX_OK},
    {"link without pseq", "link", "RGB ", "CMYK", k20, {"desc", "cprt", "wtpt", "A2B0"},
     ORX_ERR_BAD_PROFILE},
    {"colour space", "spac", "Luv ", "XYZ ", k20, Tags(kCommon, {"B2A0", "A2B0"}), ORX_OK},
    {"colour space without B2A0", "spac", "Luv ", "XYZ ", k20, Tags(kCommon, {"A2B0"}),
     ORX_ERR_BAD_PROFILE},
    {"abstract Lab", "abst", "Lab ", "Lab ", k20, Tags(kCommon, {"A2B0"}), ORX_OK},
    {"abstract from RGB to XYZ", "abst", "RGB ", "XYZ ", k20, Tags(kCommon, {"A2B0"}), ORX_OK},
    {"abstract RGB to RGB", "abst", "RGB ", "RGB ", k20, Tags(kCommon, {"A2B0"}),
     ORX_ERR_BAD_PROFILE},
    {"named colour", "nmcl", "RGB ", "Lab ", k20, Tags(kCommon, {"ncl2"}), ORX_OK},
    {"named colour without ncl2", "nmcl", "RGB ", "Lab ", k20, kCommon, ORX_ERR_BAD_PROFILE},
    {"unknown class", "xxxx", "RGB ", "Lab ", k20, Tags(kCommon, {"A2B0", "B2A0"}),
     ORX_ERR_BAD_PROFILE},
    {"colour space FCLR", "prtr", "FCLR", "Lab ", k20, Tags(kCommon, kPrinter),
     ORX_ERR_NOT_SUPPORTED},
    {"colour space 2CLR", "prtr", "2CLR", "Lab ", k20, Tags(kCommon, kPrinter),
     ORX_ERR_NOT_SUPPORTED},
    {"colour space unknown", "prtr", "ABCD", "Lab ", k20, Tags(kCommon, kPrinter),
     ORX_ERR_BAD_PROFILE},
    {"connection space FCLR", "prtr", "CMYK", "FCLR", k20, Tags(kCommon, kPrinter),
     ORX_ERR_BAD_PROFILE},
    {"no acsp", "mntr", "RGB ", "XYZ ", k20, Tags(kCommon, kMatrix), ORX_ERR_BAD_PROFILE, "ascp"},
};

class Validation : public ::testing::TestWithParam<uint32_t> {
 protected:
  void TearDown() override { EXPECT_EQ(ctx.liveBlocks(), 0u); }
  TestContext ctx;
};

INSTANTIATE_TEST_SUITE_P(Modes, Validation,
                         ::testing::Values(ORX_MODE_READ_ONLY, ORX_MODE_READ_WRITE));

}  // namespace

TEST_P(Validation, ClassesAndTheTagsTheyRequire) {
  for (const ValidationCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = Image(c);
    OpenedProfile p(ctx, ImageLocation(image), GetParam());
    ASSERT_EQ(p.status(), ORX_OK);
    EXPECT_EQ(ORX_ValidateProfile(ctx, p), c.expected);
  }
}

TEST(ValidationArguments, ContextProfileAndMode) {
  TestContext ctx;
  const std::vector<uint8_t> image = Image(kCases[0]);
  {
    OpenedProfile created(ctx, ImageLocation(image), ORX_MODE_CREATE);
    ASSERT_EQ(created.status(), ORX_OK);
    EXPECT_EQ(ORX_ValidateProfile(ctx, created), ORX_ERR_ACCESS_MODE);
  }
  OpenedProfile p(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ExpectNoContext([&](Context* none) { return ORX_ValidateProfile(none, p); });
  EXPECT_EQ(ORX_ValidateProfile(ctx, nullptr), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(ORXValidateProfile(p), ORX_OK);
}

TEST(ValidationCleanup, AllocationFailuresLeaveNothing) {
  TestContext ctx;
  const std::vector<uint8_t> image = Image(kCases[0]);
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
    ProfileLocation location = ImageLocation(image);
    ProfileRecord* profile = nullptr;
    OrxStatus status = ORX_OpenProfile(c, &location, &profile, ORX_MODE_READ_ONLY);
    if (status != ORX_OK) return status;
    status = ORX_ValidateProfile(c, profile);
    ORX_CloseProfile(c, profile);
    return status;
  });
}
