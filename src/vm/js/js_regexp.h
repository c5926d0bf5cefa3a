// The RegExp object of the object layer (ECMA-262 5.1 clause 15.10) over PCRE in its
// JavaScript-compatible mode; offsets count bytes of the UTF-8 text.
#pragma once
#include "core/rvalue.h"

class CInstance;
class VXObjectBase;

void JS_InitRegExpObject();
void JS_NewRegExpObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The next match at or after `start`: PCRE's answer (>= 0, the ovector filled) or a
// negative code for no match. `unknownText` is the console text of an unlisted error.
int JS_RegExp_Match(VXObjectBase* rx, const char* text, int length, int start, int* ovector,
                    int size, const char* unknownText = "unkown error\n");
// As the matching loop, and "lastIndex" follows: the end of the match (answered, with
// *count := PCRE's answer), or 0 and -1 when nothing matched.
int JS_RegExp_MatchFrom(VXObjectBase* rx, const char* text, int length, int* ovector, int size,
                        int* count, int start);
// RegExp.prototype.exec with the subject as a string value.
void JS_RegExp_Exec(RValue& result, VXObjectBase* rx, const RValue* subject);
