// The transform creators: the chains they hand on (seen through a stand-in creator), the
// direct-RGB shortcuts, installed matrix/TRC and gray pairs run by hand, the handle and gamut
// forms, the information record and the declared-only creators, and every creator under
// failing allocations and failing file callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "create_fixtures.h"
#include "stages/work_pixel.h"
#include "support/mem_files.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/create.h"

using namespace orx;
using namespace orx::test;

namespace {

// True when every named file reads back with content. An unreadable and an empty file count alike
// as not installed, so the tests on real profiles skip instead of failing on a machine without
// them.
bool Installed(std::initializer_list<std::string> paths) {
  return std::all_of(paths.begin(), paths.end(),
                     [](const std::string& p) { return !ReadFileBytes(p).empty(); });
}

// What a creator handed on: per mapping the model of its profile's header, its direction,
// input space and direct-RGB fields; and the flags. The stand-in makes no transform.
struct SeenMapping {
  // Read from the profile itself, not from the mapping. The tests give each profile its own model,
  // so this field tells which profile a mapping was made from.
  uint32_t model;
  uint32_t direction;
  uint32_t inputSpace;
  uint32_t gamma;
  uint32_t directRgb;
  // Memberwise equality lets a test compare whole vectors, which pins the number of mappings and
  // their order together with the fields.
  bool operator==(const SeenMapping&) const = default;
};
// Record appends to the mappings, so a SeenChain that serves several calls has to be reset to {}
// between them. The called field separates a creator that refused before the hand-on from one that
// handed on an empty chain.
struct SeenChain {
  std::vector<SeenMapping> mappings;
  uint32_t flags = 0;
  bool called = false;
};

// Has the signature of a transform creator, so the chain builders accept it in place of the real
// one. The user data pointer, which the builders pass through, carries the SeenChain. The profiles
// have to be looked at here, because the builders that open them also close them before they
// return.
OrxStatus Record(Context* context, ProfileMapping* const* mappings, uint16_t count,
                 XformRecord** out, ProgressCallback, void* userData, uint32_t flags) {
  auto* seen = static_cast<SeenChain*>(userData);
  seen->called = true;
  seen->flags = flags;
  for (uint16_t i = 0; i < count; ++i) {
    ProfileHeader header{};
    // EXPECT and not ASSERT, since gtest allows the fatal form only in functions that return void.
    // After a failed read the zeroed header puts model 0 into the chain, so the comparison in the
    // test fails as well.
    EXPECT_EQ(ORX_GetProfileInfo(context, mappings[i]->profile, &header), ORX_OK);
    // The order of the initializers follows the fields of SeenMapping: model, direction, input
    // space, gamma, direct-RGB flag.
    seen->mappings.push_back({header.model, mappings[i]->direction, mappings[i]->inputSpace,
                              mappings[i]->directRgbGamma, mappings[i]->directRgbFlag});
  }
  *out = nullptr;
  // Success with a null transform: the caller can tell that the hand-on worked and has nothing to
  // dispose of.
  return ORX_OK;
}

// Takes the profile by value and returns the changed copy, so it can wrap a temporary from a
// builder and be followed by further Tag calls.
IccProfile Model(IccProfile p, const char* model) {
  p.model = Sig4(model);
  return p;
}

// Written into the private device words and expected back unchanged as a mapping's directRgbGamma.
// It has to be nonzero, because a gamma of 0 turns the shortcut off.
constexpr uint32_t kGamma = 0x1CCCC;

// Built profiles served as memory images, and the chain a creator hands on for them.
class CreatorChains : public ::testing::Test {
 protected:
  // Adding under a name already in use replaces the image, which lets a loop rebuild the same
  // destination for each case.
  void Add(const std::string& name, const IccProfile& p) { images_[name] = p.Build(); }
  // An empty name stands for a profile that is not given and becomes a null location. A name that
  // was not added makes at() throw. The locations live in a std::map, whose elements do not move,
  // so a pointer returned earlier stays valid when later calls add more names.
  ProfileLocation* At(const std::string& name) {
    if (name.empty()) return nullptr;
    locations_[name] = ImageLocation(images_.at(name));
    return &locations_[name];
  }
  // Runs the location form of the matching creator with Record in place of the real creation and
  // intent 1. Each call also checks that the mappings and profiles made for the chain were
  // released, whether the chain was handed on or refused.
  OrxStatus Matching(const std::string& source, const std::string& destination,
                     const std::string& target, SeenChain* seen, uint32_t flags = 0) {
    // A non-null value that is not dereferenced. Finding null afterwards proves that the
    // out-parameter was written: by Record when the chain was handed on, by the creator itself
    // when it refused.
    XformRecord* xform = reinterpret_cast<XformRecord*>(this);
    const OrxStatus status = CreateColorMatchingXform(&Record, ctx_, At(source), At(destination),
                                                      At(target), &xform, nullptr, seen, flags, 1);
    EXPECT_EQ(xform, nullptr);
    EXPECT_EQ(ctx_.liveBlocks(), 0u);
    return status;
  }
  // Runs after the locals of the test body are destroyed, so it also covers profiles that a test
  // opened itself and transforms made by the real creators.
  void TearDown() override { EXPECT_EQ(ctx_.liveBlocks(), 0u); }

