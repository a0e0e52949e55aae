// Saving, save-as, closing and deleting, checked by reading the written files without the
// library; round trips over every installed real profile; editing a real profile.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

#include "profile_fixture.h"

namespace orx::test {
namespace {

// Twelve bytes of type, reserved word and count plus 3 * 2 bytes of entries make the 18. Not being
// a multiple of 4, the size shows the rounding to 20 in a saved file.
const std::vector<uint16_t> kCurve = {0x0000, 0x1234, 0xFFFF};  // an 18-byte body

// Adds 3 and clears the two low bits: 18 gives 20, while 20 stays 20. The sum is made in 64 bits
// so that a size close to 2^32 does not wrap to 0.
uint64_t RoundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// A lookup-table body ('mAB ', 'mBA ') whose 48-byte matrix overlaps another element: its
// bytes are numbers of two elements at once, so no conversion by element can give them back
// as they were. Two of colord's named-colour profiles carry one.
bool LutElementsOverlap(const Bytes& body) {
  // The last offset read below stands at byte 28 and ends at 32, so a shorter body cannot hold all
  // the fields.
  if (body.size() < 32) return false;
  const uint32_t type = GetBe32(body, 0);
  if (type != Sig4("mAB ") && type != Sig4("mBA ")) return false;
  const uint32_t matrix = GetBe32(body, 16);
  // An offset of zero means that the element is absent, so there is no matrix to overlap.
  if (matrix == 0) return false;
  // The words at 12, 20, 24 and 28 are the offsets of the other elements. One counts when it
  // starts inside the matrix: with the matrix at 32, an element at 68 does and one at 80 does not.
  // The end is computed in 64 bits because the offset comes from the file and may be close to
  // 2^32.
  for (uint32_t field : {12u, 20u, 24u, 28u}) {
    const uint32_t offset = GetBe32(body, field);
    if (offset > matrix && offset < uint64_t{matrix} + 48) return true;
  }
  return false;
}

// Checks a saved file against the file it came from, without the library: every tag in the
// original order with the original bytes (a size that was not a multiple of 4 may have been
// rounded up with zeros when some tag forced a new layout), tags identical in the original
// in one block, every block directly behind the previous one and the size field equal to the
// length.
void ExpectFaithfulCopy(const Bytes& originalFile, const Bytes& savedFile) {
  const IccFileView original(originalFile);
  const IccFileView saved(savedFile);
  // An ASSERT in this helper returns from the helper alone. The calling test goes on, marked as
  // failed.
  ASSERT_TRUE(original.ok);
  ASSERT_TRUE(saved.ok) << "the saved table reaches past the file";
  EXPECT_EQ(saved.sizeField, savedFile.size());
  ASSERT_EQ(saved.tags.size(), original.tags.size());
  EXPECT_EQ(Bytes(savedFile.begin() + 4, savedFile.begin() + 128),
            Bytes(originalFile.begin() + 4, originalFile.begin() + 128))
      << "the header but its size field";
  // A new layout sorts the table by offset, so tags are matched by signature (the nth entry
  // of a signature with the nth).
  auto nth = [](const IccFileView& v, size_t i) {
    // Counts the entries before i that carry the same signature, so the first of a signature is
    // number 0. Each comparison adds 0 or 1.
    size_t n = 0;
    for (size_t k = 0; k < i; ++k) n += v.tags[k].signature == v.tags[i].signature;
    return n;
  };
  // The && evaluates n-- on a matching signature alone, so n counts down the matches and not the
  // entries: n = 1 passes over the first match and returns the second. The pointer goes into the
  // view's own table and is good as long as the view lives.
  auto find = [](const IccFileView& v, uint32_t signature, size_t n) -> const IccTagEntry* {
    for (const IccTagEntry& e : v.tags) {
      if (e.signature == signature && n-- == 0) return &e;
    }
    return nullptr;
  };
  for (size_t i = 0; i < original.tags.size(); ++i) {
    const IccTagEntry& o = original.tags[i];
    SCOPED_TRACE(testing::Message() << "tag " << i << " " << std::hex << o.signature);
    const IccTagEntry* found = find(saved, o.signature, nth(original, i));
    ASSERT_NE(found, nullptr);
    const IccTagEntry& s = *found;
    // A size of 18 may come back as 18 or 20, a size of 20 as 20 alone.
    ASSERT_TRUE(s.size == o.size || (o.size % 4 != 0 && s.size == RoundUp4(o.size)));
    Bytes expected = original.TagBytes(o);
    if (LutElementsOverlap(expected)) {
      std::cout << "bytes not compared: a lookup table with overlapping elements\n";
    } else {
      // Padding the expected bytes with zeros to the saved size also checks that the fill of a
      // rounded tag is zero: 18 bytes saved as 20 must end in two zeros.
      expected.resize(s.size, 0);
      EXPECT_EQ(saved.TagBytes(s), expected);
    }
    // Comparing with the first identical earlier tag is enough. That tag was held against its own
    // first match in its own turn, so a whole group is tied to one offset. The inner find cannot
    // return null here, since the earlier turn asserted that its tag was found.
    for (size_t j = 0; j < i; ++j) {
      const IccTagEntry& earlier = original.tags[j];
      if (earlier.size == o.size && original.TagBytes(earlier) == original.TagBytes(o)) {
        EXPECT_EQ(s.offset, find(saved, earlier.signature, nth(original, j))->offset)
            << "identical to tag " << j;
        break;
      }
    }
  }
  // Keyed by offset, the map brings the blocks into file order and folds tags on one block into
  // one entry with the largest size. Empty tags occupy no bytes and are left out, as they would
  // break the chain of offsets.
  std::map<uint32_t, uint32_t> blocks;  // offset -> size
  for (const IccTagEntry& s : saved.tags) {
    if (s.size != 0) blocks[s.offset] = std::max(blocks[s.offset], s.size);
  }
  // The first block starts behind the 128-byte header, the 4-byte count and 12 bytes for each
  // entry: with six tags at 132 + 72 = 204. After the loop the position has to be the length of
  // the file, so bytes behind the last block are caught too.
  uint64_t position = 132 + 12 * uint64_t{saved.tags.size()};
  for (const auto& [offset, size] : blocks) {
    EXPECT_EQ(offset, position) << "blocks are laid out without gaps";
    position = uint64_t{offset} + size;
  }
  EXPECT_EQ(position, savedFile.size());
}

class Saving : public InMemoryFilesTest {};

// Three equal curves are set one by one, followed by an odd-sized tag, a colorant and a reference
// to it. The file expected from these six entries holds just three blocks: one curve, the odd tag
// and one colorant.
TEST_F(Saving, IdenticalTagsAreStoredOnceAndBlocksFollowEachOtherUnpadded) {
  ProfileRecord* profile = Open("new.icc", ORX_MODE_CREATE);
  // Tag data goes to the library in native byte order and stands big-endian in the file, so the
  // bodies to set are built with kNativeOrder and the bodies expected in the file without it.
  const Bytes curve = CurveBody(kCurve, kNativeOrder);
  for (uint32_t signature : {kRTRC, kGTRC, kBTRC}) {
    ASSERT_EQ(ORX_SetProfileTag(ctx_, profile, curve.data(), signature, 18), ORX_OK);
  }
  const Bytes fourteen = OpaqueBody(14, 5);
  // Set through the partial call, this tag is saved with its exact 14 bytes, whereas the 18-byte
  // curves set above are expected back as 20. Only an unrounded tag can show that no fill is put
  // between blocks.
  ASSERT_EQ(ORX_SetPartialProfileTag(ctx_, profile, fourteen.data(), Sig4("odd "), 0, 14), ORX_OK);
  const Bytes xyz = XyzBody(1, 2, 3, kNativeOrder);
  ASSERT_EQ(ORX_SetProfileTag(ctx_, profile, xyz.data(), kRXYZ, 20), ORX_OK);
  ASSERT_EQ(ORX_SetProfileTagReference(ctx_, profile, kRXYZ, Sig4("wtpt")), ORX_OK);
  // Taken before the save to show that the conversion to file order and the merging of equal tags
  // happen in the written image and leave the open profile as it was.
  const ProfileSnapshot before = Snapshot(profile);

  ASSERT_EQ(ORX_SaveProfile(ctx_, profile), ORX_OK);
  EXPECT_EQ(files_.calls(MemFiles::kDelete), 1u) << "no file existed: only the temporary copy goes";
  EXPECT_EQ(files_.files.size(), 1u);
  EXPECT_TRUE(Snapshot(profile) == before);

  const IccFileView saved(files_.files["new.icc"]);
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.sizeField, saved.bytes.size());
  ASSERT_EQ(saved.tags.size(), 6u);
  Bytes curveFile = CurveBody(kCurve);
  // The 18 bytes of the curve and two zeros: the size that the full set call gives the tag.
  curveFile.resize(20, 0);
  for (uint32_t signature : {kRTRC, kGTRC, kBTRC}) {
    const IccTagEntry* e = saved.Find(signature);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->offset, saved.tags[0].offset);
    EXPECT_EQ(saved.TagBytes(*e), curveFile);
  }
  const IccTagEntry* odd = saved.Find(Sig4("odd "));
  // Header and count, six table entries and the one 20-byte curve block: 132 + 72 + 20 = 224. The
  // colorant then starts at 238, which is not a multiple of 4, and the file ends at 258.
  EXPECT_EQ(odd->offset, 132u + 6 * 12 + 20);
  EXPECT_EQ(saved.TagBytes(*odd), FileOrderOpaque(14, 5));
  const IccTagEntry* rxyz = saved.Find(kRXYZ);
  EXPECT_EQ(rxyz->offset, odd->offset + 14) << "no fill bytes after a 14-byte tag";
  EXPECT_EQ(saved.TagBytes(*rxyz), XyzBody(1, 2, 3));
  EXPECT_EQ(saved.Find(Sig4("wtpt"))->offset, rxyz->offset) << "the reference is stored once";
  EXPECT_EQ(saved.bytes.size(), rxyz->offset + 20u);
  Close(profile);
}

