/*
 * Supplies weak empty virtual-key services, which strong definitions elsewhere override at link
 * time.
 */
#include "io/later_services.h"

#define KV_LATER __attribute__((weak))

KV_LATER void IO_AllocateVirtualKeys() {}
KV_LATER void IO_FreeVirtualKeys() {}
KV_LATER void IO_UpdateVirtualButtons() {}
