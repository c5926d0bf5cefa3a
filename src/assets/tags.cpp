// Asset lookup by name across every table, and the tags of assets.
#include "assets/tags.h"

#include <cstring>
#include <string>

#include "assets/background.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "assets/object.h"
#include "assets/path.h"
#include "assets/room_table.h"
#include "assets/script.h"
#include "assets/timeline.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/constants.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// Resolves an asset's name to its index and type by asking the asset tables in a fixed order, and
// keeps a store of text tags attached to assets. Tag text is interned: the store holds one pointer
// per distinct tag, so tag lists are compared by address and not by content. Callers' names
// therefore pass through NamesToTags before they are compared or stored. A load from the game file
// replaces the whole store, and the add and remove calls then edit it at run time. The built-ins
// near the end turn script arguments into an asset and a list of names and hand both to the one
// global manager.
AssetHooks g_AssetHooks = {};
// As a global with a constructor it runs Reset during static initialisation, so the maps have
// their size before a load or a built-in uses them.
TagManager g_TagManager;

// Writes the type only when a table knows the name; on -1 the caller's value is left as it was, so
// callers set it to -1 first. The type pointer must not be null. When two assets share a name, the
// earlier table in the list wins, for example an object before a sprite.
int32_t Asset_FindByName(const char* name, int32_t* type) {
  if (!name) return -1;
  // A hook that is not registered answers -1, which tryOne treats as not found, so the search
  // moves on to the next table.
  auto hook = [&](int32_t (*find)(const char*)) { return find ? find(name) : -1; };
  // In this order; the first table that knows the name answers.
  const auto tryOne = [&](int32_t t, int32_t index, int32_t* out) {
    if (index < 0) return false;
    *type = t;
    *out = index;
    return true;
  };
  int32_t found;
  if (tryOne(kAssetObject, Object_FindByName(name), &found)) return found;
  if (tryOne(kAssetSprite, hook(g_AssetHooks.SpriteFind), &found)) return found;
  if (tryOne(kAssetSound, hook(g_AssetHooks.SoundFind), &found)) return found;
  if (tryOne(kAssetBackground, Background_Find(name), &found)) return found;
  if (tryOne(kAssetPath, Path_Find(name), &found)) return found;
  if (tryOne(kAssetFont, hook(g_AssetHooks.FontFind), &found)) return found;
  if (tryOne(kAssetTimeline, TimeLine_Find(name), &found)) return found;
  if (tryOne(kAssetScript, Script_FindAsset(name), &found)) return found;
  if (tryOne(kAssetRoom, Room_FindByName(name), &found)) return found;
  if (tryOne(kAssetShader, hook(g_AssetHooks.ShaderFind), &found)) return found;
  if (tryOne(kAssetSequence, hook(g_AssetHooks.SequenceFind), &found)) return found;
  if (tryOne(kAssetAnimCurve, hook(g_AssetHooks.AnimCurveFind), &found)) return found;
  return -1;
}

// Null means there is no name to give. The tables called directly are asked whether the index
// exists first, because some name getters answer a placeholder text such as "<undefined>" for an
// empty slot, and that must not pass for a real name.
const char* Asset_GetName(int32_t index, int32_t type) {
  auto hook = [&](const char* (*name)(int32_t)) { return name ? name(index) : nullptr; };
  switch (type) {
    case kAssetObject:
      return Object_Exists(index) ? Object_GetName(index) : nullptr;
    case kAssetSprite:
      return hook(g_AssetHooks.SpriteName);
    case kAssetRoom:
      return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case kAssetBackground:
      return Background_Exists(index) ? Background_GetName(index) : nullptr;
    case kAssetPath:
      return Path_Exists(index) ? Path_GetName(index) : nullptr;
    case kAssetScript: {
      // Scripts are accepted in both numberings: 100003 and 3 both lead to script 3.
      const int32_t i = index >= 100000 ? index - 100000 : index;
      return Script_Data(i) ? Script_GetName(i) : nullptr;
    }
    case kAssetFont:
      return hook(g_AssetHooks.FontName);
    case kAssetTimeline:
      return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
    case kAssetShader:
      return hook(g_AssetHooks.ShaderName);
    case kAssetSequence:
      return hook(g_AssetHooks.SequenceName);
    case kAssetAnimCurve:
      return hook(g_AssetHooks.AnimCurveName);
    default:
      // Sounds have no case above and also end here, so a tagged sound has no name to report.
      return nullptr;
  }
}

// ---- tag store ----------------------------------------------------------------------

TagManager::TagManager() {
  Reset();
}

