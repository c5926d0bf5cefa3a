// The audio built-in functions and the one-off system-status event.
#pragma once

// Adds every audio built-in to the built-in table (the "Sound.." family).
void Audio_RegisterFunctions();
// Posts the system event (75) saying that the audio system is available: once, as the
// last step of start-up, whatever the audio switches say.
void Audio_PostSystemStatus();
