// The saved-instance record written and read back, read by an independent reader in
// Python, refused when damaged; and the copy of one instance into another.
#include "run/instance_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/accessor.h"
#include "core/value_array.h"
#include "data/buffer.h"
#include "instance_fixture.h"
#include "run/bbox.h"
#include "run/motion.h"
#include "support/test_support.h"
#include "vm/array_object.h"
#include "vm/variable_registry.h"
#include "vm/vm_hooks.h"

namespace kvtest {
namespace {

// Fixed part: 46 four-byte fields; the path and timeline record adds 13.
constexpr int32_t kFixedBytes = 46 * 4;
// 44 of the 46 fixed words come before this block, the last of them telling whether it follows,
// and the layer and the variable count come after it. The 13 words are one integer, five floats,
// one integer, two floats, one integer and three floats, as the Python reader below takes them.
constexpr int32_t kPathBytes = 13 * 4;

// Counts the calls of the dirty-mark hook. The hook is a lambda without captures, so the count has
// to live outside the fixture.
int g_markedDirty;

// Gives the variable a value, making the cell when the object has none yet. The old value is
// released before the new one is copied over it, so a string or array held there gives up its
// reference.
void SetVariable(VXObjectBase* o, VariableId id, const RValue& v) {
  RValue* cell = o->FindOrAllocValue(id);
  RValue_Free(cell);
  RValue_CopyInto(cell, &v);
}

// Builds an array value holding the given numbers in order. The array is resized first because the
// items are then written by index.
RValue NumberArray(std::initializer_list<double> items) {
  RValue a;
  RValue_MakeArray(&a);
  Array_Resize(a.arr, int64_t(items.size()));
  int i = 0;
  for (double d : items) a.arr->items[i++] = RValue(d);
  return a;
}

// An instance that never had a variable has no map at all, which counts as zero here.
int32_t VariableCount(const CInstance* i) {
  return i->propertyMap ? i->propertyMap->count : 0;
}

// Walks the object's own list and compares pointers, so a copy that carries the same id as its
// source is still told apart from it.
bool InObjectList(CInstance* i, CObject* o) {
  for (auto* n = o->instances.first; n; n = n->next)
    if (n->item == i) return true;
  return false;
}

// Gives each test a fresh variable registry with three named variables and two objects, and counts
// how often an instance is marked dirty. Filled makes the source instance and Record turns any
// instance into bytes, so two instances can be compared whole.
class InstanceRecordTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // Taken before the registries are set up, so that TearDown can put back what was there before
    // the test.
    savedVmHooks_ = VM_Hooks;
    VM_InitRegistries();
    Code_Variable_Init(0, 0);
    // The ids exist only once the registry has been initialised, and they are the keys for every
    // later lookup of these variables.
    score_ = Code_Variable_FindOrAdd("points");
    name_ = Code_Variable_FindOrAdd("name");
    list_ = Code_Variable_FindOrAdd("list");
    // The order matters: player becomes object 0 and enemy object 1, and the tests name them by
    // those numbers.
    MakeObjects({{"player"}, {"enemy"}});
    g_markedDirty = 0;
    g_InstanceRunHooks.rtreeMarkInstanceDirty = [](CInstance*) { ++g_markedDirty; };
  }
  // The base fixture is torn down while the variable registry still exists. VM_Hooks goes back
  // last, after the registry has been shut down.
  void TearDown() override {
    g_InstanceRunHooks = InstanceRunHooks{};
    g_BBoxHooks = BBoxHooks{};
    g_InstanceRecordHooks = InstanceRecordHooks{};
    EventTest::TearDown();
    Code_Variable_Shutdown();
    VM_Hooks = savedVmHooks_;
  }

