// The JSON object of the object layer (ECMA-262 5.1 clause 15.12) over json-c.
#pragma once
#include "core/rvalue.h"

struct json_object;

void JS_InitJsonObject();
// A parsed json-c tree as values: objects become standard objects, arrays Array objects.
void JS_JsonToValue(json_object* json, RValue* out);