TagManager::~TagManager() {
  int32_t pos = 0;
  // A list owns its pointer array, allocated by the memory manager, and the struct itself comes
  // from new, so each is released its own way. The tag texts belong to owned_ or to the loaded
  // data and are not freed through the lists.
  while (auto* e = assets_.GetNext(&pos, nullptr)) {
    MemoryManager_Free(e->value->tags);
    delete e->value;
  }
  for (char* s : owned_) MemoryManager_Free(s);
}

// Empties the store and sizes both maps again. The constructor uses it for the first set-up and
// Load for a fresh start, so it has to cope with a map that has no entries yet.
void TagManager::Reset() {
  int32_t pos = 0;
  while (assets_.entries && assets_.GetNext(&pos, nullptr)) {
    // Reads the entry through the position, relying on GetNext to leave it one past the slot just
    // found.
    auto* e = &assets_.entries[pos - 1];
    MemoryManager_Free(e->value->tags);
    delete e->value;
  }
  // Only run-time tags are in owned_. Tag lists and names_ point at these strings, so both must be
  // emptied in the same call.
  for (char* s : owned_) MemoryManager_Free(s);
  owned_.clear();
  names_.Reset(128);
  assets_.Reset(128);
}

// Starts by dropping the old store, so a failed load does not bring the earlier tags back. Tag
// names are kept as the pointers the image gives and are not copied, so they must stay valid for
// as long as the store uses them.
bool TagManager::Load(const uint8_t* data, uint32_t length, const GameImage& image) {
  Reset();
  ByteRange chunk{const_cast<uint8_t*>(data), length};
  if (!chunk.Has(0, 8)) {
    GameData_ReportDamage("the tag list is cut short");
    return false;
  }
  const uint32_t version = chunk.U32(0);
  if (version != 1) {
    DebugConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", int(version), 1);
    return false;
  }
  const uint32_t tagCount = chunk.U32(4);
  // The extra word is the asset count that follows the names. With 3 tags the names sit at 8, 12
  // and 16 and the count at 20, so 16 bytes are needed from offset 8. The 64-bit sum keeps a huge
  // count from wrapping round to a small one.
  if (!chunk.Has(8, (uint64_t(tagCount) + 1) * 4)) {
    GameData_ReportDamage("the tag list is larger than the chunk");
    return false;
  }
  for (uint32_t i = 0; i < tagCount; ++i) {
    const char* name = nullptr;
    // An unreadable name is skipped and does not fail the load.
    if (!image.String(chunk.U32(8 + 4 * i), &name) || !name) continue;
    // The first pointer seen for a text stays its identity; a second one would break comparison by
    // address.
    if (names_.FindSlot(name) < 0) names_.Insert(name, name);
  }
  uint32_t at = 8 + 4 * tagCount;
  const uint32_t assetCount = chunk.U32(at);
  at += 4;
  if (!chunk.Has(at, uint64_t(assetCount) * 4)) {
    GameData_ReportDamage("the tagged assets are more than the chunk holds");
    return false;
  }
  for (uint32_t a = 0; a < assetCount; ++a) {
    const uint32_t r = chunk.U32(at + 4 * a);
    // The first test must come first: it proves the count at r + 4 can be read before the second
    // uses it. A record is a key, a count k and k name offsets, 8 + 4 * k bytes in all.
    if (!image.Has(r, 8) || !image.Has(r + 8, uint64_t(image.U32(r + 4)) * 4)) {
      GameData_ReportDamage("a tagged asset's record runs past the end of the file");
      return false;
    }
    // Used as the map key unchanged, so the file must pack it as Key does: type in the top 8 bits,
    // index in the low 24. Sprite 5 is 1 << 24 | 5 = 16777221.
    const int32_t key = image.I32(r);
    const uint32_t k = image.U32(r + 4);
    auto* list = new TagList;
    // Room for at least one pointer, so a record without tags does not ask for zero bytes.
    list->tags = static_cast<const char**>(
        MemoryManager_Alloc(uint32_t(k ? k : 1) * sizeof(char*), __FILE__, __LINE__, true));
    for (uint32_t t = 0; t < k; ++t) {
      const char* name = nullptr;
      if (!image.String(image.U32(r + 8 + 4 * t), &name) || !name) continue;
      const char** identity = names_.Find(name);
      // A tag missing from the list at the head of the chunk is interned here, so it still gets a
      // single identity.
      if (!identity) {
        names_.Insert(name, name);
        identity = names_.Find(name);
      }
      // count grows only for names that could be read, so it may end below k, while capacity below
      // records the full k.
      list->tags[list->count++] = *identity;
    }
    list->capacity = int32_t(k);
    // A repeated key replaces the earlier record; the old list is freed first because the map
    // holds only a pointer to it.
    if (TagList** old = assets_.Find(key)) {
      MemoryManager_Free((*old)->tags);
      delete *old;
    }
    assets_.Insert(key, list);
  }
  return true;
}

