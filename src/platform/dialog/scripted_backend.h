// A dialog backend for tests: answers come from a queue, every request is logged.
#pragma once
#include <deque>
#include <map>
#include <vector>

#include "platform/dialog/dialog.h"

class ScriptedDialogBackend : public DialogBackend {
 public:
  struct Entry {
    DialogRequest request;
    bool asynchronous;
    DialogHandle handle;  // 0 for a modal one
  };

  // A modal request takes the oldest queued answer, or its default answer when the
  // queue is empty. A started one stays open until a poll finds an answer queued.
  std::deque<DialogAnswer> answers;
  std::vector<Entry> log;
  // Started dialogs not yet answered or abandoned.
  std::map<DialogHandle, DialogRequest> open;

  DialogAnswer RunModal(const DialogRequest& request) override;
  DialogHandle Start(const DialogRequest& request) override;
  bool Poll(DialogHandle handle, DialogAnswer* answer) override;
  void Abandon(DialogHandle handle) override;

  // Shorthands for the answers tests queue.
  void Confirm(const std::string& text = "", const std::string& password = "");
  void Cancel();
  void Press(int button);

 private:
  DialogHandle next_ = 1;
};
