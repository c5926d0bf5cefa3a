// Result helpers shared by the math family's built-ins.
#include "core/func_internal.h"

namespace kvbuiltin {

// Builds string results: SetString measures the text, SetStringN copies it into the record from
// NewStringResult. The old result is released before the copy, so the source text must not depend
// on it.
void SetString(RValue& r, const char* text) {
  SetStringN(r, text, static_cast<int32_t>(std::strlen(text)));
}

void SetStringN(RValue& r, const char* text, int32_t length) {
  char* d = NewStringResult(r, length);
  std::memcpy(d, text, static_cast<size_t>(length));
}

char* NewStringResult(RValue& r, int32_t length) {
  RValue_Free(&r);
  RefString* record = new RefString(length);
  record->text[length] = 0;
  r.str = record;
  r.flags = 0;
  r.kind = KIND_STRING;
  return record->text;
}

void FinishString(RValue& r, int32_t length) {
  r.str->text[length] = 0;
  r.str->length = length;
}

}  // namespace kvbuiltin
