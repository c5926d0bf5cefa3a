// The RegExp constructor, RegExp.prototype and RegExp objects over PCRE.
#include "vm/js/js_regexp.h"

#include <pcre.h>

#include <cstring>
#include <string>

#include "core/console.h"
#include "core/string_builder.h"
#include "core/value_convert.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_array.h"
#include "vm/js/js_error.h"
#include "vm/js/js_object.h"
#include "vm/js/js_object_ctor_helpers.h"
#include "vm/script_ref.h"

using namespace js_std;

namespace {

// Compiles patterns with PCRE, runs them and exposes the results to scripts as RegExp objects.
// JS_NewRegExpObject stores the compiled code and the study data on the object; matching then goes
// through JS_RegExp_Match, which exec, test and the string methods share. State between calls
// lives in the script-visible "lastIndex" property: StartIndex reads it for global expressions,
// while exec and JS_RegExp_MatchFrom write it back. JS_InitRegExpObject has to run before the
// first object is made, because new objects take their prototype from JS_RegExpPrototype.
bool Flag(VXObjectBase* rx, const char* name) {
  RValue v;
  JS_Get(rx, &v, name);
  // RegExp.prototype is of the class but carries no flags: absent counts as false.
  return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && VXGetBool(&v, 0);
}

void PutLastIndex(VXObjectBase* rx, double value, bool throwing) {
  RValue v(value);
  JS_Put(rx, &v, "lastIndex", throwing);
}

void RegExpConstructHook(RValue& result, VXObjectBase*, CInstance* other, int argc, RValue* args) {
  JS_NewRegExpObject(result, nullptr, other, argc, args);
}

// The subject of exec and test; false when the method ends.
bool Subject(RValue* out, int argc, RValue* args) {
  // Just JS_FAILED raises a new TypeError here; any other answer but JS_OK ends the method without
  // adding an error.
  const int r = F_JS_ToString(out, Arg(argc, args, 0));
  if (r == JS_FAILED)
    JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
  return r == JS_OK;
}

int StartIndex(VXObjectBase* rx) {
  // Without the global flag "lastIndex" is ignored. The stored number is not clamped here:
  // JS_RegExp_Match answers "no match" for a value below 0 or past the text, and exec then sets it
  // back to 0.
  if (!Flag(rx, "global")) return 0;
  RValue v;
  JS_Get(rx, &v, "lastIndex");
  return v.Kind() == KIND_UNSET ? 0 : VXGetInt32(&v, 0);
}

void ExecRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* rx = SelfObject(self);
  if (!HasClass(rx, "RegExp")) return JS_ThrowTypeError("NoMessage");
  RValue s;
  if (!Subject(&s, argc, args)) return;
  JS_RegExp_Exec(result, rx, &s);
}

void TestRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  VXObjectBase* rx = SelfObject(self);
  if (!HasClass(rx, "RegExp")) return JS_ThrowTypeError("NoMessage");
  RValue s;
  if (!Subject(&s, argc, args)) return;
  const char* text = RValue_GetStringOrEmpty(&s);
  int ovector[30];
  const int rc =
      JS_RegExp_Match(rx, text, static_cast<int>(strlen(text)), StartIndex(rx), ovector, 30);
  // An answer of 0 is a match too: it says that the pattern has more groups than the 10 pairs this
  // vector has room for.
  SetBool(&result, rc >= 0);
}

void RegExpToStringRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* rx = SelfObject(self);
  if (!HasClass(rx, "RegExp")) return JS_ThrowTypeError("NoMessage");
  RValue source;
  JS_Get(rx, &source, "source");
  StringBuilder text;
  text.Append("/").Append(RValue_GetStringOrEmpty(&source)).Append("/");
  if (Flag(rx, "global")) text.Append("g");
  if (Flag(rx, "ignoreCase")) text.Append("i");
  if (Flag(rx, "multiline")) text.Append("m");
  SetString(&result, text.CStr());
}

}  // namespace

