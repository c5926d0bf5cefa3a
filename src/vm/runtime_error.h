// Runtime errors of the script runtime. A raise does not return: it unwinds as a
// C++ exception carrying the formatted message. The script-exception machinery
// replaces the thrown type later without changing the call sites.
#pragma once
#include <stdexcept>
#include <string>

class VMError : public std::runtime_error {
 public:
  explicit VMError(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] void VM_ThrowError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raises a runtime error whose message is the text as it stands (no formatting).
[[noreturn]] void VM_ThrowErrorText(const char* text);
