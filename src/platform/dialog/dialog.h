// Dialogs of the desktop: message, question and report boxes, text and login entry and
// file choice. One narrow interface, with the system's backend (boxes over SDL's message
// box, the rest through the "zenity" program when it is on PATH) and a scripted one for
// tests. Texts are UTF-8.
#pragma once
#include <string>
#include <vector>

enum class DialogKind {
  kMessage,   // OK
  kQuestion,  // Yes / No
  kReport,    // the caller's buttons
  kInput,     // one line of text
  kLogin,     // user name and masked password
  kOpenFile,  // an existing file
  kSaveFile,  // a file to write, overwriting confirmed
};

struct DialogFileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.png", "*.*"
};

struct DialogRequest {
  DialogKind kind = DialogKind::kMessage;
  std::string title;
  std::string text;         // message, question, report text, or the prompt
  std::string defaultText;  // input: the default; login: the user name; files: the file name
  std::string password;     // login: the default password (never put on a command line)
  std::vector<std::string> buttons;  // report box, left to right
  int defaultButton = 0;             // report box: the answer when it cannot be shown
  std::vector<DialogFileFilter> filters;
  std::string directory;         // files: where the dialog starts (empty: the current one)
  std::string defaultExtension;  // save: added to a chosen name that has none
};

struct DialogAnswer {
  bool confirmed = false;  // OK, Yes, an entry or login confirmed, a file chosen
  int button = -1;         // report box: the chosen button, -1 when closed without a choice
  std::string text;        // input: the entry; login: the user name; files: the path
  std::string password;    // login
};

// What a request answers when nothing can be shown: OK for a message, No for a question,
// the default button of a report box, cancel for the rest.
DialogAnswer Dialog_DefaultAnswer(const DialogRequest& request);

// The filter list of a "name|pattern|name|pattern" text; a pattern may hold several
// patterns separated by ';'. A name without a pattern is dropped.
std::vector<DialogFileFilter> Dialog_ParseFilter(const char* filter);
// The extension of the first pattern of the first filter ("*.txt" gives "txt"); empty
// when there is none or it is a wildcard.
std::string Dialog_DefaultExtension(const std::vector<DialogFileFilter>& filters);

// A dialog started without waiting; 0 names none.
using DialogHandle = int;

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // Shows the dialog and waits for its answer.
  virtual DialogAnswer RunModal(const DialogRequest& request) = 0;
  // Whether a dialog of this kind can be shown at all; false: RunModal answers the default
  // without showing anything.
  virtual bool CanShow(DialogKind) { return true; }
  // Opens the dialog and returns at once; 0 when this backend cannot show this kind
  // without waiting (the caller then runs it modally).
  virtual DialogHandle Start(const DialogRequest& request) = 0;
  // True once the dialog has ended, with its answer; the handle is spent then.
  virtual bool Poll(DialogHandle handle, DialogAnswer* answer) = 0;
  // Closes a dialog that is still open; its answer is dropped.
  virtual void Abandon(DialogHandle handle) = 0;
};

// The backend in use: the system's unless a test installed another.
DialogBackend* PlatformDialog_Backend();
// Installs a backend (borrowed); null goes back to the system's.
void PlatformDialog_SetBackend(DialogBackend* backend);
DialogBackend* PlatformDialog_SystemBackend();
