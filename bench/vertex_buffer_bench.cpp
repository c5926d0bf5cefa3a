// CPU cost of script-built geometry: a million vertices (position, colour, texture
// coordinate) through the unchecked writers and one submit into the batch, beside a plain
// copy of the same bytes; and a frame of 10 000 filled rectangles. No device is made, so
// the batch is emptied at each flush without drawing: what is measured is the runner's
// side of the work.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/rvalue.h"
#include "gfx/draw_state.h"
#include "gfx/primitives.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "vm/function_registry.h"

namespace {

constexpr int kVertices = 1000000;

RValue Call(const char* name) {
  int index = -1;
  RValue result;
  if (!Code_Function_Find(name, &index)) return result;
  BuiltinFunctionRecord* record = nullptr;
  TBuiltinRoutine routine = nullptr;
  int argc = 0;
  Code_Function_GetInfo(index, &record, &routine, &argc);
  routine(result, nullptr, nullptr, 0, nullptr);
  return result;
}

int32_t Format() {
  static int32_t id = -1;
  if (id != -1) return id;
  VertexFormat_RegisterBuiltins();
  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  Call("vertex_format_add_colour");
  Call("vertex_format_add_texcoord");
  id = int32_t(Call("vertex_format_end").val);
  return id;
}

void Fill(int32_t vb, int32_t format) {
  VertexBuffer_Begin(vb, format);
  for (int i = 0; i < kVertices; ++i) {
    VertexBuffer_WritePosition(vb, float(i & 1023), float(i >> 10));
    VertexBuffer_WriteColour(vb, 0xFFFFFF, 1.0f);
    VertexBuffer_WriteTexcoord(vb, 0.5f, 0.5f);
  }
  VertexBuffer_End(vb);
}

// The first fill grows the block from 32 KB (fresh pages of the whole size are touched
// once); a game refilling its buffer each frame writes into the grown block, which is
// what the timed loop measures.
void BM_UncheckedWritersAndSubmit(benchmark::State& state) {
  const int32_t format = Format();
  const int32_t vb = VertexBuffer_Create(32768);
  Fill(vb, format);
  for (auto _ : state) {
    Fill(vb, format);
    VertexBuffer_Submit(VertexBuffer_Get(vb), kPrimTriangleList, nullptr);
    GR_VertexBuilder_Flush();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
  VertexBuffer_Destroy(VertexBuffer_Get(vb));
}
BENCHMARK(BM_UncheckedWritersAndSubmit)->Unit(benchmark::kMillisecond);

void BM_CopyOfTheSameBytes(benchmark::State& state) {
  std::vector<uint8_t> from(size_t(kVertices) * 20, 1), to(size_t(kVertices) * 20);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_CopyOfTheSameBytes)->Unit(benchmark::kMillisecond);

void BM_TenThousandRectangles(benchmark::State& state) {
  g_DrawColour = 0xFFFFFFFFu;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      const float x = float(i % 100) * 8.0f, y = float(i / 100) * 6.0f;
      GR_Draw_Rectangle(x, y, x + 6.0f, y + 4.0f, false);
    }
    GR_VertexBuilder_Flush();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_TenThousandRectangles)->Unit(benchmark::kMicrosecond);

}  // namespace
