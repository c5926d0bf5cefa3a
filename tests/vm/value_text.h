#pragma once

#include <string>

#include "core/rvalue.h"

namespace kvtest {

// The text of a string value, or a marker that it is none; shared by the vm fixtures so
// that a file may include more than one of them.
inline std::string Text(const RValue& v) {
  const char* s = RValue_GetString(&v);
  return s ? s : std::string("<not a string>");
}

}  // namespace kvtest
