/*
 * Turns the requests that scripts make while they compile into constant values or changes to
 * shared state. RS_Install hands the keyword table to the compiler, which then calls the handlers.
 * Some state carries over from one request to the next, namely the enum counter, the pool of kept
 * texts and the chosen screen pictures, so the order of requests matters. Background requests name
 * a compiler constant, which must already be defined when they run. A handler that only changes
 * state leaves its value argument untouched.
 */
#include "game/resource_sets.h"

#include <cstdio>
#include <cstring>

#include "game/natives.h"
#include "game/resource_load.h"
#include "platform/paths.h"
#include "script/space.h"

using script::Region;
using script::ScriptSpace;

// Synonyms such as "sound" and "sfx" share a handler, which receives only the text and cannot tell
// which keyword was used. A new record needs RS_TABLE_SIZE raised with it, or the initialiser no
// longer fits the array and the null record that ends the table.
const script::resset_data RS_Table[RS_TABLE_SIZE + 1] = {
    {"enum", RS_Enum},
    {"string", RS_String},
    {"ID", RS_ID},
    {"func", RS_Func},
    {"texture", RS_Texture},
    {"2dimage", RS_Image},
    {"jpg", RS_Image},
    {"jpeg", RS_Image},
    {"model", RS_Model},
    {"mp3", RS_MP3},
    {"sound", RS_Sound},
    {"sfx", RS_Sound},
    {"class", RS_Class},
    {"eclass", RS_Class},
    {"state", RS_State},
    {"estate", RS_State},
    {"new_page", RS_NewHelpPage},
    {"new_help_page", RS_NewHelpPage},
    {"help_background", RS_HelpBackground},
    {"help_page_background", RS_HelpBackground},
    {"line", RS_HelpLine},
    {"hiscore_background", RS_HiscoreBackground},
    {"credits_background", RS_CreditsBackground},
    {"deathmatch_background", RS_DeathmatchBackground},
    {"train_background", RS_TrainBackground},
    {"campaign_background", RS_CampaignBackground},
    {"main_background", RS_MainBackground},
    {"key", RS_Key},
    {nullptr, nullptr},
};

int32_t RS_EnumCounter = 0;
uint32_t RS_StringPool[RS_MAX_STRINGS];
int32_t RS_StringCount = 0;
char RS_RefusalBuffer[RS_REFUSAL_SIZE];

uint32_t M_ScreenPictures[M_SCREEN_COUNT];

void RS_Install() { script::QC_SetResourceSetTable(RS_Table); }

// ------------------------------------------------------------ numbering

bool RS_ScanInt(const char*& s, int32_t& out) {
  const char* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967297" gives 1, and
  // "-5" gives 0 - 5, which converts back to -5.
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + uint32_t(*p++ - '0');
  out = int32_t(neg ? 0u - v : v);
  s = p;
  return true;
}

// A text with a number restarts the count there, and one without continues it. After "10" the
// value is 10 and the counter 11, so a following request without a number gets 11.
const char* RS_Enum(const char* text, int32_t* value) {
  int32_t n;
  if (RS_ScanInt(text, n)) RS_EnumCounter = n;
  *value = RS_EnumCounter;
  // The detour through unsigned lets the counter wrap from the largest integer to the smallest
  // without signed overflow.
  RS_EnumCounter = int32_t(uint32_t(RS_EnumCounter) + 1u);
  return nullptr;
}

// Packs up to four characters into a word, the first in the highest byte: "ABCD" gives 0x41424344
// and "AB" gives 0x41420000. Characters after the fourth are ignored.
const char* RS_ID(const char* text, int32_t* value) {
  uint32_t v = 0;
  // Bytes are added as signed values, so one of 0x80 or above borrows from the byte before it:
  // 0x41 followed by 0xFF gives 0x40FF0000. An OR of unsigned bytes would change such IDs.
  for (int i = 0; i < 4 && text[i]; ++i)
    v += uint32_t(int32_t(int8_t(text[i]))) << (24 - 8 * i);
  *value = int32_t(v);
  return nullptr;
}

// ------------------------------------------------------------ strings

