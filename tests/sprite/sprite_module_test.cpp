// Sprite_RegisterModule fills every slot and hook the sprites-and-images module owns.
#include <gtest/gtest.h>

#include "assets/background.h"
#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/font_table.h"
#include "assets/game_data_hooks.h"
#include "assets/game_header.h"
#include "assets/options.h"
#include "assets/path.h"
#include "assets/resource_builtins.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/sprite_table.h"
#include "assets/tags.h"
#include "core/builtin_signature.h"
#include "core/console.h"
#include "core/func_math.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/support.h"
#include "core/utf8.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_hooks.h"
#include "data/buffer_table.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/draw_state.h"
#include "gfx/embedded_images.h"
#include "gfx/gfx_hooks.h"
#include "gfx/pixel_readback.h"
#include "gfx/png_hook.h"
#include "gfx/primitives.h"
#include "gfx/quad_drawing.h"
#include "gfx/real_array.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_builtins.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "run/bbox.h"
#include "run/frame_hooks.h"
#include "run/instance_map.h"
#include "run/instance_record.h"
#include "run/instance_variables.h"
#include "run/misc_builtins.h"
#include "run/pass_hooks.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "sprite/bitmap.h"
#include "sprite/builtin_images.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/font.h"
#include "sprite/gif_encoder.h"
#include "sprite/graphics_builtins.h"
#include "sprite/graphics_pixels.h"
#include "sprite/image_decode.h"
#include "sprite/nineslice.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton_instance.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"
#include "sprite/surface_builtins.h"
#include "sprite/text.h"
#include "sprite/window_ops.h"
#include "support/module_slots_check.h"
#include "vm/function_registry.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

// The slots the module's registration fills, as its file lists them.
TEST(SpriteModuleTest, RegisteringFillsEverySlotTheModuleOwns) {
  // One call has to be enough: nothing else is registered here first, and the groups named after
  // other functions further down, such as SpriteTable_Register, FontTable_Register and
  // Gif_RegisterHooks, are expected to be filled through it. The slots are global function
  // pointers that other modules call through, so one left empty would otherwise show up only when
  // some distant feature, such as collision boxes, path drawing or the freeing of resources, came
  // to use it. The sprite fixtures rely on the same call before they use
  // g_ResourceFamilyHooks.Sprites.
  Sprite_RegisterModule();
  // The list is kept by hand, so a hook newly added to the registration goes unchecked until it is
  // entered here, and one moved to another module has to be taken out. Entries are grouped by the
  // function that fills them, with the module's own slots first. ResetDrawDefaults appears both
  // there and in the text group; the repeat does no harm, since the check is that a slot is
  // filled, not which function filled it or whether its value is the right one. Table hooks are
  // named by their element, as with InitAssetTable for sprites and for fonts.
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
      KV_MODULE_SLOT(g_OptionsHooks.SetSleepMargin),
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
      // SpriteTable_Register
      KV_MODULE_SLOT(g_GameDataHooks.InitAssetTable[kAssetSprites]),
      KV_MODULE_SLOT(g_GfxHooks.Sprite_InitTextures),
      KV_MODULE_SLOT(g_AssetHooks.SpriteFind),
      KV_MODULE_SLOT(g_AssetHooks.SpriteName),
      KV_MODULE_SLOT(g_ResourceFamilyHooks.Sprites),
      KV_MODULE_SLOT(g_ResourceCountHooks.sprites),
      KV_MODULE_SLOT(g_RunnerFreeSteps.Sprites),
      KV_MODULE_SLOT(g_InstanceSpriteHooks.facts),
      KV_MODULE_SLOT(g_BBoxHooks.spriteFacts),
      KV_MODULE_SLOT(g_BBoxHooks.precisePoint),
      KV_MODULE_SLOT(g_BBoxHooks.preciseRectangle),
      KV_MODULE_SLOT(g_BBoxHooks.preciseInstances),
      KV_MODULE_SLOT(g_BBoxHooks.preciseLine),
      KV_MODULE_SLOT(g_BBoxHooks.preciseEllipse),
      KV_MODULE_SLOT(g_PassHooks.SpriteExists),
      KV_MODULE_SLOT(g_FrameHooks.SpriteSpeed),
      KV_MODULE_SLOT(g_FrameHooks.SpriteFrameCount),
      // FontTable_Register
      KV_MODULE_SLOT(g_GameDataHooks.InitAssetTable[kAssetFonts]),
      KV_MODULE_SLOT(g_AssetHooks.FontFind),
      KV_MODULE_SLOT(g_AssetHooks.FontName),
      KV_MODULE_SLOT(g_ResourceFamilyHooks.Fonts),
      KV_MODULE_SLOT(g_ResourceCountHooks.fonts),
      KV_MODULE_SLOT(g_RunnerFreeSteps.Fonts),
      // Text_RegisterModule
      KV_MODULE_SLOT(g_GraphicsTextHooks.SetFont),
      KV_MODULE_SLOT(g_GraphicsTextHooks.GetFont),
      KV_MODULE_SLOT(g_GraphicsTextHooks.SetHAlign),
      KV_MODULE_SLOT(g_GraphicsTextHooks.GetHAlign),
      KV_MODULE_SLOT(g_GraphicsTextHooks.SetVAlign),
      KV_MODULE_SLOT(g_GraphicsTextHooks.GetVAlign),
      KV_MODULE_SLOT(g_FrameHooks.ResetDrawDefaults),
      KV_MODULE_SLOT(g_RunnerFreeSteps.TextDrawing),
      // SurfaceBuiltins_RegisterModule
      KV_MODULE_SLOT(g_GraphicsFamilies.SurfacesAndScreenSaving),
      KV_MODULE_SLOT(g_ResourceCountHooks.surfaces),
      KV_MODULE_SLOT(g_TextureRecordHooks.Surface_FreeAll),
      KV_MODULE_SLOT(g_GraphicsReadPixel),
      // SpriteTextFontTexture_RegisterModule
      KV_MODULE_SLOT(g_GraphicsFamilies.SpritesTextFontsTextures),
      // Gif_RegisterHooks
      KV_MODULE_SLOT(g_MiscHooks.gifOpen),
      KV_MODULE_SLOT(g_MiscHooks.gifAddSurface),
      KV_MODULE_SLOT(g_MiscHooks.gifSave),
      KV_MODULE_SLOT(g_MiscHooks.gifSaveBuffer),
      // SkeletonBuiltins_Register
      KV_MODULE_SLOT(g_GraphicsFamilies.SkeletalAnimation),
  });
}

}  // namespace
