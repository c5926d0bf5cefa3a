// The game's dialogs: modal input and question dialogs, asynchronous input, question,
// message and login dialogs answered through the asynchronous-event pump (one shown at a
// time, oldest first; their answers fire other-event 63 with a map), and the file
// dialogs. The windows themselves come from the platform's dialog backend.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dialog/dialog.h"
#include "run/async_events.h"

// Default texts and login fields longer than this are cut at a character boundary.
inline constexpr size_t kDialogTextLimit = 8193;
inline constexpr int32_t kDialogEvent = 63;

enum DialogRequestKind : int32_t {
  kDialogInput = 0,
  kDialogQuestion = 1,
  kDialogMessage = 2,
  kDialogLogin = 3,
};

// One asynchronous dialog on the common request list. Texts by kind: input caption,
// prompt, default; question and message caption, text; login user name, password.
class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
 public:
  DIALOG_REQ_CONTEXT(int32_t kind, const char* t1, const char* t2, const char* t3,
                     AsyncCompletion completion);
  // Leaves the dialog queue and closes its dialog when that is still open.
  ~DIALOG_REQ_CONTEXT() override;

  DIALOG_REQ_CONTEXT* queueNext = nullptr;  // the DialogQueue's link, newest first
  char* text1 = nullptr;
  char* text2 = nullptr;
  char* text3 = nullptr;
  int32_t kind;
  bool opened = false;
  DialogHandle handle = 0;  // the open dialog, 0 when none
  DialogBackend* backend = nullptr;
};

// The dialog that nothing else shows: "-headless" answers every request by its default.
DialogAnswer Dialog_RunModal(const DialogRequest& request);

// Whether a dialog of this kind would be shown ("-headless" shows none).
bool Dialog_CanShow(DialogKind kind);

// Modal. The answer replaces *outText (freed first) as a new memory-manager string.
bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText,
                       char** outText);
bool Dialog_Question(const char* caption, const char* text);

// Asynchronous; each answers the request id.
int32_t Dialog_RequestInput(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_RequestQuestion(const char* caption, const char* text);
int32_t Dialog_RequestMessage(const char* caption, const char* text);
int32_t Dialog_RequestLogin(const char* user, const char* password);
// The same after the renderer's pre-modal hook.
int32_t Dialog_StartQuestion(const char* caption, const char* text);
int32_t Dialog_StartMessage(const char* caption, const char* text);
int32_t Dialog_StartLogin(const char* user, const char* password);

// Opens the oldest waiting request, when it is not open yet.
void Dialog_ShowNext();
// Marks the request of that id answered (unknown ids are ignored).
void Dialog_PostResult(int32_t id, int32_t status, const char* text);
// A login: "status" is the user name's length + 1, 1 for a confirmed empty name, 0 for
// cancel.
void Dialog_PostLoginResult(int32_t id, bool confirmed, const std::string& user,
                            const std::string& password);
// Requests waiting or shown.
int Dialog_QueueLength();

// File dialogs ("name|pattern|..." filter; directory and title may be null). False when
// cancelled; the chosen path otherwise.
bool Dialog_GetOpenFileName(const char* filter, const char* fileName, const char* directory,
                            const char* title, std::string* path);
bool Dialog_GetSaveFileName(const char* filter, const char* fileName, const char* directory,
                            const char* title, std::string* path);

// The text cut to the limit at a UTF-8 character boundary.
std::string Dialog_CutText(const char* text, size_t limit = kDialogTextLimit);
