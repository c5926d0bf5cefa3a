// The Number object of the object layer (ECMA-262 5.1 clause 15.7).
#pragma once
#include "core/rvalue.h"

class CInstance;

void JS_InitNumberObject();
void JS_NewNumberObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
