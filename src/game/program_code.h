// The program's whole list of compiled functions, in the game data file's code-entry
// order: the rich-text library's, then PHILTRONE's. Declared once here (prototypes,
// positions and code ids); the table and the descriptor handed to the runner are made
// from it in program_code.cpp and shared by the executable and the tests.
#pragma once
#include "assets/compiled_code.h"
#include "game/inkstand/inkstand_code.h"
#include "game/philtrone/code_list.h"
#include "vm/compiled_list.h"

#define PROGRAM_CODE(X) INKSTAND_CODE(X) PHILTRONE_CODE(X)

KV_COMPILED_DECLARE(PROGRAM_CODE)

// The table of every compiled function and its descriptor for `Runner_Main`.
CompiledCodeDescriptor* Program_CompiledCode();
