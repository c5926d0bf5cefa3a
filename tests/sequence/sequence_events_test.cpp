// The sequences' event members and the dispatch of crossed message events and moments:
// bound functions called with the instance as self, one async_load map per message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "room/layers.h"
#include "run/main_loop.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_playback.h"
#include "sequence_fixture.h"
#include "vm/function_registry.h"
#include "vm/script_ref.h"
#include "vm/structs.h"

namespace {

// What the called routines saw: their self and, during a broadcast, async_load's entries.
struct SequenceEventsSeen {
  // The map is -1 when the call came from outside a broadcast, and element then stays -1 as well.
  // An element of -2 means there was no readable "element_id" during one.
  VXObjectBase* self;
  int32_t map;
  std::string type, message;
  double element;
};
std::vector<SequenceEventsSeen> g_SequenceEventsSeen;

// Turns an entry into text so that the tests can compare one string. Numbers get a leading "#",
// which keeps the number 0 ("#0.000000") apart from a message whose text is "0". A missing map and
// a missing key each give their own marker.
std::string SequenceEventsMapText(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  if (!m) return "<no map>";
  RValue k(key);
  DsMapElement* e = m->FindNode(&k);
  if (!e) return "<missing>";
  const char* s = RValue_GetString(&e->value);
  return s ? s : "#" + std::to_string(RValue_ToReal(&e->value));
}

// The entries are copied out during the call, because the map behind async_load lives only as long
// as the dispatch of that one message.
void SequenceEventsRecord(CInstance* self) {
  SequenceEventsSeen seen{reinterpret_cast<VXObjectBase*>(self), AsyncLoadMap, "", "", -1};
  if (AsyncLoadMap >= 0) {
    seen.type = SequenceEventsMapText(AsyncLoadMap, "event_type");
    seen.message = SequenceEventsMapText(AsyncLoadMap, "message");
    CDS_Map* m = DsMap_Get(AsyncLoadMap);
    RValue k("element_id");
    DsMapElement* e = m ? m->FindNode(&k) : nullptr;
    seen.element = e ? RValue_ToReal(&e->value) : -2;
  }
  g_SequenceEventsSeen.push_back(seen);
}

// Two routines with different signatures feed the same record: this one is wrapped in method
// values by SetMember, while the one below is registered and found by name.
RValue& SequenceEventsCompiled(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  SequenceEventsRecord(self);
  return result;
}

void SequenceEventsBuiltin(RValue&, CInstance* self, CInstance*, int, RValue*) {
  SequenceEventsRecord(self);
}

class SequenceEventsDispatchTest : public seqtest::SequenceWorld {
 protected:
  void SetUp() override {
    SequenceWorld::SetUp();
    RoomLayers_InitPools();
    layer_ = RoomLayers_CreateLayer(&room_, 0, "seq");
    savedRoom_ = g_RunRoom;
    // The test's room stands in as the running room, and TearDown puts the former one back.
    g_RunRoom = &room_;
    g_SequenceEventsSeen.clear();
    AsyncLoadMap = -1;
    // The function registry outlives a single test, so the name is added only the first time. The
    // second lookup then fills in the index in either case.
    if (!Code_Function_Find("seqevents_record", &builtin_))
      Function_Add("seqevents_record", SequenceEventsBuiltin, 0);
    ASSERT_TRUE(Code_Function_Find("seqevents_record", &builtin_));
  }
  void TearDown() override {
    g_RunRoom = savedRoom_;
    // The pending lists are globals that refer to keyframes of this test's sequences. They are
    // emptied before the base fixture cleans up, so the next test does not dispatch them.
    PendingSequenceMessages.count = 0;
    PendingSequenceMoments.count = 0;
    PendingSpriteMessages.count = 0;
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    SequenceWorld::TearDown();
  }
  // Besides joining the layer, the element is entered in the room's own list of sequence elements.
  // The ids are kept in order of creation, so a test can check which element a message names.
  CSequenceInstance* Play(CSequence* s) {
    CSequenceInstance* si = g_SequenceManager.NewInstance();
    si->sequenceId = s->id;
    CLayerSequenceElement* e = RoomLayers_NewSequenceElement();
    RoomLayers_AddElement(&room_, layer_, e, false);
    e->sequence = s->id;
    e->sequenceInstance = si->id;
    room_.AddSequenceElementId(e->id);
    elementIds_.push_back(e->id);
    return si;
  }
  // A looping sequence that moves one frame per update, so a single update from 0 goes to 1.
  CSequence* Sequence(float length = 30) {
    CSequence* s = g_SequenceManager.NewSequence();
    s->length = length;
    s->loopmode = 1;
    s->playbackSpeed = 1;
    s->playbackSpeedType = 1;
    return s;
  }
  // Without a bound object the method has no self of its own; with one, a test can check that the
  // dispatch leaves that binding in place.
  static void SetMember(VXObjectBase* holder, const char* name, VXObjectBase* bound = nullptr) {
    RValue method;
    VM_MakeMethod(&method, SequenceEventsCompiled, bound);
    holder->AddValue(name, method, 0);
  }
  // A null text is kept as a null entry, which the sprite message test needs. The array comes from
  // the engine's allocator and is left to the key; nothing here frees it.
  static CMessageEventKey* Message(CSequence* s, float frame,
                                   std::initializer_list<const char*> texts) {
    auto* key = AddKey(s->messageEventKeyframes, frame);
    key->eventCount = int32_t(texts.size());
    key->events = static_cast<char**>(
        MemoryManager_Alloc(uint32_t(sizeof(char*) * texts.size()), __FILE__, __LINE__, true));
    int32_t i = 0;
    for (const char* t : texts) key->events[i++] = t ? Text(t) : nullptr;
    return key;
  }