  // An instance of object 1 with every field of the record set away from its default.
  CInstance* Filled(bool variables, bool path) {
    CInstance* s = Make(1, 0, 12.5f, -7.25f);
    // The floats set here are all exact in binary, so they survive the record bit for bit and
    // print as short decimals in the Python reader.
    s->sprite_index = 3;
    s->image_index = 2.5f;
    s->image_speed = 0.5f;
    s->image_xscale = -1.0f;
    s->image_yscale = 2.0f;
    s->image_angle = 30.0f;
    s->image_alpha = 0.75f;
    s->image_blend = 0x00FF8040;
    s->mask_index = 4;
    s->depth = -20.0f;
    s->xstart = 1.0f;
    s->ystart = 2.0f;
    s->xprevious = 11.0f;
    s->yprevious = -8.0f;
    s->direction = 90.0f;
    s->speed = 3.0f;
    s->friction = 0.125f;
    s->gravity_direction = 180.0f;
    s->gravity = 0.25f;
    s->hspeed = 0.0f;
    s->vspeed = -3.0f;
    // Gives -1, 9, 19 and so on up to 109, a different value in each slot, so a shifted or swapped
    // alarm shows.
    for (int a = 0; a < 12; ++a) s->ExtrasForWrite().alarm[a] = a * 10 - 1;
    s->layer = 7;
    s->instanceFlags |= kInstanceFlagPersistent;
    // With the dirty flag set, saving would recompute the box first. Clearing it lets the made-up
    // edges 1 to 4 reach the record.
    s->instanceFlags &= ~kInstanceFlagBBoxDirty;
    s->bbox_left = 1;
    s->bbox_right = 2;
    s->bbox_top = 3;
    s->bbox_bottom = 4;
    if (path) {
      // The block is made on request, and an instance that never asks for it keeps a null
      // pathState. The values below follow the order of the struct's fields, with the path
      // position second.
      CInstancePathTimeline* p = Instance_PathTimeline(s);
      *p = {5,      0.25f,  0.125f, 4.0f,  2.0f, 45.0f, kPathEndReverse,
            100.0f, 200.0f, 2,      10.0f, 9.0f, 1.5f};
    }
    if (variables) {
      // One variable each of a number, a string and an array, since each kind is stored in its own
      // way in the record.
      SetVariable(s, score_, RValue(42.0));
      SetVariable(s, name_, RValue("pilot"));
      SetVariable(s, list_, NumberArray({1, 2}));
    }
    return s;
  }

  // The record's bytes, the instance's whole saved state.
  static std::string Record(CInstance* i) {
    // The buffer may be larger than what was written, so the string is cut at the write position.
    // It is built with an explicit length because the record contains zero bytes.
    IBuffer b(64, buffer_grow, 1);
    i->SaveToBuffer(&b);
    return std::string(reinterpret_cast<const char*>(b.data), size_t(b.Tell()));
  }

  // Set in SetUp; -1 stands for no variable until then.
  VariableId score_ = -1, name_ = -1, list_ = -1;
  VMServiceHooks savedVmHooks_{};
};

TEST_F(InstanceRecordTest, WrittenThenReadBack) {
  struct Case {
    bool variables, path;
  };
  for (const Case& c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "variables " << c.variables << " path " << c.path);
    CInstance* source = Filled(c.variables, c.path);
    // 16 bytes are fewer than the 184 of the fixed part alone, so saving has to grow the buffer.
    IBuffer b(16, buffer_grow, 1);
    source->SaveToBuffer(&b);
    const int64_t written = b.Tell();
    // The size is known only without variables: 184 bytes, or 184 + 52 = 236 with the path block.
    if (!c.variables) {
      EXPECT_EQ(written, kFixedBytes + (c.path ? kPathBytes : 0));
    }

    // Starts as object 0 while the record names object 1, so the load has to change the object and
    // enter the instance in the other list.
    CInstance* back = Make(0, 0, 0, 0);
    back->instanceFlags |= kInstanceFlagOnLayer;  // kept from the instance, not the record
    b.Seek(int64_t(0));
    ASSERT_TRUE(back->LoadFromBuffer(&b, true));
    // Reading ends exactly where writing ended, so whatever follows a record in the same buffer
    // can be read next.
    EXPECT_EQ(b.Tell(), written);
    // The object's settings were applied on the way: the box is due for recomputing.
    EXPECT_TRUE(back->instanceFlags & kInstanceFlagBBoxDirty);
    EXPECT_EQ(back->object, Object_FindByIndex(1));
    EXPECT_TRUE(InObjectList(back, Object_FindByIndex(1)));
    EXPECT_TRUE(back->instanceFlags & kInstanceFlagOnLayer);
    EXPECT_EQ(back->pathState != nullptr, c.path);
    EXPECT_EQ(VariableCount(back), c.variables ? 3 : 0);
    if (c.variables) {
      EXPECT_EQ(back->FindValue(score_)->val, 42.0);
      EXPECT_STREQ(RValue_GetString(back->FindValue(name_)), "pilot");
      ASSERT_EQ(back->FindValue(list_)->Kind(), KIND_ARRAY);
      EXPECT_EQ(back->FindValue(list_)->arr->items[1].val, 2.0);
    }
    // Everything the record carries came back: the two instances write the same bytes
    // once the flags the load itself changed are put back.
    back->instanceFlags &= ~(kInstanceFlagOnLayer | kInstanceFlagBBoxDirty);
    EXPECT_EQ(Record(back), Record(source));
  }
}