  TestContext ctx_;
  std::map<std::string, Bytes> images_;
  std::map<std::string, ProfileLocation> locations_;
};

TEST_F(CreatorChains, TargetWithoutPreviewGivesFourMappings) {
  Add("src", Model(MatrixTrcRgb(), "srce"));
  Add("dst", Model(MatrixTrcRgb(), "dest"));
  Add("tgt", Model(MatrixTrcRgb(), "targ"));
  SeenChain seen;
  // All bits but the lowest four are set, to show which of the caller's flags reach the chain.
  ASSERT_EQ(Matching("src", "dst", "tgt", &seen, 0xFFFFFFF0u), ORX_OK);
  // Direction 2 leads from the device space to XYZ and direction 3 from XYZ to the device space.
  // The target therefore appears twice, once in each direction, between source and destination:
  // RGB to XYZ, XYZ to target RGB, target RGB to XYZ, XYZ to destination RGB.
  const std::vector<SeenMapping> expected = {{Sig4("srce"), 2, kRgb, 0, 0},
                                             {Sig4("targ"), 3, kXyz, 0, 0},
                                             {Sig4("targ"), 2, kRgb, 0, 0},
                                             {Sig4("dest"), 3, kXyz, 0, 0}};
  EXPECT_EQ(seen.mappings, expected);
  // Of 0xFFFFFFF0 only bits 4, 5, 12 and 13 survive, which is 0x3030. The other high bits are
  // dropped before the hand-on.
  EXPECT_EQ(seen.flags, 0x3030u);

  // A source alone, and a source with a destination.
  seen = {};
  ASSERT_EQ(Matching("src", "", "", &seen), ORX_OK);
  EXPECT_EQ(seen.mappings, (std::vector<SeenMapping>{expected[0]}));
  seen = {};
  ASSERT_EQ(Matching("src", "dst", "", &seen), ORX_OK);
  // Without a target the two middle mappings disappear and the outer two stay as they were.
  EXPECT_EQ(seen.mappings, (std::vector<SeenMapping>{expected[0], expected[3]}));
}

TEST_F(CreatorChains, DirectRgbPairMergesIntoTheDestination) {
  // The source's header names maker 'mfgr' and model 'srce'.
  Add("src", Model(MatrixTrcRgb(), "srce"));
  // Every row after the first changes one thing in it, so each row shows one condition of the
  // merge: the version of the record, the model, the maker and a nonzero gamma.
  struct Case {
    const char* name;
    // The version written into the private record. 0x01060001 is accepted for the shortcut, while
    // 0x01060000, one lower, is not.
    uint32_t writer;
    std::map<uint32_t, uint32_t> words;
    bool merges;
  };
  const Case cases[] = {
      {"named device", 0x01060001, DeviceWords(Sig4("srce"), kGamma, Sig4("mfgr")), true},
      {"older record", 0x01060000, DeviceWords(Sig4("srce"), kGamma, Sig4("mfgr")), false},
      {"other model", 0x01060001, DeviceWords(Sig4("othr"), kGamma, Sig4("mfgr")), false},
      {"other maker", 0x01060001, DeviceWords(Sig4("srce"), kGamma, Sig4("othr")), false},
      {"no gamma", 0x01060001, DeviceWords(Sig4("srce"), 0, Sig4("mfgr")), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the destination of the previous round, so each case sees just its own private
    // record.
    Add("dst", Model(MatrixTrcRgb(), "dest").Tag("qtmI", PrivateInfoTag(c.writer, c.words)));
    SeenChain seen;
    ASSERT_EQ(Matching("src", "dst", "", &seen), ORX_OK);
    if (c.merges) {
      // The source mapping is gone. What is left is the destination's mapping in direction 3, but
      // with RGB instead of XYZ as its input, and with the gamma and the direct-RGB flag filled in
      // from the record.
      EXPECT_EQ(seen.mappings,
                (std::vector<SeenMapping>{{Sig4("dest"), 3, kRgb, kGamma, 1}}));
      // The caller passed 0; the merge itself adds this flag, which asks for the chain to be
      // collapsed.
      EXPECT_EQ(seen.flags, 2u);
    } else {
      // A record that does not fit is no error. The ordinary chain of source and destination is
      // handed on with the flags untouched.
      EXPECT_EQ(seen.mappings.size(), 2u);
      EXPECT_EQ(seen.flags, 0u);
    }
  }
  // Through the real creation, under failing allocations: the merged chain is released once
  // and nothing stays behind.
  Add("dst", Model(MatrixTrcRgb(), "dest")
                 .Tag("qtmI", PrivateInfoTag(0x01060001, cases[0].words)));
  // The lambda is one complete round of creating and disposing, because the helper runs it again
  // and again with different allocations failing. Anything kept from one round would be counted
  // against the next.
  ExpectCleanOrCorrectUnderAllocationFailures(ctx_, [&](Context* c) {
    XformRecord* xform = nullptr;
    const OrxStatus status = ORX_CreateColorMatchingXform(c, At("src"), At("dst"), nullptr,
                                                          &xform, nullptr, nullptr, 0, 1);
    if (status != ORX_OK) {
      // A failed creation must leave no pointer behind, as the dispose call that follows runs in
      // both cases.
      EXPECT_EQ(xform, nullptr);
    }
    (void)ORX_DisposeXform(c, xform);
    // The gamma fold refuses a merged chain of matrices and curves (1200); that answer stands
    // for a completed run here.
    return status == ORX_ERR_CANNOT_COMPLETE ? OrxStatus{ORX_OK} : status;
  });

  // With a target the chain is longer than two: no merge.
  Add("tgt", Model(MatrixTrcRgb(), "targ"));
  SeenChain seen;
  ASSERT_EQ(Matching("src", "dst", "tgt", &seen), ORX_OK);
  // The destination still carries the record that merged above, so the target alone is what
  // prevents the merge here.
  EXPECT_EQ(seen.mappings.size(), 4u);
  EXPECT_EQ(seen.flags, 0u);
}

TEST_F(CreatorChains, DestinationAloneNeedsTheDirectRgbShortcut) {
  // The words name a source device although these calls have no source. With nothing to compare,
  // the names do not matter: the profile with model 'tabl' still gets the shortcut.
  const auto words = DeviceWords(Sig4("srce"), kGamma, Sig4("mfgr"));
  // The shortcut for a lone destination needs both halves: tables in the profile and a usable
  // private record. The next two profiles each lack one of them.
  Add("tables", Model(TableRgb(), "tabl").Tag("qtmI", PrivateInfoTag(0x01060001, words)));
  Add("bare tables", TableRgb());
  Add("matrices", MatrixTrcRgb().Tag("qtmI", PrivateInfoTag(0x01060001, words)));
  SeenChain seen;
  ASSERT_EQ(Matching("", "tables", "", &seen), ORX_OK);
  // The same single mapping as after a merge, RGB in with gamma and flag set, this time reached
  // without any source profile.
  EXPECT_EQ(seen.mappings, (std::vector<SeenMapping>{{Sig4("tabl"), 3, kRgb, kGamma, 1}}));
  EXPECT_EQ(seen.flags, 2u);

  for (const char* name : {"bare tables", "matrices"}) {
    SCOPED_TRACE(name);
    SeenChain none;
    // A lone destination without the shortcut would need XYZ as its input, and no profile supplies
    // it. The call is refused before the chain reaches the creator.
    EXPECT_EQ(Matching("", name, "", &none), ORX_ERR_NO_PROFILE);
    EXPECT_FALSE(none.called);
  }
  SeenChain none;
  EXPECT_EQ(Matching("", "", "", &none), ORX_ERR_NO_PROFILE);
  // This destination qualifies on its own, but a target given without a source rules the shortcut
  // out.
  EXPECT_EQ(Matching("", "tables", "tables", &none), ORX_ERR_NO_PROFILE);
  EXPECT_FALSE(none.called);

  // Through the real creation the shortcut asks for a collapse: one sampled table is left.
  XformRecord* xform = nullptr;
  ASSERT_EQ(ORX_CreateColorMatchingXform(ctx_, nullptr, At("tables"), nullptr, &xform, nullptr,
                                         nullptr, 0, 1),
            ORX_OK);
  ASSERT_NE(xform, nullptr);
  // A stage count of 1 shows that the collapse took place, and the flag below shows that the
  // creator asked for it, since the caller passed 0.
  EXPECT_EQ(xform->stageCount, 1);
  EXPECT_NE(xform->flags & kXformCollapse, 0u);
  EXPECT_EQ(ORX_DisposeXform(ctx_, xform), ORX_OK);
}

TEST_F(CreatorChains, GamutAndHandleFormsHandOnTheirChains) {
  Add("src", Model(MatrixTrcRgb(), "srce"));
  Add("dst", Model(MatrixTrcRgb(), "dest"));
  XformRecord* xform = nullptr;
  SeenChain seen;
  // The gamut chain differs from the matching one in its second mapping, which uses the
  // destination in direction 5, still with XYZ as its input.
  ASSERT_EQ(CreateGamutCheckingXform(&Record, ctx_, At("src"), At("dst"), &xform, nullptr, &seen,
                                     0xFFFFFFF2u, 2),
            ORX_OK);
  EXPECT_EQ(seen.mappings, (std::vector<SeenMapping>{{Sig4("srce"), 2, kRgb, 0, 0},
                                                     {Sig4("dest"), 5, kXyz, 0, 0}}));
  // Bit 1 was set by the caller and passes through along with the bits seen for the matching form.
  // Bit 0 is left out of the input because the gamut creators refuse flag 1.
  EXPECT_EQ(seen.flags, 0x3032u);
  seen = {};
  ASSERT_EQ(CreateGamutCheckingXform(&Record, ctx_, At("src"), nullptr, &xform, nullptr, &seen, 0,
                                     2),
            ORX_OK);
  // With no destination the source's own gamut is checked. The single mapping starts from XYZ, and
  // the RGB to XYZ step is not part of the chain.
  EXPECT_EQ(seen.mappings, (std::vector<SeenMapping>{{Sig4("srce"), 5, kXyz, 0, 0}}));

  // Handles: the caller's profiles, no shortcut even where the destination allows one.
  OpenedProfile source(ctx_, Model(MatrixTrcRgb(), "srce").Build(), ORX_MODE_READ_ONLY);
  // This private record would merge the pair if the profiles were given as locations. Two mappings
  // in the result below therefore prove that the handle form does not look for the shortcut.
  OpenedProfile destination(
      ctx_,
      Model(MatrixTrcRgb(), "dest")
          .Tag("qtmI", PrivateInfoTag(0x01060001, DeviceWords(Sig4("srce"), kGamma,
                                                              Sig4("mfgr"))))
          .Build(),
      ORX_MODE_READ_ONLY);
  OpenedProfile target(ctx_, Model(MatrixTrcRgb(), "targ").Build(), ORX_MODE_READ_ONLY);
  seen = {};
  ASSERT_EQ(CreateColorMatchingXformFromHandles(&Record, ctx_, source, destination, nullptr,
                                                &xform, nullptr, &seen, 0, 3),
            ORX_OK);
  EXPECT_EQ(seen.mappings, (std::vector<SeenMapping>{{Sig4("srce"), 2, kRgb, 0, 0},
                                                     {Sig4("dest"), 3, kXyz, 0, 0}}));
  seen = {};
  ASSERT_EQ(CreateColorMatchingXformFromHandles(&Record, ctx_, source, destination, target,
                                                &xform, nullptr, &seen, 0, 3),
            ORX_OK);
  // A target adds its two mappings in the handle form as well.
  EXPECT_EQ(seen.mappings.size(), 4u);
  seen = {};
  ASSERT_EQ(CreateGamutCheckingXformFromHandles(&Record, ctx_, source, destination, &xform,
                                                nullptr, &seen, 0, 4),
            ORX_OK);
  EXPECT_EQ(seen.mappings, (std::vector<SeenMapping>{{Sig4("srce"), 2, kRgb, 0, 0},
                                                     {Sig4("dest"), 5, kXyz, 0, 0}}));
  // The profiles are still the caller's and still open.
  ProfileHeader header{};
  // Reading a header needs an open profile, so success here shows that the creators released their
  // mappings without closing handles they do not own.
  EXPECT_EQ(ORX_GetProfileInfo(ctx_, source, &header), ORX_OK);
  EXPECT_EQ(ORX_GetProfileInfo(ctx_, target, &header), ORX_OK);
}

// Nearly every call breaks two rules at once, for instance a bad intent with a null context. The
// status that comes back then tells which check runs first, so reordering the checks in a creator
// shows up here.
TEST(Creators, RefuseArgumentsInOrder) {
  TestContext ctx;
  Bytes image = MatrixTrcRgb().Build();
  ProfileLocation location = ImageLocation(image);
  OpenedProfile profile(ctx, image, ORX_MODE_READ_ONLY);
  XformRecord* xform = reinterpret_cast<XformRecord*>(&ctx);
  // Puts the non-null filler back, so that a null found afterwards was written by the call just
  // made and is not left over from an earlier one.
  auto reset = [&] { xform = reinterpret_cast<XformRecord*>(&ctx); };

  // Intent before the context; a null out-parameter first of all.
  for (uint16_t intent : {0, 5}) {
    reset();
    EXPECT_EQ(ORX_CreateColorMatchingXform(nullptr, &location, &location, nullptr, &xform,
                                           nullptr, nullptr, 0, intent),
              ORX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(xform, nullptr);
    reset();
    EXPECT_EQ(ORX_CreateGamutCheckingXform(nullptr, &location, &location, &xform, nullptr,
                                           nullptr, 0, intent),
              ORX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(xform, nullptr);
    EXPECT_EQ(ORX_CreateColorMatchingXformFromProfileHandles(nullptr, profile, profile, nullptr,
                                                             &xform, nullptr, nullptr, 0, intent),
              ORX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ORX_CreateGamutCheckingXformFromProfileHandles(nullptr, profile, profile, &xform,
                                                             nullptr, nullptr, 0, intent),
              ORX_ERR_BAD_ARGUMENT);
  }
  EXPECT_EQ(ORX_CreateColorMatchingXform(ctx, &location, &location, nullptr, nullptr, nullptr,
                                         nullptr, 0, 1),
            ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_CreateGamutCheckingXform(ctx, &location, &location, nullptr, nullptr, nullptr, 0,
                                         1),
            ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_CreateColorMatchingXformFromProfileHandles(ctx, profile, profile, nullptr,
                                                           nullptr, nullptr, nullptr, 0, 1),
            ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_CreateGamutCheckingXformFromProfileHandles(ctx, profile, profile, nullptr, nullptr,
                                                           nullptr, 0, 1),
            ORX_ERR_BAD_ARGUMENT);

  // Flag 1 on the gamut creators before the context; then the context; then the profiles.
  reset();
  // With a null context as well, ORX_ERR_UNSUPPORTED_VARIANT instead of ORX_ERR_NO_CONTEXT shows
  // that the flag is checked first.
  EXPECT_EQ(ORX_CreateGamutCheckingXform(nullptr, &location, nullptr, &xform, nullptr, nullptr, 1,
                                         1),
            ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(xform, nullptr);
  EXPECT_EQ(ORX_CreateGamutCheckingXformFromProfileHandles(nullptr, profile, profile, &xform,
                                                           nullptr, nullptr, 1, 1),
            ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(ORX_CreateColorMatchingXform(nullptr, &location, nullptr, nullptr, &xform, nullptr,
                                         nullptr, 0, 1),
            ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(ORX_CreateGamutCheckingXform(nullptr, &location, nullptr, &xform, nullptr, nullptr, 0,
                                         1),
            ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(ORX_CreateGamutCheckingXformFromProfileHandles(nullptr, profile, profile, &xform,
                                                           nullptr, nullptr, 0, 1),
            ORX_ERR_NO_CONTEXT);
  // The handle form meets a null context at its first mapping request.
  EXPECT_EQ(ORX_CreateColorMatchingXformFromProfileHandles(nullptr, profile, nullptr, nullptr,
                                                           &xform, nullptr, nullptr, 0, 1),
            ORX_ERR_NO_CONTEXT);
  // A gamut check needs its source. A destination alone is refused, and there is no shortcut to
  // save it.
  EXPECT_EQ(ORX_CreateGamutCheckingXform(ctx, nullptr, &location, &xform, nullptr, nullptr, 0, 1),
            ORX_ERR_NO_PROFILE);
  // A missing handle is a bad argument, whereas a missing location is reported as a missing
  // profile. Callers that tell the two statuses apart depend on this.
  EXPECT_EQ(ORX_CreateColorMatchingXformFromProfileHandles(ctx, nullptr, profile, nullptr,
                                                           &xform, nullptr, nullptr, 0, 1),
            ORX_ERR_BAD_ARGUMENT);
  // The location form accepts a null destination and checks the source's own gamut, but the handle
  // form needs both profiles.
  EXPECT_EQ(ORX_CreateGamutCheckingXformFromProfileHandles(ctx, profile, nullptr, &xform, nullptr,
                                                           nullptr, 0, 1),
            ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_CreateGamutCheckingXformFromProfileHandles(ctx, nullptr, profile, &xform, nullptr,
                                                           nullptr, 0, 1),
            ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(xform, nullptr);
}

TEST(Creators, PlainFormsUseTheDefaultContext) {
  // The address of the variable itself serves as the non-null filler and is not dereferenced.
  XformRecord* xform = reinterpret_cast<XformRecord*>(&xform);
  // The answer is ORX_ERR_NO_PROFILE and not ORX_ERR_NO_CONTEXT, so the call got past the context
  // check without being given a context.
  EXPECT_EQ(ORXCreateColorMatchingXform(nullptr, nullptr, nullptr, &xform, nullptr, nullptr, 0, 1),
            ORX_ERR_NO_PROFILE);
  EXPECT_EQ(xform, nullptr);
  EXPECT_EQ(ORXCreateGamutCheckingXform(nullptr, nullptr, &xform, nullptr, nullptr, 0, 1),
            ORX_ERR_NO_PROFILE);
  EXPECT_EQ(ORXCreateColorMatchingXformFromProfileHandles(nullptr, nullptr, nullptr, &xform,
                                                          nullptr, nullptr, 0, 1),
            ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORXCreateGamutCheckingXformFromProfileHandles(nullptr, nullptr, &xform, nullptr,
                                                          nullptr, 0, 1),
            ORX_ERR_BAD_ARGUMENT);
  // Counts of 0 and 11 are both refused by the count check, so the null mapping array behind them
  // does not matter.
  EXPECT_EQ(ORXCreateXform(nullptr, 0, &xform, nullptr, nullptr, 0), ORX_ERR_MAPPING_COUNT);
  EXPECT_EQ(ORXCreateXformExt(nullptr, 11, 0, &xform, nullptr, nullptr, 0, 0),
            ORX_ERR_MAPPING_COUNT);
  EXPECT_EQ(xform, nullptr);
}

TEST(Creators, DeclaredOnlyAnswerTheirStatus) {
  // Handed over as an argument and even as a context. The last check, that it is still 3, shows
  // that none of these calls wrote to it.
  int garbage = 3;
  // These creators take whatever arguments they are given: the calls here pass none, one, two or
  // three, of unrelated types, and the status is the same.
  EXPECT_EQ(ORX_CreateColorimetricToDeviceGamutCheckingXform(nullptr, &garbage, 7),
            ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ORXCreateColorimetricToDeviceGamutCheckingXform(), ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ORX_CreateDeviceToColorimetricColorsXform(reinterpret_cast<Context*>(&garbage)),
            ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ORXCreateDeviceToColorimetricColorsXform(&garbage, 1, 2), ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ORX_CreateColorimetricToDeviceColorsXform(nullptr), ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ORXCreateColorimetricToDeviceColorsXform(nullptr), ORX_ERR_NOT_SUPPORTED);
  // The conversion to a profile answers with another status than the creators above, and the two
  // must not be merged into one.
  EXPECT_EQ(ORX_XformToProfile(nullptr, &garbage), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(ORXXformToProfile(&garbage, nullptr), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(garbage, 3);
}

// Three 8-bit channels in slots 1 to 3 (one channel in slot 3), through every stage.
void RunStages(Context* context, const XformRecord* xform, std::vector<WorkPixel4>& pixels) {
  // The stages work in place: each reads what the one before it left in the pixels and gets the
  // data entry with its own index. The order is part of the transform. The pixel count is passed
  // as 16 bits, so a call can cover at most 65535 pixels.
  for (uint16_t s = 0; s < xform->stageCount; ++s) {
    (void)xform->apply[s](context, pixels.data(), xform->data[s],
                          static_cast<uint16_t>(pixels.size()));
  }
}

// Only the first stageCount entries of the code array are meaningful. They are copied out, so the
// result can outlive the transform.
std::vector<StageCode> Codes(const XformRecord* xform) {
  return std::vector<StageCode>(xform->code, xform->code + xform->stageCount);
}

TEST(InstalledPairs, MatrixTrcRgbRunsWhiteToWhiteAndBlackToBlack) {
  if (!Installed({kAdobeRgb, kSrgb})) GTEST_SKIP() << "profiles not installed";
  TestContext ctx;
  ProfileLocation source = FileLocation(kAdobeRgb), destination = FileLocation(kSrgb);
  XformRecord* xform = nullptr;
  ASSERT_EQ(ORX_CreateColorMatchingXform(ctx, &source, &destination, nullptr, &xform, nullptr,
                                         nullptr, 0, 1),
            ORX_OK);
  ASSERT_NE(xform, nullptr);
  // The matrix with the source curves folded into it, then the destination curves.
  EXPECT_EQ(Codes(xform), (std::vector<StageCode>{StageCode::kMatrixTrc, StageCode::kChannelCurves3}));
  // White, black, pure green and a middle gray, with slot 0 left at 0.
  std::vector<WorkPixel4> pixels = {{{0, 255, 255, 255}}, {{0, 0, 0, 0}}, {{0, 0, 255, 0}},
                                    {{0, 128, 128, 128}}};
  RunStages(ctx, xform, pixels);
  for (int k = 1; k <= 3; ++k) {
    // One step of tolerance at each end allows for rounding in the matrix and the curves.
    EXPECT_GE(pixels[0].slot[k], 254) << k;
    EXPECT_LE(pixels[1].slot[k], 1) << k;
  }
  // Adobe RGB's green lies outside sRGB: the green channel saturates, red clips to 0.
  EXPECT_EQ(pixels[2].slot[2], 255);
  EXPECT_LE(pixels[2].slot[1], 1);
  // Equal inputs have to stay neutral, so the first and third channels are compared with each
  // other. The gray level itself is not fixed, since the two profiles may have different curves.
  EXPECT_NEAR(pixels[3].slot[1], pixels[3].slot[3], 2);

  XformInfo info;
  // Clears the padding too, and makes a word that the call leaves alone read as 0, which the check
  // for all ones further down would catch.
  std::memset(&info, 0, sizeof info);
  ASSERT_EQ(ORX_GetXformInfo(ctx, xform, &info), ORX_OK);
  uint8_t bytes[64];
  // The record is checked by byte offset and not by field name, so a reordered or resized field
  // fails the test even though the code would still compile.
  std::memcpy(bytes, &info, sizeof bytes);
  auto word = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  EXPECT_EQ(word(0), 1u);
  // Two 16-bit fields put together from their bytes, low byte first. The shift binds tighter than
  // the or, so bytes 3 and 0 give 3 | (0 << 8) = 3.
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 3);
  EXPECT_EQ(bytes[6] | bytes[7] << 8, 3);
  EXPECT_EQ(word(8), kRgb);
  EXPECT_EQ(word(12), kRgb);
  EXPECT_EQ(word(16), xform->flags);
  EXPECT_EQ(word(20), 0u);
  // The remaining ten words, at offsets 24 to 60, are all filled with ones.
  for (size_t at = 24; at < 64; at += 4) EXPECT_EQ(word(at), 0xFFFFFFFFu) << at;
  EXPECT_EQ(ORXGetXformInfo(xform, nullptr), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_GetXformInfo(ctx, nullptr, &info), ORX_ERR_NO_XFORM);
  EXPECT_EQ(ORX_GetXformInfo(nullptr, xform, &info), ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);

  // The float path is refused on these profiles, cleanly.
  xform = nullptr;
  EXPECT_EQ(ORX_CreateColorMatchingXform(ctx, &source, &destination, nullptr, &xform, nullptr,
                                         nullptr, 4, 1),
            ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(xform, nullptr);
  // Covers the refused creation as well as the disposed transform: the profiles opened before the
  // refusal have to be closed again.
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(InstalledPairs, GrayRunsWhiteToWhiteAndBlackToBlack) {
  if (!Installed({kSgray, kDefaultGray})) GTEST_SKIP() << "profiles not installed";
  TestContext ctx;
  ProfileLocation source = FileLocation(kSgray), destination = FileLocation(kDefaultGray);
  XformRecord* xform = nullptr;
  ASSERT_EQ(ORX_CreateColorMatchingXform(ctx, &source, &destination, nullptr, &xform, nullptr,
                                         nullptr, 0, 1),
            ORX_OK);
  ASSERT_NE(xform, nullptr);
  // The source curve, the way into XYZ, the way back to gray and the destination curve. Without
  // the collapse flag the four stages stay separate.
  EXPECT_EQ(Codes(xform),
            (std::vector<StageCode>{StageCode::kChannelCurves1, StageCode::kGrayToXyz,
                                   StageCode::kGrayFromXyz, StageCode::kChannelCurves1}));
  EXPECT_EQ(xform->inputChannels, 1);
  EXPECT_EQ(xform->outputChannels, 1);
  std::vector<WorkPixel4> pixels;
  // The whole ramp from 0 to 255 in slot 3. The other slots hold a constant, so a first stage
  // reading the wrong slot would give one result for all pixels and could not pass both end
  // checks. The counter is 16 bits wide because an 8-bit one would wrap before reaching 256.
  for (uint16_t v = 0; v < 256; ++v) pixels.push_back({{7, 7, 7, v}});
  RunStages(ctx, xform, pixels);
  EXPECT_GE(pixels[255].slot[3], 254);
  EXPECT_LE(pixels[0].slot[3], 1);
  // The output must not fall anywhere along the ramp, though neighbouring inputs may share a
  // value.
  for (uint16_t v = 1; v < 256; ++v) EXPECT_GE(pixels[v].slot[3], pixels[v - 1].slot[3]) << v;
  EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);

  // The pipeline costs enough to be collapsed into a packed one-input table.
  xform = reinterpret_cast<XformRecord*>(&ctx);
  ASSERT_EQ(ORX_CreateColorMatchingXform(ctx, &source, &destination, nullptr, &xform, nullptr,
                                         nullptr, 2, 1),
            ORX_OK);
  ASSERT_NE(xform, nullptr);
  EXPECT_EQ(xform->stageCount, 1);
  EXPECT_EQ(static_cast<int>(xform->code[0]), 111);
  EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(InstalledPairs, TablesAndGamutChecksAreBuilt) {
  if (!Installed({kAdobeRgb, kSrgb, kDefaultCmyk})) GTEST_SKIP() << "profiles not installed";
  TestContext ctx;
  ProfileLocation rgb = FileLocation(kSrgb), cmyk = FileLocation(kDefaultCmyk);
  XformRecord* xform = nullptr;
  ASSERT_EQ(ORX_CreateColorMatchingXform(ctx, &rgb, &cmyk, nullptr, &xform, nullptr, nullptr, 0, 1),
            ORX_OK);
  ASSERT_NE(xform, nullptr);
  // The printer's 33-point table has 4 outputs: the general 3-input kernel.
  const std::vector<StageCode> codes = Codes(xform);
  // Looks for the kernel anywhere in the chain, since the stages around it depend on the curves in
  // the installed profiles.
  EXPECT_NE(std::find(codes.begin(), codes.end(), StageCode::kClut8In3), codes.end())
      << ::testing::PrintToString(codes);
  EXPECT_EQ(xform->inputChannels, 3);
  EXPECT_EQ(xform->outputChannels, 4);
  EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);

  ProfileLocation adobe = FileLocation(kAdobeRgb);
  ASSERT_EQ(ORX_CreateGamutCheckingXform(ctx, &adobe, &rgb, &xform, nullptr, nullptr, 0, 1),
            ORX_OK);
  XformInfo info{};
  ASSERT_EQ(ORX_GetXformInfo(ctx, xform, &info), ORX_OK);
  EXPECT_EQ(info.kind, 0u);
  EXPECT_EQ(info.inputSpace, kRgb);
  // The result of a gamut check is not a colour: it has an output space code of its own and a
  // single channel.
  EXPECT_EQ(info.outputSpace, 0xFF000001u);
  EXPECT_EQ(info.outputChannels, 1);
  EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

}  // namespace

namespace {

// The installed pair served from memory, so that failing file calls and open streams show.
class ServedPair : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the bodies may dereference ctx_ without
  // testing it. The callback table is filled before the context is made, because the context is
  // given its address.
  void SetUp() override {
    if (!Installed({kAdobeRgb, kSrgb})) GTEST_SKIP() << "profiles not installed";
    files_.files["adobe"] = ReadFileBytes(kAdobeRgb);
    files_.files["srgb"] = ReadFileBytes(kSrgb);
    callbacks_ = files_.Callbacks();
    ctx_ = std::make_unique<TestContext>(&callbacks_);
  }

  // The target, when asked for, is the destination's location once more, so the same file is
  // opened for two roles and each stream has to be closed.
  OrxStatus Matching(Context* c, bool target) {
    ProfileLocation source = MemFiles::Location("adobe"), destination = MemFiles::Location("srgb");
    XformRecord* xform = nullptr;
    const OrxStatus status = ORX_CreateColorMatchingXform(
        c, &source, &destination, target ? &destination : nullptr, &xform, nullptr, nullptr, 0, 1);
    return Finish(c, status, xform);
  }
  OrxStatus Gamut(Context* c) {
    ProfileLocation source = MemFiles::Location("adobe"), destination = MemFiles::Location("srgb");
    XformRecord* xform = nullptr;
    const OrxStatus status = ORX_CreateGamutCheckingXform(c, &source, &destination, &xform,
                                                          nullptr, nullptr, 0, 1);
    return Finish(c, status, xform);
  }
  // Common end of every creation in this fixture. The streams are counted before the transform is
  // disposed of, which proves that a finished transform does not keep its profiles open. Success
  // and failure are both accepted, and the status goes back to the caller to judge.
  OrxStatus Finish(Context* c, OrxStatus status, XformRecord* xform) {
    EXPECT_EQ(files_.openStreams(), heldStreams_);
    if (status != ORX_OK) {
      EXPECT_EQ(xform, nullptr);
    } else {
      EXPECT_NE(xform, nullptr);
    }
    (void)ORX_DisposeXform(c, xform);
    return status;
  }

  MemFiles files_;
  size_t heldStreams_ = 0;  // of the profiles the test opened itself
  ContextCallbacks callbacks_{};
  // Declared last and therefore destroyed first, while the files and the callback table it points
  // to still exist.
  std::unique_ptr<TestContext> ctx_;
};

TEST_F(ServedPair, CleanUnderAllocationFailures) {
  // A failed look at the destination's private information only forgoes the shortcut.
  ExpectCleanOrCorrectUnderAllocationFailures(*ctx_, [&](Context* c) { return Matching(c, false); });
  ExpectCleanOrCorrectUnderAllocationFailures(*ctx_, [&](Context* c) { return Matching(c, true); });
  ExpectCleanUnderAllocationFailures(*ctx_, [&](Context* c) { return Gamut(c); });

  // Opened outside the lambdas, so the allocations made by opening are not among those that fail.
  // Only the work of the handle forms is tested.
  OpenedProfile source(*ctx_, MemFiles::Location("adobe"), ORX_MODE_READ_ONLY);
  OpenedProfile destination(*ctx_, MemFiles::Location("srgb"), ORX_MODE_READ_ONLY);
  // The two profiles above keep their streams open throughout. Without this count Finish would
  // report them as leaked, and a creator that closed a caller's profile would now be noticed.
  heldStreams_ = 2;
  ExpectCleanUnderAllocationFailures(*ctx_, [&](Context* c) {
    XformRecord* xform = nullptr;
    const OrxStatus status = ORX_CreateColorMatchingXformFromProfileHandles(
        c, source, destination, source, &xform, nullptr, nullptr, 0, 2);
    return Finish(c, status, xform);
  });
  ExpectCleanUnderAllocationFailures(*ctx_, [&](Context* c) {
    XformRecord* xform = nullptr;
    const OrxStatus status = ORX_CreateGamutCheckingXformFromProfileHandles(
        c, source, destination, &xform, nullptr, nullptr, 0, 2);
    return Finish(c, status, xform);
  });
}

TEST_F(ServedPair, CleanUnderFailingFileCalls) {
  // Measured instead of assumed to be zero, so blocks that the context holds for itself do not
  // count as leaks.
  const size_t baseline = ctx_->liveBlocks();
  for (MemFiles::Call call : {MemFiles::kOpen, MemFiles::kRead, MemFiles::kSeek, MemFiles::kTell,
                              MemFiles::kClose}) {
    // Form 0 is the plain pair, form 1 the pair with a target, form 2 the gamut check.
    for (int form = 0; form < 3; ++form) {
      // Makes the nth call of this kind fail, with n rising until a run makes fewer than n such
      // calls. If a form reads 12 times, n = 1 to 12 each fail one read, and n = 13 is not reached
      // and ends the loop. The limit of 1000 only keeps the loop finite.
      for (uint64_t n = 1; n < 1000; ++n) {
        SCOPED_TRACE(::testing::Message() << "call " << call << " form " << form << " n " << n);
        files_.FailCall(call, n);
        const OrxStatus status = form == 2 ? Gamut(*ctx_) : Matching(*ctx_, form == 1);
        // Read before the failures are cleared, so that it describes the run just made.
        const bool triggered = files_.failureTriggered();
        files_.ClearFailures();
        EXPECT_EQ(ctx_->liveBlocks(), baseline);
        if (!triggered) {
          // No failure was met, so this run was an ordinary one and has to succeed. For runs that
          // did meet one the status is left open, and only the cleanup is checked.
          EXPECT_EQ(status, ORX_OK);
          break;
        }
      }
    }
  }
}

// File callbacks over MemFiles that remember which location each stream came from and log
// the names in the order their streams close.
struct CloseOrder {
  // The wrapped callbacks. Each forwarder passes on inner.fileUserData and not its own self
  // pointer, because the wrapped functions expect the object they were made for.
  ContextCallbacks inner;
  std::map<void*, std::string> names;
  std::vector<std::string> closed;

  static CloseOrder* Self(void* self) { return static_cast<CloseOrder*>(self); }
  static void* Open(Context* c, void* self, ProfileLocation* location, const char* mode) {
    void* stream = Self(self)->inner.openFile(c, Self(self)->inner.fileUserData, location, mode);
    // A failed open has no stream to remember. If a stream address is used again after a close,
    // the new name replaces the old one.
    if (stream != nullptr) Self(self)->names[stream] = location->u.name;
    return stream;
  }
  static int32_t Close(Context* c, void* self, void* stream) {
    // The name is logged before the call is forwarded, so a close that fails still takes its place
    // in the order.
    Self(self)->closed.push_back(Self(self)->names[stream]);
    return Self(self)->inner.closeFile(c, Self(self)->inner.fileUserData, stream);
  }
  static int32_t Delete(Context* c, void* self, ProfileLocation* location) {
    return Self(self)->inner.deleteFile(c, Self(self)->inner.fileUserData, location);
  }
  static uint32_t Read(Context* c, void* self, void* buffer, uint32_t size, uint32_t count,
                       void* stream) {
    return Self(self)->inner.readFile(c, Self(self)->inner.fileUserData, buffer, size, count,
                                      stream);
  }
  static uint32_t Write(Context* c, void* self, const void* buffer, uint32_t size,
                        uint32_t count, void* stream) {
    return Self(self)->inner.writeFile(c, Self(self)->inner.fileUserData, buffer, size, count,
                                       stream);
  }
  static int32_t Seek(Context* c, void* self, void* stream, int32_t offset, int32_t origin) {
    return Self(self)->inner.seekFile(c, Self(self)->inner.fileUserData, stream, offset, origin);
  }
  static int32_t Tell(Context* c, void* self, void* stream) {
    return Self(self)->inner.tellFile(c, Self(self)->inner.fileUserData, stream);
  }
};

TEST(Creators, CloseSourceThenDestinationThenTarget) {
  MemFiles files;
  for (const char* name : {"source", "destination", "target"}) {
    files.files[name] = MatrixTrcRgb().Build();
  }
  CloseOrder order{files.Callbacks(), {}, {}};
  // The address of order becomes the user data of every file call, so order and files are declared
  // before the context and outlive it.
  const ContextCallbacks callbacks = FileCallbacksOf<CloseOrder>(&order);
  TestContext ctx(&callbacks);
  ProfileLocation source = MemFiles::Location("source");
  ProfileLocation destination = MemFiles::Location("destination");
  ProfileLocation target = MemFiles::Location("target");
  XformRecord* xform = nullptr;
  ASSERT_EQ(ORX_CreateColorMatchingXform(ctx, &source, &destination, &target, &xform, nullptr,
                                         nullptr, 0, 1),
            ORX_OK);
  // Checked before the transform is disposed of, so all three closes happened during the creation.
  // Each name appears once, although the target supplies two mappings.
  EXPECT_EQ(order.closed, (std::vector<std::string>{"source", "destination", "target"}));
  EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
  EXPECT_EQ(files.openStreams(), 0u);
}

}  // namespace
