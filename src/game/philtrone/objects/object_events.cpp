// Small pieces that the game's object events share.
#include "game/philtrone/objects/object_events.h"

#include "vm/variable_access.h"

namespace philtrone {

namespace {
kvc::Builtin g_eventInherited("event_inherited");

VXObjectBase* AsObject(CInstance* self) {
  return reinterpret_cast<VXObjectBase*>(self);
}
}  // namespace

RValue GetAt(CInstance* self, const kvc::Var& var, int32_t index) {
  RValue result;
  Variable_GetValue_Direct(AsObject(self), var.id, index, &result, false, false);
  return result;
}

void SetAt(CInstance* self, const kvc::Var& var, int32_t index, const RValue& value) {
  RValue copy(value);
  Variable_SetValue_Direct(AsObject(self), var.id, index, &copy);
}

void InheritPreCreate(CInstance* self, CInstance* other) {
  kvc::Self me(self, other);
  me(g_eventInherited);
}

}  // namespace philtrone
