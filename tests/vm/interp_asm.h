// A test-only assembler: writes interpreter byte code from a readable listing that
// uses the disassembler's spelling (mnemonic, then the first and second type suffix).
//
//   loop:                       a label
//   push.i.e 5                  push.i with the 16-bit immediate
//   push.d 2.5 / push.i 70000   push with an inline operand of that type
//   push.s "text"               a string of the test string table
//   push.v self.x  push.v local.y[]  push.v [stack].z   variable references
//   pop.v.v local.y             pop (first type, then the type of the stored value)
//   add.i.d                     right-hand (top) type first, left-hand second
//   add.v.v mode=1              evaluation mode in bits 8-11
//   set.i.i lt                  comparison kinds lt le eq ne ge gt (or a number)
//   call.i name 2               built-in or script by name, argument count
//   b label / bt label / bf label / pushenv label / popenv label / popenv.e exit
//   chkindex, pushaf, popaf, pushac, setowner, setstatic, isstaticok, break
//   .word 0x12345678            a raw word
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vm/function_registry.h"
#include "vm/interp.h"
#include "vm/variable_registry.h"

namespace kvtest {

inline std::vector<std::string>& AsmStrings() {
  static std::vector<std::string> strings;
  return strings;
}
inline const char* AsmString(int32_t index) {
  auto& s = AsmStrings();
  return index >= 0 && index < int32_t(s.size()) ? s[size_t(index)].c_str() : nullptr;
}

class Assembler {
 public:
  // Assembles the listing; a failure is a test failure naming the line.
  std::vector<uint8_t> Assemble(const std::string& listing) {
    words_.clear();
    calls_.clear();
    strings_.clear();
    variables_.clear();
    labels_.clear();
    fixups_.clear();
    absolute_.clear();
    std::istringstream in(listing);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      const size_t comment = line.find(';');
      if (comment != std::string::npos) line.resize(comment);
      Line(line, number);
    }
    for (const Fixup& f : fixups_) {
      auto it = labels_.find(f.label);
      if (it == labels_.end()) {
        ADD_FAILURE() << "unknown label " << f.label;
        continue;
      }
      const int32_t delta = (it->second - f.at) / 4;
      words_[size_t(f.at / 4)] |= uint32_t(delta) & 0x7FFFFF;
    }
    for (const Fixup& f : absolute_) {
      auto it = labels_.find(f.label);
      if (it == labels_.end()) {
        ADD_FAILURE() << "unknown label " << f.label;
        continue;
      }
      words_[size_t(f.at / 4)] = uint32_t(it->second);
    }
    std::vector<uint8_t> bytes(words_.size() * 4);
    memcpy(bytes.data(), words_.data(), bytes.size());
    return bytes;
  }

  // Of the last listing assembled, the byte offsets of each call's function word and of
  // each string push's string word, with the callee's name and the text: the words a game
  // file's function and string lists fill in.
  struct Operand {
    uint32_t at;
    std::string name;
  };
  const std::vector<Operand>& Calls() const { return calls_; }
  const std::vector<Operand>& Strings() const { return strings_; }
  // Each variable reference: the byte offset of its instruction, its scope code and name.
  struct VariableUse {
    uint32_t at;
    int scope;
    std::string name;
  };
  const std::vector<VariableUse>& Variables() const { return variables_; }

 private:
  struct Fixup {
    int32_t at;
    std::string label;
  };

  static int TypeOf(const std::string& s) {
    static const char* const kSuffix[] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u"};
    for (int i = 0; i < 10; ++i)
      if (s == kSuffix[i]) return i;
    if (s == "e") return 15;
    return -1;
  }

  static bool Opcode(const std::string& m, uint32_t* op) {
    static const std::map<std::string, uint32_t> kOps = {
        {"popv", 0x05},   {"conv", 0x07},   {"mul", 0x08},     {"div", 0x09},    {"rem", 0x0A},
        {"mod", 0x0B},    {"add", 0x0C},    {"sub", 0x0D},     {"and", 0x0E},    {"or", 0x0F},
        {"xor", 0x10},    {"neg", 0x11},    {"not", 0x12},     {"shl", 0x13},    {"shr", 0x14},
        {"set", 0x15},    {"pop", 0x45},    {"pushv", 0x80},   {"push.i", 0x84}, {"dup", 0x86},
        {"callv", 0x99},  {"ret", 0x9C},    {"exit", 0x9D},    {"popz", 0x9E},   {"b", 0xB6},
        {"bt", 0xB7},     {"bf", 0xB8},     {"pushenv", 0xBA}, {"popenv", 0xBB}, {"push", 0xC0},
        {"push.l", 0xC1}, {"push.g", 0xC2}, {"push.b", 0xC3},  {"call", 0xD9},   {"break", 0xFF}};
    auto it = kOps.find(m);
    if (it == kOps.end()) return false;
    *op = it->second;
    return true;
  }

