// The surface through which compiled game functions reach the runtime. Every compiled
// function includes it: keep it to declarations and small inline helpers.
//
//   kvc::Var timer_counter("timer_counter");
//   kvc::Builtin instance_exists("instance_exists"), instance_create_depth(...);
//
//   RValue& kvl_Script_tick(CInstance* self, CInstance* other, RValue& result, int argc,
//                           RValue** args) {
//     kvc::Frame frame("kvl_Script_tick", self, result);
//     kvc::Self me(self, other);
//     frame.Line(2);
//     me[timer_counter] -= 1;
//     if (me[timer_counter] < 0 && !me(instance_exists, kGameover))
//       me(instance_create_depth, 0, 0, -199, kGameover);
//     result = kvc::Value(kvc::Arg(argc, args, 0)) + 1;
//     return result;
//   }
#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_ops.h"
#include "vm/gc_hooks.h"
#include "vm/runner_hooks.h"
#include "vm/script_stack.h"

class CInstance;
class VXObjectBase;
class VXKVLException;

namespace kvc {

// ---- The function frame -------------------------------------------------------------

// Sets the array owner to self and links the stack-trace frame on entry; puts both back
// when the function returns or an exception leaves it.
class Frame {
 public:
  Frame(const char* name, CInstance* self) : savedOwner_(Array_CurrentOwner) {
    frame_.previous = g_ScriptStackHead;
    frame_.name = name;
    frame_.line = -1;
    g_ScriptStackHead = &frame_;
    Array_SetCurrentOwner(self);
  }
  // The same for a function whose result starts undefined, as every compiled function's
  // does on entry.
  Frame(const char* name, CInstance* self, RValue& result) : Frame(name, self) {
    RValue_Free(&result);
  }
  ~Frame() {
    g_ScriptStackHead = frame_.previous;
    Array_CurrentOwner = savedOwner_;
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  void Line(int32_t line) { frame_.line = line; }

 private:
  ScriptStackFrame frame_;
  int64_t savedOwner_;
};

// Names the object being filled on the collector's root stack while it is in scope, so
// that values stored meanwhile record it as their holder.
class Holder {
 public:
  explicit Holder(VXObjectBase* object) { GC_PushRoot(object); }
  explicit Holder(CInstance* object) { GC_PushRoot(reinterpret_cast<VXObjectBase*>(object)); }
  ~Holder() { GC_PopRoots(1); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
};

// ---- Names resolved once at load ----------------------------------------------------

// A callee by name (built-in, script or extension) that a compiled function holds
// itself; its index is filled by BindNames and stays -1 when the name names nothing.
// Functions of the generated tables pass their reference entry's index instead.
// Builtin and Var objects link themselves into process-wide lists: give them static
// storage duration (namespace scope or function-local static).
struct Builtin {
  explicit Builtin(const char* calleeName);
  const char* name;
  int32_t index;
  Builtin* nextRef;
};

// A variable by name; its slot id comes from the one name-to-slot registry.
struct Var {
  explicit Var(const char* variableName);
  const char* name;
  int32_t id;
  Var* nextVar;
};

// Binds every Builtin and Var of this executable; start-up runs it after the game
// file's compiled-code tables are bound.
void BindNames();

// ---- Arguments and calls ------------------------------------------------------------

const RValue& Undefined();
inline const RValue& Arg(int argc, RValue** args, int i) {
  return i < argc ? *args[i] : Undefined();
}

RValue CallIndex(int32_t index, CInstance* self, CInstance* other, int argc, RValue** args);
// CallIndex over arguments side by side in values the caller made for this call and drops
// after it: a built-in reads them where they are.
RValue CallValues(int32_t index, CInstance* self, CInstance* other, int argc, RValue* values);
template <typename... A>
RValue Call(int32_t index, CInstance* self, CInstance* other, const A&... args) {
  RValue values[sizeof...(A) + 1] = {RValue(args)...};
  return CallValues(index, self, other, int(sizeof...(A)), values);
}
template <typename... A>
RValue Call(const Builtin& callee, CInstance* self, CInstance* other, const A&... args) {
  return Call(callee.index, self, other, args...);
}

// Calls a function value (a method, or a number holding a function index).
RValue CallMethod(CInstance* self, CInstance* other, const RValue& method, int argc, RValue** args);
template <typename... A>
RValue Invoke(CInstance* self, CInstance* other, const RValue& method, const A&... args) {
  RValue values[sizeof...(A) + 1] = {RValue(args)...};
  RValue* pointers[sizeof...(A) + 1];
  for (unsigned i = 0; i < sizeof...(A); ++i) pointers[i] = &values[i];
  return CallMethod(self, other, method, int(sizeof...(A)), pointers);
}

// Calls another compiled function directly (the library's calls of its own functions).
template <typename... A>
RValue CallDirect(TCompiledRoutine function, CInstance* self, CInstance* other, const A&... args) {
  RValue values[sizeof...(A) + 1] = {RValue(args)...};
  RValue* pointers[sizeof...(A) + 1];
  for (unsigned i = 0; i < sizeof...(A); ++i) pointers[i] = &values[i];
  RValue result;
  function(self, other, result, int(sizeof...(A)), pointers);
  return result;
}

// ---- Variables ----------------------------------------------------------------------

// A variable of an object (self, other, a struct or the global object) by slot id.
RValue Get(const RValue& target, int32_t id);
RValue Get(CInstance* target, int32_t id);
void Set(const RValue& target, int32_t id, const RValue& value);
void Set(CInstance* target, int32_t id, const RValue& value);
inline RValue Get(const RValue& target, const Var& var) {
  return Get(target, var.id);
}
inline RValue Get(CInstance* target, const Var& var) {
  return Get(target, var.id);
}
inline void Set(const RValue& target, const Var& var, const RValue& value) {
  Set(target, var.id, value);
}
inline void Set(CInstance* target, const Var& var, const RValue& value) {
  Set(target, var.id, value);
}
// A variable through an object index or an instance id, as `7.name` reads and writes it:
// the read takes the object's first live instance ("Unable to find any instance ..." when
// it has none); the write sets every live instance of the object and ignores an id that
// names nothing.
RValue GetById(int32_t target, const Var& var);
void SetById(int32_t target, const Var& var, const RValue& value);

// ---- Structs, methods, statics ------------------------------------------------------

RValue NewStruct();
// A method value over a compiled function, bound to `self` unless it is null.
RValue Method(TCompiledRoutine function, CInstance* self);
// The constructor's prologue: class name, the static struct of its code id (the id of
// its code-id entry) as prototype.
void BeginConstructor(CInstance* self, const char* name, int32_t codeId);
// The static struct of a compiled function's code id.
VXObjectBase* Statics(int32_t codeId);
// True the first time for a static struct: its statics are to be initialised.
bool FirstStaticInit(VXObjectBase* statics);
// new constructor(args...): a new struct whose prototype is the constructor's statics.
RValue New(CInstance* self, CInstance* other, const RValue& constructor, int argc, RValue** args);
template <typename... A>
RValue NewWith(CInstance* self, CInstance* other, const RValue& constructor, const A&... args) {
  RValue values[sizeof...(A) + 1] = {RValue(args)...};
  RValue* pointers[sizeof...(A) + 1];
  for (unsigned i = 0; i < sizeof...(A); ++i) pointers[i] = &values[i];
  return New(self, other, constructor, int(sizeof...(A)), pointers);
}

// ---- The global object, equality and truth -----------------------------------------

// The global object, self of every global script.
CInstance* Global();
// a == b as compiled code tests it: numbers equal within the math epsilon, undefined
// equal only to undefined, unorderable kinds unequal without an error.
bool Equal(const RValue& a, const RValue& b);
// a < b as compiled code tests it: a - b below minus the math epsilon; false for kinds
// that cannot be ordered, without an error.
bool Less(const RValue& a, const RValue& b);
// The truth of a condition value (a number is true above 0.5).
bool Truth(const RValue& value);

// ---- Global scripts -----------------------------------------------------------------

// Stores in self's variable a method value over a function of the file: bound to self,
// so that calls through the variable run with the global object as self.
void BindFunction(CInstance* self, const Var& var, TCompiledRoutine function);
// The same for a constructor: the method value is unbound, as new passes it the struct
// under construction.
void BindConstructor(CInstance* self, const Var& var, TCompiledRoutine function);

// ---- Constructors and struct literals -----------------------------------------------

// The frame of a constructor's body: names the struct's class (once), points its
// prototype at the constructor's statics while the body runs, and puts the prototype it
// had back on every way out (the statics when it had none).
class Constructor {
 public:
  Constructor(CInstance* self, const char* className, int32_t codeId);
  ~Constructor();
  Constructor(const Constructor&) = delete;
  Constructor& operator=(const Constructor&) = delete;
  VXObjectBase* Statics() const { return statics_; }
  // Puts an unbound method over `function` into the statics unless they hold one
  // already; call it for every method in the same order on every construction.
  void StaticMethod(const Var& var, TCompiledRoutine function);

