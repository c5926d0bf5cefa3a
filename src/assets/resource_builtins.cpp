// The registration of the asset-table built-ins and the resource family's hook tables.
#include "assets/resource_builtins.h"

#include "assets/background.h"
#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/compiled_code.h"
#include "assets/game_data_hooks.h"
#include "assets/language.h"
#include "assets/object.h"
#include "assets/options.h"
#include "assets/path.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/script.h"
#include "assets/tags.h"
#include "assets/timeline.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "vm/instance.h"
#include "vm/runner_hooks.h"

// Connects the asset tables to the loader, the script runtime and the instance module by storing
// function pointers in shared hook tables. Assets_Register fills those tables at start-up: a
// reader for each chunk tag, a reset for each table, then small lookups that read the tables when
// called, not when registered. Resource_InitFunctions separately registers the script built-ins,
// calling into other subsystems through g_ResourceFamilyHooks. The value converters and texture
// log lines depend on g_ResourceSupportHooks in the same way, and give null or stay quiet while a
// hook is unset.
void Object_RegisterFunctions();

// Both tables start with null pointers, which the checks before each use rely on to mean "not
// registered yet".
ResourceFamilyHooks g_ResourceFamilyHooks = {};
ResourceSupportHooks g_ResourceSupportHooks = {};

VXObjectBase* Sequence_FromValue(const RValue* value) {
  // An object settles the answer here: one of another kind gives null and is never tried as an
  // index.
  if (value->Kind() == KIND_OBJECT)
    return value->obj && value->obj->objectKind == 8 ? value->obj : nullptr;
  if (value->Kind() == KIND_STRING) {
    const char* name = RValue_GetString(value);
    return name && g_ResourceSupportHooks.SequenceByName
               ? g_ResourceSupportHooks.SequenceByName(name)
               : nullptr;
  }
  // Every remaining kind is converted to an integer, so the number 3 asks for index 3.
  return g_ResourceSupportHooks.SequenceByIndex
             ? g_ResourceSupportHooks.SequenceByIndex(RValue_ToInt32(value))
             : nullptr;
}

// Unlike Sequence_FromValue there is no lookup by name; anything but an object goes through the
// integer conversion.
VXObjectBase* AnimCurve_FromValue(const RValue* value) {
  if (value->Kind() == KIND_OBJECT)
    return value->obj && value->obj->objectKind == 11 ? value->obj : nullptr;
  return g_ResourceSupportHooks.AnimCurveById
             ? g_ResourceSupportHooks.AnimCurveById(RValue_ToInt32(value))
             : nullptr;
}

namespace {

void LogTexture(const char* what, int32_t texture, int32_t width, int32_t height) {
  if (texture == -1) return;
  const char* group = g_ResourceSupportHooks.TextureGroupName
                          ? g_ResourceSupportHooks.TextureGroupName(texture)
                          : nullptr;
  // A texture with a group is reported whatever the debug level is.
  if (group) {
    OutputConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n",
                          what, group, texture, width, height);
    return;
  }
  const int32_t level = Ask(g_ResourceSupportHooks.TextureDebugLevel, 0);
  // Without a group the line needs level 2 or more; level 1, or the 0 used while the hook is null,
  // prints nothing.
  if (level > 1)
    OutputConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                          texture, width, height);
}

}  // namespace

void Texture_LogFlushed(int32_t texture, int32_t width, int32_t height) {
  LogTexture("flushed", texture, width, height);
}

void Texture_LogUnpacked(int32_t texture, int32_t width, int32_t height) {
  LogTexture("unpacked", texture, width, height);
}

// The family hooks must be set before this runs: one still null is passed over and its built-ins
// stay unregistered.
void Resource_InitFunctions() {
  Call(g_ResourceFamilyHooks.Sprites);
  Call(g_ResourceFamilyHooks.Textures);
  Call(g_ResourceFamilyHooks.Fonts);
  Script_RegisterFunctions();
  Path_RegisterFunctions();
  TimeLine_RegisterFunctions();
  Object_RegisterFunctions();
  Room_RegisterFunctions();
  Asset_RegisterFunctions();
  Call(g_ResourceFamilyHooks.Sequences);
  Tag_RegisterFunctions();
}

namespace {

bool LanguageReader(uint8_t* data, uint32_t length, const GameImage& image) {
  return Language_Load(data, length, image);
}

// Until the instance module takes this over: the object field follows the index, and
// the instance joins its object's lists.
void SetObjectIndex(CInstance* instance, int32_t objectIndex, bool addToObject) {
  // Leaves the old object's lists while the field still names that object; after the overwrite
  // below they could no longer be reached from here.
  if (instance->object) instance->object->RemoveInstance(instance);
  instance->object_index = objectIndex;
  instance->object = Object_FindByIndex(objectIndex);
  // An index with no object leaves the field null, and depth, sprite and mask keep their earlier
  // values.
  if (instance->object) {
    instance->depth = float(instance->object->depth);
    instance->sprite_index = instance->object->spriteIndex;
    instance->mask_index = instance->object->maskIndex;
    if (addToObject) instance->object->AddInstance(instance);
  }
}

void ObjectRemoveInstance(CObject* object, CInstance* instance) {
  if (object) object->RemoveInstance(instance);
}

// Language and tags are emptied along with the options, since Assets_Register gives them no reset
// slot of their own.
void InitOptions() {
  Options_SetDefaults();
  Language_Init();
  g_TagManager.Reset();
}

}  // namespace

