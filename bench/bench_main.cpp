// The benchmark program's own entry: its results (the JSON of --benchmark_format=json among
// them) are all that goes to standard output, for the tools that read them. What the runner,
// the drivers and the game print on standard output goes to standard error instead.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <iostream>

int main(int argc, char** argv) {
  std::fflush(stdout);
  const int results = dup(STDOUT_FILENO);
  __gnu_cxx::stdio_filebuf<char> resultsBuffer(results, std::ios::out);
  std::streambuf* const original = std::cout.rdbuf();
  if (results >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) std::cout.rdbuf(&resultsBuffer);
  benchmark::Initialize(&argc, argv);
  const bool refused = benchmark::ReportUnrecognizedArguments(argc, argv);
  if (!refused) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::cout.flush();
  std::cout.rdbuf(original);  // the buffer ends with this scope
  return refused ? 1 : 0;
}
