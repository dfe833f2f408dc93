// The high-score table: eight nominations of ten places, kept in the script
// address space (scripts read entries by address) and in "gromvale.hsc".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct HS_Entry {
  char name[64];    // zero-terminated, at most 63 characters
  int32_t score;
  char sscore[64];  // the score text, zero-terminated, at most 63 characters
};
#pragma pack(pop)
static_assert(sizeof(HS_Entry) == 132);
static_assert(offsetof(HS_Entry, name) == 0);
static_assert(offsetof(HS_Entry, score) == 64);
static_assert(offsetof(HS_Entry, sscore) == 68);

inline constexpr int HS_NOMINATIONS = 8;
inline constexpr int HS_PLACES = 10;
inline constexpr int HS_TEXT_MAX = 63;

// The high-score file, in the working directory.
inline constexpr const char* HSC_FILE = ".\\gromvale.hsc";

// Every entry "(вакантно)", score 0, empty score text; nomination names empty.
// Runs at program start, before the form exists.
void HS_InitStatics();

// The entry of a place (nomination 0..7, place 0..9): host pointer and script address.
HS_Entry* HS_GetEntry(int nomination, int place);
uint32_t HS_EntryAddress(int nomination, int place);

// The two names of each nomination (not stored in the file): [n][0] first, [n][1] second.
extern char HS_NominationNames[HS_NOMINATIONS][2][64];

// A value of the high-score file, in one static buffer the next call overwrites.
const char* HSC_GetString(const char* def, const char* section, const char* key);
void HSC_SetString(const char* value, const char* section, const char* key);

void HS_Load();
// False when the file could not be written (the reason in `failure`, when given).
bool HS_Save(std::string* failure = nullptr);
// Moves places position..8 down by one and puts the entry at position; out of
// range nominations or positions change nothing. Texts are cut to 63 characters.
void HS_InsertEntry(int nomination, int position, const char* name, const char* sscore,
                    int32_t score);
