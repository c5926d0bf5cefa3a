// The String object of the object layer (ECMA-262 5.1 clause 15.5): lengths and
// positions in UTF-16 units, regular-expression and substring searches in bytes.
#pragma once
#include "core/rvalue.h"

class CInstance;
class VXObjectBase;

void JS_InitStringObject();
void JS_NewStringObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_GetOwnProperty(VXObjectBase* object, RValue* out, const char* name);
