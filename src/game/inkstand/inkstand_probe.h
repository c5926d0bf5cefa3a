// A seam for tests: when set, the element's draw reports the text it was made from and the
// position it is drawn at, once per draw call. The product leaves it null.
#pragma once

using InkstandDrawProbe = void (*)(const char* text, double x, double y);
extern InkstandDrawProbe g_InkstandDrawProbe;

inline void InkstandProbe_Drawn(const char* text, double x, double y) {
  if (g_InkstandDrawProbe) g_InkstandDrawProbe(text, x, y);
}