// The name a logged call ("open rb <name>", "delete <name>") names.
std::string NameIn(const std::string& call) { return call.substr(call.find(' ', 5) + 1); }

// The suffix is nine characters: the tilde, four that are not looked at here, and ".tmp". It is
// expected behind the whole target name, so this does not hold for a target so long that its name
// had to be cut.
bool IsTemporaryNameOf(const std::string& name, const std::string& target) {
  return name.size() == target.size() + 9 && name.rfind(target + "~", 0) == 0 &&
         name.substr(name.size() - 4) == ".tmp";
}

TEST_F(Saving, ThroughCallersCallbacksTheWholeImageIsWrittenUnderATemporaryNameFirst) {
  files_.files["a.icc"] = IccProfile().Tag(kCprt, TextBody("old")).Build();
  // The log passes calls on to the fixture's callbacks and notes them. The log and its table are
  // declared before the context that calls through them, so they are destroyed after it.
  FileCallLog log(callbacks_);
  ContextCallbacks logged = log.Callbacks();
  TestContext ctx(&logged);
  ProfileLocation location = MemFiles::Location("a.icc");
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx, &location, &profile, ORX_MODE_READ_WRITE), ORX_OK);
  const Bytes text = TextBody("a new text", kNativeOrder);
  ASSERT_EQ(ORX_SetProfileTag(ctx, profile, text.data(), kCprt, static_cast<uint32_t>(text.size())),
            ORX_OK);
  // Opening the profile made file calls of its own. They are dropped so that the list compared
  // below is that of the save alone.
  log.calls.clear();
  ASSERT_EQ(ORX_SaveProfile(ctx, profile), ORX_OK);
  ASSERT_FALSE(log.calls.empty());
  // The save begins by probing a temporary name, so the first call gives that name. NameIn looks
  // for a space from index 5 on, which is the one at 7 in "open rb x" and the one at 6 in "delete
  // x".
  const std::string temporary = NameIn(log.calls[0]);
  EXPECT_TRUE(IsTemporaryNameOf(temporary, "a.icc")) << temporary;
  // The probe of the temporary name fails, the name being free, and so has no close. The copy is
  // written and closed before the old file is deleted, and it is deleted only after the target has
  // been written and closed. At each point in between, the old file or a whole new image exists.
  // Another order would lose that.
  const std::vector<std::string> expected = {
      "open rb " + temporary, "open wb " + temporary, "write", "close",
      "open rb a.icc",        "close",                "delete a.icc",
      "open wb a.icc",        "write",                "close",
      "delete " + temporary};
  EXPECT_EQ(log.calls, expected);
  EXPECT_EQ(files_.files.size(), 1u) << "the temporary copy is gone";
  // The save opens files for reading and for writing in turn. The mode kept in the profile must
  // still be the one it was opened with, or a later save could be refused.
  EXPECT_EQ(profile->location.accessMode, static_cast<uint32_t>(ORX_MODE_READ_WRITE));
  const IccFileView saved(files_.files["a.icc"]);
  ASSERT_TRUE(saved.ok);
  Bytes textFile = TextBody("a new text");
  textFile.resize(RoundUp4(textFile.size()), 0);
  EXPECT_EQ(saved.TagBytes(saved.tags.at(0)), textFile);
  EXPECT_EQ(ORX_CloseProfile(ctx, profile), ORX_OK);
}

// Caller's file callbacks over in-memory files with the faults of a real store, each on the
// nth call of its kind from now: a write that stops half-way, as on a full disk, and a delete
// that removes the file yet reports failure. The first temporary names probed are found
// taken, as when earlier failed saves left their copies.
class FaultyFiles {
 public:
  // kFaultCount sizes the two arrays below and ends the range of kinds that the failure test runs
  // through, so a new fault belongs before it.
  enum Fault { kWriteStopsHalfWay, kDeleteRemovesYetFails, kFaultCount };

  // The callbacks of the in-memory files are kept as the inner layer, to which the calls are
  // forwarded. The files are held by reference and must outlive this object.
  explicit FaultyFiles(MemFiles& files) : files_(files), inner_(files.Callbacks()) {}
  // The table carries this object as its user data, and each function in Calls casts it back. The
  // object must therefore stay in place while a context uses the table.
  ContextCallbacks Callbacks() { return FileCallbacksOf<Calls>(this); }
  // Arms one fault and disarms the other. The counters are not reset, so n is turned into an
  // absolute call number: after 7 writes, n = 2 fires on the 9th.
  void Inject(Fault fault, uint64_t n) {
    for (uint64_t& at : faultAt_) at = 0;
    faultAt_[fault] = counts_[fault] + n;
    triggered_ = false;
  }
  // Zero disarms a fault, because Hit raises the counter before it compares and so never sees a
  // count of 0. The triggered flag stays readable.
  void Clear() {
    for (uint64_t& at : faultAt_) at = 0;
  }
  bool triggered() const { return triggered_; }
  // How many of the next probes for a temporary name find it taken. The names so planted are
  // collected in taken, for the test to check and remove.
  uint32_t takenNames = 0;
  std::vector<std::string> taken;

