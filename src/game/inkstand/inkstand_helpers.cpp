// Small steps that several of the library's compiled scripts share.
#include "game/inkstand/inkstand_helpers.h"

#include <string>

#include "core/accessor.h"
#include "core/value_ops.h"
#include "run/frame_step.h"
#include "vm/gc_hooks.h"
#include "vm/structs.h"

namespace inkstand {

bool Less(const RValue& a, const RValue& b) {
  const int c = RValue_Compare(&a, &b, MathEpsilon, false);
  return c != COMPARE_INCOMPARABLE && c < 0;
}

RValue FrameTime() {
  return RValue(double(DeltaTime));
}

RValue ConstructorValue(const kvc::Var& global, TCompiledRoutine constructor) {
  static kvc::Builtin exists("variable_global_exists");
  if (kvc::Truth(kvc::Call(exists, kvc::Global(), kvc::Global(), global.name)))
    return kvc::Get(kvc::Global(), global);
  return kvc::Method(constructor, nullptr);
}

RValue NewLiteral(int32_t literalCodeId, const char* className) {
  RValue value = kvc::NewStruct();
  VM_SetStructClassName(value.obj, className);
  VXObjectBase* prototype = kvc::Statics(literalCodeId);
  if (prototype) {
    VM_SetStructPrototype(value.obj, prototype);
    GC_WriteBarrier(value.obj, prototype);
  }
  return value;
}

void StoreLiteral(int32_t codeId, const kvc::Var& name, TCompiledRoutine literal) {
  VXObjectBase* statics = kvc::Statics(codeId);
  if (!kvc::FirstStaticInit(statics)) return;
  kvc::Holder hold(statics);
  kvc::Set(AsInstance(statics), name, kvc::Method(literal, nullptr));
}

namespace {

std::string Escaped(const char* text) {
  std::string out;
  for (const char* c = text; *c; ++c) {
    if (*c == '\\' || *c == ':') out += '\\';
    out += *c;
  }
  return out;
}

}  // namespace

RValue ElementKey(const RValue& text, const RValue& id) {
  if (text.Kind() != KIND_STRING || id.Kind() != KIND_STRING) return text + RValue(":") + id;
  const std::string key =
      Escaped(RValue_GetStringOrEmpty(&text)) + ":" + Escaped(RValue_GetStringOrEmpty(&id));
  return RValue(key.c_str());
}

}  // namespace inkstand
