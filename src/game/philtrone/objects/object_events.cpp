// Small pieces that the game's object events share.
#include "game/philtrone/objects/object_events.h"

#include "vm/variable_access.h"

namespace philtrone {

namespace {
namespace fn {
kvc::Builtin event_inherited("event_inherited");
}  // namespace fn

VXObjectBase* AsObject(CInstance* self) {
  return reinterpret_cast<VXObjectBase*>(self);
}
}  // namespace

RValue GetAt(CInstance* self, const kvc::Var& var, int32_t index) {
  // The element is read into a local and handed back by value, so the result does not depend on
  // the instance's array afterwards.
  RValue result;
  Variable_GetValue_Direct(AsObject(self), var.id, index, &result, false, false);
  return result;
}

void SetAt(CInstance* self, const kvc::Var& var, int32_t index, const RValue& value) {
  // Variable_SetValue_Direct takes a non-const pointer, so it gets a local copy and cannot change
  // the caller's value.
  RValue copy(value);
  Variable_SetValue_Direct(AsObject(self), var.id, index, &copy);
}

void InheritPreCreate(CInstance* self, CInstance* other) {
  kvc::Self me(self, other);
  me(fn::event_inherited);
}

}  // namespace philtrone
