// Watches and break conditions: compiled expressions from the debugger, checked,
// patched against the runner's names and run once on the interpreter.
#pragma once
#include <cstdint>

class IBuffer;
struct DebugRequest;
struct RValue;

// Command 10: u32 n, then n {watch id, compiled expression}; answers each with its id
// and value ("Unable to evaluate" when it could not run).
void Debug_EvaluateWatches(DebugRequest* request, IBuffer* reply);
// A breakpoint's condition record; false when it could not be evaluated.
bool Debug_EvaluateBreakCondition(const void* data, int32_t size, double* out);
// A packet from the debugger starts: its watches share a fresh allowance of work.
void Debug_NewEvaluationAllowance();
// The string constant of the running evaluation; null outside one or out of range.
const char* Debug_EvaluationString(int32_t index);
