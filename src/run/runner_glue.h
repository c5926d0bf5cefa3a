// Connects the loader and the code objects to the script runtime's registries.
#pragma once

// Fills the loader's registry hooks and the code objects' compiled-function lookup.
void Runner_ConnectRegistries();
