// Bytes that came from outside the program (a game file, the environment), made fit to be
// quoted in a line written to a terminal or a log.
#pragma once
#include <cstddef>
#include <string>

// The bytes as text a terminal shows as it is: printable ASCII and well-formed UTF-8
// characters stay; every other byte (control characters, DEL, the C1 controls, the marks
// that reorder a line, malformed or overlong sequences, surrogates) is written as \xNN.
// A backslash stays as it is, so text that went through once comes back unchanged.
std::string PrintableText(const char* bytes, size_t length);
std::string PrintableText(const char* text);
inline std::string PrintableText(const std::string& text) {
  return PrintableText(text.data(), text.size());
}
