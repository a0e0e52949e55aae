// What the two generators share: the ownership of their element list and transform, and the
// element-by-element writing of the procedure path.
#include "export/ps2.h"
#include "xform/compile.h"

namespace orx {

PsListOwner::~PsListOwner() {
  if (list == nullptr) return;
  FreeElementData(context, list, first);
  Release(context, list);
}

OrxStatus CompilePSList(Context* context, PsListOwner* owner, uint32_t flags,
                        PsCompiled* compiled) {
  if (owner->list == nullptr) return ORX_ERR_MISSING_DATA;
  int32_t last = 0;
  XformRecord* transform = nullptr;
  OrxStatus status =
      CompileElementList8(context, owner->list, &transform, nullptr, nullptr, flags, &last);
  if (status == ORX_OK) {
    status = CompileElementList11(context, owner->list, &transform, nullptr, nullptr, flags, &last);
  }
  // The stages own the tables of the elements compiled so far, whatever the outcome.
  owner->first = last;
  compiled->transform = transform;
  if (status != ORX_OK) return status;
  if (transform == nullptr) return ORX_ERR_MISSING_DATA;
  if (transform->cost < kMinCollapseCost) return ORX_ERR_TOO_SIMPLE;
  return ORX_OK;
}

OrxStatus WritePSElementPieces(Context* context, const ElementList* list, PsPieceList* pieces,
                               uint32_t* entries, uint32_t target) {
  const int32_t count = list->count < kMaxElements ? list->count : kMaxElements;
  for (int32_t i = 0; i < count; ++i) {
    if (list->active[i] == kElementDropped) continue;
    PsPiece piece;
    OrxStatus status = WritePSElement(context, &list->elements[i], &piece, entries, target);
    if (status != ORX_OK) return status;
    status = pieces->Add(piece);
    if (status != ORX_OK) return status;
  }
  return ORX_OK;
}

}  // namespace orx
