/*
 * Keeps the compiler's symbol tables in the single object qc and finds records by name through
 * hash indexes. Each table is filled from the front, its count being both the next free index and
 * the end of the valid records. Adding checks for room and duplicates, copies the names to the
 * heap, links the record into its index and raises the count last. Look-ups return a record index
 * or -1. QC_Reset empties everything and registers the builtin types, so it has to come before
 * other types are added.
 */
#include "script/tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "script/lexer.h"

namespace script {

QC_State qc;

namespace {

// Builtin types in id order.
struct BuiltinType {
  const char* name;
  int32_t size;
};
constexpr BuiltinType kBuiltinTypes[] = {
    {"@func", 0}, {"byte", 1}, {"tiny", 1},  {"word", 2},  {"int", 2},
    {"dword", 4}, {"long", 4}, {"fixed", 4}, {"float", 4},
};
// This checks only the number of rows. Their order must match QC_TypeId, because a type's id is
// its index in the table.
static_assert(std::size(kBuiltinTypes) == QC_BUILTIN_TYPES);

// The caller owns the copy and must handle null when memory runs out.
char* copy_string(const char* s) {
  size_t n = std::strlen(s) + 1;
  auto* p = static_cast<char*>(std::malloc(n));
  if (p) std::memcpy(p, s, n);
  return p;
}

// One counter serves all four tables, so serials give the order of creation across them.
int32_t next_serial() { return qc.serial_counter++; }

void release(type_data& r) {
  std::free(r.name);
  r = type_data{};
}
void release(constant_data& r) {
  std::free(r.name);
  r = constant_data{};
}
void release(id_data& r) {
  std::free(r.scope);  // the name lives in the same block
  r = id_data{};
}
void release(func_data& r) {
  std::free(r.name);
  std::free(r.par_types);
  r = func_data{};
}

// FNV-1a over the scope, a 0xFF separator and the name. The separator keeps scope "ab" with name
// "c" apart from scope "a" with name "bc". A null scope adds no separator but an empty one does,
// so adding and finding must pass the scope in the same way.
uint32_t hash_name(const char* scope, const char* name) {
  uint32_t h = 2166136261u;
  if (scope) {
    for (const char* p = scope; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    h = (h ^ 0xFFu) * 16777619u;
  }
  for (const char* p = name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h;
}

template <int B, int C>
void index_add(QC_NameIndex<B, C>& x, int i, uint32_t h) {
  // B is a power of two, so the mask picks a bucket: hash 0x1234 with 128 buckets gives 0x34, or
  // 52.
  int b = int(h & (B - 1));
  x.next[i] = x.head[b];
  x.hash[i] = h;
  // Links hold the index plus 1, so record 5 is stored as 6 and 0 ends a chain.
  x.head[b] = i + 1;
}

// Removes record i, the newest of the table.
template <int B, int C>
void index_remove_last(QC_NameIndex<B, C>& x, int i) {
  int b = int(x.hash[i] & (B - 1));
  // The newest record heads its chain, so moving the head on is enough. Removing an older record
  // this way would leave it linked.
  if (x.head[b] == i + 1) x.head[b] = x.next[i];
}

template <int B, int C>
void index_clear(QC_NameIndex<B, C>& x) {
  // Clearing the heads is enough: next and hash are reached only through them and are rewritten
  // when a record is added.
  std::fill(std::begin(x.head), std::end(x.head), 0);
}

template <int B, int C, class Match>
int index_find(const QC_NameIndex<B, C>& x, uint32_t h, Match match) {
  for (int k = x.head[h & (B - 1)]; k; k = x.next[k - 1])
    if (x.hash[k - 1] == h && match(k - 1)) return k - 1;
  return -1;
}

// Just the end marker, so a search before a table is installed finds nothing.
const resset_data kNoResourceSets[1] = {{nullptr, nullptr}};

}  // namespace

void QC_SetNativeTable(native_data* table) {
  qc.natives = table;
  // The index holds positions in the table, so it must be rebuilt whenever another table is
  // installed.
  QC_IndexNatives();
}

// Bucket heads (a power of two of them) followed by one chain link per native.
void QC_IndexNatives() {
  const native_data* t = QC_NativeTable();
  int n = 0;
  while (t[n].name) ++n;
  // Grows to a power of two at least twice the number of natives: 100 natives give 256 buckets.
  int buckets = 64;
  while (buckets < 2 * n) buckets *= 2;
  std::vector<int32_t>& x = qc.native_index;
  x.assign(size_t(buckets + n), 0);
  qc.native_buckets = buckets;
  for (int i = n - 1; i >= 0; --i) {  // the first of equal names heads its chain
    int b = int(hash_name(nullptr, t[i].name) & uint32_t(buckets - 1));
    // The link of native i sits after all the heads: with 256 buckets, native 3 uses element 259.
    x[size_t(buckets + i)] = x[size_t(b)];
    x[size_t(b)] = i + 1;
  }
}
void QC_SetResourceSetTable(const resset_data* table) { qc.ressets = table; }
const resset_data* QC_ResourceSetTable() { return qc.ressets ? qc.ressets : kNoResourceSets; }

int QC_AddConstant(const char* name, int32_t value) {
  // Room is checked first, so a duplicate name in a full table is reported as QC_TABLE_FULL.
  if (qc.constant_count >= QC_MAX_CONSTANTS) return QC_TABLE_FULL;
  if (QC_FindConstant(name) >= 0) return QC_DUPLICATE;
  constant_data& r = qc.constant_table[qc.constant_count];
  r.name = copy_string(name);
  // The count has not risen yet, so after a failure the slot is still free.
  if (!r.name) return QC_NO_MEMORY;
  r.value = value;
  r.serial = next_serial();
  index_add(qc.constant_index, qc.constant_count, hash_name(nullptr, name));
  ++qc.constant_count;
  return QC_ADDED;
}

int QC_FindConstant(const char* name) {
  return index_find(qc.constant_index, hash_name(nullptr, name),
                    [&](int i) { return std::strcmp(qc.constant_table[i].name, name) == 0; });
}

int QC_AddId(const char* scope, const char* name, int32_t value) {
  if (qc.id_count >= QC_MAX_IDS) return QC_TABLE_FULL;
  // Only the pair of scope and name must be unique; different scopes may use the same name.
  if (QC_FindId(scope, name) >= 0) return QC_DUPLICATE;
  id_data& r = qc.id_table[qc.id_count];
  // One block holds the scope and then the name; the record owns it through scope.
  size_t ls = std::strlen(scope) + 1, ln = std::strlen(name) + 1;
  r.scope = static_cast<char*>(std::malloc(ls + ln));
  if (!r.scope) return QC_NO_MEMORY;
  std::memcpy(r.scope, scope, ls);
  r.name = r.scope + ls;
  std::memcpy(r.name, name, ln);
  r.value = value;
  r.type = 0;
  r.serial = next_serial();
  index_add(qc.id_index, qc.id_count, hash_name(scope, name));
  ++qc.id_count;
  return QC_ADDED;
}

int QC_FindId(const char* scope, const char* name) {
  return index_find(qc.id_index, hash_name(scope, name), [&](int i) {
    const id_data& r = qc.id_table[i];
    return std::strcmp(r.name, name) == 0 && std::strcmp(r.scope, scope) == 0;
  });
}

int QC_AddFunction(const char* name, int count, const int32_t* type_codes) {
  if (qc.func_count >= QC_MAX_FUNCS) return QC_TABLE_FULL;
  if (QC_FindFunction(name) >= 0) return QC_DUPLICATE;
  func_data& r = qc.func_table[qc.func_count];
  r.name = copy_string(name);
  // Asks for at least one element, because malloc(0) may return null and would look like a lack of
  // memory.
  r.par_types = r.name ? static_cast<int16_t*>(std::malloc(sizeof(int16_t) * size_t(count > 0 ? count : 1)))
                       : nullptr;
  if (!r.name || !r.par_types) {
    release(r);
    return QC_NO_MEMORY;
  }
  int32_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    r.par_types[i] = int16_t(type_codes[i]);
    // A reference takes 4 bytes whatever its type. Parameters "byte" and "long &" give 1 + 4 = 5
    // bytes, and the locals then start at 9.
    bytes += QC_IsRef(type_codes[i]) ? 4 : qc.type_table[QC_TypeOf(type_codes[i])].size;
  }
  r.par_count = int16_t(count);
  r.par_bytes = int16_t(bytes);
  r.local_cursor = int16_t(bytes + 4);
  r.entry_slot = 0;
  r.serial = next_serial();
  index_add(qc.func_index, qc.func_count, hash_name(nullptr, name));
  ++qc.func_count;
  return QC_ADDED;
}

int QC_FindFunction(const char* name) {
  return index_find(qc.func_index, hash_name(nullptr, name),
                    [&](int i) { return std::strcmp(qc.func_table[i].name, name) == 0; });
}

int QC_AddType(const char* name) {
  if (qc.type_count >= QC_MAX_TYPES) return QC_TABLE_FULL;
  if (QC_FindType(name) >= 0) return QC_DUPLICATE;
  type_data& r = qc.type_table[qc.type_count];
  r.name = copy_string(name);
  if (!r.name) return QC_NO_MEMORY;
  // The size stays 0 until the caller fills it in, as QC_Reset does for the builtins.
  r.size = 0;
  r.serial = next_serial();
  index_add(qc.type_index, qc.type_count, hash_name(nullptr, name));
  ++qc.type_count;
  return QC_ADDED;
}

int QC_FindType(const char* name) {
  return index_find(qc.type_index, hash_name(nullptr, name),
                    [&](int i) { return std::strcmp(qc.type_table[i].name, name) == 0; });
}

int QC_FindNative(const char* name) {
  const native_data* t = QC_NativeTable();
  const std::vector<int32_t>& x = qc.native_index;
  int32_t buckets = qc.native_buckets;
  // Without an index there are no heads to read, and the mask below would be meaningless.
  if (buckets == 0) return -1;
  uint32_t b = hash_name(nullptr, name) & uint32_t(buckets - 1);
  for (int32_t k = x[b]; k; k = x[size_t(buckets + k - 1)])
    if (std::strcmp(t[k - 1].name, name) == 0) return k - 1;
  return -1;
}

int QC_FindResourceSet(const char* keyword) {
  const resset_data* t = QC_ResourceSetTable();
  for (int i = 0; t[i].keyword; ++i)
    if (std::strcmp(t[i].keyword, keyword) == 0) return i;
  return -1;
}

// Removes the current scope's identifiers from the end, as the index requires, and stops at the
// first record of another scope. Identifiers of this scope that lie below such a record stay.
void QC_PopScopeIds() {
  while (qc.id_count > 0 && std::strcmp(qc.id_table[qc.id_count - 1].scope, qc.scope) == 0) {
    index_remove_last(qc.id_index, qc.id_count - 1);
    release(qc.id_table[qc.id_count - 1]);
    --qc.id_count;
  }
}

// Compares the text with the parameter list, one type name and optional "&" at a time. For
// parameters (long by reference, byte), "long & byte" matches and "long byte" does not. Null text
// counts as empty and matches a function without parameters.
bool QC_CheckSignature(int n_func, const char* text) {
  if (n_func < 0 || n_func >= qc.func_count) return false;
  // The signature is tokenised as a line of its own; the current line is kept.
  char saved_line[QC_LINE_SIZE];
  std::memcpy(saved_line, qc.line, sizeof saved_line);
  int32_t saved_pos = qc.line_pos;
  QC_SetLexLine(text ? text : "");
  const func_data& f = qc.func_table[n_func];
  char tok[QC_MAX_TOKEN];
  bool match = true;
  for (int i = 0; i < f.par_count && match; ++i) {
    QC_PeekToken(tok);
    int32_t code = f.par_types[i];
    if (!tok[0] || std::strcmp(tok, qc.type_table[QC_TypeOf(code)].name) != 0) {
      match = false;
      break;
    }
    QC_SkipToken();
    QC_PeekToken(tok);
    bool amp = std::strcmp(tok, "&") == 0;
    if (amp) QC_SkipToken();
    if (amp != QC_IsRef(code)) match = false;
  }
  if (match) {
    QC_PeekToken(tok);
    // Text left over means the signature names more parameters than the function has.
    match = tok[0] == '\0';
  }
  std::memcpy(qc.line, saved_line, sizeof saved_line);
  qc.line_pos = saved_pos;
  // Without a new generation, the lexer could reuse a token cached from the signature text for the
  // restored line.
  ++qc.line_gen;
  return match;
}

void QC_Reset() {
  qc.line_table.clear();
  qc.include_capacity = 0;
  qc.code_size = 0;

  // Free every record, newest first.
  struct Used {
    int32_t serial;
    int table;
    int index;
  };
  // The order is worked out from the serials before anything is released, since release() sets
  // them back to -1.
  std::vector<Used> used;
  used.reserve(size_t(qc.type_count + qc.constant_count + qc.id_count + qc.func_count));
  for (int i = 0; i < qc.type_count; ++i) used.push_back({qc.type_table[i].serial, 0, i});
  for (int i = 0; i < qc.constant_count; ++i) used.push_back({qc.constant_table[i].serial, 1, i});
  for (int i = 0; i < qc.id_count; ++i) used.push_back({qc.id_table[i].serial, 2, i});
  for (int i = 0; i < qc.func_count; ++i) used.push_back({qc.func_table[i].serial, 3, i});
  std::sort(used.begin(), used.end(), [](const Used& a, const Used& b) { return a.serial > b.serial; });
  for (const Used& u : used) {
    switch (u.table) {
      case 0: release(qc.type_table[u.index]); break;
      case 1: release(qc.constant_table[u.index]); break;
      case 2: release(qc.id_table[u.index]); break;
      default: release(qc.func_table[u.index]); break;
    }
  }
  // Starts again at 0, so the builtins registered below get serials 0 to 8.
  qc.serial_counter = 0;
  qc.type_count = qc.constant_count = qc.id_count = qc.func_count = 0;
  index_clear(qc.type_index);
  index_clear(qc.constant_index);
  index_clear(qc.id_index);
  index_clear(qc.func_index);

  for (const BuiltinType& t : kBuiltinTypes) {
    QC_AddType(t.name);
    // QC_AddType appends, so the new type is the last one. With the count back at 0, the builtins
    // get the ids in QC_TypeId.
    qc.type_table[qc.type_count - 1].size = t.size;
  }
  qc.struct_align = 1;
  qc.compile_file[0] = '\0';
  qc.file_record = nullptr;
  qc.input = nullptr;
}

// Overwrites the records without freeing their names, so it is for tables that own nothing yet. It
// registers no builtin types; that is left to QC_Reset.
void QC_InitTables() {
  for (auto& r : qc.type_table) r = type_data{};
  for (auto& r : qc.constant_table) r = constant_data{};
  for (auto& r : qc.id_table) r = id_data{};
  for (auto& r : qc.func_table) r = func_data{};
  qc.type_count = qc.constant_count = qc.id_count = qc.func_count = 0;
  qc.serial_counter = 0;
  qc.line_table.clear();
  index_clear(qc.type_index);
  index_clear(qc.constant_index);
  index_clear(qc.id_index);
  index_clear(qc.func_index);
}

void QC_FreeTables() {
  QC_Reset();
  // QC_Reset has just registered the builtin types again, so their names still have to be freed.
  for (int i = 0; i < qc.type_count; ++i) release(qc.type_table[i]);
  qc.type_count = 0;
  qc.serial_counter = 0;
  // Swapping with an empty vector gives the storage back, which clear() alone would not.
  std::vector<Qel_LineEntry>().swap(qc.line_table);
}

namespace {
// Empties the tables when the program ends, so nothing is left allocated.
struct TQel_CompilerAutoDestructor {
  // Static objects of one file are destroyed in reverse order, so qc, defined above, still exists
  // when this runs.
  ~TQel_CompilerAutoDestructor() { QC_FreeTables(); }
} qel_compiler_auto_destructor;
}  // namespace

// A single record with a null name, so loops over the natives stop at once when no table is
// installed.
native_data QC_NoNatives[1] = {{0, nullptr, 0, nullptr, nullptr}};

}  // namespace script
