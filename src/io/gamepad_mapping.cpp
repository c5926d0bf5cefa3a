// The gamepad mapping database: parsing mapping lines and texts, the text form of an
// entry, the look-up by product GUID and the start-up sources.
#include "io/gamepad_mapping.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/support.h"
#include "data/save_area.h"

// Turns mapping lines into a linked list of entries and answers look-ups by device GUID. Text
// passes from GamepadMapping_ParseText to GamepadMapping_ParseLine to GamepadMapping_ParseValue,
// and each finished entry is pushed on the front of g_Database. Because the look-up walks from the
// front, a line loaded later hides an earlier one for the same GUID, so the load order is the
// order of priority. The position of a name in this array is its slot number for both parsing and
// writing, so the order here must match the slot layout. Nothing here takes a lock around the
// list.
const char* const kGamepadMappingKeys[kGamepadMappingSlots] = {
    "a",
    "b",
    "x",
    "y",
    "leftshoulder",
    "rightshoulder",
    "lefttrigger",
    "righttrigger",
    "guide",
    "start",
    "leftstick",
    "rightstick",
    "dpup",
    "dpdown",
    "dpleft",
    "dpright",
    "leftx",
    "lefty",
    "rightx",
    "righty",
    "back",
};

// Windows lines with another system's device ids: listed by the database, never found on
// this platform.
const char* const kGamepadBuiltinMappings =
    "# Windows - DINPUT\n"
    "8f0e1200000000000000504944564944,Acme,platform:Windows,x:b2,a:b0,b:b1,y:b3,back:b8,start:b9,"
    "dpleft:h0.8,dpdown:h0.4,dpright:h0.2,dpup:h0.1,leftshoulder:b4,lefttrigger:b5,rightshoulder:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2,\n"
    "341a3608000000000000504944564944,Afterglow PS3 "
    "Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0."
    "2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "ffff0000000000000000504944564944,GameStop "
    "Gamepad,a:b0,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:,leftshoulder:"
    "b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,"
    "righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b2,y:b3,platform:Windows,\n"
    "6d0416c2000000000000504944564944,Generic DirectInput "
    "Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0."
    "2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "0d0f6e00000000000000504944564944,HORIPAD "
    "4,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "6d0419c2000000000000504944564944,Logitech F710 "
    "Gamepad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "88880803000000000000504944564944,PS3 "
    "Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0."
    "2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "4c056802000000000000504944564944,PS3 "
    "Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0."
    "2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "25090500000000000000504944564944,PS3 "
    "DualShock,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0."
    "2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "4c05c405000000000000504944564944,Sony DualShock "
    "4,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "4c05cc09000000000000504944564944,Sony DualShock "
    "4,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "4c05a00b000000000000504944564944,Sony DualShock 4 Wireless "
    "Adaptor,a:b1,b:b2,y:b3,x:b0,start:b9,guide:b12,back:b13,leftstick:b10,rightstick:b11,"
    "leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpleft:h0.8,dpdown:h0.4,dpright:h0.2,leftx:a0,"
    "lefty:a1,rightx:a2,righty:a5,lefttrigger:a3,righttrigger:a4,platform:Windows,\n"
    "6d0418c2000000000000504944564944,Logitech RumblePad 2 "
    "USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "36280100000000000000504944564944,OUYA "
    "Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0."
    "2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "4f0400b3000000000000504944564944,Thrustmaster Firestorm Dual "
    "Power,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "00f00300000000000000504944564944,RetroUSB.com "
    "RetroPad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "00f0f100000000000000504944564944,RetroUSB.com Super "
    "RetroPort,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0."
    "2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "28040140000000000000504944564944,GamePad Pro "
    "USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "ff113133000000000000504944564944,SVEN "
    "X-PAD,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "8f0e0300000000000000504944564944,Piranha "
    "xtreme,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "8f0e0d31000000000000504944564944,Multilaser JS071 "
    "USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "10080300000000000000504944564944,PS2 "
    "USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "79000600000000000000504944564944,G-Shark "
    "GS-GP702,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "4b12014d000000000000504944564944,NYKO "
    "AIRFLO,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "d6206dca000000000000504944564944,PowerA Pro "
    "Ex,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "a3060cff000000000000504944564944,Saitek "
    "P2500,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "4f0415b3000000000000504944564944,Thrustmaster Dual Analog "
    "3.2,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "6f0e1e01000000000000504944564944,Rock Candy Gamepad for "
    "PS3,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "83056020000000000000504944564944,iBuffalo USB 2-axis 8-button "
    "Gamepad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "10080100000000000000504944564944,PS1 "
    "USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "49190204000000000000504944564944,Ipega "
    "PG-9023,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "4f0423b3000000000000504944564944,Dual Trigger "
    "3-in-1,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "0d0f4900000000000000504944564944,Hatsune Miku Sho "
    "Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0."
    "2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "79004318000000000000504944564944,Mayflash GameCube Controller "
    "Adapter,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "79000018000000000000504944564944,Mayflash WiiU Pro Game Controller Adapter "
    "(DInput),a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "2509e803000000000000504944564944,Mayflash Wii Classic "
    "Controller,a:b1,b:b0,x:b3,y:b2,back:b8,guide:b10,start:b9,leftshoulder:b4,rightshoulder:b5,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:b11,dpdown:b13,dpleft:b12,dpright:b14,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:b6,righttrigger:b7,platform:Windows,\n"
    "300f1001000000000000504944564944,Saitek P480 Rumble "
    "Pad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "10280900000000000000504944564944,8Bitdo SFC30 "
    "GamePad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "63252305000000000000504944564944,USB Vibration Joystick "
    "(BM),a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "20380900000000000000504944564944,8Bitdo NES30 PRO "
    "Wireless,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "02200090000000000000504944564944,8Bitdo NES30 PRO "
    "USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "ff113133000000000000504944564944,Gembird "
    "JPD-DualForce,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,"
    "lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "341a0108000000000000504944564944,EXEQ RF USB Gamepad "
    "8206,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "c0111352000000000000504944564944,Battalife "
    "Joystick,platform:Windows,x:b4,a:b6,b:b7,y:b5,back:b2,start:b3,leftshoulder:b0,rightshoulder:"
    "b1,leftx:a0,lefty:a1,\n"
    "100801e5000000000000504944564944,NEXT Classic USB Game "
    "Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0."
    "2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "79000600000000000000504944564944,NGS "
    "Phantom,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "7e050920000000000000504944564944,Nintendo Switch Pro "
    "Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:"
    "b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0."
    "2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n";

