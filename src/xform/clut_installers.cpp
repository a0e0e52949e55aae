// The lookup-table installers: one choice of table family for all five, then the parameter
// record of that family's form and the common install path.
#include <algorithm>

#include "clut/clut.h"
#include "stages/float_stages.h"
#include "stages/stage_params.h"
#include "xform/installers.h"

namespace orx {

namespace {

using C = StageCode;
using Form = ClutRecordForm;

// A kernel with its codes: every kernel of the family list, and the float path's two tables.
struct Kernel {
  StageCode code;
  StageCode code11;  // on the 11-bit path
  ClutStageFamily family;
};

#define ORX_KERNEL(kernel, family, prepare, dispose, form, records, code, code11) \
  constexpr Kernel k##kernel{                                                     \
      C::code, C::code11, {Prepare##prepare, Apply##kernel, Dispose##dispose, Form::form}};
ORX_CLUT_FAMILIES(ORX_CLUT_NO_ROW, ORX_KERNEL)
#undef ORX_KERNEL
constexpr Kernel kClutFloatIn3{
    C::kClutFloatIn3,
    C::kClutFloatIn3,
    {PrepareClutFloatIn3, ApplyClutFloatIn3, DisposeClutFloatIn3, Form::kFloat}};
constexpr Kernel kClutFloatIn4{
    C::kClutFloatIn4,
    C::kClutFloatIn4,
    {PrepareClutFloatIn4, ApplyClutFloatIn4, DisposeClutFloatIn4, Form::kFloat}};

// 5 to 10 inputs, by input count - 5.
#define ORX_WIDE(n, prefix, suffix) &k##prefix##n##suffix,
constexpr const Kernel* k8Wide[] = {ORX_CLUT_WIDE_INPUTS(ORX_WIDE, Clut8In, )};
constexpr const Kernel* k8WidePacked[] = {ORX_CLUT_WIDE_INPUTS(ORX_WIDE, Clut8In, Packed)};
constexpr const Kernel* k8WideNonUniform[] = {ORX_CLUT_WIDE_INPUTS(ORX_WIDE, Clut8In, NonUniform)};
constexpr const Kernel* k16Wide[] = {ORX_CLUT_WIDE_INPUTS(ORX_WIDE, Clut16In, )};
constexpr const Kernel* k16WideNonUniform[] = {
    ORX_CLUT_WIDE_INPUTS(ORX_WIDE, Clut16In, NonUniform)};
#undef ORX_WIDE

bool Wide(uint16_t inputs) { return inputs >= 5 && inputs <= 10; }
const Kernel& WideOf(const Kernel* const (&kernels)[6], uint16_t inputs) {
  return *kernels[inputs - 5];
}

ClutChoice Stage(const Kernel& k) { return {ORX_OK, false, k.code, &k.family}; }
ClutChoice Stage11(const Kernel& k) { return {ORX_OK, false, k.code11, &k.family}; }
ClutChoice Refusal(OrxStatus status, bool beforeIndex = false) {
  return {status, beforeIndex, C{}, nullptr};
}

bool EqualGrids(const ClutChoiceQuery& q) {
  if (q.inputs < 3) return true;
  const uint16_t n = std::min<uint16_t>(q.inputs, 10);
  return std::all_of(q.grid + 1, q.grid + n, [&](uint16_t g) { return g == q.grid[0]; });
}

ClutChoice Choose8NonUniform(const ClutChoiceQuery& q) {
  if (q.centreTable || HasFlag(q.flags, kXformCollapse) || HasFlag(q.flags, kXformFloat)) {
    return Refusal(ORX_ERR_UNSUPPORTED_VARIANT, true);
  }
  if (q.inputs == 3) return Stage(kClut8In3NonUniform);
  if (q.inputs == 4) return Stage(kClut8In4NonUniform);
  if (Wide(q.inputs)) return Stage(WideOf(k8WideNonUniform, q.inputs));
  return Refusal(ORX_ERR_UNSUPPORTED_VARIANT);
}

// Both the 16-bit and the 11-bit installers: the per-input families have one code each.
ClutChoice Choose16NonUniform(const ClutChoiceQuery& q) {
  if (q.centreTable || HasFlag(q.flags, kXformFloat)) {
    return Refusal(ORX_ERR_UNSUPPORTED_VARIANT, true);
  }
  if (q.inputs == 3) return Stage(kClut16In3NonUniform);
  if (q.inputs == 4) return Stage(kClut16In4NonUniform);
  if (Wide(q.inputs)) return Stage(WideOf(k16WideNonUniform, q.inputs));
  return Refusal(ORX_ERR_UNSUPPORTED_VARIANT);
}

// The special 3-input, 3-output kernels, and of them the MMX ones.
bool SpecialAllowed(const ClutChoiceQuery& q) { return q.specialKernelsForbidden == 0; }
bool MmxAllowed(const ClutChoiceQuery& q) { return q.mmx != 0 && q.mmxAllowed != 0; }

// Packed records serve only the collapse, which passes no centre table.
ClutChoice Choose8Packed(const ClutChoiceQuery& q) {
  if (HasFlag(q.flags, kXformFloat)) return Refusal(ORX_ERR_UNSUPPORTED_VARIANT);
  if (q.inputs == 4) return Stage(kClut8In4Packed);
  if (q.inputs == 1) return Stage(kClut8In1Packed);
  if (Wide(q.inputs)) return Stage(WideOf(k8WidePacked, q.inputs));
  if (HasFlag(q.flags, kXformDenseGrid)) return Stage(kClut8In3Packed);
  // The three-output packed kernels shift by 4, the shift of a 17-point grid.
  if (q.outputs == 3 && SpecialAllowed(q) && q.grid[0] == 17) {
    if (MmxAllowed(q)) return Stage(kClut8In3Out3PackedMmx);
    return Stage(kClut8In3Out3Packed);
  }
  return Stage(kClut8In3Packed);
}

ClutChoice Choose8(const ClutChoiceQuery& q) {
  if (!EqualGrids(q)) return Choose8NonUniform(q);
  const bool floatPath = HasFlag(q.flags, kXformFloat);
  if (q.centreTable) {
    if (q.inputs == 1 || q.inputs >= 4 || floatPath) return Refusal(ORX_ERR_UNSUPPORTED_VARIANT);
    return Stage(kClut8In3Centred);
  }
  if (HasFlag(q.flags, kXformCollapse)) return Choose8Packed(q);
  if (q.inputs == 4) return Stage(floatPath ? kClutFloatIn4 : kClut8In4);
  if (q.inputs == 1) {
    return floatPath ? Refusal(ORX_ERR_UNSUPPORTED_VARIANT) : Stage(kClut8In1);
  }
  if (Wide(q.inputs)) {
    if (floatPath) return Refusal(ORX_ERR_UNSUPPORTED_VARIANT);
    return Stage(WideOf(k8Wide, q.inputs));
  }
  if (floatPath) {
    // The float table reads g^3 nodes whatever the element holds, so only a 3-input table
    // may reach it; other counts get the answer every integer family gives them.
    if (q.inputs != 3) return Refusal(ORX_ERR_NOT_SUPPORTED);
    if (q.outputs <= 4) return Stage(kClutFloatIn3);
    return Refusal(ORX_ERR_UNSUPPORTED_VARIANT);
  }
  const uint16_t g = q.grid[0];
  if (g >= 9 && g <= 33 && q.outputs == 3 && SpecialAllowed(q)) {
    if (MmxAllowed(q)) return Stage(kClut8In3Out3Mmx);
    return Stage(kClut8In3Out3);
  }
  return Stage(kClut8In3);
}

ClutChoice Choose16(const ClutChoiceQuery& q) {
  if (!EqualGrids(q)) return Choose16NonUniform(q);
  if (q.centreTable || HasFlag(q.flags, kXformCollapse) || HasFlag(q.flags, kXformFloat)) {
    return Refusal(ORX_ERR_UNSUPPORTED_VARIANT);
  }
  if (q.inputs == 1) return Stage(kClut16In1);
  if (q.inputs == 4) return Stage(kClut16In4);
  if (Wide(q.inputs)) return Stage(WideOf(k16Wide, q.inputs));
  return Stage(kClut16In3);
}

ClutChoice Choose11(const ClutChoiceQuery& q) {
  if (!EqualGrids(q)) return Choose16NonUniform(q);
  if (HasFlag(q.flags, kXformFloat)) return Refusal(ORX_ERR_UNSUPPORTED_VARIANT, true);
  if (q.centreTable) {
    if (q.inputs == 1 || q.inputs >= 4) return Refusal(ORX_ERR_UNSUPPORTED_VARIANT);
    return Stage11(kClut16In3Centred);
  }
  if (q.inputs == 4) return Stage11(kClut16In4);
  if (q.inputs == 1) return Stage11(kClut16In1);
  if (Wide(q.inputs)) return Stage11(WideOf(k16Wide, q.inputs));
  return Stage11(kClut16In3);
}

// Halvings that bring g - 1 down to 1: k for g = 2^k + 1.
uint32_t GridLog2(uint16_t g) {
  uint32_t k = 0;
  for (uint32_t v = g > 0 ? g - 1u : 0u; v > 1; v >>= 1) ++k;
  return k;
}

// The record of the chosen family's form, built from the payload and prepared into slot
// *index.
OrxStatus PrepareChosen(Context* context, const ClutPayload& p, int32_t* index,
                        XformRecord* transform, const ClutChoice& choice) {
  const ClutStageFamily& f = *choice.family;
  const auto install = [&](const void* params) {
    return PrepareAndInstallStage(context, transform, index, choice.code, f.prepare, params,
                                  f.apply, f.dispose);
  };
  switch (f.form) {
    case Form::kEqual8:
    case Form::kEqual16: {
      const bool eight = f.form == Form::kEqual8;
      const ClutStageParams params{p.inputs,
                                   eight ? uint16_t{8} : p.inputBits,
                                   p.outputs,
                                   eight ? uint16_t{8} : p.outputBits,
                                   p.grid[0],
                                   p.table,
                                   eight ? nullptr : p.centreTable};
      return install(&params);
    }
    case Form::kCentred8: {
      ClutStageParamsCentred params{};
      params.inputs = p.inputs;
      params.inputBits = 8;
      params.outputs = p.outputs;
      params.outputBits = 8;
      params.gridLog2 = params.gridLog2Again = GridLog2(p.grid[0]);
      params.table = p.table;
      params.centreTable = p.centreTable;
      return install(&params);
    }
    case Form::kFloat: {
      const ClutFloatParams params{static_cast<uint8_t*>(p.table), p.grid[0], p.outputs};
      return install(&params);
    }
    case Form::kPerInput8:
    case Form::kPerInput16: {
      const bool eight = f.form == Form::kPerInput8;
      ClutStageParamsNonUniform params{};
      params.inputs = p.inputs;
      params.inputBits = eight ? uint16_t{8} : p.inputBits;
      params.outputs = p.outputs;
      params.outputBits = eight ? uint16_t{8} : p.outputBits;
      std::copy_n(p.grid, p.inputs < 5 ? 4 : std::min<uint16_t>(p.inputs, 10), params.gridPoints);
      params.table = p.table;
      return install(&params);
    }
  }
  return ORX_ERR_UNSUPPORTED_VARIANT;
}

OrxStatus InstallClut(Context* context, const ClutPayload* payload, int32_t* index,
                      XformRecord* transform, uint32_t flags, ClutInstaller installer) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  ClutChoiceQuery query{};
  query.installer = installer;
  query.inputs = payload->inputs;
  query.outputs = payload->outputs;
  query.grid = payload->grid;
  query.centreTable = payload->centreTable != nullptr;
  query.flags = flags;
  query.mmxAllowed = context->mmxAllowed;
  query.specialKernelsForbidden = context->specialKernelsForbidden;
  query.mmx = installer == ClutInstaller::k8 ? DetectMmx() : 0;
  const ClutChoice choice = ChooseClutStage(query);
  if (choice.status != ORX_OK && choice.beforeIndex) return choice.status;
  if (*index < 0 || *index >= kMaxStages) return ORX_ERR_LIST_FULL;
  if (transform == nullptr) return ORX_ERR_MISSING_DATA;
  if (choice.status != ORX_OK) return choice.status;
  return PrepareChosen(context, *payload, index, transform, choice);
}

}  // namespace

ClutChoice ChooseClutStage(const ClutChoiceQuery& query) {
  switch (query.installer) {
    case ClutInstaller::k8:
      return Choose8(query);
    case ClutInstaller::k8NonUniform:
      return Choose8NonUniform(query);
    case ClutInstaller::k16:
      return Choose16(query);
    case ClutInstaller::k16NonUniform:
      return Choose16NonUniform(query);
    case ClutInstaller::k11:
      return Choose11(query);
  }
  return Refusal(ORX_ERR_UNSUPPORTED_VARIANT);
}

OrxStatus AddClut8Stage(Context* context, const ClutPayload* payload, int32_t* index,
                        XformRecord* transform, uint32_t flags) {
  return InstallClut(context, payload, index, transform, flags, ClutInstaller::k8);
}

OrxStatus AddClut8NonUniformStage(Context* context, const ClutPayload* payload, int32_t* index,
                                  XformRecord* transform, uint32_t flags) {
  return InstallClut(context, payload, index, transform, flags, ClutInstaller::k8NonUniform);
}

OrxStatus AddClut16Stage(Context* context, const ClutPayload* payload, int32_t* index,
                         XformRecord* transform, uint32_t flags) {
  return InstallClut(context, payload, index, transform, flags, ClutInstaller::k16);
}

OrxStatus AddClut16NonUniformStage(Context* context, const ClutPayload* payload, int32_t* index,
                                   XformRecord* transform, uint32_t flags) {
  return InstallClut(context, payload, index, transform, flags, ClutInstaller::k16NonUniform);
}

OrxStatus AddClutStage11(Context* context, const ClutPayload* payload, int32_t* index,
                         XformRecord* transform, uint32_t flags) {
  return InstallClut(context, payload, index, transform, flags, ClutInstaller::k11);
}

}  // namespace orx
