#include "run/main_loop.h"

int32_t StepCounter = 0;
int32_t CurrentRoomIndex = -1;
int32_t Fps = 0;
int32_t AsyncLoadMap = -1;
int32_t EventDataMap = -1;