TEST_F(InstanceRecordTest, DirtyBoxIsRecomputedBeforeWriting) {
  // A 32 x 32 box from 0 to 31 with its origin at 16, 16. At position 100 the edges become 100 -
  // 16 + 0 = 84 and 100 - 16 + 31 = 115.
  g_BBoxHooks.spriteFacts = [](int32_t sprite, BBoxSpriteFacts* out) {
    *out = {0, 0, 31, 31, 16, 16, 1, false, false};
    return sprite == 0;
  };
  CInstance* i = Make(0, 0, 100, 100);
  i->sprite_index = 0;
  // Edges the sprite could not give at this position, so finding them in the record would mean the
  // box was not refreshed.
  i->bbox_left = i->bbox_right = i->bbox_top = i->bbox_bottom = -5;
  i->instanceFlags |= kInstanceFlagBBoxDirty;
  IBuffer b(16, buffer_grow, 1);
  i->SaveToBuffer(&b);
  int32_t box[4];
  // Words 0 to 25 are the four leading fields, six image floats, blend and mask, and fourteen
  // motion floats: 4 + 6 + 2 + 14 = 26.
  memcpy(box, b.data + 26 * 4, sizeof(box));  // fields 27 to 30: left, right, top, bottom
  EXPECT_EQ(box[0], 84);
  EXPECT_EQ(box[1], 115);
  EXPECT_EQ(box[2], 84);
  EXPECT_EQ(box[3], 115);
  uint32_t flags;
  // The flags are the second word, after the id. The saved flag is already clear because the box
  // was refreshed before the flags were written.
  memcpy(&flags, b.data + 4, 4);
  EXPECT_FALSE(flags & kInstanceFlagBBoxDirty);
}

TEST_F(InstanceRecordTest, DeactivatedInstanceIsNotListedWithItsObject) {
  CInstance* source = Filled(false, false);
  source->instanceFlags |= kInstanceFlagDeactivated;
  IBuffer b(16, buffer_grow, 1);
  source->SaveToBuffer(&b);
  // Made with new instead of through Make, so the test deletes it itself.
  auto* back = new CInstance(0, 0, 0, 0, false);
  b.Seek(int64_t(0));
  ASSERT_TRUE(back->LoadFromBuffer(&b, true));
  EXPECT_EQ(back->object, Object_FindByIndex(1));
  EXPECT_FALSE(InObjectList(back, Object_FindByIndex(1)));
  // The flag comes from the record: the new instance was not deactivated by the test, only the
  // source was.
  EXPECT_TRUE(back->instanceFlags & kInstanceFlagDeactivated);
  delete back;
}