namespace {

// Head of the list, linked through each entry's next pointer; null when empty. Entries in it
// belong to the list and are deleted by GamepadMapping_FreeAll.
GamepadMapping* g_Database = nullptr;

// Pairs a platform's spelling in a mapping line with the number stored in an entry.
struct PlatformName {
  const char* name;
  int32_t number;
};
// PlatformText holds the way back from these numbers to text, so a platform added here needs a
// case there too, or its entries are written out as "Windows".
constexpr PlatformName kPlatformNames[] = {
    {"windows", 0}, {"mac os x", 1}, {"linux", 6}, {"android", 4}};

// Platform names compare without regard to case, so that SDL's own lines ("Linux",
// "Mac OS X") find their platform.
int32_t PlatformNumber(const std::string& value) {
  // The whole value has to match apart from case: "LINUX" gives 6, while "mac" on its own matches
  // nothing.
  for (const PlatformName& p : kPlatformNames)
    if (strcasecmp(value.c_str(), p.name) == 0) return p.number;
  // An unknown or empty name gets the same number as Windows. Such an entry is still kept, but
  // GamepadMapping_Find passes over it because it wants kGamepadMappingPlatform.
  return 0;
}

// The reverse of PlatformNumber for writing an entry out: 1 becomes "Mac OS X", which reads back
// as 1. The result is a string literal and must not be freed.
const char* PlatformText(int32_t platform) {
  switch (platform) {
    case 1:
      return "Mac OS X";
    case 4:
      return "android";
    case 6:
      return "linux";
    default:
      return "Windows";
  }
}

// A decimal number at p: its value and the position after it; false when p has no digit.
bool ReadNumber(const char*& p, int32_t* out) {
  // The cast matters because isdigit is undefined for negative values, which a plain char holding
  // a byte of 128 or more can be. On failure neither p nor *out has changed.
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  int64_t v = 0;
  // The terminating NUL is no digit, so the loop cannot run past the end of the text.
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // Digits stop counting once the value has reached 1000000, which keeps it at 9999999 or less
    // and inside 32 bits. "12345678" therefore yields 1234567, yet p still moves past the whole
    // run of digits, so the caller goes on at the right character.
    if (v < 1000000) v = v * 10 + (*p - '0');
    ++p;
  }
  *out = int32_t(v);
  return true;
}

