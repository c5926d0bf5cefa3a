// The runtime side of the compiled-code surface: bound names, calls and values.
#include "vm/compiled.h"

#include <cstring>
#include <unordered_map>
#include <utility>

#include "core/accessor.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/function_registry.h"
#include "vm/function_table.h"
#include "vm/object_base.h"
#include "vm/object_find.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/structs.h"
#include "vm/variable_access.h"
#include "vm/variable_registry.h"

namespace kvc {

namespace {

constinit Builtin* g_builtins = nullptr;
constinit Var* g_vars = nullptr;
// The id that marks a static struct whose statics have been initialised.
constexpr VariableId kStaticsInitialisedId = 99999;

RValue ObjectValue(VXObjectBase* object) {
  RValue value;
  value.kind = KIND_OBJECT;
  value.obj = object;
  return value;
}

}  // namespace

Builtin::Builtin(const char* calleeName) : name(calleeName), index(-1) {
  nextRef = g_builtins;
  g_builtins = this;
  // A reference made after the load (a function first run later) resolves at once.
  if (Code_Function_GetCount() > 0) Code_Function_Find(name, &index);
}

Var::Var(const char* variableName) : name(variableName), id(-1) {
  nextVar = g_vars;
  g_vars = this;
  if (Code_Variable_GetInstanceCount() > 0 || Variable_BuiltIn_GetCount() > 0)
    id = Code_Variable_Resolve(name);
}

void BindNames() {
  for (Builtin* b = g_builtins; b; b = b->nextRef) Code_Function_Find(b->name, &b->index);
  for (Var* v = g_vars; v; v = v->nextVar) v->id = Code_Variable_Resolve(v->name);
}

const RValue& Undefined() {
  return g_UndefinedConstant;
}

namespace {
// The call of CallIndex into a result the caller holds, so that the callers below give
// back one named result (made in place) on every way.
void CallIndexInto(RValue* result, int32_t index, CInstance* self, CInstance* other, int argc,
                   RValue** args) {
  if (index >= kFunctionIndexExtensionBase) {
    if (!g_RunnerHooks.Extension_CallFunction)
      VM_ThrowError("unable to call extension function %d", index - kFunctionIndexExtensionBase);
    RValue* flat =
        static_cast<RValue*>(__builtin_alloca_with_align(sizeof(RValue) * (argc + 1), 128));
    for (int i = 0; i < argc; ++i)
      __builtin_memcpy(static_cast<void*>(&flat[i]), args[i], sizeof(RValue));
    g_RunnerHooks.Extension_CallFunction(index - kFunctionIndexExtensionBase, argc, flat, result);
    return;
  }
  if (index >= kFunctionIndexScriptBase) {
    CScript* script = g_RunnerHooks.Script_Data
                          ? g_RunnerHooks.Script_Data(index - kFunctionIndexScriptBase)
                          : nullptr;
    TCompiledRoutine function = script && g_RunnerHooks.Script_GetFunction
                                    ? g_RunnerHooks.Script_GetFunction(script)
                                    : nullptr;
    if (!function) VM_ThrowError("attempting to call invalid function with script index %d", index);
    function(self, other, *result, argc, args);
    return;
  }
  VM_CallBuiltin(self, other, result, argc, index, args);
}
}  // namespace

RValue CallIndex(int32_t index, CInstance* self, CInstance* other, int argc, RValue** args) {
  RValue result;
  CallIndexInto(&result, index, self, other, argc, args);
  return result;
}

RValue CallValues(int32_t index, CInstance* self, CInstance* other, int argc, RValue* values) {
  RValue result;
  if (index < kFunctionIndexScriptBase) {
    // A fresh result has nothing to release: the routine runs on it directly.
    if (const BuiltinFunctionRecord* record = function_table::Record(index)) [[likely]]
      function_table::Run(record, result, self, other, argc, values);
    else
      VM_CallBuiltinFlat(self, other, &result, argc, index, values);
    return result;
  }
  RValue** pointers = static_cast<RValue**>(
      __builtin_alloca_with_align(sizeof(RValue*) * (argc + 1), 8 * sizeof(RValue*)));
  for (int i = 0; i < argc; ++i) pointers[i] = &values[i];
  CallIndexInto(&result, index, self, other, argc, pointers);
  return result;
}

RValue CallMethod(CInstance* self, CInstance* other, const RValue& method, int argc,
                  RValue** args) {
  RValue result;
  VM_CallMethod(self, other, &result, argc, const_cast<RValue*>(&method), args);
  return result;
}

namespace {
// A user variable in a cell that a read copies as it stands: a number, string or other
// plain kind, an array (the copy stamps its owner, as the general read does) or an object
// that is no property (a struct, a method); no getter to call. The object's own cell by its
// slots or its property map, or, where a map-held object has none, its prototype's (where
// the general read looks next: the methods of a constructor's statics), without the general
// read's layers; null sends the read the general way.
const RValue* OwnCopiedCell(VXObjectBase* object, int32_t id) {
  if (!object || id < kVariableIdBuiltinLimit) return nullptr;
  const RValue* cell = object->slots ? object->slots + id : VXObject_CellWhereLastFound(object, id);
  if (!cell) cell = object->FindValue(id);
  if (!cell && object->prototype) cell = object->prototype->GetValueCellIfExists(id);
  if (!cell) return nullptr;
  switch (cell->Kind()) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_UNDEFINED:
    case KIND_ARRAY:
      return cell;
    case KIND_OBJECT:
      return RValue_IsPropertyObject(cell) ? nullptr : cell;
    default:
      return nullptr;
  }
}
}  // namespace

