// The GPU device, its immediate context and the window's swap chain: start-up, resizing,
// window modes, display resets, device loss, shutdown and the report of failed calls.
#pragma once
#include <cstdint>

#include "platform/gpu/gpu_types.h"

class PlatformWindow;

bool GR_D3D_Init(PlatformWindow* window, int width, int height, uint32_t flags);
bool GR_D3D_InitDevice(PlatformWindow* window, int width, int height, uint32_t flags);
void GR_D3D_CreateDevice();
void GR_D3D_CreateSwapChain(PlatformWindow* window, int width, int height, uint32_t flags);
void GR_D3D_HandleDeviceLost();
bool GR_D3D_ResetDisplay();
bool GR_D3D_ApplyWindowMode();
void GR_D3D_ApplyPendingWindowSize();
void GR_SetRenderSize(int width, int height);
void GR_GetRenderSize(int* width, int* height);
// Reports a failed call once per call site; later failures there go to the debug console.
void GR_D3D_CheckHResult(GpuResult result, const char* call, const char* file, int line);
#define GR_D3D_CHECK(result, call) GR_D3D_CheckHResult((result), (call), __FILE__, __LINE__)
void GR_D3D_Release();
void GR_D3D_Shutdown();
void GR_D3D_SetMSAALevel(int samples);
void GR_D3D_SetVSync(bool on);
bool GR_D3D_ShadersSupported();
void GR_Display_AfterInit();
void GR_Display_BeforeModal();
uint32_t GR_D3D_GetScreenPixel(int x, int y);

// The multisample support mask (the display_aa variable).
int32_t GR_D3D_GetMultisampleMask();

// Options of the device the renderer makes (tests ask for driver error reports).
struct GpuDeviceOptions;
void GR_D3D_SetDeviceOptions(const GpuDeviceOptions& options);
// Reports so far of failed calls shown in a message box (once per call site) and logged.
int GR_D3D_ReportedFailureCount();