// Compares case-sensitively against the key table: "a" gives 0 and "back" gives 20. The result -1
// tells the line parser to ignore a key it does not know.
int SlotOfKey(const std::string& key) {
  for (int i = 0; i < kGamepadMappingSlots; ++i)
    if (key == kGamepadMappingKeys[i]) return i;
  return -1;
}

}  // namespace

// The entry keeps its own copies of both texts, with null stored as an empty text, so the caller's
// buffers may go away afterwards. The platform starts as kGamepadMappingPlatform, so a line
// without a platform field counts as one for this system.
GamepadMapping::GamepadMapping(const char* guidText, const char* nameText)
    : guid(VXStrDup(guidText ? guidText : "")), name(VXStrDup(nameText ? nameText : "")) {}

// Frees the two texts but leaves next alone: deleting an entry that is still linked would leave
// the list pointing at freed memory, so it has to be unlinked first.
GamepadMapping::~GamepadMapping() {
  VXFree(guid);
  VXFree(name);
}

// Reads the value from left to right: an optional sign, a kind letter, a number and, for a hat, a
// dot and a mask. "-a2" gives axis 2 with modifier 2, and "h0.4" gives hat 0 with mask 4. The
// value must not be null. Characters after the part it understands are not looked at.
bool GamepadMapping_ParseValue(const char* value, GamepadMappingSlot* slot) {
  const char* p = value;
  int32_t modifiers = 0;
  // The increment consumes the sign whichever one it was, so the letter is next; without a sign p
  // stays where it is.
  if (*p == '+' || *p == '-') modifiers |= *p++ == '+' ? 1 : 2;
  // For an empty value, or a sign alone, this takes the NUL and leaves p beyond the end. That does
  // no harm because p is read again only after one of the letters a, b or h.
  const char letter = *p++;
  int32_t index = -1, mask = -1;
  // Stays false for a letter outside a, b and h, so an unknown kind ends in the same error path as
  // a missing number.
  bool ok = false;
  if (letter == 'a' || letter == 'b') {
    ok = ReadNumber(p, &index);
    // The tilde is noted for axes alone: "a2~" sets modifier 4, while "b2~" is read as plain
    // button 2.
    if (ok && letter == 'a' && *p == '~') modifiers |= 4;
  } else if (letter == 'h') {
    // "h10.4": hat 10, mask 4 (the number after the dot).
    ok = ReadNumber(p, &index) && *p++ == '.' && ReadNumber(p, &mask);
  }
  // Up to here only local variables have been written, which is what keeps the slot intact when a
  // value is rejected half way.
  if (!ok) {
    OutputConsole->Output("Unable to parse gamepad mapping value - %s", value);
    return false;
  }
  // Only a, b and h can arrive here with ok set, so the last branch of the choice is certain to be
  // a hat.
  slot->kind = letter == 'a' ? kMappingAxis : letter == 'b' ? kMappingButton : kMappingHat;
  slot->index = index;
  // The mask is reset for axes and buttons because a slot can be written twice. The built-in
  // Mayflash Wii Classic line has "dpup:h0.1" and later "dpup:b11": the slot ends as button 11
  // with mask -1, not with the old mask 1.
  slot->hatMask = letter == 'h' ? mask : -1;
  slot->modifiers = modifiers;
  return true;
}

