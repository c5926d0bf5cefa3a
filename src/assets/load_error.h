// A name of the code lists that the registries cannot resolve: reported as a runtime
// error, and the load fails.
#pragma once

void GameData_LoadError(const char* format, const char* name);
