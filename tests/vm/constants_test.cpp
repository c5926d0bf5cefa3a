/*
 * Checks the table of named constants: filling it, finding entries by name or index, and turning
 * away names that can't be used. The table, the runner hooks and the message box hook are global,
 * so the fixture resets them around each test, and a test has no constants until it registers
 * some. Code_Constant_Find gives a pointer to the stored value or null, while
 * Code_Constant_GetValue fills the caller's RValue and lets an asset name win over a constant.
 * Rejections are observed through the message box hook, which collects the text in g_messages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "core/support_dialogs.h"
#include "vm/constants.h"
#include "vm/runner_hooks.h"

namespace {

std::vector<std::string> g_messages;
int RecordMessage(const char*, const char* text) {
  g_messages.push_back(text);
  return 1;
}

class ConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Code_Constant_FreeAll();
    g_RunnerHooks = RunnerHooks{};
    g_messages.clear();
    Support_MessageBoxHook = RecordMessage;
  }
  void TearDown() override {
    Code_Constant_FreeAll();
    g_RunnerHooks = RunnerHooks{};
    Support_MessageBoxHook = nullptr;
  }
};

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. The explicit null
// check then keeps the lines below from dereferencing a failed lookup, and -12345 matches no value
// expected here, so the caller's comparison fails as well.
double Real(const RValue* v) {
  EXPECT_NE(v, nullptr);
  if (!v) return -12345;
  EXPECT_EQ(v->Kind(), KIND_NUMBER);
  return v->val;
}

TEST_F(ConstantsTest, BuiltinsByNameAndByIndex) {
  Code_Constant_RegisterBuiltins();
  struct Case {
    const char* name;
    double value;
  } cases[] = {
      {"self", -1},
      {"noone", -4},
      {"local", -7},
      {"pr_trianglefan", 6},
      {"c_orange", 4235519},
      {"bm_inv_dest_colour", 10},
      {"mb_middle", 3},
      {"vk_f12", 123},
      {"vk_numpad9", 105},
      {"gp_axisrv", 32788},
      {"ev_joystick2_button8", 43},
      {"ev_user15", 25},
      {"ev_outside_view7", 47},
      {"ev_global_gesture_rotate_end", 76},
      {"ev_gesture_flick", 5},
      {"cr_size_nesw", -6},
      {"os_tvos", 20},
      {"phy_joint_angle", 8},
      {"ugc_match_ControllerBindings", 11},
      {"ugc_filetype_community", 0},
      {"ugc_filetype_microtrans", 1},
      {"ugc_match_Items", 0},
      {"ugc_match_Items_Mtx", 1},
      {"ugc_match_Items_ReadyToUse", 2},
      {"buffer_text", 13},
      {"buffer_seek_end", 2},
      {"ev_gui", 64},
  };
  for (const Case& c : cases) EXPECT_EQ(Real(Code_Constant_Find(c.name)), c.value) << c.name;
  // Registered only under the British spelling.
  EXPECT_EQ(Code_Constant_Find("bm_inv_dest_color"), nullptr);
  EXPECT_EQ(Code_Constant_Find("cr_size_none"), nullptr);
  // pi is single precision widened.
  EXPECT_EQ(Real(Code_Constant_Find("pi")), 3.1415927410125732);
  // Order of registration: the first entries are the instance keywords.
  EXPECT_STREQ(Code_Constant_GetName(0), "self");
  EXPECT_STREQ(Code_Constant_GetName(8), "pi");
  EXPECT_STREQ(Code_Constant_GetName(Code_Constant_GetCount() - 1), "buffer_seek_end");
  // Valid indexes run from 0 to count - 1; the count itself and -1 both give null.
  EXPECT_EQ(Code_Constant_GetName(Code_Constant_GetCount()), nullptr);
  EXPECT_EQ(Code_Constant_GetValueAt(-1), nullptr);
}

TEST_F(ConstantsTest, DuplicatesAreKeptAndTheLaterWins) {
  Code_Constant_RegisterBuiltins();
  int monos = 0;
  int lastMono = -1;
  for (int i = 0; i < Code_Constant_GetCount(); ++i) {
    if (std::strcmp(Code_Constant_GetName(i), "audio_mono") == 0) {
      ++monos;
      lastMono = i;
    }
  }
  EXPECT_EQ(monos, 2);
  // Compares addresses rather than numbers, which shows that the later entry is found even if both
  // hold the same value.
  EXPECT_EQ(Code_Constant_Find("audio_mono"), Code_Constant_GetValueAt(lastMono));
  Code_Constant_AddReal("c_red", 7);
  EXPECT_EQ(Real(Code_Constant_Find("c_red")), 7);
}

TEST_F(ConstantsTest, FindIgnoresCaseAndGetValueDoesNot) {
  Code_Constant_RegisterBuiltins();
  EXPECT_EQ(Real(Code_Constant_Find("C_RED")), 255);
  EXPECT_EQ(Real(Code_Constant_Find("VK_ENTER")), 13);
  RValue value;
  EXPECT_FALSE(Code_Constant_GetValue("C_RED", &value));
  // A failed lookup still writes its output: the RValue becomes the number -1.
  EXPECT_EQ(Real(&value), -1);
  EXPECT_TRUE(Code_Constant_GetValue("c_red", &value));
  EXPECT_EQ(Real(&value), 255);
}

TEST_F(ConstantsTest, AssetNamesComeBeforeConstants) {
  Code_Constant_AddReal("o_player", 99);
  // The hook answers 4 for o_player, so the asset index hides the constant 99 stored under the
  // same name.
  g_RunnerHooks.Asset_FindByName = [](const char* name) {
    return std::strcmp(name, "o_player") == 0 ? 4 : -1;
  };
  RValue value;
  EXPECT_TRUE(Code_Constant_GetValue("o_player", &value));
  EXPECT_EQ(Real(&value), 4);
}

TEST_F(ConstantsTest, StringConstantsHoldTheirOwnReference) {
  RValue text("hello");
  Code_Constant_Add("greeting", &text);
  // Reassigning the source must not reach the table, where the entry still reads "hello".
  text = "changed";
  RValue value;
  ASSERT_TRUE(Code_Constant_GetValue("greeting", &value));
  EXPECT_STREQ(RValue_GetString(&value), "hello");
}

TEST_F(ConstantsTest, DeclaredNamesAreTrimmedAndValidated) {
  EXPECT_TRUE(Code_Constant_AddName("  \tMY_CONST_1\r\n"));
  EXPECT_EQ(Real(Code_Constant_Find("MY_CONST_1")), 0);
  for (const char* bad : {"1abc", "two words", "   ", ""}) {
    g_messages.clear();
    EXPECT_FALSE(Code_Constant_AddName(bad)) << bad;
    ASSERT_EQ(g_messages.size(), 1u);
  }
  g_messages.clear();
  Code_Constant_AddName("two words");
  EXPECT_EQ(g_messages[0], "Constant name two words  is not valid.");
  // Only MY_CONST_1 was stored; the five rejected calls added no entry.
  EXPECT_EQ(Code_Constant_GetCount(), 1);
}

TEST_F(ConstantsTest, PrepareStopsAtTheFirstInvalidName) {
  // Static, so the lambda below can read it without a capture. The name at index 1 starts with a
  // digit and ends the preparation: opt_a is already stored and stays, opt_c is not reached.
  static const char* const kNames[] = {"opt_a", "9bad", "opt_c"};
  g_RunnerHooks.Options_GetConstantCount = [] { return 3; };
  g_RunnerHooks.Options_GetConstantName = [](int i) { return kNames[i]; };
  EXPECT_FALSE(Code_Constant_Prepare());
  EXPECT_NE(Code_Constant_Find("opt_a"), nullptr);
  EXPECT_EQ(Code_Constant_Find("opt_c"), nullptr);
  g_RunnerHooks.Options_GetConstantCount = [] { return 0; };
  EXPECT_TRUE(Code_Constant_Prepare());
}

TEST_F(ConstantsTest, TrimCopyKeepsUtf8BytesAndStripsAsciiBlanks) {
  char* out = nullptr;
  // Bytes above 0x7F are negative where char is signed, so a trim that strips everything up to a
  // space would eat them. The blanks inside the text stay.
  String_TrimCopy(&out, " \t\xD0\x9F\xD1\x80 name \xC3\xA9\r\n");
  EXPECT_STREQ(out, "\xD0\x9F\xD1\x80 name \xC3\xA9");
  String_TrimCopy(&out, nullptr);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