 private:
  VXObjectBase* object_;
  VXObjectBase* statics_;
  VXObjectBase* saved_;
};

// A new struct made by a struct literal: its class is the literal's compiled function
// and its prototype that function's statics, one per literal for the whole run.
RValue StructLiteral(const char* className);
// Forgets the literals' prototypes with the rest of a run's objects (the runner's reset).
void ForgetLiteralPrototypes();

// ---- with ---------------------------------------------------------------------------

// for (kvc::With w(self, other, target); w.Next();) { ... } runs the body for every
// object the target names and restores self and other afterwards.
class With {
 public:
  With(CInstance*& self, CInstance*& other, const RValue& target);
  ~With();
  With(const With&) = delete;
  With& operator=(const With&) = delete;
  bool Next();

 private:
  CInstance*& self_;
  CInstance*& other_;
  void* state_[4];
  int32_t begin_;
  bool started_ = false;
};

// ---- Values with operators ----------------------------------------------------------

class Ref;
class Element;

// A value as compiled code computes with it: arithmetic through the value operators
// (their kinds, errors and messages), comparison through Equal and Less (the math
// epsilon; kinds that cannot be ordered compare false, never raising), truth through
// Truth. A literal 0 is the number 0.
class Value {
 public:
  Value() = default;
  Value(double d) : v_(d) {}
  Value(int i) : v_(i) {}
  Value(long i);
  Value(long long i);
  Value(bool b);
  Value(const char* text) : v_(text) {}
  Value(const RValue& value) : v_(value) {}
  Value(RValue&& value) noexcept { Steal(value); }
  Value(const Value& value) = default;
  Value(Value&& value) noexcept { Steal(value.v_); }
  Value(const Ref& ref);
  Value(const Element& element);
  Value& operator=(const Value& value) = default;
  Value& operator=(Value&& value) noexcept {
    if (this != &value) {
      RValue_Free(&v_);
      Steal(value.v_);
    }
    return *this;
  }
  ~Value() = default;

