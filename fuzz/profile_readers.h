// The readers the fuzz target asks of every profile it opens: every tag read once, then the
// private tags and their rebuilders, classification and the lookup-table, colorant and
// tone-curve loaders, tag texts, named colours, validation and the header readers.
#ifndef ORX_FUZZ_PROFILE_READERS_H
#define ORX_FUZZ_PROFILE_READERS_H

#include <cstdint>
#include <utility>
#include <vector>

#include "frame/context.h"
#include "profile/profile.h"

namespace orx::fuzz {

// Blocks above this are refused, so inputs that ask for huge tables meet the library's
// allocation failures rather than the fuzzer's memory limit.
constexpr uint32_t kLargestBlock = 64u << 20;

// What one read of each tag tells the readers that follow: which tags there are and the type
// each body begins with. Whole tags are converted once here, not again by every reader that
// only needs to know what to ask.
class TagTypes {
 public:
  // The header, the private information and the directory's tags: each signature read whole
  // at every size an entry gives it, and 8 bytes from inside it.
  void ReadAll(Context* context, ProfileRecord* profile);

  bool Has(uint32_t signature) const;
  // The body's first word, native; 0 for a tag absent or shorter than 4 bytes.
  uint32_t TypeOf(uint32_t signature) const;

 private:
  const std::pair<uint32_t, uint32_t>* Find(uint32_t signature) const;

  std::vector<std::pair<uint32_t, uint32_t>> types_;  // signature and type, by signature
};

// Reads what the profile holds; a profile that can be written is then written to and read
// again. Statuses are not judged: only crashes, reads out of bounds and leaks count.
void ExerciseProfileReaders(Context* context, ProfileRecord* profile, uint32_t mode,
                            const TagTypes& tags);

}  // namespace orx::fuzz

#endif  // ORX_FUZZ_PROFILE_READERS_H
