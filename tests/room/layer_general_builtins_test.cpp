// The general layer built-ins and the family's registration, called through the
// built-in table as compiled code calls them.
#include <cmath>
#include <cstring>
#include <utility>

#include "layer_builtin_fixture.h"
#include "room/layer_builtins_tileset.h"
#include "run/instance_lists.h"
#include "vm/function_registry.h"
#include "vm/structs.h"

namespace {

using layertest::LayerBuiltinFixture;
using LayerGeneralBuiltins = LayerBuiltinFixture;

// Walks the family's list of names beside the built-in table. The count and both end names are
// pinned, so adding, dropping or moving a name at either end has to be reflected here.
TEST_F(LayerGeneralBuiltins, RegistersTheWholeFamilyInItsOrder) {
  const LayerFunctionName* names = nullptr;
  const int count = Layer_FunctionNames(&names);
  ASSERT_EQ(count, 183);
  EXPECT_STREQ(names[0].name, "layer_get_id");
  EXPECT_STREQ(names[182].name, "sequence_instance_exists");
  // The names follow one another in the table, each with its count and a body.
  int first = -1;
  // The loop looks up only this first index and reaches the rest by offset: name i must sit at
  // first + i, up to first + 182. Anything registered in between would shift the later names and
  // fail the comparison.
  ASSERT_TRUE(Code_Function_Find("layer_get_id", &first));
  for (int i = 0; i < count; ++i) {
    BuiltinFunctionRecord* record = nullptr;
    TBuiltinRoutine routine = nullptr;
    int argumentCount = -2;
    ASSERT_TRUE(Code_Function_GetInfo(first + i, &record, &routine, &argumentCount));
    EXPECT_STREQ(record->name, names[i].name);
    EXPECT_EQ(argumentCount, names[i].argumentCount) << names[i].name;
    EXPECT_NE(routine, nullptr) << names[i].name;
  }
  EXPECT_EQ(Console(), "");  // no name went without a body

  // Compares bodies by address, which shows when two names run the same code and not merely code
  // that gives equal answers.
  auto routineOf = [&](const char* name) {
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    return Code_Function_GetRecord(index)->routine;
  };
  EXPECT_EQ(routineOf("layer_background_sprite"), routineOf("layer_background_change"));
  // The tile-set texture built-ins are registered here, with their one body.
  EXPECT_EQ(routineOf("tileset_get_texture"), &F_TilesetGetTexture);
  EXPECT_EQ(routineOf("tileset_get_uvs"), &F_TilesetGetUVs);
}

TEST_F(LayerGeneralBuiltins, CreateTakesTheNextIdAndNamesItselfInHexadecimal) {
  // The id counters are global and may have moved in earlier tests, so both are set to make the
  // next id known. From 26 the next id is 27, which is 1b in hexadecimal and gives the name
  // _layer_1b.
  g_LayerIdCounter = 26;
  g_LayerIdFloor = 0;
  EXPECT_EQ(Num("layer_create", {RValue(100)}), 27);
  EXPECT_EQ(kvtest::Str(Call("layer_get_name", {RValue(27)})), "_layer_1b");
  // A generated name is found like a given one, without regard to case.
  EXPECT_EQ(Num("layer_get_id", {RValue("_LAYER_1B")}), 27);
  // A named one at the same depth goes behind it.
  EXPECT_EQ(Num("layer_create", {RValue(100.9), RValue("Walls")}), 28);
  EXPECT_EQ(Num("layer_get_depth", {RValue("walls")}), 100);
  EXPECT_EQ(Numbers(Call("layer_get_id_at_depth", {RValue(100)})), (std::vector<double>{27, 28}));
  EXPECT_EQ(Num("layer_get_id", {RValue("missing")}), -1);
}

TEST_F(LayerGeneralBuiltins, IdsAtADepthLeaveOutDynamicLayers) {
  RoomLayers_CreateDynamicLayer(&room_, 50);
  CLayer* a = RoomLayers_CreateLayer(&room_, 60, "a");
  RoomLayers_CreateDynamicLayer(&room_, 60);
  CLayer* b = RoomLayers_CreateLayer(&room_, 60, "b");
  struct Case {
    double depth;
    std::vector<double> ids;
  };
  // Depth 50 has only a dynamic layer and depth 70 has none; both give an array holding just -1.
  // At depth 60 the dynamic layer made between a and b is skipped, and the two others keep their
  // order of creation.
  for (const Case& c : {Case{50, {-1}}, Case{60, {double(a->id), double(b->id)}}, Case{70, {-1}}}) {
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(Numbers(Call("layer_get_id_at_depth", {RValue(c.depth)})), c.ids);
  }
  // With no running room the depth query still answers an array with -1 in it, while layer_get_all
  // answers the bare number -1, so callers must handle the two differently.
  g_RunRoom = nullptr;
  EXPECT_EQ(Numbers(Call("layer_get_id_at_depth", {RValue(60)})), std::vector<double>{-1});
  EXPECT_EQ(Num("layer_get_all"), -1);
}

TEST_F(LayerGeneralBuiltins, AllLayersAndAllElementsInListOrder) {
  // An empty room gives an empty array here, not one holding -1 as the depth query does.
  EXPECT_EQ(Numbers(Call("layer_get_all")), std::vector<double>{});
  EXPECT_EQ(Call("layer_get_all").Kind(), uint32_t(KIND_ARRAY));
  CLayer* back = RoomLayers_CreateLayer(&room_, 10, "back");
  RoomLayers_CreateDynamicLayer(&room_, 5);
  CLayer* front = RoomLayers_CreateLayer(&room_, -10, "front");
  // Layers are listed by rising depth, so the one at -10 comes before the one at 10 although it
  // was made later. The dynamic layer at 5 lies between them and is left out.
  EXPECT_EQ(Numbers(Call("layer_get_all")),
            (std::vector<double>{double(front->id), double(back->id)}));
  const double s1 = Num("layer_sprite_create", {Id(back), RValue(0), RValue(0), RValue(1)});
  const double s2 = Num("layer_sprite_create", {Id(back), RValue(0), RValue(0), RValue(2)});
  // Elements are listed with the newer sprite first, the reverse of their creation.
  EXPECT_EQ(Numbers(Call("layer_get_all_elements", {RValue("BACK")})),
            (std::vector<double>{s2, s1}));
  EXPECT_EQ(Num("layer_get_all_elements", {RValue("nowhere")}), -1);
  EXPECT_EQ(Console(), "layer_get_all_elements() - can't find specified layer\n");
}

// The depth is held between -16000 and 16000 and loses its fraction towards zero, so -7.5 becomes
// -7 and not -8.
TEST_F(LayerGeneralBuiltins, ForcedDrawDepthIsClampedToAWholeNumber) {
  struct Case {
    double in, stored;
  };
  for (const Case& c :
       {Case{20000.5, 16000}, Case{-30000, -16000}, Case{123.9, 123}, Case{-7.5, -7}}) {
    SCOPED_TRACE(c.in);
    // The first argument switches forcing on or off. The built-in leaves its result undefined, so
    // success shows only through the two getters.
    RValue untouched = Call("layer_force_draw_depth", {RValue(1), RValue(c.in)});
    EXPECT_EQ(untouched.Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Num("layer_get_forced_depth"), c.stored);
    EXPECT_EQ(Num("layer_is_draw_depth_forced"), 1);
  }
  Call("layer_force_draw_depth", {RValue(0), RValue(0)});
  EXPECT_EQ(Num("layer_is_draw_depth_forced"), 0);
}

TEST_F(LayerGeneralBuiltins, ElementMoveTakesALayerIdNotAName) {
  CLayer* from = RoomLayers_CreateLayer(&room_, 0, "from");
  CLayer* to = RoomLayers_CreateLayer(&room_, 10, "to");
  const double s = Num("layer_sprite_create", {Id(from), RValue(0), RValue(0), RValue(1)});
  // The name belongs to an existing layer, yet the move fails: the target is taken as an id only,
  // unlike in built-ins that accept either. The element stays where it was.
  EXPECT_EQ(Num("layer_element_move", {RValue(s), RValue("to")}), -1);
  EXPECT_EQ(Console(), "layer_element_move() - can't find target layer\n");
  EXPECT_EQ(Num("layer_get_element_layer", {RValue(s)}), from->id);
  Call("layer_element_move", {RValue(s), Id(to)});
  EXPECT_EQ(Num("layer_get_element_layer", {RValue(s)}), to->id);
  EXPECT_EQ(Num("layer_get_element_type", {RValue(s)}), kLayerElementSprite);
  EXPECT_EQ(from->elements.count, 0);
  EXPECT_EQ(Console(), "");
}

// Each query is run twice, first with an unknown element and then with no running room. The second
// run reports the room although the element is just as unknown, so the room is checked first.
TEST_F(LayerGeneralBuiltins, ElementQueriesReportWhatIsMissing) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* line;
  };
  const Case cases[] = {
      {"layer_get_element_layer",
       {RValue(9999)},
       "layer_get_element_layer() - can't find specified element\n"},
      {"layer_get_element_type",
       {RValue(9999)},
       "layer_get_element_type() - can't find specified element\n"},
      {"layer_element_move",
       {RValue(9999), RValue(1)},
       "layer_element_move() - can't find specified element\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Num(c.name, c.args), -1);
    // Reading the console also empties it: the next comparison expects only the line printed after
    // this one.
    EXPECT_EQ(Console(), c.line);
    g_RunRoom = nullptr;
    EXPECT_EQ(Num(c.name, c.args), -1);
    EXPECT_EQ(Console(), std::string(c.name) + "() - room is invalid\n");
    // The next case's first call needs a running room again, otherwise it would report the room
    // instead of the element.
    g_RunRoom = &room_;
  }
}

