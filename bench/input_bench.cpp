// The input layer's per-step work: the update (a few kilobytes copied, nothing allocated),
// with and without recording, and the mapping of the mouse through a frame's views.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "assets/room.h"
#include "assets/room_table.h"
#include "gfx/d3d_globals.h"
#include "io/input.h"
#include "io/view_mapping.h"
#include "run/runner_state.h"

namespace {

// Measures three pieces of input work separately: updating the state, encoding it as a record, and
// mapping a mouse position through the room's views. All three work on global state, so the update
// benchmark resets it before and after, and the mapping one installs a room of its own and puts
// the old one back.
void BM_InputUpdate(benchmark::State& state) {
  IO_Reset();
  for (auto _ : state) {
    IO_KeyDown('A', false);
    IO_CharInput('a');
    IO_MouseDown(1, 10, 10);
    IO_Update();
    IO_KeyUp('A');
    IO_MouseUp(1, 10, 10);
    // One iteration holds two updates, one after the press and one after the release, so the
    // reported time covers both.
    IO_Update();
    if (g_IOState.keyboardStringCount > 1000) IO_SetKeyboardString("");
  }
  IO_Reset();
}
BENCHMARK(BM_InputUpdate);

void BM_RecordEncode(benchmark::State& state) {
  static uint8_t bytes[kInputRecordSize];
  for (auto _ : state) {
    IO_EncodeRecord(g_IOState, bytes);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_RecordEncode);

void BM_MapMouseThroughEightViews(benchmark::State& state) {
  CRoom room;
  CRoom* saved = g_RunRoom;
  g_RunRoom = &room;
  g_RunnerGlobals.applicationSurfaceWidth = 640;
  g_RunnerGlobals.applicationSurfaceHeight = 480;
  g_BackBufferWidth = 640;
  g_BackBufferHeight = 480;
  Window_Init();
  for (int v = 0; v < kRoomViewSlots; ++v) {
    room.views[v] = std::make_unique<RoomView>();
    room.views[v]->visible = true;
    room.views[v]->extra = -1;
    // View 3, for example, pairs a rectangle at x = 240, 80 wide, with one at x = 300, 100 wide.
    Window_SetViewMapping(v, float(v * 80), 0, 80, 480, float(v * 100), 0, 100, 480, 15.0f, -1, -1);
  }
  int32_t x = 0;
  for (auto _ : state) {
    int32_t rx, ry;
    Window_MapMouseToRoom(x, 200, &rx, &ry);
    benchmark::DoNotOptimize(rx);
    // As 7 and 640 share no factor, x visits all 640 columns before repeating; 637 is followed by
    // 4.
    x = (x + 7) % 640;
  }
  // The room lives on this function's stack, so the global must stop pointing at it before the
  // return.
  g_RunRoom = saved;
  Window_Init();
}
BENCHMARK(BM_MapMouseThroughEightViews);

}  // namespace