RValue Get(const RValue& target, int32_t id) {
  if (target.Kind() == KIND_OBJECT) {
    if (const RValue* cell = OwnCopiedCell(target.obj, id)) {
      ArrayIndexError.error = 0;
      g_VariableNoInstance = false;
      return *cell;
    }
  }
  RValue result;
  // A built-in variable (x, sprite_index, ...) through an instance id or an object index
  // reads that instance's own value, as `inst.x` does in a script; the value layer's id
  // read looks at user variables only.
  const uint32_t kind = target.Kind();
  const bool number =
      kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
  if (number && id >= 0 && id < kVariableIdBuiltinLimit) {
    Variable_GetValueById(RValue_ToInt32(&target), id, ARRAY_INDEX_NONE, &result);
    return result;
  }
  Variable_GetValueOnTargetEx(&target, id, ARRAY_INDEX_NONE, &result, false, false);
  return result;
}

namespace {
// Every read of Get below but that of a cell found at once among the object's own.
[[gnu::noinline]] RValue GetBeyondOwnCell(CInstance* target, int32_t id) {
  if (const RValue* cell = OwnCopiedCell(AsObject(target), id)) {
    ArrayIndexError.error = 0;
    return *cell;
  }
  RValue result;
  if (!Variable_GetValue_Direct(AsObject(target), id, ARRAY_INDEX_NONE, &result, false, false)) {
    RValue holder = ObjectValue(AsObject(target));
    Variable_GetValueOnTargetEx(&holder, id, ARRAY_INDEX_NONE, &result, false, false);
  }
  return result;
}

// The kinds OwnCopiedCell copies as they stand but for objects, which may be properties.
bool CopiedAsItStands(uint32_t kind) {
  constexpr uint32_t kKinds = (1u << KIND_NUMBER) | (1u << KIND_STRING) | (1u << KIND_ARRAY) |
                              (1u << KIND_UNDEFINED) | (1u << KIND_INT32) | (1u << KIND_INT64) |
                              (1u << KIND_BOOL);
  kind &= KIND_MASK;
  return kind < 32 && ((kKinds >> kind) & 1u) != 0;
}

// A built-in variable (x, mouse_x, current_time, ...) of an instance, or a global one of any
// object: straight to its getter, as the general read ends there. A getter that declines
// sends the read the general way, which raises the error the general read raises.
[[gnu::noinline]] RValue GetBuiltin(CInstance* target, int32_t id) {
  RValue result;
  if (Variable_BuiltIn_Get(target, id, ARRAY_INDEX_NONE, &result)) return result;
  RValue holder = ObjectValue(AsObject(target));
  Variable_GetValueOnTargetEx(&holder, id, ARRAY_INDEX_NONE, &result, false, false);
  return result;
}
}  // namespace