const char* RS_String(const char* text, int32_t* value) {
  ScriptSpace& space = ScriptSpace::get();
  size_t len = std::strlen(text);
  // Equal texts share one copy, so repeating a text returns the same script address and takes no
  // new room.
  for (int32_t i = 0; i < RS_StringCount; ++i) {
    const char* p = reinterpret_cast<const char*>(space.host(RS_StringPool[i], 1));
    if (std::strcmp(p, text) == 0) {
      *value = int32_t(RS_StringPool[i]);
      return nullptr;
    }
  }
  uint32_t addr = 0;
  // The length test keeps len + 1 from wrapping to 0 in 32 bits. A full index and a failed
  // allocation both leave addr at 0 and end in the same refusal.
  if (RS_StringCount < RS_MAX_STRINGS && len < 0xFFFFFFFFu)
    addr = space.allocate(Region::StringPool, uint32_t(len + 1));
  if (!addr) {
    // A long text is cut to fit the buffer. The returned pointer refers to this one shared buffer,
    // so the next such refusal overwrites the message.
    std::snprintf(RS_RefusalBuffer, sizeof RS_RefusalBuffer, "No room for <string>\"%s\"", text);
    return RS_RefusalBuffer;
  }
  std::memcpy(space.host(addr, uint32_t(len + 1)), text, len + 1);
  RS_StringPool[RS_StringCount++] = addr;
  *value = int32_t(addr);
  return nullptr;
}

// ------------------------------------------------------------ functions

const char* RS_Func(const char* text, int32_t* value) {
  *value = script::QC_FindFunction(text);
  return *value < 0 ? "Function not found" : nullptr;
}

// ------------------------------------------------------------ help pages

const char* RS_NewHelpPage(const char*, int32_t*) {
  bool ok;
  try {
    ok = M_AddHelpPage();
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes an ordinary refusal, so the exception does not pass into the
    // compiler.
    ok = false;
  }
  return ok ? nullptr : "Cannot add help page";
}

const char* RS_HelpLine(const char* text, int32_t*) {
  return M_AddHelpLine(text) ? nullptr : "Cannot add line to help page";
}

namespace {

// The value of the compiler constant a picture request names.
bool picture_constant(const char* name, uint32_t& out) {
  int i = script::QC_FindConstant(name);
  if (i < 0) return false;
  // The constant's value is taken as it stands; no picture is looked up here.
  out = uint32_t(script::constant_table[i].value);
  return true;
}

const char* set_screen_picture(M_Screen screen, const char* name) {
  uint32_t pic;
  if (!picture_constant(name, pic)) return "Undefined constant name";
  M_ScreenPictures[screen] = pic;
  return nullptr;
}

}  // namespace

const char* RS_HelpBackground(const char* text, int32_t*) {
  uint32_t pic;
  if (!picture_constant(text, pic)) return "Undefined constant name";
  M_SetHelpBackground(pic);
  return nullptr;
}

const char* RS_HiscoreBackground(const char* text, int32_t*) {
  return set_screen_picture(M_SCREEN_HISCORE, text);
}
const char* RS_CreditsBackground(const char* text, int32_t*) {
  return set_screen_picture(M_SCREEN_CREDITS, text);
}
const char* RS_DeathmatchBackground(const char* text, int32_t*) {
  return set_screen_picture(M_SCREEN_DEATHMATCH, text);
}
const char* RS_TrainBackground(const char* text, int32_t*) {
  return set_screen_picture(M_SCREEN_TRAIN, text);
}
const char* RS_CampaignBackground(const char* text, int32_t*) {
  return set_screen_picture(M_SCREEN_CAMPAIGN, text);
}
const char* RS_MainBackground(const char* text, int32_t*) {
  return set_screen_picture(M_SCREEN_MAIN, text);
}

// ------------------------------------------------------------ keys

const char* RS_Key(const char* text, int32_t* value) {
  // The reserved names are refused in any letter case before the lookup, so the value stays
  // unwritten for them, while an unknown key name leaves -1 in it.
  if (pf_equal_nocase(text, "F11")) return "F11 key is reserved for Screenshot";
  if (pf_equal_nocase(text, "ESC")) return "ESC key is reserved for Abort";
  *value = KeyNameToCode(text);
  return *value == -1 ? "Invalid key code specified" : nullptr;
}

// ------------------------------------------------------------ tests

void RS_ResetState() {
  RS_EnumCounter = 0;
  // The count and the region must be reset together, because the addresses left in RS_StringPool
  // refer to the cleared region.
  RS_StringCount = 0;
  ScriptSpace::get().clear(Region::StringPool);
  RS_RefusalBuffer[0] = '\0';
  for (uint32_t& p : M_ScreenPictures) p = 0;
  M_ResetHelpPages();
}