int JS_RegExp_Match(VXObjectBase* rx, const char* text, int length, int start, int* ovector,
                    int size, const char* unknownText) {
  // An object without compiled code, such as RegExp.prototype, matches nothing. A start equal to
  // length is let through, since an empty match at the very end is possible.
  if (!rx || !rx->regexCode || start < 0 || start > length) return PCRE_ERROR_NOMATCH;
  // pcre_exec itself looks for a match anywhere from the start offset on, so a "no
  // match" answer holds for every later start too: it is not tried again further on.
  const int rc =
      pcre_exec(static_cast<pcre*>(rx->regexCode), static_cast<pcre_extra*>(rx->regexExtra), text,
                length, start, 0, ovector, size);
  // The remaining negative codes are real errors. They are reported on the console and still
  // returned, so callers that test for rc < 0 treat them as "no match".
  if (rc >= 0 || rc == PCRE_ERROR_NOMATCH) return rc;
  const char* message = unknownText;
  switch (rc) {
    case PCRE_ERROR_NOMEMORY:
      message = "PCRE_ERROR_NOMEMORY error\n";
      break;
    case PCRE_ERROR_UNKNOWN_NODE:
      message = "PCRE_ERROR_UNKNOWN_NODE error\n";
      break;
    case PCRE_ERROR_BADMAGIC:
      message = "PCRE_ERROR_BADMAGIC error\n";
      break;
    case PCRE_ERROR_BADOPTION:
      message = "PCRE_ERROR_BADOPTION error\n";
      break;
    case PCRE_ERROR_NULL:
      message = "PCRE_ERROR_NULL error\n";
      break;
    default:
      break;
  }
  if (DebugConsole) DebugConsole->Output("%s", message);
  return rc;
}

int JS_RegExp_MatchFrom(VXObjectBase* rx, const char* text, int length, int* ovector, int size,
                        int* count, int start) {
  const int rc = JS_RegExp_Match(rx, text, length, start, ovector, size);
  if (rc < 0) {
    // On this path *count is left as it was, so callers have to test the answer before they read
    // it.
    PutLastIndex(rx, 0, false);
    return -1;
  }
  PutLastIndex(rx, ovector[1], true);
  *count = rc;
  return ovector[1];
}

void JS_RegExp_Exec(RValue& result, VXObjectBase* rx, const RValue* subject) {
  const char* text = RValue_GetStringOrEmpty(subject);
  const int length = static_cast<int>(strlen(text));
  int ovector[100];
  const int rc = JS_RegExp_Match(rx, text, length, StartIndex(rx), ovector, 100);
  if (rc < 0) {
    PutLastIndex(rx, 0, false);
    RValue_Free(&result);
    result.kind = KIND_NULL;
    return;
  }
  PutLastIndex(rx, ovector[1], true);
  // The array is sized by the groups of the pattern, not by those that took part: /(a)|(b)/ on "a"
  // gives rc 2, but an array of length 3.
  int captures = 0;
  pcre_fullinfo(static_cast<pcre*>(rx->regexCode), static_cast<pcre_extra*>(rx->regexExtra),
                PCRE_INFO_CAPTURECOUNT, &captures);
  JS_CreateArrayObject(result, nullptr, nullptr, captures + 1, nullptr);
  VXObjectBase* a = result.obj;
  // Keeps the new array rooted while properties and elements are added to it.
  RootGuard root(a);
  a->AddNumber("index", ovector[0], JS_ATTR_ALL);
  a->AddString("input", text, JS_ATTR_ALL);
  RValue length1(static_cast<double>(captures + 1));
  JS_Put(a, &length1, "length", false);
  for (int k = 0; k <= captures; ++k) {
    RValue element;
    const char* capture = nullptr;
    // PCRE hands out an empty text for a group that was passed over, so the offset decides. With
    // /(a)|(b)/ on "b", group 1 has offset -1 and its element keeps the default value, while group
    // 2 becomes "b". A vector of 100 ints has room for 33 pairs, which is the count to use when rc
    // is 0.
    if (pcre_get_substring(text, ovector, rc == 0 ? 100 / 3 : rc, k, &capture) >= 0 &&
        (k >= rc || ovector[2 * k] >= 0)) {
      RValue_SetString(&element, capture);
    }
    // The substring is PCRE's own allocation and has to go back through its own function, after
    // the element has taken the text.
    if (capture) pcre_free_substring(capture);
    RValue key(static_cast<double>(k));
    JS_Array_PutIndex(&result, &key, &element);
  }
}

