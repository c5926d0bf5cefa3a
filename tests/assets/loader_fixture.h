// A stand-in for the registries and the renderer, and captured console output, for the
// tests of the game data loader.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assets/code_tables.h"
#include "core/console.h"

namespace kvtest {

struct CapturingConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override;
};

struct FakeRegistry {
  int initCalls = 0;
  std::vector<std::pair<int, int>> inits;
  struct Added {
    std::string name;
    int scope, index;
  };
  std::vector<Added> added;
  std::vector<std::string> globalNames;
  std::vector<std::string> resolved;
  std::map<std::string, int> builtins{{"x", 0}, {"y", 1}};
  std::map<std::string, int> functions{{"show_message", 7}, {"kvl_Script_main", 100000}};
  std::vector<std::string> codeLocals;
  std::vector<std::string> loadErrors;
  std::vector<uint32_t> textureLengths;
  std::vector<bool> textureScalable;
  std::vector<std::pair<int, uint32_t>> textureExtras;
  std::vector<int> remappedGroups;
  double gameSpeed = -1;
  int lastInstanceId = -1, lastTileId = -1;
};
extern FakeRegistry* g_fake;

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Both passes over the file, as start-up runs them.
  bool Load(std::vector<uint8_t>& file);
  // The first fault of the passes leads: the refusal says it, and the output console logs
  // only the faults after it.
  std::string Log() const;
  // What the passes found wrong: the first fault and the output console's lines.
  std::string Faults() const;

  FakeRegistry fake_;
  CapturingConsole debug_, output_, trace_;

 private:
  tagIConsole *savedDebug_ = nullptr, *savedOutput_ = nullptr, *savedTrace_ = nullptr;
};

}  // namespace kvtest
