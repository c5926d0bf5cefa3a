// Loading shared libraries at run time: open by path, look a symbol up, close, and the
// text of the last failure.
#pragma once

// The library at `path`, with every symbol bound at once and none of its symbols made
// visible to libraries loaded later; null on failure. A failed open keeps errno as the
// loader left it and its message for DynLib_Error.
void* DynLib_Open(const char* path);
// The address of the exported symbol, or null.
void* DynLib_Symbol(void* library, const char* name);
// Drops one reference to the library; false when the loader refused.
bool DynLib_Close(void* library);
// The message of the last failed open, look-up or close on this thread ("" when none).
const char* DynLib_Error();