// Cuts the line at its commas into GUID, name and key:value fields, then fills one slot per known
// key. The caller owns the returned entry until it hands it to GamepadMapping_Add. A value that
// fails to parse costs just its own slot, not the entry.
GamepadMapping* GamepadMapping_ParseLine(const char* text) {
  if (!text) return nullptr;
  const std::string line = text;
  // Both commas are looked for before anything is allocated, so the early returns have nothing to
  // free.
  const size_t first = line.find(',');
  if (first == std::string::npos) return nullptr;
  const size_t second = line.find(',', first + 1);
  if (second == std::string::npos) return nullptr;
  // GUID and name are stored exactly as written, without trimming or a change of case.
  // GamepadMapping_Find compares against 32 lower-case hex digits, so the GUID has to be spelled
  // that way to be found.
  auto* entry = new GamepadMapping(line.substr(0, first).c_str(),
                                   line.substr(first + 1, second - first - 1).c_str());
  size_t at = second + 1;
  // The position may equal the length: after a trailing comma the field is then empty, has no
  // colon and ends the loop. Without a trailing comma the last step sets the position to the
  // length plus one, which fails this test before substr could be called out of range.
  while (at <= line.size()) {
    size_t end = line.find(',', at);
    if (end == std::string::npos) end = line.size();
    const std::string field = line.substr(at, end - at);
    const size_t colon = field.find(':');
    if (colon == std::string::npos) break;  // a field without a colon ends the line
    // Splits at the first colon, so further colons stay in the value.
    const std::string key = field.substr(0, colon), value = field.substr(colon + 1);
    // Tested before the slot search because "platform" is not in the key table and would otherwise
    // be dropped as unknown.
    if (key == "platform") {
      entry->platform = PlatformNumber(value);
    } else if (!value.empty()) {
      // An empty value, as in the built-in "guide:", does not get this far, so its slot stays
      // kMappingNone without an error message.
      const int slot = SlotOfKey(key);
      // The result is ignored on purpose of the loop: a bad value has already been reported, the
      // slot keeps what it held and the next field is read. When a key is repeated, the last value
      // that parses wins.
      if (slot >= 0) GamepadMapping_ParseValue(value.c_str(), &entry->slots[slot]);
    }
    at = end + 1;
  }
  return entry;
}

// Takes ownership, so the entry must come from new and must not be linked yet: next is overwritten
// here, and adding the front entry again would make it point at itself. Entries with the same GUID
// are not replaced but stay further back in the list.
void GamepadMapping_Add(GamepadMapping* entry) {
  entry->inDatabase = true;
  entry->next = g_Database;
  g_Database = entry;
}

// Splits the bytes into lines and adds an entry for each one that parses. Blank lines, comments
// and lines that fail do not count in the result, and a failed line does not stop the ones after
// it.
int32_t GamepadMapping_ParseText(const char* bytes, int32_t length) {
  if (!bytes || length <= 0) return 0;
  // Copying with an explicit length means the caller's bytes need no terminating NUL.
  const std::string text(bytes, size_t(length));
  int32_t added = 0;
  size_t at = 0;
  while (at < text.size()) {
    // Either character ends a line, so texts with LF, CR or CRLF endings are all cut correctly.
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // Skips the whole run of line breaks, so "\r\n" counts as one break and blank lines disappear.
    // It has to happen before the continue statements below, or a skipped line would be read again
    // for ever.
    at = text.find_first_not_of("\r\n", end);
    if (at == std::string::npos) at = text.size();
    // A line can be empty here just once, when the text itself begins with a line break. The "#"
    // is recognised in the first column; with a space before it, the line goes to the parser like
    // any other.
    if (line.empty() || line[0] == '#') continue;
    // A NUL inside the bytes ends the line's text.
    GamepadMapping* entry = GamepadMapping_ParseLine(line.c_str());
    // Null means fewer than two commas. Bad values inside a line do not lead here, since the line
    // parser still returns an entry for them.
    if (!entry) {
      DebugConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
      continue;
    }
    GamepadMapping_Add(entry);
    ++added;
  }
  return added;
}

// A file in the save area hides the one of the same name beside the game; the two are not merged.
// The result 0 can mean a missing file as well as one without a usable line.
int32_t GamepadMapping_LoadFile(const char* name) {
  int32_t size = 0;
  uint8_t* data = nullptr;
  if (LoadSave_SaveFileExists(name))
    data = LoadSave_ReadSaveFile(name, &size);
  else if (LoadSave_BundleFileExists(name))
    data = LoadSave_ReadBundleFile(name, &size);
  if (!data) return 0;
  // The size goes along with the data because the parser works by length and does not look for a
  // terminator in the buffer.
  const int32_t added = GamepadMapping_ParseText(reinterpret_cast<const char*>(data), size);
  // The parser has worked on its own copy and the entries hold duplicated texts, so nothing points
  // into this buffer any more.
  KV_FREE(data);
  return added;
}

