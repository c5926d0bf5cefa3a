// The command line: the runner's option settings and the parameter list.
#include "run/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/game_header.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "core/timing.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"
#include "vm/runner_hooks.h"

bool g_DebugMode = false;
bool g_ScriptCallTrace = false;
bool g_ExtensionFlag = false;
bool g_AudioEnabled = true;
bool g_CrashHandling = false;
bool g_FullMinidump = false;
char* g_MinidumpDirectory = nullptr;
char* g_ExitGamePath = nullptr;
char* g_OptionDir = nullptr;
char* g_OptionVxDebugPath = nullptr;
bool g_InputRecording = false;
bool g_InputPlayback = false;
char* g_InputRecordFile = nullptr;
bool g_SteamMode = false;
bool g_OptionSoftware = false;
bool g_OptionIntel[2] = {false, false};
bool g_NetworkDebug = false;
bool g_OptionVanillaGfx = false;
char* g_ProfileDumpFile = nullptr;
int32_t g_ProfileDumpSeconds = 0;
int32_t g_VertexBufferMethod = 1;
bool g_NoVertexBuffers = false;
bool g_VertexBufferSetByCommandLine = false;
bool g_AlternateSync = false;
bool g_AlternateSyncSetByCommandLine = false;
bool g_OptionCompressTextures = false;
bool g_NoDirectInput = false;
bool g_OptionRunTest = false;
char* g_GameFilePath = nullptr;

namespace {

// Tokens of any length and any number of them are kept: a long path or a long list of
// arguments must not be cut or dropped.
std::vector<char*> g_parameters;

bool IsBlank(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b >= 1 && b <= 32;
}

char* NewString(const char* text, size_t length) {
  char* s = static_cast<char*>(KV_ALLOC(uint32_t(length + 1)));
  if (length) memcpy(s, text, length);
  s[length] = '\0';
  return s;
}

using OptionAction = void (*)(const char* value);

struct Option {
  const char* name;
  int arguments;  // tokens read after the option
  void (*flag)();
  OptionAction withValue;
  void (*withTwo)(const char* first, const char* second);
};

// Debug mode, from "-debug" or the options file: the overlay shows the frame rate bars.
void EnableDebugMode() {
  g_DebugMode = true;
  g_DebugOverlayFlags = 2;
  Call(g_RunnerSlots.Physics_InstallAssertHandler);
}

void SetDebug() {
  // A game already chosen (data.win beside the program, or an earlier "-game") is run
  // as it is.
  if (g_GameFilePath) return;
  EnableDebugMode();
}

void SetHeadless() {
  g_OptionHeadless = true;
  g_CrashHandling = true;
}

void SetDebugOutput(const char* file) {
  Console_SetDebugLog(file);
  // The start-up lines go where the debug console's lines go.
  TraceConsole = DebugConsole;
}

const Option kOptions[] = {
    {"-debug", 0, SetDebug, nullptr, nullptr},
    {"-trace", 0, [] { g_ScriptCallTrace = g_VMTrace = true; }, nullptr, nullptr},
    {"-vmtrace", 0, [] { g_VMTrace = true; }, nullptr, nullptr},
    {"-ext", 0, [] { g_ExtensionFlag = true; }, nullptr, nullptr},
    {"-noerrors", 0, [] { g_OptionNoErrors = true; }, nullptr, nullptr},
    {"-oldexec", 0, [] { g_OptionOldExec = true; }, nullptr, nullptr},
    {"-noaudio", 0, [] { g_AudioEnabled = false; }, nullptr, nullptr},
    {"-inawindow", 0, [] { g_GameHeaderWindowForced = true; }, nullptr, nullptr},
    {"-minidump", 0, [] { g_CrashHandling = true; }, nullptr, nullptr},
    {"-fullminidump", 0, [] { g_CrashHandling = g_FullMinidump = true; }, nullptr, nullptr},
    {"-outputdebugstring", 0, [] { g_OutputDebugString = true; }, nullptr, nullptr},
    {"-minidumpdir", 1, nullptr, [](const char* v) { CmdLine_SetString(&g_MinidumpDirectory, v); },
     nullptr},
    {"-game", 1, nullptr, [](const char* v) { CmdLine_SetString(&g_GameFilePath, v); }, nullptr},
    {"-exit", 1, nullptr, [](const char* v) { CmdLine_SetString(&g_ExitGamePath, v); }, nullptr},
    {"-dir", 1, nullptr, [](const char* v) { CmdLine_SetString(&g_OptionDir, v); }, nullptr},
    {"-vxdebugpath", 1, nullptr, [](const char* v) { CmdLine_SetString(&g_OptionVxDebugPath, v); },
     nullptr},
    {"-record", 1, nullptr,
     [](const char* v) {
       g_InputRecording = true;
       CmdLine_SetString(&g_InputRecordFile, v);
     },
     nullptr},
    {"-steam", 0, [] { g_SteamMode = true; }, nullptr, nullptr},
    {"-software", 0, [] { g_OptionSoftware = true; }, nullptr, nullptr},
    {"-intel", 0, [] { g_OptionIntel[0] = g_OptionIntel[1] = true; }, nullptr, nullptr},
    {"-audiodebug", 0, [] { g_DebugOverlayFlags |= 16; }, nullptr, nullptr},
    {"-networkdebug", 0, [] { g_NetworkDebug = true; }, nullptr, nullptr},
    {"-vanillaGFX", 0, [] { g_OptionVanillaGfx = true; }, nullptr, nullptr},
    {"-playback", 1, nullptr,
     [](const char* v) {
       g_InputPlayback = true;
       CmdLine_SetString(&g_InputRecordFile, v);
     },
     nullptr},
    {"-output", 1, nullptr, [](const char* v) { Console_SetOutputLog(v); }, nullptr},
    {"-debugoutput", 1, nullptr, SetDebugOutput, nullptr},
    {"-headless", 0, SetHeadless, nullptr, nullptr},
    {"-profiledump", 2, nullptr, nullptr,
     [](const char* file, const char* seconds) {
       CmdLine_SetString(&g_ProfileDumpFile, file);
       g_ProfileDumpSeconds = atoi(seconds);
     }},
    {"-sleepmargin", 1, nullptr,
     [](const char* v) {
       g_SleepMargin = atoi(v);
       g_SleepMarginSetByCommandLine = true;
     },
     nullptr},
    {"-multivb", 0,
     [] {
       g_VertexBufferMethod = 0;
       g_VertexBufferSetByCommandLine = true;
     },
     nullptr, nullptr},
    {"-novb", 0,
     [] {
       g_NoVertexBuffers = true;
       g_VertexBufferSetByCommandLine = true;
     },
     nullptr, nullptr},
    {"-compresstextures", 0, [] { g_OptionCompressTextures = true; }, nullptr, nullptr},
    {"-manualvsync", 0,
     [] {
       g_AlternateSync = true;
       g_AlternateSyncSetByCommandLine = true;
     },
     nullptr, nullptr},
    {"-nodirectinput", 0, [] { g_NoDirectInput = true; }, nullptr, nullptr},
    {"-runTest", 0, [] { g_OptionRunTest = true; }, nullptr, nullptr},
};

}  // namespace

