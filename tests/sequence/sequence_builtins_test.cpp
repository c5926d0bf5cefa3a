// The sequence and animation-curve built-ins called through the built-in table: look-ups,
// property setters, track and keyframe reading, curve channels and their errors.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "assets/resource_builtins.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "sequence/sequence_module.h"
#include "sequence_fixture.h"
#include "support/builtin_call.h"
#include "vm/function_registry.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::ErrorOf;
using kvtest::Num;

// These tests call the built-ins by name through CallBuiltin and check either the returned value
// or the error text that ErrorOf hands back. Sequences, tracks and curves are made directly with
// the managers and factory functions, then passed in as object values or as numeric ids. SetUp
// turns the newer runtime on before it registers anything, because registration adds no functions
// while that flag is off. TearDown puts the flag back, since it is a global that outlives the
// test.
class SequenceBuiltinsTest : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    saved_ = g_NewerRuntime;
    g_NewerRuntime = true;
    kvtest::EnsureBuiltins("sequence_create", Sequence_RegisterBuiltins);
    // The look-ups by index and name run through the asset support hooks.
    Fill(g_ResourceSupportHooks.SequenceByName, [](const char* name) -> VXObjectBase* {
      return g_SequenceManager.FindSequenceByName(name);
    });
    Fill(g_ResourceSupportHooks.SequenceByIndex,
         [](int32_t id) -> VXObjectBase* { return g_SequenceManager.GetSequence(id); });
    Fill(g_ResourceSupportHooks.AnimCurveById,
         [](int32_t id) -> VXObjectBase* { return g_AnimCurveManager.GetCurve(id); });
  }
  void TearDown() override {
    g_NewerRuntime = saved_;
    SequenceWorld::TearDown();
  }
  // The value holds the caller's own pointer, so a built-in given Obj(s) works on the very object
  // the test goes on to inspect.
  static RValue Obj(VXObjectBase* o) {
    RValue v;
    v.obj = o;
    v.flags = 0;
    v.kind = KIND_OBJECT;
    return v;
  }
  bool saved_ = false;
};

TEST_F(SequenceBuiltinsTest, SettersClampAndGettersAnswerMinusOneForMissing) {
  CSequence* s = g_SequenceManager.NewSequence();
  CallBuiltin("sequence_fps", {Obj(s), RValue(-1.0)});
  EXPECT_EQ(s->playbackSpeed, 0.0f);
  CallBuiltin("sequence_length", {Obj(s), RValue(-4.0)});
  EXPECT_EQ(s->length, 0.0f);
  // The fraction is dropped, not rounded: 12.7 gives 12, where rounding would give 13.
  CallBuiltin("sequence_length", {Obj(s), RValue(12.7)});
  EXPECT_EQ(s->length, 12.0f);
  // The setters above were given the object; here its id must lead to the same sequence.
  EXPECT_EQ(Num(CallBuiltin("sequence_get_length", {RValue(double(s->id))})), 12.0);
  // No sequence has id 999, and a getter answers -1 for that instead of raising an error.
  EXPECT_EQ(Num(CallBuiltin("sequence_get_fps", {RValue(999.0)})), -1.0);
  // A new sequence has no name, which reads as an empty string.
  EXPECT_EQ(kvtest::Str(CallBuiltin("sequence_get_name", {Obj(s)})), "");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("sequence_fps", {RValue(0.0)}); }),
            "sequence_fps() - wrong number of arguments");
}

TEST_F(SequenceBuiltinsTest, DestroyRefusesGameDataSequencesAndKeepsThem) {
  CSequence* s = g_SequenceManager.NewSequence();
  // Set by hand so that the refusal can be tested without loading a game data file.
  s->fromGameData = true;
  EXPECT_EQ(ErrorOf([&] { CallBuiltin("sequence_destroy", {Obj(s)}); }),
            "sequence_destroy() - can't delete a sequence created in the IDE");
  // The refused call must leave the sequence in the table.
  EXPECT_EQ(Num(CallBuiltin("sequence_exists", {Obj(s)})), 1.0);
  s->fromGameData = false;
  CallBuiltin("sequence_destroy", {RValue(double(s->id))});
  EXPECT_EQ(Num(CallBuiltin("sequence_exists", {Obj(s)})), 0.0);
  // Unlike the getters, destroy raises an error for an id that leads to no sequence.
  EXPECT_EQ(ErrorOf([] { CallBuiltin("sequence_destroy", {RValue(77.0)}); }),
            "sequence_destroy() - specified sequence not valid");
}

