// Push, pop, duplicate and conversion instructions: values move between variables of
// the instance codes' targets and the value stack.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/string_builder.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/code_object.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/interp_internal.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/variable_access.h"
#include "vm/variable_registry.h"
#include "vm/vm_verify.h"

namespace {

// The low 27 bits of a reference operand hold the variable id and the top four bits are these
// flags. For example 0xA00186A5 has kRefNoIndex and kRefCodeInWord set and the id 0x186A5, which
// is 100005: a whole variable whose instance code is in the instruction word, so nothing is popped
// for it.
constexpr uint32_t kRefMake = 1u << 28;
constexpr uint32_t kRefCodeInWord = 1u << 29;
constexpr uint32_t kRefPlusUser = 1u << 30;
constexpr uint32_t kRefNoIndex = 1u << 31;

// The field order matters, because the places that skip DecodeRef fill this with a braced list.
struct VarRef {
  int32_t id;
  int32_t index;  // ARRAY_INDEX_NONE: the variable itself
  int32_t code;
  // The make bit counts for pushes alone. Pops and deletes decode with push false, so the bit has
  // no effect there.
  bool make, grow;
};

// Decodes a variable reference, popping the index and the instance code it asks for.
// An instance code from the stack that the check of the code could not fix names no
// stack targets: -9 and -10 there end in the fatal-error path (and read as no target).
uint8_t* DecodeRef(uint32_t word, const uint8_t* operand, uint8_t* sp, VarRef* r, bool push,
                   VMExecFrame* frame) {
  const uint32_t ref = uint32_t(VM_Int32At(operand));
  r->id = int32_t(ref & 0x07FFFFFF);
  r->make = push && (ref & kRefMake);
  r->grow = false;
  r->index = ARRAY_INDEX_NONE;
  // The index lies above the instance code on the stack, so it has to be popped first. Swapping
  // the two steps would read one as the other.
  if (!(ref & kRefNoIndex)) {
    r->index = VM_Int32At(sp);
    sp += 4;
  } else if (push && (ref & kRefMake)) {
    // Here kRefNoIndex and kRefMake are set together, which does not mean "no index": one is still
    // popped, and grow is passed on to the array access.
    r->index = VM_Int32At(sp);
    sp += 4;
    r->grow = true;
  }
  if (!(ref & kRefCodeInWord)) {
    r->code = VM_Int32At(sp);
    sp += 4;
  } else {
    r->code = VM_Low16(word);
  }
  // The addition is done unsigned so that a large code wraps instead of overflowing a signed
  // integer. A code of 5 becomes 100005.
  if (ref & kRefPlusUser) r->code = int32_t(uint32_t(r->code) + 100000u);  // wraps as the word does
  // Codes -9 and -10 make the callers take one or two whole values off the stack, so accepting
  // them from run-time data would change how much the instruction pops.
  if ((r->code == -9 || r->code == -10) && !(ref & kRefCodeInWord) && VM_StackCodeUnfixed(frame)) {
    VM_FatalError(frame, "Instance code %d from the stack at %d, which the code does not fix",
                  r->code, frame->currentOffset);
    // If the error call returns, INT32_MIN matches no case label and is not a valid object number,
    // so reads fail, writes come back as unhandled and Delete gives false.
    r->code = INT32_MIN;
  }
  return sp;
}

// The result is never null, so the messages can hand it straight to %s. Names registered by the
// code win over built-in ones, and the built-in table is asked only for ids in its range.
const char* VarName(int32_t id) {
  const char* n = Code_Variable_GetName(nullptr, 0, id);
  if (!n && id >= 0 && id < Variable_BuiltIn_GetCount()) n = Variable_BuiltIn_GetName(id);
  return n ? n : "<unknown>";
}

// A missing cell is a failed read and not an error here. PushVariable decides which message, if
// any, it deserves.
bool ReadCell(RValue* cell, const VarRef& r, RValue* out, VMExecFrame* frame) {
  if (!cell) return false;
  return RValue_GetArrayEntry(out, cell, frame->self, r.index, r.make, r.grow);
}

// Reading the argument slot `n` with the index.
bool ReadArgument(VMExecFrame* frame, int32_t n, const VarRef& r, RValue* out) {
  if (n < 0 || n >= frame->argumentCount) return false;
  return RValue_GetArrayEntry(out, &frame->argumentBase[n], frame->self, r.index, false, false);
}

// Depth 0 gives the frame's own locals. The result is null when the frame has no locals or the
// chain ends before the depth is reached.
VXObjectBase* ClimbScopes(VMExecFrame* frame, int depth) {
  VXObjectBase* o = VM_FrameLocals(frame);
  for (int i = 0; i < depth && o; ++i) o = o->enclosingScope;
  return o;
}

// The id is looked up once and kept, with -2 standing for "not looked up yet". Callers treat a
// negative result as no such variable.
int32_t FirstArgumentId() {
  static int32_t id = -2;
  if (id == -2) id = Variable_BuiltIn_Find("argument0");
  return id;
}

// The struct is made on first use and hangs on the code object, so frames that run the same code
// share it. It is registered as a root at that moment, because the code object's pointer is what
// keeps it reachable between calls. The result is null for a frame without code.
VXObjectBase* StaticStruct(VMExecFrame* frame) {
  if (!frame->code) return nullptr;
  if (!frame->code->staticStruct) {
    frame->code->staticStruct = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    GC_AddRootObject(frame->code->staticStruct);
  }
  return frame->code->staticStruct;
}

// The object a -9 value names (number-like values name instances).
VXObjectBase* TargetFromValue(const RValue& v, VMExecFrame* frame, bool forPush) {
  switch (v.Kind()) {
    case KIND_OBJECT:
    case KIND_PTR:
      return static_cast<VXObjectBase*>(v.ptr);
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_STRING: {
      // A string can name a target when reading but not when writing. The null returned for a
      // write ends in WriteVariable's type error, or in a dropped write if bad references are
      // ignored.
      if (v.Kind() == KIND_STRING && !forPush) return nullptr;
      const int32_t code = RValue_ToInt32(&v);
      if (code == -1) return frame->self;
      if (code == -2) return frame->other;
      if (code == -5) return GlobalObject;
      // Codes from 100000 up are instance ids and smaller ones are object numbers. An id that is
      // not in the map skips the object search below and ends in the error.
      if (code >= 100000 && g_RunnerHooks.InstanceIdMap_Find) {
        if (CInstance* i = g_RunnerHooks.InstanceIdMap_Find(code)) return i;
      }
      // The callback captures nothing so that it can be passed as a plain function pointer, and
      // its result travels through this struct.
      struct Ctx {
        CInstance* found = nullptr;
      } ctx;
      if (code >= 0 && code < 100000 && g_RunnerHooks.Object_ForEachInstance) {
        g_RunnerHooks.Object_ForEachInstance(
            code,
            [](CInstance* i, void* c) {
              static_cast<Ctx*>(c)->found = i;
              return false;
            },
            &ctx);
      }
      // Negative codes other than -1, -2 and -5 also arrive here, since neither lookup accepts
      // them.
      if (!ctx.found) VM_ThrowError("Unable to find instance for object index %d", code);
      return ctx.found;
    }
    default:
      return nullptr;
  }
}

// Returns false when nothing could be read, and leaves the cause in ArrayIndexError or
// g_VariableNoInstance for PushVariable. The stack pointer is a reference because -9 and -10 pop
// their target values here, after DecodeRef has taken the index and code.
bool ReadVariable(VMExecFrame* frame, VarRef& r, uint8_t*& sp, RValue* out) {
  VXObjectBase* self = frame->self;
  switch (r.code) {
    case -1:
      return Variable_GetValue_Direct(self, r.id, r.index, out, r.make, r.grow);
    case -2:
      return Variable_GetValue_Direct(frame->other, r.id, r.index, out, r.make, r.grow);
    case -6:
      // An id that is not a global reference is read from self. Otherwise control falls into the
      // global case.
      if (!Variable_IsGlobalReference(r.id))
        return Variable_GetValue_Direct(self, r.id, r.index, out, r.make, r.grow);
      [[fallthrough]];
    case -5:
      return Variable_GetGlobal(r.id, r.index, out, r.make, r.grow);
    case -3:
      return Variable_FindValueById(-3, r.id, r.index, out, r.make, r.grow);
    case -4:
      // The flag makes PushVariable report a missing instance instead of a general read failure.
      g_VariableNoInstance = true;
      return false;
    case -7:
      if (VM_FrameLocals(frame) && VM_FrameLocals(frame)->slotCount != 0) {
        // The current holder is switched to the locals during the read and put back afterwards, so
        // that the rest of the instruction sees the previous one.
        VXObjectBase* saved = VM_CurrentVariableHolder;
        VM_CurrentVariableHolder = VM_FrameLocals(frame);
        const bool ok = ReadCell(VM_FrameLocals(frame)->GetValueCell(r.id), r, out, frame);
        VM_CurrentVariableHolder = saved;
        return ok;
      }
      return false;
    case -8:
      // A local that exists and is set wins. An unset or missing one, or an id below 100000, falls
      // back to self.
      if (r.id >= 100000 && VM_FrameLocals(frame)) {
        RValue* cell = VM_FrameLocals(frame)->GetValueCellIfExists(r.id);
        if (cell && cell->Kind() != KIND_UNSET &&
            RValue_GetArrayEntry(out, cell, frame->self, r.index, false, false))
          return true;
      }
      return Variable_GetValue_Direct(self, r.id, r.index, out, r.make, r.grow);
    case -11:
      return Variable_GetInScope(r.id, r.index, out);
    case -12:
      for (VXObjectBase* o = VM_FrameLocals(frame); o; o = o->enclosingScope) {
        // Ids start at 100000, so id 100003 needs slot 3 and a scope with at least four slots.
        // Smaller scopes are skipped without a lookup.
        if (o->slotCount > r.id - 100000) {
          RValue* cell = o->GetValueCellIfExists(r.id);
          // An unset value does not end the search; the next enclosing scope is tried, so an inner
          // slot that was never assigned does not hide an outer variable.
          if (cell && ReadCell(cell, r, out, frame) && out->Kind() != KIND_UNSET) return true;
        }
      }
      return false;
    case -13: {
      // The id packs two numbers: the argument in the low byte and the scope depth in the next.
      // 0x0203 is argument 3 of the scope two levels out, and depth 0 is this frame's own
      // arguments.
      const int n = r.id & 0xFF, depth = (r.id >> 8) & 0xFF;
      if (depth == 0) return ReadArgument(frame, n, r, out);
      VXObjectBase* scope = ClimbScopes(frame, depth);
      if (!scope) {
        VM_FatalError(frame, "Unable to find any instance for argument scope '%d / %d'", n, depth);
        return true;
      }
      // An outer call's arguments are found through objects and not through its frame: cell 0 of
      // the scope holds an object, whose cell 1 holds the store indexed by argument number. Each
      // link is checked for kind and null before it is followed.
      RValue* args = scope->GetValueCellIfExists(0);
      if (!args || args->Kind() != KIND_OBJECT || !args->obj) return false;
      RValue* store = args->obj->GetValueCellIfExists(1);
      if (!store || store->Kind() != KIND_OBJECT || !store->obj) return false;
      return ReadCell(store->obj->GetValueCellIfExists(n), r, out, frame);
    }
    case -14:
      return false;
    case -15: {
      const int32_t first = FirstArgumentId();
      // The argument number is the distance from the id of argument0, which relies on the argument
      // variables having consecutive ids. If argument0 were 40, id 42 would read slot 2.
      return first >= 0 && ReadArgument(frame, r.id - first, r, out);
    }
    case -16: {
      VXObjectBase* statics = StaticStruct(frame);
      RValue* cell = statics ? statics->GetValueCellIfExists(r.id) : nullptr;
      if (cell) return ReadCell(cell, r, out, frame);
      return Variable_GetValue_Direct(statics, r.id, r.index, out, r.make, r.grow);
    }
    case -9: {
      RValue target;
      // The bytes are moved off the stack, not copied as a value, so the reference they carry now
      // belongs to target and is given up by the free below.
      memcpy(static_cast<void*>(&target), sp, sizeof(RValue));
      sp += sizeof(RValue);
      if (target.Kind() == KIND_UNSET || target.Kind() == KIND_UNDEFINED) {
        // With bad references ignored, reading through an unset or undefined target gives
        // undefined and counts as a success.
        if (g_VMBadRefsIgnore) {
          out->kind = KIND_UNDEFINED;
          return true;
        }
        if (target.Kind() == KIND_UNSET)
          VM_ThrowReferenceError("Variable %s.%s(%d, %d) cannot be resolved.", "<unknown>",
                                 VarName(r.id), r.code, r.id);
        VM_ThrowTypeError("Variable %s.%s(%d, %d) cannot be resolved.", "undefined", VarName(r.id),
                          r.code, r.id);
      }
      VXObjectBase* object = TargetFromValue(target, frame, true);
      RValue_Free(&target);
      if (!object) VM_ThrowError("Unable to get object for index %d\n", RValue_ToInt32(&target));
      return Variable_GetValue_Direct(object, r.id, r.index, out, r.make, r.grow);
    }
    case -10: {
      RValue container, key;
      // The key is on top and the container lies one value deeper. Both are taken off before the
      // lookup, and both are released at the end of the case.
      memcpy(static_cast<void*>(&key), sp, sizeof(RValue));
      memcpy(static_cast<void*>(&container), sp + sizeof(RValue), sizeof(RValue));
      sp += 2 * sizeof(RValue);
      bool ok = false;
      if (container.Kind() == KIND_ARRAY) {
        // For an array the key itself is the index; the index decoded from the reference plays no
        // part.
        ok = RValue_GetArrayEntry(out, &container, frame->self, RValue_ToInt32(&key), false, false);
      } else if ((container.Kind() == KIND_OBJECT || container.Kind() == KIND_PTR) &&
                 container.obj) {
        StringBuilder sb;
        // Keys are turned into text and looked up by name, so the number 1 and the string "1" can
        // reach the same member.
        sb.AppendValue(key);
        RValue* cell = container.obj->FindValueByName(sb.CStr());
        if (cell) {
          VM_CopyToSlot(out, cell);
          ok = true;
        } else {
          // A member missing from an object reads as undefined and succeeds, unlike the instance
          // branch further down, where a missing name makes the read fail.
          out->kind = KIND_UNDEFINED;
          ok = true;
        }
      } else if (container.Kind() == KIND_UNSET) {
        VM_ThrowReferenceError("Variable %s.%s(%d, %d) cannot be resolved.", "<unknown>", "[]",
                               r.code, r.id);
      } else if (container.Kind() == KIND_UNDEFINED) {
        VM_ThrowTypeError("Variable %s.%s(%d, %d) cannot be resolved.", "undefined", "[]", r.code,
                          r.id);
      } else {
        VXObjectBase* object = TargetFromValue(container, frame, true);
        if (!object)
          VM_ThrowError("Unable to get object for index %d\n", RValue_ToInt32(&container));
        StringBuilder sb;
        sb.AppendValue(key);
        RValue* cell = object->FindValueByName(sb.CStr());
        if (cell) VM_CopyToSlot(out, cell);
        ok = cell != nullptr;
      }
      RValue_Free(&container);
      RValue_Free(&key);
      return ok;
    }
    default:
      // Codes from zero up go to the general lookup. A negative code without a case of its own is
      // a failed read.
      if (r.code >= 0) return Variable_FindValueById(r.code, r.id, r.index, out, r.make, r.grow);
      return false;
  }
}

// Pushes one whole value and returns the new top. The stack grows downwards, so a push lowers sp
// before it writes.
uint8_t* PushVariable(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  VarRef r;
  if (word & 0x40000000u) {
    sp = DecodeRef(word, operand, sp, &r, true, frame);
  } else {
    r = VarRef{-1, ARRAY_INDEX_NONE, VM_Low16(word), false, false};
  }
  // The common reads of a whole local or argument copy the cell directly.
  if (r.index == ARRAY_INDEX_NONE && !r.make) {
    const RValue* cell = nullptr;
    if (r.code == -7 && VM_FrameLocals(frame) && VM_FrameLocals(frame)->slotCount != 0) {
      cell = VM_FrameLocals(frame)->GetValueCellIfExists(r.id);
    } else if (r.code == -13 && (r.id & 0xFF00) == 0 && (r.id & 0xFF) < frame->argumentCount) {
      cell = &frame->argumentBase[r.id & 0xFF];
    }
    // Unset cells take the long way because the error reporting is there, and arrays because they
    // are left to RValue_GetArrayEntry.
    if (cell && cell->Kind() != KIND_UNSET && cell->Kind() != KIND_ARRAY) {
      sp -= sizeof(RValue);
      VM_CopyToSlot(VMSlot(sp), cell);
      return sp;
    }
  }
  RValue value;
  RValue_SetUnset(&value);
  // Both error marks are cleared before the read. Otherwise a mark left by an earlier instruction
  // would be reported as this one's failure.
  ArrayIndexError.error = 0;
  g_VariableNoInstance = false;
  const bool ok = ReadVariable(frame, r, sp, &value);
  // The causes are tested from the most precise to the most general, so an index out of range is
  // named as such before the broader messages are considered.
  if (!ok || value.Kind() == KIND_UNSET) {
    if (!ok && ArrayIndexError.error) {
      VM_FatalError(
          frame, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
          ArrayIndexError.index, ArrayIndexError.length, r.code, VarName(r.id), r.id, r.index);
    } else if (!ok && g_VariableNoInstance) {
      VM_FatalError(frame, "Unable to find any instance for object index '%d' name '%s'", r.code,
                    g_RunnerHooks.Object_GetName && r.code >= 0
                        ? g_RunnerHooks.Object_GetName(r.code)
                        : "<undefined>");
    } else if (!g_VMStructRuntime) {
      VM_FatalError(frame, "Variable %s.%s(%d, %d) not set before reading it.",
                    Variable_GetTargetTypeName(frame->self, frame->other, r.code), VarName(r.id),
                    r.code, r.id);
    } else if (!ok && r.code != -15 && r.code != -13 && r.code != -14 && r.code != -12 &&
               r.code != -7) {
      VM_FatalError(frame, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.code,
                    VarName(r.id), r.id, r.index);
    }
  }
  // A value is pushed even after a reported error, which keeps the stack depth the same on both
  // paths. Marking the local as undefined afterwards hands its reference to the stack slot.
  sp -= sizeof(RValue);
  memcpy(sp, static_cast<void*>(&value), sizeof(RValue));
  value.kind = KIND_UNDEFINED;
  return sp;
}

// An empty or missing text is pushed as a null record, so code that takes strings off the stack
// has to allow for null, as DoPopNull does.
uint8_t* PushString(const char* text, uint8_t* sp) {
  RefString* record = text && text[0] ? new RefString(text) : nullptr;
  sp -= sizeof(RefString*);
  memcpy(sp, &record, sizeof(record));
  return sp;
}

}  // namespace

