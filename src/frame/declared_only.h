// The table of the frame's declared-only operations, for the library's own checks.
#ifndef ORX_FRAME_DECLARED_ONLY_H
#define ORX_FRAME_DECLARED_ONLY_H

#include <cstddef>

#include "frame/library_api.h"

namespace orx {

struct DeclaredOnlyEntry {
  const char* name;
  OrxStatus (*underscoreForm)(Context*, ...);
  OrxStatus (*plainForm)(...);
};

extern const DeclaredOnlyEntry kFrameDeclaredOnly[];
extern const size_t kFrameDeclaredOnlyCount;

}  // namespace orx

#endif  // ORX_FRAME_DECLARED_ONLY_H
