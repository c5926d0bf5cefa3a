// The general layer built-ins: finding, creating, destroying, ordering, scrolling and
// querying layers, the layer scripts and shader, the target room, elements by id and
// the forced drawing depth.
#include <cstdio>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/real_array.h"
#include "room/layer_builtins.h"
#include "room/layer_builtins_util.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

// Implements the script calls that act on whole layers and on elements by id, and lists them by
// script name in LayerBuiltins_General. A typical routine checks its argument count, puts a
// default in the result, resolves argument 0 inside the room given by RoomLayers_GetTargetRoom,
// then overwrites the default or changes the layer. A missing layer or element therefore ends the
// call with the default and at most a console line, while a wrong argument count raises an error.
// The target room, the forced depth and its switch are globals that keep their values between
// calls.
constexpr auto Count = LayerBuiltin_CheckCount;
constexpr auto Number = LayerBuiltin_SetNumber;

// The layer named by argument `i` in the target room, with the console line when it
// is missing (null message: silent).
CLayer* FindLayer(RValue* args, int i, const char* missing) {
  // The target room is asked for on each call, so a layer_set_target_room made just before already
  // decides where the search runs.
  CLayer* l = Layer_FromArgument(RoomLayers_GetTargetRoom(), args, i);
  if (!l && missing) DebugConsole->Output("%s", missing);
  return l;
}

KV_BUILTIN(F_LayerGetId) {
  (void)self, (void)other;
  Count(argc, 1, "layer_get_id");
  Number(result, -1);
  // Searches by name only, unlike the routines that go through FindLayer and also accept an id.
  CLayer* l = RoomLayers_GetLayerByName(RoomLayers_GetTargetRoom(), VXGetString(args, 0));
  if (l) Number(result, l->id);
}

KV_BUILTIN(F_LayerGetIdAtDepth) {
  (void)self, (void)other;
  if (argc != 1) VM_ThrowErrorText("layer_get_id_at_depth() - takes a single argument");
  std::vector<double> ids;
  if (RoomLayerSet* set = RoomLayers_Existing(RoomLayers_GetTargetRoom())) {
    const int32_t depth = VXGetInt32(args, 0);
    // The early stop relies on the list running from the lowest depth to the highest. With depths
    // 0, 100, 100, 200 and 100 wanted, the walk passes 0, collects both layers at 100 and ends at
    // 200. Dynamic layers are left out.
    for (CLayer* l = set->first; l && l->depth <= depth; l = l->next)
      if (l->depth == depth && !l->dynamic) ids.push_back(l->id);
  }
  // The result is an array even when nothing matches: one element holding -1, not the plain
  // number.
  if (ids.empty()) ids.push_back(-1);
  Graphics_ReturnRealArrayOf(result, int(ids.size()), ids.data());
}

KV_BUILTIN(F_LayerGetDepth) {
  (void)self, (void)other;
  Count(argc, 1, "layer_get_depth");
  Number(result, -1);
  if (CLayer* l = FindLayer(args, 0, "layer_get_depth() - layer not found in current room\n"))
    Number(result, l->depth);
}

KV_BUILTIN(F_LayerCreate) {
  (void)self, (void)other;
  if (argc < 1) VM_ThrowErrorText("layer_create() - must have at least 1 argument");
  Number(result, -1);
  const int32_t depth = VXGetInt32(args, 0);
  // Null records that no name argument was given and is what triggers the generated name below.
  const char* name = argc >= 2 ? VXGetString(args, 1) : nullptr;
  CLayer* l = RoomLayers_CreateLayer(RoomLayers_GetTargetRoom(), depth, name);
  if (!l) VM_ThrowErrorText("layer_create() - can't create layer");
  if (!name) {
    // The name can only be built after creation because it contains the new id. Id 31 gives
    // "_layer_1f". Sixteen bytes hold the longest case: 7 characters of "_layer_", 8 hex digits
    // and the terminator.
    char generated[16];
    std::snprintf(generated, sizeof generated, "%s_%x", "_layer", unsigned(l->id));
    RoomLayers_SetLayerName(l, generated);
  }
  Number(result, l->id);
}

