// The input layer: pending messages turned into one stable picture per step, the keyboard
// string, the clearing operations, and recording and playback of each step.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "io/input.h"
#include "run/command_line.h"
#include "run/runner_state.h"

namespace {

// The letters' character codes serve as key codes, 65 and 66. They are unsigned to match what
// IO_GetKeyboardKey and IO_GetLastKey return.
constexpr uint32_t kA = 'A', kB = 'B';

// The input state is global, so it is reset both before and after a test. Most tests follow one
// pattern: send messages, call IO_Update, then read the state, because key checks change only at
// the update.
class InputTest : public ::testing::Test {
 protected:
  // The first update takes the game's state as the pending one: done here, so that each
  // test's messages count.
  void SetUp() override {
    IO_Reset();
    IO_Update();
  }
  void TearDown() override {
    // RecordTest leaves the flags and the allocated file name set, so both are undone here for the
    // tests that follow. The pointer is cleared after the free so that nothing reaches the
    // released block through it.
    IO_Reset();
    g_InputRecording = g_InputPlayback = false;
    KV_FREE(g_InputRecordFile);
    g_InputRecordFile = nullptr;
  }
  // One char32_t makes one character message, so a code point beyond 0xFFFF arrives whole and not
  // as a surrogate pair.
  static void Type(const std::u32string& text) {
    for (char32_t c : text) IO_CharInput(uint32_t(c));
  }
};

TEST_F(InputTest, CurrentKeyFallsBackToTheKeyStillHeld) {
  IO_KeyDown(kA, false);
  IO_Update();
  EXPECT_EQ(IO_GetKeyboardKey(), kA);
  IO_KeyDown(kB, false);
  IO_Update();
  EXPECT_EQ(IO_GetKeyboardKey(), kB);
  // B was pressed last, but A is still down. The current key therefore goes back to A, while the
  // last key stays B.
  IO_KeyUp(kB);
  IO_Update();
  EXPECT_EQ(IO_GetKeyboardKey(), kA);
  EXPECT_EQ(IO_GetLastKey(), kB);
  IO_KeyUp(kA);
  IO_Update();
  EXPECT_EQ(IO_GetKeyboardKey(), 0u);
}

// The rows are successive steps of one session, not separate cases. "auto-repeat" needs the key
// that "press" put down, and "after" needs the tap before it, so their order matters.
TEST_F(InputTest, PressedAndReleasedArePulsesOfOneStep) {
  struct Step {
    const char* what;
    void (*messages)();
    bool keyDown, keyPressed, keyReleased, buttonDown, buttonPressed, buttonReleased;
  };
  // Key and button differ in the tap row. A key that goes down and up within one step reads both
  // pressed and released, but the button reads released without pressed. In neither case is
  // anything down once the step is taken.
  const Step steps[] = {
      {"press", [] { IO_KeyDown(kA, false), IO_MouseDown(1, 5, 5); }, true, true, false, true, true,
       false},
      {"auto-repeat", [] { IO_KeyDown(kA, true); }, true, false, false, true, false, false},
      {"nothing", [] {}, true, false, false, true, false, false},
      {"release", [] { IO_KeyUp(kA), IO_MouseUp(1, 5, 5); }, false, false, true, false, false,
       true},
      {"tap inside one step",
       [] { IO_KeyDown(kA, false), IO_KeyUp(kA), IO_MouseDown(1, 5, 5), IO_MouseUp(1, 5, 5); },
       false, true, true, false, false, true},
      {"after", [] {}, false, false, false, false, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.messages();
    IO_Update();
    EXPECT_EQ(IO_IsKeyDown(kA), s.keyDown);
    EXPECT_EQ(IO_IsKeyPressed(kA), s.keyPressed);
    EXPECT_EQ(IO_IsKeyReleased(kA), s.keyReleased);
    EXPECT_EQ(IO_MouseButtonDown(1, 0), s.buttonDown);
    EXPECT_EQ(IO_MouseButtonPressed(1, 0), s.buttonPressed);
    EXPECT_EQ(IO_MouseButtonReleased(1, 0), s.buttonReleased);
  }
}

TEST_F(InputTest, ReleasingAnyButtonClearsTheHeldButton) {
  IO_MouseDown(1, 0, 0);
  IO_MouseDown(2, 0, 0);
  IO_Update();
  EXPECT_EQ(IO_GetMouseButton(0), 2);
  // The held button is not worked out from the buttons still down, unlike the current key.
  // Releasing 1 sets it to 0 although 2 stays down, and the last button remains 2.
  IO_MouseUp(1, 0, 0);
  IO_Update();
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  EXPECT_TRUE(IO_MouseButtonDown(2, 0));
  EXPECT_EQ(IO_GetLastMouseButton(0), 2);
}

TEST_F(InputTest, TheLeftButtonWritesTheWindowSidePointerRecord) {
  // The start of the raw state block is read as a pointer record. No IO_Update follows, because
  // the mouse messages write this record at once.
  const PointerRecord* window = reinterpret_cast<const PointerRecord*>(g_InputStateBlock);
  IO_MouseDown(1, 12, 34);
  EXPECT_EQ(window->state, kPointerDown);
  EXPECT_EQ(window->x, 12);
  EXPECT_EQ(window->y, 34);
  IO_MouseDown(2, 50, 60);  // only the left button is a pointer
  EXPECT_EQ(window->x, 12);
  // A release ends the down state and also moves the pointer. The 13 read from g_IOState below is
  // the release position, not the 12 of the press.
  IO_MouseUp(1, 13, 35);
  EXPECT_EQ(window->state, 0);
  // This call carries the window-side block over into g_IOState, where the game side reads the
  // pointers.
  IO_SetInputState(g_InputStateBlock, kInputStateWords);
  EXPECT_EQ(g_IOState.pointers[0].x, 13);
}

TEST_F(InputTest, OutOfRangeKeysButtonsAndDevicesReadFalseAndSetNothing) {
  IO_KeyDown(300, false);
  IO_MouseDown(4, 0, 0);
  IO_Update();
  EXPECT_FALSE(IO_IsKeyDown(300));
  EXPECT_FALSE(IO_IsKeyDown(-1));
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  // Buttons run from 1 to 3 and devices from 0 to 9, so the pairs step just past either end:
  // button 0 and 4, device 10 and -1.
  struct Case {
    int button, device;
  } cases[] = {{0, 0}, {4, 0}, {1, 10}, {1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " " << c.device);
    IO_SetMouseButton(c.button, c.device);
    EXPECT_FALSE(IO_MouseButtonDown(c.button, c.device));
    EXPECT_FALSE(IO_MouseButtonPressed(c.button, c.device));
    EXPECT_FALSE(IO_MouseButtonReleased(c.button, c.device));
  }
  EXPECT_EQ(IO_GetMouseButton(10), 0);
  EXPECT_FALSE(IO_IsWheelUp(10));
  EXPECT_EQ(IO_GetMouseButton(0), 0);
}

TEST_F(InputTest, SettersLastOnlyUntilTheNextUpdate) {
  // With no key message pending, the next update works the current key out afresh and gives 0.
  IO_SetKeyboardKey(kB);
  EXPECT_EQ(IO_GetKeyboardKey(), kB);
  IO_Update();
  EXPECT_EQ(IO_GetKeyboardKey(), 0u);

  IO_KeyDown(kA, false);
  IO_Update();
  // A is still held here, yet after the update the current key is 0 and not A. Setting the last
  // key also stops the fallback to a held key.
  IO_SetLastKey(kB);
  EXPECT_EQ(IO_GetLastKey(), kB);
  IO_Update();
  EXPECT_EQ(IO_GetLastKey(), kB);
  EXPECT_EQ(IO_GetKeyboardKey(), 0u);  // until a key is pressed again

  // The signed byte is sign-extended to 32 bits: -2 is 0xFE as a byte and reads back as
  // 0xFFFFFFFE, not 0xFE.
  IO_SetLastChar(int8_t(-2));
  EXPECT_EQ(IO_GetLastChar(), 0xFFFFFFFEu);
}

TEST_F(InputTest, KeyMapTranslatesKeyMessages) {
  // The first argument is the key that arrives and the second the key that is stored. A key beyond
  // the map, such as 400, maps to itself.
  IO_SetKeyMap(kA, kB);
  IO_KeyDown(kA, false);
  IO_Update();
  EXPECT_TRUE(IO_IsKeyDown(kB));
  EXPECT_FALSE(IO_IsKeyDown(kA));
  EXPECT_EQ(IO_MapKey(400), 400u);
  IO_ResetKeyMap();
  EXPECT_EQ(IO_MapKey(kA), kA);
}

TEST_F(InputTest, KeyboardStringFromCharacters) {
  // The last character is noted even when the string drops it: the escape reads 27 and a backspace
  // 8, though neither ends up in the text. Code point 0x1F600 is one last character but four UTF-8
  // bytes in the string.
  struct Case {
    const char* what;
    std::u32string typed;
    std::string string;
    uint32_t lastChar;
  } cases[] = {
      {"letters", U"abc", "abc", 'c'},
      {"backspace removes", U"ab\b", "a", 8},
      {"backspace on empty", U"\b", "", 8},
      {"control characters dropped", U"a\t\r\x1b", "a", 27},
      {"delete is kept", U"a\x7f", "a\x7f", 127},
      {"outside the basic plane", U"x\U0001F600", "x\xF0\x9F\x98\x80", 0x1F600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the clear, the text of one case would be the start of the next one's string.
    IO_Clear();
    Type(c.typed);
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), c.string);
    EXPECT_EQ(IO_GetLastChar(), c.lastChar);
  }
}

TEST_F(InputTest, TheThousandTwentyFourthCharacterRestartsTheString) {
  // 1022 letters and the "b" make 1023 characters, the most that typing can build up. The next one
  // starts the string again with the newest character kept, hence "bc" and not "c".
  Type(std::u32string(1022, U'a') + U"b");
  IO_Update();
  EXPECT_EQ(strlen(IO_GetKeyboardString()), 1023u);
  Type(U"c");
  IO_Update();
  EXPECT_EQ(std::string(IO_GetKeyboardString()), "bc");
}

TEST_F(InputTest, SettingTheStringKeepsAtMostTheCapacityAndSurvivesTheUpdate) {
  // A set string may hold 1024 characters, one more than typing reaches. It reads back at once,
  // and the update must not replace it with the pending string.
  IO_SetKeyboardString(std::string(2000, 'z').c_str());
  EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'z'));
  IO_Update();
  EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'z'));

  // Every element four bytes long: nothing is cut.
  std::string wide;
  // The capacity counts code points and not bytes, so 1024 of these give 4096 bytes and all of
  // them fit.
  for (int i = 0; i < 1024; ++i) wide += "\xF0\x9F\x98\x80";
  IO_SetKeyboardString(wide.c_str());
  EXPECT_EQ(std::string(IO_GetKeyboardString()), wide);

  IO_SetKeyboardString("\xF0\x9F\x98\x80");
  IO_Update();
  EXPECT_EQ(std::string(IO_GetKeyboardString()), "\xF0\x9F\x98\x80");
  IO_SetKeyboardString(nullptr);
  EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
}

