// What a table stage's family tag decides: what its dispose frees and what its table view
// answers.
#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "frame/context.h"

namespace orx {

namespace {

template <unsigned N>
void Release8(Context* context, Clut8Block<N>* b) {
  Release(context, b->product);
  Release(context, b->table);
}

template <unsigned N>
void Release16(Context* context, Clut16Block<N>* b) {
  Release(context, b->node);
  Release(context, b->fraction);
  Release(context, b->table);
}

template <unsigned N>
ClutTableView View8(const Clut8Block<N>* b) {
  return {b->table, b->gridPoints, N, b->outputs, 8};
}

template <unsigned N>
ClutTableView View16(const Clut16Block<N>* b) {
  return {b->table, static_cast<uint16_t>(b->gridPoints), N, static_cast<uint16_t>(b->outputs), 16};
}

}  // namespace

void ReleaseClutStage(Context* context, void* data) {
  switch (static_cast<const ClutBlockHead*>(data)->family) {
    case ClutFamily::k8In1:
      Release8(context, static_cast<Clut8Block<1>*>(data));
      break;
    case ClutFamily::k8In3:
      Release8(context, static_cast<Clut8Block<3>*>(data));
      break;
    case ClutFamily::k8In4:
      Release8(context, static_cast<Clut8Block<4>*>(data));
      break;
    case ClutFamily::k16In1:
      Release16(context, static_cast<Clut16Block<1>*>(data));
      break;
    case ClutFamily::k16In3:
      Release16(context, static_cast<Clut16Block<3>*>(data));
      break;
    case ClutFamily::k16In4:
      Release16(context, static_cast<Clut16Block<4>*>(data));
      break;
  }
  Release(context, data);
}

// The code is not consulted: equal-grid and per-input-grid families share codes.
ClutTableView GetClutStageTable(const void* stageData, StageCode /*code*/) {
  if (stageData == nullptr) return {};
  switch (static_cast<const ClutBlockHead*>(stageData)->family) {
    case ClutFamily::k8In1:
      return View8(static_cast<const Clut8Block<1>*>(stageData));
    case ClutFamily::k8In3:
      return View8(static_cast<const Clut8Block<3>*>(stageData));
    case ClutFamily::k8In4:
      return View8(static_cast<const Clut8Block<4>*>(stageData));
    case ClutFamily::k16In1:
      return View16(static_cast<const Clut16Block<1>*>(stageData));
    case ClutFamily::k16In3:
      return View16(static_cast<const Clut16Block<3>*>(stageData));
    case ClutFamily::k16In4:
      return View16(static_cast<const Clut16Block<4>*>(stageData));
  }
  return {};
}

const uint16_t* GetClutLuminanceTable(const void* stageData, uint32_t* entries) {
  *entries = 0;
  if (stageData == nullptr) return nullptr;
  switch (static_cast<const ClutBlockHead*>(stageData)->family) {
    case ClutFamily::k8In1:
      *entries = 256;
      return static_cast<const Clut8Block<1>*>(stageData)->luminance;
    case ClutFamily::k16In1:
      *entries = 2048;
      return static_cast<const Clut16Block<1>*>(stageData)->luminance;
    default:
      return nullptr;
  }
}

}  // namespace orx
