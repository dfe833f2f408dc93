/*
 * Takes the program from the launcher form to the running main loop when the start button is
 * clicked. The handler reads the chosen modes and names, turns the form into a bare window, sets
 * up the display and GL, and then builds the engine objects, which need that context. Game logic
 * and menu states load after that, with progress shown on the start-up console. Engine objects sit
 * in holders attached to an owner below G_EngineRoot, while globals such as G_MainFont and
 * GU_CreditsImages only point at what the holders keep. A failing step ends the start-up there.
 */
#include "game/startup.h"

#include <new>

#include "engine/console.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/profiler.h"
#include "engine/sound.h"
#include "engine/texture.h"
#include "engine/tree.h"
#include "game/game_logic.h"
#include "game/launcher_form.h"
#include "game/main_loop.h"
#include "game/menus.h"
#include "game/players.h"
#include "game/settings_text.h"
#include "game/window_messages.h"
#include "platform/cp1251.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/window.h"

G_2DImage* GU_CreditsImages[4];

// Each record field has 33 bytes, so a name is cut to 32 bytes and its terminator.
void GU_TakePlayerNames(const TForm1& f) {
  L_Player* player = L_GetPlayerRecord();
  GU_CopyText(player->name_im, sizeof player->name_im, f.ctl(f.E_NameIm).text.c_str());
  GU_CopyText(player->name_dat, sizeof player->name_dat, f.ctl(f.E_NameDat).text.c_str());
}

namespace {

constexpr auto kBanner = "\x04** Gromvale War v1.00\x08"_cp1251;
constexpr auto kPrimaryDone = "\x04** Primary initialization completed\x08"_cp1251;
constexpr auto kInitFailed = "\x02** Initialization failed.\x08"_cp1251;
constexpr auto kAltF4 = "\x02** Alt+F4 to close the program\x08"_cp1251;
constexpr auto kInitDone = "\x04** Initialization successful.\x08"_cp1251;

// An index outside the table, such as -1 for no selection, picks the default entry. The default
// itself is not checked and must lie inside the table.
template <std::size_t N>
int mode_entry(const int (&table)[N], int index, int def) {
  return table[(index >= 0 && index < int(N)) ? index : def];
}

void fatal_box(const char* text) { pf_show_message(text, "Fatal error", PF_MessageKind::Error); }

// A holder whose object could not be made is torn down and freed; a good one
// joins its owner.
bool keep(CSICTL_Base* holder, CSICTL_Base* owner) {
  if (!holder->valid) {
    holder->Destroy(false);
    delete holder;
    return false;
  }
  CSICTL_Base::Attach(holder, owner);
  return true;
}

// Kept outside the creating function so that B_StartClick can read the images once every stage has
// succeeded.
CG_Image* credits_holders[4];

// Stages 1 to 15 of the start-up: null on success, else the stage's message.
const char* create_engine_objects(int channels) {
  S_SoundEngine = new S_Engine(pf_window(), channels);
  if (!keep(S_SoundEngine, G_EngineRoot)) {
    S_SoundEngine = nullptr;
    return "Failed to initialize FMOD sound system";
  }
  // The nothrow allocation may give null; the holder is still made, and keep() then turns the
  // failure into a message.
  auto* font_texture = new CG_Texture(new (std::nothrow) G_Texture);
  if (!keep(font_texture, G_EngineRoot)) return "Failed to create main font image";
  if (!G_Texture::LoadAlphaBitmap(font_texture->texture, "graf\\font.bmp"))
    return "Failed to load main font image (graf/font.bmp)";
  auto* font = new (std::nothrow) G_Font(font_texture->texture);
  if (font) G_Font::ComputeMetrics(font);
  // The font's holder hangs below the texture's holder rather than the root, since the font draws
  // from that texture.
  if (!keep(new CG_Font(font), font_texture)) return "Failed to create main font object";
  // Published only after keep() has accepted the font, so the global does not point at a refused
  // one.
  G_MainFont = font;

  auto* loading = new CG_Image(new (std::nothrow) G_2DImage);
  if (!keep(loading, G_EngineRoot)) return "Failed to create initialization console image";
  IC_LoadingImage = loading;
  if (!G_2DImage::Load(loading->image, "graf\\loading.jpg"))
    return "Failed to load initialization console image (graf/loading.jpg)";

  static const char* const files[4] = {"graf\\vosk.jpg", "graf\\brell.jpg", "graf\\pruna.jpg",
                                       "graf\\siveh.jpg"};
  static const char* const failures[4] = {
      "Failed to load credits screen image (graf/vosk.jpg)",
      "Failed to load credits screen image (graf/brell.jpg)",
      "Failed to load credits screen image (graf/pruna.jpg)",
      "Failed to load credits screen image (graf/siveh.jpg)"};
  for (int i = 0; i < 4; ++i) {
    credits_holders[i] = new CG_Image(new (std::nothrow) G_2DImage);
    if (!keep(credits_holders[i], G_EngineRoot)) {
      credits_holders[i] = nullptr;
      return "Failed to create credits screen image";
    }
    if (!G_2DImage::Load(credits_holders[i]->image, files[i])) return failures[i];
  }

  IC_Console = new (std::nothrow) IC_ConsoleClass(G_MainFont, G_DEFAULT_TEXT_STYLE);
  if (!IC_Console) return "Failed to create initialization output console";
  return nullptr;
}

void console_line(const char* text) {
  // Lines are dropped silently while no console exists.
  if (IC_Console) IC_Console->AddLine(text);
}

// Start-up steps 7 and 9: Top, Left, Height, Width in this order. The form
// keeps the size the window really got.
void resize_form(TForm1& f, int width, int height) {
  pf_window_set_position(0, 0);
  f.form.height = height;
  f.form.width = width;
  pf_window_set_size(width, height);
  pf_window_get_size(f.form.width, f.form.height);
}

}  // namespace