// Most reads are of a value the object holds itself, in a slot or in the map entry where
// the id was last found: that read takes no frame of its own, the other ways one apart.
RValue Get(CInstance* target, int32_t id) {
  const VXObjectBase* object = AsObject(target);
  if (object && id >= kVariableIdBuiltinLimit) {
    const RValue* cell =
        object->slots ? object->slots + id : VXObject_CellWhereLastFound(object, id);
    if (cell && CopiedAsItStands(cell->kind)) {
      ArrayIndexError.error = 0;
      return RValue(*cell);
    }
  } else if (object && id >= 0 &&
             (object->objectKind == OBJECT_KIND_INSTANCE || id >= g_FirstGlobalBuiltinVariable)) {
    return GetBuiltin(target, id);
  }
  return GetBeyondOwnCell(target, id);
}

namespace {
bool PlainValueKind(uint32_t kind) {
  return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL ||
         kind == KIND_UNDEFINED;
}
// A plain value into a user variable the object holds itself as a plain value: nothing to
// release, to record for the collector or to call, so the cell takes the value directly.
bool SetOwnPlainCell(VXObjectBase* object, int32_t id, const RValue& value) {
  if (!object || id < kVariableIdBuiltinLimit || !PlainValueKind(value.Kind())) return false;
  RValue* cell = object->GetValueCellIfExists(id);
  if (!cell || !PlainValueKind(cell->Kind())) return false;
  ArrayIndexError.error = 0;
  RValue copy(value);
  memcpy(static_cast<void*>(cell), &copy, sizeof(RValue));
  return true;
}
}  // namespace

void Set(const RValue& target, int32_t id, const RValue& value) {
  if (target.Kind() == KIND_OBJECT && SetOwnPlainCell(target.obj, id, value)) return;
  Variable_SetValueOnTargetOrError(&target, id, ARRAY_INDEX_NONE, const_cast<RValue*>(&value));
}

void Set(CInstance* target, int32_t id, const RValue& value) {
  if (SetOwnPlainCell(AsObject(target), id, value)) return;
  Variable_SetValue_Direct(AsObject(target), id, ARRAY_INDEX_NONE, const_cast<RValue*>(&value));
}

RValue GetById(int32_t target, const Var& var) {
  RValue result;
  Variable_GetValueById(target, var.id, ARRAY_INDEX_NONE, &result);
  return result;
}

void SetById(int32_t target, const Var& var, const RValue& value) {
  RValue copy(value);
  Variable_SetValueById(target, var.id, ARRAY_INDEX_NONE, &copy);
}

Self::operator RValue() const {
  return ObjectValue(AsObject(*self_));
}

RValue NewStruct() {
  RValue value;
  VM_NewStruct(&value);
  return value;
}

RValue Method(TCompiledRoutine function, CInstance* self) {
  RValue value;
  VM_MakeMethod(&value, function, AsObject(self));
  return value;
}

void BeginConstructor(CInstance* self, const char* name, int32_t codeId) {
  VXObjectBase* object = AsObject(self);
  VM_SetStructClassName(object, name);
  VXObjectBase* statics = VM_GetStaticStruct(codeId);
  VM_GetStructPrototype(object);
  VM_SetStructPrototype(object, statics);
}

VXObjectBase* Statics(int32_t codeId) {
  return VM_GetStaticStruct(codeId);
}

bool FirstStaticInit(VXObjectBase* statics) {
  if (!statics) return false;
  RValue* marker = statics->FindOrAllocValue(kStaticsInitialisedId);
  if (marker->Kind() == KIND_BOOL) return false;
  marker->kind = KIND_BOOL;
  marker->flags = 0;
  marker->val = 1.0;
  return true;
}

