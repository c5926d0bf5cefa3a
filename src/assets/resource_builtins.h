// The registration of every built-in that works on the asset tables, in the order the
// built-in table gives them, and the start-up wiring of the asset tables: their chunk
// readers, the tables emptied before each walk, and the hooks other modules read.
#pragma once
#include <cstdint>

// The families owned by other subsystems, registered at their place in the order by
// those subsystems' registrars (sprites with font_set_cache_size among them, textures
// and texture groups, fonts, sequences and animation curves). Skipped while null.
struct ResourceFamilyHooks {
  void (*Sprites)();
  void (*Textures)();
  void (*Fonts)();
  void (*Sequences)();
};
extern ResourceFamilyHooks g_ResourceFamilyHooks;

void Resource_InitFunctions();

class VXObjectBase;
struct RValue;

// What the support routines need of the renderer's texture groups and of the sequence
// and animation-curve tables; registered by those subsystems, skipped while null.
struct ResourceSupportHooks {
  // The name of the first texture group holding the texture, or null.
  const char* (*TextureGroupName)(int32_t texture);
  int32_t (*TextureDebugLevel)();
  VXObjectBase* (*SequenceByName)(const char* name);
  VXObjectBase* (*SequenceByIndex)(int32_t index);
  VXObjectBase* (*AnimCurveById)(int32_t id);
};
extern ResourceSupportHooks g_ResourceSupportHooks;

// A sequence object (kind 8), a sequence name or a sequence index; null when none.
VXObjectBase* Sequence_FromValue(const RValue* value);
// An animation-curve object (kind 11) or a curve id; null when none.
VXObjectBase* AnimCurve_FromValue(const RValue* value);
// Lines on the output console when the renderer flushes or unpacks a texture.
void Texture_LogFlushed(int32_t texture, int32_t width, int32_t height);
void Texture_LogUnpacked(int32_t texture, int32_t width, int32_t height);

// Registers the chunk readers (OPTN, LANG, BGND, PATH, SCPT, TMLN, OBJT, TAGS, ROOM),
// the table resets run before the walk, and the hooks the loader and the script
// runtime read. Run once at start-up, before the first pass.
void Assets_Register();
