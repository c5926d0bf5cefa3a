#include "io/io_module.h"

void Io_RegisterModule() {}
