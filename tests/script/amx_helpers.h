// Helpers of the machine tests: hand-assembled code images in the code
// buffer, a function table made through the compiler's own operations, a
// small native table and a machine with a stack of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/test_files.h"
#include "qel_helpers.h"
#include "script/amx.h"
#include "script/opcodes.h"
#include "script/space.h"
#include "script/tables.h"

namespace amxtest {

using namespace script;
using qeltest::Asm;
using qeltest::code_base;

// A stack item: its value and its width (1, 2 or 4 bytes).
struct Item {
  uint32_t v;
  int width;
};
inline Item w4(uint32_t v) { return {v, 4}; }
inline Item w2(uint32_t v) { return {v, 2}; }
inline Item w1(uint32_t v) { return {v, 1}; }
inline uint32_t fbits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

inline std::vector<uint8_t> item_bytes(const std::vector<Item>& items) {
  std::vector<uint8_t> out;
  for (const Item& it : items)
    for (int i = 0; i < it.width; ++i) out.push_back(uint8_t(it.v >> (8 * i)));
  return out;
}

// What the capture native saw: the stack above the run's return address, RV and FP.
struct Capture {
  std::vector<uint8_t> stack;
  int32_t rv = 0;
  uint32_t fp = 0;
  int calls = 0;
};

inline std::string file_text(const char* path) { return test_files::read_text(path); }

inline bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Runs the machine's plain loop only while it lives.
struct PlainLoop {
  bool saved = SC_TranslateCode;
  PlainLoop() { SC_TranslateCode = false; }
  ~PlainLoop() { SC_TranslateCode = saved; }
};

class MachineTest : public ::testing::Test {
 protected:
  static inline SC_AMX* current = nullptr;
  static inline Capture capture;
  // Set by a test for the native "hook" (index 1).
  static inline int32_t (*hook)(int32_t index, uint32_t params) = nullptr;

  SC_AMX m;

  static int32_t capture_native(int32_t, uint32_t) {
    Capture& c = capture;
    c.calls++;
    c.rv = current->RV;
    c.fp = current->FP;
    uint32_t from = current->stack_base + 4;
    c.stack.clear();
    if (current->SP > from) {
      const uint8_t* p = ScriptSpace::get().host(from, current->SP - from);
      c.stack.assign(p, p + (current->SP - from));
    }
    return 0x5A5A;
  }
  static int32_t hook_native(int32_t index, uint32_t params) { return hook(index, params); }

  static inline native_data natives[] = {
      {0, "capture", 0, "", &capture_native},
      {0, "hook", 0, "", &hook_native},
      {0, "spare", 0, "", &capture_native},
      {0, nullptr, 0, nullptr, nullptr},
  };

  // The error path writes "$qel_ct.txt" into the working directory: each test
  // process works in a directory of its own, so parallel tests do not share it.
  static void enter_private_dir() {
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ostrun_amx_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  std::filesystem::path saved_dir_;

  void SetUp() override {
    if (saved_dir_.empty()) saved_dir_ = std::filesystem::current_path();
    enter_private_dir();
    QC_Reset();
    QC_SetNativeTable(natives);
    native_count = 3;
    ScriptSpace::get().clear(Region::Code);
    static const uint32_t stack = ScriptSpace::get().allocate(Region::Scratch, 4096, 16);
    m.init("Test", stack, 4096);
    std::memset(ScriptSpace::get().host(stack, 4096), 0xAA, 4096);
    current = &m;
    capture = Capture{};
    hook = nullptr;
    std::remove("$qel_ct.txt");
  }
  void TearDown() override { qeltest::end_machine_test(saved_dir_); }

  void load(const Asm& a) { qeltest::load_image(m, a); }
  int add_function(const char* name, uint32_t slot, std::vector<int32_t> params = {}) {
    return qeltest::add_image_function(name, slot, std::move(params));
  }
  uint8_t code_byte(uint32_t addr) { return *ScriptSpace::get().host(addr, 1); }
  uint32_t code_word(uint32_t addr) { return ScriptSpace::get().load<uint32_t>(addr); }

  // Runs function n and returns the thrown text, or "" when it returned.
  std::string run_error(int n) {
    try {
      m.execute(n);
    } catch (const char* text) {
      return text;
    }
    return "";
  }
  std::string error_of(const char* text, uint32_t ip) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s error (AMX 'Test' at %08X)", text, ip);
    return buf;
  }
};

}  // namespace amxtest
