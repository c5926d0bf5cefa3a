// The surface through which compiled game functions reach the runtime. Every compiled
// function includes it: keep it to declarations and small inline helpers.
//
//   RValue& kvl_Script_add_one(CInstance* self, CInstance* other, RValue& result, int argc,
//                              RValue** args) {
//     kvc::Frame frame("kvl_Script_add_one", self);
//     static kvc::Builtin floor_("floor");
//     frame.Line(2);
//     result = kvc::Call(floor_, self, other, kvc::Arg(argc, args, 0) + 1);
//     return result;
//   }
#pragma once
#include <cstdint>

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
template <typename... A>
RValue Call(int32_t index, CInstance* self, CInstance* other, const A&... args) {
  RValue values[sizeof...(A) + 1] = {RValue(args)...};
  RValue* pointers[sizeof...(A) + 1];
  for (unsigned i = 0; i < sizeof...(A); ++i) pointers[i] = &values[i];
  return CallIndex(index, self, other, int(sizeof...(A)), pointers);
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
RValue Self(CInstance* self);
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

// ---- throw and catch ----------------------------------------------------------------

[[noreturn]] void Throw(const RValue& value);
// The value a caught exception carries.
const RValue& Caught(const VXKVLException& exception);

}  // namespace kvc
