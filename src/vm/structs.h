// Structs, method values and static structs as compiled code makes them, and the
// with-statement's state.
#pragma once
#include <cstdint>

#include "vm/runner_hooks.h"

class CInstance;
class VXObjectBase;
struct RValue;

// The undefined value that compiled code passes for arguments a call did not supply.
extern const RValue g_UndefinedConstant;
// The object runtime's new standard object (registered by it); while null, new objects
// are plain structs.
extern VXObjectBase* (*g_JSNewStandardObject)();

void VM_NewStruct(RValue* result);
void VM_NewScriptRef(RValue* result);
// A method value over a compiled function, bound to self when self is not null.
void VM_MakeMethod(RValue* result, TCompiledRoutine function, VXObjectBase* self);
// The static struct of a compiled function's code id (100000 + script index), made on
// first use; null for ids below 100000 and ids that name no script or code object.
VXObjectBase* VM_GetStaticStruct(int32_t codeId);
void VM_SetStructClassName(VXObjectBase* object, const char* name);
VXObjectBase* VM_GetStructPrototype(VXObjectBase* object);
void VM_SetStructPrototype(VXObjectBase* object, VXObjectBase* prototype);
// new c(args...) for a method value c: a new object whose prototype is c's static
// struct, on which c runs as constructor; the object is the result.
void VM_ConstructObject(RValue* result, CInstance* self, const RValue& constructor, int argc,
                        RValue** args);
// The first script, in table order, whose compiled function is `function`.
CScript* Script_FindByFunction(TCompiledRoutine function);

// ---- with-statements ----------------------------------------------------------------

struct WithState {
  VXObjectBase* savedSelf;
  VXObjectBase* savedOther;
  VXObjectBase** list;    // led by a null entry; null when nothing is to be visited
  VXObjectBase** cursor;  // one past the next entry to visit
};

// Above 0: the body runs with the self it set; 0 or -1: it does not run.
int32_t VM_WithBegin(WithState* state, VXObjectBase** self, VXObjectBase** other,
                     const RValue* target);
bool VM_WithNext(WithState* state, VXObjectBase** self, VXObjectBase** other);
void VM_WithEnd(WithState* state, VXObjectBase** self, VXObjectBase** other);

// The with-gathering list shared with the interpreter's with-blocks: instances linked
// through their third list node, each at most once.
void WithList_Add(CInstance* instance);
bool WithList_AddReportMember(CInstance* instance);
void WithList_AddObjectInstances(int32_t objectIndex);
void WithList_AddPending(int32_t objectIndex);
int32_t WithList_Count();
// Stores [null, i1, .., in-1] from `array` on and in into *last; returns the position
// after the last stored entry. The list is left empty.
VXObjectBase** WithList_Drain(VXObjectBase** array, VXObjectBase** last);
void VM_ClearWithList();
