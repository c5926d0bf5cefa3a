// The sequence built-ins of the layer family until their subsystem provides them: each
// checks its argument count and answers the default result its family gives when nothing
// is found. A subsystem that builds its bodies adds its own table to the registrar and
// takes its names out of this one.
#include <cstdint>

#include "room/layer_builtins_util.h"
#include "room/layers.h"
#include "vm/runtime_error.h"

namespace {

enum DefaultKind { kNumber, kFalse };

struct PendingBuiltin {
  const char* name;
  int minCount, maxCount;  // the registered count is the larger
  DefaultKind kind;
  double value;
  const char* countMessage;  // null: "<name>() - wrong number of arguments"
};

constexpr PendingBuiltin kPending[] = {
    {"layer_sequence_create", 4, 4, kNumber, -1, nullptr},
    {"layer_sequence_destroy", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_exists", 2, 2, kNumber, 0, nullptr},
    {"layer_sequence_x", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_y", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_angle", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_xscale", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_yscale", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_headpos", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_headdir", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_pause", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_play", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_speedscale", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_get_x", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_y", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_angle", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_xscale", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_yscale", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_headpos", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_headdir", 1, 1, kNumber, 1, nullptr},
    {"layer_sequence_get_sequence", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_instance", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_is_paused", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_is_finished", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_speedscale", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_length", 1, 1, kNumber, -1, nullptr},
    {"sequence_instance_exists", 1, 1, kFalse, 0, nullptr},
};
constexpr int kPendingCount = int(sizeof kPending / sizeof kPending[0]);

template <int I>
void Pending(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  const PendingBuiltin& p = kPending[I];
  if (argc < p.minCount || argc > p.maxCount) {
    if (p.countMessage) VM_ThrowErrorText(p.countMessage);
    VM_ThrowError("%s() - wrong number of arguments", p.name);
  }
  RValue_Free(&result);
  switch (p.kind) {
    case kNumber:
      result = RValue(p.value);
      break;
    case kFalse:
      result.val = 0;
      result.flags = 0;
      result.kind = KIND_BOOL;
      break;
  }
}

template <int... I>
struct Bodies {
  static const LayerBuiltin* Make() {
    static const LayerBuiltin entries[] = {{kPending[I].name, Pending<I>}...};
    return entries;
  }
};

template <int N, int... I>
struct Build : Build<N - 1, N - 1, I...> {};
template <int... I>
struct Build<0, I...> {
  using Type = Bodies<I...>;
};

}  // namespace

LayerBuiltinTable LayerBuiltins_Pending() {
  return {Build<kPendingCount>::Type::Make(), kPendingCount};
}
