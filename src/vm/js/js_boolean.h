// The Boolean object of the object layer (ECMA-262 5.1 clause 15.6).
#pragma once
#include "core/rvalue.h"

class CInstance;

void JS_InitBooleanObject();
void JS_NewBooleanObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
