// The fuzz target's context and file callbacks: the input is the one file to read, under one
// name, and saves go to one file held in memory, under another, that can be read back.
#ifndef ORX_FUZZ_MEMORY_FILES_H
#define ORX_FUZZ_MEMORY_FILES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/library_api.h"

namespace orx::fuzz {

inline constexpr char kInputName[] = "input.icc";
inline constexpr char kSavedName[] = "saved.icc";

// The context, made once: memory callbacks that refuse blocks above kLargestBlock, the file
// callbacks, and a colour directory of the process's own under /tmp for template profiles'
// placeholders.
Context* FuzzContext();

// The input the next reads of kInputName see; the saved file is forgotten.
void SetInput(const uint8_t* data, size_t size);

// What the last save to kSavedName wrote, or null when nothing is there.
const std::vector<uint8_t>* SavedFile();

// A location of the given file kind naming `name`.
ProfileLocation FileLocation(const char* name, uint32_t kind = ORX_LOCATION_FILE);

}  // namespace orx::fuzz

#endif  // ORX_FUZZ_MEMORY_FILES_H