  CRoom room_;
  CRoom* savedRoom_ = nullptr;
  CLayer* layer_ = nullptr;
  int builtin_ = -1;
  std::vector<int32_t> elementIds_;
};

TEST_F(SequenceEventsDispatchTest, PrepareBindsEventFunctionsAndStepsRunOnActiveInstances) {
  CSequence* s = Sequence();
  s->eventFunctions.Insert(3, builtin_);  // "event_step"
  s->eventFunctions.Insert(9, builtin_);  // no such event: ignored
  CSequenceInstance* playing = Play(s);
  CSequenceInstance* paused = Play(s);
  paused->paused = true;
  CSequenceInstance* finished = Play(s);
  finished->finished = true;
  // Turns the function indices into members of the sequence: index 3 becomes an object under
  // "event_step", while the entry for 9 does no harm.
  ASSERT_TRUE(Sequence_Prepare());
  RValue* member = s->FindValueByName("event_step");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->Kind(), uint32_t(KIND_OBJECT));
  Sequence_PerformEventAll(&room_, 3, 0);
  Sequence_PerformEventAll(&room_, 3, 1);  // no begin-step member: nothing
  Sequence_PerformEventAll(&room_, 0, 0);  // create is not a room-wide event
  // Of the three instances and three calls, a single call gets through: the step event on the
  // playing instance. The paused and the finished one are passed over.
  ASSERT_EQ(g_SequenceEventsSeen.size(), 1u);
  EXPECT_EQ(g_SequenceEventsSeen[0].self, playing);
  Sequence_PerformEventAll(&room_, 3, 0);
  EXPECT_EQ(g_SequenceEventsSeen.size(), 2u);
  // A null room is accepted and runs nothing, so the count stays at 2.
  Sequence_PerformEventAll(nullptr, 3, 0);
  EXPECT_EQ(g_SequenceEventsSeen.size(), 2u);
}

TEST_F(SequenceEventsDispatchTest, PerformEventRunsABoundMethodWithTheInstanceAndKeepsItsSelf) {
  CSequence* s = Sequence();
  CSequenceInstance* si = Play(s);
  // Any object other than the instance will do here; a second sequence is simply at hand.
  VXObjectBase* other = g_SequenceManager.NewSequence();
  SetMember(s, "event_create", other);
  SetMember(s, "event_broadcast_message");
  Sequence_PerformEvent(si, 0, 0);
  Sequence_PerformEvent(si, 7, 76);  // only the room-wide dispatch calls this one
  Sequence_PerformEvent(nullptr, 0, 0);
  // Only the first of the three calls reaches a routine. The null instance is ignored, and the
  // broadcast event is not run this way although the sequence has the member.
  ASSERT_EQ(g_SequenceEventsSeen.size(), 1u);
  EXPECT_EQ(g_SequenceEventsSeen[0].self, si);
  // The routine saw the instance as its self, yet the method must still be bound to the other
  // object afterwards. Without that, later calls would run with a self left over from this one.
  auto* ref = static_cast<CScriptRef*>(s->FindValueByName("event_create")->obj);
  EXPECT_EQ(ref->boundSelf.Kind(), uint32_t(KIND_OBJECT));
  EXPECT_EQ(ref->boundSelf.obj, other);
}

