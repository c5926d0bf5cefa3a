// Runs the rich-text library inside the runner harness: a game data file with the
// library's code entries, script records and global scripts plus the test's own code,
// started so that preparing the game runs every global script; the lines written to
// the debug output are kept.
//
//   kvtest::InkstandGame game({{"kvl_GlobalScript_test_setup", Setup, .globalScript = true}});
//   ASSERT_TRUE(game.Start());
//   RValue r = game.Call(kvl_Script___inkstand_random);
//   EXPECT_EQ(game.Lines(), (std::vector<std::string>{...}));
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "assets/compiled_code.h"
#include "core/rvalue.h"
#include "gamedata/inkstand_library.h"
#include "support/test_support.h"
#include "vm/compiled.h"

namespace kvtest {

class RunnerHarness;
class DevicelessLibraryModules;

// A compiled function of the test, given the next code entry after the library's.
struct InkstandTestCode {
  std::string name;
  CompiledFunction function;
  bool script = false;        // gets a script record under its name
  bool globalScript = false;  // runs after the library's global scripts
};

class InkstandGame {
 public:
  explicit InkstandGame(std::vector<InkstandTestCode> own = {},
                        gamedata::InkstandOptions options = {});
  ~InkstandGame();
  InkstandGame(const InkstandGame&) = delete;
  InkstandGame& operator=(const InkstandGame&) = delete;

  // Writes the file and starts the runner on it; true when the first room runs.
  bool Start();
  const std::string& FilePath() const { return path_; }
  const std::vector<uint8_t>& FileBytes() const { return bytes_; }

  // The complete lines of debug output since the start or the last ClearLines.
  std::vector<std::string> Lines() const;
  void ClearLines();

  CInstance* Global() const { return kvc::Global(); }
  // Calls a compiled function with the global object as self and other.
  template <typename... A>
  RValue Call(TCompiledRoutine function, const A&... args) {
    return kvc::CallDirect(function, Global(), Global(), args...);
  }
  // A global variable of the game by name.
  RValue GetGlobal(const char* name) const;
  void SetGlobal(const char* name, const RValue& value);

 private:
  std::vector<InkstandTestCode> own_;
  gamedata::InkstandOptions options_;
  std::vector<CompiledFunctionEntry> table_;
  TempDir dir_;
  std::string path_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<RunnerHarness> harness_;
  struct Capture;
  std::unique_ptr<Capture> capture_;
  std::unique_ptr<DevicelessLibraryModules> modules_;
};

}  // namespace kvtest