// Decodes the bytes with code that shares nothing with the C++ writer, so a mistake made alike in
// saving and loading still shows.
TEST_F(InstanceRecordTest, IndependentReaderSeesTheLayout) {
  CInstance* source = Filled(true, true);
  TempDir dir;
  WriteFile(dir.File("record.bin"), Record(source));
  // The '<' in each format means little-endian without padding. Values are read recursively, an
  // array being a count followed by its items. Variables are sorted as text so the order in which
  // the map gives them does not matter, and the last line reports the bytes left unread.
  const std::string program = R"(
import struct
data = open(')" + dir.File("record.bin") +
                              R"(', 'rb').read()
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from('<' + fmt, data, pos)
    pos += struct.calcsize('<' + fmt)
    return v
def g(v): return '%.9g' % v
(iid, flags, obj, spr) = take('iIii')
out = ['id %d flags %d object %d sprite %d' % (iid, flags, obj, spr)]
f = take('6f'); out.append('image ' + ' '.join(map(g, f)))
(blend, mask) = take('Ii'); out.append('blend %d mask %d' % (blend, mask))
f = take('14f'); out.append('motion ' + ' '.join(map(g, f)))
out.append('box %d %d %d %d persistent %d' % take('5i'))
out.append('alarms ' + ' '.join(map(str, take('12i'))))
(has,) = take('i')
if has:
    (pi,) = take('i'); f = take('5f'); (end,) = take('i'); o = take('2f')
    (tl,) = take('i'); t = take('3f')
    out.append('path %d %s %d %s timeline %d %s' % (pi, ' '.join(map(g, f)), end,
               ' '.join(map(g, o)), tl, ' '.join(map(g, t))))
(layer, n) = take('ii'); out.append('layer %d vars %d' % (layer, n))
def value():
    global pos
    (kind,) = take('i')
    if kind in (0, 13): return g(take('d')[0])
    if kind == 1:
        end = data.index(b'\0', pos); s = data[pos:end].decode(); pos = end + 1; return repr(s)
    if kind == 2:
        (c,) = take('i'); return '[' + ','.join(value() for _ in range(c)) + ']'
    return 'kind%d' % kind
vs = sorted('%d=%s' % (take('i')[0], value()) for _ in range(n))
out.append(' '.join(vs))
out.append('left %d' % (len(data) - pos))
print('\n'.join(out))
)";
  // The id and flags are taken from the instance because the fixture does not fix them. The blend
  // 16744512 is 0x00FF8040 in decimal, and persistent is written as a word of its own besides its
  // bit in the flags.
  const std::string expected = "id " + std::to_string(source->id) + " flags " +
                               std::to_string(source->instanceFlags) +
                               " object 1 sprite 3\n"
                               "image 2.5 0.5 -1 2 30 0.75\n"
                               "blend 16744512 mask 4\n"
                               "motion -20 12.5 -7.25 1 2 11 -8 90 3 0.125 180 0.25 0 -3\n"
                               "box 1 2 3 4 persistent 1\n"
                               "alarms -1 9 19 29 39 49 59 69 79 89 99 109\n"
                               "path 5 0.25 0.125 4 2 45 3 100 200 timeline 2 10 9 1.5\n"
                               "layer 7 vars 3\n" +
                               std::to_string(score_) + "=42 " + std::to_string(name_) +
                               "='pilot' " + std::to_string(list_) + "=[1,2]\n" + "left 0\n";
  EXPECT_EQ(RunPython(program), expected);
}

