// Game options: both forms of OPTN, the reserved constants and the kept constant list.
#include <gtest/gtest.h>

#include "asset_fixture.h"

namespace {

using gamedata::GameDataWriter;
using gamedata::OptionsSpec;

class OptionsTest : public kvtest::AssetTest {
 protected:
  bool LoadOptions(const OptionsSpec& options, int version = 15) {
    GameDataWriter w;
    gamedata::HeaderSpec header;
    header.version = uint8_t(version);
    w.SetHeader(header);
    gamedata::WriteOptions(w, options);
    return LoadFile(w);
  }
};

uint32_t g_drawColour = 0;
int32_t g_sleepMargin = 0;

TEST_F(OptionsTest, FlagForm) {
  g_OptionsHooks.SetDrawColour = [](uint32_t c) { g_drawColour = c; };
  g_OptionsHooks.SetSleepMargin = [](int32_t m) { g_sleepMargin = m; };
  ASSERT_TRUE(LoadOptions({.flags = 0x14 | 1u << 23,
                           .windowColour = 0x0000FF,
                           .constants = {{"@@DrawColour", "0x0000FF"},
                                         {"VersionMajor", "2"},
                                         {"@@SleepMargin", "4"},
                                         {"speed", "12"}}},
                          4))
      << Log();
  g_OptionsHooks = OptionsHooks{};
  EXPECT_TRUE(g_Options.option[kOptionNewAudio]);
  EXPECT_TRUE(g_Options.option[kOptionShowCursor]);
  EXPECT_FALSE(g_Options.option[kOptionAltEnter]);
  EXPECT_FALSE(g_Options.option[kOptionFreezeUnfocused]);
  EXPECT_FALSE(g_Options.option[23]);  // format version 4 ignores option 23
  EXPECT_EQ(g_Options.windowColour, 0x0000FFu);
  EXPECT_EQ(g_drawColour, 255u);
  EXPECT_EQ(g_sleepMargin, 4);
  EXPECT_EQ(g_Options.versionMajor, 2);
  EXPECT_EQ(g_Options.constantNames, (std::vector<std::string>{"VersionMajor", "speed"}));
  EXPECT_EQ(g_Options.constantValues, (std::vector<std::string>{"2", "12"}));
}

TEST_F(OptionsTest, FlagFormOfAnotherVersionKeepsTheDefaults) {
  ASSERT_TRUE(LoadOptions({.formVersion = 3, .flags = 0})) << Log();
  EXPECT_TRUE(g_Options.option[kOptionShowCursor]);
  EXPECT_TRUE(g_Options.option[kOptionAltEnter]);
}

TEST_F(OptionsTest, OldForm) {
  std::vector<uint32_t> fields(35, 0);
  fields[9] = 1;
  fields[11] = 4;
  fields[12] = 1;
  fields[22] = 1;
  ASSERT_TRUE(LoadOptions({.flagForm = false,
                           .oldFields = fields,
                           .constants = {{"@@DrawColour", "1"}, {"@@SleepMargin", "2"}}}))
      << Log();
  EXPECT_TRUE(g_Options.option[kOptionSwitchDisplay]);
  EXPECT_EQ(g_Options.resolutionCode, 4);
  EXPECT_EQ(g_Options.refreshCode, 1);
  EXPECT_EQ(g_Options.depthCode, 0);
  EXPECT_TRUE(g_Options.option[kOptionFreezeUnfocused]);
  EXPECT_FALSE(g_Options.option[kOptionShowCursor]);
  EXPECT_TRUE(g_Options.constantNames.empty());
}

}  // namespace
