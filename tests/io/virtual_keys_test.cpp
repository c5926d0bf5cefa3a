// Virtual keys: the hit test of the pointer snapshot into key and button states, the
// options file's sections, where shown keys are drawn, and the saved section.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/buffer_stream.h"
#include "data/buffer_table.h"
#include "data/ini_file.h"
#include "gfx/matrices.h"
#include "io/input.h"
#include "io/virtual_keys.h"
#include "room/frame_draw.h"
#include "vm/constants.h"

namespace {

constexpr int kVkLeft = 37, kVkRight = 39;

class VirtualKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_Reset();
    IO_AllocateVirtualKeys();
    Matrix_SetIdentity(g_FrameDraw.guiInverse);
  }
  void TearDown() override {
    IO_FreeVirtualKeys();
    IO_Reset();
    g_FrameDraw.guiInverse = Matrix44{};
  }
  static int Add(int x, int y, int w, int h, int key, int button = 0) {
    VirtualButton* b = IO_TakeVirtualButton();
    b->x = x;
    b->y = y;
    b->width = w;
    b->height = h;
    b->right = x + w;
    b->bottom = y + h;
    b->key = key;
    b->button = button;
    b->flags = kVirtualKeyInUse;
    return b->index;
  }
  // One input step: the flags of the last step cleared, the pointers given down.
  static void Step(std::initializer_list<std::pair<int, int>> down) {
    std::memset(g_IOState.pressed, 0, sizeof g_IOState.pressed);
    std::memset(g_IOState.released, 0, sizeof g_IOState.released);
    std::memset(g_IOState.down, 0, sizeof g_IOState.down);
    std::memset(g_IOState.mousePressed, 0, sizeof g_IOState.mousePressed);
    std::memset(g_IOState.mouseReleased, 0, sizeof g_IOState.mouseReleased);
    std::memset(g_IOState.mouseDown, 0, sizeof g_IOState.mouseDown);
    int i = 0;
    for (auto [x, y] : down) g_IOState.pointers[i++] = {kPointerDown, x, y, 0, 0};
    IO_UpdateVirtualButtons();
  }
  static std::string KeyState(int key) {
    return std::string(g_IOState.pressed[key] ? "P" : "") + (g_IOState.down[key] ? "D" : "") +
           (g_IOState.released[key] ? "R" : "");
  }
};

TEST_F(VirtualKeysTest, AClickInsideAKeyPressesThenHoldsThenReleasesIt) {
  Add(10, 10, 20, 20, kVkLeft);
  Step({{15, 15}});
  EXPECT_EQ(KeyState(kVkLeft), "P");
  EXPECT_EQ(g_IOState.pointers[0].state, 0);  // taken once
  Step({{29, 29}});
  EXPECT_EQ(KeyState(kVkLeft), "D");
  Step({{20, 12}});
  EXPECT_EQ(KeyState(kVkLeft), "D");
  Step({});
  EXPECT_EQ(KeyState(kVkLeft), "R");
  Step({});
  EXPECT_EQ(KeyState(kVkLeft), "");
  // The right and bottom edges are outside.
  Step({{30, 15}});
  EXPECT_EQ(KeyState(kVkLeft), "");
}

TEST_F(VirtualKeysTest, PointersAndOverlappingKeys) {
  Add(0, 0, 50, 50, kVkLeft);
  Add(40, 40, 50, 50, kVkRight);
  Add(200, 0, 10, 10, 0, 3);  // the middle mouse button
  // Two pointers in one key: one press; a pointer in both keys drives both.
  Step({{5, 5}, {10, 10}});
  EXPECT_EQ(KeyState(kVkLeft), "P");
  EXPECT_EQ(KeyState(kVkRight), "");
  Step({{45, 45}});
  EXPECT_EQ(KeyState(kVkLeft), "D");
  EXPECT_EQ(KeyState(kVkRight), "P");
  Step({{205, 5}});
  EXPECT_EQ(g_IOState.mousePressed[0][2], 1);
  EXPECT_EQ(KeyState(kVkLeft), "R");
  EXPECT_EQ(KeyState(kVkRight), "R");
}

TEST_F(VirtualKeysTest, PointersAreMappedIntoTheGuiAndSlotsFromThirtyTwoNeverTrigger) {
  for (int i = 0; i < 39; ++i) Add(1000, 1000, 1, 1, 0);
  const int slot = Add(0, 0, 100, 100, kVkLeft);
  ASSERT_EQ(slot, 39);  // handle 40
  g_VirtualButtons[slot].flags |= kVirtualKeyShown;
  Step({{5, 5}});
  EXPECT_EQ(KeyState(kVkLeft), "");
  // A window twice the GUI's size: (300, 300) in the window is (150, 150) in the GUI.
  IO_DeleteAllVirtualKeys();
  Add(140, 140, 20, 20, kVkRight);
  g_FrameDraw.guiInverse.m[0] = g_FrameDraw.guiInverse.m[5] = 0.5f;
  Step({{300, 300}});
  EXPECT_EQ(KeyState(kVkRight), "P");
}

