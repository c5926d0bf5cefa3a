// Surfaces: render-target textures the game draws into, and the surface target stack.
#pragma once

// Frees every surface (device loss, display reset and shutdown).
void Surface_FreeAll();
