/*
 * Keeps the high-score table in the script address space and copies it to and from the score file.
 * Entries are reached through HS_GetEntry, so C++ code and scripts work on the same bytes.
 * HS_InitStatics fills in the vacant entries first, HS_Load then replaces them with the file's
 * values, and HS_Save writes all of them back, one section per nomination with numbered keys for
 * each place.
 */
#include "game/highscore.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/settings_text.h"
#include "platform/cp1251.h"
#include "platform/profile.h"
#include "script/space.h"

char HS_NominationNames[HS_NOMINATIONS][2][64];

namespace {

constexpr auto kVacant = "(вакантно)"_cp1251;

PF_ProfileFile hsc_file{HSC_FILE, {}, 0, {}};

HS_Entry* table() {
  script::ScriptSpace& s = script::ScriptSpace::get();
  // The whole table is requested at once: 132 * 8 * 10 = 10560 bytes.
  uint32_t bytes = uint32_t(sizeof(HS_Entry)) * HS_NOMINATIONS * HS_PLACES;
  return reinterpret_cast<HS_Entry*>(s.host(s.base(script::Region::HighScores), bytes));
}

void set_text(char (&dst)[64], const char* src) { GU_CopyText(dst, sizeof dst, src); }

}  // namespace

void HS_InitStatics() {
  for (int n = 0; n < HS_NOMINATIONS; ++n) {
    for (int p = 0; p < HS_PLACES; ++p) {
      HS_Entry* e = HS_GetEntry(n, p);
      set_text(e->name, kVacant.c_str());
      e->score = 0;
      set_text(e->sscore, "");
    }
    HS_NominationNames[n][0][0] = 0;
    HS_NominationNames[n][1][0] = 0;
  }
}

HS_Entry* HS_GetEntry(int nomination, int place) {
  // Entries lie nomination by nomination: nomination 2, place 3 is entry 23, at byte 3036. Nothing
  // is checked here, so callers must keep both numbers in range.
  return table() + nomination * HS_PLACES + place;
}

uint32_t HS_EntryAddress(int nomination, int place) {
  return script::ScriptSpace::get().addr_of(HS_GetEntry(nomination, place));
}

const char* HSC_GetString(const char* def, const char* section, const char* key) {
  static std::string buffer;
  buffer = pf_file_get(hsc_file, section, key, def);
  return buffer.c_str();
}

void HSC_SetString(const char* value, const char* section, const char* key) {
  pf_file_set(hsc_file, section, key, value);
}

void HS_Load() {
  pf_file_begin(hsc_file);
  char section[16], key[32];
  for (int n = 0; n < HS_NOMINATIONS; ++n) {
    std::snprintf(section, sizeof section, "%d", n);
    for (int p = 0; p < HS_PLACES; ++p) {
      HS_Entry* e = HS_GetEntry(n, p);
      std::snprintf(key, sizeof key, "name%d", p);
      // The text is copied out at once because the next HSC_GetString call reuses the same buffer.
      set_text(e->name, HSC_GetString(kVacant.c_str(), section, key));
      std::snprintf(key, sizeof key, "score%d", p);
      int32_t score;
      // Text that is not a number leaves the score already in the entry, which is 0 after
      // HS_InitStatics.
      if (GU_ScanInt(HSC_GetString("0", section, key), score)) e->score = score;
      std::snprintf(key, sizeof key, "sscore%d", p);
      set_text(e->sscore, HSC_GetString("", section, key));
    }
  }
  pf_file_end(hsc_file);
}

bool HS_Save(std::string* failure) {
  pf_file_begin(hsc_file);
  char section[16], key[32], number[16];
  for (int n = 0; n < HS_NOMINATIONS; ++n) {
    std::snprintf(section, sizeof section, "%d", n);
    for (int p = 0; p < HS_PLACES; ++p) {
      const HS_Entry* e = HS_GetEntry(n, p);
      // Scripts may fill a text to its last byte without a terminator: at
      // most the 63 characters that loading keeps are written.
      char text[HS_TEXT_MAX + 1];
      std::snprintf(key, sizeof key, "name%d", p);
      GU_CopyText(text, sizeof text, e->name);
      HSC_SetString(text, section, key);
      std::snprintf(key, sizeof key, "score%d", p);
      int32_t score = e->score;
      std::snprintf(number, sizeof number, "%d", score);
      HSC_SetString(number, section, key);
      std::snprintf(key, sizeof key, "sscore%d", p);
      GU_CopyText(text, sizeof text, e->sscore);
      HSC_SetString(text, section, key);
    }
  }
  bool ok = pf_file_end(hsc_file);
  // The reason is set only on failure, and a caller may pass null when it needs just the result.
  if (!ok && failure) *failure = hsc_file.save_error;
  return ok;
}

void HS_InsertEntry(int nomination, int position, const char* name, const char* sscore,
                    int32_t score) {
  if (nomination < 0 || nomination >= HS_NOMINATIONS || position < 0 || position >= HS_PLACES)
    return;
  // Runs from the bottom up so that each entry is copied before it is overwritten. Inserting at 7
  // moves 8 to 9, then 7 to 8; the old entry 9 is lost. At position 9 the loop does nothing and
  // the last entry is simply replaced.
  for (int p = HS_PLACES - 1; p > position; --p)
    std::memcpy(HS_GetEntry(nomination, p), HS_GetEntry(nomination, p - 1), sizeof(HS_Entry));
  HS_Entry* e = HS_GetEntry(nomination, position);
  set_text(e->name, name);
  set_text(e->sscore, sscore);
  e->score = score;
}
