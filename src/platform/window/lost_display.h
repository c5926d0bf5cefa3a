// Ending the game when the X display goes away, whichever code notices it first.
#pragma once

// Gets ready for the X server to go away at any moment from now on, before the first
// connection to it is opened: the X library's handler for a broken connection is set (the
// library is loaded for it when nothing loaded it yet), and a fatal signal (a fault, an
// abort, a write to a closed socket) taken in any thread while a connection of this process
// to an X server is broken is that loss too. Either way the process ends at once with exit
// code 1 and one line on standard error naming the display; a fatal signal with every X
// connection sound goes on to the handler that was there before. Does nothing without
// DISPLAY or when SDL_VIDEODRIVER names drivers other than X11's; later calls only set the X
// library's handler again (the window layer calls it once more when the video subsystem has
// started, in case that replaced it).
void LostDisplay_Watch();

// True when a socket of this process connected to an X server (a local one, or one
// reached over TCP on its port 6000 and up) has been closed by the other end. Safe in a
// signal handler.
bool LostDisplay_ConnectionBroken();
