// Everything the signal handler does is async-signal-safe: plain system calls, fixed
// buffers filled before the crash, and our own number formatting.
#include "platform/crash/crash.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>

#include "core/console.h"

namespace {

// Turns fatal signals and uncaught exceptions into console output, with an optional report file
// for signals, and then ends the process. Crash_Install fills g_crash and registers the handlers;
// a signal then passes through SignalHandler to Crash_ExceptionFilter and, if dumps are on, to
// Crash_WriteMinidump, which creates a file named by a fresh UUID and hands its descriptor to
// WriteReport. The Put functions write straight to a descriptor, without stdio. An uncaught
// exception goes through TerminateHandler to Crash_RuntimeErrorHandler, which prints one line and
// writes no report.
constexpr size_t kPathSize = 4096;

// Settings and names prepared ahead of a crash, in fixed arrays so that the handler need not
// allocate. An empty directory or name means that none is set.
struct CrashState {
  bool installed = false;
  bool writeDump = false;
  bool fullDump = false;
  char directory[kPathSize] = {};
  char defaultDirectory[kPathSize] = {};
  char executableName[256] = {};
  char loaderName[256] = {};
  CrashScriptStackReader stackReader = nullptr;
};
CrashState g_crash;
// Set on entry to Crash_ExceptionFilter and not cleared, because that function ends the process.
volatile sig_atomic_t g_inHandler = 0;
// A separate stack for the handler, so that a signal caused by overflowing the normal stack can
// still be handled.
alignas(16) char g_alternateStack[1 << 16];
// Holds the text of /proc/self/maps for both WriteModules and the raw memory map; at most 262143
// bytes of it are kept.
char g_mapsBuffer[1 << 18];

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// ---- Signal-safe output ---------------------------------------------------------------

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    // A short write is continued by the loop, but an error drops the rest of the text.
    if (n <= 0) return;
    text += n;
    length -= size_t(n);
  }
}

void Put(int fd, const char* text) {
  // Null is skipped, which lets DebugLine and the stack printers pass missing strings.
  if (text) WriteAll(fd, text, strlen(text));
}

