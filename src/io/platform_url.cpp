// Opening a web address, a mail address or another URL with the desktop's opener, and
// files the game saved or shipped as "file:" addresses. The opener gets the URL as its
// one argument: no command line is built, split or handed to a shell.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/save_area.h"
#include "io/platform_builtins.h"
#include "io/platform_family.h"
#include "vm/runtime_error.h"

extern char** environ;

const char* g_PlatformURLOpener = "xdg-open";

namespace {

// Room the file address leaves for the path ("file:/" and the terminator of 1024 bytes).
constexpr int32_t kFilePathSize = 1018;

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The opener's path: as given when it names a path, else the first match on PATH.
std::string FindOpener(const char* program) {
  if (!program || !*program) return "";
  if (std::strchr(program, '/')) return IsExecutableFile(program) ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
    const std::string candidate = dir + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

// The opener runs on its own; a thread collects its exit so that it leaves no zombie.
void ReapWhenDone(pid_t child) {
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool HasFileScheme(const char* url) {
  static const char kScheme[] = "file:";
  for (int i = 0; kScheme[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  return true;
}

// The "file:" address of a file in the save area or beside the game file: "" when the
// resolution refuses the name. False when the file is in neither place.
bool LocalFileAddress(const char* name, std::string* address) {
  char path[kFilePathSize];
  path[0] = '\0';
  if (LoadSave_SaveFileExists(name))
    LoadSave_MakeSavePath(path, kFilePathSize, name);
  else if (LoadSave_BundleFileExists(name))
    LoadSave_MakeBundlePath(path, kFilePathSize, name);
  else
    return false;
  address->clear();
  // An absolute path already starts with its slash: "file:" and the path make the
  // address, which has no host part.
  if (path[0]) *address = std::string(path[0] == '/' ? "file:" : "file:/") + path;
  return true;
}

void F_UrlOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  result = 0.0;
  if (argc != 1) VM_ThrowError("Illegal argument count");
  if (args[0].Kind() != KIND_STRING) VM_ThrowError("Illegal argument type");
  const std::string url = VXGetString(args, 0);
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 1) {
    std::string address;
    if (!LocalFileAddress(url.c_str(), &address))
      VM_ThrowError(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a "
          "saved or included file.");
    if (!address.empty()) {
      result = 1.0;
      result = Platform_OpenURL(address.c_str());
      return;
    }
  }
  // Only the addresses built above may name local files: any other "file:" address is
  // refused, however its slashes are written.
  std::string normalised = url;
  Platform_NormaliseURLSlashes(normalised.data());
  if (HasFileScheme(normalised.c_str())) VM_ThrowError("file URI protocol not support.");
  result = 1.0;
  result = Platform_OpenURL(url.c_str());
}

void F_UrlOpenMore(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  F_UrlOpen(result, self, other, argc < 1 ? argc : 1, args);
}

void F_UrlGetDomain(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = "localhost";
}

}  // namespace

void Platform_NormaliseURLSlashes(char* url) {
  char* out = url;
  for (const char* in = url; *in;) {
    if (*in != '/' && *in != '\\') {
      *out++ = *in++;
      continue;
    }
    int run = 0;
    while (*in == '/' || *in == '\\') ++run, ++in;
    const bool afterColon = out > url && out[-1] == ':';
    const int keep = afterColon && run >= 2 ? 2 : 1;
    for (int i = 0; i < keep; ++i) *out++ = '/';
  }
  *out = '\0';
}

double Platform_OpenURL(const char* url) {
  std::string address = url ? url : "";
  Platform_NormaliseURLSlashes(address.data());
  address.resize(std::strlen(address.c_str()));
  const std::string opener = FindOpener(g_PlatformURLOpener);
  if (opener.empty()) {
    DebugConsole->Output("OpenURL: Failed to identify registry key.");
    VM_ThrowError("Could not launch openUrl");
  }
  char* argv[] = {const_cast<char*>(opener.c_str()), address.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, opener.c_str(), nullptr, nullptr, argv, environ) != 0) {
    DebugConsole->Output("OpenURL: ShellExecute failed.");
    VM_ThrowError("Could not launch openUrl");
  }
  ReapWhenDone(child);
  return 0.0;
}

void Platform_RegisterURLFunctions() {
  static const PlatformBuiltin kEntries[] = {
      {"url_open", F_UrlOpen, 1},
      {"url_open_ext", F_UrlOpenMore, 2},
      {"url_open_full", F_UrlOpenMore, 3},
      {"url_get_domain", F_UrlGetDomain, 1},
      {"Vexo_OpenURL", F_UrlOpen, 1},
      {"Vexo_OpenURL_ext", F_UrlOpenMore, 2},
      {"Vexo_OpenURL_full", F_UrlOpenMore, 3},
  };
  Platform_AddBuiltins(kEntries);
}
