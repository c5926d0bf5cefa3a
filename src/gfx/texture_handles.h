// Telling texture arguments apart. A script's texture handle is either a texture-page
// entry (the value the sprite, font and background built-ins answer for a frame) or a
// texture id. A pointer-kind value is taken as an entry only while the registry of live
// entries holds it, so no number a script makes up is ever followed as an address.
#pragma once
#include <cstdint>

struct RValue;

// The texture-page entries that exist: the texture-page reader and the sprite, font and
// background tables register theirs and take them out before freeing them.
void TextureHandles_RegisterEntry(const void* entry);
void TextureHandles_UnregisterEntry(const void* entry);
void TextureHandles_Clear();
bool TextureHandles_IsEntry(const void* entry);
// The texture id an entry's page names (-1 when none); filled by the texture records'
// module. While null every entry names no texture.
extern int32_t (*g_TexturePageEntryTexture)(const void* entry);

enum class TextureHandleKind {
  kNone,                // -1, or nothing that names a texture
  kTexture,             // a valid texture id (directly or through an entry)
  kPageWithoutTexture,  // a live entry whose page names no texture
};
TextureHandleKind TextureHandle_Resolve(const RValue* value, int32_t* textureId);