 private:
  struct Calls {
    static void* Open(Context* c, void* self, ProfileLocation* location, const char* mode) {
      auto* f = static_cast<FaultyFiles*>(self);
      const std::string name = location->u.name;
      // A read open of a ".tmp" name is a probe whether the name is free. Two bytes are planted
      // under it before the call is passed on, so the inner open finds a file there and the
      // library has to try another name.
      if (std::string(mode) == "rb" && name.size() > 4 && name.substr(name.size() - 4) == ".tmp" &&
          f->takenNames > 0) {
        --f->takenNames;
        f->taken.push_back(name);
        f->files_.files[name] = Bytes{9, 9};
      }
      // The inner callbacks get their own user data, not self: they would otherwise take this
      // object for theirs. The same holds for the other functions here.
      return f->inner_.openFile(c, f->inner_.fileUserData, location, mode);
    }
    static int32_t Close(Context* c, void* self, void* stream) {
      auto* f = static_cast<FaultyFiles*>(self);
      return f->inner_.closeFile(c, f->inner_.fileUserData, stream);
    }
    static int32_t Delete(Context* c, void* self, ProfileLocation* location) {
      auto* f = static_cast<FaultyFiles*>(self);
      // The inner delete runs first and the fault changes only the answer, so the caller is told
      // of a failure when the file is already gone.
      const int32_t result = f->inner_.deleteFile(c, f->inner_.fileUserData, location);
      return f->Hit(kDeleteRemovesYetFails) ? -1 : result;
    }
    static uint32_t Read(Context* c, void* self, void* buffer, uint32_t size, uint32_t count,
                         void* stream) {
      auto* f = static_cast<FaultyFiles*>(self);
      return f->inner_.readFile(c, f->inner_.fileUserData, buffer, size, count, stream);
    }
    static uint32_t Write(Context* c, void* self, const void* buffer, uint32_t size,
                          uint32_t count, void* stream) {
      auto* f = static_cast<FaultyFiles*>(self);
      if (!f->Hit(kWriteStopsHalfWay)) {
        return f->inner_.writeFile(c, f->inner_.fileUserData, buffer, size, count, stream);
      }
      // Half of the bytes go through as one item: a write of 1 * 3000 leaves 1500 bytes in the
      // file. The product is made in 64 bits so that it cannot wrap before it is halved.
      const uint64_t half = uint64_t{size} * count / 2;
      f->inner_.writeFile(c, f->inner_.fileUserData, buffer, static_cast<uint32_t>(half), 1,
                          stream);
      // No item is reported as written although bytes have reached the file. The caller must take
      // the file for incomplete and not for untouched.
      return 0;
    }
    static int32_t Seek(Context* c, void* self, void* stream, int32_t offset, int32_t origin) {
      auto* f = static_cast<FaultyFiles*>(self);
      return f->inner_.seekFile(c, f->inner_.fileUserData, stream, offset, origin);
    }
    static int32_t Tell(Context* c, void* self, void* stream) {
      auto* f = static_cast<FaultyFiles*>(self);
      return f->inner_.tellFile(c, f->inner_.fileUserData, stream);
    }
  };

  // Counts each call, armed or not, and fires on one exact number, so an armed fault strikes once
  // and the calls after it go through. This lets a save's cleanup work after the failure.
  bool Hit(Fault fault) {
    if (++counts_[fault] != faultAt_[fault]) return false;
    triggered_ = true;
    return true;
  }

  MemFiles& files_;
  ContextCallbacks inner_;
  uint64_t counts_[kFaultCount] = {};
  // Absolute call numbers on the scale of counts_, with 0 for a fault that is not armed.
  uint64_t faultAt_[kFaultCount] = {};
  bool triggered_ = false;
};

// Each member is built on the one before it: the faults on the files, the callbacks on the faults,
// the context on the callbacks. Members are constructed in this order and destroyed in the reverse
// one, so the declarations must not be reordered.
class SavingThroughCallbacks : public ::testing::Test {
 protected:
  MemFiles files_;
  FaultyFiles faulty_{files_};
  ContextCallbacks callbacks_ = faulty_.Callbacks();
  TestContext ctx_{&callbacks_};
};

TEST_F(SavingThroughCallbacks, TemporaryNamesStayBesideTheTargetAndPassOverTakenNames) {
  const Bytes file = SmallProfile().Build();
  files_.files["a.icc"] = file;
  ProfileLocation source = MemFiles::Location("a.icc");
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx_, &source, &profile, ORX_MODE_READ_WRITE), ORX_OK);
  // A name that fills the field: its last component is cut for the suffix.
  const std::string full = "dir\\" + std::string(251, 'n');
  // A directory that fills the field: no temporary name fits beside the target.
  const std::string noRoom = std::string(250, 'd') + "\\x";
  // The full name has 4 + 251 = 255 characters; cut to 246 and given the 9-character suffix it has
  // 255 again. The directory of the last case takes 251 with its separator, which leaves 4
  // characters, too few for the suffix. Three taken names are passed over, while after 16 the save
  // gives up with a file error.
  const struct {
    std::string target;
    uint32_t taken;
    std::string stem;  // what every temporary name starts with
    OrxStatus status;
  } cases[] = {
      {"b.icc", 0, "b.icc~", ORX_OK},
      {"b.icc", 3, "b.icc~", ORX_OK},
      {"b.icc", 16, "b.icc~", ORX_ERR_FILE_IO},
      {full, 0, full.substr(0, 246) + "~", ORX_OK},
      {noRoom, 0, "", ORX_ERR_FILE_IO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target.size() << " " << c.taken);
    // Each case starts with the source file alone, so the counts of files below are not touched by
    // the case before it.
    files_.files = {{"a.icc", file}};
    // The profile was opened on the fixture's context but is saved through one with a log. Both
    // reach the same in-memory files and the same faults.
    FileCallLog log(callbacks_);
    ContextCallbacks logged = log.Callbacks();
    TestContext ctx(&logged);
    faulty_.taken.clear();
    faulty_.takenNames = c.taken;
    ProfileLocation target = MemFiles::Location(c.target);
    EXPECT_EQ(ORX_SaveProfileAs(ctx, profile, &target), c.status);
    // Gathers the names that were opened or deleted. With the target and the source taken out, the
    // temporary names remain.
    std::set<std::string> names;
    for (const std::string& call : log.calls) {
      if (call.rfind("open", 0) == 0 || call.rfind("delete", 0) == 0) names.insert(NameIn(call));
    }
    names.erase(c.target);
    names.erase("a.icc");
    for (const std::string& name : names) {
      EXPECT_EQ(name.rfind(c.stem, 0), 0u) << name;
      EXPECT_LE(name.size(), 255u);
    }
    // The planted files must still hold their two bytes. They are removed here, before the count
    // below, so that it sees only what the save itself left.
    for (const std::string& name : faulty_.taken) {
      EXPECT_EQ(files_.files[name], (Bytes{9, 9})) << "a taken name is never written";
      files_.files.erase(name);
    }
    if (c.status == ORX_OK) {
      EXPECT_EQ(files_.files.size(), 2u) << "the target and a.icc only";
      ExpectFaithfulCopy(file, files_.files[c.target]);
    } else {
      EXPECT_EQ(files_.files.size(), 1u) << "nothing is written";
    }
  }
  EXPECT_EQ(ORX_CloseProfile(ctx_, profile), ORX_OK);
}

