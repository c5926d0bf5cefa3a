// The start-up registration of the sprites-and-images module: the decoders behind the
// device textures, the built-in image table and the texture table's wiring.
#pragma once

void Sprite_RegisterModule();
