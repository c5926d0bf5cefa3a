// Checks that a module's registration left none of the slots it owns empty.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace kvtest {

// A slot (any function-pointer variable or field) by its address, with the name a failure shows.
struct ModuleSlot {
  const void* slot;
  const char* name;
};

#define KV_MODULE_SLOT(s)              \
  ::kvtest::ModuleSlot {               \
    static_cast<const void*>(&(s)), #s \
  }

inline void ExpectSlotsFilled(std::initializer_list<ModuleSlot> slots) {
  for (const ModuleSlot& s : slots) {
    uintptr_t value = 0;
    std::memcpy(&value, s.slot, sizeof value);
    EXPECT_NE(value, 0u) << s.name << " is still empty after the module registered";
  }
}

}  // namespace kvtest
