// Small steps that several of the library's compiled scripts share.
#include "game/inkstand/inkstand_helpers.h"

#include <cstring>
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

// Appends the text with each backslash and ":" escaped, a run of plain characters at a time.
void AppendEscaped(std::string& out, const char* text) {
  for (;;) {
    const size_t run = std::strcspn(text, "\\:");
    out.append(text, run);
    text += run;
    if (*text == '\0') return;
    out += '\\';
    out += *text++;
  }
}

// The keys of the last few texts and ids asked for: a page is looked up with the same text
// and id every frame it is drawn, and its text can be long. Each key is handed out as the
// one string it was made as, so that the cache's map hashes it once, not every frame.
struct RecentKey {
  std::string text, id;
  RefString* key = nullptr;  // a reference of its own
  RecentKey() = default;
  RecentKey(const RecentKey&) = delete;
  RecentKey& operator=(const RecentKey&) = delete;
  ~RecentKey() { RefString_Release(key); }
};
constexpr size_t kRecentKeys = 8;
thread_local RecentKey t_recentKeys[kRecentKeys];
thread_local size_t t_nextRecentKey = 0;

RValue StringOf(RefString* record) {
  RValue value;
  RValue_SetStringFromRecord(&value, record);
  return value;
}

}  // namespace

RValue ElementKey(const RValue& text, const RValue& id) {
  if (text.Kind() != KIND_STRING || id.Kind() != KIND_STRING) return text + RValue(":") + id;
  const char* textChars = RValue_GetStringOrEmpty(&text);
  const char* idChars = RValue_GetStringOrEmpty(&id);
  const size_t textLength = std::strlen(textChars);
  for (const RecentKey& recent : t_recentKeys) {
    if (!recent.key || recent.id != idChars || recent.text.size() != textLength ||
        std::memcmp(recent.text.data(), textChars, textLength) != 0) {
      continue;
    }
    return StringOf(recent.key);
  }
  RecentKey& slot = t_recentKeys[t_nextRecentKey];
  t_nextRecentKey = (t_nextRecentKey + 1) % kRecentKeys;
  slot.text.assign(textChars, textLength);
  slot.id = idChars;
  std::string key;
  AppendEscaped(key, textChars);
  key += ':';
  AppendEscaped(key, idChars);
  const RValue made(key.c_str());
  RefString_Release(slot.key);
  slot.key = made.str;
  slot.key->IncRef();
  return made;
}

}  // namespace inkstand
