// The global-variable section of a saved game: the global count, the values of the
// cells the game's globals live in (ids 100000 up), and the global-reference flags.
#include "vm/globals_save.h"

#include "core/value_convert.h"
#include "core/value_serialise.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"

// Saves and loads the globals as a 32-bit count, that many serialised values, a second 32-bit
// count and one 32-bit word per flag. Loading runs in two stages: the first parses the stream into
// a SavedGlobals and leaves the live globals alone, the second stores that result. Both directions
// must keep the same field order, since nothing in the stream names a field.
bool Variable_SerialiseGlobals(IValueStream* buffer) {
  int32_t count = Code_Variable_GetGlobalCount();
  IBuffer_WriteS32(buffer, count);
  for (int32_t i = 0; i < count; ++i) {
    RValue* cell =
        GlobalObject ? GlobalObject->GetValueCellIfExists(kVariableIdUserBase + i) : nullptr;
    // A global without a cell is still written, as unset, so that item i of the stream stands for
    // id 100000 + i.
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

bool Variable_ReadSavedGlobals(IValueStream* buffer, SavedGlobals* out) {
  RValue item;
  if (buffer->Remaining() < 4) return false;
  buffer->Read(BUFFER_TYPE_S32, item);
  if (RValue_ToInt32(&item) != Code_Variable_GetGlobalCount())
    VM_ThrowError("Save game format has changed");
  const int32_t count = Code_Variable_GetGlobalCount();
  out->values.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    RValue value;
    RValue_SetUnset(&value);
    if (!RValue_Deserialise(&value, buffer)) return false;
    out->values.push_back(value);
  }
  if (buffer->Remaining() < 4) return false;
  buffer->Read(BUFFER_TYPE_S32, item);
  const int32_t flags = RValue_ToInt32(&item);
  // Each flag takes four bytes, so 10 bytes left allow at most 2 flags. Dividing the remainder,
  // not multiplying the count, cannot overflow, and the check comes before the count sizes the
  // vector.
  if (flags < 0 || flags > buffer->Remaining() / 4) return false;
  out->flags.reserve(size_t(flags));
  for (int32_t i = 0; i < flags; ++i) {
    buffer->Read(BUFFER_TYPE_S32, item);
    out->flags.push_back(RValue_ToBool(&item) ? 1 : 0);
  }
  return true;
}

void Variable_ApplySavedGlobals(SavedGlobals* saved) {
  if (GlobalObject) {
    GC_PushRoot(GlobalObject);
    // The destructor pops the root on every way out of this block, an exception included.
    struct Pop {
      ~Pop() { GC_PopRoots(1); }
    } pop;
    for (size_t i = 0; i < saved->values.size(); ++i) {
      *GlobalObject->GetValueCell(kVariableIdUserBase + VariableId(i)) = saved->values[i];
    }
  }
  if (saved->flags.empty()) {
    Variable_FreeGlobalReferences();
    return;
  }
  // The resize comes first because Variable_SetGlobalReference ignores ids beyond the current flag
  // count.
  Variable_ResizeGlobalReferences(int(saved->flags.size()));
  for (size_t i = 0; i < saved->flags.size(); ++i)
    Variable_SetGlobalReference(kVariableIdUserBase + VariableId(i), saved->flags[i] != 0);
}

bool Variable_DeserialiseGlobals(IValueStream* buffer) {
  SavedGlobals saved;
  if (!Variable_ReadSavedGlobals(buffer, &saved)) VM_ThrowError("Save game format has changed");
  Variable_ApplySavedGlobals(&saved);
  return true;
}
