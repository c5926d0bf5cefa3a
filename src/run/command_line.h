// The command line: the runner's option settings and the parameter list that
// parameter_count and parameter_string read.
#pragma once
#include <cstdint>
#include <string>

class OptionsReader;

// Settings of the command line that no earlier module keeps (the console, headless,
// error, execution and sleep-margin options live with the modules that read them).
extern bool g_DebugMode;           // "-debug"
extern bool g_ScriptCallTrace;     // "-trace"
extern bool g_VMTrace;             // "-vmtrace"
extern bool g_ExtensionFlag;       // "-ext"
extern bool g_AudioEnabled;        // cleared by "-noaudio"
extern bool g_CrashHandling;       // "-minidump", "-fullminidump", "-headless"
extern bool g_FullMinidump;        // "-fullminidump"
extern char* g_MinidumpDirectory;  // "-minidumpdir"
extern char* g_ExitGamePath;       // "-exit": the game file to run after this one
extern char* g_OptionDir;          // "-dir" (kept)
extern char* g_OptionVxDebugPath;  // "-vxdebugpath" (kept)
extern bool g_InputRecording;      // "-record"
extern bool g_InputPlayback;       // "-playback"
extern char* g_InputRecordFile;    // shared by "-record" and "-playback"
extern bool g_SteamMode;           // "-steam"
extern bool g_OptionSoftware;      // "-software" (kept)
extern bool g_OptionIntel[2];      // "-intel" (kept)
extern bool g_NetworkDebug;        // "-networkdebug"
extern bool g_OptionVanillaGfx;    // "-vanillaGFX" (kept)
extern char* g_ProfileDumpFile;    // "-profiledump <file> <seconds>"
extern int32_t g_ProfileDumpSeconds;
extern int32_t g_VertexBufferMethod;  // 1 by default
extern bool g_NoVertexBuffers;
extern bool g_VertexBufferSetByCommandLine;  // "-multivb", "-novb"
extern bool g_AlternateSync;                 // "-manualvsync"
extern bool g_AlternateSyncSetByCommandLine;
extern bool g_OptionCompressTextures;  // "-compresstextures" (kept)
extern bool g_NoDirectInput;           // "-nodirectinput"
extern bool g_OptionRunTest;           // "-runTest" (kept)

// The game data file (UTF-8, memory-manager string, null until chosen); "-game" sets it.
extern char* g_GameFilePath;

// Fills the settings and the parameter list from a UTF-8 command line; null or empty
// leaves the defaults and an empty list.
void ParseCommandLine(const char* commandLine);
// Reads the next token from `position` and appends it to the parameter list; returns
// the position after it.
const char* CmdLine_NextToken(const char* position, std::string* token);

// The parameter list (entry 0 is the program path as the command line gives it).
int ParameterList_Count();
const char* ParameterList_Get(int index);  // null outside the list
void ParameterList_Free();

// The command line of this platform's argument vector, as the parser reads it: the
// arguments joined by blanks, each one holding a byte 1 to 32 (or nothing at all) put
// in double quotes.
std::string CmdLine_FromArguments(int argc, char** argv);

// The options file's "DEFAULT" keys: "Debug" (as "-debug") and "Trace" (as "-trace").
void CmdLine_ApplyOptionsDefaults(OptionsReader* ini);

// The "Windows" section of the options file, each setting only where its command-line
// option did not set it.
void CmdLine_ReadWindowsOptions(OptionsReader* ini);

// Replaces a memory-manager string by a copy of `text` (null frees it).
void CmdLine_SetString(char** slot, const char* text);
