// The write barrier for a value copied while the top of the collector's root stack names
// its holder (the value layer's copies): one call that reads the top itself.
#pragma once

class VXObjectBase;

// The same as GC_WriteBarrier(GC_PeekRoot(), stored).
void GC_WriteBarrierFromRoot(VXObjectBase* stored);
