// The element list: release of element tables and the conversion-element appenders.
#include "xform/element_list.h"

#include <gtest/gtest.h>

#include "frame/context.h"
#include "support/test_alloc.h"

using namespace orx;
using orx::test::TestContext;

namespace {

// Checks which tables FreeElementData releases, from which index on, and what the conversion
// appenders write or leave alone. ListHolder supplies a context and a zeroed list: ctx is declared
// first because list is allocated from it, and the destructor releases the list block but none of
// the tables, so a test has to see to those itself. The release tests hang small blocks on
// elements, then read the context's live-block count or ask the allocator about single blocks.
struct ListHolder {
  TestContext ctx;
  ElementList* list = static_cast<ElementList*>(AllocateZeroed(ctx, sizeof(ElementList)));
  ~ListHolder() { Release(ctx, list); }
  void* Table() { return Allocate(ctx, 32); }
};

}  // namespace

TEST(ElementList, FreeElementDataReleasesOwnedTablesByType) {
  // Every type that owns tables, the gamut-check matrix (22) included; types that own
  // nothing keep whatever their payload bytes hold.
  ListHolder h;
  ElementList& l = *h.list;
  auto add = [&](ElementType type) -> MappingElement& {
    // The mark is set before count moves on, as both refer to the same slot; without it the
    // release would skip the element.
    l.active[l.count] = kElementActive;
    MappingElement& e = l.elements[l.count++];
    e.type = type;
    return e;
  };
  // Index order for the checks below: 0 and 1 matrices, 2 and 3 lookup tables, 4 to 6 curve
  // tables, 7 and 8 UCR, 9 parametric.
  add(ElementType::kMatrix).payload.matrix.curveTable = static_cast<uint16_t*>(h.Table());
  add(ElementType::kMatrixGamut).payload.matrix.curveTable = static_cast<uint16_t*>(h.Table());
  for (ElementType t : {ElementType::kClut8, ElementType::kClut16}) {
    MappingElement& e = add(t);
    e.payload.clut.table = h.Table();
    e.payload.clut.centreTable = h.Table();
  }
  for (ElementType t : {ElementType::kCurveTables, ElementType::kCurvesSkipNeutral,
                        ElementType::kCurveTablesBits}) {
    add(t).payload.curves.table = h.Table();
  }
  {
    MappingElement& e = add(ElementType::kUcrByTables);
    for (uint8_t*& t : e.payload.ucr.tables) t = static_cast<uint8_t*>(h.Table());
  }
  add(ElementType::kUcrByBlack);  // null tables
  MappingElement& parametric = add(ElementType::kParametricCurves);
  // Parametric curves own nothing, so this value has to survive the release.
  parametric.payload.parametric.gamma[0] = 2.2f;
  // By owner: 2 tables from matrices, 4 from lookup tables, 3 from curve tables and 4 from UCR.
  ASSERT_EQ(h.ctx.liveBlocks(), 14u);  // the list and 13 tables

  FreeElementData(h.ctx, h.list, 0);
  EXPECT_EQ(h.ctx.liveBlocks(), 1u);
  EXPECT_EQ(l.elements[0].payload.matrix.curveTable, nullptr);
  EXPECT_EQ(l.elements[1].payload.matrix.curveTable, nullptr);
  EXPECT_EQ(l.elements[2].payload.clut.centreTable, nullptr);
  EXPECT_EQ(l.elements[6].payload.curves.table, nullptr);
  EXPECT_EQ(l.elements[7].payload.ucr.tables[3], nullptr);
  EXPECT_EQ(parametric.payload.parametric.gamma[0], 2.2f);
  FreeElementData(h.ctx, h.list, 0);  // nothing left to free, nothing freed twice
  EXPECT_EQ(h.ctx.liveBlocks(), 1u);
}