// A load either succeeds as a whole or leaves the target and the read position as they were. Each
// case damages one thing in an otherwise good record.
TEST_F(InstanceRecordTest, DamagedRecordsAreRefusedAndChangeNothing) {
  CInstance* source = Filled(true, true);
  const std::string good = Record(source);
  // The variable count is the last word before the variables: 184 + 52 - 4 = 232, which puts the
  // first variable's id at byte 236.
  const size_t countAt = size_t(kFixedBytes + kPathBytes - 4);
  const size_t firstVariableAt = countAt + 4;
  // Overwrites one word in a copy of the good record. The length stays the same, so the changed
  // word is the only thing wrong.
  auto withWord = [&](size_t at, int32_t word) {
    std::string s = good;
    memcpy(&s[at], &word, 4);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The path block starts at byte 176, so a cut at 184 + 8 = 192 leaves 16 of its 52 bytes. A cut
  // six bytes into the first variable keeps its id and half of its kind word. Byte 8 is the object
  // index, and only objects 0 and 1 exist.
  const Case cases[] = {
      {"cut inside the fixed fields", good.substr(0, 40)},
      {"cut inside the path record", good.substr(0, size_t(kFixedBytes) + 8)},
      {"cut inside a variable value", good.substr(0, firstVariableAt + 6)},
      {"cut inside the last variable", good.substr(0, good.size() - 3)},
      {"variable count beyond the bytes", withWord(countAt, 1000000)},
      {"negative variable count", withWord(countAt, -1)},
      {"unknown variable id", withWord(firstVariableAt, kVariableIdUserBase + 5000)},
      {"built-in id with no such variable", withWord(firstVariableAt, 9000)},
      {"object that does not exist", withWord(8, 77)},
  };
  // The target differs from the record in object, path block and variables, so a load that stopped
  // halfway would leave a trace in at least one of them.
  CInstance* target = Make(0, 0, 3, 4);
  SetVariable(target, score_, RValue(1.0));
  // The box is brought up to date before the reference bytes are taken, so a later refresh cannot
  // account for a difference.
  BBox_Refresh(target);
  const std::string before = Record(target);
  for (const Case& c : cases) {
    // A fixed buffer of exactly the record's length cannot grow, so a read past the cut finds no
    // bytes.
    IBuffer b(int32_t(c.bytes.size()), buffer_fixed, 1);
    memcpy(b.data, c.bytes.data(), c.bytes.size());
    b.Seek(int64_t(0));
    EXPECT_FALSE(target->LoadFromBuffer(&b, true)) << c.what;
    // A refused load puts the position back to where the record began.
    EXPECT_EQ(b.Tell(), 0) << c.what;
    EXPECT_EQ(Record(target), before) << c.what;
    EXPECT_EQ(target->object, Object_FindByIndex(0)) << c.what;
    EXPECT_EQ(target->pathState, nullptr) << c.what;
    EXPECT_EQ(VariableCount(target), 1) << c.what;
  }
  // The same bytes undamaged are read.
  IBuffer b(int32_t(good.size()), buffer_fixed, 1);
  memcpy(b.data, good.data(), good.size());
  b.Seek(int64_t(0));
  EXPECT_TRUE(target->LoadFromBuffer(&b, true));
}

TEST_F(InstanceRecordTest, CopyCarriesTheWholeState) {
  CInstance* source = Filled(true, true);
  source->instanceFlags |= kInstanceFlagBBoxDirty;
  // The record has no field for the sequence position or the loop state, but a copy carries them.
  source->ExtrasForWrite().sequencePosition = 4.0f;
  source->ExtrasForWrite().loopState[0] = 11;
  source->ExtrasForWrite().loopState[1] = 12;
  // Positions outside 0..1 in the record are clamped by the copy's setters.
  source->pathState->pathPosition = 1.5f;
  // Plain pointers that add no reference, with the counts noted before the copy so that its own
  // share can be measured.
  RefString* text = source->FindValue(name_)->str;
  const int32_t textRefs = text->refCount;
  RefDynamicArrayOfRValue* array = source->FindValue(list_)->arr;
  const int32_t arrayRefs = array->refCount;

  CInstance* copy = Make(0, 0, 0, 0);
  // A variable the source lacks. It must be gone afterwards, which the count of 3 below confirms.
  SetVariable(copy, Code_Variable_FindOrAdd("stale"), RValue(9.0));
  // Earlier steps may have marked instances too, so counting starts again right before the copy.
  g_markedDirty = 0;
  // The true enters the copy in its new object's list and takes it out of the old one. With false,
  // as for the second copy below, the instance is not listed.
  copy->CopyFrom(source, true);

  EXPECT_EQ(copy->id, source->id);
  EXPECT_EQ(copy->object, source->object);
  EXPECT_TRUE(InObjectList(copy, source->object));
  EXPECT_FALSE(InObjectList(copy, Object_FindByIndex(0)));
  EXPECT_EQ(copy->instanceFlags, source->instanceFlags);
  // The source's box is dirty, so the copy is reported to the index, once.
  EXPECT_EQ(g_markedDirty, 1);
  EXPECT_EQ(copy->Extras().sequencePosition, 4.0f);
  EXPECT_EQ(copy->Extras().loopState[0], 11);
  EXPECT_EQ(copy->Extras().loopState[1], 12);
  EXPECT_EQ(copy->layer, 7);
  ASSERT_NE(copy->pathState, nullptr);
  // The block is duplicated, not shared, so later changes to one instance's path do not move the
  // other.
  EXPECT_NE(copy->pathState, source->pathState);
  EXPECT_EQ(copy->pathState->pathPosition, 1.0f);
  EXPECT_EQ(copy->pathState->timelineSpeed, 1.5f);
  EXPECT_EQ(copy->Extras().alarm[11], 109);
  EXPECT_EQ(copy->bbox_bottom, 4);
  EXPECT_EQ(copy->vspeed, -3.0f);

  // A new map with the source's variables only; text and array are shared.
  EXPECT_EQ(VariableCount(copy), 3);
  EXPECT_NE(copy->propertyMap, source->propertyMap);
  EXPECT_EQ(copy->FindValue(name_)->str, text);
  EXPECT_EQ(text->refCount, textRefs + 1);
  EXPECT_EQ(copy->FindValue(list_)->arr, array);
  EXPECT_EQ(array->refCount, arrayRefs + 1);
  // Cells belong to one instance each even where a string or array behind them is shared, so this
  // write must not reach the source.
  SetVariable(copy, score_, RValue(7.0));
  EXPECT_EQ(source->FindValue(score_)->val, 42.0);

  // A clean source leaves the copy's box clean, without telling the index.
  source->instanceFlags &= ~kInstanceFlagBBoxDirty;
  CInstance* second = Make(0, 0, 0, 0);
  g_markedDirty = 0;
  // Set on the target beforehand, to show that the flag is taken from the source and not merged
  // with the target's own.
  second->instanceFlags |= kInstanceFlagBBoxDirty;
  second->CopyFrom(source, false);
  EXPECT_FALSE(second->instanceFlags & kInstanceFlagBBoxDirty);
  EXPECT_EQ(g_markedDirty, 0);
  EXPECT_FALSE(InObjectList(second, source->object));
}

// What an instance keeps in its extras travels with a copy and a saved record whichever
// side has the block: a side without one gives the defaults, and the target of a copy
// or a load ends with exactly what the source had.
TEST_F(InstanceRecordTest, ExtrasTravelWhicheverSideHoldsThem) {
  struct Case {
    bool sourceHas, targetHas;
  };
  for (const Case& c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "source " << c.sourceHas << " target " << c.targetHas);
    CInstance* source = Make(0, 0, 0, 0);
    if (c.sourceHas) {
      InstanceExtras& e = source->ExtrasForWrite();
      e.alarm[0] = 3;
      // Zero differs from the default of -1, so a copy that took zero for unset would fail here.
      e.alarm[11] = 0;
      e.sequencePosition = 2.5f;
      e.sequencePositionPrevious = 2.0f;
      e.sequenceSpeedScale = 0.5f;
      e.sequenceDirection = -1.0f;
      e.loopState[0] = 7;
      e.loopState[1] = 8;
    }
    // A copy by value, so it stays as it was even if saving or copying touched the source.
    const InstanceExtras expected = source->Extras();
    // Fills the target's block with values that are neither the defaults nor the source's, so
    // anything left over is seen.
    auto prepare = [&](CInstance* target) {
      if (!c.targetHas) return;
      InstanceExtras& e = target->ExtrasForWrite();
      for (int32_t& a : e.alarm) a = 40;
      e.sequencePosition = 9.0f;
      e.sequencePositionPrevious = 8.0f;
      e.sequenceSpeedScale = 4.0f;
      e.sequenceDirection = 1.0f;
      e.loopState[0] = e.loopState[1] = 5;
    };
    // Checks the alarms alone, as they are the part of the extras that both a copy and a record
    // carry. When neither side had a block, none may have been made.
    auto expectCarried = [&](const CInstance* target, const char* how) {
      SCOPED_TRACE(how);
      const InstanceExtras& got = target->Extras();
      for (int a = 0; a < InstanceExtras::kAlarms; ++a) EXPECT_EQ(got.alarm[a], expected.alarm[a]);
      if (!c.sourceHas && !c.targetHas) {
        EXPECT_EQ(target->extras, nullptr);
      }
    };

    CInstance* copy = Make(0, 0, 0, 0);
    prepare(copy);
    copy->CopyFrom(source, true);
    expectCarried(copy, "copy");
    // These fields are compared for the copy only, because the record does not hold them.
    const InstanceExtras& got = copy->Extras();
    EXPECT_EQ(got.sequencePosition, expected.sequencePosition);
    EXPECT_EQ(got.sequencePositionPrevious, expected.sequencePositionPrevious);
    EXPECT_EQ(got.sequenceSpeedScale, expected.sequenceSpeedScale);
    EXPECT_EQ(got.sequenceDirection, expected.sequenceDirection);
    EXPECT_EQ(got.loopState[0], expected.loopState[0]);
    EXPECT_EQ(got.loopState[1], expected.loopState[1]);
    // The source never set this, so the default of -1 is expected in all four combinations.
    EXPECT_EQ(got.rememberedImageNumber, -1.0f);

    IBuffer b(16, buffer_grow, 1);
    source->SaveToBuffer(&b);
    CInstance* back = Make(0, 0, 0, 0);
    prepare(back);
    b.Seek(int64_t(0));
    ASSERT_TRUE(back->LoadFromBuffer(&b, true));
    expectCarried(back, "saved record");
    EXPECT_EQ(Record(back), Record(source));
  }
}

