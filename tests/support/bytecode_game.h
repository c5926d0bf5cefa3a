// Byte code of a fixture game file written from assembler listings: each listing's calls,
// string pushes and variable references joined to the game's function, string and
// variable lists, as a compiler of the game's scripts would leave them.
//
//   gamedata::GameDataWriter w;
//   kvtest::ByteCodeGame code(w);
//   const int create = code.Add("kvl_Object_obj_Create_0",
//                               "push.s \"hi\"\nconv.s.v\ncall.i show_debug_message 1\n"
//                               "popz.v\nexit.i\n");
//   ...                                  // objects and rooms naming `create`
//   code.Finish();                       // the function and variable lists, once
//   std::vector<uint8_t> file = w.Build();
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/game_data_writer.h"
#include "vm/interp_asm.h"

namespace kvtest {

class ByteCodeGame {
 public:
  explicit ByteCodeGame(gamedata::GameDataWriter& writer) : w_(writer) {}

  // Adds a code entry holding the listing's byte code; its index.
  int Add(const std::string& name, const std::string& listing, uint16_t localCount = 0) {
    std::vector<uint8_t> code = as_.Assemble(listing);
    for (const Assembler::Operand& s : as_.Strings()) {
      const uint32_t index = w_.AddString(s.name);
      std::memcpy(&code[s.at], &index, 4);
    }
    const int entry =
        w_.AddCodeEntry({.name = name, .code = std::move(code), .localCount = localCount});
    for (const Assembler::Operand& c : as_.Calls()) functions_[c.name].push_back({entry, c.at});
    for (const Assembler::VariableUse& v : as_.Variables()) {
      Variable& var = variables_[{v.scope, v.name}];
      var.uses.push_back({entry, v.at});
    }
    return entry;
  }

  // Writes the function list and the variable list (globals and instance variables share
  // one run of indices, locals have their own). Called once, after the last Add.
  void Finish() {
    for (auto& [name, uses] : functions_) w_.AddFunction({.name = name, .uses = uses});
    int32_t shared = 0, locals = 0, globals = 0;
    for (auto& [key, var] : variables_) {
      const int scope = key.first == -5 || key.first == -7 ? key.first : -1;
      const int32_t index = scope == -7 ? locals++ : shared++;
      if (scope == -5) ++globals;
      w_.AddVariable({.name = key.second, .scope = scope, .index = index, .uses = var.uses});
    }
    w_.SetVariableCounts(globals, shared, locals);
  }

 private:
  struct Variable {
    std::vector<gamedata::CodeUse> uses;
  };
  gamedata::GameDataWriter& w_;
  Assembler as_;
  std::map<std::string, std::vector<gamedata::CodeUse>> functions_;
  std::map<std::pair<int, std::string>, Variable> variables_;
};

}  // namespace kvtest