// Every file call failing in turn, every write stopping half-way and every delete failing
// after it removed its file, for each kind of save: the target keeps its old bytes and no
// temporary file is left, or (only once the old file is gone) the temporary file holds the
// whole new file.
TEST_F(SavingThroughCallbacks, EveryFailureLeavesTheOldFileOrTheWholeNewOne) {
  // The large tag makes a file of more than 3000 bytes, so an image cut in half is clearly
  // different from a whole one.
  const Bytes old = SmallProfile().Tag(Sig4("big "), FileOrderOpaque(3000, 1)).Build();
  const Bytes otherOld(10, 7);
  files_.files["a.icc"] = old;
  ProfileRecord* readWrite = nullptr;
  ProfileRecord* readOnly = nullptr;
  ProfileLocation a = MemFiles::Location("a.icc");
  ProfileLocation b = MemFiles::Location("b.icc");
  ASSERT_EQ(ORX_OpenProfile(ctx_, &a, &readWrite, ORX_MODE_READ_WRITE), ORX_OK);
  // The added tag makes the image saved from this profile differ from the old file, so that the
  // old and the new bytes can be told apart.
  ASSERT_EQ(ORX_SetProfileTag(ctx_, readWrite, nullptr, Sig4("new "), 40), ORX_OK);
  ASSERT_EQ(ORX_OpenProfile(ctx_, &a, &readOnly, ORX_MODE_READ_ONLY), ORX_OK);
  // Taken with both profiles open. Each run, failed or not, has to come back to this number of
  // live blocks; a buffer forgotten on an error path would raise it.
  const size_t blocks = ctx_.liveBlocks();
  const struct {
    const char* name;
    std::function<OrxStatus()> run;
    std::string target;
  } cases[] = {
      {"save", [&] { return ORX_SaveProfile(ctx_, readWrite); }, "a.icc"},
      {"save as over a file", [&] { return ORX_SaveProfileAs(ctx_, readWrite, &b); }, "b.icc"},
      {"save as of a read-only file over a file",
       [&] { return ORX_SaveProfileAs(ctx_, readOnly, &b); }, "b.icc"},
      {"save as of a read-only file onto its own file",
       [&] { return ORX_SaveProfileAs(ctx_, readOnly, &a); }, "a.icc"},
  };
  // The kinds of MemFiles' failing calls, then FaultyFiles' faults.
  constexpr int kKinds = int{MemFiles::kCallCount} + int{FaultyFiles::kFaultCount};
  // The faults are numbered behind the kinds of MemFiles: kCallCount + 0 is the write that stops
  // half-way, kCallCount + 1 the delete that removes the file and yet fails.
  const auto isFault = [](int kind, int fault) {
    return kind == int{MemFiles::kCallCount} + fault;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning the whole map also drops a temporary file left by the previous run.
    const auto reset = [&] { files_.files = {{"a.icc", old}, {"b.icc", otherOld}}; };
    reset();
    ASSERT_EQ(c.run(), ORX_OK);
    ASSERT_EQ(files_.files.size(), 2u);
    // The run without a fault supplies the bytes of the new file, against which the runs with a
    // fault are compared.
    const Bytes expected = files_.files[c.target];
    const Bytes previous = c.target == "a.icc" ? old : otherOld;
    int failures = 0;
    for (int kind = 0; kind < kKinds; ++kind) {
      // Fails the first call of the kind, then the second and so on, until a run ends without
      // reaching the nth. A save with three opens is run with n = 1 to 3 failing, and n = 4 goes
      // through and ends the kind. The limit of 1000 only keeps the loop finite.
      for (uint64_t n = 1; n < 1000; ++n) {
        SCOPED_TRACE(testing::Message() << "failing call kind " << kind << " #" << n);
        reset();
        if (kind < MemFiles::kCallCount) {
          files_.FailCall(static_cast<MemFiles::Call>(kind), n);
        } else {
          faulty_.Inject(static_cast<FaultyFiles::Fault>(kind - MemFiles::kCallCount), n);
        }
        const OrxStatus status = c.run();
        // Asked before the faults are cleared, from whichever of the two layers was armed. Both
        // are then disarmed, so that nothing fires outside the run under test.
        const bool triggered =
            kind < MemFiles::kCallCount ? files_.failureTriggered() : faulty_.triggered();
        faulty_.Clear();
        files_.ClearFailures();
        EXPECT_EQ(ctx_.liveBlocks(), blocks);
        EXPECT_EQ(files_.openStreams(), 1u) << "only the read-only profile's stream";
        // A copy, since the lookups and erasures below would otherwise change the store. Once the
        // target and the uninvolved file are taken out, it holds only temporary files.
        std::map<std::string, Bytes> rest = files_.files;
        const auto target = rest.find(c.target);
        const bool targetKept = target != rest.end();
        const Bytes saved = targetKept ? target->second : Bytes();
        if (targetKept) rest.erase(target);
        if (c.target != "a.icc") {
          // A missing file fails here as well: the index operator then makes an empty entry, which
          // is not equal to the old bytes.
          EXPECT_EQ(rest["a.icc"], old);
          rest.erase("a.icc");
        } else {
          EXPECT_EQ(rest["b.icc"], otherOld);
          rest.erase("b.icc");
        }
        if (status == ORX_OK) {
          // This holds even when a fault was hit: a save may report success only with the whole
          // new image under the target's name.
          EXPECT_EQ(saved, expected);
          // Passed over: a failed probe (the name looks free) and a failed delete of the copy
          // once the save is done, which may leave the copy, whole.
          if (triggered) {
            EXPECT_TRUE(kind == MemFiles::kOpen || kind == MemFiles::kDelete ||
                        isFault(kind, FaultyFiles::kDeleteRemovesYetFails));
          }
          // A copy may stay behind only where the delete failed without removing it. The other
          // delete fault does remove the file, so nothing may be left there.
          if (!rest.empty()) {
            EXPECT_EQ(kind, MemFiles::kDelete);
            ASSERT_EQ(rest.size(), 1u);
            EXPECT_EQ(rest.begin()->second, expected);
          }
        } else {
          ++failures;
          EXPECT_TRUE(triggered);
          EXPECT_EQ(status, ORX_ERR_FILE_IO);
          // A half-written target is found in the map too and fails the comparison with the old
          // bytes. A save that breaks while writing the target therefore has to remove it again
          // and leave the copy as the one whole file.
          if (targetKept) {
            EXPECT_EQ(saved, previous) << "the old file, untouched";
            EXPECT_TRUE(rest.empty()) << "no temporary file is left";
          } else {
            ASSERT_EQ(rest.size(), 1u) << "a whole copy under a temporary name";
            EXPECT_TRUE(IsTemporaryNameOf(rest.begin()->first, c.target));
            EXPECT_EQ(rest.begin()->second, expected);
          }
        }
        // The save made fewer than n calls of this kind, so a larger n would not be reached
        // either.
        if (!triggered) break;
      }
    }
    // Shows that the faults were really hit. Without it the loops would also pass if no call were
    // ever made to fail.
    EXPECT_GT(failures, 8);
  }
  EXPECT_EQ(ORX_CloseProfile(ctx_, readWrite), ORX_OK);
  EXPECT_EQ(ORX_CloseProfile(ctx_, readOnly), ORX_OK);
}

