// Calls built-ins through the built-in table by name, as compiled code does: arguments
// borrowed, the running built-in named for argument messages.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/rvalue.h"

class CInstance;

namespace kvtest {

// Registers a family once: when `probe` is not in the table (other tests empty it), the
// registrar runs.
void EnsureBuiltins(const char* probe, void (*registrar)());
// Puts a test's stand-in in the built-in table under `name`: in place of the runner's
// built-in of that name, or added when there is none. Answers the routine it replaced
// (null when it added one).
using StandInRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc,
                                RValue* args);
StandInRoutine SetBuiltin(const char* name, StandInRoutine routine);
// A name missing from the table fails the test and answers undefined.
RValue CallBuiltin(const char* name, std::vector<RValue> args, CInstance* self = nullptr,
                   CInstance* other = nullptr);

double Num(const RValue& v);
std::string Str(const RValue& v);
// The message of the runtime error the call raises, or "" when it raises none.
std::string ErrorOf(const std::function<void()>& f);

}  // namespace kvtest
