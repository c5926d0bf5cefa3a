// The command-line parameter list that parameter_count and parameter_string read. It is
// kept by the start-up module, which is built after this one: it fills this table when
// it parses the command line. Until then there are no parameters.
#pragma once
#include <cstdint>

struct FileParameterHooks {
  int32_t (*count)();
  // Parameter i for 0 <= i < count.
  const char* (*get)(int32_t i);
};
extern FileParameterHooks File_ParameterHooks;
