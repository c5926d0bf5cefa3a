// Cells, string records and the copy, assign, release and free rules.
#include "core/rvalue.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/value_array.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/script_ref.h"

// Keeps ownership straight when script cells are copied, overwritten and released. Strings are
// shared records with an atomic count, arrays are counted through the array layer, and an owned
// pointer stays with one holder. RValue_CopyInto takes a new share without releasing what the
// target held, so a cell in use goes through RValue_ReleaseOwned first, as in Assign. The getters
// lend text without touching counts, and none of the cell routines lock the value mutex.
RValueOwnedObject::~RValueOwnedObject() = default;

namespace {

Mutex& ValueMutex() {
  // The value mutex shares the memory manager's label but is a lock of its own. It is
  // never destroyed: values held by other static objects are released after every
  // function-local static of this file is gone.
  static Mutex* mutex = new Mutex("MemoryManagerMutex");
  return *mutex;
}

char* DupText(const char* text, size_t n) {
  char* copy = static_cast<char*>(
      MemoryManager_Alloc(static_cast<uint32_t>(n + 1), "Files\\Code\\VM_Exec", 13195, false));
  // The extra byte is the terminator: for "hi", n is 2 and 3 bytes are copied.
  memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

void ValueMutex_Init() {
  ValueMutex();
}
void ValueMutex_Lock() {
  ValueMutex().Lock();
}
void ValueMutex_Unlock() {
  ValueMutex().Unlock();
}

// ---- RefString ------------------------------------------------------------------

RefString::RefString(const char* s) : text(nullptr), refCount(1), length(0), keyHash(0) {
  // A null text still gives a record, with null text and length 0. The count of 1 is the creator's
  // own reference, which RValue_CreateString hands to the cell without an IncRef.
  if (s) {
    size_t n = strlen(s);
    text = DupText(s, n);
    length = static_cast<int32_t>(n);
  }
}

RefString::RefString(int32_t len) : refCount(1), length(len), keyHash(0) {
  text = static_cast<char*>(VXAlloc(static_cast<uint32_t>(len) + 1));
}

void RefString::DecRef() {
  // Acquire-release order makes the other threads' earlier use of the record visible to the one
  // that reaches 0, before it frees the text.
  if (__atomic_sub_fetch(&refCount, 1, __ATOMIC_ACQ_REL) != 0) return;
  MemoryManager_Free(text);
  text = nullptr;
  length = 0;
  delete this;
}

RefString* RefString_Release(RefString* record) {
  if (record) record->DecRef();
  return nullptr;
}

// ---- release, copy, assign ------------------------------------------------------

void RValue::RValue_ReleaseOwned(RValue* v) {
  // The kind is left as it was, so the cell must then be rewritten or die. An array pointer also
  // stays, unlike the string pointer, and a second release would drop a second reference.
  switch (v->kind & KIND_MASK) {
    case KIND_STRING:
      v->str = RefString_Release(v->str);
      break;
    case KIND_ARRAY:
      if (v->arr) {
        Array_DecRef(v->arr);
        Array_StampOwner(v->arr);
      }
      break;
    case KIND_PTR:
      if ((v->flags & RVALUE_FLAG_OWNED_PTR) && v->ptr) {
        RValueOwnedObject* owned = static_cast<RValueOwnedObject*>(v->ptr);
        // Clear the mark first so that a value released twice deletes once.
        v->flags &= ~RVALUE_FLAG_OWNED_PTR;
        delete owned;
      }
      break;
    default:
      break;
  }
}

void RValue_CopyInto(RValue* dest, const RValue* src) {
  dest->kind = src->kind;
  // A copy never owns the pointer: only the original holder deletes it.
  dest->flags = src->flags;
  switch (src->kind & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_UNDEFINED:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_INT32:
    case KIND_ITERATOR:
      dest->v64 = src->v64;
      break;
    case KIND_PTR:
      dest->v64 = src->v64;
      dest->flags &= ~RVALUE_FLAG_OWNED_PTR;
      break;
    case KIND_STRING:
      dest->str = src->str;
      if (dest->str) dest->str->IncRef();
      break;
    case KIND_ARRAY:
      dest->arr = src->arr;
      if (dest->arr) {
        Array_IncRef(dest->arr);
        Array_StampOwner(dest->arr);
        GC_WriteBarrierFromRoot(dest->arr);
      }
      break;
    case KIND_OBJECT:
      dest->obj = src->obj;
      if (dest->obj) GC_WriteBarrierFromRoot(dest->obj);
      break;
    default:
      break;
  }
}

void RValue::CopyFrom(const RValue& other) {
  // The copy constructor arrives with the payload unset, and RValue_CopyInto writes none for kinds
  // without a case, such as null.
  v64 = 0;
  RValue_CopyInto(this, &other);
}

RValue::RValue(const char* text) : v64(0), flags(0), kind(KIND_UNDEFINED) {
  RValue_CreateString(this, text);
}

RValue& RValue::Assign(const RValue& other) {
  // Without this, a string held only by this cell would be freed by the release and then copied
  // from a dead record.
  if (this == &other) return *this;
  RValue source;
  memcpy(static_cast<void*>(&source), &other, sizeof(RValue));
  // Keep an array alive across the release of the target (they may be the same).
  bool hold = (source.kind & KIND_MASK) == KIND_ARRAY && source.arr;
  if (hold) Array_IncRef(source.arr);
  // Kinds 1 to 3 need a release. The subtraction is unsigned, so number (0) wraps to 4294967295
  // and one comparison rules out both ends.
  if (((kind & KIND_MASK) - 1u) < 3u) RValue_ReleaseOwned(this);
  if (hold) Array_DecRef(source.arr);
  RValue_CopyInto(this, &source);
  // `source` is a bitwise view of the operand: it must not release anything.
  source.kind = KIND_UNDEFINED;
  return *this;
}

RValue& RValue::operator=(const char* text) {
  RValue_SetString(this, text);
  return *this;
}

// ---- strings --------------------------------------------------------------------

void RValue_CreateString(RValue* v, const char* text) {
  // Overwrites the payload without releasing it, so the cell must hold nothing; RValue_SetString
  // frees it first.
  v->str = new RefString(text);
  v->kind = KIND_STRING;
}

void RValue_SetString(RValue* v, const char* text) {
  RValue_Free(v);
  RValue_CreateString(v, text);
}

void RValue_SetStringFromRecord(RValue* v, RefString* record) {
  RValue_Free(v);
  if (record) record->IncRef();
  v->str = record;
  v->kind = KIND_STRING;
}

void RValue_SetUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = KIND_UNSET;
}

const char* RValue_GetString(const RValue* v) {
  if ((v->kind & KIND_MASK) != KIND_STRING || !v->str) return nullptr;
  return v->str->text;
}

const char* RValue_GetStringOrEmpty(const RValue* v) {
  // A record without text is as empty as no record: every caller builds a text from it.
  if ((v->kind & KIND_MASK) != KIND_STRING || !v->str || !v->str->text) return "";
  return v->str->text;
}

const char* RValue_KindNameOfCode(uint32_t kind) {
  static const char* const kNames[] = {"number",    "string",   "array", "ptr",  "vec3",
                                       "undefined", "struct",   "int32", "vec4", "vec44",
                                       "int64",     "accessor", "null",  "bool", "iterator"};
  // Strips the list and map marks: 0x40000002 becomes 2, "array". Unset, 0xFFFFFF, is past the
  // table and gives "unknown".
  kind &= KIND_MASK;
  return kind < 15 ? kNames[kind] : "unknown";
}

const char* RValue_KindName(const RValue* v) {
  if ((v->kind & KIND_MASK) == KIND_OBJECT && v->obj && v->obj->objectKind == OBJECT_KIND_METHOD) {
    return "method";
  }
  return RValue_KindNameOfCode(v->kind);
}

// ---- support routines -----------------------------------------------------------

void* VXAlloc(uint32_t size) {
  return MemoryManager_Alloc(size, "Files\\Code\\Code_Main", 1658, false);
}
void* VXRealloc(void* block, uint32_t size) {
  return MemoryManager_Realloc(block, size, "Files\\Code\\Code_Main", 1663);
}
void VXFree(void* block) {
  if (block) MemoryManager_Free(block);
}
char* VXStrDup(const char* text) {
  return text ? DupText(text, strlen(text)) : nullptr;
}

int32_t StrNLen(const char* text, int32_t maximum) {
  int32_t n = 0;
  while (n < maximum && text[n]) ++n;
  return n;
}

char* IntToString(int64_t value, char* buffer, int radix) {
  if (radix < 2 || radix > 36) radix = 10;
  // Radix 2 needs at most 64 digits; the caller's buffer then needs 66 bytes, with the sign and
  // the terminator.
  char digits[72];
  int n = 0;
  bool negative = value < 0;
  // Negating as unsigned also works for the lowest int64, whose magnitude does not fit in int64.
  uint64_t u = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Digits come out lowest first and are reversed below: -26 in radix 16 collects 'a', '1' and
  // gives "-1a". Testing after the body makes 0 print as "0".
  do {
    int d = static_cast<int>(u % static_cast<uint64_t>(radix));
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    u /= static_cast<uint64_t>(radix);
  } while (u);
  char* out = buffer;
  if (negative) *out++ = '-';
  while (n) *out++ = digits[--n];
  *out = 0;
  return buffer;
}

const char* VM_GetCallStackText() {
  return "";
}
void Code_Main_Shutdown() {}
