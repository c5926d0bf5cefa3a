#include "run/main_loop.h"

int32_t StepCounter = 0;
int32_t CurrentRoomIndex = -1;
