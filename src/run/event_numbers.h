// Event types and the sub-events the passes raise; the scripts' ev_* constants carry the
// same numbers.
#pragma once

enum EventTypeNumber {
  kEvCreate = 0,
  kEvDestroy = 1,
  kEvAlarm = 2,
  kEvStep = 3,
  kEvCollision = 4,
  kEvKeyboard = 5,
  kEvMouse = 6,
  kEvOther = 7,
  kEvDraw = 8,
  kEvKeyPress = 9,
  kEvKeyRelease = 10,
  kEvTrigger = 11,
  kEvCleanUp = 12,
  kEvGesture = 13,
  kEvPreCreate = 14,
  kEvTimelineMoment = 100000,  // the event type while a timeline moment runs
};

enum StepSubEvent { kEvStepNormal = 0, kEvStepBegin = 1, kEvStepEnd = 2 };

enum MouseSubEvent {
  kEvLeftButton = 0,
  kEvRightButton = 1,
  kEvMiddleButton = 2,
  kEvNoButton = 3,
  kEvLeftPress = 4,
  kEvLeftRelease = 7,
  kEvMouseEnter = 10,
  kEvMouseLeave = 11,
  kEvGlobalPress = 12,
  kEvGlobalRelease = 13,
  kEvJoystick1Left = 16,
  kEvJoystick1Button1 = 21,
  kEvJoystick2Left = 31,
  kEvJoystick2Button1 = 36,
  kEvGlobalLeftButton = 50,
  kEvGlobalLeftPress = 53,
  kEvGlobalLeftRelease = 56,
  kEvMouseWheelUp = 60,
  kEvMouseWheelDown = 61,
};

enum OtherSubEvent {
  kEvOutside = 0,
  kEvBoundary = 1,
  kEvUser0 = 10,
  kEvOutsideView0 = 40,
  kEvBoundaryView0 = 50,
  kEvAsyncFirst = 60,
};

constexpr int kAlarmCount = 12;
