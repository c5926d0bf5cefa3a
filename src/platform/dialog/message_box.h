// Message, question and report boxes over SDL's message box.
#pragma once
#include "platform/dialog/dialog.h"

// False when the box cannot be shown (no display); the answer is then untouched.
bool MessageBox_Show(const DialogRequest& request, DialogAnswer* answer);

// A box with one OK button that allocates nothing itself, for the last moments of a
// process that ran out of memory. False when it cannot be shown.
bool MessageBox_ShowFatal(const char* title, const char* text);