TEST_F(InstanceRecordTest, CopyVariablesReplacesTheOldOnes) {
  VXObjectBase* from = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  VXObjectBase* to = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  SetVariable(to, name_, RValue("old"));
  SetVariable(to, score_, RValue(1.0));
  // Copying from an object without variables leaves an empty map rather than none, so the count
  // can be read directly.
  to->CopyVariablesFrom(from);  // the source has no variables
  ASSERT_NE(to->propertyMap, nullptr);
  EXPECT_EQ(to->propertyMap->count, 0);
  // Each variable holds its own number, so v19 must read 19 after the copy. A count of 20 also
  // shows that nothing was left from before.
  for (int i = 0; i < 20; ++i)
    SetVariable(from, Code_Variable_FindOrAdd(("v" + std::to_string(i)).c_str()), RValue(i));
  to->CopyVariablesFrom(from);
  EXPECT_EQ(to->propertyMap->count, 20);
  EXPECT_EQ(to->FindValue(Code_Variable_FindOrAdd("v19"))->val, 19.0);
  delete from;
  delete to;
}

TEST_F(InstanceRecordTest, AccessorPropertyTakesTheBuiltInIndexWhenThereIsOne) {
  // Added only when missing, because this fixture does not clear the built-in table and the name
  // may already be there.
  if (Variable_BuiltIn_Find("speed") < 0) Variable_BuiltIn_Add("speed", nullptr, nullptr);
  const int builtin = Variable_BuiltIn_Find("speed");
  ASSERT_GE(builtin, 0);
  VXObjectBase* o = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  // An ordinary value under the same name, to show that defining an accessor replaces it.
  SetVariable(o, score_, RValue("replaced"));
  // A name in the built-in table is stored under its index there, any other name under its code
  // variable id. The last argument ends up as the cell's flags, which is why 3 is expected below.
  o->DefineAccessorProperty("speed", true, nullptr, nullptr, 0);
  o->DefineAccessorProperty("points", false, nullptr, nullptr, 3);
  ASSERT_NE(o->FindValue(builtin), nullptr);
  EXPECT_EQ(o->FindValue(builtin)->Kind(), KIND_OBJECT);
  RValue* score = o->FindValue(score_);
  EXPECT_EQ(score->Kind(), KIND_OBJECT);
  EXPECT_EQ(score->flags, 3u);
  delete o;
}

