// The texture-group chunk (TGIN): named groups of texture pages, sprites, skeletal
// sprites, fonts and tile sets, read by the texture and texture-group built-ins.
#pragma once
#include <cstdint>

struct GameImage;

struct TextureGroup {
  const char* name;  // in the game-file image
  // The file's texture-list length plus the atlas pages of its skeletal sprites.
  int32_t textureCount;
  int32_t spriteCount, skeletonSpriteCount, fontCount, tileSetCount;
  // Owned: the file's texture-page numbers (texture ids once the texture chunk is read),
  // then the texture ids of the skeletal sprites' atlas pages.
  int32_t* textures;
  // The file's lists, referenced in place.
  const uint32_t* sprites;
  const uint32_t* skeletonSprites;
  const uint32_t* fonts;
  const uint32_t* tileSets;
  // How many entries of `textures` came from the file.
  int32_t pageCount;
};

// The skeletal sprites' atlas pages (registered by the skeletal-sprite glue; null: a
// sprite has no skeleton).
struct TextureGroupHooks {
  int32_t (*AtlasPageCount)(int32_t sprite) = nullptr;
  int32_t (*AtlasPageTexture)(int32_t sprite, int32_t page) = nullptr;
};
extern TextureGroupHooks g_TextureGroupHooks;

// Entry i of one of a group's lists in the game-file image.
uint32_t LoadListEntry(const uint32_t* list, int32_t i);

bool TextureGroups_Load(uint8_t* data, uint32_t length, const GameImage& image);
// The page numbers copied from the file become the texture ids the texture chunk made.
void TextureGroups_RemapTextureIds(const int* textureIds, int count);
const TextureGroup* TextureGroup_FindByName(const char* name);
const TextureGroup* TextureGroup_FindByTexture(int32_t texture);
int32_t TextureGroup_Count();
const TextureGroup* TextureGroup_Get(int32_t index);
void TextureGroups_Free();
