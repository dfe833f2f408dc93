// libFuzzer target: the Qel compiler on arbitrary source bytes. Every input
// must end in a compiled program or a compile-time message, never a crash or
// a hang.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/lexer.h"
#include "script/space.h"
#include "script/tables.h"

using namespace script;

namespace {

native_data g_natives[] = {
    {-1, "pri", 1, "long", nullptr},
    {-1, "cr", 0, "", nullptr},
    {-1, "vSet3f", 4, "Vector& float float float", nullptr},
    {-1, "narrow", 3, "byte int& word", nullptr},
    {-1, "broken", 1, "NoSuchType", nullptr},
    {0, nullptr, 0, nullptr, nullptr},
};

const char* rs_len(const char* text, int32_t* value) {
  *value = int32_t(std::strlen(text));
  return nullptr;
}
const char* rs_refuse(const char*, int32_t*) { return "refused"; }
const char* rs_func(const char* text, int32_t* value) {
  *value = QC_FindFunction(text);
  return *value < 0 ? "Function not found" : nullptr;
}

const resset_data g_sets[] = {
    {"string", rs_len}, {"enum", rs_len}, {"texture", rs_refuse}, {"func", rs_func}, {nullptr, nullptr},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QC_SetNativeTable(g_natives);
  QC_SetResourceSetTable(g_sets);
  QC_Reset();
  uint32_t base = ScriptSpace::get().base(Region::Code);
  try {
    QC_CompileText(reinterpret_cast<const char*>(data), size, "fuzz.qel", base, int32_t(CODE_BUFFER_SIZE));
  } catch (const char*) {
  }
  // What the host and the dump read afterwards.
  for (int i = 0; i < func_count; ++i) {
    QC_CheckSignature(i, "");
    QC_CheckSignature(i, "E_Entity& E_State&");
  }
  QC_CheckSignature(func_count, "int");
  QC_FindLineEntry(base + uint32_t(code_size) / 2);
  return 0;
}
