// Our small form layer for the launcher window: radio groups, check boxes,
// edits, labels and a button, with tab order, focus, keyboard and mouse
// handling, and text input mapped to code page 1251.
//
// A form is a plain record of controls. Its logic (clicks, keys, typing, the
// handlers) needs no display; pf_form_render draws it into a CPU pixel buffer
// with text from SDL2_ttf in a system font found through fontconfig (DejaVu),
// so both its behaviour and its look can be tested without a window.
//
// Handlers follow the launcher's rules: setting a check box to a new state runs
// its on_click, setting an edit's text to a new text runs its on_change, whether
// the player or the program does it. An edit's max_length limits typing only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class PF_ControlKind { RadioGroup, CheckBox, Edit, Label, Button };
enum class PF_Align { Left, Center, Right };

struct PF_Control {
  PF_ControlKind kind = PF_ControlKind::Label;
  std::string name;                // "RG_ResSel"
  std::string caption;             // 1251
  std::vector<std::string> items;  // radio group items, 1251
  int left = 0, top = 0, width = 0, height = 0;
  int item_index = -1;  // radio group selection, -1 none
  bool checked = false;
  std::string text;     // edit text, 1251
  int max_length = 0;   // edit: most characters typed (0: no limit)
  int caret = 0;        // edit: caret position
  bool visible = true;
  bool enabled = true;
  int tab_order = -1;   // -1: not a tab stop
  PF_Align align = PF_Align::Left;
  bool bold = false;
  bool serif = false;   // the small serif face ("Times New Roman" on the original)
  int font_px = 11;     // character height in pixels (smaller where a text would not fit)
  std::function<void()> on_click;   // check box (state changed), button
  std::function<void()> on_change;  // edit (text changed), radio group (selection changed)
};

struct PF_Form {
  std::string caption;  // 1251
  int width = 0, height = 0;
  bool borderless = false;
  std::vector<PF_Control> controls;
  int focus = -1;  // index of the focused control, -1 none
};

// Windows virtual-key codes the form reacts to.
inline constexpr int PF_VK_BACK = 8, PF_VK_TAB = 9, PF_VK_RETURN = 13, PF_VK_SPACE = 32,
                     PF_VK_END = 35, PF_VK_HOME = 36, PF_VK_LEFT = 37, PF_VK_UP = 38,
                     PF_VK_RIGHT = 39, PF_VK_DOWN = 40, PF_VK_DELETE = 46;

// Adds a control; returns its index (indices never change).
int pf_form_add(PF_Form& f, PF_Control c);
// The index of the control of that name, or -1.
int pf_form_find(const PF_Form& f, std::string_view name);

// Program-side changes that run the handlers as described above.
void pf_check_set(PF_Form& f, int control, bool checked);
void pf_edit_set_text(PF_Form& f, int control, std::string_view text1251);
void pf_radio_set_index(PF_Form& f, int control, int index);
void pf_control_click(PF_Form& f, int control);  // a check box toggles; a button clicks

// Focus: a control can take the focus when it is a tab stop, visible and enabled.
bool pf_form_can_focus(const PF_Form& f, int control);
void pf_form_set_focus(PF_Form& f, int control);
// Moves the focus to the next (or previous) focusable control in tab order, wrapping.
void pf_form_tab(PF_Form& f, bool backwards);
// The first focusable control in tab order gets the focus.
void pf_form_focus_first(PF_Form& f);

// Input. Keys are Windows virtual-key codes; returns true when the form used it.
bool pf_form_key_down(PF_Form& f, int vk, bool shift);
// Typed text in UTF-8 (SDL text input) into the focused edit; characters
// without a 1251 byte and control characters are dropped.
void pf_form_text_input(PF_Form& f, std::string_view utf8);
// A left-button press at a point of the form.
void pf_form_mouse_down(PF_Form& f, int x, int y);

// A CPU pixel buffer, 0xAARRGGBB, rows top down.
struct PF_Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Draws the form (its client area, width x height) into `out`. Returns false
// when no font could be opened (the controls are then drawn without text).
bool pf_form_render(const PF_Form& f, PF_Pixels& out);

// The width in pixels of a 1251 text in a control's font (0 without a font).
int pf_form_text_width(const PF_Control& c, std::string_view text1251);
// The font file fontconfig gives for the form's faces; empty when none.
std::string pf_form_font_file(bool bold, bool serif);

// The form's colours, for tests of the look.
inline constexpr uint32_t PF_FORM_FACE = 0xFFD4D0C8;    // window and button face
inline constexpr uint32_t PF_FORM_WINDOW = 0xFFFFFFFF;  // edit and box interior
inline constexpr uint32_t PF_FORM_TEXT = 0xFF000000;
inline constexpr uint32_t PF_FORM_GRAYTEXT = 0xFF808080;
