// Helpers shared by the built-in families of the math family's source files: a
// window over the arguments that is never shorter than what a routine reads, and
// writers of results (which arrive undefined and are written once).
#pragma once
#include <cstdint>
#include <cstring>
#include <new>

#include "core/rvalue.h"

class CInstance;

namespace kvbuiltin {

// The arguments of a call, at least `kCapacity`-wide when fewer were passed: missing
// ones read as undefined, so a short call never reads past the caller's array. The
// padded copies are bitwise views of borrowed values and release nothing.
class Args {
 public:
  static constexpr int kCapacity = 6;
  Args(int argc, RValue* args, int needed) : args_(args) {
    if (argc >= needed) return;
    if (needed > kCapacity) needed = kCapacity;
    RValue* pad = reinterpret_cast<RValue*>(storage_);
    int given = argc < 0 ? 0 : argc;
    if (given > 0) std::memcpy(static_cast<void*>(pad), args, sizeof(RValue) * given);
    for (int i = given; i < needed; ++i) new (&pad[i]) RValue();
    args_ = pad;
  }
  // Nothing to release: the copies are views and the padding is undefined.
  ~Args() = default;
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  operator RValue*() const { return args_; }
  RValue& operator[](int i) const { return args_[i]; }

 private:
  RValue* args_;
  alignas(RValue) unsigned char storage_[kCapacity * sizeof(RValue)];
};

inline void SetReal(RValue& r, double v) {
  r.val = v;
  r.flags = 0;
  r.kind = KIND_NUMBER;
}
inline void SetBool(RValue& r, bool v) {
  r.val = v ? 1.0 : 0.0;
  r.flags = 0;
  r.kind = KIND_BOOL;
}
inline void SetInt64(RValue& r, int64_t v) {
  r.v64 = v;
  r.flags = 0;
  r.kind = KIND_INT64;
}
// A string result holding a copy of the text.
void SetString(RValue& r, const char* text);
// A string result holding the first `length` bytes of text.
void SetStringN(RValue& r, const char* text, int32_t length);
// A string result with room for `length` bytes, returned for filling; the terminator
// is written here. Use FinishString when fewer bytes are filled.
char* NewStringResult(RValue& r, int32_t length);
void FinishString(RValue& r, int32_t length);

inline bool IsWholeKind(const RValue& v, uint32_t kind) {
  return v.kind == kind;
}
inline bool IsArrayWithArray(const RValue& v) {
  return v.kind == KIND_ARRAY && v.arr;
}

}  // namespace kvbuiltin