TEST_F(LayerGeneralBuiltins, MissingLayersAnswerDefaultsAndTheirLines) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double answer;
    const char* line;
  };
  // The default depends on the getter: scroll values, visibility and existence answer 0, while
  // depth, name, shader and script answer -1. Setters answer -1 here and also on success, so for
  // layer_x a missing layer goes unnoticed by the caller, with nothing printed either.
  const Case cases[] = {
      {"layer_get_depth",
       {RValue(77)},
       -1,
       "layer_get_depth() - layer not found in current room\n"},
      {"layer_destroy", {RValue(77)}, -1, "layer_destroy() - layer not found in current room\n"},
      {"layer_set_visible",
       {RValue(77), RValue(0)},
       -1,
       "layer_set_visible() - could not find specified layer in current room\n"},
      {"layer_get_visible",
       {RValue(77)},
       0,
       "layer_get_visible() - could not find specified layer in current room\n"},
      {"layer_depth", {RValue(77), RValue(3)}, -1, "layer_depth() - can't find specified layer\n"},
      {"layer_exists", {RValue("none")}, 0, ""},
      {"layer_get_x", {RValue(77)}, 0, ""},
      {"layer_get_vspeed", {RValue(77)}, 0, ""},
      {"layer_get_shader", {RValue(77)}, -1, ""},
      {"layer_get_script_end", {RValue(77)}, -1, ""},
      {"layer_get_name", {RValue(77)}, -1, ""},
      {"layer_x", {RValue(77), RValue(3)}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Num(c.name, c.args), c.answer);
    EXPECT_EQ(Console(), c.line);
  }
}

