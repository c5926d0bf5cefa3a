// The "Code Error" dialog that the runtime's error display shows, and the last-resort
// box of a process that cannot allocate memory.
#pragma once
#include <cstddef>
#include <cstdint>

// The "Create Error Form" start-up step; there is nothing to prepare.
void ErrorDialog_Init();
// Shows the error record's text with Abort, Ignore (only when the record offers it), Copy
// and Clear until Abort or Ignore is chosen: 1 for Abort, 0 for Ignore. Copy puts the
// text on the clipboard, Clear empties the record's text; closing the box without a
// choice shows it again.
int32_t ErrorDialog_Show(const char* text);
// Unless "-headless": the "Fatal Memory Error" box; then the line on standard output and
// the end of the process with exit code -1.
[[noreturn]] void ErrorDialog_OutOfMemory(size_t size);
// Installs the allocation-failure handler and starts the memory manager; run before the
// program starts, and the exit step after it ends.
void ErrorDialog_StaticInit();
void ErrorDialog_StaticExit();
// Whether a native debugger traces this process (TracerPid of /proc/self/status).
bool ErrorDialog_DebuggerAttached();
