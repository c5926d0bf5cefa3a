// The table of every compiled function of the program and its descriptor.
#include "game/program_code.h"

namespace {

CompiledFunctionEntry g_programFunctions[] = {PROGRAM_CODE(KV_COMPILED_ROW)};

}  // namespace

CompiledCodeDescriptor* Program_CompiledCode() {
  static CompiledCodeDescriptor code = [] {
    CompiledCodeDescriptor d{};
    d.functionCount = int32_t(sizeof(g_programFunctions) / sizeof(g_programFunctions[0]));
    d.functions = g_programFunctions;
    return d;
  }();
  return &code;
}
