// The contents of a profile's lookup-table, tone-curve and white-point tags as plain numbers
// and tables of their own, for the element builders. Every table handed out is a block from
// the context's allocator owned by the caller; every tag body read is freed before return.
#ifndef ORX_XFORM_LUT_READERS_H
#define ORX_XFORM_LUT_READERS_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "profile/byte_view.h"
#include "profile/profile.h"
#include "xform/mapping.h"

namespace orx {

inline constexpr uint32_t kMaxSetCurves = 10;
inline constexpr uint32_t kCurveParams = 6;  // a to f of a 'para' curve

// One curve set of an 'mAB ' or 'mBA ' body: a table of 16-bit entries, channel after channel,
// or the gammas (and for 'para' curves the function types and parameters) of its curves.
struct LutCurveSet {
  uint16_t* table = nullptr;  // owned by whoever receives the set
  float gamma[kMaxSetCurves] = {};
  uint16_t curveType[kMaxSetCurves] = {};  // 'para' function types, 0 for 'curv' gammas
  float params[kMaxSetCurves][kCurveParams] = {};
  uint16_t entries = 0;
  uint16_t bytesPerEntry = 0;
  uint16_t count = 0;  // 0 for an absent set
};

// The type of the mapping's table tag: 'mft1', 'mft2', 'mAB ' or 'mBA '.
OrxStatus GetMappingTagType(Context* context, ProfileRecord* profile, MappingView view,
                            uint32_t* type);

// The input or output tables of the mapping's 'mft1' or 'mft2' tag. An 'mft1' input set that
// is the identity gives a null table.
OrxStatus ReadLutInputTables(Context* context, ProfileRecord* profile, MappingView view,
                             void** table, uint16_t* channels, uint32_t* entries,
                             uint16_t* bytesPerEntry);
OrxStatus ReadLutOutputTables(Context* context, ProfileRecord* profile, MappingView view,
                              void** table, uint16_t* channels, uint32_t* entries,
                              uint16_t* bytesPerEntry);

// The grid values of the mapping's table tag. An 'mAB ' or 'mBA ' without a grid succeeds
// and writes nothing; otherwise the outputs are written only on success.
OrxStatus ReadLutClut(Context* context, ProfileRecord* profile, MappingView view, void** table,
                      void** centreTable, uint16_t grid[10], uint16_t* inputs,
                      uint16_t* outputs, uint16_t* bytesPerValue);

// The grid values of an 'mft1' or 'mft2' tag into the caller's buffer; a null buffer asks for
// their size.
OrxStatus CopyLutClut(Context* context, ProfileRecord* profile, uint32_t signature,
                      void* buffer, uint32_t* size, uint16_t* bytesPerValue);

// The curve set at setOffset of a native 'mAB ' or 'mBA ' body, whose curves must lie in the
// `available` bytes from there. The low byte of count is the number of curves (at most 10).
OrxStatus ParseLutCurveSet(Context* context, ByteView body, uint32_t setOffset,
                           uint32_t available, uint16_t count, LutCurveSet* set);

// The matrix of an 'mAB ' or 'mBA ' body: nine s15Fixed16 terms in row order and three
// offsets; *present is false, and values untouched, when the body has none.
OrxStatus ReadLutMatrix(ByteView body, int32_t values[12], bool* present);

// count native 'curv' bodies, each viewed from its type word: gammas when none is a table,
// else one table of 16-bit entries of all of them (the gammas then untouched).
OrxStatus ParseCurvTriplet(Context* context, const ByteView curves[], uint8_t count,
                           uint16_t** table, float gammas[], uint16_t* entries,
                           uint16_t* bytesPerEntry);
// count native 'para' bodies: their g, function types and the parameters a to f they have.
OrxStatus ParseParaTriplet(const ByteView curves[], uint8_t count, float gammas[],
                           uint16_t types[], float params[][kCurveParams]);

// The three tone curves of a matrix/TRC profile, or the gray curve three times.
OrxStatus ReadTrcTriplet(Context* context, ProfileRecord* profile, uint16_t** table,
                         float gammas[3], uint16_t* entries, uint16_t* bytesPerEntry,
                         uint16_t types[3], float params[3][kCurveParams]);

OrxStatus ReadChadTag(Context* context, ProfileRecord* profile, float matrix[9]);
// Illuminant and surround XYZ in cd/m2.
OrxStatus ReadViewingConditionsTag(Context* context, ProfileRecord* profile,
                                   float illuminant[3], float surround[3]);
OrxStatus ReadLuminanceTag(Context* context, ProfileRecord* profile, float xyz[3]);

enum WhitePointMode : int32_t {
  kWhiteFromTag = -1,    // 'wtpt', else the header's illuminant
  kWhiteFromHeader = 0,  // the header's illuminant
};
// On the scale where a white's Y is about 100.
OrxStatus ReadMediaWhitePoint(Context* context, ProfileRecord* profile, float white[3],
                              int32_t mode);

}  // namespace orx

#endif  // ORX_XFORM_LUT_READERS_H