// Each case spoils the location kept in an open profile and saves. The count of opens must not
// move, which shows that the checks come before even the probe for a temporary name.
TEST_F(Saving, RefusalsComeBeforeAnyFileIsTouched) {
  files_.files["a.icc"] = IccProfile().Tag(kCprt, TextBody("x")).Build();
  const Bytes image = files_.files["a.icc"];
  struct Case {
    const char* name;
    std::function<void(ProfileRecord*)> spoil;
    OrxStatus status;
  };
  const Case cases[] = {
      {"memory image", [](ProfileRecord* p) { p->location.kind = ORX_LOCATION_MEMORY; },
       ORX_ERR_NOT_SUPPORTED},
      {"record version", [](ProfileRecord* p) { p->location.recordVersion = 0x02000001; },
       ORX_ERR_LOCATION_VERSION},
      {"empty name", [](ProfileRecord* p) { p->location.u.name[0] = '\0'; }, ORX_ERR_NO_PROFILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileRecord* profile = Open("a.icc", ORX_MODE_READ_WRITE);
    // Put back after the save, so that the profile is closed with the location it was opened with.
    const ProfileLocation kept = profile->location;
    c.spoil(profile);
    const uint64_t opens = files_.calls(MemFiles::kOpen);
    EXPECT_EQ(ORX_SaveProfile(ctx_, profile), c.status);
    EXPECT_EQ(files_.calls(MemFiles::kOpen), opens);
    profile->location = kept;
    Close(profile);
  }
  ProfileRecord* readOnly = Open("a.icc", ORX_MODE_READ_ONLY);
  // A plain save needs a profile opened for writing. Save-as does take a read-only one, as the
  // next test shows.
  EXPECT_EQ(ORX_SaveProfile(ctx_, readOnly), ORX_ERR_ACCESS_MODE);
  ExpectNoContext([&](Context* none) { return ORX_SaveProfile(none, readOnly); });
  EXPECT_EQ(ORX_SaveProfile(ctx_, nullptr), ORX_ERR_MISSING_DATA);
  Close(readOnly);
  EXPECT_EQ(files_.files["a.icc"], image);
}

TEST_F(Saving, SaveAsCopiesReadOnlyFilesAndLaysOutEverythingElse) {
  // Odd sizes and a shared block: a read-write open lays the data out again.
  const Bytes file = IccProfile()
                         .Unaligned()
                         .Tag(kRTRC, CurveBody(kCurve))
                         .Share(kGTRC, kRTRC)
                         .Tag(Sig4("big "), FileOrderOpaque(5001, 3))
                         .Tag(kCprt, TextBody("odd sized"))
                         .Tag(kBTRC, CurveBody(kCurve))
                         .Build();
  files_.files["a.icc"] = file;
  ProfileLocation target = MemFiles::Location("copy.icc");

  ProfileRecord* readOnly = Open("a.icc", ORX_MODE_READ_ONLY);
  // Seven bytes already under the target's name, so the copy replaces an existing file and nothing
  // of the old content may remain.
  files_.files["copy.icc"] = Bytes(7, 1);
  ASSERT_EQ(ORX_SaveProfileAs(ctx_, readOnly, &target), ORX_OK);
  EXPECT_EQ(files_.files["copy.icc"], file) << "a read-only file profile is copied unchanged";
  Close(readOnly);

  ProfileRecord* readWrite = Open("a.icc", ORX_MODE_READ_WRITE);
  files_.files.erase("copy.icc");
  // The alternate kind of file location is accepted as a target as well.
  ProfileLocation alternate = MemFiles::Location("copy6.icc", ORX_LOCATION_FILE_ALT);
  ASSERT_EQ(ORX_SaveProfileAs(ctx_, readWrite, &alternate), ORX_OK);
  ExpectFaithfulCopy(file, files_.files["copy6.icc"]);
  // Save-as writes a copy elsewhere. A later plain save must still go to the file the profile was
  // opened from.
  EXPECT_STREQ(readWrite->location.u.name, "a.icc") << "the profile keeps its own location";
  EXPECT_EQ(readWrite->location.accessMode, static_cast<uint32_t>(ORX_MODE_READ_WRITE));
  Close(readWrite);

  // A profile opened from memory is laid out anew even when it is read-only, so its copy is held
  // to the rules of a faithful copy and not to equal bytes.
  ProfileLocation imageLocation = ImageLocation(file);
  ProfileRecord* image = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx_, &imageLocation, &image, ORX_MODE_READ_ONLY), ORX_OK);
  ASSERT_EQ(ORX_SaveProfileAs(ctx_, image, &target), ORX_OK);
  ExpectFaithfulCopy(file, files_.files["copy.icc"]);
  EXPECT_EQ(image->location.kind, static_cast<uint32_t>(ORX_LOCATION_MEMORY));

  ProfileLocation memoryTarget = ImageLocation(file);
  EXPECT_EQ(ORX_SaveProfileAs(ctx_, image, &memoryTarget), ORX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ORX_SaveProfileAs(ctx_, image, nullptr), ORX_ERR_BAD_ARGUMENT);
  // Save-as reports a missing profile as a bad argument, whereas the plain save reports it as
  // missing data.
  EXPECT_EQ(ORX_SaveProfileAs(ctx_, nullptr, &target), ORX_ERR_BAD_ARGUMENT);
  ExpectNoContext([&](Context* none) { return ORX_SaveProfileAs(none, image, &target); });
  Close(image);
}

TEST_F(Saving, TheImageSizeIsComputedWithoutWrapping) {
  // 1024 entries of 4 MiB on one block: their sizes add up to 2^32, which a 32-bit sum would
  // wrap to the table alone.
  IccProfile builder;
  // 1u << 22 is 4 MiB. This entry and the 1023 shared ones below make 1024, and 1024 * 2^22 =
  // 2^32. The file itself stays a little over 4 MiB, as the block is stored once.
  builder.Tag(Sig4("big "), FileOrderOpaque(1u << 22, 1));
  for (uint32_t i = 1; i < 1024; ++i) builder.Share(0x61000000u + i, Sig4("big "));
  files_.files["a.icc"] = builder.Build();
  ProfileRecord* profile = Open("a.icc", ORX_MODE_READ_WRITE);
  ASSERT_NE(profile, nullptr);
  // A wrapped sum would leave 132 + 12 * 1024 = 12420 bytes, a buffer far too small for even one
  // of the blocks. The save has to refuse the size before it writes anything.
  EXPECT_EQ(ORX_SaveProfile(ctx_, profile), ORX_ERR_NO_MEMORY);
  EXPECT_EQ(files_.calls(MemFiles::kWrite), 0u);
  Close(profile);
}

TEST_F(Saving, DeletingAndClosing) {
  files_.files["a.icc"] = IccProfile().Tag(kCprt, TextBody("x")).Build();
  FileCallLog log(callbacks_);
  ContextCallbacks logged = log.Callbacks();
  TestContext ctx(&logged);

  ProfileLocation image = ImageLocation(files_.files["a.icc"]);
  // A memory image has no file to delete. It is refused from its kind, before any callback is
  // called.
  EXPECT_EQ(ORX_DeleteProfile(ctx, &image), ORX_ERR_NOT_SUPPORTED);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(ORX_DeleteProfile(ctx, nullptr), ORX_ERR_BAD_ARGUMENT);
  ExpectNoContext([&](Context* none) { return ORX_DeleteProfile(none, &image); });

  ProfileRecord* profile = nullptr;
  ProfileLocation location = MemFiles::Location("a.icc");
  ASSERT_EQ(ORX_OpenProfile(ctx, &location, &profile, ORX_MODE_READ_ONLY), ORX_OK);
  EXPECT_EQ(files_.openStreams(), 1u) << "a read-only file profile keeps its stream";
  // The refused close must leave the profile open and intact, since the same record is closed with
  // a real context below.
  ExpectNoContext([&](Context* none) { return ORX_CloseProfile(none, profile); });
  EXPECT_EQ(ORX_CloseProfile(ctx, nullptr), ORX_ERR_MISSING_DATA);
  ASSERT_EQ(ORX_CloseProfile(ctx, profile), ORX_OK);
  EXPECT_EQ(files_.openStreams(), 0u);

  EXPECT_EQ(ORX_DeleteProfile(ctx, &location), ORX_OK);
  EXPECT_EQ(files_.files.count("a.icc"), 0u);
  // The file is already gone, and deleting a name that does not exist is an error, not a silent
  // success.
  EXPECT_EQ(ORX_DeleteProfile(ctx, &location), ORX_ERR_FILE_IO);
}

// What a name stands for on the disk: its type, a link's text, a device's number.
struct NodeState {
  bool exists = false;
  mode_t type = 0;
  std::string link;
  dev_t device = 0;
  // The defaulted comparison covers every field, so a field added later is compared without
  // further work.
  bool operator==(const NodeState&) const = default;
};

