// Fuzz target of the saved virtual-key section: any bytes are checked and read without
// reading past them or past the table; the check and the read agree, and a table that
// was read is written and read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "data/buffer.h"
#include "io/virtual_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // An exact-size copy, so that any read past the data is caught.
  auto* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size > 0) memcpy(copy, data, size);
  IBuffer in;
  in.WrapMemory(copy, int32_t(size), buffer_fixed, 1, false);
  IO_AllocateVirtualKeys();
  const bool checked = IO_CheckVirtualKeys(&in);
  in.Seek(int64_t(0));
  const bool read = IO_ReadVirtualKeys(&in);
  if (checked != read) abort();
  if (g_VirtualButtonCount < 0 || g_VirtualButtonCount > kVirtualButtonSlots) abort();
  if (read) {
    const int32_t count = g_VirtualButtonCount;
    VirtualButton first[kVirtualButtonSlots];
    memcpy(first, g_VirtualButtons, sizeof first);
    IBuffer out(16, buffer_grow, 1);
    IO_WriteVirtualKeys(&out);
    out.Seek(int64_t(0));
    if (!IO_ReadVirtualKeys(&out) || g_VirtualButtonCount != count ||
        memcmp(first, g_VirtualButtons, sizeof(VirtualButton) * size_t(count)) != 0)
      abort();
  }
  IO_FreeVirtualKeys();
  in.Release();
  free(copy);
  return 0;
}
