// The registration of every built-in that works on the asset tables, in the order the
// built-in table gives them, and the start-up wiring of the asset tables: their chunk
// readers, the tables emptied before each walk, and the hooks other modules read.
#pragma once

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

// Registers the chunk readers (OPTN, LANG, BGND, PATH, SCPT, TMLN, OBJT, TAGS, ROOM),
// the table resets run before the walk, and the hooks the loader and the script
// runtime read. Run once at start-up, before the first pass.
void Assets_Register();
