#include "gfx/d3d_device.h"

bool GR_D3D_Init(PlatformWindow*, int, int, uint32_t) { return false; }
bool GR_D3D_InitDevice(PlatformWindow*, int, int, uint32_t) { return true; }
void GR_D3D_CreateDevice() {}
void GR_D3D_CreateSwapChain(PlatformWindow*, int, int, uint32_t) {}
void GR_D3D_HandleDeviceLost() {}
bool GR_D3D_ResetDisplay() { return true; }
bool GR_D3D_ApplyWindowMode() { return true; }
void GR_D3D_ApplyPendingWindowSize() {}
void GR_SetRenderSize(int, int) {}
void GR_GetRenderSize(int*, int*) {}
void GR_D3D_CheckHResult(GpuResult, const char*, const char*, int) {}
void GR_D3D_Release() {}
void GR_D3D_Shutdown() {}
void GR_D3D_SetMSAALevel(int) {}
void GR_D3D_SetVSync(bool) {}
bool GR_D3D_ShadersSupported() { return true; }
void GR_Display_AfterInit() {}
void GR_Display_BeforeModal() {}
uint32_t GR_D3D_GetScreenPixel(int, int) { return 0; }
int32_t GR_D3D_GetMultisampleMask() { return 0; }
