// The byte-code interpreter against Lua 5.4 on the same programs: a recursive fib(27),
// a numeric loop of 10^7 steps (its bound read from a local on both sides; one more row of the
// interpreter alone compares with the constant bound instead) and 10^5 one-character
// concatenations. Lua runs in this process (linked by the benchmarks only, from the static library
// as the lua5.4 program is built, where one was found), so each pair of rows is a ratio of one run,
// and BM_Interp_RatioToLua times them in alternating pairs against the goals, after checking that
// both sides compute the same answers; the Lua rows are left out when the build found no Lua.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <time.h>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/interp.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_hooks.h"
#include "vm/variable_registry.h"

#ifdef KV_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

// ---- Byte code written word by word ------------------------------------------------------

constexpr uint32_t D = 0, I = 2, V = 5, S = 6;

struct Program {
  std::vector<uint32_t> words;
  uint32_t Op(uint32_t op, uint32_t t1 = 0, uint32_t t2 = 0, uint32_t low = 0) {
    return (op << 24) | (t2 << 20) | (t1 << 16) | (low & 0xFFFF);
  }
  int32_t Here() const { return int32_t(words.size()); }
  void PushInt(int32_t v) {
    words.push_back(Op(0xC0, I));
    words.push_back(uint32_t(v));
    words.push_back(Op(0x07, I, V));  // conv.i.v
  }
  void PushString(int32_t index) {
    words.push_back(Op(0xC0, S));
    words.push_back(uint32_t(index));
    words.push_back(Op(0x07, S, V));
  }
  // Variable reference: the id, no index, the instance code in the word.
  void PushVar(int32_t code, int32_t id) {
    words.push_back(Op(0xC0, V, 0, uint32_t(code)));
    words.push_back(uint32_t(id) | 0xA0000000u);
  }
  void PopVar(int32_t code, int32_t id) {
    words.push_back(Op(0x45, V, V, uint32_t(code)));
    words.push_back(uint32_t(id) | 0xA0000000u);
  }
  void Binary(uint32_t op) { words.push_back(Op(op, V, V)); }
  void Less() { words.push_back(Op(0x15, V, V, 1u << 8)); }
  // A branch back to a known word, or forward (patched once the target is known).
  void BranchTo(uint32_t op, int32_t target) {
    words.push_back((op << 24) | (uint32_t(target - Here()) & 0x7FFFFF));
  }
  int32_t BranchForward(uint32_t op) {
    words.push_back(op << 24);
    return Here() - 1;
  }
  void Patch(int32_t at, int32_t target) { words[size_t(at)] |= uint32_t(target - at) & 0x7FFFFF; }
  void Call(int32_t index, int argc) {
    words.push_back(Op(0xD9, I, 0, uint32_t(argc)));
    words.push_back(uint32_t(index));
  }
  void Ret() { words.push_back(Op(0x9C, V)); }
};

CCode* MakeCode(const Program& p, int32_t argumentCount, const char* name) {
  auto* code = new CCode(0, 0);
  code->name = name;
  auto* buffer = new VMBuffer();
  buffer->size = int32_t(p.words.size() * 4);
  buffer->localCount = 4;
  buffer->byteCode =
      static_cast<uint8_t*>(MemoryManager_Alloc(uint32_t(buffer->size), __FILE__, __LINE__, false));
  memcpy(buffer->byteCode, p.words.data(), size_t(buffer->size));
  code->byteCode = buffer;
  code->argumentCount = argumentCount;
  return code;
}

const char* const kStrings[] = {"", "x"};
CCode* g_fibCode = nullptr;

void InitWorld() {
  static bool done = false;
  if (done) return;
  done = true;
  VM_InitRegistries();
  Code_Variable_Init(0, 0);
  JS_RegisterVMHooks();
  VM_InterpInit();
  g_VMGameString = [](int32_t i) -> const char* { return i >= 0 && i < 2 ? kStrings[i] : nullptr; };
  g_RunnerHooks.Script_Data = [](int i) -> CScript* {
    return i == 0 ? reinterpret_cast<CScript*>(&g_fibCode) : nullptr;
  };
  g_RunnerHooks.Script_GetCode = [](CScript* s) { return *reinterpret_cast<CCode**>(s); };
  // fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), as script 0 (function index 100000).
  Program fib;
  fib.PushVar(-13, 0);
  fib.PushInt(2);
  fib.Less();
  const int32_t toRecursion = fib.BranchForward(0xB8);
  fib.PushVar(-13, 0);
  fib.Ret();
  fib.Patch(toRecursion, fib.Here());
  fib.PushVar(-13, 0);
  fib.PushInt(1);
  fib.Binary(0x0D);
  fib.Call(100000, 1);
  fib.PushVar(-13, 0);
  fib.PushInt(2);
  fib.Binary(0x0D);
  fib.Call(100000, 1);
  fib.Binary(0x0C);
  fib.Ret();
  g_fibCode = MakeCode(fib, 1, "fib");
}

