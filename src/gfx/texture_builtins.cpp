// The texture and texture-group built-ins.
#include "gfx/texture_builtins.h"

#include "assets/background.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "gfx/d3d_textures.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// Answers script calls about whether textures are loaded and what a texture group holds. A string
// argument is looked up as a group name and stands for that group's textures, while another value
// is resolved through the handle registry to one texture id. For the residency calls both routes
// end at GR_Texture_GetD3DTexture, where ids without a valid record turn into null and drop out.
// The group table is only read here, so names are found only once the texture-group chunk has
// loaded.
int32_t g_TextureDebugMessages = 0;

namespace {

// The group a string argument names, or null with `isName` false for any other argument.
const TextureGroup* GroupArgument(RValue* arg, bool* isName, const char** name) {
  *isName = arg->Kind() == KIND_STRING;
  *name = *isName ? RValue_GetStringOrEmpty(arg) : nullptr;
  // A null group has two meanings, so callers test isName before the pointer: with isName true the
  // name is unknown, with it false the argument belongs to TextureArgument.
  return *isName ? TextureGroup_FindByName(*name) : nullptr;
}

// The texture a non-name argument names (an id or a live texture-page entry), or -1.
int32_t TextureArgument(const RValue* arg) {
  int32_t id = -1;
  return TextureHandle_Resolve(arg, &id) == TextureHandleKind::kTexture ? id : -1;
}

bool Ready(int32_t id) {
  D3DTexture* t = GR_Texture_GetD3DTexture(id);
  return t && (t->flags & kD3DTexFlagResident);
}

// One body serves texture_flush and texture_prefetch; kFlush picks the device call and the
// message. The result is -1 on every path, success included, so a script cannot tell from it
// whether anything was done.
template <bool kFlush>
void F_TextureResidency(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = -1.0;
  if (argc < 1) return;
  bool isName;
  const char* name;
  const TextureGroup* group = GroupArgument(&a[0], &isName, &name);
  if (isName) {
    if (!group) {
      DebugConsole->Output(kFlush ? "texture_flush(): Texture group %s not found\n"
                                  : "texture_prefetch(): Texture group %s not found\n",
                           name);
      return;
    }
    // A group may list numbers that name no texture; they are skipped and the rest are still
    // handled.
    for (int32_t i = 0; i < group->textureCount; ++i) {
      D3DTexture* t = GR_Texture_GetD3DTexture(group->textures[i]);
      if (!t) continue;
      if (kFlush)
        GR_D3D_FlushTexture(t);
      else
        GR_D3D_PrefetchTexture(t);
    }
    return;
  }
  D3DTexture* t = GR_Texture_GetD3DTexture(TextureArgument(&a[0]));
  if (!t) return;
  if (kFlush)
    GR_D3D_FlushTexture(t);
  else
    GR_D3D_PrefetchTexture(t);
}

void F_TextureIsReady(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = 0.0;
  if (argc < 1) return;
  bool isName;
  const char* name;
  const TextureGroup* group = GroupArgument(&a[0], &isName, &name);
  if (!isName) {
    r = Ready(TextureArgument(&a[0])) ? 1.0 : 0.0;
    return;
  }
  if (!group) {
    DebugConsole->Output("texture_is_ready(): Texture group %s not found\n", name);
    return;
  }
  // One texture that is missing or not resident settles the answer at 0. A group with an empty
  // list never enters the loop body and counts as ready.
  for (int32_t i = 0; i < group->textureCount; ++i)
    if (!Ready(group->textures[i])) return;
  r = 1.0;
}

// The values index kMessages in F_TextureGroupGet, so both lists must keep the same order.
enum GroupList { kTextures, kSprites, kFonts, kTileSets };

template <GroupList kList>
void F_TextureGroupGet(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  static const char* const kMessages[] = {
      "texturegroup_get_textures() - needs the name of the texture group",
      "texturegroup_get_sprites() - needs the name of the texture group",
      "texturegroup_get_fonts() - needs the name of the texture group",
      "texturegroup_get_tilesets() - needs the name of the texture group"};
  if (argc != 1) VM_ThrowError("%s", kMessages[kList]);
  // The array is made before the lookup, so an unknown group name yields an empty array and no
  // console message.
  RValue_Free(&r);
  RValue_MakeArray(&r);
  const TextureGroup* g = TextureGroup_FindByName(RValue_GetString(&a[0]));
  if (!g) return;
  int32_t count = 0;
  switch (kList) {
    case kTextures:
      count = g->textureCount;
      break;
    case kSprites:
      count = g->spriteCount;
      break;
    case kFonts:
      count = g->fontCount;
      break;
    case kTileSets:
      count = g->tileSetCount;
      break;
  }
  // Written from the end so that the array grows once.
  for (int32_t i = count - 1; i >= 0; --i) {
    double v = 0;
    switch (kList) {
      case kTextures:
        v = g->textures[i];
        break;
      case kSprites:
        // The file's lists are read through LoadListEntry, which loads from bytes, whereas
        // textures is the group's own int32_t array.
        v = double(LoadListEntry(g->sprites, i));
        break;
      case kFonts:
        v = double(LoadListEntry(g->fonts, i));
        break;
      case kTileSets:
        v = double(LoadListEntry(g->tileSets, i));
        break;
    }
    *RValue_ArrayElementForWrite(&r, i) = v;
  }
}

void F_TextureDebugMessages(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = -1.0;
  if (argc >= 1) g_TextureDebugMessages = RValue_ToInt32(&a[0]);
}

}  // namespace

void F_TilesetGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_SetString(&r, Background_GetName(argc >= 1 ? RValue_ToInt32(&a[0]) : -1));
}

void Texture_RegisterFunctions() {
  if (!g_NewerRuntime) return;
  Function_Add("texture_is_ready", F_TextureIsReady, 1);
  Function_Add("texture_prefetch", F_TextureResidency<false>, 1);
  Function_Add("texture_flush", F_TextureResidency<true>, 1);
  Function_Add("texturegroup_get_textures", F_TextureGroupGet<kTextures>, 1);
  Function_Add("texturegroup_get_sprites", F_TextureGroupGet<kSprites>, 1);
  Function_Add("texturegroup_get_fonts", F_TextureGroupGet<kFonts>, 1);
  Function_Add("texturegroup_get_tilesets", F_TextureGroupGet<kTileSets>, 1);
  Function_Add("texture_debug_messages", F_TextureDebugMessages, 1);
}
