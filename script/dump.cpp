// SC_AMX::dump: the plain-text report of the machine's state.
//
// Addresses print as the 8 hex digits of the script address, so a dump is
// the same byte for byte from run to run.
#include <cstdio>

#include "script/amx.h"
#include "script/tables.h"

namespace script {

namespace {

// Writes a snapshot of the machine to a text file: instruction and stack pointers with their
// bounds, the source position, the call trace and the function lists. The trace and the lists
// share two lookups from index to name, where null means no such entry and an empty string means
// an entry without a name.
const char* function_name(int32_t n) {
  if (n < 0 || n >= func_count) return nullptr;
  return func_table[n].name ? func_table[n].name : "";
}

const char* native_name(int32_t n) {
  const native_data* table = QC_NativeTable();
  if (n < 0 || n >= native_count || !table) return nullptr;
  const char* name = table[n].name;
  return name ? name : "";
}

void trace_line(FILE* f, const Qel_CallTraceEntry& e) {
  const char* format;
  const char* name;
  // The entry type decides which table n_func indexes. An unknown type returns before the index is
  // used.
  switch (e.type) {
    case QEL_CTT_MAIN:
      format = "script, from main: %s\n";
      name = function_name(e.n_func);
      break;
    case QEL_CTT_NATIVE:
      format = "native, from script: %s\n";
      name = native_name(e.n_func);
      break;
    case QEL_CTT_SCRIPT:
      format = "script, from script: %s\n";
      name = function_name(e.n_func);
      break;
    default:
      std::fputs("[corrupted trace entry]\n", f);
      return;
  }
  // Declared outside the "if" because name may point into it until the final print. The longest
  // text, for -2147483648, takes 34 characters and the terminator.
  char invalid[40];
  if (!name) {
    std::snprintf(invalid, sizeof invalid, "%d (invalid n_func value)", e.n_func);
    name = invalid;
  }
  std::fprintf(f, format, name);
}

}  // namespace

void SC_AMX::dump(const char* path) const {
  FILE* f = std::fopen(path, "w");
  if (!f) return;
  std::fputs("QEL AMX DUMP\n\n", f);
  std::fprintf(f, "\n%d bytes of code (%08X...%08X)\n", int32_t(max_code - min_code), min_code,
               max_code);
  // IP equal to max_code still counts as inside the range.
  if (IP < min_code || IP > max_code)
    std::fprintf(f, "AMX::IP = %08X (out of code range)\n", IP);
  else
    std::fprintf(f, "AMX::IP = %08X\n", IP);
  const Qel_LineEntry* line = QC_FindLineEntry(IP);
  if (line && line->file && line->file->name)
    std::fprintf(f, "Halted at or just before: %s, line %d\n", line->file->name, line->line);
  else
    std::fputs("Source halt location not detected\n", f);
  // stack_top is the last byte of the stack, hence the + 1: 1000...1FFF is 4096 bytes.
  std::fprintf(f, "%d bytes of stack (%08X...%08X)\n", int32_t(stack_top - stack_base + 1),
               stack_base, stack_top);
  if (SP < stack_base || SP > stack_top)
    std::fprintf(f, "AMX::SP = %08X (stack overflow/underflow or fatal AMX damage)\n", SP);
  else
    std::fprintf(f, "AMX::SP = %08X (%d bytes of stack consumed)\n", SP, int32_t(SP - stack_base));

  std::fputs("Call trace:\n----------\n\nbegin -->\n", f);
  for (const Qel_CallTraceEntry& e : call_trace) trace_line(f, e);
  std::fputs("<-- end\n", f);

  std::fprintf(f, "\n%d functions:\n", func_count);
  for (int32_t i = 0; i < func_count; ++i) std::fprintf(f, " %d) %s\n", i, function_name(i));
  std::fprintf(f, "\n%d native functions:\n", native_count);
  for (int32_t i = 0; i < native_count; ++i) {
    const char* name = native_name(i);  // null while no table is installed
    std::fprintf(f, " %d) %s\n", i, name ? name : "");
  }
  std::fclose(f);
}

}  // namespace script