  operator const RValue&() const { return v_; }
  const RValue& Raw() const { return v_; }
  uint32_t Kind() const { return v_.Kind(); }
  explicit operator bool() const { return Truth(v_); }
  // value[var]: the variable of the struct or instance the value holds, as `value.name`.
  Ref operator[](const Var& var) const;

  template <typename B>
  Value& operator+=(const B& b) {
    return *this = Value(*this + b);
  }
  template <typename B>
  Value& operator-=(const B& b) {
    return *this = Value(*this - b);
  }
  template <typename B>
  Value& operator*=(const B& b) {
    return *this = Value(*this * b);
  }
  template <typename B>
  Value& operator/=(const B& b) {
    return *this = Value(*this / b);
  }

 private:
  void Steal(RValue& from) {
    __builtin_memcpy(static_cast<void*>(&v_), &from, sizeof(RValue));
    from.v64 = 0;
    from.flags = 0;
    from.kind = KIND_UNDEFINED;
  }
  RValue v_;
};

Value Negate(const Value& a);
// Less(a, b) || Equal(a, b), and Less(b, a) || Equal(a, b), in one comparison where the
// kinds allow.
bool LessOrEqual(const Value& a, const Value& b);
bool GreaterOrEqual(const Value& a, const Value& b);

// One variable of one object by slot: of an instance (self, other, the global object), of
// an instance id or object index (as `7.name` reads and writes it), or of a struct. Reads
// give a Value; writes go through the same variable access as Set. Assigning a Ref to a
// Ref copies the value, as `a = b` does.
class Ref {
 public:
  Ref(CInstance* target, const Var& var) : instance_(target), var_(&var) {}
  // A variable of a struct (or of the instance a value holds).
  Ref(const RValue& target, const Var& var) : var_(&var), target_(target), onValue_(true) {}
  // `id.name`: the variable of the instance or object an id names.
  static Ref ById(int32_t id, const Var& var) {
    Ref ref(static_cast<CInstance*>(nullptr), var);
    ref.id_ = id;
    ref.byId_ = true;
    return ref;
  }
  Ref(const Ref& ref) = default;

