// Start-up wiring of the font table, the text state and the sprite, text, font and
// texture built-ins. Run once at start-up, after the graphics module.
#pragma once

void Fonts_RegisterModule();
