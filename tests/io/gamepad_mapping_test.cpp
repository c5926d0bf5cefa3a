// The gamepad mapping database: line and value grammar, the text form, text splitting,
// look-ups by product GUID and the order of the start-up sources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "io/gamepad_device.h"
#include "io/gamepad_mapping.h"
#include "platform_fixture.h"

namespace kvtest {
namespace {

using ::testing::HasSubstr;

// Parses gamepad mapping lines, single values and whole texts, and checks the entries, their text
// form, the look-up by GUID and the order in which start-up sources load. ParseLine returns a
// loose entry that the caller deletes or hands to GamepadMapping_Add; parsed texts and files go
// straight into the global database. New entries go to its head, so GamepadMapping_First shows
// what was loaded last, and a look-up meets later lines first. Since the database is shared, the
// fixture empties it around each test.
std::string Text(const GamepadMapping* m) {
  char* t = GamepadMapping_ToString(m);
  std::string s = t;
  VXFree(t);
  return s;
}

// Gives -1 for an unknown key. Callers index the slots with the result unchecked, so they must
// pass a key from the table.
int SlotOf(const char* key) {
  for (int i = 0; i < kGamepadMappingSlots; ++i)
    if (std::strcmp(kGamepadMappingKeys[i], key) == 0) return i;
  return -1;
}

class GamepadMappingTest : public ::testing::Test {
 protected:
  void SetUp() override { GamepadMapping_FreeAll(); }
  void TearDown() override { GamepadMapping_FreeAll(); }
  ConsoleLines lines_;
};

TEST_F(GamepadMappingTest, LineGrammar) {
  EXPECT_EQ(GamepadMapping_ParseLine("only,one"), nullptr);

  GamepadMapping* m = GamepadMapping_ParseLine("a:b0,b:b1,x:b2");
  ASSERT_NE(m, nullptr);
  // The first two fields are taken as GUID and name whatever they look like, so "a:b0" binds
  // nothing here. A line needs more than these two fields.
  EXPECT_STREQ(m->guid, "a:b0");
  EXPECT_STREQ(m->name, "b:b1");
  EXPECT_EQ(m->slots[SlotOf("x")].kind, kMappingButton);
  EXPECT_EQ(m->slots[SlotOf("x")].index, 2);
  // Without a platform field the entry gets the platform of this build.
  EXPECT_EQ(m->platform, kGamepadMappingPlatform);
  EXPECT_FALSE(m->inDatabase);
  delete m;

  // A field without a colon ends the parsing, but the entry and the slots read before it are kept.
  m = GamepadMapping_ParseLine("g,n,a:b0,junk,b:b1,");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->slots[SlotOf("a")].kind, kMappingButton);
  EXPECT_EQ(m->slots[SlotOf("b")].kind, kMappingNone);  // after a field without a colon
  delete m;

