// The texture and texture-group built-ins: residency of textures and the contents of
// texture groups.
#pragma once
#include <cstdint>

class CInstance;
struct RValue;

// The level stored by texture_debug_messages (read by the texture debug lines).
extern int32_t g_TextureDebugMessages;

// Registers texture_is_ready to texture_debug_messages (game files of the newer runtime).
void Texture_RegisterFunctions();
// tileset_get_name, registered with the tile-map built-ins.
void F_TilesetGetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
