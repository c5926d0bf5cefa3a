// Array values: copy-on-write against a 64-bit owner, element reads and writes with
// growth, the out-of-range record, and the argument list of compiled functions.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

class CInstance;

// The index mark that means "no index": the operation works on the value as a whole.
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;

// The owner under which code now runs (compiled functions set it to their self).
extern int64_t Array_CurrentOwner;
void Array_SetCurrentOwner(const void* self);

struct ArrayIndexErrorRecord {
  uint8_t error;
  int32_t index;
  int32_t index2;
  int32_t length;
  int32_t last;
};
extern ArrayIndexErrorRecord ArrayIndexError;
// The object whose variable is being read (holder for arrays made inside it).
extern VXObjectBase* VM_CurrentVariableHolder;
// The array holding the element that the last write read returned.
extern RefDynamicArrayOfRValue* VM_LastArrayForWrite;

RefDynamicArrayOfRValue* Array_Create();
RefDynamicArrayOfRValue* Array_CopyForOwner(RefDynamicArrayOfRValue* array, int64_t owner);
int32_t Array_IncRef(RefDynamicArrayOfRValue* array);
int32_t Array_DecRef(RefDynamicArrayOfRValue* array);
int32_t Array_Length(const RefDynamicArrayOfRValue* array);
RValue* Array_Entry(RefDynamicArrayOfRValue* array, int32_t index);
void Array_StampOwner(RefDynamicArrayOfRValue* array);
// Grows the array to `length` elements (new ones zero: the number 0).
void Array_Resize(RefDynamicArrayOfRValue* array, int64_t length);
// Makes a value that holds nothing an array value holding a new array.
void RValue_MakeArray(RValue* v);

RValue* RValue_ArrayElementForWrite(RValue* v, int32_t index);
RValue* RValue_GetArrayElementPtr(RValue* v, int32_t index);
bool RValue_GetArrayEntry(RValue* result, RValue* source, CInstance* self, int32_t index, bool make,
                          bool grow);
void RValue_SetIndexed(RValue* target, const RValue* source, CInstance* self, int32_t index);
void Array_SetValue(RValue* target, const RValue* source, CInstance* self, int32_t index);

// The arguments of a compiled function, padded with undefined values to the
// declared count.
struct ArgumentList {
  int32_t count;
  RValue** values;
  ArgumentList(int32_t passed, int32_t declared, RValue** args);
  ~ArgumentList();
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;
};
