// The script properties of animation curves, channels and points (with the change
// serials they keep), and the curve table's asset look-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/accessor.h"
#include "core/value_array.h"
#include "sequence_fixture.h"
#include "support/builtin_call.h"
#include "vm/array_object.h"

namespace {

using kvtest::ErrorOf;
using kvtest::Num;

// Reads and writes the properties of curves, channels and points the way a script does, through
// the property objects found on their prototypes, then looks at the C++ fields behind them. A
// write is expected to raise a change serial, and on a channel to drop its samples, so that stale
// samples are not used. Lists are replaced as whole arrays whose entries are type-checked. The
// last test covers the look-ups by id and name in the curve and sequence tables.
class AnimCurvePropertiesTest : public seqtest::SequenceWorld {
 protected:
  // GetValue finds the property object, not the value; the value comes from calling through it
  // with the object as the instance. This function returns a value, so it cannot use ASSERT_TRUE,
  // and a missing property yields an unset result after the failed expectation.
  static RValue CurveGet(VXObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue* property = o->GetValue(gctest::FindSlot(name));
    EXPECT_TRUE(property && RValue_IsPropertyObject(property)) << name;
    RValue r;
    if (property) RValue_GetThroughProperty(&r, property, AsInstance(o), index);
    return r;
  }
  // Assigning to the property object runs its setter on the object. With the default index the
  // whole property is written, otherwise one element.
  static void CurveSet(VXObjectBase* o, const char* name, const RValue& v,
                       int32_t index = ARRAY_INDEX_NONE) {
    RValue* property = o->GetValue(gctest::FindSlot(name));
    ASSERT_TRUE(property && RValue_IsPropertyObject(property)) << name;
    RValue_Assign(property, &v, AsInstance(o), index);
  }
  // Builds a script array of object references in the given order. The array gets its full length
  // first because the entries are then filled in place.
  static RValue CurveObjects(std::vector<VXObjectBase*> objects) {
    RValue a;
    RValue_MakeArray(&a);
    Array_Resize(a.arr, int64_t(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i) {
      RValue* e = Array_Entry(a.arr, int32_t(i));
      e->obj = objects[i];
      e->kind = KIND_OBJECT;
    }
    return a;
  }
};

TEST_F(AnimCurvePropertiesTest, PrototypesAreNamedAndShared) {
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  CAnimCurveChannel* channel = Channel(kAnimCurveLinear, {{0, 0}}, 16, curve);
  EXPECT_STREQ(curve->prototype->className, "AnimationCurvePrototype");
  EXPECT_STREQ(channel->prototype->className, "AnimationCurveChannelPrototype");
  EXPECT_STREQ(channel->points[0]->prototype->className, "CurvePointPrototype");
  EXPECT_STREQ(channel->points[0]->className, "CurvePoint");
}

TEST_F(AnimCurvePropertiesTest, ChannelWritesResetTheSamplesAndMarkTheChannel) {
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  CAnimCurveChannel* channel = Channel(kAnimCurveCatmullRom, {{0, 0}, {1, 1}}, 16, curve);
  channel->BuildSamples(false, true, true);
  // Taken after the build, so the rise checked below comes from the property write and not from
  // building.
  const int32_t before = channel->changeSerial;
  CurveSet(channel, "type", RValue(7.0));
  EXPECT_EQ(channel->type, 7);
  // The write empties the samples at once, and the next build makes them for the new type.
  EXPECT_EQ(channel->sampleCount, 0);
  EXPECT_GT(channel->changeSerial, before);
  channel->BuildSamples(false, true, true);
  // Type 7 builds as linear: two samples for two points.
  EXPECT_EQ(channel->sampleCount, 2);
  EXPECT_NEAR(channel->Evaluate(0.5f), 0.5f, 1e-6);

  // A point's write marks it changed; the channel then rebuilds before its next use.
  CCurvePoint* p = channel->points[1];
  CurveSet(p, "value", RValue(3.0));
  EXPECT_EQ(Num(CurveGet(p, "value")), 3.0);
  EXPECT_TRUE(channel->NeedsRebuild());
  CurveSet(p, "posx", RValue(0.5));
  // The point's serial passing the channel's is the sign that the channel's samples are out of
  // date.
  EXPECT_GT(p->changeSerial, channel->changeSerial);
  // An index on a single-valued property is an error even when it is 0.
  EXPECT_EQ(ErrorOf([&] { CurveGet(p, "posx", 0); }),
            "trying to index a property which is not an array");
}

TEST_F(AnimCurvePropertiesTest, PointAndChannelListsAreReplacedInOrder) {
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  CAnimCurveChannel* channel = Channel(kAnimCurveLinear, {{0, 0}, {1, 1}}, 16, curve);
  CCurvePoint* a = channel->points[0];
  CCurvePoint* b = channel->points[1];
  CurveSet(channel, "points", CurveObjects({b, a}));
  ASSERT_EQ(channel->pointCount, 2);
  EXPECT_EQ(channel->points[0], b);
  EXPECT_EQ(channel->points[1], a);
  // The first entry is a valid point and the second a curve, so the message must name entry 1:
  // entries are counted from 0.
  EXPECT_EQ(ErrorOf([&] {
              CurveSet(channel, "points", CurveObjects({a, curve}));
            }),
            "Entry 1 in array passed to points property is not a point");
  // The list still has two points after the refused write, and index 2 is the first one past its
  // end.
  EXPECT_EQ(ErrorOf([&] { CurveGet(channel, "points", 2); }),
            "Trying to access entry 2 in an array with 2 elements");
  // An empty array is a valid list and removes the points, while a number leaves the list as it
  // was.
  CurveSet(channel, "points", CurveObjects({}));
  EXPECT_EQ(channel->pointCount, 0);
  CurveSet(channel, "points", RValue(1.0));  // not an array: ignored
  EXPECT_EQ(channel->pointCount, 0);

  auto* other = new CAnimCurveChannel();
  EXPECT_EQ(ErrorOf([&] { CurveSet(curve, "channels", CurveObjects({a})); }),
            "Entry 0 in array passed to channels property is not an animation curve channel");
  const int32_t before = curve->changeSerial;
  // The array puts the new channel in front of the existing one, and the curve's list must keep
  // that order.
  CurveSet(curve, "channels", CurveObjects({other, channel}));
  ASSERT_EQ(curve->channelCount, 2);
  EXPECT_EQ(curve->channels[0], other);
  EXPECT_GT(curve->changeSerial, before);
  // Channels can be replaced just as a whole list, so giving an index raises an error.
  EXPECT_EQ(ErrorOf([&] { CurveSet(curve, "channels", CurveObjects({}), 1); }),
            "Can't currently set an individual element of the channels property");
  // The new channel is reachable from the curve alone.
  GC_CollectAll();
  EXPECT_EQ(curve->channels[0], other);
  CurveSet(curve, "name", RValue("bounce"));
  EXPECT_EQ(kvtest::Str(CurveGet(curve, "name")), "bounce");
}

TEST_F(AnimCurvePropertiesTest, LookupsByIdAndName) {
  CAnimCurve* c0 = g_AnimCurveManager.NewCurve();
  CAnimCurve* c1 = g_AnimCurveManager.NewCurve();
  CAnimCurve* c2 = g_AnimCurveManager.NewCurve();
  c0->name = Text("ease");
  c1->name = Text("shared");
  c2->name = Text("shared");
  // Two curves share this name, and the lower index, 1, is the one found. The match is
  // case-sensitive.
  EXPECT_EQ(g_AnimCurveManager.FindIndexByName("shared"), 1);
  EXPECT_EQ(g_AnimCurveManager.FindIndexByName("Shared"), -1);
  EXPECT_TRUE(g_AnimCurveManager.Exists(2));
  EXPECT_FALSE(g_AnimCurveManager.Exists(3));
  EXPECT_FALSE(g_AnimCurveManager.Exists(-1));
  EXPECT_STREQ(g_AnimCurveManager.GetName(0), "ease");
  // An index outside the table gives a null name rather than an error.
  EXPECT_EQ(g_AnimCurveManager.GetName(9), nullptr);
  // Freeing curve 0 leaves its slot empty, so Exists must look at the slot and not just at the
  // range.
  g_AnimCurveManager.FreeCurve(c0);
  EXPECT_FALSE(g_AnimCurveManager.Exists(0));
  CSequence* s = g_SequenceManager.NewSequence();
  s->name = Text("intro");
  EXPECT_EQ(g_SequenceManager.FindIndexByName("intro"), s->id);
  EXPECT_EQ(g_SequenceManager.FindIndexByName("outro"), -1);
  EXPECT_STREQ(g_SequenceManager.GetName(s->id), "intro");
}

}  // namespace