TEST_F(SequenceEventsDispatchTest, EachMessageTextGetsItsOwnMapAndAsyncLoadEndsAtMinusOne) {
  CSequence* s = Sequence();
  Message(s, 0, {"first", "second"});
  Message(s, 5, {nullptr});
  SetMember(s, "event_broadcast_message");
  CSequenceInstance* si = Play(s);
  // Counted before the update, so the check below shows that each map made for a message is gone
  // again.
  const int32_t liveBefore = DsMap_CountLive();
  si->headPosition = 0;
  Sequence_UpdateInstances(&room_, 60);  // 0 -> 1: the keyframe at 0, dispatched
  // One keyframe was crossed but two texts were called out, so the list counts keyframes. It keeps
  // its entry after the dispatch. The message at frame 5 is not reached by a step from 0 to 1.
  ASSERT_EQ(PendingSequenceMessages.count, 1);
  ASSERT_EQ(g_SequenceEventsSeen.size(), 2u);
  EXPECT_EQ(g_SequenceEventsSeen[0].type, "sequence event");
  EXPECT_EQ(g_SequenceEventsSeen[0].message, "first");
  EXPECT_EQ(g_SequenceEventsSeen[0].element, double(elementIds_[0]));
  EXPECT_EQ(g_SequenceEventsSeen[0].self, si);
  EXPECT_EQ(g_SequenceEventsSeen[1].message, "second");
  EXPECT_NE(g_SequenceEventsSeen[0].map, -1);
  EXPECT_EQ(AsyncLoadMap, -1);
  EXPECT_EQ(DsMap_CountLive(), liveBefore);

  // A sprite's message without a text: "message" is the number 0.
  g_SequenceEventsSeen.clear();
  // The keyframe at index 1 is the one with the null text, and 42 is an arbitrary element id that
  // must come back unchanged.
  PendingSpriteMessages_Add(s->messageEventKeyframes->KeyframeAt(1), 42);
  Sequence_DispatchSpriteMessages();
  ASSERT_EQ(g_SequenceEventsSeen.size(), 1u);
  EXPECT_EQ(g_SequenceEventsSeen[0].type, "sprite event");
  EXPECT_EQ(g_SequenceEventsSeen[0].message, "#0.000000");
  EXPECT_EQ(g_SequenceEventsSeen[0].element, 42);
  // Dispatching leaves the sprite messages in place, so emptying the list is a separate step.
  Sequence_ClearSpriteMessages();
  EXPECT_EQ(PendingSpriteMessages.count, 0);
  EXPECT_EQ(AsyncLoadMap, -1);
}

TEST_F(SequenceEventsDispatchTest, MomentsCallTheirBoundScriptAndAnUnknownNameStaysMinusOne) {
  CSequence* s = Sequence();
  auto* known = AddKey(s->momentKeyframes, 0);
  known->eventName = Text("seqevents_record");
  auto* unknown = AddKey(s->momentKeyframes, 0.5f);
  unknown->eventName = Text("seqevents_no_such_function");
  CSequenceInstance* si = Play(s);
  // Resolves each moment's name to a value under "event" and drops the text. A known name becomes
  // a callable object and an unknown one the number -1.
  ASSERT_TRUE(Sequence_Prepare());
  EXPECT_EQ(known->eventName, nullptr);
  EXPECT_EQ(unknown->eventName, nullptr);
  EXPECT_EQ(known->FindValueByName("event")->Kind(), uint32_t(KIND_OBJECT));
  EXPECT_EQ(RValue_ToReal(unknown->FindValueByName("event")), -1.0);
  Sequence_UpdateInstances(&room_, 60);  // 0 -> 1: both moments, dispatched
  // Both moments, at 0 and 0.5, lie within the step and are queued, but the one holding -1 has
  // nothing to call, so one routine ran.
  ASSERT_EQ(PendingSequenceMoments.count, 2);
  ASSERT_EQ(g_SequenceEventsSeen.size(), 1u);
  EXPECT_EQ(g_SequenceEventsSeen[0].self, si);
  // A paused instance crosses nothing.
  si->paused = true;
  Sequence_UpdateInstances(&room_, 60);
  // The two entries of the update before are gone as well, so an update starts its list afresh
  // instead of adding to it.
  EXPECT_EQ(PendingSequenceMoments.count, 0);
}

}  // namespace