void CmdLine_SetString(char** slot, const char* text) {
  KV_FREE(*slot);
  *slot = text ? NewString(text, strlen(text)) : nullptr;
}

int ParameterList_Count() {
  return int(g_parameters.size());
}

const char* ParameterList_Get(int index) {
  if (index < 0 || index >= int(g_parameters.size())) return nullptr;
  return g_parameters[size_t(index)];
}

void ParameterList_Free() {
  for (char* p : g_parameters) KV_FREE(p);
  g_parameters.clear();
  g_parameters.shrink_to_fit();
}

const char* CmdLine_NextToken(const char* position, std::string* token) {
  token->clear();
  while (IsBlank(*position)) ++position;
  // Blanks up to the end are no token; a pair of quotes is one (an empty argument).
  if (!*position) return position;
  bool quoted = false;
  for (; *position; ++position) {
    if (*position == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(*position)) break;
    token->push_back(*position);
  }
  g_parameters.push_back(NewString(token->data(), token->size()));
  return position;
}

void ParseCommandLine(const char* commandLine) {
  g_DebugMode = false;
  g_ExtensionFlag = false;
  g_InputRecording = false;
  g_InputPlayback = false;
  g_OptionOldExec = false;
  g_AudioEnabled = true;
  g_GameHeaderWindowForced = false;
  g_DebugOverlayFlags = 0;
  ParameterList_Free();
  if (!commandLine || !*commandLine) return;
  const char* position = commandLine;
  std::string token, first, second;
  while (*position) {
    position = CmdLine_NextToken(position, &token);
    for (const Option& option : kOptions) {
      if (token != option.name) continue;
      const size_t before = g_parameters.size();
      if (option.arguments >= 1) position = CmdLine_NextToken(position, &first);
      if (option.arguments >= 2) position = CmdLine_NextToken(position, &second);
      // A value missing at the end reads as empty, and is said.
      if (g_parameters.size() - before < size_t(option.arguments))
        fprintf(stderr, "The option %s needs %d value%s; the command line ends before %s\n",
                option.name, option.arguments, option.arguments > 1 ? "s" : "",
                option.arguments > 1 ? "them" : "it");
      if (option.flag) option.flag();
      if (option.withValue) option.withValue(first.c_str());
      if (option.withTwo) option.withTwo(first.c_str(), second.c_str());
      break;
    }
  }
}

std::string CmdLine_FromArguments(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i) line += ' ';
    const char* arg = argv[i] ? argv[i] : "";
    bool needsQuotes = !*arg;
    for (const char* p = arg; *p; ++p)
      if (IsBlank(*p)) needsQuotes = true;
    if (needsQuotes) line += '"';
    line += arg;
    if (needsQuotes) line += '"';
  }
  return line;
}

void CmdLine_ApplyOptionsDefaults(OptionsReader* ini) {
  if (!ini) return;
  if (ini->ReadInt("DEFAULT", "Debug", 0) != 0) EnableDebugMode();
  if (ini->ReadInt("DEFAULT", "Trace", 0) != 0) g_ScriptCallTrace = true;
}

void CmdLine_ReadWindowsOptions(OptionsReader* ini) {
  if (!ini) return;
  // The sleep margin (unless "-sleepmargin" set it).
  Support_ReadWindowsOptions(ini);
  if (!g_VertexBufferSetByCommandLine) {
    switch (ini->ReadInt("Windows", "VertexBufferMethod", -1)) {
      case 0:
        g_VertexBufferMethod = 1;
        g_NoVertexBuffers = false;
        break;
      case 1:
        g_VertexBufferMethod = 0;
        g_NoVertexBuffers = false;
        break;
      case 2:
        g_VertexBufferMethod = 0;
        g_NoVertexBuffers = true;
        break;
      default:
        break;
    }
  }
  if (!g_AlternateSyncSetByCommandLine && ini->ReadInt("Windows", "AlternateSyncMethod", 0) != 0)
    g_AlternateSync = true;
}
