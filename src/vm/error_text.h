// The texts of an error report: where it happened, and the error dialog's framing.
#pragma once
#include <string>

struct ScriptStackFrame;

// The header that places the message: room creation code, a shader, a time line or an
// object's event, from the current event context. A null message counts as "".
// `actionOverride` (when not negative) replaces the action number of the event.
std::string Error_FormatHeader(const char* message, int actionOverride = -1);

// One entry of the stack trace: the frame's name, or "%s (line %d)" when it has a line.
std::string Error_FormatStackEntry(const ScriptStackFrame* frame);

// The error dialog's text: the message between two CR LF pairs under a line of
// underscores, every line end made CR LF, a tab made seven spaces. Grows as needed.
std::string Error_BuildDialogText(const char* text);