TEST_F(InputTest, ClearingLeavesOtherDevicesAlone) {
  IO_KeyDown(kA, false);
  IO_MouseDown(1, 0, 0);
  IO_WheelUp();
  Type(U"hi");
  IO_Update();
  // Device 3 is set directly in the state. The first index is the device and the second the button
  // less one, so this is button 1 of device 3.
  g_IOState.mouseDown[3][0] = 1;
  IO_Clear();
  EXPECT_FALSE(IO_IsKeyDown(kA));
  EXPECT_FALSE(IO_MouseButtonDown(1, 0));
  EXPECT_FALSE(IO_IsWheelUp(0));
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  EXPECT_TRUE(IO_MouseButtonDown(1, 3));
  IO_Update();  // nothing pending comes back
  EXPECT_FALSE(IO_IsKeyDown(kA));
  EXPECT_FALSE(IO_MouseButtonDown(1, 0));

  IO_KeyDown(kA, false);
  IO_KeyDown(kB, false);
  IO_Update();
  // Clearing one key has to reach the pending state too, or the update below would bring A back. B
  // shows that the other keys are untouched.
  IO_ClearKey(kA);
  IO_Update();
  EXPECT_FALSE(IO_IsKeyDown(kA));
  EXPECT_TRUE(IO_IsKeyDown(kB));
  IO_ClearMouseButton(1, 3);
  EXPECT_FALSE(IO_MouseButtonDown(1, 3));
}

