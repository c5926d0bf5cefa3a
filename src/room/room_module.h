// The room module's start-up registration.
#pragma once

// Fills every slot and hook the room module serves (layers, cameras and frame drawing, the
// debug overlay), only those still empty.
void Room_RegisterModule();