TEST_F(LayerGeneralBuiltins, WrongArgumentCountsRaiseTheirMessages) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* message;
  };
  // Message texts are matched exactly, and the name in one need not be the name called:
  // tile_get_index raises its message as tilemap_tile_get_index.
  const Case cases[] = {
      {"layer_create", {}, "layer_create() - must have at least 1 argument"},
      {"layer_get_id_at_depth", {}, "layer_get_id_at_depth() - takes a single argument"},
      {"layer_get_all", {RValue(1)}, "layer_get_all() - doesn't take any arguments"},
      {"layer_get_all_elements", {}, "layer_get_all_elements() - takes one argument"},
      {"layer_get_name", {}, "layer_get_name() - takes a layer name or ID"},
      {"layer_depth", {RValue(1)}, "layer_depth() - wrong number of parameters"},
      {"layer_get_element_layer", {}, "layer_get_element_layer() - takes a single parameter"},
      {"layer_get_element_type", {}, "layer_get_element_type() - takes a single parameter"},
      {"layer_element_move", {RValue(1)}, "layer_element_move() - takes two parameters"},
      {"layer_force_draw_depth", {RValue(1)}, "layer_force_draw_depth() - takes two parameters"},
      {"layer_x", {RValue(1)}, "layer_x() - wrong number of arguments"},
      {"layer_get_visible", {}, "layer_get_visible() - wrong number of arguments"},
      {"layer_background_blend",
       {RValue(1)},
       "layer_background_blend() - wrong number of arguments"},
      {"layer_sprite_get_x", {}, "layer_sprite_get_x() - wrong number of arguments"},
      {"tileset_get_uvs", {}, "tileset_get_uvs() - wrong number of arguments"},
      {"layer_sequence_x", {RValue(1)}, "layer_sequence_x() - wrong number of arguments"},
      {"tile_get_index", {}, "tilemap_tile_get_index() - wrong number of arguments"},
      {"layer_tile_exists", {}, "layer_tile_exists() - takes one or two parameters"},
  };
  for (const Case& c : cases) EXPECT_EQ(Error(c.name, c.args), c.message) << c.name;
  EXPECT_EQ(Error("layer_create", {}), "layer_create() - must have at least 1 argument");
  // The argument count is now valid, so the call gets past that check and fails on the missing
  // room with a message of its own.
  g_RunRoom = nullptr;
  EXPECT_EQ(Error("layer_create", {RValue(0)}), "layer_create() - can't create layer");
}

