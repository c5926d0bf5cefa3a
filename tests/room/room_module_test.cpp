// Room_RegisterModule fills every slot and hook the room module owns.
#include <gtest/gtest.h>

#include "assets/background.h"
#include "assets/game_data_hooks.h"
#include "assets/room.h"
#include "assets/room_steps.h"
#include "assets/room_table.h"
#include "core/hook.h"
#include "gfx/gfx_hooks.h"
#include "gfx/quad_drawing.h"
#include "gfx/surfaces.h"
#include "gfx/view_mapping_hooks.h"
#include "room/camera.h"
#include "room/debug_overlay.h"
#include "room/frame_draw.h"
#include "room/layer_builtins.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "room/room_module.h"
#include "run/frame_hooks.h"
#include "run/game_save.h"
#include "run/global_variables.h"
#include "run/instance_commands.h"
#include "run/instance_lists.h"
#include "run/instance_variables.h"
#include "run/pass_hooks.h"
#include "run/runner_slots.h"
#include "sprite/surface_builtins.h"
#include "support/module_slots_check.h"
#include "vm/gc.h"
#include "vm/instance.h"

namespace {

// The slots the module's registration fills, as its file lists them.
TEST(RoomModuleTest, RegisteringFillsEverySlotTheModuleOwns) {
  // Registration has to run before the list below is read, because the check looks at the global
  // slots as they stand at that moment. The test uses no fixture and puts nothing back afterwards,
  // so hooks registered here stay in place for tests that run later in the same process. A test
  // that depends on an empty slot therefore has to clear it itself and can't count on running
  // before this one.
  Room_RegisterModule();
  // The list is kept by hand, and the check covers just the slots named in it. When the module
  // starts to fill another slot, add an entry here, or a later change could drop that registration
  // unnoticed; when a slot moves to another module, take its entry out. Tables such as
  // g_FrameHooks and g_RoomHooks come up in several places because layers, cameras, frame drawing
  // and the debug overlay each supply some of their members. The test shows that the slots are
  // filled, not that the functions in them behave correctly; that is left to tests such as the
  // tile built-in ones.
  kvtest::ExpectSlotsFilled({
      KV_MODULE_SLOT(g_RunnerFreeSteps.Rooms),
      KV_MODULE_SLOT(g_RoomHooks.BuildLayers),
      KV_MODULE_SLOT(g_RoomHooks.DestroyLayers),
      KV_MODULE_SLOT(g_RoomHooks.CopyLayers),
      KV_MODULE_SLOT(g_RoomHooks.AddInstanceToLayers),
      KV_MODULE_SLOT(g_RoomHooks.AddInstanceToElementLayer),
      KV_MODULE_SLOT(g_RoomHooks.RemoveInstanceFromLayers),
      KV_MODULE_SLOT(g_RoomHooks.UpdateInstanceActivation),
      KV_MODULE_SLOT(g_RoomHooks.WriteLayers),
      KV_MODULE_SLOT(g_RoomHooks.ReadLayer),
      KV_MODULE_SLOT(g_RoomHooks.StepLayers),
      KV_MODULE_SLOT(g_FrameHooks.LayersClearRuntime),
      KV_MODULE_SLOT(g_FrameHooks.LayersBuildRuntime),
      KV_MODULE_SLOT(g_FrameHooks.LayersOnDepthChanged),
      KV_MODULE_SLOT(g_FrameHooks.InstanceLayerName),
      KV_MODULE_SLOT(g_FrameHooks.PutOnNamedLayer),
      KV_MODULE_SLOT(g_FrameHooks.RemoveInstanceElement),
      KV_MODULE_SLOT(g_FrameHooks.TakeOffLayerKeepId),
      KV_MODULE_SLOT(g_InstanceVariableHooks.findLayer),
      KV_MODULE_SLOT(g_InstanceVariableHooks.addToLayer),
      KV_MODULE_SLOT(g_InstanceCommandHooks.layerExists),
      KV_MODULE_SLOT(g_InstanceCommandHooks.layerFindByName),
      KV_MODULE_SLOT(g_InstanceCommandHooks.createOnLayer),
      KV_MODULE_SLOT(g_GameSaveHooks.CheckLayerRecord),
      KV_MODULE_SLOT(g_KVLRegistrars.Layers),
      KV_MODULE_SLOT(g_FrameHooks.DrawRoom),
      KV_MODULE_SLOT(g_FrameHooks.SizeWindowForRoom),
      KV_MODULE_SLOT(g_FrameHooks.CameraBeginRoom),
      KV_MODULE_SLOT(g_FrameHooks.RemoveRoomCameras),
      KV_MODULE_SLOT(g_FrameHooks.MarkCameraPersistent),
      KV_MODULE_SLOT(g_RoomHooks.CreateCameraFromView),
      KV_MODULE_SLOT(g_RoomHooks.DuplicateCamera),
      KV_MODULE_SLOT(g_GameDataHooks.ResetCameras),
      KV_MODULE_SLOT(g_RoomViewCamerasRead),
      KV_MODULE_SLOT(g_RoomClearCameraRoomMark),
      KV_MODULE_SLOT(g_GameSaveHooks.WriteCameras),
      KV_MODULE_SLOT(g_GameSaveHooks.CheckCameras),
      KV_MODULE_SLOT(g_GameSaveHooks.ReadCameras),
      KV_MODULE_SLOT(g_GameSaveHooks.ResizeWindowForRoom),
      KV_MODULE_SLOT(g_PassHooks.CameraViewCorners),
      KV_MODULE_SLOT(g_RunnerSlots.Camera_RegisterFunctions),
      KV_MODULE_SLOT(g_SurfaceViewHooks.CameraActive),
      KV_MODULE_SLOT(g_SurfaceViewHooks.GetActiveCamera),
      KV_MODULE_SLOT(g_SurfaceViewHooks.RestoreActiveCamera),
      KV_MODULE_SLOT(g_SurfaceViewHooks.SetupView),
      KV_MODULE_SLOT(g_SurfaceViewHooks.SetupViewWithDefaultCamera),
      KV_MODULE_SLOT(g_SurfaceViewHooks.DrawingGUI),
      KV_MODULE_SLOT(g_SurfaceViewHooks.SetupGUIView),
      KV_MODULE_SLOT(g_QuadDrawingHooks.ActiveCameraIsPerspective),
      KV_MODULE_SLOT(g_ScreenSaveHooks.AppSurfaceRect),
      KV_MODULE_SLOT(g_CameraMatrixHooks.ViewProjection),
      KV_MODULE_SLOT(g_CameraMatrixHooks.InverseViewProjection),
      KV_MODULE_SLOT(g_GfxHooks.DebugOverlay_Init),
      KV_MODULE_SLOT(g_GfxHooks.DebugOverlay_Draw),
      KV_MODULE_SLOT(g_GfxHooks.DebugOverlay_Free),
      KV_MODULE_SLOT(g_GfxHooks.DebugTiming_Reset),
      KV_MODULE_SLOT(g_FrameHooks.MarkerOpen),
      KV_MODULE_SLOT(g_FrameHooks.MarkerClose),
      KV_MODULE_SLOT(g_GlobalVariableHooks.MeasuredFrameRate),
      KV_MODULE_SLOT(g_RunnerFreeSteps.DebugOverlay),
      KV_MODULE_SLOT(g_DebugOverlayHooks.LeftReleased),
  });
}

}  // namespace