  // An instance's variable, the common case, is read and written without a further call.
  Value Read() const {
    if (!byId_ && !onValue_) return Value(Get(instance_, var_->id));
    return ReadAt(ARRAY_INDEX_NONE);
  }
  operator RValue() const {
    if (!byId_ && !onValue_) return Get(instance_, var_->id);
    return ReadAt(ARRAY_INDEX_NONE).Raw();
  }
  explicit operator bool() const { return Truth(Read()); }
  Ref& operator=(const Value& value) {
    if (!byId_ && !onValue_)
      Set(instance_, var_->id, value);
    else
      WriteAt(ARRAY_INDEX_NONE, value);
    return *this;
  }
  Ref& operator=(const Ref& ref) { return *this = Value(ref.Read()); }
  Ref& operator=(const Element& element);
  template <typename B>
  Ref& operator+=(const B& b) {
    return *this = Value(*this + b);
  }
  template <typename B>
  Ref& operator-=(const B& b) {
    return *this = Value(*this - b);
  }
  template <typename B>
  Ref& operator*=(const B& b) {
    return *this = Value(*this * b);
  }
  template <typename B>
  Ref& operator/=(const B& b) {
    return *this = Value(*this / b);
  }
  // The element `index` of the array the variable holds.
  Element operator[](const Value& index) const;
  // ref[var]: the variable of the struct or instance this variable holds, as `a.b`.
  Ref operator[](const Var& var) const;

 private:
  // Reads and writes of the element `index` of the variable (ARRAY_INDEX_NONE: the whole).
  Value ReadAt(int32_t index) const;
  void WriteAt(int32_t index, const Value& value) const;
  friend class Element;
  CInstance* instance_ = nullptr;
  const Var* var_;
  RValue target_;
  int32_t id_ = 0;
  bool byId_ = false;
  bool onValue_ = false;
};

// An array element of a variable: `name[i]`, and `name[i][j]` for an array of arrays.
class Element {
 public:
  Element(const Ref& ref, int32_t index) : ref_(ref), index_(index) {}
  Element(const Element& element) = default;
  Value Read() const;
  operator RValue() const;
  explicit operator bool() const { return Truth(Read()); }
  Element& operator=(const Value& value);
  Element& operator=(const Element& element) { return *this = element.Read(); }
  template <typename B>
  Element& operator+=(const B& b) {
    return *this = Value(*this + b);
  }
  template <typename B>
  Element& operator-=(const B& b) {
    return *this = Value(*this - b);
  }
  template <typename B>
  Element& operator*=(const B& b) {
    return *this = Value(*this * b);
  }
  template <typename B>
  Element& operator/=(const B& b) {
    return *this = Value(*this / b);
  }
  Element operator[](const Value& index) const;