TEST_F(LayerGeneralBuiltins, PendingFamiliesAnswerTheirDefaults) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double answer;
  };
  // The room has no layers, so ids 1 and 2 name nothing. The defaults still differ: scale and head
  // direction answer 1, the exists queries 0 and the positions and ids -1, so one shared fallback
  // would not do.
  const Case cases[] = {
      {"layer_tilemap_get_id", {RValue(1)}, -1},
      {"layer_tilemap_exists", {RValue(1), RValue(2)}, 0},
      {"layer_tile_exists", {RValue(1)}, 0},
      {"layer_tile_get_xscale", {RValue(1)}, 1},
      {"layer_sequence_get_headdir", {RValue(1)}, 1},
      {"layer_sequence_get_x", {RValue(1)}, -1},
      {"tilemap_get_global_mask", {}, double(0x7FFFFFFF)},
  };
  for (const Case& c : cases) EXPECT_EQ(Num(c.name, c.args), c.answer) << c.name;
  RValue exists = Call("sequence_instance_exists", {RValue(0)});
  // This answer is a boolean and not a plain number, so its kind is checked along with its value.
  EXPECT_EQ(exists.Kind(), uint32_t(KIND_BOOL));
  EXPECT_EQ(exists.val, 0);
}

// Setters address the layer by name in another case and getters by id, so both ways must reach the
// same layer.
TEST_F(LayerGeneralBuiltins, ScrollVisibilityAndShaderRoundTrip) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "bg");
  struct Case {
    const char* setter;
    const char* getter;
    double value, read;
  };
  // The shader is cut to a whole number, 4.7 to 4, but visibility is not: 0.7 reads back as 1,
  // where cutting it would give 0. Hiding the layer first makes the last row prove a change.
  for (const Case& c :
       {Case{"layer_x", "layer_get_x", 12.25, 12.25}, Case{"layer_y", "layer_get_y", -3.5, -3.5},
        Case{"layer_hspeed", "layer_get_hspeed", 0.5, 0.5},
        Case{"layer_vspeed", "layer_get_vspeed", -2, -2},
        Case{"layer_shader", "layer_get_shader", 4.7, 4},
        Case{"layer_set_visible", "layer_get_visible", 0, 0},
        Case{"layer_set_visible", "layer_get_visible", 0.7, 1}}) {
    SCOPED_TRACE(c.setter);
    EXPECT_EQ(Num(c.setter, {RValue("BG"), RValue(c.value)}), -1);
    EXPECT_EQ(Num(c.getter, {Id(l)}), c.read);
  }
  EXPECT_EQ(Num("layer_exists", {RValue("bg")}), 1);
  EXPECT_EQ(Num("layer_exists", {Id(l)}), 1);
}

