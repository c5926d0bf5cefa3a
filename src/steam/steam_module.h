// Registers the Steam layer: the steam_* built-ins' registrar, the frame step's Steam
// stage and the Steam shutdown step.
#pragma once

// Fills the module's slots. Called once by the executable's module registration.
void Steam_RegisterModule();
