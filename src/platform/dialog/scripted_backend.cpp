// A dialog backend for tests that answers from a queue.
#include "platform/dialog/scripted_backend.h"

// Plays the user's part in tests: modal requests and polls take answers from the front of one
// shared queue, so answers must be queued in the order the dialogs consume them. Requests are
// logged before an answer is sought, so those that fall back on the default are recorded too.
DialogAnswer ScriptedDialogBackend::RunModal(const DialogRequest& request) {
  log.push_back({request, false, 0});
  if (answers.empty()) return Dialog_DefaultAnswer(request);
  DialogAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

DialogHandle ScriptedDialogBackend::Start(const DialogRequest& request) {
  const DialogHandle handle = next_++;
  log.push_back({request, true, handle});
  open[handle] = request;
  return handle;
}

bool ScriptedDialogBackend::Poll(DialogHandle handle, DialogAnswer* answer) {
  // The handle is checked before the queue is touched, so polling a spent or abandoned handle uses
  // up no answer.
  if (!open.count(handle) || answers.empty()) return false;
  *answer = answers.front();
  answers.pop_front();
  open.erase(handle);
  return true;
}

void ScriptedDialogBackend::Abandon(DialogHandle handle) {
  open.erase(handle);
}

void ScriptedDialogBackend::Confirm(const std::string& text, const std::string& password) {
  DialogAnswer a;
  a.confirmed = true;
  a.button = 0;
  a.text = text;
  a.password = password;
  answers.push_back(a);
}

void ScriptedDialogBackend::Cancel() {
  answers.push_back(DialogAnswer{});
}

void ScriptedDialogBackend::Press(int button) {
  DialogAnswer a;
  a.confirmed = button >= 0;
  a.button = button;
  answers.push_back(a);
}
