#pragma once

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/rvalue.h"

namespace kvtest {

// The text of a string value, or a marker that it is none; shared by the vm fixtures so
// that a file may include more than one of them.
inline std::string Text(const RValue& v) {
  const char* s = RValue_GetString(&v);
  return s ? s : std::string("<not a string>");
}

// A value's kind and exact contents (a number's or bool's bits), so that two results
// compare equal only when they are the same value.
inline std::string DescribeValue(const RValue& v) {
  char text[96];
  switch (v.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: {
      uint64_t bits;
      memcpy(&bits, &v.val, 8);
      snprintf(text, sizeof text, "%u:%016" PRIx64, v.Kind(), bits);
      return text;
    }
    case KIND_INT32:
      snprintf(text, sizeof text, "int32:%d", v.v32);
      return text;
    case KIND_INT64:
      snprintf(text, sizeof text, "int64:%" PRId64, v.v64);
      return text;
    case KIND_STRING:
      return "string:" + Text(v);
    default:
      snprintf(text, sizeof text, "kind %u", v.Kind());
      return text;
  }
}

}  // namespace kvtest
