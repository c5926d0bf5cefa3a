// The first visible frame end to end: the executable runs the first-frame scene under
// SDL's offscreen driver, object 0's byte code saves the screen at its third step and
// ends the game, and every pixel of the saved PNG is checked against the scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "first_frame_check.h"
#include "gamedata/first_frame.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "vm/interp_asm.h"

namespace {

using gamedata::CodeUse;

// The use of each call's function operand (the word after the call instruction) and of
// the string operand of each push.s, found in assembled code.
struct Operands {
  std::vector<uint32_t> calls;
  std::vector<uint32_t> strings;
};
Operands FindOperands(const std::vector<uint8_t>& code) {
  Operands out;
  for (uint32_t at = 0; at + 8 <= code.size(); at += 4) {
    uint32_t w;
    std::memcpy(&w, &code[at], 4);
    if ((w >> 24) == 0xD9 && ((w >> 16) & 0xF) == 2) out.calls.push_back(at + 4);
    if ((w >> 24) == 0xC0 && ((w >> 16) & 0xF) == 6) out.strings.push_back(at + 4);
  }
  return out;
}

// The scene with object 0's create event making a list and its step event adding to it
// and, at the third step, saving the screen and ending the game.
void WriteSceneWithSteps(const std::string& path) {
  gamedata::GameDataWriter w;
  kvtest::Assembler as;
  const std::vector<uint8_t> create = as.Assemble(
      "call.i 0 0\n"  // ds_list_create()
      "popz.v\n"
      "exit.i\n");
  std::vector<uint8_t> step = as.Assemble(
      "push.d 1\nconv.d.v\npush.d 0\nconv.d.v\n"
      "call.i 0 2\n"  // ds_list_add(0, 1)
      "popz.v\n"
      "push.d 0\nconv.d.v\n"
      "call.i 0 1\n"  // ds_list_size(0)
      "push.d 3\n"
      "set.d.v eq\n"
      "bf done\n"
      "push.s \"frame.png\"\nconv.s.v\n"
      "call.i 0 1\n"  // screen_save("frame.png")
      "popz.v\n"
      "push.d 0\nconv.d.v\n"
      "call.i 0 1\n"  // game_end(0)
      "popz.v\n"
      "done:\n"
      "exit.i\n");
  const Operands c = FindOperands(create), s = FindOperands(step);
  ASSERT_EQ(c.calls.size(), 1u);
  ASSERT_EQ(s.calls.size(), 4u);
  ASSERT_EQ(s.strings.size(), 1u);
  const uint32_t text = w.AddString("frame.png");
  std::memcpy(&step[s.strings[0]], &text, 4);
  const int createCode = w.AddCodeEntry({.name = "kvl_Object_obj_quad_Create_0", .code = create});
  const int stepCode = w.AddCodeEntry({.name = "kvl_Object_obj_quad_Step_0", .code = step});
  w.AddFunction({.name = "ds_list_create", .uses = {{createCode, c.calls[0]}}});
  w.AddFunction({.name = "ds_list_add", .uses = {{stepCode, s.calls[0]}}});
  w.AddFunction({.name = "ds_list_size", .uses = {{stepCode, s.calls[1]}}});
  w.AddFunction({.name = "screen_save", .uses = {{stepCode, s.calls[2]}}});
  w.AddFunction({.name = "game_end", .uses = {{stepCode, s.calls[3]}}});
  gamedata::WriteFirstFrameScene(w, {.objectEvents = {{.type = 0, .sub = 0, .code = createCode},
                                                      {.type = 3, .sub = 0, .code = stepCode}}});
  const std::vector<uint8_t> bytes = w.Build();
  kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string FindFile(const std::string& root, const std::string& name) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) return it->path().string();
  return "";
}

TEST(FirstFrame, TheSceneIsDrawnAndSavedExactly) {
  kvtest::TempDir dir;
  const std::string game = dir.File("scene.win");
  const std::string log = dir.File("out.txt");
  WriteSceneWithSteps(game);
  if (HasFatalFailure()) return;
  const pid_t pid =
      kvtest::Spawn({KV_PHILTRONE, "-game", game, "-noaudio"},
                    {"SDL_VIDEODRIVER=offscreen", "XDG_DATA_HOME=" + dir.File("save")}, log);
  ASSERT_GT(pid, 0);
  int status = 0;
  const bool ended = kvtest::WaitFor(pid, 20, &status);
  if (!ended) kvtest::Stop(pid);
  const std::string out = kvtest::ReadFile(log);
  ASSERT_TRUE(ended) << "still running after 20 s\n" << out;
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("DirectX11: Using"), std::string::npos) << out;

  const std::string png = FindFile(dir.File("save"), "frame.png");
  ASSERT_FALSE(png.empty()) << out;
  EXPECT_EQ(kvtest::CheckFirstFramePixels(png, 0, 0), "OK");
}

}  // namespace