// Uses lstat, which describes a link itself and not what it points to, so a link replaced by a
// file shows up as a change. A name that cannot be examined gives the default state, with exists
// false.
NodeState StateOf(const std::string& path) {
  NodeState state;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return state;
  state.exists = true;
  // Keeps the type bits alone; a change of permissions is not seen as another state.
  state.type = info.st_mode & S_IFMT;
  // The device number has a meaning for device nodes only. It is left at 0 for the rest, so that
  // it cannot make equal nodes differ.
  state.device = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? info.st_rdev : 0;
  if (S_ISLNK(info.st_mode)) {
    std::error_code error;
    state.link = std::filesystem::read_symlink(path, error).string();
  }
  return state;
}

// The plain names in one directory, without descending into others. The error argument makes a
// directory that cannot be opened give an empty set instead of an exception.
std::set<std::string> Listing(const std::string& directory) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A file system that takes no file beyond `bytes`, for the guard's lifetime: a write past it
// fails (EFBIG, the signal ignored) as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered, and never set above the hard one. A process may raise its
    // soft limit again up to the hard limit, which is what lets the destructor undo this.
    limit.rlim_cur = std::min(bytes, old_.rlim_max);
    // The signal's default action ends the process. It is ignored before the limit takes effect,
    // so that a write past the limit returns an error instead.
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    // The limit is lifted before the old handler comes back. The other way round, a write in
    // between could still raise the signal and end the process.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }
  // A copy would restore the limit and the handler a second time, perhaps while another guard is
  // active.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  rlimit old_{};
  void (*handler_)(int) = SIG_DFL;
  bool set_ = false;
};

TEST(SavingThroughTheDefaultFileServices, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
  // Well below the 20000-byte tag that each of the saved images contains, so none of the saves can
  // write its image whole under the limit.
  constexpr rlim_t kLimit = 8192;
  TestContext ctx;
  TempDir dir;
  const Bytes old = SmallProfile().Tag(Sig4("big "), FileOrderOpaque(20000, 1)).Build();
  const Bytes otherOld(100, 7);
  ProfileLocation a = FileLocation(dir.File("a.icc"));
  ProfileLocation b = FileLocation(dir.File("b.icc"));
  // An ASSERT in this lambda leaves the lambda only; the test itself runs on after a failed reset.
  const auto reset = [&] {
    ASSERT_TRUE(WriteFileBytes(dir.File("a.icc"), old));
    ASSERT_TRUE(WriteFileBytes(dir.File("b.icc"), otherOld));
  };
  reset();
  ProfileRecord* readWrite = nullptr;
  ProfileRecord* readOnly = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx, &a, &readWrite, ORX_MODE_READ_WRITE), ORX_OK);
  ASSERT_EQ(ORX_SetProfileTag(ctx, readWrite, nullptr, Sig4("new "), 40), ORX_OK);
  ASSERT_EQ(ORX_OpenProfile(ctx, &a, &readOnly, ORX_MODE_READ_ONLY), ORX_OK);
  const struct {
    const char* name;
    std::function<OrxStatus()> run;
    std::string target;
  } cases[] = {
      {"save", [&] { return ORX_SaveProfile(ctx, readWrite); }, "a.icc"},
      {"save as over a file", [&] { return ORX_SaveProfileAs(ctx, readWrite, &b); }, "b.icc"},
      {"save as of a read-only file over a file",
       [&] { return ORX_SaveProfileAs(ctx, readOnly, &b); }, "b.icc"},
      {"save as of a read-only file onto its own file",
       [&] { return ORX_SaveProfileAs(ctx, readOnly, &a); }, "a.icc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    OrxStatus status = ORX_OK;
    {
      // The limit holds for the whole process, so the guard lives just for the save. It is gone
      // before the files are read back and before any failure is reported.
      FileSizeLimit full(kLimit);
      ASSERT_TRUE(full.set());
      status = c.run();
    }
    EXPECT_EQ(status, ORX_ERR_FILE_IO);
    EXPECT_EQ(ReadFileBytes(dir.File("a.icc")), old);
    EXPECT_EQ(ReadFileBytes(dir.File("b.icc")), otherOld);
    // The directory is listed to catch a partly written temporary file under whatever name it was
    // given.
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"a.icc", "b.icc"}));
    // With room on the disk the same save succeeds: the limit was what failed it.
    ASSERT_EQ(c.run(), ORX_OK);
    const IccFileView saved(ReadFileBytes(dir.File(c.target)));
    EXPECT_TRUE(saved.ok);
    // The file is larger than the limit was, which confirms that the save above could not have
    // succeeded under it.
    EXPECT_GT(saved.bytes.size(), kLimit);
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"a.icc", "b.icc"}));
  }
  EXPECT_EQ(ORX_CloseProfile(ctx, readWrite), ORX_OK);
  EXPECT_EQ(ORX_CloseProfile(ctx, readOnly), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

// Names a case makes in its own directory; the name to save to comes back.
struct TargetCase {
  const char* name;
  // Gets a fresh directory of its own and returns the full path to use. The case of the device
  // ignores the directory.
  std::function<std::string(const std::string& directory)> make;
  // The test of deleting reads the same flag as whether the delete succeeds.
  bool replaced;  // a link to a regular file is written through
};

// The test of deleting picks entries from this table by index, so a new entry goes at the end or
// the indices there have to change. The results of the calls that make the nodes are not checked
// here; the tests assert that the name exists.
const TargetCase kTargets[] = {
    {"an empty directory",
     [](const std::string& d) {
       mkdir((d + "/t").c_str(), 0700);
       return d + "/t";
     },
     false},
    {"a fifo",
     [](const std::string& d) {
       // Opening a fifo waits for the other end, so a save that opened the name before looking at
       // its type would hang here instead of failing.
       mkfifo((d + "/t").c_str(), 0600);
       return d + "/t";
     },
     false},
    {"a dangling symbolic link",
     [](const std::string& d) {
       // Opening such a link for writing would create the file it names. That file would appear in
       // the directory's listing.
       symlink("gone.icc", (d + "/t").c_str());
       return d + "/t";
     },
     false},
    {"a symbolic link to a directory",
     [](const std::string& d) {
       mkdir((d + "/sub").c_str(), 0700);
       symlink("sub", (d + "/t").c_str());
       return d + "/t";
     },
     false},
    // Refused from its type alone, before any write or delete.
    {"a character device", [](const std::string&) { return std::string("/dev/null"); }, false},
    {"a symbolic link to a regular file",
     [](const std::string& d) {
       // Ten bytes that differ from any saved profile, so a save that did not write through the
       // link is noticed.
       WriteFileBytes(d + "/real.icc", Bytes(10, 3));
       symlink("real.icc", (d + "/t").c_str());
       return d + "/t";
     },
     true},
};

// Three ways of saving are run against each entry of kTargets. The node under the name must be the
// same afterwards, whether the save was refused or went through a link.
TEST(SavingThroughTheDefaultFileServices, OnlyARegularFileIsReplaced) {
  TestContext ctx;
  TempDir dir;
  const Bytes file = SmallProfile().Build();
  ASSERT_TRUE(WriteFileBytes(dir.File("a.icc"), file));
  ProfileLocation a = FileLocation(dir.File("a.icc"));
  ProfileRecord* readWrite = nullptr;
  ProfileRecord* readOnly = nullptr;
  ProfileRecord* created = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx, &a, &readWrite, ORX_MODE_READ_WRITE), ORX_OK);
  ASSERT_EQ(ORX_OpenProfile(ctx, &a, &readOnly, ORX_MODE_READ_ONLY), ORX_OK);
  ProfileLocation fresh = FileLocation(dir.File("fresh.icc"));
  ASSERT_EQ(ORX_OpenProfile(ctx, &fresh, &created, ORX_MODE_CREATE), ORX_OK);
  const Bytes text = TextBody("created", kNativeOrder);
  ASSERT_EQ(ORX_SetProfileTag(ctx, created, text.data(), kCprt, static_cast<uint32_t>(text.size())),
            ORX_OK);
  const struct {
    const char* name;
    std::function<OrxStatus(ProfileLocation*)> run;
  } operations[] = {
      {"save as from read-write",
       [&](ProfileLocation* l) { return ORX_SaveProfileAs(ctx, readWrite, l); }},
      {"save as of a read-only file",
       [&](ProfileLocation* l) { return ORX_SaveProfileAs(ctx, readOnly, l); }},
      {"save of a profile created under the name",
       [&](ProfileLocation* l) {
         // A plain save has no target argument, so the name in the profile's own location is
         // overwritten with it. The whole field is copied, including the terminator.
         std::memcpy(created->location.u.name, l->u.name, sizeof l->u.name);
         return ORX_SaveProfile(ctx, created);
       }},
  };
  int caseNumber = 0;
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    ProfileLocation plain = FileLocation(dir.File("plain.icc"));
    // A save to a free name gives the bytes that this operation has to produce through the link
    // further down.
    ASSERT_EQ(op.run(&plain), ORX_OK);
    const Bytes expected = ReadFileBytes(dir.File("plain.icc"));
    for (const TargetCase& c : kTargets) {
      SCOPED_TRACE(c.name);
      // The number runs on across the operations, so each pair of operation and target gets a
      // directory of its own and finds nothing left by an earlier one.
      const std::string caseDir = dir.File("case" + std::to_string(++caseNumber));
      ASSERT_EQ(mkdir(caseDir.c_str(), 0700), 0);
      const std::string path = c.make(caseDir);
      const NodeState before = StateOf(path);
      ASSERT_TRUE(before.exists);
      const std::set<std::string> names = Listing(caseDir);
      ProfileLocation target = FileLocation(path);
      const OrxStatus status = op.run(&target);
      EXPECT_TRUE(StateOf(path) == before) << "the name still stands for what it did";
      EXPECT_EQ(Listing(caseDir), names) << "nothing made, nothing left";
      if (c.replaced) {
        EXPECT_EQ(status, ORX_OK);
        EXPECT_EQ(ReadFileBytes(caseDir + "/real.icc"), expected);
      } else {
        EXPECT_EQ(status, ORX_ERR_FILE_IO);
        // A temporary or target file put inside the directory would not show in the listing of its
        // parent, so the directory itself is listed too.
        if (before.type == S_IFDIR) {
          EXPECT_TRUE(Listing(path).empty());
        }
      }
    }
  }
  EXPECT_EQ(ORX_CloseProfile(ctx, readWrite), ORX_OK);
  EXPECT_EQ(ORX_CloseProfile(ctx, readOnly), ORX_OK);
  EXPECT_EQ(ORX_CloseProfile(ctx, created), ORX_OK);
}

