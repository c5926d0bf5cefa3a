// The game's options from the OPTN chunk: on/off settings, the display mode to switch
// to at start, and the named constants handed to the constant table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GameImage;

struct GameOptions {
  bool option[32] = {};  // by flag-form bit number
  int32_t settingA = 100, settingB = 0, settingC = 0;
  bool settingD = true;
  uint32_t windowColour = 0xFFFFFF;
  int32_t depthCode = 0, resolutionCode = 0, refreshCode = 0;
  uint32_t imageBlock = 0;
  int32_t versionMajor = 0, versionMinor = 0;
  std::vector<std::string> constantNames, constantValues;
};
extern GameOptions g_Options;

constexpr int kOptionNewAudio = 2;
constexpr int kOptionShowCursor = 4;
constexpr int kOptionSwitchDisplay = 7;
constexpr int kOptionAltEnter = 9;
constexpr int kOptionFreezeUnfocused = 15;
constexpr int kOptionErrorsAbort = 21;
constexpr int kOptionAnyFileName = 28;

// Runner values the reserved constants and the window colour set; each hook is
// registered by its subsystem and skipped while null.
struct OptionsHooks {
  void (*SetSleepMargin)(int32_t milliseconds);
  void (*SetDrawColour)(uint32_t colour);  // current and default draw colour
  void (*SetWindowColour)(uint32_t colour);
};
extern OptionsHooks g_OptionsHooks;

void Options_SetDefaults();
bool Options_Load(uint8_t* data, uint32_t length, const GameImage& image);
