/*
 * Exercises the script compiler's global symbol tables: types, constants, identifiers, functions,
 * and the native and resource-set tables that the host supplies. The tables and the current scope
 * in qc are shared by all tests, so a test that counts entries or relies on indices calls QC_Reset
 * first, then adds records and checks result codes, positions and look-ups. Indices follow the
 * order of insertion, which is why expected values are plain numbers. Host tables are installed
 * through setters instead, and the tests that use them clear them before finishing.
 */
#include "script/tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qel_helpers.h"

using namespace script;
using namespace qeltest;

namespace {

TEST(Tables, ResetRegistersTheBuiltinTypes) {
  QC_Reset();
  EXPECT_EQ(type_count, 9);
  const char* names[] = {"@func", "byte", "tiny", "word", "int", "dword", "long", "fixed", "float"};
  const int sizes[] = {0, 1, 1, 2, 2, 4, 4, 4, 4};
  for (int i = 0; i < 9; ++i) {
    // The position in names must equal the table index, because other tests pass type indices
    // straight to QC_TypeCode.
    EXPECT_EQ(QC_FindType(names[i]), i);
    int32_t size = type_table[i].size;
    EXPECT_EQ(size, sizes[i]) << names[i];
  }
  EXPECT_EQ(QC_AddType("S"), QC_ADDED);
  // The nine built-ins hold indices 0 to 8, so the first user type gets 9.
  EXPECT_EQ(QC_FindType("S"), 9);
  EXPECT_EQ(QC_FindType("Int"), -1);  // names are case-sensitive
  EXPECT_STREQ(compile_file, "");
  EXPECT_EQ(code_size, 0);
}

TEST(Tables, AddResults) {
  QC_Reset();
  EXPECT_EQ(QC_AddConstant("A", 1), QC_ADDED);
  EXPECT_EQ(QC_AddConstant("A", 2), QC_DUPLICATE);
  // A rejected duplicate leaves the first definition alone: the value stays 1, not 2.
  EXPECT_EQ(constant_table[QC_FindConstant("A")].value, 1);
  EXPECT_EQ(QC_AddId("f", "x", 0), QC_ADDED);
  // Uniqueness is per scope and name together, so "x" can exist in both "f" and the empty scope.
  // Looking it up in "g" fails rather than falling back to the empty scope.
  EXPECT_EQ(QC_AddId("", "x", 0), QC_ADDED);
  EXPECT_EQ(QC_AddId("f", "x", 0), QC_DUPLICATE);
  EXPECT_EQ(QC_FindId("f", "x"), 0);
  EXPECT_EQ(QC_FindId("", "x"), 1);
  EXPECT_EQ(QC_FindId("g", "x"), -1);
  EXPECT_EQ(QC_AddType("int"), QC_DUPLICATE);
}

TEST(Tables, SerialsOrderAllRecords) {
  QC_Reset();
  QC_AddConstant("c", 0);
  QC_AddId("", "i", 0);
  int32_t codes[] = {QC_TypeCode(QC_TYPE_INT, false)};
  QC_AddFunction("f", 1, codes);
  // One serial counter runs across all four tables. The built-in types use 0 to 8, so the
  // constant, identifier and function added next get 9, 10 and 11.
  int32_t s0 = type_table[8].serial, s1 = constant_table[0].serial, s2 = id_table[0].serial,
          s3 = func_table[0].serial;
  EXPECT_EQ(s0, 8);
  EXPECT_EQ(s1, 9);
  EXPECT_EQ(s2, 10);
  EXPECT_EQ(s3, 11);
}

TEST(Tables, TheCapacityTestComesFirst) {
  QC_Reset();
  for (int i = 0; i < QC_MAX_CONSTANTS; ++i)
    ASSERT_EQ(QC_AddConstant(("k" + std::to_string(i)).c_str(), i), QC_ADDED);
  EXPECT_EQ(QC_AddConstant("k0", 0), QC_TABLE_FULL);  // the 2049th, even as a duplicate
  EXPECT_EQ(QC_AddConstant("new", 0), QC_TABLE_FULL);
  for (int i = 0; i < QC_MAX_IDS; ++i) ASSERT_EQ(QC_AddId("", ("v" + std::to_string(i)).c_str(), 0), 0);
  EXPECT_EQ(QC_AddId("", "v0", 0), QC_TABLE_FULL);
  // Starts at 9 because the built-in types already fill the first nine slots.
  for (int i = 9; i < QC_MAX_TYPES; ++i) ASSERT_EQ(QC_AddType(("T" + std::to_string(i)).c_str()), 0);
  EXPECT_EQ(QC_AddType("int"), QC_TABLE_FULL);
  for (int i = 0; i < QC_MAX_FUNCS; ++i)
    ASSERT_EQ(QC_AddFunction(("f" + std::to_string(i)).c_str(), 0, nullptr), QC_ADDED);
  EXPECT_EQ(QC_AddFunction("f0", 0, nullptr), QC_TABLE_FULL);
  QC_Reset();  // frees what a full compilation left
  EXPECT_EQ(constant_count, 0);
  EXPECT_EQ(id_count, 0);
  EXPECT_EQ(func_count, 0);
  EXPECT_EQ(type_count, 9);
}

TEST(Tables, FunctionParameterBytes) {
  QC_Reset();
  QC_AddType("E_Entity");
  int32_t codes[] = {QC_TypeCode(QC_TYPE_INT, false), QC_TypeCode(QC_TYPE_BYTE, false), QC_TypeCode(9, true)};
  ASSERT_EQ(QC_AddFunction("f", 3, codes), QC_ADDED);
  const func_data& f = func_table[0];
  int16_t count = f.par_count, bytes = f.par_bytes, cursor = f.local_cursor;
  EXPECT_EQ(count, 3);
  // The int takes 2 bytes, the byte 1 and the reference 4, giving 7. The local cursor starts 4
  // bytes beyond the parameters, at 11.
  EXPECT_EQ(bytes, 7);
  EXPECT_EQ(cursor, 11);
  EXPECT_EQ(f.par_types[2], QC_TypeCode(9, true));
}

TEST(Tables, CheckSignature) {
  QC_Reset();
  QC_AddType("E_Entity");  // 9
  QC_AddType("E_State");   // 10
  QC_AddType("L_Player");  // 11
  int32_t by_value[] = {QC_TypeCode(9, false)};
  int32_t by_ref[] = {QC_TypeCode(9, true)};
  int32_t two[] = {QC_TypeCode(9, true), QC_TypeCode(10, true)};
  int32_t one_int[] = {QC_TypeCode(QC_TYPE_INT, false)};
  QC_AddFunction("v", 1, by_value);
  QC_AddFunction("r", 1, by_ref);
  QC_AddFunction("s", 2, two);
  QC_AddFunction("i", 1, one_int);
  QC_AddFunction("none", 0, nullptr);
  // The field f is the function's index in order of addition: 0 is "v", 1 "r", 2 "s", 3 "i" and 4
  // "none". A match needs the same number of parameters, the same types and the same by-reference
  // marks. A space before the ampersand makes no difference, and an empty text matches only the
  // function without parameters.
  struct Case {
    int f;
    const char* text;
    bool match;
  } cases[] = {
      {0, "E_Entity&", false}, {0, "E_Entity", true},  {1, "E_Entity &", true}, {1, "E_Entity&", true},
      {1, "E_Entity", false},  {2, "E_Entity& E_State&", true}, {2, "E_Entity&", false},
      {3, "int int", false},   {3, "int", true},      {3, "", false},          {4, "", true},
      {4, "int", false},       {1, "L_Player&", false}, {3, "long", false},
  };
  for (const Case& c : cases) EXPECT_EQ(QC_CheckSignature(c.f, c.text), c.match) << c.f << " " << c.text;
  // An index outside the function table is no match.
  EXPECT_FALSE(QC_CheckSignature(-1, ""));
  // Five functions were added, so 5 is the first unused index; the next case lies beyond the
  // table's capacity as well.
  EXPECT_FALSE(QC_CheckSignature(5, ""));
  EXPECT_FALSE(QC_CheckSignature(QC_MAX_FUNCS + 10, ""));
}

TEST(Tables, PopScopeIdsStopsAtAnotherScope) {
  QC_Reset();
  QC_AddId("f", "a", 0);
  QC_AddId("f", "b", 0);
  QC_AddId("", "g", 0);
  QC_AddId("f", "c", 0);
  std::snprintf(qc.scope, sizeof qc.scope, "f");
  // Popping works back from the newest identifier while its scope equals qc.scope. It removes "c",
  // then stops at "g" in the empty scope, so "a" and "b" survive although they also belong to "f".
  QC_PopScopeIds();
  EXPECT_EQ(id_count, 3);
  EXPECT_EQ(QC_FindId("f", "c"), -1);
  EXPECT_EQ(QC_FindId("f", "a"), 0);
  qc.scope[0] = '\0';
}

// The look-ups give what a scan from index 0 gives, however identifiers of
// several scopes are added, popped and added again.
TEST(Tables, FindingMatchesAScanFromTheStart) {
  QC_Reset();
  const char* scopes[] = {"", "f", "g"};
  // Reference model: a linear search that returns the lowest matching index, or -1.
  auto scan = [](const char* scope, const char* name) {
    for (int i = 0; i < id_count; ++i)
      if (!std::strcmp(id_table[i].scope, scope) && !std::strcmp(id_table[i].name, name)) return i;
    return -1;
  };
  // A fixed seed makes every run repeat the same sequence, so a reported step number can be
  // reproduced.
  uint32_t rnd = 12345;
  auto next = [&](uint32_t n) {
    rnd = rnd * 1103515245u + 12345u;
    // Drops the low eight bits, which have short periods in a generator with a power-of-two
    // modulus.
    return (rnd >> 8) % n;
  };
  for (int step = 0; step < 4000; ++step) {
    const char* scope = scopes[next(3)];
    std::string name = "n" + std::to_string(next(40));
    // About one step in four pops a scope; the others add, often hitting a name that is already
    // present.
    if (next(4) == 0) {
      std::snprintf(qc.scope, sizeof qc.scope, "%s", scope);
      QC_PopScopeIds();
    } else {
      // The expectation has to be computed before the add changes the table. A full table
      // overrides it, even for a duplicate.
      int expect = scan(scope, name.c_str()) >= 0 ? QC_DUPLICATE : QC_ADDED;
      if (id_count >= QC_MAX_IDS) expect = QC_TABLE_FULL;
      ASSERT_EQ(QC_AddId(scope, name.c_str(), step), expect) << step;
    }
    // Checks all 120 scope and name pairs after each step, so a stale look-up shows up at the step
    // that caused it.
    for (const char* sc : scopes)
      for (int k = 0; k < 40; ++k) {
        std::string n = "n" + std::to_string(k);
        ASSERT_EQ(QC_FindId(sc, n.c_str()), scan(sc, n.c_str())) << step << " " << sc << n;
      }
  }
  qc.scope[0] = '\0';
  // Equal names in the host's native table: the first one is found.
  native_data natives[] = {{-1, "a", 0, "", nullptr}, {-1, "b", 0, "", nullptr},
                           {-1, "a", 0, "", nullptr}, {0, nullptr, 0, nullptr, nullptr}};
  QC_SetNativeTable(natives);
  EXPECT_EQ(QC_FindNative("a"), 0);
  EXPECT_EQ(QC_FindNative("b"), 1);
  // The array is local to this test, so it is detached before it goes out of scope.
  QC_SetNativeTable(nullptr);
}

TEST(Tables, NativeAndResourceSetLookups) {
  native_data natives[] = {{-1, "pri", 1, "long", nullptr}, {-1, "cr", 0, "", nullptr}, {0, nullptr, 0, nullptr, nullptr}};
  const resset_data sets[] = {{"enum", nullptr}, {"ID", nullptr}, {nullptr, nullptr}};
  QC_SetNativeTable(natives);
  QC_SetResourceSetTable(sets);
  EXPECT_EQ(QC_FindNative("cr"), 1);
  EXPECT_EQ(QC_FindNative("CR"), -1);
  EXPECT_EQ(QC_FindResourceSet("ID"), 1);
  EXPECT_EQ(QC_FindResourceSet("id"), -1);
  QC_SetNativeTable(nullptr);
  QC_SetResourceSetTable(nullptr);
  // With no table installed, a look-up reports -1 just as for an unknown name.
  EXPECT_EQ(QC_FindNative("cr"), -1);
  EXPECT_EQ(QC_FindResourceSet("enum"), -1);
}

}  // namespace