KV_BUILTIN(F_LayerDestroy) {
  (void)self, (void)other;
  Count(argc, 1, "layer_destroy");
  Number(result, -1);
  // The result stays -1 whether or not a layer was destroyed, so a script cannot read success from
  // it.
  if (CLayer* l = FindLayer(args, 0, "layer_destroy() - layer not found in current room\n"))
    RoomLayers_DestroyLayer(RoomLayers_GetTargetRoom(), l->id);
}

KV_BUILTIN(F_LayerSetVisible) {
  (void)self, (void)other;
  Count(argc, 2, "layer_set_visible");
  Number(result, -1);
  if (CLayer* l = FindLayer(
          args, 0, "layer_set_visible() - could not find specified layer in current room\n"))
    l->visible = VXGetBool(args, 1) ? 1 : 0;
}

KV_BUILTIN(F_LayerGetVisible) {
  (void)self, (void)other;
  Count(argc, 1, "layer_get_visible");
  // A missing layer reads as hidden, with the console line as the only difference.
  Number(result, 0);
  if (CLayer* l = FindLayer(
          args, 0, "layer_get_visible() - could not find specified layer in current room\n"))
    Number(result, l->visible ? 1 : 0);
}

KV_BUILTIN(F_LayerExists) {
  (void)self, (void)other;
  Count(argc, 1, "layer_exists");
  // Passes no message because a missing layer is an ordinary answer to this question.
  Number(result, FindLayer(args, 0, nullptr) ? 1 : 0);
}

// The four scroll values: offsets and speeds, set and read alike.
enum class Scroll { kX, kY, kHSpeed, kVSpeed };
// Returns a reference so that the setter and getter templates share one mapping from Scroll value
// to field. The default case stands for kVSpeed; a new enumerator without its own case would
// silently use vspeed.
float& ScrollField(CLayer* l, Scroll which) {
  switch (which) {
    case Scroll::kX:
      return l->xoffset;
    case Scroll::kY:
      return l->yoffset;
    case Scroll::kHSpeed:
      return l->hspeed;
    default:
      return l->vspeed;
  }
}
// Both name tables are indexed by the Scroll value and must keep the enumerator order: kHSpeed is
// 2 and picks "layer_hspeed" here and "layer_get_hspeed" below.
constexpr const char* kScrollSetters[] = {"layer_x", "layer_y", "layer_hspeed", "layer_vspeed"};
constexpr const char* kScrollGetters[] = {"layer_get_x", "layer_get_y", "layer_get_hspeed",
                                          "layer_get_vspeed"};

// Each instantiation is a separate routine with the ordinary built-in signature, so the table at
// the end can hold one entry per scroll field.
template <Scroll kWhich>
KV_BUILTIN(F_LayerSetScroll) {
  (void)self, (void)other;
  Count(argc, 2, kScrollSetters[int(kWhich)]);
  Number(result, -1);
  if (CLayer* l = FindLayer(args, 0, nullptr)) ScrollField(l, kWhich) = VXGetFloat(args, 1);
}

template <Scroll kWhich>
KV_BUILTIN(F_LayerGetScroll) {
  (void)self, (void)other;
  Count(argc, 1, kScrollGetters[int(kWhich)]);
  // A missing layer reads as 0 here, with no console line, so it looks the same as a layer that
  // does not scroll.
  Number(result, 0);
  if (CLayer* l = FindLayer(args, 0, nullptr)) Number(result, ScrollField(l, kWhich));
}

