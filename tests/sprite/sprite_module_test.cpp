// Sprite_RegisterModule fills every slot and hook the sprites-and-images module owns.
#include <gtest/gtest.h>

#include "assets/background.h"
#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/font_table.h"
#include "assets/game_data_hooks.h"
#include "assets/options.h"
#include "assets/path.h"
#include "assets/resource_builtins.h"
#include "assets/sprite_table.h"
#include "core/hook.h"
#include "gfx/draw_state.h"
#include "gfx/embedded_images.h"
#include "gfx/png_hook.h"
#include "gfx/primitives.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_builtins.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "run/bbox.h"
#include "run/frame_hooks.h"
#include "run/instance_record.h"
#include "run/instance_variables.h"
#include "run/runner_slots.h"
#include "sprite/bitmap.h"
#include "sprite/builtin_images.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/graphics_builtins.h"
#include "sprite/image_decode.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton_instance.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"
#include "sprite/surface_builtins.h"
#include "sprite/text.h"
#include "support/module_slots_check.h"
#include "vm/instance.h"

namespace {

// The slots the module's registration fills, as its file lists them.
TEST(SpriteModuleTest, RegisteringFillsEverySlotTheModuleOwns) {
  Sprite_RegisterModule();
  kvtest::ExpectSlotsFilled({
      KV_MODULE_SLOT(g_GfxDecodePng),
      KV_MODULE_SLOT(g_GfxFreePng),
      KV_MODULE_SLOT(g_GfxReadPngHeader),
      KV_MODULE_SLOT(g_GfxIsBuiltInImage),
      KV_MODULE_SLOT(g_RunnerSlots.RegisterBuiltinImages),
      KV_MODULE_SLOT(g_KVLRegistrars.Graphic),
      KV_MODULE_SLOT(g_KVLRegistrars.VertexBuffers),
      KV_MODULE_SLOT(g_KVLRegistrars.VertexFormats),
      KV_MODULE_SLOT(g_RunnerSlots.SetCirclePrecision),
      KV_MODULE_SLOT(g_RunnerSlots.VertexBuffers_SetReleaseMode),
      KV_MODULE_SLOT(g_RunnerFreeSteps.VertexFormats),
      KV_MODULE_SLOT(g_FrameHooks.SetDefaultDrawAlpha),
      KV_MODULE_SLOT(g_FrameHooks.ResetDrawDefaults),
      KV_MODULE_SLOT(g_OptionsHooks.SetDrawColour),
      KV_MODULE_SLOT(g_PathDrawLineStrip),
      KV_MODULE_SLOT(g_PathDrawDepth),
      KV_MODULE_SLOT(g_PathDrawColour),
      KV_MODULE_SLOT(g_InstanceSpriteHooks.newSkeleton),
      KV_MODULE_SLOT(g_InstanceSpriteHooks.skeletonFrameCount),
      KV_MODULE_SLOT(g_InstanceSpriteHooks.skeletonFrame),
      KV_MODULE_SLOT(g_InstanceSpriteHooks.setSkeletonFrame),
      KV_MODULE_SLOT(g_BBoxHooks.skeletonBox),
      KV_MODULE_SLOT(g_BBoxHooks.skeletonPoint),
      KV_MODULE_SLOT(g_BBoxHooks.skeletonRectangle),
      KV_MODULE_SLOT(g_BBoxHooks.skeletonEllipse),
      KV_MODULE_SLOT(g_BBoxHooks.skeletonLine),
      KV_MODULE_SLOT(g_BBoxHooks.skeletonSprite),
      KV_MODULE_SLOT(g_BBoxHooks.skeletonSkeleton),
      KV_MODULE_SLOT(Instance_Hooks.destroySkeleton),
      KV_MODULE_SLOT(g_InstanceRecordHooks.copySkeleton),
      KV_MODULE_SLOT(g_RunnerSlots.Spine_ErrorCount),
      KV_MODULE_SLOT(g_RunnerSlots.Spine_LastError),
      KV_MODULE_SLOT(g_TextureGroupHooks.AtlasPageCount),
      KV_MODULE_SLOT(g_TextureGroupHooks.AtlasPageTexture),
      KV_MODULE_SLOT(g_GameDataHooks.GR_Texture_CreateFromImage),
      KV_MODULE_SLOT(g_GameDataHooks.Texture_SetExtraWord),
      KV_MODULE_SLOT(g_GameDataHooks.TextureGroups_RemapTextureIds),
      KV_MODULE_SLOT(g_GameDataHooks.TexturePages_Forget),
      KV_MODULE_SLOT(g_GameDataHooks.TexturePage_Register),
      KV_MODULE_SLOT(g_TexturePageEntryTexture),
      KV_MODULE_SLOT(g_BackgroundHooks.CreateTextureFromBitmap),
      KV_MODULE_SLOT(g_BackgroundHooks.FreeTexture),
      KV_MODULE_SLOT(g_BackgroundHooks.PrefetchTexture),
      KV_MODULE_SLOT(g_BackgroundHooks.DrawGeneral),
      KV_MODULE_SLOT(g_BackgroundHooks.DrawPart),
      KV_MODULE_SLOT(g_BackgroundHooks.DrawTiled),
      KV_MODULE_SLOT(g_RunnerFreeSteps.Textures),
      KV_MODULE_SLOT(g_RunnerFreeSteps.Backgrounds),
      KV_MODULE_SLOT(g_ResourceFamilyHooks.Textures),
      KV_MODULE_SLOT(g_ResourceSupportHooks.TextureGroupName),
      KV_MODULE_SLOT(g_ResourceSupportHooks.TextureDebugLevel),
  });
}

}  // namespace