uint8_t* DoPush(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  // A constant is read from the inline operand: a word without one carries none.
  if (!(word & 0x40000000u) && VM_Type1(word) != VM_TYPE_IMMEDIATE &&
      VM_Type1(word) != VM_TYPE_VARIABLE) {
    VM_FatalError(frame, "Push :: Execution Error - Instruction malformed");
    return sp;
  }
  switch (VM_Type1(word)) {
    // Constants are copied as raw bytes without conversion, so types of equal width can share a
    // case.
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
      sp -= 8;
      memcpy(sp, operand, 8);
      return sp;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      sp -= 4;
      memcpy(sp, operand, 4);
      return sp;
    case VM_TYPE_STRING: {
      // The operand is an index into the string table. With no lookup hook installed the push
      // gives an empty string.
      const char* text = g_VMGameString ? g_VMGameString(VM_Int32At(operand)) : nullptr;
      return PushString(text, sp);
    }
    case VM_TYPE_DEBUG_STRING: {
      const char* text = g_VMDebugString ? g_VMDebugString(VM_Int32At(operand)) : nullptr;
      return PushString(text, sp);
    }
    case VM_TYPE_IMMEDIATE:
      sp -= 4;
      VM_PutInt32(sp, VM_Low16(word));
      return sp;
    case VM_TYPE_VARIABLE:
      return PushVariable(word, sp, operand, frame);
    default:
      VM_FatalError(frame, "Push :: Execution Error - Instruction malformed");
      return sp;
  }
}