RValue New(CInstance* self, CInstance*, const RValue& constructor, int argc, RValue** args) {
  RValue object;
  VM_ConstructObject(&object, self, constructor, argc, args);
  return object;
}

CInstance* Global() {
  return GlobalObject_AsSelf();
}

namespace {
// The comparison of compiled code, two reals (most of them) without the general one's
// steps for other kinds.
int CompareForCode(const RValue& a, const RValue& b) {
  if (a.Kind() == KIND_NUMBER && b.Kind() == KIND_NUMBER)
    return RValue_CompareReals(a.val, b.val, MathEpsilon);
  return RValue_Compare(&a, &b, MathEpsilon, false);
}
}  // namespace

bool Equal(const RValue& a, const RValue& b) {
  return CompareForCode(a, b) == COMPARE_EQUAL;
}

bool Less(const RValue& a, const RValue& b) {
  return CompareForCode(a, b) == COMPARE_LESS;
}

bool Truth(const RValue& value) {
  return RValue_ToBool(&value);
}

namespace {

void StoreMethod(CInstance* self, const Var& var, TCompiledRoutine function, CInstance* bound) {
  VXObjectBase* object = AsObject(self);
  RValue* cell = object->GetValueForWrite(var.id);
  RValue method = Method(function, bound);
  Holder hold(object);
  *cell = method;
}

}  // namespace

void BindFunction(CInstance* self, const Var& var, TCompiledRoutine function) {
  StoreMethod(self, var, function, self);
}

void BindConstructor(CInstance* self, const Var& var, TCompiledRoutine function) {
  StoreMethod(self, var, function, nullptr);
}

Constructor::Constructor(CInstance* self, const char* className, int32_t codeId)
    : object_(AsObject(self)), statics_(VM_GetStaticStruct(codeId)), saved_(nullptr) {
  VM_SetStructClassName(object_, className);
  saved_ = VM_GetStructPrototype(object_);
  if (!saved_) saved_ = statics_;
  VM_SetStructPrototype(object_, statics_);
}

Constructor::~Constructor() {
  VM_SetStructPrototype(object_, saved_);
}

void Constructor::StaticMethod(const Var& var, TCompiledRoutine function) {
  if (!statics_) return;
  RValue* cell = statics_->FindValue(var.id);
  if (cell && cell->Kind() != KIND_UNSET) return;
  RValue method = Method(function, nullptr);
  Holder hold(statics_);
  *statics_->FindOrAllocValue(var.id) = method;
}

namespace {
// Keyed by the name's storage: each literal passes its own constant.
std::unordered_map<const char*, VXObjectBase*> g_literalPrototypes;
}  // namespace

void ForgetLiteralPrototypes() {
  g_literalPrototypes.clear();
}

RValue StructLiteral(const char* className) {
  VXObjectBase*& prototype = g_literalPrototypes[className];
  if (!prototype) {
    prototype = Code_NewStaticStruct();
    prototype->className = className;
  }
  RValue value = NewStruct();
  VM_SetStructClassName(value.obj, className);
  VM_SetStructPrototype(value.obj, prototype);
  GC_WriteBarrier(value.obj, prototype);
  return value;
}

With::With(CInstance*& self, CInstance*& other, const RValue& target) : self_(self), other_(other) {
  static_assert(sizeof(state_) == sizeof(WithState), "the with state fits the frame slot");
  begin_ =
      VM_WithBegin(reinterpret_cast<WithState*>(state_), reinterpret_cast<VXObjectBase**>(&self_),
                   reinterpret_cast<VXObjectBase**>(&other_), &target);
}

With::~With() {
  VM_WithEnd(reinterpret_cast<WithState*>(state_), reinterpret_cast<VXObjectBase**>(&self_),
             reinterpret_cast<VXObjectBase**>(&other_));
}

bool With::Next() {
  if (!started_) {
    started_ = true;
    return begin_ > 0;
  }
  return VM_WithNext(reinterpret_cast<WithState*>(state_), reinterpret_cast<VXObjectBase**>(&self_),
                     reinterpret_cast<VXObjectBase**>(&other_));
}