  void Emit(uint32_t w) { words_.push_back(w); }
  int32_t Here() const { return int32_t(words_.size() * 4); }

  // "scope.name" with an optional "[]" (index from the stack).
  void VariableOperand(const std::string& text, uint32_t* word, int line) {
    std::string t = text;
    bool indexed = false;
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "[]") == 0) {
      indexed = true;
      t.resize(t.size() - 2);
    }
    const size_t dot = t.find('.');
    if (dot == std::string::npos) {
      ADD_FAILURE() << "line " << line << ": variable without scope: " << text;
      return;
    }
    const std::string scope = t.substr(0, dot), name = t.substr(dot + 1);
    static const std::map<std::string, int> kScopes = {
        {"self", -1},   {"other", -2},   {"all", -3},    {"noone", -4},
        {"global", -5}, {"builtin", -6}, {"local", -7},  {"selfl", -8},
        {"stackv", -9}, {"keyed", -10},  {"scope", -11}, {"decl", -12},
        {"arg", -13},   {"unset", -14},  {"argb", -15},  {"static", -16}};
    uint32_t ref = 0;
    int32_t id;
    const int builtin = Variable_BuiltIn_Find(name.c_str());
    if (scope == "arg") {
      id = std::stoi(name);
    } else if (builtin >= 0) {
      id = builtin;
    } else {
      id = Code_Variable_FindOrAdd(name.c_str());
    }
    ref |= uint32_t(id) & 0x07FFFFFF;
    if (!indexed) ref |= 1u << 31;
    if (scope == "[stack]") {
      // instance code popped from the stack: bit 29 clear
    } else {
      auto it = kScopes.find(scope);
      int code = 0;
      if (it != kScopes.end()) {
        code = it->second;
      } else {
        code = std::stoi(scope);
      }
      if (code >= 100000) {
        ref |= 1u << 30;
        code -= 100000;
      }
      *word |= uint32_t(code) & 0xFFFF;
      ref |= 1u << 29;
      variables_.push_back({uint32_t(Here()), code, name});
    }
    Emit(*word);
    Emit(ref);
  }

  void Line(const std::string& raw, int line) {
    std::istringstream in(raw);
    std::string head;
    if (!(in >> head)) return;
    if (head.back() == ':') {
      labels_[head.substr(0, head.size() - 1)] = Here();
      return;
    }
    std::vector<std::string> args;
    std::string a;
    while (in >> a) {
      if (a[0] == '"') {
        std::string rest;
        std::getline(in, rest);
        a += rest;
        while (!a.empty() && a.back() == ' ') a.pop_back();
      }
      args.push_back(a);
    }
    if (head == ".word") {
      Emit(uint32_t(std::stoul(args.at(0), nullptr, 0)));
      return;
    }
    // Break sub-operations are mnemonics of their own.
    static const std::map<std::string, uint32_t> kBreak = {
        {"restorearef", 0xFFF7}, {"savearef", 0xFFF8}, {"setstatic", 0xFFF9},
        {"isstaticok", 0xFFFA},  {"setowner", 0xFFFB}, {"pushac", 0xFFFC},
        {"popaf", 0xFFFD},       {"pushaf", 0xFFFE},   {"chkindex", 0xFFFF}};
    if (auto it = kBreak.find(head); it != kBreak.end()) {
      Emit(0xFFFF0000u | it->second);
      return;
    }
    // Longest mnemonic first: "push.l" before "push".
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= head.size(); ++i) {
      if (i == head.size() || head[i] == '.') {
        parts.push_back(head.substr(start, i - start));
        start = i + 1;
      }
    }
    std::string mnemonic = parts[0];
    size_t used = 1;
    uint32_t op = 0;
    if (parts.size() >= 3 && Opcode(parts[0] + "." + parts[1], &op)) {
      mnemonic = parts[0] + "." + parts[1];
      used = 2;
    } else if (!Opcode(parts[0], &op)) {
      ADD_FAILURE() << "line " << line << ": unknown mnemonic " << head;
      return;
    }
    if (mnemonic == "callv") op = 0x99;
    int t1 = used < parts.size() ? TypeOf(parts[used]) : 15;
    int t2 = used + 1 < parts.size() ? TypeOf(parts[used + 1]) : (op == 0xFF ? 15 : 0);
    if (op == 0xFF && used >= parts.size()) t1 = 15;
    if (t1 < 0 || t2 < 0) {
      ADD_FAILURE() << "line " << line << ": bad type suffix in " << head;
      return;
    }
    uint32_t word = (op << 24) | (uint32_t(t2) << 20) | (uint32_t(t1) << 16);
    for (const std::string& arg : args) {
      if (arg.rfind("mode=", 0) == 0) word |= uint32_t(std::stoi(arg.substr(5))) << 8;
    }
    auto isBranch = [&] { return (op & 0x20) && op != 0xFF && (op & 0x40) == 0; };
    if (op == 0x15 && !args.empty()) {
      static const std::map<std::string, int> kKinds = {{"lt", 1}, {"le", 2}, {"eq", 3},
                                                        {"ne", 4}, {"ge", 5}, {"gt", 6}};
      auto it = kKinds.find(args[0]);
      word |= uint32_t(it != kKinds.end() ? it->second : std::stoi(args[0])) << 8;
      Emit(word);
      return;
    }
    if (op == 0xD9 || op == 0x99) {
      if (op == 0xD9) {
        int index = -1;
        // A name the registry does not know is left for a game file's function list.
        if (!Code_Function_Find(args.at(0).c_str(), &index))
          index =
              std::isdigit(static_cast<unsigned char>(args.at(0)[0])) ? std::stoi(args.at(0)) : 0;
        word |= uint32_t(args.size() > 1 ? std::stoi(args[1]) : 0) & 0xFFFF;
        word = (word & 0xFF0FFFFF) | (2u << 16);
        Emit(word);
        calls_.push_back({uint32_t(Here()), args.at(0)});
        Emit(uint32_t(index));
      } else {
        word = (word & 0xFF00FFFF) | (5u << 16);
        word |= uint32_t(args.empty() ? 0 : std::stoi(args[0])) & 0xFFFF;
        Emit(word);
      }
      return;
    }
    if (isBranch() && !args.empty() && !(op == 0xBB && args[0] == "exit")) {
      fixups_.push_back(Fixup{Here(), args[0]});
      word = op << 24;
      if (op == 0xBA && args.size() > 1 && args[1] == "struct") word |= 0x800000;
      Emit(word);
      return;
    }
    if (op == 0xBB && !args.empty() && args[0] == "exit") {
      Emit(0xBBF00000u);
      return;
    }
    const bool hasOperand = (op & 0x40) != 0;
    auto applyImmediates = [&] {
      std::vector<std::string> plain;
      for (const std::string& arg : args)
        if (arg.rfind("mode=", 0) != 0) plain.push_back(arg);
      if (!plain.empty()) word |= uint32_t(std::stol(plain[0], nullptr, 0)) & 0xFFFF;
      if (plain.size() > 1) word |= (uint32_t(std::stol(plain[1], nullptr, 0)) & 0xFF) << 8;
    };
    if (!hasOperand) {
      applyImmediates();
      Emit(word);
      return;
    }
    switch (t1) {
      case 0: {
        Emit(word);
        const double d = std::stod(args.at(0));
        uint32_t w[2];
        memcpy(w, &d, 8);
        Emit(w[0]);
        Emit(w[1]);
        return;
      }
      case 1: {
        Emit(word);
        const float f = std::stof(args.at(0));
        uint32_t w;
        memcpy(&w, &f, 4);
        Emit(w);
        return;
      }
      case 2:
      case 4:
        Emit(word);
        if (args.at(0)[0] == '@') {
          // A label's byte offset (the try hook's catch and finally offsets).
          absolute_.push_back(Fixup{Here(), args[0].substr(1)});
          Emit(0);
          return;
        }
        Emit(args.at(0) == "true"    ? 1u
             : args.at(0) == "false" ? 0u
                                     : uint32_t(std::stol(args.at(0), nullptr, 0)));
        return;
      case 3: {
        Emit(word);
        const int64_t v = std::stoll(args.at(0));
        uint32_t w[2];
        memcpy(w, &v, 8);
        Emit(w[0]);
        Emit(w[1]);
        return;
      }
      case 5:
        VariableOperand(args.at(0), &word, line);
        return;
      case 6:
      case 7: {
        std::string text = args.at(0);
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
          text = text.substr(1, text.size() - 2);
        AsmStrings().push_back(text);
        Emit(word);
        strings_.push_back({uint32_t(Here()), text});
        Emit(uint32_t(AsmStrings().size() - 1));
        return;
      }
      default:
        applyImmediates();
        Emit(word);
        return;
    }
  }

  std::vector<uint32_t> words_;
  std::vector<Operand> calls_, strings_;
  std::vector<VariableUse> variables_;
  std::map<std::string, int32_t> labels_;
  std::vector<Fixup> fixups_;
  std::vector<Fixup> absolute_;
};

}  // namespace kvtest
