// The renderer's start-up registration: fills the runner's empty slots and hooks with
// the renderer's routines.
#pragma once

void Gfx_RegisterModule();
// The "Init Graphics" step.
bool Runner_InitGraphics();