// Writes `value` in base 16 with at least `digits` digits.
void PutHex(int fd, uint64_t value, int digits) {
  char text[16];
  int n = 0;
  do {
    // Digits are stored from the end of the buffer backwards, lowest first. 0x2a with 8 digits
    // comes out as 0000002a, and 16 digits hold any 64-bit value.
    text[15 - n++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while ((value || n < digits) && n < 16);
  WriteAll(fd, text + 16 - n, size_t(n));
}

void PutDec(int fd, int64_t value) {
  char text[24];
  int n = 0;
  // Adding 1 before negating avoids overflow at the lowest value: -9223372036854775808 becomes
  // 9223372036854775807, and the unsigned 1 added last restores the magnitude.
  uint64_t v = value < 0 ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
  do {
    text[23 - n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  if (value < 0) text[23 - n++] = '-';
  WriteAll(fd, text + 24 - n, size_t(n));
}

void PutPointer(int fd, const void* p) {
  Put(fd, "0x");
  PutHex(fd, uint64_t(uintptr_t(p)), 16);
}

// A line of the debug console: standard output and the debug log file.
void DebugLine(const char* a, const char* b = nullptr, const char* c = nullptr) {
  // Descriptor 1 is always written; the log file is opened and closed within each call, and is
  // left out if it cannot be opened.
  int fds[2] = {1, -1};
  if (g_DebugLog && g_DebugLogFile)
    fds[1] = open(g_DebugLogFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  for (int fd : fds) {
    if (fd < 0) continue;
    Put(fd, a);
    Put(fd, b);
    Put(fd, c);
  }
  if (fds[1] >= 0) close(fds[1]);
}

bool CopyText(char* out, size_t size, const char* text) {
  size_t n = text ? strlen(text) : 0;
  // Text that does not fit with its terminator is refused, not shortened, and out stays as it was.
  // Null text counts as empty.
  if (n >= size) return false;
  if (n) memcpy(out, text, n);
  out[n] = '\0';
  return true;
}

const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Case-insensitive comparison of two file names without their extensions.
bool SameModuleName(const char* a, const char* b) {
  const char* dotA = strrchr(a, '.');
  const char* dotB = strrchr(b, '.');
  size_t la = dotA ? size_t(dotA - a) : strlen(a);
  size_t lb = dotB ? size_t(dotB - b) : strlen(b);
  // An empty stem matches nothing, so a name that was never filled in cannot match a module. Only
  // the last extension is cut: ld-linux-x86-64.so.2 is compared as ld-linux-x86-64.so.
  if (la != lb || la == 0) return false;
  for (size_t i = 0; i < la; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "none";
  }
}

// ---- The report -----------------------------------------------------------------------

size_t ReadWholeFile(const char* path, char* buffer, size_t size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t have = 0;
  // Files under /proc may arrive in several pieces, so it reads until the end or a full buffer,
  // keeping one byte for the terminator.
  while (have + 1 < size) {
    ssize_t n = read(fd, buffer + have, size - 1 - have);
    if (n <= 0) break;
    have += size_t(n);
  }
  close(fd);
  buffer[have] = '\0';
  return have;
}

// The path field of a line of /proc/self/maps (after five fields), or null.
const char* MapsPath(char* line) {
  char* p = line;
  for (int field = 0; field < 5; ++field) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
  }
  // Anonymous mappings have nothing here and special ones a name such as [heap], so both give
  // null.
  return *p == '/' ? p : nullptr;
}

void WriteModules(int fd, size_t mapsLength) {
  Put(fd, "modules:\n");
  // Every line of the memory map that belongs to a file; the first line of a module
  // names it, later ones of the same file add nothing but its writable mappings.
  char* text = g_mapsBuffer;
  char* end = text + mapsLength;
  const char* seen[512];
  int seenCount = 0;
  for (char* line = text; line < end;) {
    char* next = static_cast<char*>(memchr(line, '\n', size_t(end - line)));
    if (!next) next = end;
    *next = '\0';
    const char* path = MapsPath(line);
    if (path) {
      bool known = false;
      for (int i = 0; i < seenCount && !known; ++i) known = strcmp(seen[i], path) == 0;
      const bool kept = Crash_IsKeptModule(path);
      if (!known) {
        if (seenCount < 512) seen[seenCount++] = path;
        Put(fd, "  ");
        Put(fd, path);
        Put(fd, kept ? "\n" : " (data sections excluded)\n");
        if (!kept) {
          Put(1, "Excluding module data sections: ");
          Put(1, path);
          Put(1, " \n");
        }
      }
      // The permissions field starts after the address range.
      const char* perms = strchr(line, ' ');
      // perms points at the space before the field, so in " rw-p" index 2 is the write flag. Only
      // the address range, the text before that space, is written.
      if (kept && perms && perms[2] == 'w') {
        Put(fd, "    data ");
        WriteAll(fd, line, size_t(perms - line));
        Put(fd, "\n");
      }
    }
    if (next < end) *next = '\n';
    line = next + 1;
  }
}

void WriteThreads(int fd) {
  Put(fd, "threads:\n");
  int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  char entries[4096];
  for (;;) {
    // Reads the directory with the system call itself, because opendir would allocate memory.
    long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(entries + off);
      // Entries vary in length, so each one's own record length leads to the next.
      off += d->d_reclen;
      if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
      // The longest result fits: 16 characters of prefix, up to 255 of name, 5 of suffix and the
      // terminator make 277.
      char path[320] = "/proc/self/task/";
      strcat(path, d->d_name);
      strcat(path, "/comm");
      char name[64];
      size_t got = ReadWholeFile(path, name, sizeof name);
      if (got && name[got - 1] == '\n') name[got - 1] = '\0';
      Put(fd, "  ");
      Put(fd, d->d_name);
      Put(fd, " ");
      Put(fd, name);
      Put(fd, "\n");
    }
  }
  close(dir);
}

void WriteRegisters(int fd, const void* context) {
  Put(fd, "registers:\n");
#if defined(__x86_64__)
  // Without a context the section is only its heading, as it is on processors other than x86-64.
  if (!context) return;
  const auto* uc = static_cast<const ucontext_t*>(context);
  static const struct {
    const char* name;
    int index;
  } kRegisters[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX},
                    {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},
                    {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10},
                    {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14},
                    {"r15", REG_R15}, {"efl", REG_EFL}};
  for (const auto& r : kRegisters) {
    Put(fd, "  ");
    Put(fd, r.name);
    Put(fd, " ");
    PutPointer(fd, reinterpret_cast<const void*>(uc->uc_mcontext.gregs[r.index]));
    Put(fd, "\n");
  }
#else
  (void)context;
#endif
}

void WriteScriptStack(int fd) {
  Put(fd, "script stack:\n");
  if (!g_crash.stackReader) return;
  const char* names[64];
  // The reader runs inside the signal handler, so it must keep to signal-safe work. It may fill at
  // most 64 entries and returns how many it filled. With dumps on it is called twice, first by
  // Crash_ExceptionFilter.
  int n = g_crash.stackReader(names, 64);
  for (int i = 0; i < n; ++i) {
    Put(fd, "  ");
    Put(fd, names[i] ? names[i] : "");
    Put(fd, "\n");
  }
}

// Writes the sections in a fixed order, the short report first, so that the full one only adds to
// its end. A null info prints a zero fault address.
void WriteReport(int fd, int signal, const siginfo_t* info, const void* context) {
  Put(fd, "Crash report\nsignal: ");
  PutDec(fd, signal);
  Put(fd, " (");
  Put(fd, SignalName(signal));
  Put(fd, ")\nfault address: ");
  PutPointer(fd, info ? info->si_addr : nullptr);
  Put(fd, "\nnative stack:\n");
  void* frames[64];
  int depth = backtrace(frames, 64);
  // Writes the symbols directly to the descriptor; backtrace_symbols would allocate its result.
  backtrace_symbols_fd(frames, depth, fd);
  WriteScriptStack(fd);
  // Must come before WriteModules and the memory map section, which both use the buffer filled
  // here.
  size_t mapsLength = ReadWholeFile("/proc/self/maps", g_mapsBuffer, sizeof g_mapsBuffer);
  WriteModules(fd, mapsLength);
  if (!g_crash.fullDump) return;
  Put(fd, "memory map:\n");
  WriteAll(fd, g_mapsBuffer, mapsLength);
  WriteThreads(fd);
  WriteRegisters(fd, context);
}

bool MakeDirectories(const char* directory) {
  char path[kPathSize];
  if (!CopyText(path, sizeof path, directory)) return false;
  // Starts after the first character so that a leading slash is not taken for an empty parent;
  // directory must therefore not be empty. For /var/dumps/a it creates /var, then /var/dumps, and
  // the last mkdir makes the full path.
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    mkdir(path, 0777);
    *p = '/';
  }
  // Failures on the parents are ignored, since they usually exist already; the last step decides
  // the result.
  return mkdir(path, 0777) == 0 || errno == EEXIST;
}

void ErrorNumber(const char* before, const char* name, int error) {
  Put(1, before);
  Put(1, name);
  Put(1, " failed. Error: ");
  PutDec(1, error);
  Put(1, " \n");
}

// ---- Handlers -------------------------------------------------------------------------

void SignalHandler(int signal, siginfo_t* info, void* context) {
  Crash_ExceptionFilter(signal, info, context);
}

void TerminateHandler() {
  const char* what = "terminate called without an active exception";
  // Terminate can also be called with no exception in flight; the default text then stays.
  // Rethrowing is the way to reach the exception's message.
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "terminate called after throwing an unknown exception";
    }
  }
  // Ends the process with _exit, so abort is not reached and no SIGABRT report follows.
  Crash_RuntimeErrorHandler(2, "std::terminate", 0, what);
}

