// Registers the extension module: the EXTN chunk reader, preparation, calls by id, the
// initialisation and finalisation steps, and the external-library built-ins' services.
#pragma once

// Fills the module's slots. Called once by the executable's module registration.
void Extension_RegisterModule();