template <bool kBegin>
KV_BUILTIN(F_LayerScript) {
  (void)self, (void)other;
  Count(argc, 2, kBegin ? "layer_script_begin" : "layer_script_end");
  Number(result, -1);
  CLayer* l = FindLayer(args, 0, nullptr);
  if (!l) return;
  // The value is stored first and tested afterwards, because the Has...Script checks look at the
  // layer and not at the argument. An argument that leaves the layer without a script does not ask
  // for the shared instance.
  if (kBegin)
    Layer_SetScriptBegin(l, args[1]);
  else
    Layer_SetScriptEnd(l, args[1]);
  // Layer scripts run with one shared instance as self and other.
  if (kBegin ? Layer_HasBeginScript(l) : Layer_HasEndScript(l)) RoomLayers_EnsureScriptInstance();
}

template <bool kBegin>
KV_BUILTIN(F_LayerGetScript) {
  (void)self, (void)other;
  Count(argc, 1, kBegin ? "layer_get_script_begin" : "layer_get_script_end");
  Number(result, -1);
  CLayer* l = FindLayer(args, 0, nullptr);
  if (!l) return;
  // The script value is handed back as an RValue copy of the stored field, not converted to a
  // number, so the default has to be released by hand instead of through Number.
  RValue_Free(&result);
  RValue_CopyInto(&result, kBegin ? &l->beginScript : &l->endScript);
}

KV_BUILTIN(F_LayerShader) {
  (void)self, (void)other;
  Count(argc, 2, "layer_shader");
  Number(result, -1);
  // Layer drawing takes -1 to mean no shader, so passing -1 removes the layer's shader.
  if (CLayer* l = FindLayer(args, 0, nullptr)) l->shader = VXGetInt32(args, 1);
}

KV_BUILTIN(F_LayerGetShader) {
  (void)self, (void)other;
  Count(argc, 1, "layer_get_shader");
  Number(result, -1);
  if (CLayer* l = FindLayer(args, 0, nullptr)) Number(result, l->shader);
}

KV_BUILTIN(F_LayerSetTargetRoom) {
  (void)self, (void)other, (void)result;
  Count(argc, 1, "layer_set_target_room");
  // Keeps the room's id, not a pointer, and leaves the result untouched. The choice holds for
  // later layer calls until it is set again or reset.
  g_LayerTargetRoom = VXGetInt32(args, 0);
}

KV_BUILTIN(F_LayerGetTargetRoom) {
  (void)self, (void)other, (void)args;
  Count(argc, 0, "layer_get_target_room");
  Number(result, g_LayerTargetRoom);
}

KV_BUILTIN(F_LayerResetTargetRoom) {
  (void)self, (void)other, (void)result, (void)args;
  Count(argc, 0, "layer_reset_target_room");
  // After this, layer_get_target_room returns -1, since it reports the stored id and not the room
  // that lookups end up using.
  g_LayerTargetRoom = -1;
}