  struct PlatformCase {
    const char* field;
    int32_t platform;
  };
  // An unknown platform name gives 0, the same as Windows, and not the build's platform that a
  // missing field gives.
  for (const PlatformCase& c : std::vector<PlatformCase>{{"platform:Windows", 0},
                                                         {"platform:windows", 0},
                                                         {"platform:Mac OS X", 1},
                                                         {"platform:Linux", 6},
                                                         {"platform:android", 4},
                                                         {"platform:Amiga", 0}}) {
    m = GamepadMapping_ParseLine((std::string("g,n,") + c.field + ",").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->platform, c.platform) << c.field;
    delete m;
  }
}

// A leading sign and a trailing tilde are accepted but leave no trace in kind or index. A hat
// value holds index and mask around the dot, so "h10.4" is hat 10 with mask 4; for buttons and
// axes the mask is -1.
TEST_F(GamepadMappingTest, ValueGrammar) {
  struct Case {
    const char* value;
    int32_t kind, index, mask;
  };
  const std::vector<Case> cases = {
      {"+a2", kMappingAxis, 2, -1},    {"-a2", kMappingAxis, 2, -1}, {"a2~", kMappingAxis, 2, -1},
      {"b13", kMappingButton, 13, -1}, {"h0.4", kMappingHat, 0, 4},  {"h0.12", kMappingHat, 0, 12},
      {"h10.4", kMappingHat, 10, 4},
  };
  for (const Case& c : cases) {
    GamepadMappingSlot slot;
    EXPECT_TRUE(GamepadMapping_ParseValue(c.value, &slot)) << c.value;
    EXPECT_EQ(slot.kind, c.kind) << c.value;
    EXPECT_EQ(slot.index, c.index) << c.value;
    EXPECT_EQ(slot.hatMask, c.mask) << c.value;
  }
  for (const char* bad : {"x3", "b", "h1", "h1.", ""}) {
    GamepadMappingSlot slot;
    // Preset values show that a failed parse leaves the slot's index as it was.
    slot.kind = kMappingButton;
    slot.index = 9;
    // Cleared for each value, since the whole captured text is compared with a single message.
    lines_.Clear();
    EXPECT_FALSE(GamepadMapping_ParseValue(bad, &slot)) << bad;
    EXPECT_EQ(slot.index, 9) << bad;
    EXPECT_EQ(lines_.text(), std::string("Unable to parse gamepad mapping value - ") + bad);
  }
}

TEST_F(GamepadMappingTest, TheBuiltInLinesAndTheTextForm) {
  const int32_t added = GamepadMapping_ParseText(kGamepadBuiltinMappings,
                                                 int32_t(std::strlen(kGamepadBuiltinMappings)));
  EXPECT_EQ(added, 47);
  EXPECT_STREQ(GamepadMapping_First()->name, "Nintendo Switch Pro Controller");
  const GamepadMapping* acme = nullptr;
  for (const GamepadMapping* e = GamepadMapping_First(); e; e = e->next)
    if (std::strcmp(e->name, "Acme") == 0) acme = e;
  ASSERT_NE(acme, nullptr);
  // The text form puts the platform straight after the name, then just the slots that are bound,
  // and ends with a comma.
  EXPECT_EQ(Text(acme),
            "8f0e1200000000000000504944564944,Acme,platform:Windows,a:b0,b:b1,x:b2,y:b3,"
            "leftshoulder:b4,rightshoulder:b6,lefttrigger:b5,righttrigger:b7,start:b9,"
            "leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
            "leftx:a0,lefty:a1,rightx:a3,righty:a2,back:b8,");
  // Windows lines: listed, never found for this platform's devices.
  const uint8_t acmeGuid[16] = {0x8f, 0x0e, 0x12, 0,    0,    0,    0,    0,
                                0,    0,    0x50, 0x49, 0x44, 0x56, 0x49, 0x44};
  EXPECT_EQ(GamepadMapping_Find(acmeGuid), nullptr);
}

TEST_F(GamepadMappingTest, TextSplittingAndLookUp) {
  const std::string text =
      "# a comment\r\n"
      "000102030405060708090a0b0c0d0e0f,First,a:b0,platform:Linux,\r\n\r\n"
      "nothing here\n"
      "000102030405060708090a0b0c0d0e0f,Second,a:b1,platform:Linux,\n"
      "000102030405060708090a0b0c0d0e0f,Elsewhere,a:b2,platform:Mac OS X,";
  // Three of the lines become entries: the comment, the blank line and the one without commas do
  // not count. Both line endings work, and the last line needs none.
  EXPECT_EQ(GamepadMapping_ParseText(text.data(), int32_t(text.size())), 3);
  EXPECT_THAT(lines_.text(), HasSubstr("Unable to parse mapping string - nothing here\n"));
  uint8_t guid[16];
  // Bytes 0 to 15 are the binary form of the hex GUID in the text.
  for (int i = 0; i < 16; ++i) guid[i] = uint8_t(i);
  const GamepadMapping* found = GamepadMapping_Find(guid);
  ASSERT_NE(found, nullptr);
  // "Elsewhere" is later still, but it is skipped because its platform is another one.
  EXPECT_STREQ(found->name, "Second");  // the later line of the same GUID and platform

  // A device bound now finds the entry; one added later serves only devices bound after.
  GamepadDevice device(16, 4);
  device.SetGUID(guid);
  EXPECT_STREQ(device.guidText, "000102030405060708090a0b0c0d0e0f");
  // The same pointer, not a copy: the device refers to the database's entry, so that entry must
  // outlive its use by the device.
  ASSERT_EQ(device.mapping, found);
  GamepadMapping_Add(
      GamepadMapping_ParseLine("000102030405060708090a0b0c0d0e0f,Third,a:b3,platform:linux,"));
  // The look-up is done in SetGUID, and adding an entry neither replaces nor frees the older one
  // with the same GUID.
  EXPECT_EQ(device.mapping, found);
  GamepadDevice later(16, 4);
  later.SetGUID(guid);
  EXPECT_STREQ(later.mapping->name, "Third");

  // A line of the device's own stays with the device.
  device.SetMapping("x,Own,b:b5,");
  ASSERT_NE(device.mapping, nullptr);
  EXPECT_FALSE(device.mapping->inDatabase);
  char* own = device.GetMappingString();
  // The line named no platform, so the text shows the default one. The returned string is the
  // caller's to release with VXFree.
  EXPECT_STREQ(own, "x,Own,platform:linux,b:b5,");
  VXFree(own);
  device.SetMapping("no commas");
  // A line that can't be parsed leaves the device with no mapping, not with the previous one.
  EXPECT_EQ(device.mapping, nullptr);
}

TEST_F(GamepadMappingTest, StartUpSourcesInTheirOrder) {
  const char* savedVariable = std::getenv("SDL_GAMECONTROLLERCONFIG");
  // Copied at once, because changing the environment below may invalidate the pointer from getenv.
  const std::string keep = savedVariable ? savedVariable : "";
  // A value set by the user would otherwise load as well and take the head of the list.
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  {
    ScratchAreas areas;
    GamepadMapping_LoadStartupSources();
    EXPECT_STREQ(GamepadMapping_First()->name, "Nintendo Switch Pro Controller");
    GamepadMapping_FreeAll();

    WriteFile(areas.BundleFile("gamecontrollerdb.txt"), "b,FromBundle,a:b0,\nb,BundleLast,a:b1,\n");
    GamepadMapping_LoadStartupSources();
    // The bundle file is read after the built-in lines, so its last line is at the head.
    EXPECT_STREQ(GamepadMapping_First()->name, "BundleLast");
    GamepadMapping_FreeAll();

    // A file in the save area hides the bundle's.
    WriteFile(areas.SaveFile("gamecontrollerdb.txt"), "s,FromSave,a:b0,\n");
    // One entry, not three: the two lines of the bundle's file are not read as well.
    EXPECT_EQ(GamepadMapping_LoadFile("gamecontrollerdb.txt"), 1);
    EXPECT_STREQ(GamepadMapping_First()->name, "FromSave");
    GamepadMapping_FreeAll();

    setenv("SDL_GAMECONTROLLERCONFIG", "e,FromEnvironment,a:b0,platform:Linux,", 1);
    GamepadMapping_LoadStartupSources();
    // Both files still exist here, so the variable at the head shows that it is loaded after them.
    EXPECT_STREQ(GamepadMapping_First()->name, "FromEnvironment");
    EXPECT_TRUE(GamepadMapping_First()->inDatabase);
    EXPECT_EQ(GamepadMapping_LoadFile("missing.txt"), 0);
  }
  // The old pointer is tested for null but not read; the value comes from the copy. A variable
  // that was not set is removed again rather than left empty.
  if (savedVariable)
    setenv("SDL_GAMECONTROLLERCONFIG", keep.c_str(), 1);
  else
    unsetenv("SDL_GAMECONTROLLERCONFIG");
}

}  // namespace
}  // namespace kvtest
