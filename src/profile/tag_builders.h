// Internal services of saving and of template profiles: the search for identical tag data
// that lets a saved file store equal tags once, the builders of the few tag bodies the
// library writes itself, and the template builder.
#ifndef ORX_PROFILE_TAG_BUILDERS_H
#define ORX_PROFILE_TAG_BUILDERS_H

#include <cstdint>

#include "profile/profile.h"

namespace orx {

// Compares entry i with every entry before it in table order; the first one of the same size
// whose bytes are equal is reported through j with -1 (two tags of size 0 are identical).
// Otherwise 0 with j = 0. Every entry up to i must lie inside the data buffer.
int32_t FindIdenticalTagData(const uint8_t* data, const TagEntry* entries, uint32_t i, uint32_t* j);

// Tag bodies in native order, allocated through the context (the caller frees them); null
// without a context or when the allocation fails.
// 'XYZ ': n XYZ values as s15Fixed16, each (value x 65536 + 0.5) truncated toward zero.
uint8_t* BuildXyzTag(Context* context, const float* values, uint32_t n, uint32_t* size);
// 'curv' with n entries; 16 bytes for n of 0 or 1.
uint8_t* BuildCurveTag(Context* context, const uint16_t* entries, uint32_t n, uint32_t* size);
// 'desc' from an ASCII text: 90 + 3n bytes for n = length + 1 (91 for an empty or null text).
uint8_t* BuildTextDescriptionTag(Context* context, const char* text, uint32_t* size);

// The colorants and gamma a template starts with.
enum class ColorantSet { kTemplate, kMonitor };

// A read-write template under a fresh temporary name in the system colour directory: the
// header of a version 2.1 profile of this library and its copyright and description tags;
// besides class 'link', the colorants, curves and white point of the set.
OrxStatus BuildTemplateProfile(Context* context, uint32_t deviceClass, uint32_t colorSpace,
                               ProfileRecord** out, ColorantSet set);

}  // namespace orx

#endif  // ORX_PROFILE_TAG_BUILDERS_H