TEST(SavingThroughTheDefaultFileServices, DeletingRemovesAFileOrALinkAndNothingElse) {
  TestContext ctx;
  TempDir dir;
  // The indices stand for the empty directory (0), the fifo (1), the character device (4) and the
  // link to a regular file (5). For the link, real.icc has to stay in the listing when "t" goes.
  const TargetCase cases[] = {
      {"a regular file",
       [](const std::string& d) {
         WriteFileBytes(d + "/t", Bytes(10, 3));
         return d + "/t";
       },
       true},
      kTargets[0],
      kTargets[1],
      kTargets[4],
      // The link goes; the file it names stays.
      kTargets[5],
  };
  int caseNumber = 0;
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string caseDir = dir.File("case" + std::to_string(++caseNumber));
    ASSERT_EQ(mkdir(caseDir.c_str(), 0700), 0);
    const std::string path = c.make(caseDir);
    const NodeState before = StateOf(path);
    std::set<std::string> names = Listing(caseDir);
    ProfileLocation location = FileLocation(path);
    EXPECT_EQ(ORX_DeleteProfile(ctx, &location), c.replaced ? ORX_OK : ORX_ERR_FILE_IO);
    if (c.replaced) {
      EXPECT_FALSE(StateOf(path).exists);
      names.erase("t");
    } else {
      EXPECT_TRUE(StateOf(path) == before);
    }
    EXPECT_EQ(Listing(caseDir), names);
  }
}

// Every installed real profile: opened read-write, saved under another name, read back.
struct RoundTripCounts {
  int saved = 0;
  std::vector<std::string> refused;
};

// Compares tags as the library hands them out, in native order, which also covers the conversion
// on reading. The raw file view is needed only to recognise the lookup tables that cannot be
// compared.
void ExpectSameTagsThroughTheLibrary(Context* context, ProfileRecord* original,
                                     ProfileRecord* saved, const IccFileView& file) {
  uint32_t count = 0;
  // Without a list to fill, the call gives the number of tags alone.
  ASSERT_EQ(ORX_GetIndexProfileTag(context, original, &count, nullptr), ORX_OK);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t signature = original->directory->entries()[i].signature;
    const IccTagEntry* raw = file.Find(signature);
    if (raw != nullptr && LutElementsOverlap(file.TagBytes(*raw))) continue;
    Bytes expected = ReadTag(context, original, signature);
    const Bytes got = ReadTag(context, saved, signature);
    // The expected bytes can only grow here, by the zeros of a rounded size. A tag that came back
    // shorter than the original still fails the comparison.
    expected.resize(std::max(expected.size(), got.size()), 0);
    EXPECT_EQ(got, expected) << std::hex << signature;
  }
}

TEST(RealProfiles, RoundTripThroughTheDefaultFileCallbacks) {
  const std::vector<std::string> paths = InstalledProfiles();
  if (paths.empty()) GTEST_SKIP() << "no colour profile packages installed";
  TestContext ctx;
  TempDir dir;
  RoundTripCounts counts;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Bytes original = ReadFileBytes(path);
    const std::string copyPath = dir.File("original.icc");
    // The library works on a copy in the temporary directory, so the installed profile itself is
    // only read.
    ASSERT_TRUE(WriteFileBytes(copyPath, original));
    ProfileLocation location = FileLocation(copyPath);
    ProfileRecord* profile = nullptr;
    const OrxStatus opened = ORX_OpenProfile(ctx, &location, &profile, ORX_MODE_READ_WRITE);
    if (opened != 0) {
      // A profile that the library does not open is not a failure of this test. It is listed with
      // its status at the end, and at least one other must have been saved.
      counts.refused.push_back(path + " (" + std::to_string(opened) + ")");
      continue;
    }
    ProfileLocation target = FileLocation(dir.File("saved.icc"));
    ASSERT_EQ(ORX_SaveProfileAs(ctx, profile, &target), ORX_OK);
    ASSERT_EQ(ORX_CloseProfile(ctx, profile), ORX_OK);
    const Bytes saved = ReadFileBytes(dir.File("saved.icc"));
    ExpectFaithfulCopy(original, saved);

    // Both files are opened afresh, so the comparison rests on what stands in them and not on data
    // still held by the profile that was saved.
    ProfileRecord* before = nullptr;
    ProfileRecord* after = nullptr;
    ASSERT_EQ(ORX_OpenProfile(ctx, &location, &before, ORX_MODE_READ_ONLY), ORX_OK);
    ASSERT_EQ(ORX_OpenProfile(ctx, &target, &after, ORX_MODE_READ_ONLY), ORX_OK);
    ExpectSameTagsThroughTheLibrary(ctx, before, after, IccFileView(original));
    ASSERT_EQ(ORX_CloseProfile(ctx, before), ORX_OK);
    ASSERT_EQ(ORX_CloseProfile(ctx, after), ORX_OK);
#ifdef ORX_HAVE_LCMS2
    // The reference engine reads the saved file as it reads the original.
    cmsHPROFILE reference =
        cmsOpenProfileFromMem(original.data(), static_cast<cmsUInt32Number>(original.size()));
    // The engine may itself refuse an installed profile. Only one that it can read sets a measure
    // for the saved file.
    if (reference != nullptr) {
      cmsHPROFILE reread =
          cmsOpenProfileFromMem(saved.data(), static_cast<cmsUInt32Number>(saved.size()));
      ASSERT_NE(reread, nullptr);
      EXPECT_EQ(cmsGetTagCount(reread), cmsGetTagCount(reference));
      EXPECT_EQ(cmsGetColorSpace(reread), cmsGetColorSpace(reference));
      cmsCloseProfile(reread);
      cmsCloseProfile(reference);
    }
#endif
    ++counts.saved;
  }
  EXPECT_GT(counts.saved, 0);
  for (const std::string& r : counts.refused) std::cout << "not opened: " << r << "\n";
}

