// The physics module's start-up: fills the hooks through which the room, the frame step,
// the instances and the body set-up reach the physics world.
#pragma once

void Physics_RegisterModule();