// s = start; bound = n; for (i = 0; i < bound; i++) s = s + step: numbers or strings.
// The bound is a local, as in the Lua chunk it races: each pass reads it as it reads i;
// `constantBound` compares i with n itself instead (the row that the local bound is held to).
CCode* LoopCode(int32_t n, bool strings, bool constantBound = false) {
  const int32_t i = Code_Variable_FindOrAdd("bench_i"), s = Code_Variable_FindOrAdd("bench_s"),
                bound = Code_Variable_FindOrAdd("bench_n");
  Program p;
  if (strings)
    p.PushString(0);
  else
    p.PushInt(0);
  p.PopVar(-7, s);
  p.PushInt(0);
  p.PopVar(-7, i);
  p.PushInt(n);
  p.PopVar(-7, bound);
  const int32_t loop = p.Here();
  p.PushVar(-7, i);
  if (constantBound)
    p.PushInt(n);
  else
    p.PushVar(-7, bound);
  p.Less();
  const int32_t exit = p.BranchForward(0xB8);
  p.PushVar(-7, s);
  if (strings)
    p.PushString(1);
  else
    p.PushVar(-7, i);
  p.Binary(0x0C);
  p.PopVar(-7, s);
  p.PushVar(-7, i);
  p.PushInt(1);
  p.Binary(0x0C);
  p.PopVar(-7, i);
  p.BranchTo(0xB6, loop);
  p.Patch(exit, p.Here());
  p.PushVar(-7, s);
  p.Ret();
  return MakeCode(p, 0, strings ? "concat" : "loop");
}

void RunCode(benchmark::State& state, CCode* code, std::vector<RValue> args) {
  for (auto _ : state) {
    RValue result;
    std::vector<RValue> copy = args;
    VM_ExecuteScript(code, nullptr, nullptr, &result, nullptr, int(copy.size()), copy.data(), 0,
                     nullptr);
    benchmark::DoNotOptimize(result.v64);
  }
}

void BM_Interp_Fib27(benchmark::State& state) {
  InitWorld();
  RunCode(state, g_fibCode, {RValue(27.0)});
}
void BM_Interp_Loop1e7(benchmark::State& state) {
  InitWorld();
  static CCode* code = LoopCode(10000000, false);
  RunCode(state, code, {});
}
void BM_Interp_Loop1e7ConstantBound(benchmark::State& state) {
  InitWorld();
  static CCode* code = LoopCode(10000000, false, true);
  RunCode(state, code, {});
}
void BM_Interp_Concat1e5(benchmark::State& state) {
  InitWorld();
  static CCode* code = LoopCode(100000, true);
  RunCode(state, code, {});
}

// ---- Lua 5.4 ------------------------------------------------------------------------------

#ifdef KV_BENCH_LUA
// The program is compiled once; each iteration runs it in the same state, as the
// interpreter's rows run prepared code.
void RunLua(benchmark::State& state, const char* program) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, program) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
  }
  lua_close(L);
}

void BM_Lua_Fib27(benchmark::State& state) {
  RunLua(state,
         "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end "
         "return fib(27)");
}
void BM_Lua_Loop1e7(benchmark::State& state) {
  RunLua(
      state,
      "local s = 0 local i = 0 local n = 10000000 while i < n do s = s + i i = i + 1 end return s");
}
void BM_Lua_Concat1e5(benchmark::State& state) {
  RunLua(state, "local s = '' for i = 1, 100000 do s = s .. 'x' end return #s");
}

// The goals as one row: every iteration is one pair per program, the interpreter's run and
// Lua's back to back (which goes first alternates), so that both see the machine's load of
// the moment; the counters are the medians of the pairs' ratios of CPU time. The "_program"
// counters put the same interpreter run beside the lua5.4 program run as a process after
// it (the peer in this process, though linked from the same library, runs slower than the
// program does). Goals: fib(27) and the loop at most 1.2 times the program, the
// concatenation no slower than Lua. Each program's answers are compared first (a number as
// it is, a string by its length, which is what the Lua concatenation returns): a peer that
// computes something else fails the row.
double BenchMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double InterpAnswer(const RValue& v) {
  if (v.Kind() == KIND_STRING) {
    const char* text = RValue_GetString(&v);
    return text ? double(strlen(text)) : -1;
  }
  return v.Kind() == KIND_NUMBER ? v.val : -1;
}

double LuaAnswer(lua_State* L) {
  return lua_isnumber(L, -1) ? double(lua_tonumber(L, -1)) : -2;
}

