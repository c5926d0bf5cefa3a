// In the object-runtime mode every new instance carries one accessor property per
// per-instance built-in variable, named like it, whose reads and writes call the entry's
// getter and setter, so that by-name property access sees the same values as the
// built-in variable itself.
#include <array>
#include <utility>

#include "assets/game_header.h"
#include "core/accessor.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/instance.h"
#include "vm/variable_registry.h"

namespace {

// A property routine carries no variable id, so each entry gets its own pair of
// routines; the instance group is far smaller than this.
constexpr int kAccessorSlots = 128;

int32_t ElementIndex(const RValue* index) {
  return index ? int32_t(RValue_ToInt64(index)) : ARRAY_INDEX_NONE;
}

template <int N>
RValue& Getter(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  RValue value;
  Variable_BuiltIn_Get(self, N, argc > 0 ? ElementIndex(args[0]) : ARRAY_INDEX_NONE, &value);
  result = value;
  return result;
}

template <int N>
RValue& Setter(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  BuiltinVariableRecord* record = Variable_BuiltIn_GetRecord(N);
  // The property store passes the value and, after it, the element index.
  if (record && record->setter && argc > 0) record->setter(self, ElementIndex(args[1]), args[0]);
  return result;
}

struct AccessorPair {
  TCompiledRoutine getter, setter;
};

template <int... N>
constexpr auto MakePairs(std::integer_sequence<int, N...>) {
  return std::array<AccessorPair, sizeof...(N)>{AccessorPair{Getter<N>, Setter<N>}...};
}
const auto kPairs = MakePairs(std::make_integer_sequence<int, kAccessorSlots>());

void AddBuiltinAccessors(CInstance* instance) {
  if (!g_GameHeader.jsMode) return;
  int32_t count = Variable_BuiltIn_GetCount();
  if (count > g_FirstGlobalBuiltinVariable) count = g_FirstGlobalBuiltinVariable;
  if (count > kAccessorSlots) count = kAccessorSlots;
  for (int32_t id = 0; id < count; ++id) {
    const BuiltinVariableRecord* record = Variable_BuiltIn_GetRecord(id);
    if (!record || !record->getter) continue;
    instance->AddAccessor(record->name, false, kPairs[size_t(id)].getter,
                          record->writable ? kPairs[size_t(id)].setter : nullptr, 0);
  }
}

}  // namespace

void InstanceVariables_InstallAccessors() {
  Instance_Hooks.addBuiltinAccessors = AddBuiltinAccessors;
}
