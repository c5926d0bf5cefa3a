// Small steps that several of the library's compiled scripts share.
#pragma once
#include "vm/compiled.h"

namespace inkstand {

// The library's globals live in the global object.
inline RValue GetGlobal(const kvc::Var& var) {
  return kvc::Get(kvc::Global(), var);
}
inline void SetGlobal(const kvc::Var& var, const RValue& value) {
  kvc::Set(kvc::Global(), var, value);
}

// a < b by the value comparison; values that cannot be ordered are not less.
bool Less(const RValue& a, const RValue& b);

// delta_time, the microseconds since the previous frame, as the built-in variable answers
// it to any reader; read from the frame step directly, without a variable lookup per draw.
RValue FrameTime();

// Calls the method that `target` holds under `name` (its own variable, else its
// prototype's) as a method value, with self `target` unless the method is bound.
template <typename... A>
RValue CallMember(CInstance* self, CInstance* other, const RValue& target, const kvc::Var& name,
                  const A&... args) {
  const RValue method = kvc::Get(target, name);
  (void)self;
  RValue values[sizeof...(A) + 1] = {RValue(args)...};
  RValue* pointers[sizeof...(A) + 1];
  for (unsigned i = 0; i < sizeof...(A); ++i) pointers[i] = &values[i];
  return kvc::CallMethod(
      target.Kind() == KIND_OBJECT ? reinterpret_cast<CInstance*>(target.obj) : self, other, method,
      int(sizeof...(A)), pointers);
}

// new constructor(args...) for a constructor of the library: through the global of the
// constructor's name, or, before its file's global script has stored it there (while the
// start-up runs), through a method value made over the compiled constructor.
RValue ConstructorValue(const kvc::Var& global, TCompiledRoutine constructor);
template <typename... A>
RValue Construct(CInstance* self, CInstance* other, const kvc::Var& global,
                 TCompiledRoutine constructor, const A&... args) {
  return kvc::NewWith(self, other, ConstructorValue(global, constructor), args...);
}

// A new struct made by a struct literal of the library: of the literal's class, with the
// statics of the literal's own code entry as prototype (made anew with every game load).
RValue NewLiteral(int32_t literalCodeId, const char* className);

// Keeps a struct literal's constructor in the statics of the function that holds the
// literal, under the literal's name, the first time that function runs.
void StoreLiteral(int32_t codeId, const kvc::Var& name, TCompiledRoutine literal);

// The element cache key of a text and a unique id: the text, ":" and the id. In each part
// a backslash is doubled and a ":" written as "\:", so that no two pairs share a key;
// texts and ids without either character give the plain join. Parts that are not both
// strings are joined by value addition, which raises the runtime's error for them.
RValue ElementKey(const RValue& text, const RValue& id);

}  // namespace inkstand
