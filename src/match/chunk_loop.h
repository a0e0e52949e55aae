// The chunk loop that the colour-list and pixmap engines share: the chunk capacity, the
// buffers, and running a chunk of working records through the transform's stages (with the
// float path's copies, repeat skipping or the neutral-axis split around them).
#ifndef ORX_MATCH_CHUNK_LOOP_H
#define ORX_MATCH_CHUNK_LOOP_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "record/xform.h"

namespace orx {

struct ChunkPlan {
  bool wide;          // ten-slot room: an end or the chain has 5 or more channels
  bool floatPath;     // flag 4
  uint32_t capacity;  // pixels per chunk before an engine lowers it to its count
  bool repeatSkipping;
  bool neutralSplit;
};

// neutralFlag is the flag that puts the split in force: 0x1000 for colour lists, 0x2000 for
// pixmaps. Repeat skipping gives way to a nested transform on neutral-axis spaces, tested on
// the transform's own spaces (a float colour array splits as an integer one does). Neither
// runs on the float path.
ChunkPlan PlanChunks(const XformRecord& transform, bool check, uint32_t neutralFlag);

// Owns a chunk's buffers and runs the stages over them.
class ChunkRunner {
 public:
  ChunkRunner(Context* context, XformRecord* transform, const ChunkPlan& plan, uint32_t mode,
              bool wideInput, bool wideOutput);
  // Allocates the zero-filled buffers for capacity pixels (1105 on failure) and, with repeat
  // skipping, starts the transform's repeat record with compaction on.
  OrxStatus Allocate(uint32_t capacity);
  // The working records that the transfers fill and empty.
  void* records() const { return work_.get(); }
  // Runs n records through every stage; statuses are dropped.
  void Run(uint16_t n);

 private:
  void RunSplit(uint16_t n);
  void RunCompacted(uint16_t n);

  Context* context_;
  XformRecord* transform_;
  ChunkPlan plan_;
  bool wideInput_;
  bool wideOutput_;
  uint16_t slotLimit_;
  ContextBlock work_;
  ContextBlock neutralFlags_;
  ContextBlock neutralMain_;
  ContextBlock neutralSide_;
  ContextBlock repeatFlags_;
  ContextBlock compact_;
  ContextBlock floats_;
};

// Every stage of the transform in order on buffer; statuses are dropped.
void ApplyStages(Context* context, XformRecord* transform, void* buffer, uint16_t count);

}  // namespace orx

#endif  // ORX_MATCH_CHUNK_LOOP_H
