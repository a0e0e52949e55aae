// What a table stage's family tag decides: what its dispose frees, what its table view
// answers, and the one dispose of every family.
#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "frame/context.h"

namespace orx {

namespace {

template <typename... Table>
void ReleaseAll(Context* context, Table*... tables) {
  (Release(context, tables), ...);
}

// What each block owns besides itself.
template <unsigned N>
void ReleaseOwned(Context* context, Clut8Block<N>& b) {
  ReleaseAll(context, b.product, b.table);
}
template <unsigned N>
void ReleaseOwned(Context* context, Clut16Block<N>& b) {
  ReleaseAll(context, b.node, b.fraction, b.table);
}
template <unsigned N>
void ReleaseOwned(Context* context, Clut8WideBlock<N>& b) {
  ReleaseAll(context, b.node, b.product, b.table);
}
template <unsigned N>
void ReleaseOwned(Context* context, Clut8PerInputBlock<N>& b) {
  ReleaseAll(context, b.table);
}
template <unsigned N>
void ReleaseOwned(Context* context, Clut16PerInputBlock<N>& b) {
  ReleaseAll(context, b.node, b.fraction, b.table);
}
void ReleaseOwned(Context* context, Clut16CentredBlock& b) {
  ReleaseAll(context, b.table, b.centre, b.split);
}
void ReleaseOwned(Context* context, Clut8CentredBlock& b) {
  ReleaseAll(context, b.table, b.centre, b.region, b.product);
}

// The one dispose: what the block owns by its family tag, then the block. `noBlock` is the
// family's answer for a null block.
OrxStatus DisposeClutStage(Context* context, void* data, OrxStatus noBlock) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return noBlock;
  VisitClutBlock(data, false, [context](auto& b, const ClutFamilyRow&) {
    ReleaseOwned(context, b);
    return true;
  });
  Release(context, data);
  return ORX_OK;
}

}  // namespace

#define ORX_CLUT_DISPOSE(family, tag, inputs, grid, Block, noBlock) \
  OrxStatus Dispose##family(Context* context, void* data) {         \
    return DisposeClutStage(context, data, noBlock);                \
  }
ORX_CLUT_FAMILIES(ORX_CLUT_DISPOSE, ORX_CLUT_NO_ROW)
#undef ORX_CLUT_DISPOSE

// The code is not consulted: equal-grid and per-input-grid families share codes.
ClutTableView GetClutStageTable(const void* stageData, StageCode /*code*/) {
  if (stageData == nullptr) return {};
  return VisitClutBlock(stageData, ClutTableView{}, [](const auto& b, const ClutFamilyRow& row) {
    uint16_t grid = 0;  // per-input blocks keep no single count
    if constexpr (requires { b.gridPoints; }) grid = static_cast<uint16_t>(b.gridPoints);
    return ClutTableView{b.table, grid, row.inputs, static_cast<uint16_t>(b.outputs),
                         static_cast<uint16_t>(8 * sizeof(*b.table))};
  });
}

const uint16_t* GetClutLuminanceTable(const void* stageData, uint32_t* entries) {
  *entries = 0;
  if (stageData == nullptr) return nullptr;
  const uint16_t* none = nullptr;
  return VisitClutBlock(stageData, none, [entries](const auto& b, const ClutFamilyRow& row) {
    if constexpr (requires { b.luminance; }) {
      // Only the one-input blocks fill theirs.
      if (row.inputs == 1) {
        *entries = static_cast<uint32_t>(std::size(b.luminance));
        return static_cast<const uint16_t*>(b.luminance);
      }
    }
    return static_cast<const uint16_t*>(nullptr);
  });
}

}  // namespace orx