// The file name of the executable's program interpreter.
int FindLoader(struct dl_phdr_info* info, size_t, void* out) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    // Returning 0 lets dl_iterate_phdr go on to the next loaded object, and returning 1 stops it
    // at the first interpreter found.
    if (info->dlpi_phdr[i].p_type != PT_INTERP) continue;
    const char* interp =
        reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    CopyText(static_cast<char*>(out), 256, BaseName(interp));
    return 1;
  }
  return 0;
}

}  // namespace

// The directory used when the settings give none. Null or a path too long for the buffer leaves it
// empty, and dumps then go to the current directory.
void Crash_SetDefaultDirectory(const char* directory) {
  if (!CopyText(g_crash.defaultDirectory, sizeof g_crash.defaultDirectory, directory))
    g_crash.defaultDirectory[0] = '\0';
}

// Can be called again to change the settings and the stack reader; the names, the alternate stack
// and the handlers are set up only the first time.
void Crash_Install(const CrashSettings& settings, CrashScriptStackReader stackReader) {
  g_crash.writeDump = settings.writeDump;
  g_crash.fullDump = settings.fullDump;
  if (!CopyText(g_crash.directory, sizeof g_crash.directory, settings.directory))
    g_crash.directory[0] = '\0';
  g_crash.stackReader = stackReader;
  if (g_crash.installed) return;
  g_crash.installed = true;

  char exe[kPathSize];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink adds no terminator and returns -1 on failure, which gives an empty name here.
  exe[n > 0 ? n : 0] = '\0';
  CopyText(g_crash.executableName, sizeof g_crash.executableName, BaseName(exe));
  dl_iterate_phdr(FindLoader, g_crash.loaderName);
  if (!g_crash.loaderName[0]) CopyText(g_crash.loaderName, 256, "ld-linux-x86-64.so.2");

  // The first backtrace loads the unwinder; that must not happen inside the handler.
  void* frames[4];
  backtrace(frames, 4);

  stack_t alternate{};
  alternate.ss_sp = g_alternateStack;
  alternate.ss_size = sizeof g_alternateStack;
  // The alternate stack belongs to the calling thread only; SA_ONSTACK below makes the handler use
  // it.
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_sigaction = SignalHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // While one of these signals is being handled, the others stay blocked in that thread.
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  std::set_terminate(TerminateHandler);
}

