// The system's dialogs: boxes over SDL, the rest through zenity; without zenity the
// entry, login and file dialogs answer cancel, and a box that cannot be shown writes its
// text to the debug console and answers its default.
#include <map>

#include "core/console.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/message_box.h"
#include "platform/dialog/modal_children.h"
#include "platform/dialog/zenity.h"

namespace {

bool IsBox(DialogKind kind) {
  return kind == DialogKind::kMessage || kind == DialogKind::kQuestion ||
         kind == DialogKind::kReport;
}

class SystemDialogBackend : public DialogBackend {
 public:
  DialogAnswer RunModal(const DialogRequest& request) override {
    DialogAnswer answer;
    if (IsBox(request.kind)) {
      if (MessageBox_Show(request, &answer)) return answer;
      if (DebugConsole) DebugConsole->Output("%s\n", request.text.c_str());
      return Dialog_DefaultAnswer(request);
    }
    ZenityProcess process;
    const ModalChildScope showing;
    if (!Zenity_Available() || !Zenity_Spawn(request, &process))
      return Dialog_DefaultAnswer(request);
    ModalChildren_Add(process.pid);
    Zenity_Collect(&process, true, &answer);
    return answer;
  }

  // A box falls back on the console; the rest need the chooser program.
  bool CanShow(DialogKind kind) override { return IsBox(kind) || Zenity_Available(); }

  DialogHandle Start(const DialogRequest& request) override {
    if (request.kind == DialogKind::kReport || !Zenity_Available()) return 0;
    ZenityProcess process;
    if (!Zenity_Spawn(request, &process)) return 0;
    const DialogHandle handle = next_++;
    running_[handle] = std::move(process);
    return handle;
  }

  bool Poll(DialogHandle handle, DialogAnswer* answer) override {
    auto it = running_.find(handle);
    if (it == running_.end()) return false;
    if (!Zenity_Collect(&it->second, false, answer)) return false;
    running_.erase(it);
    return true;
  }

  void Abandon(DialogHandle handle) override {
    auto it = running_.find(handle);
    if (it == running_.end()) return;
    Zenity_Kill(&it->second);
    running_.erase(it);
  }

 private:
  std::map<DialogHandle, ZenityProcess> running_;
  DialogHandle next_ = 1;
};

}  // namespace

DialogBackend* PlatformDialog_SystemBackend() {
  static SystemDialogBackend backend;
  return &backend;
}
