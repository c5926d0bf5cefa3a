// Placeholder until the saved-instance record is built.
#include "vm/instance.h"

void CInstance::SaveToBuffer(IBuffer*) {}
bool CInstance::LoadFromBuffer(IBuffer*, bool) { return false; }
void CInstance::CopyFrom(CInstance*, bool) {}
