// Crash handling: a handler for the fatal signals and for the C++ runtime's terminate,
// which print what the script runtime knows about the failing code, write a text
// crash report and end the process with code 1.
#pragma once
#include <csignal>
#include <cstddef>

struct CrashSettings {
  bool writeDump = false;           // a report is written (crash handling on)
  bool fullDump = false;            // the full kind: memory map, threads, registers
  const char* directory = nullptr;  // null or empty: the default directory
};

// Reads the names of the running script functions, innermost first, into `names` (at
// most `max`); answers how many. Registered by the script runtime's owner at start-up;
// it runs inside the signal handler, so it may only walk memory.
using CrashScriptStackReader = int (*)(const char** names, int max);

// Installs the handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT on an alternate stack,
// and std::set_terminate). Calling it again only takes the new settings.
void Crash_Install(const CrashSettings& settings, CrashScriptStackReader stackReader);
// The directory used when the settings name none (the save prefix, once known). Copied.
void Crash_SetDefaultDirectory(const char* directory);

// The signal handler: does not return.
[[noreturn]] void Crash_ExceptionFilter(int signal, siginfo_t* info, void* context);
// Writes one report for the signal (0 and null info for none).
void Crash_WriteMinidump(int signal, const siginfo_t* info, const void* context);
// Whether a module's data sections stay in the report: the executable's and the
// dynamic loader's do.
bool Crash_IsKeptModule(const char* path);
// Prints "Error type %d at %s line %d in %s" to standard output and exits with 1.
[[noreturn]] void Crash_RuntimeErrorHandler(int type, const char* file, int line,
                                            const char* module);

// "<dir>/<uuid>.dmp": no separator added when the directory already ends in one; an
// empty directory gives a name in the working directory. False when it does not fit.
bool Crash_DumpFileName(const char* directory, const char* uuid, char* out, size_t size);
// A random UUID as 36 lower-case characters and a terminator.
void Crash_MakeUuid(char out[37]);

// printf-style output to standard output.
void Console_PrintStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Console_PrintStdoutWide(const wchar_t* format, ...);