void Assets_Register() {
  GameData_RegisterChunkReader(ChunkTag("OPTN"), Options_Load);
  GameData_RegisterChunkReader(ChunkTag("LANG"), LanguageReader);
  GameData_RegisterChunkReader(ChunkTag("BGND"), Background_Load);
  GameData_RegisterChunkReader(ChunkTag("PATH"), Path_Load);
  GameData_RegisterChunkReader(ChunkTag("SCPT"), Script_Load);
  GameData_RegisterChunkReader(ChunkTag("TMLN"), TimeLine_Load);
  GameData_RegisterChunkReader(ChunkTag("OBJT"), Object_Load);
  GameData_RegisterChunkReader(ChunkTag("TAGS"), TagManager_Load);
  GameData_RegisterChunkReader(ChunkTag("ROOM"), Room_Load);

  auto& init = g_GameDataHooks.InitAssetTable;
  init[kAssetBackgrounds] = Background_Init;
  init[kAssetPaths] = Path_Init;
  init[kAssetScripts] = Script_Init;
  init[kAssetTimelines] = TimeLine_Init;
  init[kAssetObjects] = Object_Init;
  init[kAssetRooms] = Room_Init;
  init[kAssetOptions] = InitOptions;
  // Rooms increment before use, so storing 100000 here makes the next created instance 100001;
  // tile ids work the same way.
  g_GameDataHooks.Room_SetLastInstanceId = [](int id) { g_RoomLastInstanceId = id; };
  g_GameDataHooks.Room_SetLastTileId = [](int id) { g_RoomLastTileId = id; };
  g_GameDataHooks.AudioSystemEnabled = [] { return g_Options.option[kOptionNewAudio]; };

  g_RunnerHooks.Script_GetCount = Script_GetCount;
  g_RunnerHooks.Script_Data = Script_Data;
  g_RunnerHooks.Script_Find = Script_Find;
  g_RunnerHooks.Script_GetName = [](CScript* s) { return s ? s->name : nullptr; };
  g_RunnerHooks.Script_GetFunction = [](CScript* s) -> TCompiledRoutine {
    if (!s) return nullptr;
    // The function is prepared on first request; if there is still none afterwards, the caller
    // gets null.
    if (!s->function) s->Prepare();
    return s->function ? s->function->function : nullptr;
  };
  g_RunnerHooks.Script_IsConstructor = [](CScript* s) {
    // The top bit of codeIndex marks a constructor: 0x80000012 answers true, 0x12 false.
    return s && (uint32_t(s->codeIndex) & 0x80000000u) != 0;
  };
  g_RunnerHooks.Script_StaticStructSlot = [](CScript* s) { return s ? &s->staticStruct : nullptr; };
  g_RunnerHooks.Script_GetCode = [](CScript* s) { return s ? s->code : nullptr; };
  g_RunnerHooks.Script_Free = Script_Free;
  g_RunnerHooks.Asset_FindByName = [](const char* name) {
    // The lookup also reports the asset's type, which this hook drops; callers get only the index.
    int32_t type = -1;
    return int(Asset_FindByName(name, &type));
  };
  g_RunnerHooks.Object_Exists = [](int i) { return Object_Exists(i); };
  g_RunnerHooks.Object_GetName = [](int i) { return Object_GetName(i); };
  g_RunnerHooks.Object_IsA = [](int o, int a) {
    CObject* obj = Object_FindByIndex(o);
    // An object counts as its own kind, but only if it exists: equal indices of a missing object
    // answer false.
    return obj && (o == a || obj->HasAncestor(a));
  };
  g_RunnerHooks.Object_ForEachInstance = [](int o, InstanceVisitor visit, void* context) {
    CObject* obj = Object_FindByIndex(o);
    if (!obj) return;
    // The next link is read after the visit, so a visitor must not unlink or free the instance it
    // is given.
    for (auto* n = obj->instances.first; n; n = n->next)
      if (!visit(n->item, context)) return;
  };
  g_RunnerHooks.Room_GetName = [](int i) { return Room_GetName(i); };
  g_RunnerHooks.TimeLine_GetName = [](int i) { return TimeLine_GetName(i); };
  g_RunnerHooks.Room_ForEachActiveInstance = [](InstanceVisitor visit, void* context) {
    // False means there is no current room; a walk the visitor stops early still returns true.
    if (!g_RunRoom) return false;
    for (CInstance* i = g_RunRoom->active.first; i; i = i->roomNext)
      if (!visit(i, context)) break;
    return true;
  };
  g_RunnerHooks.Options_ErrorsAbort = [] { return g_Options.option[kOptionErrorsAbort]; };
  g_RunnerHooks.Options_GetConstantCount = [] { return int(g_Options.constantNames.size()); };
  g_RunnerHooks.Options_GetConstantName = [](int i) {
    // The index must lie between 0 and the constant count less one. The pointer refers to the
    // table's own string and lasts only while that string is unchanged.
    return g_Options.constantNames[size_t(i)].c_str();
  };

  // Fills only empty hooks, so an instance module that registered its own earlier keeps them.
  if (!Instance_Hooks.setObjectIndex) Instance_Hooks.setObjectIndex = SetObjectIndex;
  if (!Instance_Hooks.objectRemoveInstance)
    Instance_Hooks.objectRemoveInstance = ObjectRemoveInstance;
}
