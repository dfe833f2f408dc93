// The native interface: the table of 225 natives that the compiler and the
// script machine read, the wrapper contract (packed parameters, the parameter
// check, 32-bit results), the print buffer, the script environment variables,
// the key-name table and the statics of the natives unit (MainScript among
// them).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "game/pools.h"
#include "script/amx.h"
#include "script/tables.h"

// ---------------------------------------------------------------- the table

inline constexpr int N_NATIVE_COUNT = 225;
inline constexpr int N_WRAPPER_COUNT = 156;

// 225 records and the all-zero terminator. par_bytes is -1 as built; the
// compiler writes the byte total of each compiled call into it.
extern std::array<script::native_data, N_NATIVE_COUNT + 1> N_NativeTable;

// Byte total of a parameter-type text (sizes of the packing table); -1 when a
// name is neither a built-in type nor passed by reference.
constexpr int N_TypeTextBytes(std::string_view types) {
  int total = 0;
  size_t i = 0;
  while (i < types.size()) {
    while (i < types.size() && types[i] == ' ') ++i;
    size_t j = i;
    while (j < types.size() && types[j] != ' ') ++j;
    if (j == i) break;
    std::string_view t = types.substr(i, j - i);
    if (t.back() == '&' || t == "dword" || t == "long" || t == "float" || t == "fixed")
      total += 4;
    else if (t == "word" || t == "int")
      total += 2;
    else if (t == "byte" || t == "tiny")
      total += 1;
    else
      return -1;
    i = j;
  }
  return total;
}

// The parameter check every wrapper with parameters makes: throws
// "QEL_ASSERT_NF_PARS in '%s': have %d bytes of %d" (formatted into
// message_buffer) when the recorded total differs from `expected`.
void N_CheckParams(int32_t index, int32_t expected);
// The index of the native whose wrapper runs (set by the adapter).
extern int32_t N_CurrentNative;

// Results: -1 done or true, 0 false, a float's bits.
inline constexpr int32_t N_TRUE = -1;
inline int32_t N_FloatResult(float f) { return std::bit_cast<int32_t>(f); }

// ---------------------------------------------------------------- shared state

// The print buffer: at most 179 characters and the terminator.
inline constexpr int N_PRINT_SIZE = 180;
extern char N_PrintBuffer[N_PRINT_SIZE];
// Appends under the buffer's bound; characters that do not fit are dropped.
void N_PrintAppend(std::string_view text);
void N_PrintClear();

// The one pseudo-random generator of the natives: 0 to 32767 per draw,
// seeded only by `randomize` (once a run).
int32_t N_Random();
// Seeds the generator on the first call after N_ResetRandom only; true when it did.
bool N_SeedRandom(uint32_t seed);
void N_ResetRandom();  // program-start state: the fixed seed, randomize not yet run

// The script environment variables: name -> 16-bit signed value, ordered by name.
extern std::map<std::string, int16_t> GI_EnvVars;
int16_t GI_EnvVarGet(const char* name, int16_t default_value);
void GI_EnvVarSet(const char* name, int16_t value);

// The key-name table: 134 rows and the terminator {nullptr, -1}.
struct N_KeyName {
  const char* name;
  int32_t code;
};
inline constexpr int N_KEY_NAME_COUNT = 134;
extern const N_KeyName N_KeyNames[N_KEY_NAME_COUNT + 1];
// The code of the first row whose name equals `name` without regard to ASCII
// letter case; -1 when none does.
int32_t KeyNameToCode(const char* name);

// The last-sound channel record of the scripts' sound calls (channel -1 at start).
extern S_Channel GPS_LastSoundRecord;
// The channel record of the sound a GPS_Play* native started last (the
// last-sound record, the ambient record or an entity's slot; null for none)
// and its base volume (-1 for an entity's slot).
extern S_Channel* GPS_LastSound;
extern int32_t GPS_LastSoundBase;
// Forgets the last sound (the world's set-up).
void GPS_ForgetLastSound();

// The working palette into which palette files are loaded: 256 RGB entries.
extern uint8_t N_WorkPalette[256][3];

// ---------------------------------------------------------------- statics

// The one machine that runs all game logic; its stack is the MainStack region
// directly after the code buffer.
extern script::SC_AMX MainScript;

// Builds the statics in order: the environment variables (empty), the
// last-sound record (channel -1), the G_Engine root, the player record (both
// names empty), MainScript, the working palette; installs the native table
// for the compiler and the machine.
void NativesUnit_InitStatics();
// Releases the machine's call trace, destroys the G_Engine tree and frees the
// environment variables.
void NativesUnit_FreeStatics();
