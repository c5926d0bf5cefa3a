// Reading and writing variables by id on a target: an object the code holds, or a
// number naming instances (an instance id, an object index, all or noone). Every
// element access goes through the value layer's element reader and writer.
#pragma once
#include <cstdint>

class CInstance;
class VXObjectBase;
struct RValue;

// Set by the quiet lookups when no instance matched; cleared by every access here.
extern bool g_VariableNoInstance;
// The running interpreter frame's code static struct and self (registered by the
// interpreter); null while compiled code runs.
extern VXObjectBase* (*g_InterpreterStaticStruct)();
extern int32_t (*g_InterpreterSelfId)();
// The head of the object runtime's scope chain (the global environment) and its
// accessor calls (registered by the object runtime).
extern VXObjectBase* (*g_ScopeChainHead)();
extern void (*g_JSCallGetter)(VXObjectBase* accessorPair, RValue* result);
extern void (*g_JSCallSetter)(VXObjectBase* accessorPair, RValue* value);

bool Variable_GetValue_Direct(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result,
                              bool create, bool flags);
bool Variable_SetValue_Direct(VXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value);

void Variable_GetValueOnTarget(const RValue* target, int32_t id, int32_t arrayIndex,
                               RValue* result);
bool Variable_GetValueOnTargetEx(const RValue* target, int32_t id, int32_t arrayIndex,
                                 RValue* result, bool create, bool flags);
void Variable_SetValueOnTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_SetValueOnTargetOrError(const RValue* target, int32_t id, int32_t arrayIndex,
                                      RValue* value);

void Variable_GetValueById(int32_t target, int32_t id, int32_t arrayIndex, RValue* result);
bool Variable_FindValueById(int32_t target, int32_t id, int32_t arrayIndex, RValue* result,
                            bool create, bool flags);
bool Variable_FindValueOnInstanceId(int32_t target, int32_t id, int32_t arrayIndex, RValue* result,
                                    bool create, bool flags);
bool Variable_FindValueOnObjectIndex(int32_t target, int32_t id, int32_t arrayIndex, RValue* result,
                                     bool create, bool flags);
bool Variable_GetValueByIdEx(int32_t target, int32_t id, int32_t arrayIndex, RValue* result,
                             bool create, bool flags);
bool Variable_GetValueOnInstanceIdEx(int32_t target, int32_t id, int32_t arrayIndex, RValue* result,
                                     bool create, bool flags);
bool Variable_GetValueOnObjectIndexEx(int32_t target, int32_t id, int32_t arrayIndex,
                                      RValue* result, bool create, bool flags);
bool Variable_SetValueById(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_SetValueByIdOrError(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);

const char* Variable_GetTargetTypeName(VXObjectBase* self, VXObjectBase* other, int32_t target);
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* result, bool create, bool flags);
void Variable_SetGlobal(int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_GetInScope(int32_t id, int32_t arrayIndex, RValue* result);
void Variable_SetInScope(int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_DeleteInScope(int32_t id, int32_t arrayIndex);
