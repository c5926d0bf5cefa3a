// Names of events, keys and sub-events.
#include <gtest/gtest.h>

#include <string>

#include "assets/object.h"
#include "run/event_names.h"

namespace {

// Each test runs a table of numbers through the naming functions and compares the text character
// for character. EventType builds a sentence from the event's type and number, and for keys and
// mouse events the sub-event's name forms the middle of it: type 5 with 65 gives "Keyboard Event
// for A-key Key". It writes into one shared buffer, so its result has to be used or copied before
// the next call. The other tests cover the sub-event names on their own, mostly at the ends of
// each range and in the gaps.
TEST(EventNames, EventTypeTexts) {
  // Type 7 is split by its number: 62 and 64 are worded as async events, 64 even without a name of
  // its own, while 10 and 59 stay other events. For draw events the number leaves no trace in the
  // text.
  const std::pair<std::pair<int, int>, const char*> cases[] = {
      {{0, 0}, "Create Event"},
      {{1, 0}, "Destroy Event"},
      {{2, 3}, "Alarm Event for alarm 3"},
      {{3, 1}, " Step Event1"},
      {{4, 7}, " Step Event<undefined>"},
      {{5, 65}, "Keyboard Event for A-key Key"},
      {{5, 0}, "Keyboard Event for <no key> Key"},
      {{6, 4}, "Mouse Event for Left Pressed"},
      {{6, 12}, "Mouse Event for <unknown>"},
      {{7, 62}, "Async Event: HTTP"},
      {{7, 64}, "Async Event: <unknown>"},
      {{7, 10}, "Other Event: User Defined 0"},
      {{7, 59}, "Other Event: <unknown>"},
      {{8, 64}, "Draw Event"},
      {{9, 112}, "Key Press Event for F1 Key"},
      {{10, 100}, "Key Release Event for Keypad-4 Key"},
      {{11, 0}, "<Unknown Event>"},
      {{12, 0}, "<Unknown Event>"},
      {{14, 0}, "PreCreate Event"},
  };
  for (auto [event, text] : cases)
    EXPECT_STREQ(EventType(event.first, event.second), text) << event.first << "," << event.second;
}

TEST(EventNames, ASecondCallOverwritesTheFirst) {
  const char* first = EventType(2, 1);
  const char* second = EventType(2, 9);
  // Compares the addresses, not the text: both calls return the same buffer, so the pointer from
  // the first call now reads "alarm 9".
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Alarm Event for alarm 9");
}

TEST(EventNames, KeyNames) {
  // Keys in a run are named by their distance from its start: 105 is Keypad-9 because 105 - 96 =
  // 9, and 123 is F12 because 123 - 111 = 12. The numbers 108 and 124 lie just outside the runs
  // and must not pick up a neighbour's name.
  const std::pair<int, const char*> cases[] = {
      {0, "<no key>"},   {1, "<any key>"},   {8, "<Backspace>"}, {9, "<Tab>"},
      {13, "<Enter>"},   {16, "<Shift>"},    {17, "<Ctrl>"},     {18, "<Alt>"},
      {27, "<Escape>"},  {32, "<Space>"},    {33, "<Page Up>"},  {34, "<Page Down>"},
      {35, "<End>"},     {36, "<Home>"},     {37, "<Left>"},     {38, "<Up>"},
      {39, "<Right>"},   {40, "<Down>"},     {45, "<Insert>"},   {46, "<Delete>"},
      {48, "0-key"},     {57, "9-key"},      {90, "Z-key"},      {96, "Keypad-0"},
      {105, "Keypad-9"}, {106, "Keypad *"},  {107, "Keypad +"},  {108, "<unknown>"},
      {109, "Keypad -"}, {110, "Keypad ."},  {111, "Keypad /"},  {112, "F1"},
      {123, "F12"},      {124, "<unknown>"}, {2, "<unknown>"},   {255, "<unknown>"},
  };
  for (auto [key, text] : cases) EXPECT_STREQ(KeyName(key), text) << key;
}

TEST(EventNames, SubEventTables) {
  // The names of joystick 2 lie 15 above those of joystick 1: button 8 is 28 for the first and 43
  // for the second. The unnamed numbers 20, 59 and 62 border on named ones, and -1 checks that a
  // number below the table is not used as an index.
  const std::pair<int, const char*> mouse[] = {{0, "Left Button"},
                                               {3, "No Button"},
                                               {9, "Middle Released"},
                                               {10, "Mouse Enter"},
                                               {11, "Mouse Leave"},
                                               {13, "<unknown>"},
                                               {16, "Joystick 1 Left"},
                                               {19, "Joystick 1 Down"},
                                               {20, "<unknown>"},
                                               {21, "Joystick 1 Button 1"},
                                               {28, "Joystick 1 Button 8"},
                                               {31, "Joystick 2 Left"},
                                               {34, "Joystick 2 Down"},
                                               {36, "Joystick 2 Button 1"},
                                               {43, "Joystick 2 Button 8"},
                                               {50, "Glob Left Button"},
                                               {55, "Glob Middle Pressed"},
                                               {58, "Glob Middle Released"},
                                               {59, "<unknown>"},
                                               {60, "Mouse Wheel Up"},
                                               {61, "Mouse Wheel Down"},
                                               {62, "<unknown>"},
                                               {-1, "<unknown>"}};
  for (auto [n, text] : mouse) EXPECT_STREQ(MouseEventName(n), text) << n;
  // Numbered names count from the start of their block: 25 is User Defined 15 because 25 - 10 =
  // 15, and 47 is Outside View 7 because 47 - 40 = 7. The first number after a block, such as 26,
  // has no name.
  const std::pair<int, const char*> other[] = {
      {0, "Outside Room"},     {1, "Intersect Boundary"}, {2, "Game Start"},
      {3, "Game End"},         {4, "Room Start"},         {5, "Room End"},
      {6, "No More Lives"},    {7, "Animation End"},      {8, "End Of Path"},
      {9, "No More Health"},   {25, "User Defined 15"},   {26, "<unknown>"},
      {30, "Close Button"},    {40, "Outside View 0"},    {47, "Outside View 7"},
      {50, "Boundary View 0"}, {57, "Boundary View 7"},   {58, "Animation Update"},
      {59, "<unknown>"}};
  for (auto [n, text] : other) EXPECT_STREQ(OtherEventName(n), text) << n;
  // Async names begin at 60. Both this function and OtherEventName answer "<unknown>" for 59, so
  // that number belongs to neither; 64 and 65 are gaps inside the range and 76 lies past its end.
  const std::pair<int, const char*> async[] = {
      {60, "Image Loaded"},    {61, "Sound Loaded"},   {62, "HTTP"},         {63, "Dialog"},
      {64, "<unknown>"},       {65, "<unknown>"},      {67, "Cloud"},        {68, "Networking"},
      {69, "Steam"},           {70, "Social"},         {71, "Push"},         {72, "Save-Load"},
      {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"}, {76, "<unknown>"},
      {59, "<unknown>"}};
  for (auto [n, text] : async) EXPECT_STREQ(AsyncEventName(n), text) << n;
}

}  // namespace
