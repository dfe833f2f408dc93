// The Qel compiler's symbol tables and the state of one compilation.
//
// Four fixed tables (types, constants, identifiers, functions), the line
// table, the code-buffer counters and the lexer's position, all held in the
// one compiler object `qc`. The host reads func_table, constant_table and
// code_size after compiling; the machine and its dump read func_table,
// func_count, native_count and the line table.
//
// Compile-time failures are thrown as `const char*` (a fixed text, or the
// compiler's message buffer); nothing is caught inside the compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace script {

// ---------------------------------------------------------------- records

inline constexpr int QC_MAX_CONSTANTS = 2048;
inline constexpr int QC_MAX_IDS = 2048;
inline constexpr int QC_MAX_FUNCS = 1024;
inline constexpr int QC_MAX_TYPES = 64;

inline constexpr int QC_MAX_FILE_NAME = 1024;  // compile_file: 1023 characters and the terminator
inline constexpr int QC_MAX_SCOPE_NAME = 1024;
inline constexpr int QC_LINE_SIZE = 1024;      // the current line buffer
inline constexpr int QC_MAX_TOKEN = 1024;      // a literal token: 1023 characters and the terminator
inline constexpr int QC_MESSAGE_SIZE = 2048;
inline constexpr int QC_MAX_PARAMS = 127;
inline constexpr int QC_MAX_PREFIXES = 16;

// Built-in type ids, registered by QC_Reset in this order.
enum QC_TypeId : int32_t {
  QC_TYPE_FUNC = 0,  // "@func"
  QC_TYPE_BYTE = 1,
  QC_TYPE_TINY = 2,
  QC_TYPE_WORD = 3,
  QC_TYPE_INT = 4,
  QC_TYPE_DWORD = 5,
  QC_TYPE_LONG = 6,
  QC_TYPE_FIXED = 7,
  QC_TYPE_FLOAT = 8,
  QC_BUILTIN_TYPES = 9
};

// A type code is type id * 2, plus 1 for an item held by reference.
constexpr int32_t QC_TypeCode(int32_t type_id, bool by_ref) { return type_id * 2 + (by_ref ? 1 : 0); }
constexpr int32_t QC_TypeOf(int32_t type_code) { return type_code >> 1; }
constexpr bool QC_IsRef(int32_t type_code) { return (type_code & 1) != 0; }

// Names, scopes and parameter arrays are heap copies owned by their record
// (malloc'ed; freed when the record is released). serial is -1 while free.
struct type_data {
  char* name = nullptr;
  int32_t size = 0;
  int32_t serial = -1;
};

struct constant_data {
  char* name = nullptr;
  int32_t value = 0;  // an integer, the bits of a float, or a handle a resource set returned
  int32_t serial = -1;
};

struct id_data {
  char* scope = nullptr;  // "" module level, the function's or the structure's name
  char* name = nullptr;   // labels carry the suffix "@"
  int32_t value = 0;      // code-buffer address, frame offset or member offset
  int32_t type = 0;       // type code
  int32_t serial = -1;
};

struct func_data {
  char* name = nullptr;
  int16_t* par_types = nullptr;  // one type code per parameter
  int16_t par_count = 0;
  int16_t par_bytes = 0;
  int16_t local_cursor = 0;  // frame offset of the next local variable
  int32_t serial = -1;
  uint32_t entry_slot = 0;  // script address of the 4-byte entry slot (-1 inside: no body yet)
};

// One line read by the lexer: which file, which line, where the code pointer stood.
struct Qel_LineEntry {
  const constant_data* file;
  int32_t line;
  uint32_t code_addr;
};

// ------------------------------------------------------------- host tables

// A native wrapper: (the native's index, script address of the packed parameters) -> result.
using QC_NativeFunc = int32_t (*)(int32_t index, uint32_t params);

// One record of the host's native table; the table ends with a record whose name is null.
// A native that only reads its parameter block: it writes no script memory,
// runs no script, reads no machine register and never fails. The translated
// form calls it straight on the block (a host pointer to pure_bytes bytes
// inside the stack), without a native call's bookkeeping, which nothing it
// does can observe; it is called the usual way (func) where the compiled
// call's byte total differs from pure_bytes, so that the usual check reports it.
using QC_NativePure = int32_t (*)(int32_t index, const uint8_t* params);

struct native_data {
  int32_t par_bytes;      // -1 as built; the compiler writes the byte total at every compiled call
  const char* name;
  uint8_t par_count;
  const char* par_types;  // blank-separated type names; a trailing '&' passes by reference
  QC_NativeFunc func;
  QC_NativePure pure = nullptr;
  int32_t pure_bytes = 0;
};

// A resource-set handler: (request text, the value to fill) -> null to accept, else the reason.
using QC_ResSetHandler = const char* (*)(const char* text, int32_t* value);

// One record of the host's resource-set table; the table ends with a null keyword.
struct resset_data {
  const char* keyword;
  QC_ResSetHandler handler;
};

// The host installs its tables before compiling (null: an empty table).
void QC_SetNativeTable(native_data* table);
void QC_SetResourceSetTable(const resset_data* table);
// Rebuilds the look-up index of the installed native table (done when it is installed
// and when a file starts compiling).
void QC_IndexNatives();
const resset_data* QC_ResourceSetTable();

// ------------------------------------------------------------- the compiler

class VInput;

// A hash index over the names of one table: records are added at the end and
// removed only from the end, so the newest record of a bucket heads its chain.
// Look-ups give the same record as a scan from index 0 (names are unique).
template <int Buckets, int Capacity>
struct QC_NameIndex {
  static_assert((Buckets & (Buckets - 1)) == 0);
  int32_t head[Buckets] = {};  // record index + 1, 0 for an empty bucket
  int32_t next[Capacity] = {};
  uint32_t hash[Capacity] = {};
};