TEST(ElementList, FreeElementDataSkipsDroppedAndEarlierElements) {
  ListHolder h;
  ElementList& l = *h.list;
  void* tables[4];
  for (int i = 0; i < 4; ++i) {
    tables[i] = h.Table();
    l.elements[i].type = ElementType::kCurveTables;
    l.elements[i].payload.curves.table = tables[i];
    l.active[i] = kElementActive;
  }
  l.count = 3;  // element 3 lies past the count
  l.active[1] = kElementDropped;
  FreeElementData(h.ctx, h.list, 3);  // at the count: nothing
  FreeElementData(h.ctx, h.list, 9);
  FreeElementData(nullptr, h.list, 0);
  FreeElementData(h.ctx, nullptr, 0);
  // The list and its four tables: neither a start at or past the count nor a null context or list
  // frees anything.
  EXPECT_EQ(h.ctx.liveBlocks(), 5u);
  FreeElementData(h.ctx, h.list, 2);  // from a failing compile's index on
  EXPECT_FALSE(h.ctx.allocator().IsLive(tables[2]));
  EXPECT_TRUE(h.ctx.allocator().IsLive(tables[0]));
  // Passes element 2 again, whose pointer the earlier call cleared, and frees element 0.
  FreeElementData(h.ctx, h.list, 0);
  EXPECT_FALSE(h.ctx.allocator().IsLive(tables[0]));
  EXPECT_TRUE(h.ctx.allocator().IsLive(tables[1]));  // dropped: its dropper releases it
  EXPECT_TRUE(h.ctx.allocator().IsLive(tables[3]));
  Release(h.ctx, tables[1]);
  Release(h.ctx, tables[3]);
}

TEST(ElementList, ConversionAppenders) {
  ListHolder h;
  ElementList& l = *h.list;
  const float white[3] = {96.42f, 100.0f, 82.49f};
  struct Appender {
    // The two appenders with this signature take the bare element array, the white as three floats
    // and a count that they read and advance.
    OrxStatus (*append)(MappingElement*, float, float, float, int32_t*);
    ElementType type;
    uint16_t inBits, outBits;
  };
  const Appender appenders[] = {{&AppendXyzToLabNormElement, ElementType::kXyzToLabNorm, 11, 8},
                                {&AppendLabToXyzNormElement, ElementType::kLabToXyzNorm, 8, 11}};
  for (const Appender& a : appenders) {
    // The list holds 35 elements, so index 34 is the last slot: the first append fills it and the
    // second meets a full list.
    int32_t count = 34;
    ASSERT_EQ(a.append(l.elements, white[0], white[1], white[2], &count), ORX_OK);
    EXPECT_EQ(count, 35);
    const MappingElement& e = l.elements[34];
    EXPECT_EQ(e.type, a.type);
    EXPECT_EQ(e.payload.whitePoint.white[2], 82.49f);
    EXPECT_EQ(e.payload.whitePoint.inputBits, a.inBits);
    EXPECT_EQ(e.payload.whitePoint.outputBits, a.outBits);
    // Another type written into the slot shows that a refused append changes neither the element
    // nor the count.
    l.elements[34].type = ElementType::kRgbToHls;
    EXPECT_EQ(a.append(l.elements, 1, 2, 3, &count), ORX_ERR_LIST_FULL);
    EXPECT_EQ(count, 35);
    EXPECT_EQ(l.elements[34].type, ElementType::kRgbToHls);
  }
  // This appender takes the whole list but advances the index alone. The element is written at 3
  // while count stays 0 and active[3] keeps its zero, so the caller has to count and mark it.
  int32_t index = 3;
  ASSERT_EQ(AppendXyzToLabElement(h.list, white, &index), ORX_OK);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(l.elements[3].type, ElementType::kXyzToLab);
  EXPECT_EQ(l.elements[3].payload.whitePoint.inputBits, 11);
  EXPECT_EQ(l.elements[3].payload.whitePoint.outputBits, 8);
  EXPECT_EQ(l.count, 0);  // neither counted nor marked
  EXPECT_EQ(l.active[3], kElementDropped);
  index = 35;
  EXPECT_EQ(AppendXyzToLabElement(h.list, white, &index), ORX_ERR_LIST_FULL);
  EXPECT_EQ(index, 35);
}