TEST_F(SequenceBuiltinsTest, TrackAndKeyframeTypesAreChecked) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  };
  // The comparison is exact, and the two missing-argument texts spell the function without its
  // first underscore: sequence_track_new reports itself as sequencetrack_new().
  const Case cases[] = {
      {"sequence_track_new", {RValue(12.0)}, "Unsupported track type"},
      {"sequence_track_new", {}, "sequencetrack_new() - requires a type parameter"},
      {"sequence_keyframe_new", {RValue(8.0)}, "Unsupported keyframe type"},
      {"sequence_keyframedata_new", {RValue(0.0)}, "Unsupported keyframe type"},
      {"sequence_keyframe_new", {}, "sequencekeyframe_new() - requires a type parameter"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { CallBuiltin(c.name, c.args); }), c.error) << c.name;
  const RValue track = CallBuiltin("sequence_track_new", {RValue(7.0)});
  ASSERT_EQ(track.Kind(), unsigned(KIND_OBJECT));
  EXPECT_EQ(Num(CallBuiltin("sequence_track_get_type", {track})), 7.0);
  const RValue key = CallBuiltin("sequence_keyframe_new", {RValue(16.0)});
  ASSERT_EQ(key.Kind(), unsigned(KIND_OBJECT));
  // Tracks and keyframes are both KIND_OBJECT values, so objectKind is what tells them apart.
  EXPECT_EQ(key.obj->objectKind, kSequenceKindKeyframe);
}

TEST_F(SequenceBuiltinsTest, ASequenceKeyframeReadsIntoAMapOfFiveKeys) {
  auto* track = SequenceTrack_Create(7);
  // static_cast checks nothing at run time, so the key type named here has to match track type 7.
  auto* store = static_cast<CKeyFrameStore<CSequenceTrackKey>*>(track->GetKeyframeStore());
  CSequenceTrackKey* key = AddKey(store, 4.0f);
  ASSERT_NE(key, nullptr);
  key->sequenceId = 3;
  const RValue t = Obj(track);
  // The track has one keyframe, so 0 is the only valid index; one past the end and a negative
  // index both answer -1.
  EXPECT_EQ(Num(CallBuiltin("sequence_track_get_keyframe", {t, RValue(1.0)})), -1.0);
  EXPECT_EQ(Num(CallBuiltin("sequence_track_get_keyframe", {t, RValue(-1.0)})), -1.0);
  // The result is a number that indexes DsMapTable, not an object value.
  const int32_t index = int32_t(Num(CallBuiltin("sequence_track_get_keyframe", {t, RValue(0.0)})));
  auto* map = static_cast<CDS_Map*>(DsMapTable.At(index));
  ASSERT_NE(map, nullptr);
  std::set<std::string> keys;
  // Collecting into a set keeps the test independent of the order in which the map hands out its
  // nodes.
  for (auto* n = map->FirstNode(); n; n = map->NextNode(n))
    keys.insert(RValue_GetStringOrEmpty(&n->value->key));
  EXPECT_EQ(keys,
            (std::set<std::string>{"key", "length", "stretch", "disabled", "sequence_index"}));
  RValue name;
  RValue_SetString(&name, "sequence_index");
  EXPECT_EQ(RValue_ToReal(&map->FindNode(&name)->value), 3.0);
}

