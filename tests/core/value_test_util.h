// Small helpers shared by the value tests: value makers and error expectations.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/rvalue.h"
#include "vm/runtime_error.h"

namespace vt {

inline RValue Num(double d) {
  return RValue(d);
}
inline RValue Str(const char* s) {
  return RValue(s);
}
inline RValue I32(int32_t v) {
  RValue r;
  r.v32 = v;
  r.kind = KIND_INT32;
  return r;
}
inline RValue I64(int64_t v) {
  RValue r;
  r.v64 = v;
  r.kind = KIND_INT64;
  return r;
}
inline RValue Bool(double d) {
  RValue r(d);
  r.kind = KIND_BOOL;
  return r;
}
inline RValue Kind(uint32_t kind) {
  RValue r;
  r.kind = kind;
  return r;
}
inline RValue Undef() {
  return RValue();
}
inline RValue Unset() {
  RValue r;
  RValue_SetUnset(&r);
  return r;
}
inline RValue Ptr(void* p) {
  RValue r;
  r.ptr = p;
  r.kind = KIND_PTR;
  return r;
}
// A reference to a value, as the runtime makes one.
inline RValue Ref(RValue* p) {
  RValue r = Ptr(p);
  r.flags = RVALUE_FLAG_REFERENCE;
  return r;
}

// The message of the runtime error that f raises, or "<no error>".
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const VMError& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace vt