namespace {

// The flag bits of the operand are masked off and ignored: these short pushes read a whole
// variable from a holder already known from the opcode.
uint8_t* PushCellOf(VXObjectBase* object, uint8_t* sp, uint8_t* operand, VMExecFrame* frame,
                    bool global) {
  const int32_t id = int32_t(uint32_t(VM_Int32At(operand)) & 0x07FFFFFF);
  RValue* cell = object ? object->GetValueCellIfExists(id) : nullptr;
  if (!cell || cell->Kind() == KIND_UNSET) {
    if (global)
      VM_FatalError(frame, "global variable name '%s' index (%d) not set before reading it.",
                    VarName(id), id);
    else
      VM_FatalError(frame, "local variable %s(%d) not set before reading it.", VarName(id), id);
    // An unset value is still pushed after the error, so the stack has the depth that the
    // following instructions count on.
    sp -= sizeof(RValue);
    RValue_SetUnset(VMSlot(sp));
    return sp;
  }
  sp -= sizeof(RValue);
  VM_CopyToSlot(VMSlot(sp), cell);
  return sp;
}

}  // namespace

// The variable pushes name their variable in a 4-byte inline operand.
static bool HasOperand(uint32_t word, VMExecFrame* frame) {
  // When this returns false the callers leave the stack as it was and do not touch the operand.
  if (VM_InlineOperandSize(word) >= 4) return true;
  VM_FatalError(frame, "Push :: Execution Error - Instruction malformed");
  return false;
}