TEST_F(InputTest, TheRecordHoldsTheFieldsInTheFileOrder) {
  // A different value goes into each field set here, so two fields written in swapped places would
  // show up.
  InputState s{};
  s.lastChar = 0x11;
  s.keyboardString[0] = 0x22;
  s.lastKey = 0x33;
  s.currentKey = 0x44;
  s.down[1] = 0x55;
  s.lastButton[0] = 0x66;
  s.wheelDown[9] = 0x77;
  s.cursorX = 0x88;
  s.mouseY = 0x99;
  std::vector<uint8_t> bytes(kInputRecordSize);
  IO_EncodeRecord(s, bytes.data());
  // The string takes offsets 4 to 4103, that is 1025 elements of four bytes: the capacity and a
  // terminator. The low byte comes first, and fields are packed without padding, as cursorX at
  // 5070 is not a multiple of four.
  struct Case {
    size_t offset;
    uint8_t value;
  } cases[] = {{0, 0x11},    {4, 0x22},    {4104, 0x33}, {4108, 0x44}, {4113, 0x55},
               {4880, 0x66}, {5069, 0x77}, {5070, 0x88}, {5082, 0x99}};
  for (const Case& c : cases) EXPECT_EQ(bytes[c.offset], c.value) << c.offset;
  InputState back{};
  IO_DecodeRecord(bytes.data(), &back);
  EXPECT_EQ(back.lastKey, 0x33u);
  // The count was left at zero in the encoded state, so decoding finds it by looking for the
  // terminator.
  EXPECT_EQ(back.keyboardStringCount, 1);
  EXPECT_EQ(back.mouseY, 0x99);
}