// Writes the form that GUIDs have in mapping lines, so that devices and entries can be compared as
// text. Reads exactly 16 bytes from guid.
void GamepadMapping_FormatGUID(const uint8_t* guid, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    // The high half of the byte comes first: 0x4c gives '4' and then 'c', so the bytes 4c 05 begin
    // the text "4c05". The last byte, i = 15, fills positions 30 and 31, just before the NUL at
    // 32.
    out[2 * i] = kDigits[guid[i] >> 4];
    out[2 * i + 1] = kDigits[guid[i] & 15];
  }
  out[32] = '\0';
}

// Formats the GUID once, then compares texts from the front of the list, so an entry from a file
// wins over a built-in one added before it. The result still belongs to the database and is valid
// until GamepadMapping_FreeAll.
GamepadMapping* GamepadMapping_Find(const uint8_t* guid) {
  char text[33];
  GamepadMapping_FormatGUID(guid, text);
  for (GamepadMapping* e = g_Database; e; e = e->next)
    if (e->platform == kGamepadMappingPlatform && std::strcmp(e->guid, text) == 0) return e;
  return nullptr;
}

// Writes GUID, name and platform, then the used slots in table order, whatever order the source
// line had. Hat 0 with mask 1 in the "dpup" slot becomes "dpup:h0.1,". Modifiers are not written,
// so an entry read from "-a2" comes back as "a2".
char* GamepadMapping_ToString(const GamepadMapping* entry) {
  std::string out = std::string(entry->guid) + "," + entry->name +
                    ",platform:" + PlatformText(entry->platform) + ",";
  for (int i = 0; i < kGamepadMappingSlots; ++i) {
    const GamepadMappingSlot& s = entry->slots[i];
    // Unused slots are left out entirely, and reading the text back leaves them at kMappingNone
    // again.
    if (s.kind == kMappingNone) continue;
    out += kGamepadMappingKeys[i];
    // With unused slots already skipped, a kind that is neither axis nor button is a hat.
    out += s.kind == kMappingAxis ? ":a" : s.kind == kMappingButton ? ":b" : ":h";
    out += std::to_string(s.index);
    if (s.kind == kMappingHat) {
      // Appended apart: g++ 12 at -O3 takes "." + std::to_string(...) for an overlapping
      // copy and warns (-Wrestrict).
      out += '.';
      out += std::to_string(s.hatMask);
    }
    // The comma also follows the last field, as in the built-in lines; the line parser accepts
    // that ending.
    out += ",";
  }
  // The text is duplicated because the local string is destroyed on return.
  return VXStrDup(out.c_str());
}

// Starting point for walking the database through next. The caller must not delete what it gets,
// since the list still owns it.
GamepadMapping* GamepadMapping_First() {
  return g_Database;
}

// Each source goes in front of the one before, so the environment variable beats the file and the
// file beats the built-in lines. Nothing is cleared first: a second call without
// GamepadMapping_FreeAll adds the entries again.
void GamepadMapping_LoadStartupSources() {
  GamepadMapping_ParseText(kGamepadBuiltinMappings, int32_t(std::strlen(kGamepadBuiltinMappings)));
  GamepadMapping_LoadFile("gamecontrollerdb.txt");
  char* variable = Support_GetEnvironmentVariable("SDL_GAMECONTROLLERCONFIG");
  if (variable) {
    // The variable is handed over as a single mapping line, not split at line breaks or checked
    // for comments. If it has too few commas it is dropped without a message.
    if (GamepadMapping* entry = GamepadMapping_ParseLine(variable)) GamepadMapping_Add(entry);
    // The entry has its own copies of GUID and name, so the variable's text can be freed whether
    // or not it parsed.
    KV_FREE(variable);
  }
}

// Leaves the list empty and ready to be filled again. Pointers obtained earlier from
// GamepadMapping_Find or GamepadMapping_First are invalid afterwards.
void GamepadMapping_FreeAll() {
  while (GamepadMapping* e = g_Database) {
    // The head moves on before the delete because e->next cannot be read once the entry is gone.
    g_Database = e->next;
    delete e;
  }
}