// True for the executable and the dynamic loader, compared by file name alone, without directory,
// letter case or last extension. Depends on the names stored by Crash_Install.
bool Crash_IsKeptModule(const char* path) {
  if (!path) return false;
  const char* name = BaseName(path);
  return SameModuleName(name, g_crash.executableName) || SameModuleName(name, g_crash.loaderName);
}

bool Crash_DumpFileName(const char* directory, const char* uuid, char* out, size_t size) {
  const char* dir = directory ? directory : "";
  const size_t dl = strlen(dir);
  const bool separator = dl > 0 && dir[dl - 1] != '/' && dir[dl - 1] != '\\';
  // Counts the separator, the extension and the terminator: /tmp with a 36-character uuid needs 4
  // + 1 + 36 + 4 + 1 = 46 bytes. With less room out is left untouched.
  const size_t need = dl + (separator ? 1 : 0) + strlen(uuid) + 4 + 1;
  if (need > size) return false;
  char* p = out;
  memcpy(p, dir, dl);
  p += dl;
  if (separator) *p++ = '/';
  memcpy(p, uuid, strlen(uuid));
  p += strlen(uuid);
  // The fifth byte copied is the terminator.
  memcpy(p, ".dmp", 5);
  return true;
}

void Crash_MakeUuid(char out[37]) {
  uint8_t bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Without random bytes from the system, the time and process id seed a simple generator, and
    // the top byte of each step is taken.
    uint64_t mix = uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 20) ^ uint64_t(getpid());
    for (int i = 0; i < 16; ++i) {
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
      bytes[i] = uint8_t(mix >> 56);
    }
  }
  // Sets the version 4 and variant bits of a random UUID: a byte 6 of 0xab becomes 0x4b, and a
  // byte 8 of 0xff becomes 0xbf.
  bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
  char* p = out;
  for (int i = 0; i < 16; ++i) {
    // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits; 36 characters and the
    // terminator fill out exactly.
    if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = '-';
    *p++ = "0123456789abcdef"[bytes[i] >> 4];
    *p++ = "0123456789abcdef"[bytes[i] & 15];
  }
  *p = '\0';
}

