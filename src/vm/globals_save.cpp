// The global-variable section of a saved game: the global count, the global values
// under ids 0 .. count-1, and the global-reference flags.
#include "core/value_convert.h"
#include "core/value_serialise.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"

bool Variable_SerialiseGlobals(IValueStream* buffer) {
  int32_t count = Code_Variable_GetGlobalCount();
  IBuffer_WriteS32(buffer, count);
  for (int32_t id = 0; id < count; ++id) {
    RValue* cell = GlobalObject ? GlobalObject->GetValueCell(id) : nullptr;
    RValue unset;
    RValue_SetUnset(&unset);
    RValue_Serialise(cell ? cell : &unset, buffer);
  }
  int32_t flags = Variable_GetGlobalReferenceCount();
  IBuffer_WriteS32(buffer, flags);
  for (int32_t i = 0; i < flags; ++i)
    IBuffer_WriteS32(buffer, Variable_IsGlobalReference(kVariableIdUserBase + i));
  return true;
}

bool Variable_DeserialiseGlobals(IValueStream* buffer) {
  RValue item;
  buffer->Read(BUFFER_TYPE_S32, item);
  if (RValue_ToInt32(&item) != Code_Variable_GetGlobalCount())
    VM_ThrowError("Save game format has changed");
  int32_t count = Code_Variable_GetGlobalCount();
  for (int32_t id = 0; id < count; ++id) {
    RValue value;
    RValue_SetUnset(&value);
    if (!RValue_Deserialise(&value, buffer)) VM_ThrowError("Save game format has changed");
    if (!GlobalObject) continue;
    GC_PushRoot(GlobalObject);
    struct Pop {
      ~Pop() { GC_PopRoots(1); }
    } pop;
    *GlobalObject->GetValueCell(id) = value;
  }
  buffer->Read(BUFFER_TYPE_S32, item);
  int32_t flags = RValue_ToInt32(&item);
  if (flags <= 0) {
    Variable_FreeGlobalReferences();
    return true;
  }
  if (flags > buffer->Remaining()) VM_ThrowError("Save game format has changed");
  Variable_ResizeGlobalReferences(flags);
  for (int32_t i = 0; i < flags; ++i) {
    buffer->Read(BUFFER_TYPE_S32, item);
    Variable_SetGlobalReference(kVariableIdUserBase + i, RValue_ToBool(&item));
  }
  return true;
}