KV_BUILTIN(F_LayerGetAll) {
  (void)self, (void)other, (void)args;
  if (argc != 0) VM_ThrowErrorText("layer_get_all() - doesn't take any arguments");
  // The number -1 remains only when there is no room. A room without a layer set, or with nothing
  // but dynamic layers, gives an empty array.
  Number(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  if (!room) return;
  std::vector<double> ids;
  if (RoomLayerSet* set = RoomLayers_Existing(room))
    for (CLayer* l = set->first; l; l = l->next)
      if (!l->dynamic) ids.push_back(l->id);
  Graphics_ReturnRealArrayOf(result, int(ids.size()), ids.data());
}

KV_BUILTIN(F_LayerGetAllElements) {
  (void)self, (void)other;
  if (argc != 1) VM_ThrowErrorText("layer_get_all_elements() - takes one argument");
  Number(result, -1);
  CLayer* l = FindLayer(args, 0, "layer_get_all_elements() - can't find specified layer\n");
  if (!l) return;
  std::vector<double> ids;
  // Ids come out in list order, the same order in which layer drawing visits the elements. A layer
  // without elements gives an empty array.
  for (CLayerElementBase* e = l->elements.first; e; e = e->next) ids.push_back(e->id);
  Graphics_ReturnRealArrayOf(result, int(ids.size()), ids.data());
}

KV_BUILTIN(F_LayerGetName) {
  (void)self, (void)other;
  if (argc != 1) VM_ThrowErrorText("layer_get_name() - takes a layer name or ID");
  Number(result, -1);
  // An unnamed layer gives an empty string, which tells it apart from the -1 of a missing layer.
  if (CLayer* l = FindLayer(args, 0, nullptr)) RValue_SetString(&result, l->name ? l->name : "");
}

KV_BUILTIN(F_LayerDepth) {
  (void)self, (void)other;
  if (argc != 2) VM_ThrowErrorText("layer_depth() - wrong number of parameters");
  Number(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  if (!room) return;
  CLayer* l = FindLayer(args, 0, "layer_depth() - can't find specified layer\n");
  if (!l) return;
  const int32_t depth = VXGetInt32(args, 1);
  // An unchanged depth ends the call before the layer is reordered or any instance is queued.
  if (depth == l->depth) return;
  RoomLayers_SetLayerDepth(room, l, depth, false);
  for (CLayerElementBase* e = l->elements.first; e; e = e->next) {
    // Instances carry a depth of their own, so it has to follow the layer's, and each one changed
    // is also queued as a depth change. Other element kinds have no depth updated here, and an
    // instance element may hold no instance.
    if (e->type != kLayerElementInstance) continue;
    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
    if (!inst) continue;
    inst->depth = float(depth);
    Instance_AddToPendingList(kPendingDepthChanged, inst);
  }
}

// The element of argument 0 in the target room, with the three console lines of the
// element queries; `layer` receives its layer.
CLayerElementBase* FindElement(RValue* args, const char* caller, CLayer** layer) {
  CRoom* room = RoomLayers_GetTargetRoom();
  if (!room) {
    DebugConsole->Output("%s() - room is invalid\n", caller);
    return nullptr;
  }
  // The layer pointer may be null: callers that need only the element pass null for it.
  CLayerElementBase* e = RoomLayers_GetElementByID(room, VXGetInt32(args, 0), layer);
  if (!e) DebugConsole->Output("%s() - can't find specified element\n", caller);
  return e;
}

KV_BUILTIN(F_LayerGetElementLayer) {
  (void)self, (void)other;
  if (argc != 1) VM_ThrowErrorText("layer_get_element_layer() - takes a single parameter");
  Number(result, -1);
  // Starts as null so that an element found without a layer can be told from one that has a layer.
  CLayer* l = nullptr;
  if (!FindElement(args, "layer_get_element_layer", &l)) return;
  if (!l) {
    DebugConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
    return;
  }
  Number(result, l->id);
}

KV_BUILTIN(F_LayerGetElementType) {
  (void)self, (void)other;
  if (argc != 1) VM_ThrowErrorText("layer_get_element_type() - takes a single parameter");
  Number(result, -1);
  if (CLayerElementBase* e = FindElement(args, "layer_get_element_type", nullptr))
    Number(result, e->type);
}

KV_BUILTIN(F_LayerElementMove) {
  (void)self, (void)other;
  if (argc != 2) VM_ThrowErrorText("layer_element_move() - takes two parameters");
  Number(result, -1);
  CLayerElementBase* e = FindElement(args, "layer_element_move", nullptr);
  if (!e) return;
  // The target is an id only: a name finds no layer here.
  CRoom* room = RoomLayers_GetTargetRoom();
  // Looked up in the same room as the element, so a move stays within the target room. The kind is
  // tested first so that a string is not converted to a number and taken for an id.
  CLayer* target =
      args[1].Kind() == KIND_STRING ? nullptr : RoomLayers_GetLayerByID(room, VXGetInt32(args, 1));
  if (!target) {
    DebugConsole->Output("layer_element_move() - can't find target layer\n");
    return;
  }
  RoomLayers_MoveElement(room, e, target);
}

KV_BUILTIN(F_LayerForceDrawDepth) {
  (void)self, (void)other, (void)result;
  if (argc != 2) VM_ThrowErrorText("layer_force_draw_depth() - takes two parameters");
  g_LayerForceDepth = VXGetBool(args, 0);
  // Limits the depth to -16000 through 16000, so 20000 is stored as 16000. It is stored even when
  // argument 0 turns forcing off, and layer_get_forced_depth then reports a depth that is not in
  // use.
  int32_t depth = VXGetInt32(args, 1);
  if (depth < -16000) depth = -16000;
  if (depth > 16000) depth = 16000;
  g_LayerForcedDepth = float(depth);
}

KV_BUILTIN(F_LayerIsDrawDepthForced) {
  (void)self, (void)other, (void)args;
  Count(argc, 0, "layer_is_draw_depth_forced");
  Number(result, g_LayerForceDepth ? 1 : 0);
}

KV_BUILTIN(F_LayerGetForcedDepth) {
  (void)self, (void)other, (void)args;
  Count(argc, 0, "layer_get_forced_depth");
  Number(result, g_LayerForcedDepth);
}

}  // namespace

// The entries are static because the returned table only points at them. LayerBuiltin_Table takes
// the count from the array's size, so a new row needs no other change in this function.
LayerBuiltinTable LayerBuiltins_General() {
  static const LayerBuiltin kEntries[] = {
      {"layer_get_id", F_LayerGetId},
      {"layer_get_id_at_depth", F_LayerGetIdAtDepth},
      {"layer_get_depth", F_LayerGetDepth},
      {"layer_create", F_LayerCreate},
      {"layer_destroy", F_LayerDestroy},
      {"layer_set_visible", F_LayerSetVisible},
      {"layer_get_visible", F_LayerGetVisible},
      {"layer_exists", F_LayerExists},
      {"layer_x", F_LayerSetScroll<Scroll::kX>},
      {"layer_y", F_LayerSetScroll<Scroll::kY>},
      {"layer_get_x", F_LayerGetScroll<Scroll::kX>},
      {"layer_get_y", F_LayerGetScroll<Scroll::kY>},
      {"layer_hspeed", F_LayerSetScroll<Scroll::kHSpeed>},
      {"layer_vspeed", F_LayerSetScroll<Scroll::kVSpeed>},
      {"layer_get_hspeed", F_LayerGetScroll<Scroll::kHSpeed>},
      {"layer_get_vspeed", F_LayerGetScroll<Scroll::kVSpeed>},
      {"layer_script_begin", F_LayerScript<true>},
      {"layer_script_end", F_LayerScript<false>},
      {"layer_shader", F_LayerShader},
      {"layer_get_script_begin", F_LayerGetScript<true>},
      {"layer_get_script_end", F_LayerGetScript<false>},
      {"layer_get_shader", F_LayerGetShader},
      {"layer_set_target_room", F_LayerSetTargetRoom},
      {"layer_get_target_room", F_LayerGetTargetRoom},
      {"layer_reset_target_room", F_LayerResetTargetRoom},
      {"layer_get_all", F_LayerGetAll},
      {"layer_get_all_elements", F_LayerGetAllElements},
      {"layer_get_name", F_LayerGetName},
      {"layer_depth", F_LayerDepth},
      {"layer_get_element_layer", F_LayerGetElementLayer},
      {"layer_get_element_type", F_LayerGetElementType},
      {"layer_element_move", F_LayerElementMove},
      {"layer_force_draw_depth", F_LayerForceDrawDepth},
      {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced},
      {"layer_get_forced_depth", F_LayerGetForcedDepth},
  };
  return LayerBuiltin_Table(kEntries);
}
