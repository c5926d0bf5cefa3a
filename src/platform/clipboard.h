// The system clipboard's text. Needs the video layer started (the game window does it);
// without it there is no clipboard: no text, and setting does nothing.
#pragma once
#include <string>

bool Clipboard_HasText();
// The text as UTF-8; empty when there is none.
std::string Clipboard_GetText();
// False when the clipboard could not take the text.
bool Clipboard_SetText(const char* text);