struct QC_State {
  // Symbol tables.
  type_data type_table[QC_MAX_TYPES];
  constant_data constant_table[QC_MAX_CONSTANTS];
  id_data id_table[QC_MAX_IDS];
  func_data func_table[QC_MAX_FUNCS];
  int32_t type_count = 0;
  int32_t constant_count = 0;
  int32_t id_count = 0;
  int32_t func_count = 0;
  int32_t serial_counter = 0;
  QC_NameIndex<128, QC_MAX_TYPES> type_index;
  QC_NameIndex<4096, QC_MAX_CONSTANTS> constant_index;
  QC_NameIndex<4096, QC_MAX_IDS> id_index;
  QC_NameIndex<2048, QC_MAX_FUNCS> func_index;
  std::vector<int32_t> native_index;  // over the host's native table: bucket heads, then chains
  int32_t native_buckets = 0;

  // Code buffer (script addresses in the Code region of the ScriptSpace).
  uint8_t* code_host = nullptr;  // the Code region, mapped once
  uint32_t code_base = 0;
  uint32_t code_region_size = 0;
  uint32_t code_ptr = 0;
  int32_t code_size = 0;
  int32_t capacity = 0;
  int32_t include_capacity = 0;
  int32_t struct_align = 1;

  // Files and lines.
  char compile_file[QC_MAX_FILE_NAME] = {};
  int32_t compile_line = 0;
  std::vector<Qel_LineEntry> line_table;
  const constant_data* file_record = nullptr;
  VInput* input = nullptr;

  // Lexer.
  char line[QC_LINE_SIZE] = {};
  int32_t line_pos = 0;
  bool const_expr = false;
  bool in_comment = false;
  uint32_t line_gen = 0;  // advances whenever the current line changes
  // The last token scanned, reused while nothing moved (peeks rescan the line).
  char scan_tok[QC_MAX_TOKEN] = {};
  int32_t scan_len = 0;
  int32_t scan_pos = -1;
  int32_t scan_end = 0;
  int32_t scan_status = 0;
  uint32_t scan_gen = 0;
  uint8_t scan_flags = 0;
  uint8_t scan_relevant = 3;  // the flags the cached token depends on
  // Where QC_Token last returned scan_tok: asking again there returns it at once.
  int32_t token_pos = -1;
  uint32_t token_gen = 0;
  uint8_t token_flags = 0;
  uint8_t token_relevant = 3;

  // Parser.
  char scope[QC_MAX_SCOPE_NAME] = {};
  char message[QC_MESSAGE_SIZE] = {};
  int32_t if_counter = 0;   // never reset: label numbers grow over the run
  int32_t for_counter = 0;
  int32_t depth = 0;  // nesting of statements and expressions being compiled

  // Host tables.
  native_data* natives = nullptr;
  const resset_data* ressets = nullptr;
  int32_t native_count = 0;
};

// The one compiler.
extern QC_State qc;

// The installed native table; a table of no natives before one is installed.
extern native_data QC_NoNatives[1];
inline native_data* QC_NativeTable() { return qc.natives ? qc.natives : QC_NoNatives; }

// The names the host, the machine and the dump read.
inline constexpr auto& type_table = qc.type_table;
inline constexpr auto& constant_table = qc.constant_table;
inline constexpr auto& id_table = qc.id_table;
inline constexpr auto& func_table = qc.func_table;
inline constexpr auto& type_count = qc.type_count;
inline constexpr auto& constant_count = qc.constant_count;
inline constexpr auto& id_count = qc.id_count;
inline constexpr auto& func_count = qc.func_count;
inline constexpr auto& code_size = qc.code_size;
inline constexpr auto& compile_file = qc.compile_file;
inline constexpr auto& compile_line = qc.compile_line;
inline constexpr auto& line_table = qc.line_table;
inline constexpr auto& native_count = qc.native_count;

// ------------------------------------------------------------- table operations

// Results of the add operations.
enum QC_AddResult : int { QC_ADDED = 0, QC_TABLE_FULL = 1, QC_NO_MEMORY = 2, QC_DUPLICATE = 3 };

int QC_AddConstant(const char* name, int32_t value);
int QC_FindConstant(const char* name);
int QC_AddId(const char* scope, const char* name, int32_t value);
int QC_FindId(const char* scope, const char* name);
int QC_AddFunction(const char* name, int count, const int32_t* type_codes);
int QC_FindFunction(const char* name);
int QC_AddType(const char* name);
int QC_FindType(const char* name);
int QC_FindNative(const char* name);
int QC_FindResourceSet(const char* keyword);
void QC_PopScopeIds();
bool QC_CheckSignature(int n_func, const char* text);
void QC_Reset();
void QC_InitTables();
void QC_FreeTables();

// ------------------------------------------------------------- compile driver

// Compiles the named file into the code buffer at code_start (a script address).
// The name is lower-cased in place. Throws the failure text (const char*).
void QC_CompileFile(char* name, uint32_t code_start, int32_t capacity);
void QC_CompileModule(uint32_t code_start, int32_t capacity);
// Compiles source text held in memory as if it were the file `name`.
void QC_CompileText(const char* text, size_t size, const char* name, uint32_t code_start,
                    int32_t capacity);
uint32_t QC_CodePtr();

// The line entry naming the source line of a code address, or null.
const Qel_LineEntry* QC_FindLineEntry(uint32_t code_addr);

}  // namespace script
