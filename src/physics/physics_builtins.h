// The physics family of built-ins ("Physics..").
#pragma once

void Physics_RegisterFunctions();
