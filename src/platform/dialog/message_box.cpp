// Message, question and report boxes over SDL's message box.
#include "platform/dialog/message_box.h"

#include <SDL2/SDL.h>

#include <vector>

#include "platform/dialog/modal_children.h"

// Turns a message, question or report request into SDL buttons, shows the box and translates the
// chosen button back into an answer. Each button's id is its index in the label list, so the value
// SDL hands back is directly the answer's button. The answer is written only after SDL succeeds,
// which lets the caller fall back on a default.
bool MessageBox_Show(const DialogRequest& request, DialogAnswer* answer) {
  std::vector<std::string> labels;
  int returnButton = 0, escapeButton = -1;
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  switch (request.kind) {
    case DialogKind::kMessage:
      labels = {"OK"};
      escapeButton = 0;
      break;
    case DialogKind::kQuestion:
      labels = {"Yes", "No"};
      escapeButton = 1;
      flags = SDL_MESSAGEBOX_WARNING;
      break;
    case DialogKind::kReport:
      labels = request.buttons;
      returnButton = request.defaultButton;
      flags = SDL_MESSAGEBOX_ERROR;  // no escape button: closing it is no choice
      break;
    default:
      return false;
  }
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < labels.size(); ++i) {
    Uint32 f = 0;
    if (int(i) == returnButton) f |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (int(i) == escapeButton) f |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    // SDL gets borrowed pointers, so the labels must stay unchanged until the box has closed.
    buttons.push_back({f, int(i), labels[i].c_str()});
  }
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.window = nullptr;
  data.title = request.title.c_str();
  data.message = request.text.c_str();
  data.numbuttons = int(buttons.size());
  data.buttons = buttons.data();
  // Stays negative when the box is closed without a button, which the report case below reads as
  // unconfirmed.
  int chosen = -1;
  {
    const ModalChildScope showing;  // SDL shows the box from a process of its own
    if (SDL_ShowMessageBox(&data, &chosen) != 0) return false;
  }
  answer->button = chosen;
  switch (request.kind) {
    case DialogKind::kMessage:
      answer->confirmed = true;
      answer->button = 0;
      break;
    case DialogKind::kQuestion:
      // Only "Yes" has index 0, so closing the box counts as No.
      answer->confirmed = chosen == 0;
      break;
    default:
      answer->confirmed = chosen >= 0;
      break;
  }
  return true;
}

bool MessageBox_ShowFatal(const char* title, const char* text) {
  const ModalChildScope showing;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}
