// Resource sets: the compile-time requests `<keyword>"text"` by which scripts
// number things, keep strings, name functions, build help pages, choose the
// screen pictures, bind keys and (resource_load.h) load their media.
//
// The compiler looks a keyword up in RS_Table (exact, case-sensitive, from the
// first record) and calls its handler with the literal's text; a handler
// returns null to accept and the reason to refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/help_pages.h"
#include "script/tables.h"

inline constexpr int RS_TABLE_SIZE = 28;

// The 28 records in keyword order, then a record with a null keyword.
extern const script::resset_data RS_Table[RS_TABLE_SIZE + 1];

// Installs RS_Table as the compiler's resource-set table.
void RS_Install();

// The handlers of this file (the loading ones are in resource_load.h).
const char* RS_Enum(const char* text, int32_t* value);
const char* RS_String(const char* text, int32_t* value);
const char* RS_ID(const char* text, int32_t* value);
const char* RS_Func(const char* text, int32_t* value);
const char* RS_NewHelpPage(const char* text, int32_t* value);
const char* RS_HelpLine(const char* text, int32_t* value);
const char* RS_HelpBackground(const char* text, int32_t* value);
const char* RS_HiscoreBackground(const char* text, int32_t* value);
const char* RS_CreditsBackground(const char* text, int32_t* value);
const char* RS_DeathmatchBackground(const char* text, int32_t* value);
const char* RS_TrainBackground(const char* text, int32_t* value);
const char* RS_CampaignBackground(const char* text, int32_t* value);
const char* RS_MainBackground(const char* text, int32_t* value);
const char* RS_Key(const char* text, int32_t* value);

// The "%d" conversion of a formatted scan at s: blanks, an optional sign and
// digits (wrapping modulo 2^32). Advances s past them; false when no digit
// follows (s unchanged).
bool RS_ScanInt(const char*& s, int32_t& out);

// The enum counter: 0 at program start, never reset by the game.
extern int32_t RS_EnumCounter;

// The string pool: up to 2049 texts copied into the StringPool region of the
// script address space (never freed or changed); a "string" constant holds
// the copy's script address.
inline constexpr int RS_MAX_STRINGS = 2049;
extern uint32_t RS_StringPool[RS_MAX_STRINGS];
extern int32_t RS_StringCount;

// The refusal buffer of "string" requests (180 characters with the terminator).
inline constexpr int RS_REFUSAL_SIZE = 180;
extern char RS_RefusalBuffer[RS_REFUSAL_SIZE];

// The six screen pictures that the front-end draws (the help pages are in
// help_pages.h). The resource sets fill them while the scripts compile;
// pictures are the values of "jpg"/"jpeg" constants.
enum M_Screen : int {
  M_SCREEN_HISCORE,
  M_SCREEN_CREDITS,
  M_SCREEN_DEATHMATCH,
  M_SCREEN_TRAIN,
  M_SCREEN_CAMPAIGN,
  M_SCREEN_MAIN,
  M_SCREEN_COUNT
};
extern uint32_t M_ScreenPictures[M_SCREEN_COUNT];

// Back to the program-start state (tests): counter, string pool, pictures, pages.
void RS_ResetState();
