// Fuzz target of the command line: arguments (separated by zero bytes) are joined into
// the one line the runner keeps and parsed again, which must give back the same
// arguments; any text is parsed without fault.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "run/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Options that open files by the name that follows them stay out.
  if (input.find("output") != std::string::npos) return 0;
  ParseCommandLine(input.c_str());

  std::vector<std::string> args;
  size_t from = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      args.push_back(input.substr(from, i - from));
      from = i + 1;
    }
  }
  bool quotes = false;
  for (const std::string& a : args) quotes |= a.find('"') != std::string::npos;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  const std::string line = CmdLine_FromArguments(int(argv.size()), argv.data());
  ParseCommandLine(line.c_str());
  // Quotes inside an argument are the line's own syntax; everything else comes back.
  if (!quotes) {
    if (ParameterList_Count() != int(args.size())) __builtin_trap();
    for (size_t i = 0; i < args.size(); ++i)
      if (args[i] != ParameterList_Get(int(i))) __builtin_trap();
  }
  ParameterList_Free();
  return 0;
}