TEST_F(VirtualKeysTest, KeyAndButtonTextsOfTheOptionsFile) {
  Code_Constant_RegisterBuiltins();
  IniFile ini;
  ini.LoadFromString(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=5\nTEXTURE=pad.png\n"
      "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=1\nV=2\nKEY=VK_LEFT\n"
      "[IO_BUTTON_1]\nKEY=A\n"
      "[IO_BUTTON_2]\nKEY=\n"
      "[IO_BUTTON_3]\nKEY=MB_LEFT\nBUTTON=MB_LEFT\n"
      "[IO_BUTTON_4]\nKEY=VK_NO_SUCH_KEY\nBUTTON=VK_LEFT\n");
  IO_LoadVirtualButtons(&ini);
  const VirtualButton* b = g_VirtualButtons;
  EXPECT_EQ(b[0].key, kVkLeft);
  EXPECT_EQ(b[0].right, 40);
  EXPECT_EQ(b[0].bottom, 60);
  EXPECT_EQ(b[0].u, 1);
  EXPECT_EQ(b[0].flags, kVirtualKeyInUse);
  EXPECT_EQ(b[1].key, 65);
  EXPECT_EQ(b[2].key, 0);
  EXPECT_EQ(b[3].key, 0);
  EXPECT_EQ(b[3].button, 1);
  EXPECT_EQ(b[4].key, 0);
  EXPECT_EQ(b[4].button, 0);
  EXPECT_EQ(b[5].flags, 0);
  // The file's reader trims its values; a text that still starts with white space names
  // no key.
  EXPECT_EQ(IO_VirtualKeyFromText(" x"), 0);
  EXPECT_EQ(IO_VirtualKeyFromText("vk_left"), 'v');
  EXPECT_EQ(IO_VirtualKeyFromText("VK_left"), kVkLeft);
  Code_Constant_FreeAll();
}

// The options file is read before IO_Init makes the slots: its buttons and texture
// wait for them, and IO_Init's own reset does not lose them.
TEST_F(VirtualKeysTest, OptionsReadBeforeTheSlotsExistTakeEffectWhenTheyAreMade) {
  IO_FreeVirtualKeys();
  IniFile ini;
  ini.LoadFromString(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\nTEXTURE=pad.png\n"
      "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nKEY=A\n"
      "[IO_BUTTON_1]\nX=50\nW=5\nH=5\nKEY=B\n");
  IO_LoadVirtualButtons(&ini);
  EXPECT_EQ(g_VirtualButtons, nullptr);
  IO_AllocateVirtualKeys();
  ASSERT_NE(g_VirtualButtons, nullptr);
  EXPECT_EQ(g_VirtualButtons[0].key, 'A');
  EXPECT_EQ(g_VirtualButtons[0].bottom, 60);
  EXPECT_EQ(g_VirtualButtons[0].index, 0);
  EXPECT_EQ(g_VirtualButtons[1].key, 'B');
  EXPECT_EQ(g_VirtualButtons[1].index, 1);
  EXPECT_EQ(g_VirtualButtons[2].flags, 0);
  ASSERT_NE(IO_VirtualButtonTexture(), nullptr);
  EXPECT_STREQ(IO_VirtualButtonTexture(), "pad.png");
  Step({{15, 25}});
  EXPECT_EQ(KeyState('A'), "P");
  // Placed once: slots made again later start empty.
  IO_AllocateVirtualKeys();
  EXPECT_EQ(g_VirtualButtons[0].flags, 0);
}

// A count far past the slots reads no more sections than there are slots, with or
// without the table.
TEST_F(VirtualKeysTest, AButtonCountPastTheSlotsIsClampedToThem) {
  IniFile ini;
  ini.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2147483647\n[IO_BUTTON_0]\nKEY=A\n");
  auto inUse = [] {
    int n = 0;
    for (int i = 0; i < g_VirtualButtonCount; ++i) n += g_VirtualButtons[i].flags != 0;
    return n;
  };
  IO_LoadVirtualButtons(&ini);
  EXPECT_EQ(inUse(), kVirtualButtonSlots);
  EXPECT_EQ(g_VirtualButtons[0].key, 'A');
  IO_FreeVirtualKeys();
  IO_LoadVirtualButtons(&ini);
  IO_AllocateVirtualKeys();
  EXPECT_EQ(inUse(), kVirtualButtonSlots);
  IniFile negative;
  negative.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=-5\n");
  IO_AllocateVirtualKeys();
  IO_LoadVirtualButtons(&negative);
  EXPECT_EQ(inUse(), 0);
}

