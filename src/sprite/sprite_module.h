// The sprites-and-images module's start-up registration.
#pragma once

// Fills every slot and hook the sprite module serves (images, graphics and vertex-buffer
// built-ins, primitive drawing, fonts and text, skeletal sprites), only those still empty.
void Sprite_RegisterModule();
