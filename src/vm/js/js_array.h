// The Array object of the object layer (ECMA-262 5.1 clause 15.4): Array objects keep
// their elements in a separate element store (internal slot 1).
#pragma once
#include <cstdint>

#include "core/rvalue.h"

class CInstance;
class VXObjectBase;

void JS_InitArrayObject();

// A new, empty Array object whose store has room for `count` cells.
void JS_CreateArrayObject(RValue& result, CInstance* self, CInstance* other, int count,
                          RValue* args);
// The element store of an Array object; null for anything else.
VXObjectBase* JS_ArrayStore(VXObjectBase* array);
bool JS_ArrayStore_Set(VXObjectBase* store, uint32_t n, const RValue* value);
uint32_t JS_ArrayLength(VXObjectBase* array);

bool JS_Array_GetIndex(const RValue* object, const RValue* key, RValue* out);
bool JS_Array_PutIndex(const RValue* object, const RValue* key, const RValue* value);
void JS_Array_PutByName(VXObjectBase* array, RValue* value, const char* name);
void JS_Array_GetOwnProperty(VXObjectBase* array, RValue* out, const char* name);
bool JS_Array_DefineOwnProperty(VXObjectBase* array, const char* name, RValue* desc, bool throwing);
