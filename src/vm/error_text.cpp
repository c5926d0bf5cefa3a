// The texts of an error report and the error dialog's framing.
#include "vm/error_text.h"

#include <cstdio>
#include <vector>

#include "core/hook.h"
#include "vm/runner_hooks.h"
#include "vm/script_stack.h"

namespace {

// Room for a whole header including the message; snprintf cuts longer text at 32767 characters.
constexpr size_t kHeaderSize = 32768;

const char* OrUndefined(const char* name) {
  return name ? name : "<undefined>";
}

}  // namespace

ScriptStackFrame* g_ScriptStackHead = nullptr;

std::string Error_FormatHeader(const char* message, int actionOverride) {
  if (!message) message = "";
  VMEventContext context;
  Call(g_RunnerHooks.Event_GetCurrent, &context);
  // The event's action counts from 0 and is printed from 1, so eventAction 2 prints as 3. An
  // override is printed as given: 2 stays 2.
  int action = actionOverride >= 0 ? actionOverride : context.eventAction + 1;
  std::vector<char> buffer(kHeaderSize);
  char* out = buffer.data();
  // The negative types stand for code that runs outside an object's event. The remaining fields
  // change meaning with the type, so each case reads only those that apply to it.
  switch (context.eventType) {
    case -2: {
      const char* room = Ask(g_RunnerHooks.Room_GetName, nullptr, context.roomIndex);
      snprintf(out, kHeaderSize, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
               OrUndefined(room), message);
      break;
    }
    case -1: {
      const char* shader = nullptr;
      bool fragment = false;
      Call(g_RunnerHooks.Shader_CurrentlyCompiling, &shader, &fragment);
      snprintf(out, kHeaderSize, "FATAL ERROR in %s Shader compilation\n\nShaderName: %s\n\n\n%s\n",
               fragment ? "Fragment" : "Vertex", shader ? shader : "", message);
      break;
    }
    // For a time line, eventObjectIndex holds the index of the time line and eventNumber the time
    // step.
    case 100000: {
      const char* timeLine = g_RunnerHooks.TimeLine_GetName
                                 ? g_RunnerHooks.TimeLine_GetName(context.eventObjectIndex)
                                 : nullptr;
      snprintf(out, kHeaderSize,
               "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "", action,
               context.eventNumber, OrUndefined(timeLine), message);
      break;
    }
    default: {
      const char* event = g_RunnerHooks.Event_GetName
                              ? g_RunnerHooks.Event_GetName(context.eventType, context.eventNumber)
                              : nullptr;
      const char* object = g_RunnerHooks.Object_GetName
                               ? g_RunnerHooks.Object_GetName(context.eventObjectIndex)
                               : nullptr;
      snprintf(out, kHeaderSize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "",
               action, event ? event : "", OrUndefined(object), message);
      break;
    }
  }
  return std::string(out);
}

std::string Error_FormatStackEntry(const ScriptStackFrame* frame) {
  const char* name = frame->name ? frame->name : "";
  if (frame->line < 0) return name;
  char line[32];
  snprintf(line, sizeof(line), " (line %d)", frame->line);
  return std::string(name) + line;
}

std::string Error_BuildDialogText(const char* text) {
  std::string dialog = "\r\n___________________________________________\r\n";
  std::string line;
  if (text) {
    for (const char* p = text; *p; ++p) {
      char c = *p;
      if (c == '\r' || c == '\n') {
        dialog += line;
        dialog += "\r\n";
        line.clear();
        // A second line-end character directly after the first is consumed with it, so "a\r\nb"
        // and "a\n\nb" both give one CR LF between a and b, and three line feeds give two.
        if (p[1] == '\r' || p[1] == '\n') ++p;
      } else if (c == '\t') {
        line += "       ";
      } else {
        line += c;
      }
    }
  }
  // Text after the last line end is added without a CR LF of its own. With null text, the result
  // is the opening frame alone.
  dialog += line;
  return dialog;
}
