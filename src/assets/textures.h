// The texture chunk (TXTR) and the texture-page list (TPAG) it remaps.
#pragma once
#include <cstdint>
#include <vector>

struct GameImage;

// Texture id created for each TXTR entry, by the entry's position in the file.
extern std::vector<int> g_TextureIds;

bool TPAG_Load(uint8_t* data, uint32_t length, const GameImage& image);
bool TXTR_Load(uint8_t* data, uint32_t length, const GameImage& image);
void Textures_Reset();
