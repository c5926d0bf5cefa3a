// Registers the particle module: its start-up, frame, room-change, drawing and shutdown
// steps, the shape images of the game file, the resource counts and the built-ins.
#pragma once

// Fills every slot the particle module owns. Called once by the executable's module
// registration before the runner starts.
void Particles_RegisterModule();