// The lua5.4 program itself, run as its own process on a chunk: the chunk's answer and the
// CPU time of its run alone (start-up left out), as the program measures it; false when the
// program could not be run.
bool RunLuaProgram(const char* chunk, double* answer, double* ms) {
  const std::string command =
      std::string("lua5.4 -e \"local t0 = os.clock() local r = (function() ") + chunk +
      " end)() io.write(string.format('%.17g %.6f', r, (os.clock() - t0) * 1000))\" 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char line[128] = {};
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  return read && status == 0 && std::sscanf(line, "%lf %lf", answer, ms) == 2;
}

// CPU time of this thread, in milliseconds: what the program's os.clock gives for its run,
// and less disturbed than the wall clock on a shared machine.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void BM_Interp_RatioToLua(benchmark::State& state) {
  InitWorld();
  struct Pair {
    const char* name;
    CCode* code;
    std::vector<RValue> args;
    const char* lua;
    int chunk;
    std::vector<double> ratios;
    // Against the lua5.4 program (empty when it could not be run).
    std::vector<double> programRatios;
  };
  std::vector<Pair> pairs = {
      {"fib",
       g_fibCode,
       {RValue(27.0)},
       "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end "
       "return fib(27)",
       0,
       {},
       {}},
      {"loop",
       LoopCode(10000000, false),
       {},
       "local s = 0 local i = 0 local n = 10000000 while i < n do s = s + i i = i + 1 end return s",
       0,
       {},
       {}},
      {"concat",
       LoopCode(100000, true),
       {},
       "local s = '' for i = 1, 100000 do s = s .. 'x' end return #s",
       0,
       {},
       {}},
  };
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  for (Pair& p : pairs) {
    if (luaL_loadstring(L, p.lua) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_close(L);
      return;
    }
    p.chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    RValue result;
    std::vector<RValue> copy = p.args;
    VM_ExecuteScript(p.code, nullptr, nullptr, &result, nullptr, int(copy.size()), copy.data(), 0,
                     nullptr);
    const double mine = InterpAnswer(result);
    RValue_Free(&result);
    lua_rawgeti(L, LUA_REGISTRYINDEX, p.chunk);
    double theirs = lua_pcall(L, 0, 1, 0) == LUA_OK ? LuaAnswer(L) : -3;
    lua_pop(L, 1);
    double programAnswer = 0, programMs = 0;
    if (RunLuaProgram(p.lua, &programAnswer, &programMs) && programAnswer != mine)
      theirs = programAnswer;
    if (mine != theirs) {
      const std::string what = std::string(p.name) + ": the interpreter answers " +
                               std::to_string(mine) + ", Lua " + std::to_string(theirs);
      state.SkipWithError(what.c_str());
      lua_close(L);
      return;
    }
  }
  bool interpFirst = true;
  bool program = true;
  for (auto _ : state) {
    for (Pair& p : pairs) {
      double interpMs = 0, luaMs = 0;
      for (int half = 0; half < 2; ++half) {
        if ((half == 0) == interpFirst) {
          const double t0 = ThreadMs();
          RValue result;
          std::vector<RValue> copy = p.args;
          VM_ExecuteScript(p.code, nullptr, nullptr, &result, nullptr, int(copy.size()),
                           copy.data(), 0, nullptr);
          benchmark::DoNotOptimize(result.v64);
          interpMs = ThreadMs() - t0;
        } else {
          const double t0 = ThreadMs();
          lua_rawgeti(L, LUA_REGISTRYINDEX, p.chunk);
          if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_close(L);
            return;
          }
          lua_pop(L, 1);
          lua_gc(L, LUA_GCCOLLECT, 0);
          luaMs = ThreadMs() - t0;
        }
      }
      p.ratios.push_back(interpMs / luaMs);
      double answer = 0, programMs = 0;
      if (program && RunLuaProgram(p.lua, &answer, &programMs) && programMs > 0)
        p.programRatios.push_back(interpMs / programMs);
      else
        program = false;
    }
    interpFirst = !interpFirst;
  }
  lua_close(L);
  for (const Pair& p : pairs) {
    state.counters[std::string(p.name) + "_ratio"] = BenchMedian(p.ratios);
    if (program)
      state.counters[std::string(p.name) + "_ratio_program"] = BenchMedian(p.programRatios);
  }
  state.counters["goal_fib_loop"] = 1.2;
#ifdef KV_BENCH_LUA_STATIC
  state.SetLabel("Lua linked statically");
#else
  state.SetLabel("Lua linked as a shared library");
#endif
}
#endif

}  // namespace

BENCHMARK(BM_Interp_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interp_Loop1e7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interp_Loop1e7ConstantBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interp_Concat1e5)->Unit(benchmark::kMillisecond);
#ifdef KV_BENCH_LUA
BENCHMARK(BM_Lua_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Loop1e7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Concat1e5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interp_RatioToLua)->Iterations(9)->Unit(benchmark::kMillisecond);
#endif