 private:
  Ref ref_;
  int32_t index_;
  int32_t inner_ = ARRAY_INDEX_NONE;
};

inline Value::Value(const Ref& ref) : Value(ref.Read()) {}
inline Ref Value::operator[](const Var& var) const {
  return Ref(v_, var);
}
inline Ref Ref::operator[](const Var& var) const {
  return Ref(RValue(*this), var);
}
inline Value::Value(const Element& element) : Value(element.Read()) {}
inline Ref& Ref::operator=(const Element& element) {
  return *this = element.Read();
}

// What the operators below take: at least one side a Value, Ref or Element, the other
// also a number, a text, a bool or an RValue.
template <typename T>
inline constexpr bool kIsSurfaceValue =
    std::is_same_v<T, Value> || std::is_same_v<T, Ref> || std::is_same_v<T, Element>;
template <typename T>
inline constexpr bool kIsOperand =
    kIsSurfaceValue<T> || std::is_arithmetic_v<T> || std::is_enum_v<T> ||
    std::is_same_v<T, RValue> || std::is_same_v<std::decay_t<T>, const char*> ||
    std::is_same_v<std::decay_t<T>, char*>;
template <typename A, typename B>
concept Operands = (kIsSurfaceValue<A> || kIsSurfaceValue<B>)&&kIsOperand<A>&& kIsOperand<B>;

// An operand as a Value: an integral literal of up to 32 bits is a number, as the
// compiled code's literals are; wider integers are 64-bit integers.
template <typename T>
Value Operand(const T& x) {
  if constexpr (std::is_same_v<T, Value>) {
    return x;
  } else if constexpr (std::is_same_v<T, bool>) {
    return Value(x);
  } else if constexpr (std::is_enum_v<T>) {
    return Value(int(x));
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (sizeof(T) <= 4)
      return Value(int(x));
    else
      return Value(static_cast<long long>(x));
  } else if constexpr (std::is_floating_point_v<T>) {
    return Value(double(x));
  } else {
    return Value(x);
  }
}
// A Value operand is passed on without a copy.
inline const Value& Operand(const Value& x) {
  return x;
}

// A number operand as the value operators take it: a 32-bit (or narrower) integer as int,
// a wider one as int64_t, a floating one as double.
template <typename T>
inline constexpr bool kIsNumber =
    (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>;
template <typename T>
auto Number(const T& x) {
  if constexpr (std::is_floating_point_v<T>) {
    return double(x);
  } else if constexpr (std::is_enum_v<T> || sizeof(T) <= 4) {
    return int(x);
  } else {
    return int64_t(x);
  }
}
template <typename T, typename N>
constexpr bool NumberTakenAs() {
  if constexpr (kIsNumber<T>)
    return std::is_same_v<decltype(Number(std::declval<T>())), N>;
  else
    return false;
}
template <typename T>
inline constexpr bool kIsInt = NumberTakenAs<T, int>();
template <typename T>
inline constexpr bool kIsInt64 = NumberTakenAs<T, int64_t>();
// Any operand as an RValue.
template <typename T>
decltype(auto) Whole(const T& x) {
  if constexpr (std::is_same_v<T, Value>) {
    return x.Raw();
  } else if constexpr (std::is_same_v<T, RValue>) {
    return (x);
  } else if constexpr (std::is_same_v<T, Ref> || std::is_same_v<T, Element>) {
    return RValue(x);
  } else {
    return RValue(Operand(x).Raw());
  }
}

// Arithmetic takes the value operators' own overloads where they have one for a number
// operand's type (an int added to an int32 value stays an int32, as compiled code adds
// its literals), and computes value with value otherwise.
template <typename A, typename B>
requires Operands<A, B> Value operator+(const A& a, const B& b) {
  if constexpr (kIsNumber<B>) {
    return Value(Whole(a) + Number(b));
  } else if constexpr (kIsInt<A>) {
    return Value(Number(a) + Whole(b));
  } else {
    return Value(Whole(a) + Whole(b));
  }
}
template <typename A, typename B>
requires Operands<A, B> Value operator-(const A& a, const B& b) {
  if constexpr (kIsNumber<B>) {
    return Value(Whole(a) - Number(b));
  } else if constexpr (kIsInt<A>) {
    return Value(Number(a) - Whole(b));
  } else {
    return Value(Whole(a) - Whole(b));
  }
}
template <typename A, typename B>
requires Operands<A, B> Value operator*(const A& a, const B& b) {
  if constexpr (kIsNumber<B> && !kIsInt64<B>) {
    return Value(Whole(a) * Number(b));
  } else if constexpr (kIsNumber<A> && !kIsInt64<A>) {
    return Value(Number(a) * Whole(b));
  } else {
    return Value(Whole(a) * Whole(b));
  }
}
template <typename A, typename B>
requires Operands<A, B> Value operator/(const A& a, const B& b) {
  if constexpr (kIsNumber<B>) {
    return Value(Whole(a) / double(b));
  } else {
    return Value(Whole(a) / Whole(b));
  }
}
template <typename A, typename B>
requires Operands<A, B> Value operator%(const A& a, const B& b) {
  if constexpr (kIsInt<B>) {
    return Value(Whole(a) % Number(b));
  } else {
    RValue w(Whole(a));
    w %= Whole(b);
    return Value(std::move(w));
  }
}
template <typename A>
requires kIsSurfaceValue<A> Value operator-(const A& a) {
  return Negate(Operand(a));
}
template <typename A, typename B>
requires Operands<A, B>
bool operator==(const A& a, const B& b) {
  return Equal(Operand(a), Operand(b));
}
template <typename A, typename B>
requires Operands<A, B>
bool operator!=(const A& a, const B& b) {
  return !Equal(Operand(a), Operand(b));
}
template <typename A, typename B>
requires Operands<A, B>
bool operator<(const A& a, const B& b) {
  return Less(Operand(a), Operand(b));
}
template <typename A, typename B>
requires Operands<A, B>
bool operator>(const A& a, const B& b) {
  return Less(Operand(b), Operand(a));
}
template <typename A, typename B>
requires Operands<A, B>
bool operator<=(const A& a, const B& b) {
  return LessOrEqual(Operand(a), Operand(b));
}
template <typename A, typename B>
requires Operands<A, B>
bool operator>=(const A& a, const B& b) {
  return GreaterOrEqual(Operand(a), Operand(b));
}

// ---- The function's self and other -------------------------------------------------

// kvc::Self me(self, other) at the top of a compiled function: me[var] is self's
// variable, me.Global(var) the global object's, me.Other(var) other's; me(builtin, ...)
// calls a built-in with self and other, me.Script(kvl_Script_x, ...) a compiled script.
// It follows self and other through a with-block. kvc::Self(object) alone is the object
// as a value.
class Self {
 public:
  Self(CInstance*& self, CInstance*& other) : self_(&self), other_(&other) {}
  explicit Self(CInstance* object) : own_{object, nullptr}, self_(&own_[0]), other_(&own_[1]) {}
  Self(const Self&) = delete;
  Self& operator=(const Self&) = delete;

  CInstance* Instance() const { return *self_; }
  CInstance* OtherInstance() const { return *other_; }
  // self (or the object) as a value.
  operator RValue() const;

  Ref operator[](const Var& var) const { return Ref(*self_, var); }
  Ref Other(const Var& var) const { return Ref(*other_, var); }
  Ref Global(const Var& var) const { return Ref(kvc::Global(), var); }

  template <typename... A>
  Value operator()(const Builtin& callee, const A&... args) const {
    return Value(Call(callee.index, *self_, *other_, args...));
  }
  template <typename... A>
  Value Script(TCompiledRoutine function, const A&... args) const {
    return Value(CallDirect(function, *self_, *other_, args...));
  }

 private:
  CInstance* own_[2] = {nullptr, nullptr};
  CInstance** self_;
  CInstance** other_;
};

// ---- throw and catch ----------------------------------------------------------------

[[noreturn]] void Throw(const RValue& value);
// The value a caught exception carries.
const RValue& Caught(const VXKVLException& exception);

}  // namespace kvc
