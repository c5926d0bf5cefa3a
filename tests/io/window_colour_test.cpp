/*
 * Checks that the window colour is read back without its alpha byte, and that the options and
 * renderer hooks reach that same colour once the module is registered.
 */
#include <gtest/gtest.h>

#include "assets/options.h"
#include "gfx/gfx_hooks.h"
#include "io/game_window.h"
#include "io/io_module.h"

namespace {

TEST(WindowColourTest, KeptWithOpaqueAlphaAndReadAsTwentyFourBits) {
  EXPECT_EQ(Window_GetColour(), 0u);  // black at start
  Window_SetColour(0x12345678);
  EXPECT_EQ(Window_GetColour(), 0x345678u);
  Window_SetColour(0x00FF00);
  EXPECT_EQ(Window_GetColour(), 0x00FF00u);
}

TEST(WindowColourTest, TheOptionsChunkAndTheRendererReachItThroughTheirHooks) {
  const OptionsHooks savedOptions = g_OptionsHooks;
  const GfxHooks savedGfx = g_GfxHooks;
  g_OptionsHooks.SetWindowColour = nullptr;
  g_GfxHooks = GfxHooks{};
  // Both hook tables were emptied above, so hooks found below come from this call.
  Io_RegisterModule();
  ASSERT_NE(g_OptionsHooks.SetWindowColour, nullptr);
  g_OptionsHooks.SetWindowColour(0x0000FF);
  ASSERT_NE(g_GfxHooks.WindowColour, nullptr);
  // Unlike Window_GetColour, the renderer's hook returns the alpha, as 0xFF.
  EXPECT_EQ(g_GfxHooks.WindowColour(), 0xFF0000FFu);
  EXPECT_EQ(g_GfxHooks.GameWindow(), nullptr);  // no window made
  g_OptionsHooks = savedOptions;
  g_GfxHooks = savedGfx;
  Window_SetColour(0);
}

}  // namespace
