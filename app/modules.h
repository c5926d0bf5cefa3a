// One start-up path for the executable and the tests: every module built after the game
// loop registers its routines, in layer order, filling only the slots still empty.
#pragma once

void App_RegisterModules();
