// Registration of the debugger link.
#pragma once

// Fills every slot the debugger link owns (called once from App_RegisterModules).
void Debug_RegisterModule();