void Crash_WriteMinidump(int signal, const siginfo_t* info, const void* context) {
  char uuid[37];
  Crash_MakeUuid(uuid);
  DebugLine("CreateMiniDump called...\n");
  DebugLine("minidump - ", uuid, "\n");
  // The directory from the settings wins over the default one.
  const char* directory = g_crash.directory[0] ? g_crash.directory : g_crash.defaultDirectory;
  // The result is not checked, because a missing directory shows up as a failure of the open
  // below.
  if (directory[0]) MakeDirectories(directory);
  // Large enough for the longest directory: 4095 + 1 + 36 + 5 = 4137 of 4160 bytes.
  char name[kPathSize + 64];
  if (!Crash_DumpFileName(directory, uuid, name, sizeof name)) {
    ErrorNumber("CreateFile ", directory, ENAMETOOLONG);
    return;
  }
  // A new file only: an existing file or a link in its place is never written through.
  int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    ErrorNumber("CreateFile ", name, errno);
    return;
  }
  WriteReport(fd, signal, info, context);
  Put(1, "Minidump created.\n");
  char link[64] = "/proc/self/fd/";
  char number[16];
  int len = 0;
  // Collects the digits lowest first, and the next loop reverses them behind the 14-character
  // prefix: descriptor 37 is stored as 7, 3 and gives /proc/self/fd/37.
  for (int v = fd; v || !len; v /= 10) number[len++] = char('0' + v % 10);
  for (int i = 0; i < len; ++i) link[14 + i] = number[len - 1 - i];
  link[14 + len] = '\0';
  char finalPath[kPathSize];
  ssize_t got = readlink(link, finalPath, sizeof finalPath - 1);
  finalPath[got > 0 ? got : 0] = '\0';
  Put(1, "Minidump filepath is ");
  // The link gives the full path even when name is relative; if it cannot be read, name is
  // printed.
  Put(1, got > 0 ? finalPath : name);
  Put(1, ".\n");
  close(fd);
}

// Does not return: each path ends in _exit with status 1, so the faulting instruction is not run
// again.
void Crash_ExceptionFilter(int signal, siginfo_t* info, void* context) {
  // A fault inside the handler ends the process at once.
  if (g_inHandler) _exit(1);
  g_inHandler = 1;
  Put(1, "\n");
  Put(1, "Exception detected during headless!\n");
  Put(1, "KVL stack frame is!\n");
  const char* names[64];
  int count = g_crash.stackReader ? g_crash.stackReader(names, 64) : 0;
  for (int i = 0; i < count; ++i) {
    Put(1, names[i]);
    Put(1, "\n");
  }
  if (count > 0 && names[0]) {
    Put(1, "Failing function is\n");
    Put(1, names[0]);
    Put(1, "\n");
  }
  // The report is written before the closing line, so that line appears after the dump messages.
  if (g_crash.writeDump) Crash_WriteMinidump(signal, info, context);
  Put(1, "Exception happened code=");
  // The signal number as eight hex digits: SIGSEGV, 11 on Linux, prints as 0000000b.
  PutHex(1, uint32_t(signal), 8);
  Put(1, " address=");
  PutPointer(1, info ? info->si_addr : nullptr);
  Put(1, "\n");
  _exit(1);
}

// Prints the error and ends the process with status 1, without running exit handlers. A null file
// or module prints as empty text.
void Crash_RuntimeErrorHandler(int type, const char* file, int line, const char* module) {
  Console_PrintStdout("Error type %d at %s line %d in %s", type, file ? file : "", line,
                      module ? module : "");
  fflush(stdout);
  _exit(1);
}

void Console_PrintStdout(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vprintf(format, ap);
  va_end(ap);
  // Flushed on each call, so this text comes before anything later written straight to descriptor
  // 1.
  fflush(stdout);
}

void Console_PrintStdoutWide(const wchar_t* format, ...) {
  // Standard output is byte oriented here: the wide text is converted for it.
  wchar_t text[4096];
  va_list ap;
  va_start(ap, format);
  vswprintf(text, sizeof text / sizeof text[0], format, ap);
  va_end(ap);
  // Four bytes for each wide character, enough for UTF-8: 4095 characters take at most 16380
  // bytes.
  char bytes[4 * 4096];
  mbstate_t state{};
  const wchar_t* source = text;
  size_t n = wcsrtombs(bytes, &source, sizeof bytes - 1, &state);
  // A character the current locale cannot express makes the conversion fail, and nothing is
  // printed.
  if (n == size_t(-1)) return;
  bytes[n] = '\0';
  fputs(bytes, stdout);
  fflush(stdout);
}
