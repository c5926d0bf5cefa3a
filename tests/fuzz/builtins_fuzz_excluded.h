// The built-ins the built-in fuzz target leaves out: those that reach outside the
// process's sandbox (the network, the web, the Steam client, dialogs and the clipboard,
// shell and library calls), end or restart the game, load another game or block the
// process. A name ending in '*' leaves out every built-in starting with what precedes it.
// Files stay in: the save area lies in the run's temporary folder, and the target's texts
// never name an absolute path or a step up.
#pragma once
#include <cstddef>
#include <cstring>
#include <vector>

#include "vm/function_registry.h"

namespace builtins_fuzz {

inline constexpr const char* kExcluded[] = {
    // The network and the web.
    "network_*",
    "http_*",
    "url_*",
    "browser_*",
    "steam_*",
    "cloud_*",
    "achievement_*",
    "iap_*",
    "push_*",
    // Dialogs, which wait for a user, and the desktop's clipboard.
    "show_message*",
    "show_question*",
    "show_error",
    "show_info",
    "show_text",
    "show_image",
    "show_video",
    "get_string*",
    "get_integer*",
    "get_login*",
    "get_open_filename*",
    "get_save_filename*",
    "clipboard_set_text",
    // The end of the run, a restart and loading another game.
    "game_end",
    "game_restart",
    "game_load*",
    "game_change",
    // Library and shell calls.
    "external_*",
    "extension_*",
    "execute_shell*",
    "shell_*",
    // Blocking the process on purpose.
    "sleep",
};

// Built-ins found to leave the sandbox after inputs were kept: they keep their place in
// the table the inputs choose from (taking them out would change what every kept input
// calls), but the target never calls them.
inline constexpr const char* kNeverCalled[] = {
    // url_open's other names, which hand the address to the desktop's opener.
    "Vexo_OpenURL*",
};

template <size_t N>
bool MatchesAny(const char* name, const char* const (&patterns)[N]) {
  for (const char* pattern : patterns) {
    const size_t n = std::strlen(pattern);
    if (n && pattern[n - 1] == '*' ? std::strncmp(name, pattern, n - 1) == 0
                                   : std::strcmp(name, pattern) == 0)
      return true;
  }
  return false;
}

inline bool Excluded(const char* name) {
  return MatchesAny(name, kExcluded);
}

inline bool NeverCalled(const char* name) {
  return MatchesAny(name, kNeverCalled);
}

// The indices of the registered built-ins the target calls, in table order: an input
// chooses among these (the seed writer finds its calls' places here too).
inline std::vector<int> Callable() {
  std::vector<int> callable;
  for (int i = 0; i < Code_Function_GetCount(); ++i) {
    BuiltinFunctionRecord* record = Code_Function_GetRecord(i);
    if (record && record->routine && !Excluded(record->name)) callable.push_back(i);
  }
  return callable;
}

}  // namespace builtins_fuzz