TEST_F(LayerGeneralBuiltins, NamesAndDestruction) {
  CLayer* unnamed = RoomLayers_CreateLayer(&room_, 0, nullptr);
  RoomLayers_CreateLayer(&room_, 5, "Doomed");
  // A layer without a name answers an empty string, which keeps it apart from a missing layer,
  // whose answer is the number -1.
  RValue name = Call("layer_get_name", {Id(unnamed)});
  EXPECT_EQ(name.Kind(), uint32_t(KIND_STRING));
  EXPECT_EQ(kvtest::Str(name), "");
  // Destroying answers -1 on success just as it does for a missing layer. The proof lies in the
  // lookups below and in the console staying empty.
  EXPECT_EQ(Num("layer_destroy", {RValue("doomed")}), -1);
  EXPECT_EQ(Num("layer_exists", {RValue("Doomed")}), 0);
  EXPECT_EQ(Numbers(Call("layer_get_all")), std::vector<double>{double(unnamed->id)});
  EXPECT_EQ(Console(), "");
}

// Without a target set the getter answers -1. A number is stored as given, and with 4242 set a
// lookup by name still reaches the layer in the running room.
TEST_F(LayerGeneralBuiltins, TargetRoomFallsBackToTheCurrentRoom) {
  CLayer* here = RoomLayers_CreateLayer(&room_, 0, "here");
  EXPECT_EQ(Num("layer_get_target_room"), -1);
  Call("layer_set_target_room", {RValue(4242)});
  EXPECT_EQ(Num("layer_get_target_room"), 4242);
  EXPECT_EQ(Num("layer_get_id", {RValue("here")}), here->id);
  Call("layer_reset_target_room");
  EXPECT_EQ(Num("layer_get_target_room"), -1);
}

TEST_F(LayerGeneralBuiltins, DepthMovesTheLayerAndItsInstances) {
  CLayer* a = RoomLayers_CreateLayer(&room_, 100, "a");
  CLayer* b = RoomLayers_CreateLayer(&room_, 200, "b");
  CInstance* i = Instance(100001);
  RoomLayers_AddInstanceToLayer(&room_, a, i);
  // Emptied here so that the count checked below covers only what layer_depth files, not anything
  // left from setting up.
  Instance_ClearPendingList(kPendingDepthChanged);
  // 300.8 is cut to 300, which moves the layer behind b at 200, so b becomes the first in the
  // list. The instance takes the new depth with its layer.
  Call("layer_depth", {Id(a), RValue(300.8)});
  EXPECT_EQ(a->depth, 300);
  EXPECT_EQ(room_.layers ? static_cast<RoomLayerSet*>(room_.layers)->first : nullptr, b);
  EXPECT_EQ(i->depth, 300.0f);
  // The same depth again changes nothing and files nothing twice.
  Call("layer_depth", {Id(a), RValue(300)});
  const InstancePointerList& changed = Instance_PendingList(kPendingDepthChanged);
  // One entry after two calls shows that the second call, with an unchanged depth, did not file
  // the instance again.
  ASSERT_EQ(changed.count, 1);
  EXPECT_EQ(changed.items[0], i);
  // The list is shared between tests and must not keep a pointer to this test's instance.
  Instance_ClearPendingList(kPendingDepthChanged);
}

