// Start-up file moves: a plain file of the program's directory whose name holds '@'
// separators is moved into the directories they name (A@B@C becomes A/B/C).
#pragma once

// Moves the files of the working directory, but only when it is the executable's own
// directory; answers the number of files moved.
int MoveAtSignFiles();
// The moves inside `directory`. A file is moved only when it is a regular file that is
// not hidden (leading '.') and that the process may write; every part of its name must
// be a real name (not empty, "." or ".."); no symbolic link is followed and no existing
// file is replaced. Failures leave the file where it is.
int MoveAtSignFilesIn(const char* directory);