void TForm1::B_StartClick() {
  GU_Sys.show_cursor(false);
  if (!G_StartTimer()) {
    fatal_box("Hardware perfomance counter not supported");
    GU_CloseForm();
    return;
  }
  if (!pf_mouse_warp(0, 0)) {
    fatal_box("Unable to set cursor position");
    GU_CloseForm();
    return;
  }
  // The resolution index selects both width and height, so the two tables must list their modes in
  // the same order; without a valid selection both use entry 2.
  int width = mode_entry(GU_ModeWidth, ctl(RG_ResSel).item_index, 2);
  int height = mode_entry(GU_ModeHeight, ctl(RG_ResSel).item_index, 2);
  int bpp = mode_entry(GU_ModeBPP, ctl(RG_BPPSel).item_index, 1);
  int channels = mode_entry(GU_ModeChannels, ctl(RG_NCSel).item_index, 1);
  GU_TakePlayerNames(*this);

  for (int c : {RG_ResSel, RG_BPPSel, RG_NCSel, CB_FullScreen, CB_GLInitOrder, CB_SoundOn,
                CB_ReverseStereo, B_Start, L_FMOD, L_EnterName, L_NameIm, L_NameDat, E_NameIm,
                E_NameDat})
    ctl(c).visible = false;
  form.focus = -1;
  form.borderless = true;
  GU_Started = true;
  pf_text_input(false);
  pf_window_set_borderless(true);

  // This option decides whether the window is resized before or after the display mode changes.
  // Exactly one of the two resize calls runs on a path that reaches the GL context.
  bool resize_first = ctl(CB_GLInitOrder).checked;
  if (resize_first) resize_form(*this, width, height);
  if (ctl(CB_FullScreen).checked && !G_SetDisplayMode(width, height, bpp)) {
    G_ReleaseContext();
    pf_show_message("Failed to set screen mode");
    return;
  }
  if (!resize_first) resize_form(*this, width, height);
  // A null result means success here; anything else is an error.
  if (G_CreateContext(pf_window()) != nullptr) {
    G_ReleaseContext();
    pf_show_message("GL init error");
    return;
  }
  // A full-screen mode may have changed the size again.
  pf_window_get_size(form.width, form.height);
  G_Setup2D(form.width, form.height);

  if (const char* failure = create_engine_objects(channels)) {
    G_ReleaseContext();
    // The window is hidden before the message appears, and the form is closed afterwards.
    pf_window_show(false);
    pf_show_message(failure);
    GU_CloseForm();
    return;
  }
  // These are borrowed pointers: the holders under G_EngineRoot keep the images, so they must not
  // be deleted through this array.
  for (int i = 0; i < 4; ++i) GU_CreditsImages[i] = credits_holders[i]->image;
  console_line(kBanner.c_str());
  console_line(kPrimaryDone.c_str());
  // On failure the function returns with GU_InitOk unset and without entering the main loop from
  // here; the console lines tell the user how to close the program.
  if (!GP_LoadGameLogic()) {
    console_line(kInitFailed.c_str());
    console_line(kAltF4.c_str());
    return;
  }
  console_line(kInitDone.c_str());
  M_LoadMenuState(1, M_DeathmatchState);
  M_LoadMenuState(2, M_CampaignState);
  M_LoadMenuState(0, M_TrainState);
  // The loading picture is needed only during start-up. Its pointer is cleared after the delete so
  // that later tests for it see none.
  if (IC_LoadingImage) {
    IC_LoadingImage->Destroy(false);
    delete IC_LoadingImage;
    IC_LoadingImage = nullptr;
  }
  GU_InitOk = true;
  M_SelectEntry(0, 1);

  GU_PrgState = PRG_STATE_MENU;
  // The timer is started a second time and the frame profile reset just before the loop, so the
  // time spent loading lies before both.
  G_StartTimer();
  PRF_ResetFrame();
  GU_RunMainLoop();
}