// A script may be a number or a method value, and a string is refused with an error. Numbers are
// stored as they are, while a method is an object that the collector has to be able to reach
// through the layer.
TEST_F(LayerGeneralBuiltins, ScriptsAreCheckedStoredAndCopiedOut) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "s");
  EXPECT_EQ(Error("layer_script_begin", {Id(l), RValue("text")}),
            "layer_script_begin :: invalid script reference");
  EXPECT_EQ(Error("layer_script_end", {Id(l), RValue("text")}),
            "layer_script_end :: invalid script reference");
  // The script instance is made when first needed and then kept. Dropping it first means that
  // finding one afterwards proves the call in between made it.
  RoomLayers_DropScriptInstance();
  Call("layer_script_end", {Id(l), RValue(-1)});
  EXPECT_EQ(RoomLayers_ScriptInstance(), nullptr);  // nothing to run
  // A number names a script to run when it truncates to a non-negative index, however
  // far past the integers it lies; one that is no number names none.
  for (auto [script, runs] : {std::pair{-1.5, false}, std::pair{std::nan(""), false},
                              std::pair{-0.5, true}, std::pair{1e300, true}}) {
    // -1.5 truncates to -1 and names no script, while -0.5 truncates to 0 and names script 0. For
    // 1e300 a plain cast to int would be undefined behaviour, so the sign must be judged without
    // one. Without this drop, the instance from one round would pass for that of the next.
    RoomLayers_DropScriptInstance();
    Call("layer_script_end", {Id(l), RValue(script)});
    EXPECT_EQ(RoomLayers_ScriptInstance() != nullptr, runs) << script;
  }
  RoomLayers_DropScriptInstance();
  Call("layer_script_end", {Id(l), RValue(-1)});
  Call("layer_script_begin", {Id(l), RValue(5)});
  ASSERT_NE(RoomLayers_ScriptInstance(), nullptr);
  // The scripts' self has object index 0 but is filed with no object, so it names none
  // that a deletion could free under it.
  EXPECT_EQ(RoomLayers_ScriptInstance()->object_index, 0);
  EXPECT_EQ(RoomLayers_ScriptInstance()->object, nullptr);
  EXPECT_EQ(Num("layer_get_script_begin", {Id(l)}), 5);
  EXPECT_EQ(Num("layer_get_script_end", {Id(l)}), -1);
  EXPECT_EQ(l->proxy, nullptr);  // numbers need no collector view

  RValue method;
  VM_MakeMethod(&method, nullptr, nullptr);
  Call("layer_script_end", {Id(l), method});
  // Storing an object gives the layer its proxy, which the numbers before did not, and the proxy
  // leads back to the layer.
  ASSERT_NE(l->proxy, nullptr);
  EXPECT_EQ(Layer_GCProxyLayer(l->proxy), l);
  RValue back = Call("layer_get_script_end", {Id(l)});
  EXPECT_EQ(back.Kind(), uint32_t(KIND_OBJECT));
  // The getter hands back the very object that was stored, not a copy of it.
  EXPECT_EQ(back.obj, method.obj);
  // The layer's end detaches its proxy.
  Layer_GCProxy* proxy = l->proxy;
  // The proxy's address was saved beforehand because l must not be read after this call. The proxy
  // outlives the layer, so its link has to be cleared or it would point at a layer that is gone.
  RoomLayers_DestroyLayer(&room_, l->id);
  EXPECT_EQ(Layer_GCProxyLayer(proxy), nullptr);
  // Leaves no script instance behind for the tests that follow.
  RoomLayers_DropScriptInstance();
}

}  // namespace