void JS_NewRegExpObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  VXObjectBase* rx = JS_NewStandardObject();
  // The result is set before anything can fail. After an error it holds an object without
  // regexCode, which is why RegExpArgument in the string methods checks that field.
  SetObjectValue(&result, rx);
  RootGuard root(rx);
  JS_SetPrototype(rx, JS_RegExpPrototype);
  rx->className = "RegExp";
  const RValue* pattern = Arg(argc, args, 0);
  const RValue* flags = Arg(argc, args, 1);
  std::string p, f;
  // Copying from another RegExp takes its source and rebuilds the flag letters, so the pattern is
  // compiled afresh and the two objects share no PCRE data.
  if (IsObjectOfClass(pattern, "RegExp")) {
    if (flags->Kind() != KIND_UNDEFINED)
      return JS_ThrowTypeError("flags is not undefined at RegExp construction");
    RValue source;
    JS_Get(pattern->obj, &source, "source");
    p = RValue_GetStringOrEmpty(&source);
    if (Flag(pattern->obj, "global")) f += 'g';
    if (Flag(pattern->obj, "ignoreCase")) f += 'i';
    if (Flag(pattern->obj, "multiline")) f += 'm';
  } else {
    if (pattern->Kind() != KIND_UNDEFINED) {
      RValue s;
      const int r = F_JS_ToString(&s, pattern);
      if (r == JS_UNWINDING) return;
      if (r == JS_FAILED)
        return JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
      p = RValue_GetStringOrEmpty(&s);
    }
    if (flags->Kind() != KIND_UNDEFINED) {
      RValue s;
      const int r = F_JS_ToString(&s, flags);
      if (r == JS_UNWINDING) return;
      if (r == JS_FAILED)
        return JS_ThrowTypeError("Could not convert flags argument to a string in new RegExp");
      f = RValue_GetStringOrEmpty(&s);
    }
  }
  bool global = false, ignoreCase = false, multiline = false;
  for (char c : f) {
    // A letter may appear once: "gi" passes, while "gg" and "x" are syntax errors.
    bool* flag = c == 'g' ? &global : c == 'i' ? &ignoreCase : c == 'm' ? &multiline : nullptr;
    if (!flag || *flag) return JS_ThrowSyntaxError("malformed flags in RegExp");
    *flag = true;
  }
  // The global flag has no PCRE option; it only steers where matching starts and whether the
  // string methods loop.
  int options = PCRE_JAVASCRIPT_COMPAT;
  if (ignoreCase) options |= PCRE_CASELESS;
  if (multiline) options |= PCRE_MULTILINE;
  const char* error = nullptr;
  int errorOffset = 0;
  pcre* code = pcre_compile(p.c_str(), options, &error, &errorOffset, nullptr);
  if (!code) return JS_ThrowSyntaxError(error ? error : "NoMessage");
  rx->regexCode = code;
  const char* studyError = nullptr;
  // A null study result is valid, as pcre_exec accepts a null extra block.
  rx->regexExtra = pcre_study(code, 0, &studyError);
  rx->AddString("source", p.c_str(), 0);
  rx->AddBool("global", global, 0);
  rx->AddBool("ignoreCase", ignoreCase, 0);
  rx->AddBool("multiline", multiline, 0);
  // Of the five properties this is the one scripts may write, since it carries the position
  // between calls.
  rx->AddNumber("lastIndex", 0, JS_ATTR_WRITABLE);
}

void JS_InitRegExpObject() {
  VXObjectBase* proto = JS_NewStandardObject();
  GC_AddRootObject(proto);
  JS_RegExpPrototype = proto;
  proto->className = "RegExp";
  JS_AddMethod(proto, "toString", RegExpToStringRoutine, 0);
  JS_AddMethod(proto, "exec", ExecRoutine, 1);
  JS_AddMethod(proto, "test", TestRoutine, 1);
  CScriptRef* constructor = JS_NewBuiltinFunction(JS_NewRegExpObject, 2, false);
  // A plain call goes to JS_NewRegExpObject directly and "new" comes in through this hook; both
  // end in the same function.
  constructor->constructHook = RegExpConstructHook;
  JS_SetInternalSlotObject(constructor, JS_SLOT_0, proto, JS_ATTR_METHOD);
  proto->AddObject("constructor", constructor, 0);
  if (GlobalObject) GlobalObject->AddObject("RegExp", constructor, 0);
}
