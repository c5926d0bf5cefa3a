// Method and function values.
#include "vm/script_ref.h"

// Builds a method value whose scope and bound self start unset, then registers it as an object.
CScriptRef::CScriptRef(int32_t count, uint32_t kindOfNewCells)
    : VXObjectBase(count, kindOfNewCells) {
  RValue_SetUnset(&scope);
  RValue_SetUnset(&boundSelf);
  objectKind = OBJECT_KIND_METHOD;
  VXObject_Register(this);
}

CScriptRef::~CScriptRef() = default;
