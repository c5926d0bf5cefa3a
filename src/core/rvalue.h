// The script value: a 16-byte tagged cell that every variable, argument, result,
// array element and property holds. Included nearly everywhere: keep it lean. The
// operators live in value_ops.h, conversions in value_convert.h, arrays in
// value_array.h and the text form in value_text.h.
#pragma once
#include <cstdint>

struct RefString;
struct RefDynamicArrayOfRValue;
class VXObjectBase;

enum RValueKind : uint32_t {
  KIND_NUMBER = 0,
  KIND_STRING = 1,
  KIND_ARRAY = 2,
  KIND_PTR = 3,
  KIND_VEC3 = 4,
  KIND_UNDEFINED = 5,
  KIND_OBJECT = 6,
  KIND_INT32 = 7,
  KIND_VEC4 = 8,
  KIND_VEC44 = 9,
  KIND_INT64 = 10,
  KIND_ACCESSOR = 11,
  KIND_NULL = 12,
  KIND_BOOL = 13,
  KIND_ITERATOR = 14,
  KIND_UNSET = 0xFFFFFF,
};

// The low 24 bits of the kind word give the kind; the high 8 bits carry the marks
// of the list and map built-ins.
constexpr uint32_t KIND_MASK = 0xFFFFFF;
constexpr uint32_t KIND_MARK_LIST = 1u << 30;
constexpr uint32_t KIND_MARK_MAP = 1u << 31;
// Flags bit 3: the pointer of a KIND_PTR value belongs to the value.
constexpr uint32_t RVALUE_FLAG_OWNED_PTR = 8;
// Flags bit 20: the pointer of a KIND_PTR value is a reference to a value that the runtime
// itself made (an array element taken for writing, the interpreter's array reference).
// Only such a value is followed as a reference: a pointer a script holds otherwise
// (pointer_invalid, a handle, an address) is never read as a value.
constexpr uint32_t RVALUE_FLAG_REFERENCE = 1u << 20;

// Base of objects that a KIND_PTR value may own (deleted on release).
class RValueOwnedObject {
 public:
  virtual ~RValueOwnedObject();
};

struct RValue {
  union {
    double val;
    int64_t v64;
    int32_t v32;
    void* ptr;
    RefString* str;
    RefDynamicArrayOfRValue* arr;
    VXObjectBase* obj;
  };
  uint32_t flags;
  uint32_t kind;

  RValue() : v64(0), flags(0), kind(KIND_UNDEFINED) {}
  RValue(double d) : val(d), flags(0), kind(KIND_NUMBER) {}
  RValue(int i) : val(i), flags(0), kind(KIND_NUMBER) {}
  RValue(const char* text);
  // Numbers, booleans and the other kinds that hold nothing by reference are copied here,
  // bit for bit; the rest go through RValue_CopyInto (counts, owners, the collector).
  RValue(const RValue& other) {
    if (IsPlainKind(other.kind)) {
      v64 = other.v64;
      flags = other.flags;
      kind = other.kind;
    } else {
      CopyFrom(other);
    }
  }
  ~RValue() {
    if (((kind & KIND_MASK) - 1u) < 3u) RValue_ReleaseOwned(this);
  }
  RValue& operator=(const RValue& other) {
    if (IsPlainKind(kind) && IsPlainKind(other.kind)) {
      v64 = other.v64;
      flags = other.flags;
      kind = other.kind;
      return *this;
    }
    return Assign(other);
  }
  RValue& operator=(const char* text);

  uint32_t Kind() const { return kind & KIND_MASK; }
  // True for the kinds a copy takes bit for bit and a release leaves alone: number,
  // undefined, 32- and 64-bit integer, boolean, iterator.
  static bool IsPlainKind(uint32_t k) {
    constexpr uint32_t kPlain =
        (1u << 0) | (1u << 5) | (1u << 7) | (1u << 10) | (1u << 13) | (1u << 14);
    k &= KIND_MASK;
    return k < 32 && ((kPlain >> k) & 1u) != 0;
  }

  // RValue::operator+= and the other operators are declared in value_ops.h.
  RValue& operator+=(const RValue& b);
  RValue& operator-=(const RValue& b);
  RValue& operator*=(const RValue& b);
  RValue& operator/=(const RValue& b);
  RValue& operator%=(const RValue& b);
  RValue& operator+=(int v);
  RValue& operator+=(double v);
  RValue& operator+=(int64_t v);
  RValue& operator+=(const char* v);
  RValue& operator|=(int64_t v);
  // The element reader of compiled code (value_array.cpp).
  RValue* operator[](int index);

  // Releases what the value owns (strings, arrays, owned pointers).
  static void RValue_ReleaseOwned(RValue* v);

 private:
  void CopyFrom(const RValue& other);
  RValue& Assign(const RValue& other);
};
static_assert(sizeof(RValue) == 16, "RValue is a 16-byte cell");

// The record behind a string value.
struct RefString {
  char* text;
  int32_t refCount;
  int32_t length;
  // The text's hash as a map key, remembered at its first look-up (ds_map.cpp); 0 while
  // not worked out. A string's text never changes once a value holds it, so neither does
  // this: a page's long text used as a key every frame is hashed once.
  uint32_t keyHash;

  explicit RefString(const char* s);
  // A record with room for `length` bytes plus the terminator, not filled in.
  explicit RefString(int32_t length);
  ~RefString() = default;
  // The count is atomic: values holding one string may be released on several threads
  // (the collector's free thread, loader threads) at once.
  void IncRef() { __atomic_fetch_add(&refCount, 1, __ATOMIC_RELAXED); }
  // Count - 1; the release that reaches 0 frees the text and the record.
  void DecRef();
};

// Releases what the value holds and leaves it undefined.
inline void RValue_Free(RValue* v) {
  if (((v->kind & KIND_MASK) - 1u) < 3u) RValue::RValue_ReleaseOwned(v);
  v->flags = 0;
  v->v64 = 0;
  v->kind = KIND_UNDEFINED;
}
// True for a reference the runtime made (RVALUE_FLAG_REFERENCE on a non-null pointer).
inline bool RValue_IsReference(const RValue& v) {
  return v.Kind() == KIND_PTR && v.ptr && (v.flags & RVALUE_FLAG_REFERENCE) != 0;
}
void RValue_SetString(RValue* v, const char* text);
void RValue_CreateString(RValue* v, const char* text);
void RValue_SetStringFromRecord(RValue* v, RefString* record);
void RValue_SetUnset(RValue* v);
const char* RValue_GetString(const RValue* v);
const char* RValue_GetStringOrEmpty(const RValue* v);
const char* RValue_KindName(const RValue* v);
// The name of a kind code (the object kinds give "struct").
const char* RValue_KindNameOfCode(uint32_t kind);
// Makes a cell that holds nothing an independent copy of the source.
void RValue_CopyInto(RValue* dest, const RValue* src);

RefString* RefString_Release(RefString* record);
void ValueMutex_Lock();
void ValueMutex_Unlock();
void ValueMutex_Init();

// Allocation helpers of the value layer (memory manager, with their source).
void* VXAlloc(uint32_t size);
void* VXRealloc(void* block, uint32_t size);
void VXFree(void* block);
char* VXStrDup(const char* text);
int32_t StrNLen(const char* text, int32_t maximum);
char* IntToString(int64_t value, char* buffer, int radix);
const char* VM_GetCallStackText();
void Code_Main_Shutdown();