TEST_F(VirtualKeysTest, AShownKeyWithTheGuiSizeUnsetIsScaledIntoTheDrawnArea) {
  VirtualButton b{};
  b.x = 100;
  b.y = 50;
  b.right = 200;
  b.bottom = 150;
  // A 400 x 300 client with the drawn area 20 in from each side: the GUI is the client.
  float c[12];
  IO_VirtualButtonCorners(b, 400, 300, 20, 10, 400, 300, c);
  const float left = 20 + 100.0f / 400 * 360, right = 20 + 200.0f / 400 * 360;
  const float top = 10 + 50.0f / 300 * 280, bottom = 10 + 150.0f / 300 * 280;
  const float want[12] = {left,  top,    right, top,    right, bottom,
                          right, bottom, left,  bottom, left,  top};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(c[i], want[i]) << i;
}

class VirtualKeySaveTest : public VirtualKeysTest {
 protected:
  void SetUp() override {
    VirtualKeysTest::SetUp();
    id_ = Buffer_Create(64, buffer_grow, 1);
    buffer_ = Buffer_Get(id_);
  }
  void TearDown() override {
    Buffer_Free(id_);
    VirtualKeysTest::TearDown();
  }
  void Rewind() { buffer_->Seek(buffer_seek_start, 0); }
  // A section by hand: mark, count, then `slots` slots whose x is their number.
  void WriteSection(int32_t mark, int32_t count, int32_t slots) {
    BufferValueWriter w(buffer_);
    w.S32(mark);
    w.S32(count);
    for (int32_t i = 0; i < slots; ++i) {
      RValue word(1.0);
      buffer_->Write(buffer_s16, &word);
      word = RValue(double(i));
      buffer_->Write(buffer_s16, &word);
      for (int32_t f = 0; f < 10; ++f) w.S32(f == 0 ? i : 0);
    }
  }
  int32_t id_ = -1;
  IBuffer* buffer_ = nullptr;
};

TEST_F(VirtualKeySaveTest, ATableComesBackAsItWasSaved) {
  Add(1, 2, 3, 4, kVkLeft);
  const int second = Add(5, 6, 7, 8, 0, 2);
  g_VirtualButtons[second].flags |= kVirtualKeyShown;
  IO_WriteVirtualKeys(buffer_);
  const VirtualButton saved[2] = {g_VirtualButtons[0], g_VirtualButtons[1]};
  IO_DeleteAllVirtualKeys();
  Rewind();
  ASSERT_TRUE(IO_CheckVirtualKeys(buffer_));
  EXPECT_EQ(buffer_->cursor, 8 + 128 * 44);
  Rewind();
  ASSERT_TRUE(IO_ReadVirtualKeys(buffer_));
  EXPECT_EQ(g_VirtualButtonCount, 128);
  EXPECT_EQ(std::memcmp(&g_VirtualButtons[0], &saved[0], sizeof saved), 0);
  EXPECT_EQ(g_VirtualButtons[2].flags, 0);
}

TEST_F(VirtualKeySaveTest, DamagedSectionsChangeNothing) {
  struct Case {
    const char* what;
    int32_t mark, count, slots;
  };
  const Case cases[] = {{"another mark", 851, 0, 0},
                        {"a negative count", 852, -1, 0},
                        {"a count past the data", 852, 3, 2}};
  for (const Case& c : cases) {
    IO_AllocateVirtualKeys();
    Add(1, 1, 1, 1, kVkLeft);
    buffer_->Seek(buffer_seek_start, 0);
    buffer_->Resize(0);
    WriteSection(c.mark, c.count, c.slots);
    Rewind();
    EXPECT_FALSE(IO_CheckVirtualKeys(buffer_)) << c.what;
    Rewind();
    EXPECT_FALSE(IO_ReadVirtualKeys(buffer_)) << c.what;
    EXPECT_EQ(g_VirtualButtons[0].key, kVkLeft) << c.what;
    EXPECT_EQ(g_VirtualButtonCount, 128) << c.what;
  }
}

TEST_F(VirtualKeySaveTest, ALongerSavedTableIsReadWholeAndKeepsTheFirstSlots) {
  WriteSection(852, 200, 200);
  BufferValueWriter(buffer_).S32(12345);  // what follows the section
  Rewind();
  ASSERT_TRUE(IO_ReadVirtualKeys(buffer_));
  EXPECT_EQ(g_VirtualButtonCount, 128);
  EXPECT_EQ(g_VirtualButtons[127].x, 127);
  EXPECT_EQ(BufferValueReader(buffer_).S32(), 12345);
}

}  // namespace