// ---- Values with operators ----------------------------------------------------------

Value::Value(long i) : v_(Value_Int64(i)) {}
Value::Value(long long i) : v_(Value_Int64(i)) {}
Value::Value(bool b) {
  v_.kind = KIND_BOOL;
  v_.val = b ? 1.0 : 0.0;
}

Value Negate(const Value& a) {
  return Value_Negate(a.Raw());
}
bool LessOrEqual(const Value& a, const Value& b) {
  const int c = CompareForCode(a.Raw(), b.Raw());
  return c == COMPARE_LESS || c == COMPARE_EQUAL;
}
bool GreaterOrEqual(const Value& a, const Value& b) {
  const int c = CompareForCode(a.Raw(), b.Raw());
  if (c == COMPARE_EQUAL) return true;
  // Two reals order the same both ways; other kinds need not.
  if (a.Raw().Kind() == KIND_NUMBER && b.Raw().Kind() == KIND_NUMBER) return c == COMPARE_GREATER;
  return Less(b.Raw(), a.Raw());
}

// ---- Variable references ------------------------------------------------------------

Value Ref::ReadAt(int32_t index) const {
  if (index == ARRAY_INDEX_NONE) {
    if (byId_) return GetById(id_, *var_);
    if (onValue_) return Get(target_, *var_);
    return Get(instance_, *var_);
  }
  RValue result;
  if (byId_) {
    Variable_GetValueById(id_, var_->id, index, &result);
  } else if (onValue_) {
    Variable_GetValueOnTargetEx(&target_, var_->id, index, &result, false, false);
  } else if (!Variable_GetValue_Direct(AsObject(instance_), var_->id, index, &result, false,
                                       false)) {
    RValue holder = ObjectValue(AsObject(instance_));
    Variable_GetValueOnTargetEx(&holder, var_->id, index, &result, false, false);
  }
  return Value(std::move(result));
}

void Ref::WriteAt(int32_t index, const Value& value) const {
  if (index == ARRAY_INDEX_NONE) {
    if (byId_) return SetById(id_, *var_, value);
    if (onValue_) return Set(target_, *var_, value);
    return Set(instance_, *var_, value);
  }
  RValue copy(value.Raw());
  if (byId_) {
    Variable_SetValueById(id_, var_->id, index, &copy);
  } else if (onValue_) {
    Variable_SetValueOnTargetOrError(&target_, var_->id, index, &copy);
  } else {
    Variable_SetValue_Direct(AsObject(instance_), var_->id, index, &copy);
  }
}

Element Ref::operator[](const Value& index) const {
  return Element(*this, RValue_ToInt32(&index.Raw()));
}

Value Element::Read() const {
  Value row = ref_.ReadAt(index_);
  if (inner_ == ARRAY_INDEX_NONE) return row;
  RValue result;
  RValue_GetArrayEntry(&result, const_cast<RValue*>(&row.Raw()), ref_.instance_, inner_, false,
                       false);
  return Value(std::move(result));
}
Element::operator RValue() const {
  return Read().Raw();
}
// An element of an inner array is written into the row, and the row stored back, so
// that the variable's array is written through the same access as a whole element.
Element& Element::operator=(const Value& value) {
  if (inner_ == ARRAY_INDEX_NONE) {
    ref_.WriteAt(index_, value);
    return *this;
  }
  Value row = ref_.ReadAt(index_);
  RValue inner(row.Raw());
  row = Value();
  RValue_SetIndexed(&inner, &value.Raw(), ref_.instance_, inner_);
  ref_.WriteAt(index_, Value(std::move(inner)));
  return *this;
}
Element Element::operator[](const Value& index) const {
  Element inner(*this);
  inner.inner_ = RValue_ToInt32(&index.Raw());
  return inner;
}

void Throw(const RValue& value) {
  VM_ThrowValue(value);
}

const RValue& Caught(const VXKVLException& exception) {
  return exception.value;
}

}  // namespace kvc
