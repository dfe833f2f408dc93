// The code buffer and the compile driver: emitting, includes, the
// declaration loop of a file, and how a failure leaves the compiler.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/paths.h"
#include "script/compiler.h"
#include "script/input.h"
#include "script/lexer.h"
#include "script/space.h"

namespace script {

void QC_Fail(const char* text) { throw text; }

void QC_Failf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(qc.message, sizeof qc.message, format, args);
  va_end(args);
  throw static_cast<const char*>(qc.message);
}

void QC_CheckAdd(int result, const char* name) {
  switch (result) {
    case QC_ADDED: return;
    case QC_TABLE_FULL: QC_Fail("Limit: Out of compiler table");
    case QC_NO_MEMORY: QC_Fail("Limit: Out of memory");
    default: QC_Failf("Duplicated symbol '%s'", name);
  }
}

QC_DepthGuard::QC_DepthGuard() {
  if (qc.depth >= QC_MAX_DEPTH) QC_Fail("Limit: Statements or expressions nested too deeply");
  ++qc.depth;
}

// ------------------------------------------------------------ code buffer

// The code region of the script space, where every byte is emitted.
void QC_MapCodeRegion() {
  if (qc.code_host) return;
  ScriptSpace& s = ScriptSpace::get();
  const RegionInfo& g = s.region(Region::Code);
  qc.code_host = s.host(g.addr, g.size);
  qc.code_base = g.addr;
  qc.code_region_size = g.size;
}

uint8_t* QC_ReserveCodeSlow(uint32_t n) {
  if (!qc.code_host) {  // emitting before any file started
    QC_MapCodeRegion();
    return QC_ReserveCode(n);
  }
  QC_Fail("Code size limit exceeded");
}

void QC_PatchDword(uint32_t addr, uint32_t value) { ScriptSpace::get().store<uint32_t>(addr, value); }

uint32_t QC_CodePtr() { return qc.code_ptr; }

// ------------------------------------------------------------ driver

namespace {

// Puts the current input and file record back when a file's compilation ends.
struct InputRestore {
  VInput* input = qc.input;
  const constant_data* file = qc.file_record;
  ~InputRestore() {
    qc.input = input;
    qc.file_record = file;
  }
};

void lower_ascii(char* s) {
  for (; *s; ++s) *s = pf_lower_ascii(*s);
}

void set_compile_file(const char* name) {
  std::snprintf(qc.compile_file, sizeof qc.compile_file, "%s", name);
}

void decl_align() {
  QC_SkipToken();
  int32_t v = QC_ConstExpr();
  if (v < 1 || v > 512) QC_Fail("Bad align size");
  qc.struct_align = v;
  QC_Expect(";");
}

void decl_include() {
  QC_SkipToken();
  char lit[QC_MAX_TOKEN];
  QC_NextToken(lit);
  if (lit[0] != '"') QC_Fail("Include: file name expected");
  QC_SkipToken();
  // The including file's place: its line with the position, its name and line number.
  auto saved_line = std::make_unique<char[]>(QC_LINE_SIZE);
  std::memcpy(saved_line.get(), qc.line, QC_LINE_SIZE);
  int32_t saved_pos = qc.line_pos;
  char saved_file[QC_MAX_FILE_NAME];
  std::memcpy(saved_file, qc.compile_file, sizeof saved_file);
  int32_t saved_line_no = qc.compile_line;

  QC_CompileFile(lit + 1, qc.code_ptr, qc.include_capacity);

  std::memcpy(qc.line, saved_line.get(), QC_LINE_SIZE);
  qc.line_pos = saved_pos;
  ++qc.line_gen;
  std::memcpy(qc.compile_file, saved_file, sizeof saved_file);
  qc.compile_line = saved_line_no;
}

int count_natives() {
  QC_IndexNatives();
  const native_data* t = QC_NativeTable();
  int n = 0;
  while (t[n].name) ++n;
  return n;
}

}  // namespace

// Compiles an opened input registered under `name` (already lower-cased).
static void compile_input(VInput& input, const char* name, uint32_t code_start, int32_t capacity) {
  InputRestore restore;
  int r = QC_AddConstant(name, 0);
  if (r == QC_DUPLICATE) return;  // compiled before in this compilation
  if (r == QC_TABLE_FULL) QC_Fail("Limit: Out of compiler table");
  if (r == QC_NO_MEMORY) QC_Fail("Limit: Out of memory");
  qc.file_record = &qc.constant_table[qc.constant_count - 1];
  qc.input = &input;
  set_compile_file(name);
  QC_CompileModule(code_start, capacity);
}

void QC_CompileFile(char* name, uint32_t code_start, int32_t capacity) {
  FileInput file;
  if (!file.Open(name)) QC_Failf("File not found: '%s'", name);
  lower_ascii(name);
  compile_input(file, name, code_start, capacity);
}

// Compiles source text held in memory as the file `name` (tests, tools).
void QC_CompileText(const char* text, size_t size, const char* name, uint32_t code_start,
                    int32_t capacity) {
  MemoryInput input(text, int32_t(size));
  char lowered[QC_MAX_FILE_NAME];
  std::snprintf(lowered, sizeof lowered, "%s", name);
  lower_ascii(lowered);
  compile_input(input, lowered, code_start, capacity);
}

void QC_CompileModule(uint32_t code_start, int32_t capacity) {
  qc.native_count = count_natives();
  qc.const_expr = false;
  qc.in_comment = false;
  qc.compile_line = 0;
  qc.capacity = capacity;
  qc.include_capacity = capacity;
  qc.scope[0] = '\0';
  qc.depth = 0;
  qc.input->Seek(0, SEEK_SET);
  QC_MapCodeRegion();
  qc.code_ptr = code_start;
  // The code is written in place through the mapped region: any translation
  // the machine holds of what was there before is gone.
  ScriptSpace::get().note_code_write(code_start, uint32_t(capacity > 0 ? capacity : 0));
  QC_SetLexLine("");

  for (;;) {
    const char* tok = QC_Token();
    auto first = static_cast<unsigned char>(tok[0]);
    if (first == 0 || first <= 32) break;
    if (!std::strcmp(tok, "align") || !std::strcmp(tok, "sizealign"))
      decl_align();
    else if (!std::strcmp(tok, "include"))
      decl_include();
    else if (!std::strcmp(tok, "struct"))
      QC_DeclStruct();
    else if (!std::strcmp(tok, "vars"))
      QC_DeclGlobalVars();
    else if (!std::strcmp(tok, "labels"))
      QC_DeclLabels();
    else if (!std::strcmp(tok, "const"))
      QC_DeclConsts();
    else if (!std::strcmp(tok, "func"))
      QC_DeclFunc();
    else if (!std::strcmp(tok, "{"))
      QC_Statement(-1, -1);
    else if (!std::strcmp(tok, ";"))
      QC_SkipToken();
    else
      QC_Fail("Bad declaration");
  }
}

}  // namespace script
