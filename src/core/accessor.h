// Accessor properties (objects of class "Property" whose reads and writes call a
// getter and a setter), the read and store that every access goes through, and the
// "[[Method]]" structs of the value layer.
#pragma once
#include <cstdint>

#include "vm/object_base.h"

// The self pointers of the routine signatures name any object, not only instances.
inline VXObjectBase* AsObject(CInstance* self) {
  return reinterpret_cast<VXObjectBase*>(self);
}
inline CInstance* AsInstance(VXObjectBase* object) {
  return reinterpret_cast<CInstance*>(object);
}

VXObjectBase* Property_Create(VXObjectBase* boundSelf, TCompiledRoutine getter,
                              TCompiledRoutine setter);
// True when the value holds an accessor property object.
bool RValue_IsPropertyObject(const RValue* v);
void RValue_GetThroughProperty(RValue* result, const RValue* source, CInstance* self,
                               int32_t index);
void RValue_Assign(RValue* target, const RValue* source, CInstance* self, int32_t index);

VXObjectBase* Code_NewStaticStruct();
// The body of CCode::GetStaticStruct: makes the code object's static struct on first use.
VXObjectBase* Code_GetStaticStruct(VXObjectBase*& staticStructField);
void Method_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