// Rewrites the caller's array in place with the interned pointers and returns how many remain.
// Null and empty names are dropped, and so are unknown ones unless create is set. Since kept never
// passes i, no name is overwritten before it is read: {"a", "", "b"} with both known becomes a, b
// and returns 2.
int TagManager::NamesToTags(const char** names, int n, bool create) {
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const char* name = names[i];
    if (!name || !*name) continue;
    const char** identity = names_.Find(name);
    if (!identity) {
      if (!create) continue;
      // The caller's text may be a temporary script string, so the store keeps its own copy, and
      // the copy serves as both key and identity.
      char* copy = VXStrDup(name);
      owned_.push_back(copy);
      names_.Insert(copy, copy);
      identity = names_.Find(copy);
    }
    names[kept++] = *identity;
  }
  return kept;
}

// Null when the asset has never had a list; a list whose tags were cleared is still returned, with
// count 0. The manager keeps ownership.
TagList* TagManager::GetTags(int32_t index, int32_t type) {
  TagList** l = assets_.Find(Key(index, type));
  return l ? *l : nullptr;
}

// True only when at least one tag was new to the asset. The names array is overwritten by
// NamesToTags.
bool TagManager::AddTags(int32_t index, int32_t type, const char** names, int n) {
  if (index < 0) return false;
  TagList* list = GetTags(index, type);
  if (!list) {
    list = new TagList;
    assets_.Insert(Key(index, type), list);
  }
  n = NamesToTags(names, n, true);
  // Sized as if none of the names were present yet: 3 tags plus 2 names need 5 places even if one
  // is a duplicate. The loop below can then append without checking capacity.
  if (list->count + n > list->capacity) {
    list->capacity = list->count + n;
    list->tags = static_cast<const char**>(MemoryManager_Realloc(
        list->tags, uint32_t(list->capacity ? list->capacity : 1) * sizeof(char*), __FILE__,
        __LINE__));
  }
  bool grew = false;
  for (int i = 0; i < n; ++i) {
    bool present = false;
    // Comparing addresses is enough because both sides are interned. Tags appended earlier in this
    // loop are seen too, so a name given twice is added once.
    for (int j = 0; j < list->count && !present; ++j) present = list->tags[j] == names[i];
    if (present || !names[i]) continue;
    list->tags[list->count++] = names[i];
    grew = true;
  }
  return grew;
}

bool TagManager::RemoveTags(int32_t index, int32_t type, const char** names, int n) {
  if (index < 0) return false;
  TagList* list = GetTags(index, type);
  if (!list) return false;
  // Runs without create: a name the store does not know cannot be on this asset and need not be
  // added.
  n = NamesToTags(names, n, false);
  bool removed = false;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < list->count; ++j) {
      if (list->tags[j] != names[i]) continue;
      // The last tag fills the gap, so order is not kept: removing a from a, b, c leaves c, b.
      list->tags[j] = list->tags[--list->count];
      removed = true;
      break;
    }
  }
  return removed;
}

// Keeps the list and its array for later additions, and answers true for an existing list even if
// it was already empty.
bool TagManager::ClearTags(int32_t index, int32_t type) {
  if (index < 0) return false;
  TagList* list = GetTags(index, type);
  if (!list) return false;
  list->count = 0;
  return true;
}

// Does not test the index itself, so callers must reject negative ones.
bool TagManager::HasTags(int32_t index, int32_t type, const char** names, int n, bool all) {
  TagList* list = GetTags(index, type);
  if (!list) return false;
  n = NamesToTags(names, n, false);
  if (n == 0) return all;
  for (int i = 0; i < n; ++i) {
    bool present = false;
    for (int j = 0; j < list->count && !present; ++j) present = list->tags[j] == names[i];
    if (all && !present) return false;
    if (!all && present) return true;
  }
  // Reaching this point means no name was missing when all are asked for, or none matched when any
  // will do, so the flag itself is the answer.
  return all;
}