uint8_t* DoPushLocal(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  if (!HasOperand(word, frame)) return sp;
  return PushCellOf(VM_FrameLocals(frame), sp, operand, frame, false);
}
uint8_t* DoPushGlobal(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  if (!HasOperand(word, frame)) return sp;
  return PushCellOf(GlobalObject, sp, operand, frame, true);
}
uint8_t* DoPushBuiltin(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  if (!HasOperand(word, frame)) return sp;
  const int32_t id = int32_t(uint32_t(VM_Int32At(operand)) & 0x07FFFFFF);
  const int count = Variable_BuiltIn_GetCount();
  sp -= sizeof(RValue);
  VMSlot slot(sp);
  // The slot gets a valid number 0 before anything can fail, so an id out of range still leaves a
  // well-formed value behind.
  slot->kind = KIND_NUMBER;
  slot->flags = 0;
  slot->v64 = 0;
  // An upper bound is enough, since the 27-bit mask keeps the id from being negative.
  if (id >= count) {
    VM_FatalError(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", id, count);
    return sp;
  }
  Variable_BuiltIn_Get(nullptr, id, ARRAY_INDEX_NONE, slot);
  return sp;
}
// Same result as DoPush with an immediate: the low 16 bits of the word become a 4-byte integer,
// not a whole value.
uint8_t* DoPushI(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame*) {
  sp -= 4;
  VM_PutInt32(sp, VM_Low16(word));
  return sp;
}

// ---- Pop ----------------------------------------------------------------------------

namespace {

bool StoreInCell(VXObjectBase* holder, RValue* cell, const VarRef& r, RValue* value,
                 VMExecFrame* frame) {
  if (!cell) return false;
  // The holder is rooted while the store runs, so a collection set off by the store cannot take
  // the object that owns the cell. The push and the pop must stay paired.
  GC_PushRoot(holder);
  RValue_SetIndexed(cell, value, frame->self, r.index);
  GC_PopRoots(1);
  return true;
}

// The result tells whether the store worked, while *handled turns false just for an instance code
// that has no meaning here, so that DoPop can word its message. The value stays the caller's to
// free, also when this throws.
bool WriteVariable(VMExecFrame* frame, VarRef& r, uint8_t*& sp, RValue* value, bool* handled) {
  *handled = true;
  switch (r.code) {
    case -1:
      return Variable_SetValue_Direct(frame->self, r.id, r.index, value);
    case -2:
      return Variable_SetValue_Direct(frame->other, r.id, r.index, value);
    case -5:
      Variable_SetGlobal(r.id, r.index, value);
      return true;
    // On writing, -8 behaves like -6 and does not look at the locals, although a read with -8
    // tries them first.
    case -6:
    case -8:
      if (Variable_IsGlobalReference(r.id)) {
        Variable_SetGlobal(r.id, r.index, value);
        return true;
      }
      return Variable_SetValue_Direct(frame->self, r.id, r.index, value);
    case -7:
      // A frame without local slots drops the write and still reports success, whereas a read in
      // the same state fails.
      if (VM_FrameLocals(frame) && VM_FrameLocals(frame)->slotCount != 0)
        StoreInCell(VM_FrameLocals(frame), VM_FrameLocals(frame)->GetValueCell(r.id), r, value,
                    frame);
      return true;
    case -11:
      Variable_SetInScope(r.id, r.index, value);
      return true;
    case -12:
      for (VXObjectBase* o = VM_FrameLocals(frame); o; o = o->enclosingScope) {
        if (o->slotCount > r.id - 100000) {
          RValue* cell = o->GetValueCellIfExists(r.id);
          // The write goes to the nearest scope where the variable is already set. It does not
          // create one; if no scope has it, false leads to DoPop's failure message. The undefined
          // form of DoPop is what gives a variable its first set cell.
          if (cell && cell->Kind() != KIND_UNSET) return StoreInCell(o, cell, r, value, frame);
        }
      }
      return false;
    case -13: {
      const int n = r.id & 0xFF, depth = (r.id >> 8) & 0xFF;
      RValue* slot = nullptr;
      if (depth == 0) {
        if (n < frame->argumentCount) slot = &frame->argumentBase[n];
      } else {
        VXObjectBase* scope = ClimbScopes(frame, depth);
        if (!scope) {
          VM_FatalError(frame, "Unable to find any instance for argument scope '%d / %d'", n,
                        depth);
          return true;
        }
        RValue* args = scope->GetValueCellIfExists(0);
        RValue* store = args && args->Kind() == KIND_OBJECT && args->obj
                            ? args->obj->GetValueCellIfExists(1)
                            : nullptr;
        if (store && store->Kind() == KIND_OBJECT && store->obj) slot = store->obj->GetValueCell(n);
      }
      if (!slot) return false;
      // The copy takes its own reference before the old content is released. If the new value were
      // reachable only through the old one, freeing first could destroy it.
      RValue copy = *value;
      RValue_Free(slot);
      VM_CopyToSlot(slot, &copy);
      return true;
    }
    case -15: {
      const int32_t n = r.id - FirstArgumentId();
      if (FirstArgumentId() < 0 || n < 0 || n >= frame->argumentCount) return false;
      RValue_SetIndexed(&frame->argumentBase[n], value, frame->self, r.index);
      return true;
    }
    case -16: {
      VXObjectBase* statics = StaticStruct(frame);
      RValue* cell = statics ? statics->GetValueCellIfExists(r.id) : nullptr;
      if (cell) return StoreInCell(statics, cell, r, value, frame);
      return Variable_SetValue_Direct(statics, r.id, r.index, value);
    }
    case -9: {
      RValue target;
      memcpy(static_cast<void*>(&target), sp, sizeof(RValue));
      sp += sizeof(RValue);
      VXObjectBase* object = TargetFromValue(target, frame, false);
      // The kind is saved before the release because the checks below still have to tell a null
      // object from other bad targets.
      const uint32_t kind = target.Kind();
      RValue_Free(&target);
      if (!object) {
        if (kind == KIND_OBJECT || kind == KIND_PTR) return true;  // a null object stores nothing
        if (g_VMBadRefsIgnore) return true;
        VM_ThrowTypeError("Variable %s.%s(%d, %d) cannot be resolved.", "<unknown>", VarName(r.id),
                          r.code, r.id);
      }
      return Variable_SetValue_Direct(object, r.id, r.index, value);
    }
    case -10: {
      RValue container, key;
      memcpy(static_cast<void*>(&key), sp, sizeof(RValue));
      memcpy(static_cast<void*>(&container), sp + sizeof(RValue), sizeof(RValue));
      sp += 2 * sizeof(RValue);
      bool ok = true;
      if (container.Kind() == KIND_ARRAY) {
        RValue_SetIndexed(&container, value, frame->self, RValue_ToInt32(&key));
      } else if ((container.Kind() == KIND_OBJECT || container.Kind() == KIND_PTR) &&
                 container.obj) {
        // An absent key has no usable name, so it is refused before it can be turned into text and
        // registered.
        if (key.Kind() == KIND_UNSET || key.Kind() == KIND_UNDEFINED)
          VM_ThrowTypeError("could not convert array-style access key to a string");
        StringBuilder sb;
        sb.AppendValue(key);
        // A write registers the name if it is new, while a read with the same key merely searches
        // for it.
        const VariableId id = Code_Variable_FindOrAdd(sb.CStr());
        RValue* cell = container.obj->GetValueCell(id);
        // A fresh reference without an index is built so that the store replaces the whole member.
        ok = StoreInCell(container.obj, cell, VarRef{id, ARRAY_INDEX_NONE, -10, false, false},
                         value, frame);
      } else if (!g_VMBadRefsIgnore) {
        StringBuilder sb;
        if (key.Kind() != KIND_UNSET && key.Kind() != KIND_UNDEFINED) sb.AppendValue(key);
        // The key's text is put into a string of its own, so both values can be released before
        // the throw and the message still has the name. With bad references ignored, this branch
        // is skipped and the write is dropped as a success.
        const std::string k = sb.CStr();
        RValue_Free(&container);
        RValue_Free(&key);
        VM_ThrowTypeError("Variable %s[%s](%d, %d) cannot be resolved.", "<unknown>", k.c_str(),
                          r.code, r.id);
      }
      RValue_Free(&container);
      RValue_Free(&key);
      return ok;
    }
    default:
      if (r.code >= 0) return Variable_SetValueByIdOrError(r.code, r.id, r.index, value);
      *handled = false;
      return false;
  }
}

// Moves the top s bytes beneath the next n bytes, then shifts the stack top by a separate signed
// count. With s = 8, a low byte of 2 and a second byte of 2, the two 8-byte items change places
// and the item now on top is dropped. With a size or count of zero just the shift happens.
uint8_t* PopShuffle(uint32_t word, uint8_t* sp) {
  const int32_t s = VM_DataTypeSize(VM_Type2(word));
  const int32_t n = 4 * int32_t(int8_t(word & 0xFF));
  if (s > 0 && n > 0 && s <= 64) {
    uint8_t saved[64];
    memcpy(saved, sp, size_t(s));
    // The two ranges overlap when n is larger than s, hence memmove.
    memmove(sp, sp + s, size_t(n));
    memcpy(sp + n, saved, size_t(s));
  }
  return sp + 4 * int32_t(int8_t((word >> 8) & 0xFF));
}

uint8_t* PushBoolValue(uint8_t* sp, bool b) {
  sp -= sizeof(RValue);
  // A boolean value keeps 1.0 or 0.0 in its floating-point field, which is where DoConv reads it
  // back.
  VM_PutValue(sp, KIND_BOOL, b ? 1.0 : 0.0);
  return sp;
}

// Pops the reference and its targets and pushes a boolean saying whether the delete counted. Codes
// without a case remove nothing and give false.
uint8_t* Delete(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  VarRef r;
  sp = DecodeRef(word, operand, sp, &r, false, frame);
  bool result = false;
  switch (r.code) {
    case -7: {
      RValue* cell =
          VM_FrameLocals(frame) ? VM_FrameLocals(frame)->GetValueCellIfExists(r.id) : nullptr;
      // A local is not removed. The answer is true just when its cell exists and already holds
      // undefined.
      result = cell && cell->Kind() == KIND_UNDEFINED;
      break;
    }
    case -11:
      result = Variable_DeleteInScope(r.id, r.index);
      break;
    case -12:
      for (VXObjectBase* o = VM_FrameLocals(frame); o; o = o->enclosingScope) {
        RValue* cell = o->slotCount > r.id - 100000 ? o->GetValueCellIfExists(r.id) : nullptr;
        if (cell && cell->Kind() != KIND_UNSET) {
          // The nearest scope with a set cell decides, and the search stops there. Its flag bit 2
          // must be set for the cell to be emptied; without it the variable stays and the result
          // is false.
          result = (cell->flags & 2) != 0;
          if (result) {
            RValue_Free(cell);
            cell->kind = KIND_UNDEFINED;
          }
          break;
        }
      }
      break;
    case -9:
    case -10: {
      // Code -9 has one target value on the stack and -10 has two, with the key on top and the
      // container below. They stay in place until the work is done, so the normal path and the
      // exception path can release the same slots.
      const int values = r.code == -9 ? 1 : 2;
      try {
        VMSlotCopy target(r.code == -9 ? sp : sp + sizeof(RValue));
        if (target->Kind() == KIND_UNSET) VM_ThrowReferenceError("Cannot find variable to delete");
        // Just a container object with a delete hook can give true. The other forms consume their
        // targets and give false.
        if (r.code == -10 && target->Kind() == KIND_OBJECT && target->obj &&
            target->obj->deletePropertyHook) {
          StringBuilder sb;
          sb.AppendValue(*VMSlotCopy(sp));
          RValue out;
          result = target->obj->deletePropertyHook(target->obj, &out, sb.CStr(), false);
        }
      } catch (...) {
        // The targets left the stack with this instruction.
        VM_ReleaseSlots(sp, values);
        throw;
      }
      VM_ReleaseSlots(sp, values);
      sp += values * sizeof(RValue);
      break;
    }
    default:
      break;
  }
  return PushBoolValue(sp, result);
}

}  // namespace

uint8_t* DoPop(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  if (t1 == VM_TYPE_IMMEDIATE) return PopShuffle(word, sp);
  if (t1 != VM_TYPE_INT32 && t1 != VM_TYPE_VARIABLE) {
    VM_FatalError(frame, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  const bool inlineRef = (word & 0x40000000u) != 0;
  if (t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_DELETE && inlineRef)
    return Delete(word, sp, operand, frame);
  // This form takes no value from the stack. It stores undefined in the frame's own locals, so a
  // later -12 write finds a set cell here and does not go on to an enclosing scope.
  if (t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_UNDEFINED && inlineRef) {
    VarRef r;
    sp = DecodeRef(word, operand, sp, &r, false, frame);
    if (r.code == -12 && r.id != 100000 && VM_FrameLocals(frame) &&
        VM_FrameLocals(frame)->slotCount != 0) {
      RValue undefinedValue;
      StoreInCell(VM_FrameLocals(frame), VM_FrameLocals(frame)->GetValueCell(r.id), r,
                  &undefinedValue, frame);
    }
    return sp;
  }
  // The reference parts sit above the value: decode them first, then take the value.
  VarRef r;
  uint8_t* at = sp;
  if (inlineRef) {
    at = DecodeRef(word, operand, sp, &r, false, frame);
  } else {
    r = VarRef{-1, ARRAY_INDEX_NONE, VM_Low16(word), false, false};
  }
  // For -9 and -10 the target values are between the reference parts and the value.
  const int targets = r.code == -9 ? 1 : r.code == -10 ? 2 : 0;
  uint8_t* valueAt = at + targets * sizeof(RValue);
  RValue value;
  uint8_t* after;
  if (t2 == VM_TYPE_VARIABLE || t2 == VM_TYPE_STRING || t2 == VM_TYPE_DOUBLE ||
      t2 == VM_TYPE_INT32 || t2 == VM_TYPE_BOOL || t2 == VM_TYPE_INT64) {
    after = VM_PopAsValue(&value, t2, valueAt);
    // Integers are stored as floating-point numbers, with one exception: a 64-bit integer stays
    // one when the first type is variable. When it is converted, magnitudes above 2 to the power
    // 53 can lose their low digits.
    if (t1 == VM_TYPE_INT32 && t2 == VM_TYPE_INT64) {
      value.val = double(value.v64);
      value.kind = KIND_NUMBER;
    } else if (t2 == VM_TYPE_INT32) {
      value.val = double(value.v32);
      value.kind = KIND_NUMBER;
    }
  } else {
    VM_FatalError(frame, "Pop :: Execution Engine");
    return sp;
  }
  if (g_VMStructRuntime && value.Kind() == KIND_UNSET) {
    VM_ReleaseSlots(at, targets);  // the targets left the stack with this instruction
    VM_ThrowReferenceError("Attempting to set variable %s to an invalid value", VarName(r.id));
  }
  // Cleared so that the test after the write sees an index error from this store and not an older
  // one.
  ArrayIndexError.error = 0;
  bool handled = true;
  // WriteVariable advances this copy past the targets. The result of the instruction is `after`,
  // which was worked out earlier and already lies beyond both targets and value.
  uint8_t* targetsAt = at;
  bool ok;
  try {
    ok = WriteVariable(frame, r, targetsAt, &value, &handled);
  } catch (...) {
    RValue_Free(&value);
    throw;
  }
  // An unhandled code also returns false, so it is tested first. The index error comes before the
  // general failure because some stores, such as the global one, return true whatever happened.
  if (!handled) {
    VM_FatalError(frame, "Pop :: Execution Error - Variable references invalid object (%d).%s",
                  r.code, VarName(r.id));
  } else if (ArrayIndexError.error) {
    VM_FatalError(
        frame, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
        ArrayIndexError.index, ArrayIndexError.length, r.code, VarName(r.id), r.id, r.index);
  } else if (!ok) {
    VM_FatalError(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                  VarName(r.id));
  }
  RValue_Free(&value);
  return after;
}

// A short form of DoPop for a local and a whole value on the stack. It reads the reference itself
// instead of calling DecodeRef.
uint8_t* VM_PopLocalFast(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  const uint32_t ref = uint32_t(VM_Int32At(operand));
  int32_t index = ARRAY_INDEX_NONE;
  if (!(ref & kRefNoIndex)) {
    index = VM_Int32At(sp);
    sp += 4;
  }
  // An instance code on the stack is skipped unread, since the target is known to be the locals.
  // Its 4 bytes must still be stepped over or the value would be read from the wrong place.
  if (!(ref & kRefCodeInWord)) sp += 4;
  VMSlot value(sp);
  if (VM_FrameLocals(frame)) {
    GC_PushRoot(VM_FrameLocals(frame));
    if (VM_FrameLocals(frame)->slotCount != 0) {
      RValue* cell = VM_FrameLocals(frame)->GetValueCell(int32_t(ref & 0x07FFFFFF));
      if (cell) RValue_SetIndexed(cell, value, frame->self, index);
    }
    GC_PopRoots(1);
  }
  (void)word;
  // The value is released whether or not it was stored, so a frame without locals leaves nothing
  // behind on the stack.
  VM_ReleaseSlot(value);
  return sp + sizeof(RValue);
}

// Drops one item, with the instruction's type giving its width. Strings and whole values also give
// up the reference they hold, while plain numbers just move the pointer.
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  if ((word >> 24) == VM_OP_BREAK) return DoBreak(word, sp, operand, frame, true);
  switch (VM_Type1(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
      return sp + 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      return sp + 4;
    case VM_TYPE_STRING: {
      RefString* record;
      memcpy(&record, sp, sizeof(record));
      if (record) record->DecRef();
      return sp + sizeof(record);
    }
    case VM_TYPE_VARIABLE: {
      VMSlot v(sp);
      // A discarded expression must still have found its variable. This is where an unset value
      // that PushVariable let through is caught when nobody uses it.
      if (v->Kind() == KIND_UNSET) VM_ThrowReferenceError("DoPopNull : Could not find variable");
      VM_ReleaseSlot(v);
      return sp + sizeof(RValue);
    }
    default:
      return sp;
  }
}

// ---- Dup ------------------------------------------------------------------------------

uint8_t* DoDup(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  const uint32_t type = (word >> 16) & 0xFF;
  // Bit 15 selects a swap, which moves values without duplicating them. No references change,
  // because each value still has one holder.
  if (word & 0x8000) {
    const int32_t unit = type == VM_TYPE_INT32 ? 4 : type == VM_TYPE_VARIABLE ? 16 : 0;
    if (!unit) VM_ThrowError("Argument type %d currently unhandled by DoDup swap mode", int(type));
    // The low 11 bits count the items on top and the next 4 bits count those beneath. With 0x8802,
    // two items go under one: a, b, c from the top becomes c, a, b. If either count is zero the
    // stack is left alone.
    const int32_t top = int32_t(word & 0x7FF) * unit;
    const int32_t next = int32_t((word >> 11) & 0xF) * unit;
    if (top > 0 && next > 0 && top + next <= 4096) {
      uint8_t saved[4096];
      memcpy(saved, sp, size_t(top));
      memmove(sp, sp + top, size_t(next));
      memcpy(sp + next, saved, size_t(top));
    }
    return sp;
  }
  // The field holds the number of items less one, so 0 duplicates a single item.
  const int32_t n = int32_t(word & 0x7FFF) + 1;
  const int32_t size = VM_DataTypeSize(type);
  // The duplicate must leave 256 bytes free at the low end of the frame's block. An unknown type
  // has size 0 and is refused by the same test.
  if (size == 0 || sp - n * size < frame->block + 256) {
    VM_FatalError(frame, "DoDup :: Execution Error");
    return sp;
  }
  uint8_t* dst = sp - n * size;
  memcpy(dst, sp, size_t(n * size));
  if (type == VM_TYPE_VARIABLE) {
    // The raw copy shares references with the originals without owning them. Each duplicate is
    // therefore rebuilt through a real copy, or dropping both would release one reference twice.
    for (int32_t i = 0; i < n; ++i) {
      VMSlotCopy v(dst + i * size);
      RValue copy = *v;  // takes the references a second holder needs
      VM_MoveToSlot(dst + i * size, &copy);
    }
  } else if (type == VM_TYPE_STRING) {
    for (int32_t i = 0; i < n; ++i) {
      RefString* record;
      memcpy(&record, dst + i * size, sizeof(record));
      // Each duplicate gets a record of its own, so dropping one string does not touch the other.
      // A null record stays null.
      RefString* copy = record && record->text ? new RefString(record->text) : nullptr;
      memcpy(dst + i * size, &copy, sizeof(copy));
    }
  }
  return dst;
}

// ---- Conv -----------------------------------------------------------------------------

uint8_t* VM_ConvIntToVarFast(uint32_t, uint8_t* sp, uint8_t*, VMExecFrame*) {
  // The integer is read before the slot is rewritten, because the larger value overlaps it. The
  // slot grows in place, so the top moves down by the size of a value less 4.
  const int32_t v = VM_Int32At(sp);
  sp -= sizeof(RValue) - 4;
  VM_PutValue(sp, KIND_NUMBER, v);
  return sp;
}

namespace {

// Writes v in the width of the given type. Strings and whole values hand their reference to the
// stack, and v is marked undefined so that it is not released again. For integer types the caller
// must have filled the integer field, not the floating-point one.
uint8_t* PushTyped(uint8_t* sp, uint32_t type, RValue& v) {
  switch (type) {
    case VM_TYPE_DOUBLE: {
      const double d = v.val;
      sp -= 8;
      memcpy(sp, &d, 8);
      break;
    }
    case VM_TYPE_FLOAT: {
      const float f = float(v.val);
      sp -= 4;
      memcpy(sp, &f, 4);
      break;
    }
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      sp -= 4;
      VM_PutInt32(sp, v.v32);
      break;
    case VM_TYPE_INT64:
      sp -= 8;
      memcpy(sp, &v.v64, 8);
      break;
    case VM_TYPE_STRING: {
      RefString* record = v.str;
      v.kind = KIND_UNDEFINED;
      sp -= sizeof(record);
      memcpy(sp, &record, sizeof(record));
      break;
    }
    case VM_TYPE_VARIABLE:
      sp -= sizeof(RValue);
      memcpy(sp, static_cast<void*>(&v), sizeof(RValue));
      v.kind = KIND_UNDEFINED;
      break;
  }
  return sp;
}

}  // namespace

uint8_t* DoConv(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  // A nonzero mode selects the looser conversions: an odd mode gives a truth value as a 4-byte 0
  // or 1, an even one a whole number value. The second type is not looked at in either case.
  const uint32_t mode = (word >> 8) & 0xF;
  const uint32_t from = VM_Type1(word), to = VM_Type2(word);
  RValue v;
  if (mode) {
    sp = VM_PopAsValue(&v, from, sp);
    if (v.Kind() == KIND_UNSET) VM_ThrowReferenceError("could not find lhs variable on conv");
    if (mode & 1) {
      bool b;
      switch (v.Kind()) {
        case KIND_STRING:
          // Here a string is true when it is not empty, so "0" and "false" are true. The plain
          // conversion to bool below parses the text instead.
          b = RValue_GetStringOrEmpty(&v)[0] != 0;
          break;
        case KIND_UNDEFINED:
        case KIND_NULL:
          b = false;
          break;
        case KIND_OBJECT:
        case KIND_ARRAY:
          b = true;
          break;
        case KIND_NUMBER:
          // Nonzero counts as true, so 0.3 is true here, while the plain conversion below compares
          // with 0.5 and gives false. NaN is excluded by name because it compares unequal to 0.
          b = v.val != 0 && !std::isnan(v.val);
          break;
        default:
          b = RValue_ToBool(&v);
      }
      RValue_Free(&v);
      sp -= 4;
      VM_PutInt32(sp, b);
      return sp;
    }
    // Undefined becomes NaN but null does not; it goes through RValue_ToReal with the remaining
    // kinds. Objects and arrays throw, which is why d has a value on the paths that reach the
    // push.
    double d;
    if (v.Kind() == KIND_STRING)
      d = String_ToNumberECMA(RValue_GetStringOrEmpty(&v));
    else if (v.Kind() == KIND_UNDEFINED)
      d = NAN;
    else if (v.Kind() == KIND_OBJECT || v.Kind() == KIND_ARRAY)
      VM_ThrowTypeError("DoConv - could not convert expr to a number");
    else
      d = RValue_ToReal(&v);
    RValue_Free(&v);
    sp -= sizeof(RValue);
    VM_PutValue(sp, KIND_NUMBER, d);
    return sp;
  }
  if (from > VM_TYPE_STRING || to > VM_TYPE_STRING) {
    VM_FatalError(frame, "DoConv :: Execution Error");
    return sp;
  }
  uint8_t* slot = sp;
  sp = VM_PopAsValue(&v, from, sp);
  uint32_t eff = from;
  // A whole value can hold kinds that the target type cannot take, so they are sorted out before
  // the conversion. Typed stack items need no such test.
  if (from == VM_TYPE_VARIABLE) {
    const char* problem = nullptr;
    switch (v.Kind()) {
      case KIND_NUMBER:
      case KIND_BOOL:
        eff = VM_TYPE_VARIABLE;
        break;
      case KIND_STRING:
      case KIND_INT32:
      case KIND_INT64:
      case KIND_OBJECT:
        break;
      case KIND_UNDEFINED:
      case KIND_NULL:
        // Undefined and null convert to bool and to nothing else here, not even to a whole value.
        // Arrays and pointers are the reverse: they may just pass on as whole values.
        if (to != VM_TYPE_BOOL) problem = "DoConv :1: illegal undefined/null use";
        break;
      case KIND_ARRAY:
        if (to != VM_TYPE_VARIABLE) problem = "DoConv :1: illegal array use";
        break;
      case KIND_PTR:
        if (to != VM_TYPE_VARIABLE) problem = "DoConv :1: illegal pointer use";
        break;
      case KIND_UNSET:
        problem = "DoConv :1: Could not find variable";
        break;
      default:
        if (to != VM_TYPE_VARIABLE) problem = "DoConv :1: Malformed variable";
    }
    // The operand has already been popped at this point and nothing is pushed in its place.
    if (problem) {
      RValue_Free(&v);
      VM_FatalError(frame, "%s", problem);
      return sp;
    }
  }
  (void)slot;
  (void)eff;
  RValue out;
  out.flags = 0;
  switch (to) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_FLOAT:
      out.kind = KIND_NUMBER;
      // A typed string must parse completely enough for String_ParseDouble or the conversion
      // throws. A string inside a whole value takes the RValue_ToReal route instead.
      if (from == VM_TYPE_STRING) {
        double d = 0;
        if (!String_ParseDouble(RValue_GetStringOrEmpty(&v), &d))
          VM_ThrowError("unable to convert string \"%s\" to float", RValue_GetStringOrEmpty(&v));
        out.val = d;
      } else if (from == VM_TYPE_FLOAT && to == VM_TYPE_DOUBLE) {
        // Single precision to double keeps the value.
        out.val = v.val;
      } else if (from == VM_TYPE_INT32) {
        out.val = v.v32;
      } else if (from == VM_TYPE_INT64) {
        out.val = double(v.v64);
      } else {
        out.val = RValue_ToReal(&v);
      }
      break;
    case VM_TYPE_INT32:
    case VM_TYPE_INT64: {
      int64_t n;
      if (from == VM_TYPE_STRING) {
        double d = 0;
        if (!String_ParseDouble(RValue_GetStringOrEmpty(&v), &d))
          VM_ThrowError("unable to convert string \"%s\" to float", RValue_GetStringOrEmpty(&v));
        n = Double_TruncInt64(d);
      } else if (v.Kind() == KIND_INT32) {
        n = v.v32;
      } else if (v.Kind() == KIND_INT64 || v.Kind() == KIND_OBJECT) {
        n = v.v64;
      } else {
        n = RValue_ToInt64(&v);
      }
      if (to == VM_TYPE_INT32) {
        // The whole field is cleared first, so the upper half is defined. Narrowing keeps the low
        // 32 bits, so 4294967297 becomes 1.
        out.v64 = 0;
        out.v32 = int32_t(n);
      } else {
        out.v64 = n;
      }
      break;
    }
    case VM_TYPE_BOOL: {
      bool b;
      // Numbers are true above 0.5 and integers above 0, so 0.5 and -1 are both false.
      if (from == VM_TYPE_DOUBLE || from == VM_TYPE_FLOAT ||
          (from == VM_TYPE_VARIABLE && v.Kind() == KIND_NUMBER))
        b = v.val > 0.5;
      else if (v.Kind() == KIND_INT32)
        b = v.v32 > 0;
      else if (v.Kind() == KIND_INT64)
        b = v.v64 > 0;
      else if (v.Kind() == KIND_BOOL)
        b = v.val != 0;
      else if (v.Kind() == KIND_STRING) {
        if (!String_ParseBool(RValue_GetStringOrEmpty(&v), &b))
          VM_ThrowError("unable to convert string \"%s\" to bool", RValue_GetStringOrEmpty(&v));
      } else {
        b = RValue_ToBool(&v);
      }
      // The result goes into the integer field because PushTyped writes a bool from there.
      out.v64 = 0;
      out.v32 = b ? 1 : 0;
      break;
    }
    case VM_TYPE_VARIABLE:
      // The bits are moved and v is marked undefined, so the free at the end does not release what
      // out now holds.
      memcpy(static_cast<void*>(&out), &v, sizeof(RValue));
      v.kind = KIND_UNDEFINED;
      if (from == VM_TYPE_INT32 || from == VM_TYPE_FLOAT || from == VM_TYPE_DOUBLE) {
        out.kind = KIND_NUMBER;
        // The integer is read before the same storage is overwritten with the double. Floats and
        // doubles arrive in that form already and just need the kind.
        if (from == VM_TYPE_INT32) out.val = double(out.v32);
      }
      break;
    case VM_TYPE_STRING: {
      char text[64];
      const char* t = text;
      switch (from) {
        case VM_TYPE_DOUBLE:
        case VM_TYPE_FLOAT:
          // This format keeps six significant digits, so 1234567 becomes 1.23457e+06. Whole values
          // are formatted by StringBuilder instead.
          snprintf(text, sizeof(text), "%g", v.val);
          break;
        case VM_TYPE_INT32:
          snprintf(text, sizeof(text), "%d", v.v32);
          break;
        case VM_TYPE_INT64:
          snprintf(text, sizeof(text), "%" PRId64, v.v64);
          break;
        case VM_TYPE_BOOL:
          t = v.val != 0 ? "true" : "false";
          break;
        default:
          break;
      }
      if (from == VM_TYPE_VARIABLE || from == VM_TYPE_STRING) {
        if (v.Kind() == KIND_STRING) {
          // A string is handed over as it is, without making a new one.
          memcpy(static_cast<void*>(&out), &v, sizeof(RValue));
          v.kind = KIND_UNDEFINED;
        } else {
          StringBuilder sb;
          sb.AppendValue(v);
          // The kind is set first so that RValue_SetString finds a defined, empty value and not
          // uninitialised memory.
          out.kind = KIND_UNDEFINED;
          RValue_SetString(&out, sb.CStr());
        }
      } else {
        out.kind = KIND_UNDEFINED;
        RValue_SetString(&out, t);
      }
      break;
    }
  }
  RValue_Free(&v);
  return PushTyped(sp, to, out);
}
