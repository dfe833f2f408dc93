/*
 * Turns the polled keys and the frame's mouse offset into the control fields of an avatar.
 * GP_CheckControls finds the avatar through its player record, and GP_UpdateAvatarControls
 * rebuilds the low byte of both words from the keys held now, while the high byte gathers new
 * presses. For a local avatar that takes keys, a gathered press stays through later updates until
 * GP_ConsumeControls hands it out, so the reader may run less often than the update.
 */
#include "game/controls.h"

#include "engine/display.h"
#include "engine/profiler.h"
#include "engine/trace.h"
#include "game/game_logic.h"
#include "game/game_play.h"
#include "game/game_u.h"
#include "game/pools.h"
#include "platform/input.h"

namespace {

inline constexpr uint16_t kFlagTakesKeys = 0x0080;
inline constexpr uint16_t kFlagScriptDriven = 0x0100;

// The down bit of each slot of the controls word; the pressed bit is the
// same bit shifted into the high byte. Slot 7 (Esc) drives no bit.
constexpr uint16_t kControlBits[CTRL_SLOT_CUSTOM + 1] = {0x0004, 0x0008, 0x0001, 0x0002, 0x0010,
                                                         0x0020, 0x0040, 0x0000, 0x0080};

bool slot_down(int slot) {
  int32_t vk = GP_ControlKeys[size_t(slot)];
  // A slot holding -1 has no key and reads as up.
  return vk != -1 && pf_key_down(vk);
}

void set_key(uint16_t& word, uint16_t old, uint16_t down_bit) {
  word |= down_bit;
  // The press counts only if the key was up at the last update: 0x0010 gives 0x1010 at first, and
  // a held key whose press was consumed stays at 0x0010.
  if (!(old & down_bit)) word |= uint16_t(down_bit << 8);
}

}  // namespace

void GP_UpdateAvatarControls(E_Entity& avatar, bool local, int32_t mouse_x, int32_t mouse_y,
                             int32_t window_w, int32_t window_h) {
  uint16_t flags = avatar.flags;
  if (flags & kFlagScriptDriven) return;
  if (!(flags & kFlagTakesKeys)) {
    avatar.controls = 0;
    return;
  }
  if (!local) {
    avatar.controls = avatar.extra_controls = 0;
    avatar.mouse_raw[0] = avatar.mouse_raw[1] = 0;
    avatar.mouse_scaled[0] = avatar.mouse_scaled[1] = 0;
    return;
  }
  uint16_t old = avatar.controls, old_x = avatar.extra_controls;
  // Down bits start from zero, so a released key drops out, while unread presses carry over.
  uint16_t now = old & 0xFF00, now_x = old_x & 0xFF00;
  for (int slot = 0; slot <= CTRL_SLOT_CUSTOM; ++slot)
    if (kControlBits[slot] && slot_down(slot)) set_key(now, old, kControlBits[slot]);
  for (int n = 0; n < 8; ++n)
    if (slot_down(CTRL_SLOT_CUSTOM1 + n)) set_key(now_x, old_x, uint16_t(1u << n));
  avatar.controls = now;
  avatar.extra_controls = now_x;
  avatar.mouse_raw[0] = int16_t(mouse_x);
  avatar.mouse_raw[1] = int16_t(mouse_y);
  // A window that reports no size gives no scaled offset rather than a fault.
  avatar.mouse_scaled[0] = int16_t(window_w > 0 ? int32_t(int64_t(mouse_x) * 1023 / window_w) : 0);
  // The full height maps to 767 and the division truncates: 300 in a 600-pixel window gives 383.
  avatar.mouse_scaled[1] = int16_t(window_h > 0 ? int32_t(int64_t(mouse_y) * 767 / window_h) : 0);
}

void GP_CheckControls(int32_t player) {
  CT_Stub trace("GP_CheckControls");
  PRF_BLOCK("GP_CheckControls");
  L_Player* record = L_GetPlayer(player);
  if (!record) return;
  uint32_t avatar_handle = record->avatar;
  E_Entity* avatar = E_EntityPool.payload(avatar_handle);
  if (!avatar) return;
  GP_UpdateAvatarControls(*avatar, player == GP_LocalPlayer, GU_MouseOffsetX, GU_MouseOffsetY,
                          G_ScreenWidth, G_ScreenHeight);
}

int32_t GP_ReadEndKeys() {
  return (slot_down(CTRL_SLOT_FIRE) ? 1 : 0) | (slot_down(CTRL_SLOT_ESCAPE) ? 2 : 0);
}

uint16_t GP_ConsumeControls(uint16_t& word, uint16_t mask) {
  uint16_t result = word & mask;
  // Down bits outlive the read: 0x1010 with mask 0x1010 returns 0x1010 and leaves 0x0010.
  word = uint16_t(word & ~(result & 0xFF00));
  return result;
}
