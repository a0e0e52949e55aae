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
void Release8Wide(Context* context, Clut8WideBlock<N>* b) {
  Release(context, b->node);
  Release(context, b->product);
  Release(context, b->table);
}

template <unsigned N>
void Release8PerInput(Context* context, Clut8PerInputBlock<N>* b) {
  Release(context, b->table);
}

template <unsigned N>
void Release16PerInput(Context* context, Clut16PerInputBlock<N>* b) {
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

template <unsigned N>
ClutTableView View8Wide(const Clut8WideBlock<N>* b) {
  return {b->table, b->gridPoints, N, b->outputs, 8};
}

// Per-input blocks keep no single grid count: they answer 0 for it.
template <unsigned N>
ClutTableView View8PerInput(const Clut8PerInputBlock<N>* b) {
  return {b->table, 0, N, b->outputs, 8};
}

template <unsigned N>
ClutTableView View16PerInput(const Clut16PerInputBlock<N>* b) {
  return {b->table, 0, N, static_cast<uint16_t>(b->outputs), 16};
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
#define ORX_RELEASE_WIDE(n)                                       \
  case ClutFamily::k8In##n:                                       \
    Release8Wide(context, static_cast<Clut8WideBlock<n>*>(data)); \
    break;                                                        \
  case ClutFamily::k16In##n:                                      \
    Release16(context, static_cast<Clut16Block<n>*>(data));       \
    break;
      ORX_CLUT_WIDE_INPUTS(ORX_RELEASE_WIDE)
#undef ORX_RELEASE_WIDE
#define ORX_RELEASE_PER_INPUT(n)                                            \
  case ClutFamily::k8In##n##NonUniform:                                     \
    Release8PerInput(context, static_cast<Clut8PerInputBlock<n>*>(data));   \
    break;                                                                  \
  case ClutFamily::k16In##n##NonUniform:                                    \
    Release16PerInput(context, static_cast<Clut16PerInputBlock<n>*>(data)); \
    break;
      ORX_RELEASE_PER_INPUT(3)
      ORX_RELEASE_PER_INPUT(4)
      ORX_CLUT_WIDE_INPUTS(ORX_RELEASE_PER_INPUT)
#undef ORX_RELEASE_PER_INPUT
    case ClutFamily::k8In3Centred:
    case ClutFamily::k16In3Centred:
      ReleaseCentredClutStage(context, data);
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
#define ORX_VIEW_WIDE(n)                                                \
  case ClutFamily::k8In##n:                                             \
    return View8Wide(static_cast<const Clut8WideBlock<n>*>(stageData)); \
  case ClutFamily::k16In##n:                                            \
    return View16(static_cast<const Clut16Block<n>*>(stageData));
      ORX_CLUT_WIDE_INPUTS(ORX_VIEW_WIDE)
#undef ORX_VIEW_WIDE
#define ORX_VIEW_PER_INPUT(n)                                                   \
  case ClutFamily::k8In##n##NonUniform:                                         \
    return View8PerInput(static_cast<const Clut8PerInputBlock<n>*>(stageData)); \
  case ClutFamily::k16In##n##NonUniform:                                        \
    return View16PerInput(static_cast<const Clut16PerInputBlock<n>*>(stageData));
      ORX_VIEW_PER_INPUT(3)
      ORX_VIEW_PER_INPUT(4)
      ORX_CLUT_WIDE_INPUTS(ORX_VIEW_PER_INPUT)
#undef ORX_VIEW_PER_INPUT
    case ClutFamily::k8In3Centred:
    case ClutFamily::k16In3Centred:
      return ViewCentredClutStage(stageData);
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
