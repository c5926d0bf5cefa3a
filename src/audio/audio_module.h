// Registers the audio module's start-up steps in the runner's slots.
#pragma once

// Fills the start-up slot that brings up the sound hardware. Called once by the
// executable's module registration before the runner starts.
void Audio_RegisterModule();
// Creates the sound hardware object and opens the output unless "-noaudio" was given.
void Audio_StartHardware();
