// The Object constructor and the Object prototype of the object layer (ECMA-262 5.1
// clause 15.2), and the registration of every standard object with the core.
#pragma once
#include "core/rvalue.h"

class CInstance;

// Sets the core's initialiser table (Object, Array, String, Math, Boolean, Number,
// Date, RegExp, JSON) and the regular-expression release hook. Start-up calls it before
// the global environment is built; safe to call more than once.
void JS_RegisterStandardObjects();

void JS_InitObjectObject();
extern RValue JS_ObjectConstructorValue;

// ToObject of the Object constructor: 0 done, 1 the value is undefined or null.
int JS_WrapPrimitive(RValue& result, CInstance* self, CInstance* other, int argc,
                     const RValue* value);
