// The arguments of the running script and the special values.
#include <cmath>
#include <cstring>
#include <limits>

#include "assets/game_header.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "run/global_variables.h"
#include "run/global_variables_support.h"
#include "vm/interp_internal.h"
#include "vm/runtime_error.h"

// Supplies the getters and setters behind the running script's arguments and a group of special
// values such as NaN and infinity. The argument accessors reach the call's values through
// HeldArgument, which checks the index against the interpreter's current argument count and base,
// so they work on the live argument block and not on a copy. BuiltinVariables_RegisterGlobal
// fetches the table at the end through ArgumentRoutines and matches its entries by name.
bool g_ArgumentRelative = false;

namespace kvglobals {
namespace {

constexpr int32_t kArgumentSlots = 16;
constexpr const char kArgumentError[] =
    "illegal access of argument, argument is not provided to script";

// The running call's argument i, or null when the call did not supply it.
RValue* HeldArgument(int32_t i) {
  // The count is the exclusive upper bound: with two arguments supplied, 0 and 1 pass and 2 gives
  // null.
  if (i < 0 || i >= g_VMArgumentCount || !g_VMArgumentBase) return nullptr;
  return &g_VMArgumentBase[i];
}

bool GetArgumentRelative(CInstance*, int, RValue* result) {
  return SetNumber(result, g_ArgumentRelative ? 1.0 : 0.0);
}

bool GetArgument(CInstance*, int arrayIndex, RValue* result) {
  // A plain read of argument without an index means argument[0].
  RValue* held = HeldArgument(arrayIndex == ARRAY_INDEX_NONE ? 0 : arrayIndex);
  if (!held) VM_ThrowError(kArgumentError);
  RValue_Free(result);
  RValue_CopyInto(result, held);
  return true;
}

bool SetArgument(CInstance*, int arrayIndex, RValue* value) {
  // Two different errors are possible: index 16 fails here as out of range, while index 5 in a
  // two-argument call passes here and fails below as not provided.
  const int32_t slot = Slot("argument", arrayIndex, kArgumentSlots);
  // Only the slots the call holds exist; writing past them would land outside the
  // argument block.
  RValue* held = HeldArgument(slot);
  if (!held) VM_ThrowError(kArgumentError);
  *held = *value;
  return true;
}

template <int N>
bool GetArgumentN(CInstance* self, int arrayIndex, RValue* result) {
  // N is fixed per instantiation; arrayIndex selects an element inside that argument, not another
  // argument.
  RValue* held = HeldArgument(N);
  RValue_Free(result);
  // Reading a missing argument yields undefined, whereas SetArgumentN throws for the same slot.
  if (!held) return true;  // undefined
  if (arrayIndex == ARRAY_INDEX_NONE) {
    RValue_CopyInto(result, held);
    return true;
  }
  RValue_GetArrayEntry(result, held, self, arrayIndex, false, false);
  // The array read reports a bad index through ArrayIndexError, so it has to be tested after the
  // call.
  if (ArrayIndexError.error)
    VM_ThrowError("argument%d :: variable Index [%d] out of range [%d]", N, arrayIndex,
                  ArrayIndexError.length);
  return true;
}

template <int N>
bool SetArgumentN(CInstance* self, int arrayIndex, RValue* value) {
  RValue* held = HeldArgument(N);
  if (!held) VM_ThrowError(kArgumentError);
  if (arrayIndex == ARRAY_INDEX_NONE) {
    *held = *value;
  } else {
    RValue_SetIndexed(held, value, self, arrayIndex);
  }
  return true;
}

bool GetArgumentCount(CInstance*, int, RValue* result) {
  return SetNumber(result, g_VMArgumentCount);
}

bool GetDebugMode(CInstance*, int, RValue* result) {
  // Only the lowest bit counts, and it is inverted: 0 and 2 give 1, while 1 gives 0.
  return SetNumber(result, (g_GameHeader.debugByte & 1) == 0 ? 1.0 : 0.0);
}

bool SetPointer(RValue* result, uintptr_t bits) {
  RValue_Free(result);
  result->v64 = int64_t(bits);
  result->kind = KIND_PTR;
  return true;
}

bool GetPointerInvalid(CInstance*, int, RValue* result) {
  return SetPointer(result, ~uintptr_t(0));
}

bool GetPointerNull(CInstance*, int, RValue* result) {
  return SetPointer(result, 0);
}

bool GetUndefined(CInstance*, int, RValue* result) {
  RValue_Free(result);
  return true;
}

bool GetNaN(CInstance*, int, RValue* result) {
  // A quiet NaN with the sign bit set; copying the bytes fixes the exact bit pattern.
  const uint64_t bits = 0xFFF8000000000000ull;
  double nan;
  std::memcpy(&nan, &bits, sizeof nan);
  return SetNumber(result, nan);
}

bool GetInfinity(CInstance*, int, RValue* result) {
  return SetNumber(result, std::numeric_limits<double>::infinity());
}

// Name and slot come from the same n, so 3 gives "argument3" with GetArgumentN<3>.
#define KV_ARGUMENT_N(n) \
  { "argument" #n, GetArgumentN<n>, SetArgumentN<n> }

// A null setter leaves the variable without a write routine.
const Routines kRoutines[] = {
    {"argument_relative", GetArgumentRelative, nullptr},
    {"argument", GetArgument, SetArgument},
    KV_ARGUMENT_N(0),
    KV_ARGUMENT_N(1),
    KV_ARGUMENT_N(2),
    KV_ARGUMENT_N(3),
    KV_ARGUMENT_N(4),
    KV_ARGUMENT_N(5),
    KV_ARGUMENT_N(6),
    KV_ARGUMENT_N(7),
    KV_ARGUMENT_N(8),
    KV_ARGUMENT_N(9),
    KV_ARGUMENT_N(10),
    KV_ARGUMENT_N(11),
    KV_ARGUMENT_N(12),
    KV_ARGUMENT_N(13),
    KV_ARGUMENT_N(14),
    KV_ARGUMENT_N(15),
    {"argument_count", GetArgumentCount, nullptr},
    {"debug_mode", GetDebugMode, nullptr},
    {"pointer_invalid", GetPointerInvalid, nullptr},
    {"pointer_null", GetPointerNull, nullptr},
    {"undefined", GetUndefined, nullptr},
    {"NaN", GetNaN, nullptr},
    {"infinity", GetInfinity, nullptr},
};

#undef KV_ARGUMENT_N

}  // namespace

const Routines* ArgumentRoutines(int* count) {
  *count = int(sizeof kRoutines / sizeof kRoutines[0]);
  return kRoutines;
}

}  // namespace kvglobals
