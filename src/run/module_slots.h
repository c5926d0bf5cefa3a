// Fills the start-up, registration and shutdown slots with the routines of the modules
// this executable has (a slot already filled is left as it is).
#pragma once

void Runner_FillModuleSlots();