TEST(RealProfiles, RoundTripThroughInMemoryFileCallbacks) {
  const std::vector<std::string> paths = InstalledProfiles();
  if (paths.empty()) GTEST_SKIP() << "no colour profile packages installed";
  MemFiles files;
  ContextCallbacks callbacks = files.Callbacks();
  TestContext ctx(&callbacks);
  int saved = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Bytes original = ReadFileBytes(path);
    // Nothing of the previous profile may be left, neither its saved copy nor its source.
    files.files.clear();
    files.files["original.icc"] = original;
    ProfileLocation location = MemFiles::Location("original.icc");
    ProfileLocation target = MemFiles::Location("saved.icc");
    ProfileRecord* profile = nullptr;
    if (ORX_OpenProfile(ctx, &location, &profile, ORX_MODE_READ_WRITE) != 0) continue;
    ASSERT_EQ(ORX_SaveProfileAs(ctx, profile, &target), ORX_OK);
    ASSERT_EQ(ORX_CloseProfile(ctx, profile), ORX_OK);
    ExpectFaithfulCopy(original, files.files["saved.icc"]);

    // The second pass opens the same file read-only and saves over the copy just made. This time
    // the result must equal the original byte for byte, since nothing is laid out again.
    ASSERT_EQ(ORX_OpenProfile(ctx, &location, &profile, ORX_MODE_READ_ONLY), ORX_OK);
    ASSERT_EQ(ORX_SaveProfileAs(ctx, profile, &target), ORX_OK);
    EXPECT_EQ(files.files["saved.icc"], original);
    ASSERT_EQ(ORX_CloseProfile(ctx, profile), ORX_OK);
    EXPECT_EQ(files.openStreams(), 0u);
    ++saved;
  }
  EXPECT_GT(saved, 0);
}

TEST(RealProfiles, EditAndSave) {
  const std::vector<std::string> paths = InstalledProfiles();
  std::string chosen;
  Bytes original;
  for (const std::string& path : paths) {
    original = ReadFileBytes(path);
    const IccFileView view(original);
    // Three tags are edited or removed below, so five leave at least two untouched ones to
    // compare. The loop stops at the first match, which leaves that file's bytes in original.
    if (view.ok && view.tags.size() >= 5) {
      chosen = path;
      break;
    }
  }
  if (chosen.empty()) GTEST_SKIP() << "no installed profile with five tags";
  SCOPED_TRACE(chosen);
  const IccFileView view(original);
  TestContext ctx;
  TempDir dir;
  ProfileLocation location = FileLocation(dir.File("edit.icc"));
  ASSERT_TRUE(WriteFileBytes(dir.File("edit.icc"), original));
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx, &location, &profile, ORX_MODE_READ_WRITE), ORX_OK);

  const uint32_t grown = view.tags[0].signature;
  const uint32_t shrunk = view.tags[1].signature;
  const uint32_t removed = view.tags[2].signature;
  const uint32_t added = Sig4("zedt");
  // Rounding first makes the new size a multiple of 4 and larger than the old one: 14 gives 16 +
  // 16 = 32. The tag has to grow, and its saved size needs no further rounding.
  const uint32_t grownSize = static_cast<uint32_t>(RoundUp4(view.tags[0].size)) + 16;
  const Bytes grownBody = OpaqueBody(grownSize, 1);
  ASSERT_EQ(ORX_SetProfileTag(ctx, profile, grownBody.data(), grown, grownSize), ORX_OK);
  // Removing the tag before setting it again moves it to the end of the table, whereas the grown
  // tag, set over its old self, keeps its place. The expected order below depends on this.
  ASSERT_EQ(ORX_RemoveProfileTag(ctx, profile, shrunk), ORX_OK);
  const Bytes shrunkBody = OpaqueBody(8, 2);
  ASSERT_EQ(ORX_SetProfileTag(ctx, profile, shrunkBody.data(), shrunk, 8), ORX_OK);
  ASSERT_EQ(ORX_RemoveProfileTag(ctx, profile, removed), ORX_OK);
  const Bytes addedBody = OpaqueBody(50, 3);
  ASSERT_EQ(ORX_SetProfileTag(ctx, profile, addedBody.data(), added, 50), ORX_OK);
  ASSERT_EQ(ORX_SaveProfile(ctx, profile), ORX_OK);
  ASSERT_EQ(ORX_CloseProfile(ctx, profile), ORX_OK);

  // The expected table: the untouched tags in their order, then the shrunk and added tags.
  std::vector<std::pair<uint32_t, Bytes>> expected;
  for (size_t i = 0; i < view.tags.size(); ++i) {
    // Positions 1 and 2 are the shrunk and the removed tag. The first is added again behind the
    // loop, the second not at all.
    if (i == 1 || i == 2) continue;
    Bytes body = i == 0 ? FileOrderOpaque(grownSize, 1) : view.TagBytes(view.tags[i]);
    expected.emplace_back(view.tags[i].signature, body);
  }
  expected.emplace_back(shrunk, FileOrderOpaque(8, 2));
  Bytes addedFile = FileOrderOpaque(50, 3);
  // Fifty bytes set in full are saved as 52, the last two being zero.
  addedFile.resize(52, 0);
  expected.emplace_back(added, addedFile);

  const IccFileView saved(ReadFileBytes(dir.File("edit.icc")));
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.sizeField, saved.bytes.size());
  ASSERT_EQ(saved.tags.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(saved.tags[i].signature, expected[i].first) << i;
    Bytes body = expected[i].second;
    body.resize(std::max<size_t>(body.size(), saved.tags[i].size), 0);  // rounded odd sizes
    EXPECT_EQ(saved.TagBytes(saved.tags[i]), body) << i;
  }

  ProfileRecord* reopened = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx, &location, &reopened, ORX_MODE_READ_ONLY), ORX_OK);
  // Read through the library the bodies come back in native order, equal to those that were set,
  // while the table above was compared in file order.
  EXPECT_EQ(ReadTag(ctx, reopened, grown), grownBody);
  EXPECT_EQ(ReadTag(ctx, reopened, shrunk), shrunkBody);
  OrxStatus status = 0;
  // Only the status matters here; the bytes returned for a tag that is not there are ignored.
  ReadTag(ctx, reopened, removed, &status);
  EXPECT_EQ(status, ORX_ERR_TAG_NOT_FOUND);
  ASSERT_EQ(ORX_CloseProfile(ctx, reopened), ORX_OK);
}

}  // namespace
}  // namespace orx::test
