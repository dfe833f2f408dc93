// Helpers of the compiler tests: compile a text into the code buffer, build
// expected code, list code as text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/lexer.h"
#include "script/opcodes.h"
#include "script/space.h"
#include "script/tables.h"

namespace qeltest {

using namespace script;

inline uint32_t code_base() { return ScriptSpace::get().base(Region::Code); }

struct Compiled {
  bool ok = false;
  std::string error;
  std::string file;  // compile_file after the compilation
  int line = 0;      // compile_line after the compilation
  std::vector<uint8_t> code;
};

// Resets the compiler and compiles `source` as the file `name` at the start of the code buffer.
inline Compiled compile_text(const std::string& source, const char* name = "test.qel",
                             int32_t capacity = int32_t(CODE_BUFFER_SIZE)) {
  QC_Reset();
  ScriptSpace::get().clear(Region::Code);
  Compiled c;
  try {
    QC_CompileText(source.data(), source.size(), name, code_base(), capacity);
    c.ok = true;
  } catch (const char* text) {
    c.error = text;
  }
  c.file = compile_file;
  c.line = compile_line;
  const uint8_t* p = ScriptSpace::get().host(code_base(), uint32_t(code_size));
  c.code.assign(p, p + code_size);
  return c;
}

// Expected code, written as instructions; addresses are script addresses.
struct Asm {
  std::vector<uint8_t> bytes;
  uint32_t addr() const { return code_base() + uint32_t(bytes.size()); }
  Asm& op(Opcode o) {
    bytes.push_back(o);
    return *this;
  }
  Asm& op(Opcode o, uint32_t v) {
    bytes.push_back(o);
    return dword(v);
  }
  Asm& dword(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Asm& zeros(int n) {
    bytes.insert(bytes.end(), size_t(n), 0);
    return *this;
  }
};

// One instruction per line: "+offset NAME operand"; operands that are code
// addresses are shown as offsets from the code start.
inline std::string listing(const std::vector<uint8_t>& code, size_t from = 0) {
  std::string out;
  char line[96];
  for (size_t i = from; i < code.size();) {
    uint8_t b = code[i];
    if (!opcode_valid(b) || (opcode_length(b) == 5 && i + 5 > code.size())) {
      std::snprintf(line, sizeof line, "+%zu .byte %u\n", i, b);
      out += line;
      ++i;
      continue;
    }
    const OpcodeInfo& info = opcode_table[b];
    if (info.operand == Operand::None) {
      std::snprintf(line, sizeof line, "+%zu %s\n", i, info.name);
      i += 1;
    } else {
      uint32_t v;
      std::memcpy(&v, &code[i + 1], 4);
      std::snprintf(line, sizeof line, "+%zu %s %d\n", i, info.name, int32_t(v));
      i += 5;
    }
    out += line;
  }
  return out;
}

// A "// expect NAME VALUE" line of a conformance program: the function NAME
// returns VALUE.
struct Expectation {
  std::string name;
  int32_t value;
};

inline std::vector<Expectation> expectations(const std::string& text) {
  std::vector<Expectation> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("// expect ", 0) != 0) continue;
    std::istringstream f(line.substr(10));
    std::string name, value;
    f >> name >> value;
    int32_t v = 0;
    EXPECT_TRUE(QC_ParseNumber(value.c_str(), &v)) << line;
    out.push_back({name, v});
  }
  return out;
}

// The end of a machine test: no natives, an empty compiler, and the test's
// own working directory removed for the one it started in.
inline void end_machine_test(const std::filesystem::path& saved_dir) {
  QC_SetNativeTable(nullptr);
  native_count = 0;
  QC_Reset();
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::current_path(), ec);
  std::filesystem::current_path(saved_dir);
}

// Copies a hand image to the start of the code buffer and makes it the
// machine's code range.
template <class Machine>
void load_image(Machine& m, const Asm& a) {
  std::memcpy(ScriptSpace::get().host(code_base(), uint32_t(a.bytes.size())), a.bytes.data(),
              a.bytes.size());
  m.min_code = code_base();
  m.max_code = code_base() + uint32_t(a.bytes.size());
}

// Adds a function whose entry slot is at `slot`; parameters as type codes.
inline int add_image_function(const char* name, uint32_t slot, std::vector<int32_t> params = {}) {
  EXPECT_EQ(QC_AddFunction(name, int(params.size()), params.data()), QC_ADDED);
  func_table[func_count - 1].entry_slot = slot;
  return func_count - 1;
}

}  // namespace qeltest
