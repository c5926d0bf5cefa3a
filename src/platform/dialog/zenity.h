// Entry, login and file dialogs through the "zenity" program: started with an argument
// vector (never through a shell), its answer read from a pipe on its standard output.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/dialog/dialog.h"

// Whether "zenity" is an executable file in a folder of PATH.
bool Zenity_Available();
// The argument vector for a request, the program name first.
std::vector<std::string> Zenity_Arguments(const DialogRequest& request);
// The answer from the program's exit status (0: OK or Yes) and what it printed.
DialogAnswer Zenity_Answer(const DialogRequest& request, int exitStatus, const std::string& output);

struct ZenityProcess {
  pid_t pid = -1;
  int fd = -1;  // read end of its standard output
  std::string output;
  DialogRequest request;
};

// Starts the program for the request; false when it cannot be started.
bool Zenity_Spawn(const DialogRequest& request, ZenityProcess* process);
// Reads what the program printed so far; when it has ended (waiting for it when `wait`
// is set), fills the answer, releases the process and answers true.
bool Zenity_Collect(ZenityProcess* process, bool wait, DialogAnswer* answer);
// Ends a program still running and releases it.
void Zenity_Kill(ZenityProcess* process);