// Calls visit once per asset carrying at least one of the names, however many match. The map is
// being walked meanwhile, so visit must not add or remove assets.
template <typename F>
void TagManager::ForEachTagged(const char** names, int n, F&& visit) {
  n = NamesToTags(names, n, false);
  int32_t pos = 0;
  int32_t key;
  while (auto* e = assets_.GetNext(&pos, &key)) {
    TagList* list = e->value;
    bool any = false;
    for (int i = 0; i < n && !any; ++i)
      for (int j = 0; j < list->count && !any; ++j) any = list->tags[j] == names[i];
    // Undoes the packing of Key: 16777221 gives index 5 and type 1. The unsigned shift keeps a
    // large type from spreading a sign bit.
    if (any) visit(int32_t(uint32_t(key) & 0xFFFFFF), int32_t(uint32_t(key) >> 24));
  }
}

std::vector<const char*> TagManager::GetAssetNamesWithTags(const char** names, int n) {
  std::vector<const char*> out;
  out.reserve(256);
  ForEachTagged(names, n, [&](int32_t index, int32_t type) {
    // Assets that no longer exist, or whose type has no name source, are left out.
    if (const char* name = Asset_GetName(index, type)) out.push_back(name);
  });
  return out;
}

std::vector<int32_t> TagManager::GetAssetIdsWithTags(const char** names, int32_t type, int n) {
  std::vector<int32_t> out;
  out.reserve(256);
  ForEachTagged(names, n, [&](int32_t index, int32_t t) {
    // Type -1 accepts every type. A script tagged through Key comes back as its plain index,
    // without the 100000.
    if (type == -1 || t == type) out.push_back(index);
  });
  return out;
}

bool TagManager_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  return g_TagManager.Load(data, length, image);
}

// ---- built-ins --------------------------------------------------------------------

namespace {

// The names a tag argument gives; false (after the debug message) for another kind.
bool ArgumentToNames(RValue* args, int i, const char* builtin, std::vector<const char*>* out) {
  // The pointers put in out are borrowed from the argument values and must not be kept beyond the
  // call.
  out->clear();
  RValue& v = args[i];
  if (v.Kind() == KIND_STRING) {
    out->push_back(RValue_GetStringOrEmpty(&v));
    return true;
  }
  if (v.Kind() == KIND_ARRAY) {
    if (!v.arr) {
      DebugConsole->Output("%s: array parameter %d invalid\n", builtin, i + 1);
      return false;
    }
    const int32_t n = Array_Length(v.arr);
    for (int32_t k = 0; k < n; ++k) {
      RValue* e = Array_Entry(v.arr, k);
      // Elements that are not strings are passed over without a message.
      if (e && e->Kind() == KIND_STRING) out->push_back(RValue_GetStringOrEmpty(e));
    }
    return true;
  }
  DebugConsole->Output("%s: parameter %d should be string or array of strings\n", builtin, i + 1);
  return false;
}

// The asset an argument names: a name looked up in every table, or an index whose type
// is the last argument (required then).
bool ArgumentToAsset(RValue* args, int argc, int typeAt, const char* typeError, int32_t* index,
                     int32_t* type) {
  // A name that is not found still answers true with index -1, which the callers must treat as no
  // asset. A type argument is ignored for names.
  if (args[0].Kind() == KIND_STRING) {
    *type = -1;
    *index = Asset_FindByName(RValue_GetStringOrEmpty(&args[0]), type);
    return true;
  }
  // Relies on VM_ThrowError not returning, since the lines below read the argument that is missing
  // here.
  if (argc <= typeAt) VM_ThrowError("%s", typeError);
  *index = VXGetInt32(args, 0);
  *type = VXGetInt32(args, typeAt);
  return true;
}

void MakeArray(RValue& r) {
  RValue_Free(&r);
  RValue_MakeArray(&r);
}

template <int kind>  // 0 add, 1 remove, 2 has all, 3 has any
void F_AssetTags(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // These tables are indexed by kind, so their order must match the template numbers.
  static const char* const kCount[] = {"asset_add_tags() - wrong number of arguments",
                                       "asset_remove_tags() - wrong number of arguments",
                                       "asset_has_tag() - wrong number of arguments",
                                       "asset_has_any_tag() - wrong number of arguments"};
  static const char* const kType[] = {"asset_add_tags() - asset type argument is required",
                                      "asset_remove_tags() - asset type argument is required",
                                      "asset_has_tag() - asset type argument is required",
                                      "asset_has_any_tag() - asset type argument is required"};
  static const char* const kName[] = {"asset_add_tags", "asset_remove_tags", "asset_has_tag",
                                      "asset_has_tag"};
  // Set first, so that leaving early over a bad names argument answers false.
  r = 0.0;
  if (argc < 2 || argc > 3) VM_ThrowError("%s", kCount[kind]);
  int32_t index, type;
  ArgumentToAsset(a, argc, 2, kType[kind], &index, &type);
  std::vector<const char*> names;
  if (!ArgumentToNames(a, 1, kName[kind], &names)) return;
  bool answer = false;
  if (kind == 0) answer = g_TagManager.AddTags(index, type, names.data(), int(names.size()));
  if (kind == 1) answer = g_TagManager.RemoveTags(index, type, names.data(), int(names.size()));
  // The index test belongs here because HasTags has none; packing -1 would turn it into index
  // 0xFFFFFF.
  if (kind >= 2)
    answer =
        index >= 0 && g_TagManager.HasTags(index, type, names.data(), int(names.size()), kind == 2);
  r = answer ? 1.0 : 0.0;
}

void F_AssetClearTags(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = 0.0;
  if (argc < 1 || argc > 2) VM_ThrowError("asset_clear_tags() - wrong number of arguments");
  int32_t index, type;
  ArgumentToAsset(a, argc, 1, "asset_clear_tags() - asset type argument is required", &index,
                  &type);
  r = g_TagManager.ClearTags(index, type) ? 1.0 : 0.0;
}

void F_AssetGetTags(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc < 1 || argc > 2) VM_ThrowError("asset_get_tags() - wrong number of arguments");
  int32_t index, type;
  ArgumentToAsset(a, argc, 1, "asset_get_tags() - asset type argument is required", &index, &type);
  // The array is made before the lookup, so an unknown or untagged asset yields an empty array.
  MakeArray(r);
  TagList* list = index >= 0 ? g_TagManager.GetTags(index, type) : nullptr;
  for (int i = 0; list && i < list->count; ++i)
    RValue_SetString(RValue_ArrayElementForWrite(&r, i), list->tags[i]);
}

