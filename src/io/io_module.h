// The window module's start-up registration: fills the runner's empty slots and the
// renderer's window hooks.
#pragma once

void Io_RegisterModule();
