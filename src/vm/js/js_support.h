// Support routines of the standard objects: UTF-8 decoding, the UTF-16 text that String
// objects keep, digit texts in other radixes, and structs as json-c object trees.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

class VXObjectBase;
struct json_object;

// Decodes one UTF-8 code point at `position` and advances past it. No validation: a
// continuation byte where a lead byte belongs is read as a two-byte lead.
struct JS_Utf8Cursor {
  const char* position;
  uint32_t Next();
};

class COwnedObject : public RValueOwnedObject {
 public:
  virtual ~COwnedObject();
};

class C_UTF16String : public COwnedObject {
 public:
  explicit C_UTF16String(const char* utf8);
  ~C_UTF16String() override;
  C_UTF16String(const C_UTF16String&) = delete;
  C_UTF16String& operator=(const C_UTF16String&) = delete;

  int IndexOf(const C_UTF16String* needle, int start) const;

  uint16_t* units = nullptr;
  int32_t length = 0;
};

// result := the UTF-8 text of units start .. start + count - 1.
void JS_Utf16RangeToString(const C_UTF16String* string, RValue* result, int start, int count);
// The UTF-16 code unit at `index` of a UTF-8 text; 0 past its end.
uint16_t JS_Utf8CodeUnitAt(const RValue* string, int index);

// Digits of a non-negative integral value (at most 1024 digits plus the terminator).
void JS_RadixIntegerDigits(double value, char* out, int radix);
// Digits of 0 < fraction < 1 into `capacity` bytes (terminator included).
void JS_RadixFractionDigits(double fraction, char* out, int radix, int capacity = 1280);
bool Double_IsSignClear(double d);

// The JSON conversion of one value, provided by the data-structure module (registered at
// its start-up; it calls back into JS_StructToJson for nested structs). Null: no value.
extern json_object* (*JS_JsonFromValueHook)(const RValue* value);
// A new json-c object for the struct's properties; the caller owns it.
json_object* JS_StructToJson(VXObjectBase* object);
