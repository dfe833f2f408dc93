// The parameter check of a native, as a test sees it: the wrapper is called
// with a wrong byte total recorded for it and must refuse with the check's
// text, naming itself, before it does anything else.
#pragma once

#include <cstdint>
#include <string>

#include "game/natives.h"

namespace native_test {

// What native `index` throws when the compiler recorded `recorded` bytes
// for it, its parameters at `block`; "" when it throws nothing.
inline std::string ThrownWithRecorded(int index, int32_t recorded, uint32_t block) {
  N_NativeTable[size_t(index)].par_bytes = recorded;
  try {
    N_NativeTable[size_t(index)].func(index, block);
  } catch (const char* t) {
    return t;
  }
  return "";
}

// The check's text for a native that expects `expected` bytes and got `recorded`.
inline std::string CheckText(const char* name, int32_t recorded, int32_t expected) {
  return "QEL_ASSERT_NF_PARS in '" + std::string(name) + "': have " + std::to_string(recorded) +
         " bytes of " + std::to_string(expected);
}

}  // namespace native_test