TEST_F(InputTest, ADamagedRecordStillGivesAValidBoundedString) {
  std::vector<uint8_t> bytes(kInputRecordSize, 0xFF);  // no terminator anywhere
  // A lone surrogate, the first value past the last code point 0x10FFFF, and one valid letter.
  // They go to offset 4, where the string starts.
  const uint32_t odd[] = {0xD800, 0x110000, 'k'};
  memcpy(bytes.data() + 4, odd, sizeof odd);
  IO_DecodeRecord(bytes.data(), &g_IOState);
  EXPECT_EQ(g_IOState.keyboardStringCount, kKeyboardStringCapacity);
  const std::string s = IO_GetKeyboardString();
  EXPECT_EQ(s.substr(0, 7), "\xEF\xBF\xBD\xEF\xBF\xBDk");
  // An invalid element becomes U+FFFD, three bytes long. The first three elements take 3 + 3 + 1 =
  // 7 bytes and the other 1021 take 3063, so the string has 3070 bytes.
  EXPECT_EQ(s.size(), 7 + size_t(kKeyboardStringCapacity - 3) * 3);
}

class RecordTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // The process id in the name keeps test processes that run side by side from sharing a file.
    path_ = (std::filesystem::temp_directory_path() /
             ("kv_input_record_" + std::to_string(getpid()) + ".bin"))
                .string();
  }
  void TearDown() override {
    InputTest::TearDown();
    std::filesystem::remove(path_);
  }
  void Use(bool playback) {
    // The mode flags and the file name must be in place before IO_Init, which acts on them.
    IO_Reset();
    g_InputRecording = !playback;
    g_InputPlayback = playback;
    CmdLine_SetString(&g_InputRecordFile, path_.c_str());
    IO_Init();
    IO_Update();  // the first step takes the game's state: recorded empty, played back empty
  }
  std::string path_;
};

TEST_F(RecordTest, PlaybackRepeatsTheRecordedStepsThenHoldsStill) {
  Use(false);
  ASSERT_TRUE(IO_IsRecording());
  IO_KeyDown(kA, false);
  IO_Update();
  IO_KeyUp(kA);
  IO_CharInput('q');
  IO_SetPendingMousePosition(40, 50);
  IO_Update();
  IO_Shutdown();
  // Three updates make three records: the one inside Use and the two above. Shutting down first
  // ends the recording before the file is measured.
  EXPECT_EQ(std::filesystem::file_size(path_), size_t(3 * kInputRecordSize));

  Use(true);
  ASSERT_TRUE(IO_IsPlayingBack());
  IO_KeyDown(kB, false);  // live input is not read while playing back
  IO_Update();
  EXPECT_TRUE(IO_IsKeyPressed(kA));
  EXPECT_FALSE(IO_IsKeyDown(kB));
  IO_Update();
  EXPECT_TRUE(IO_IsKeyReleased(kA));
  EXPECT_STREQ(IO_GetKeyboardString(), "q");
  int32_t x, y;
  IO_MousePosition(0, &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 50);
  IO_Update();  // the end of the file: nothing changes any more
  EXPECT_FALSE(IO_IsKeyReleased(kA));
  EXPECT_STREQ(IO_GetKeyboardString(), "q");
  EXPECT_FALSE(IO_IsKeyDown(kB));
}

TEST_F(RecordTest, AFileEndingInsideARecordStopsPlaybackThere) {
  Use(false);
  IO_KeyDown(kA, false);
  IO_Update();
  IO_KeyUp(kA);
  IO_Update();
  IO_Shutdown();
  // Two whole records and 100 bytes of the third remain. Use takes the first, the next update the
  // second with A down, and the one after that meets the cut.
  std::filesystem::resize_file(path_, 2 * kInputRecordSize + 100);
  Use(true);
  IO_Update();
  EXPECT_TRUE(IO_IsKeyDown(kA));
  testing::internal::CaptureStderr();
  IO_Update();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ends inside a step record"), std::string::npos) << err;
  EXPECT_TRUE(IO_IsKeyDown(kA));  // the partial step is not applied
  EXPECT_EQ(IO_RecordFile(), nullptr);
}

TEST_F(RecordTest, AFileThatCannotBeOpenedIsReportedAndNothingIsRead) {
  // Replacing the path before Use makes the open fail. TearDown then removes a path that does not
  // exist, which std::filesystem::remove answers with false and no exception.
  path_ = "/nonexistent-dir/input.bin";
  // The capture has to begin before Use, since the message is written while Use runs.
  testing::internal::CaptureStderr();
  Use(true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/nonexistent-dir/input.bin"), std::string::npos);
  EXPECT_EQ(IO_RecordFile(), nullptr);
  IO_Update();
  EXPECT_FALSE(IO_IsKeyDown(kA));
}

}  // namespace