TEST_F(InstanceRecordTest, LoadingKeepsTheAccessorVariables) {
  if (Variable_BuiltIn_Find("speed") < 0) Variable_BuiltIn_Add("speed", nullptr, nullptr);
  const int builtin = Variable_BuiltIn_Find("speed");
  CInstance* source = Filled(true, false);
  // Source and target both have the accessor, as two separate objects.
  source->DefineAccessorProperty("speed", false, nullptr, nullptr, 0);
  IBuffer b(16, buffer_grow, 1);
  source->SaveToBuffer(&b);
  CInstance* target = Make(0, 0, 0, 0);
  target->DefineAccessorProperty("speed", false, nullptr, nullptr, 0);
  // The target's own accessor, noted before the load. Comparing the pointer afterwards tells a
  // kept accessor from a newly made one.
  VXObjectBase* accessor = target->FindValue(builtin)->obj;
  b.Seek(int64_t(0));
  ASSERT_TRUE(target->LoadFromBuffer(&b, true));
  // The record holds no reference for it: the accessor stays, the rest is read.
  EXPECT_TRUE(RValue_IsPropertyObject(target->FindValue(builtin)));
  EXPECT_EQ(target->FindValue(builtin)->obj, accessor);
  EXPECT_EQ(target->FindValue(score_)->val, 42.0);
}

}  // namespace
}  // namespace kvtest
