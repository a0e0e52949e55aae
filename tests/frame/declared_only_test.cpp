#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frame/declared_only.h"

using namespace orx;

TEST(DeclaredOnly, EveryOperationAnswers1430InBothForms) {
  ASSERT_EQ(kFrameDeclaredOnlyCount, 28u);
  std::set<std::string> names;
  int garbage = 7;
  for (size_t i = 0; i < kFrameDeclaredOnlyCount; ++i) {
    const DeclaredOnlyEntry& entry = kFrameDeclaredOnly[i];
    SCOPED_TRACE(entry.name);
    names.insert(entry.name);
    // Null and nonsense arguments alike: nothing is read.
    EXPECT_EQ(entry.underscoreForm(nullptr), ORX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(entry.underscoreForm(reinterpret_cast<Context*>(&garbage), &garbage, 99, nullptr),
              ORX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(entry.plainForm(), ORX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(entry.plainForm(&garbage, nullptr, 3, 4, 5, 6, 7, 8, 9, 10), ORX_ERR_NOT_SUPPORTED);
  }
  EXPECT_EQ(names.size(), kFrameDeclaredOnlyCount);
  EXPECT_EQ(garbage, 7);
}

TEST(DeclaredOnly, CalledByName) {
  EXPECT_EQ(ORX_OpenWCSProfiles(nullptr, nullptr, nullptr), ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ORXDisposeGamutBoundaryDescription(nullptr), ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ORX_SetBlackPoint(nullptr), ORX_ERR_NOT_SUPPORTED);
}
