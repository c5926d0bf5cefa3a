// Process-wide flags that start-up sets (from the command line and the game file's
// header) and that the foundation reads. The later modules set them; core owns them so
// that nothing in core has to reach upward.
#pragma once

// The game file is of the newer runtime (the header's runtime generation word).
extern bool g_NewerRuntime;