TEST_F(SequenceBuiltinsTest, CurveChannelsByNameAndIndex) {
  CAnimCurve* c = g_AnimCurveManager.NewCurve();
  // This channel rises from 0 to 2 in a straight line, so evaluating it at 0.5 gives 1.0.
  c->AddChannel(Channel(kAnimCurveLinear, {{0.0f, 0.0f}, {1.0f, 2.0f}}));
  c->AddChannel(Channel(kAnimCurveLinear, {{0.0f, 1.0f}, {1.0f, 1.0f}}));
  // Only the first channel gets a name; the second can be reached by index alone.
  c->channels[0]->name = Text("x");
  const RValue curve = Obj(c);
  RValue unknown, x;
  RValue_SetString(&unknown, "nope");
  RValue_SetString(&x, "x");
  // An unknown name answers -1, while an index past the last channel, 5 of 2 below, raises an
  // error.
  EXPECT_EQ(Num(CallBuiltin("animcurve_get_channel", {curve, unknown})), -1.0);
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("animcurve_get_channel", {curve, RValue(5.0)});
            }),
            "animcurve_get_channel() - specified channel index out of range");
  const RValue channel = CallBuiltin("animcurve_get_channel", {curve, x});
  ASSERT_EQ(channel.Kind(), unsigned(KIND_OBJECT));
  // The second channel is also 1.0 at 0.5, so this pointer comparison is what shows that the name
  // picked channel 0.
  EXPECT_EQ(channel.obj, c->channels[0]);
  EXPECT_NEAR(Num(CallBuiltin("animcurve_channel_evaluate", {channel, RValue(0.5)})), 1.0, 1e-5);
  EXPECT_EQ(Num(CallBuiltin("animcurve_get_channel_index", {curve, x})), 0.0);
  CSequence* s = g_SequenceManager.NewSequence();
  // A live object of another kind is not taken for a curve.
  EXPECT_EQ(Num(CallBuiltin("animcurve_exists", {Obj(s)})), 0.0);
  EXPECT_EQ(Num(CallBuiltin("animcurve_exists", {curve})), 1.0);
  c->fromGameData = true;
  EXPECT_EQ(ErrorOf([&] { CallBuiltin("animcurve_destroy", {curve}); }),
            "animcurve_destroy() - can't delete a curve created in the IDE");
}

TEST_F(SequenceBuiltinsTest, TrackListsGiveIdsInListOrder) {
  CSequence* s = g_SequenceManager.NewSequence();
  CSequenceBaseTrack* a = SequenceTrack_Create(1);
  CSequenceBaseTrack* b = SequenceTrack_Create(11);
  CSequenceBaseTrack* c = SequenceTrack_Create(3);
  s->AddTrack(a);
  s->AddTrack(b);
  // c hangs below b, so it must not show up among the sequence's own tracks.
  b->AddSubTrack(c);
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  c->AddOwnedCurve(curve);
  RValue v = CallBuiltin("sequence_get_tracks", {Obj(s)});
  ASSERT_EQ(v.Kind(), unsigned(KIND_ARRAY));
  std::vector<double> ids;
  for (int32_t i = 0; i < v.arr->length; ++i) ids.push_back(Num(*Array_Entry(v.arr, i)));
  std::vector<double> want;
  // The wanted order is read from the linked list itself, so the test does not depend on which end
  // AddTrack inserts at.
  for (CSequenceBaseTrack* t = s->firstTrack; t; t = t->nextTrack) want.push_back(t->trackId);
  EXPECT_EQ(ids, want);
  EXPECT_EQ(ids.size(), 2u);
  RValue sub = CallBuiltin("sequence_track_get_tracks", {Obj(b)});
  ASSERT_EQ(sub.Kind(), unsigned(KIND_ARRAY));
  ASSERT_EQ(sub.arr->length, 1);
  EXPECT_EQ(Num(*Array_Entry(sub.arr, 0)), double(c->trackId));
  RValue curves = CallBuiltin("sequence_track_get_animcurves", {Obj(c)});
  ASSERT_EQ(curves.Kind(), unsigned(KIND_ARRAY));
  ASSERT_EQ(curves.arr->length, 1);
  EXPECT_EQ(Num(*Array_Entry(curves.arr, 0)), double(curve->id));
  EXPECT_EQ(Num(CallBuiltin("sequence_track_get_animcurves", {RValue(-5.0)})), -1.0);
  EXPECT_EQ(ErrorOf([&] {
              // s is a sequence, not a sequence instance, so the first argument alone is enough
              // for the error.
              CallBuiltin("sequence_instance_override_object", {Obj(s), RValue(1.0), RValue(2.0)});
            }),
            "sequence_instance_override_object() - specified sequence instance is not valid");
}

// A plain TEST is used because the fixture would switch the newer runtime on and register the
// built-ins first.
TEST(SequenceBuiltinsRegistration, OnlyTheNewerRuntimeHasThem) {
  const bool saved = g_NewerRuntime;
  const int before = Code_Function_GetCount();
  g_NewerRuntime = false;
  Sequence_RegisterBuiltins();
  EXPECT_EQ(Code_Function_GetCount(), before);
  g_NewerRuntime = saved;
}

}  // namespace
