// Registers the audio module: its start-up steps, the chunk readers of sounds, embedded
// audio and audio groups, the frame's audio tick and stop-all, and the sound look-up.
#pragma once

// Fills the slots and hooks above. Called once by the executable's module registration
// before the runner starts.
void Audio_RegisterModule();
// Creates the sound hardware object and opens the output unless "-noaudio" was given.
void Audio_StartHardware();
