// Evaluates JavaScript expressions in node, the reference for ECMAScript behaviour.
#pragma once
#include <string>
#include <vector>

#include "support/test_support.h"

namespace jstest {

// A JavaScript string literal for UTF-8 text.
inline std::string JsLiteral(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// String(value) of each expression, one per element.
inline std::vector<std::string> NodeEval(const std::vector<std::string>& expressions) {
  std::string program = "const out = [];\n";
  for (const std::string& e : expressions) program += "out.push(String(" + e + "));\n";
  program += "for (const s of out) console.log(JSON.stringify(s));\n";
  int code = -1;
  const std::string text = kvtest::RunCommand({"/usr/bin/node", "-e", program}, &code);
  std::vector<std::string> results;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Lines are JSON strings of ASCII and UTF-8 text; only \" \\ and \uXXXX escapes of
    // ASCII control characters occur in these tests.
    std::string value;
    for (size_t i = 1; i + 1 < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() - 1) {
        ++i;
        value += line[i];
      } else {
        value += line[i];
      }
    }
    results.push_back(value);
    start = end + 1;
  }
  return results;
}

}  // namespace jstest
