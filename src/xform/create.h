// Transform creation: the flag rules that a chain of mappings and its profiles' private
// information settle, and the creators' common path to ORX_CreateXform.
#ifndef ORX_XFORM_CREATE_H
#define ORX_XFORM_CREATE_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "xform/mapping.h"
#include "record/xform.h"

namespace orx {

// The caller's flags (kept to kXformCallerFlags) as the chain and the private information of
// its profiles leave them. 1680 without a context, 1230 for a count of 0 or above 10 or a null
// mapping, 1180 for flag 1 on a gamut check or without RGB or CMY ends, 1105 when the record
// buffer cannot be had; *flags is written only on success. A private record that cannot be
// read leaves the flags as the chain alone gives them.
OrxStatus SettleXformFlags(Context* context, const ProfileMapping* const* mappings,
                           uint16_t count, uint32_t* flags);

// How the creators hand their chain on: ORX_CreateXform, or a stand-in that a test uses to
// see the chain.
using XformChainCreator = OrxStatus (*)(Context* context, ProfileMapping* const* mappings,
                                        uint16_t count, XformRecord** out,
                                        ProgressCallback progress, void* userData,
                                        uint32_t flags);

OrxStatus CreateColorMatchingXform(XformChainCreator create, Context* context,
                                   ProfileLocation* source, ProfileLocation* destination,
                                   ProfileLocation* target, XformRecord** out,
                                   ProgressCallback progress, void* userData, uint32_t flags,
                                   uint16_t intent);
OrxStatus CreateGamutCheckingXform(XformChainCreator create, Context* context,
                                   ProfileLocation* source, ProfileLocation* destination,
                                   XformRecord** out, ProgressCallback progress, void* userData,
                                   uint32_t flags, uint16_t intent);
OrxStatus CreateColorMatchingXformFromHandles(XformChainCreator create, Context* context,
                                              ProfileRecord* source, ProfileRecord* destination,
                                              ProfileRecord* target, XformRecord** out,
                                              ProgressCallback progress, void* userData,
                                              uint32_t flags, uint16_t intent);
OrxStatus CreateGamutCheckingXformFromHandles(XformChainCreator create, Context* context,
                                              ProfileRecord* source, ProfileRecord* destination,
                                              XformRecord** out, ProgressCallback progress,
                                              void* userData, uint32_t flags, uint16_t intent);

// The direct-RGB shortcuts that a destination's private information allows. The pair form
// merges a chain of two (RGB to XYZ, then from XYZ) into its second mapping, freeing the
// first, and answers true; the destination form converts a lone mapping in place.
bool TryDirectRgbPair(Context* context, ProfileMapping** mappings, uint16_t* count);
bool TryDirectRgbDestination(Context* context, ProfileMapping* mapping);

}  // namespace orx

#endif  // ORX_XFORM_CREATE_H