void F_TagGetAssetIds(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc != 2) VM_ThrowError("tag_get_asset_ids() - wrong number of arguments");
  MakeArray(r);
  std::vector<const char*> names;
  if (!ArgumentToNames(a, 0, "tag_get_asset_ids", &names)) return;
  auto ids = g_TagManager.GetAssetIdsWithTags(names.data(), VXGetInt32(a, 1), int(names.size()));
  for (size_t i = 0; i < ids.size(); ++i) *RValue_ArrayElementForWrite(&r, int(i)) = ids[i];
}

void F_TagGetAssets(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc != 1) VM_ThrowError("tag_get_assets() - wrong number of arguments");
  MakeArray(r);
  std::vector<const char*> names;
  if (!ArgumentToNames(a, 0, "tag_get_assets", &names)) return;
  auto found = g_TagManager.GetAssetNamesWithTags(names.data(), int(names.size()));
  for (size_t i = 0; i < found.size(); ++i)
    RValue_SetString(RValue_ArrayElementForWrite(&r, int(i)), found[i]);
}

void F_AssetGetIndex(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const char* name = VXGetString(a, 0);
  int32_t type = -1;
  const int32_t index = Asset_FindByName(name, &type);
  if (index >= 0) {
    r = double(index);
    return;
  }
  // A name that is no asset may still be a built-in constant, whose value is returned with
  // whatever kind it has.
  if (RValue* constant = name ? Code_Constant_Find(name) : nullptr) {
    r = *constant;
    return;
  }
  r = -1.0;
}

void F_AssetGetType(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  int32_t type = -1;
  // The index is not needed; when nothing is found, type keeps the -1 set above.
  Asset_FindByName(VXGetString(a, 0), &type);
  r = double(type);
}

}  // namespace

void Asset_RegisterFunctions() {
  Function_Add("asset_get_index", F_AssetGetIndex, 1);
  Function_Add("asset_get_type", F_AssetGetType, 1);
}

// The number given for each function is the smallest count its handler accepts. Handlers with an
// optional asset type check the upper limit themselves.
void Tag_RegisterFunctions() {
  Function_Add("tag_get_asset_ids", F_TagGetAssetIds, 2);
  Function_Add("tag_get_assets", F_TagGetAssets, 1);
  Function_Add("asset_get_tags", F_AssetGetTags, 1);
  Function_Add("asset_add_tags", F_AssetTags<0>, 2);
  Function_Add("asset_remove_tags", F_AssetTags<1>, 2);
  Function_Add("asset_has_tags", F_AssetTags<2>, 2);
  Function_Add("asset_has_any_tag", F_AssetTags<3>, 2);
  Function_Add("asset_clear_tags", F_AssetClearTags, 1);
}
