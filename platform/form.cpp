/*
 * Runs and paints a small form of controls in software: the first half turns clicks, keys and
 * typed text into control state, the second draws that state into a pixel buffer. Mouse input goes
 * to the topmost control under the pointer, key and text input to the focused one; handlers run
 * after a value has changed. Controls are addressed by their index in the form, and later ones lie
 * on top. Text is kept in code page 1251, one byte per character, so carets are byte offsets; it
 * becomes UTF-8 only to be measured or drawn.
 */
#include "platform/form.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/cp1251.h"
#include "platform/font_file.h"

// ---------------------------------------------------------------------------
// Logic
// ---------------------------------------------------------------------------

namespace {

bool valid(const PF_Form& f, int i) { return i >= 0 && i < int(f.controls.size()); }

// Handlers are optional; calling an empty std::function would throw.
void run(const std::function<void()>& h) {
  if (h) h();
}

// Radio group layout as the classic radio group arranges its buttons: the
// caption line on top, the rest shared evenly among the items.
constexpr int kTextMetricHeight = 13;

struct ItemBox {
  int left, top, width, height;
};

// Rows get equal whole-pixel heights and half of the remainder goes above the first. A group 62
// high with 3 items has 44 pixels of room, so rows are 14 high and start 15, 29 and 43 below its
// top. Counting at least one item avoids a division by zero. Mouse hits and drawing both use this
// box, so they agree.
ItemBox radio_item_box(const PF_Control& c, int i) {
  int n = std::max<int>(1, int(c.items.size()));
  int room = c.height - kTextMetricHeight - 5;
  int h = room / n;
  int top_margin = kTextMetricHeight + 1 + (room % n) / 2;
  return {c.left + 8, c.top + top_margin + i * h, c.width - 10, h};
}

// The right and bottom edges are outside, so boxes that touch never share a pixel.
bool inside(int x, int y, int l, int t, int w, int h) {
  return x >= l && y >= t && x < l + w && y < t + h;
}

}  // namespace

// The returned index is the handle the other functions take as `control`.
int pf_form_add(PF_Form& f, PF_Control c) {
  f.controls.push_back(std::move(c));
  return int(f.controls.size()) - 1;
}

int pf_form_find(const PF_Form& f, std::string_view name) {
  for (std::size_t i = 0; i < f.controls.size(); ++i)
    if (f.controls[i].name == name) return int(i);
  return -1;
}

// Setting the value it already has does nothing, so a handler that sets it again does not recurse.
// The new value is stored before the handler runs. Disabled controls can be set here;
// pf_control_click is what refuses them.
void pf_check_set(PF_Form& f, int control, bool checked) {
  if (!valid(f, control)) return;
  PF_Control& c = f.controls[std::size_t(control)];
  if (c.kind != PF_ControlKind::CheckBox || c.checked == checked) return;
  c.checked = checked;
  run(c.on_click);
}

// Moves the caret to the end of the new text. max_length limits typed input only, not text set
// here.
void pf_edit_set_text(PF_Form& f, int control, std::string_view text1251) {
  if (!valid(f, control)) return;
  PF_Control& c = f.controls[std::size_t(control)];
  if (c.kind != PF_ControlKind::Edit || c.text == text1251) return;
  c.text.assign(text1251);
  c.caret = int(c.text.size());
  run(c.on_change);
}

// The index is not checked against the items: one outside them, such as -1, means that none is
// selected, which drawing and the arrow keys allow for.
void pf_radio_set_index(PF_Form& f, int control, int index) {
  if (!valid(f, control)) return;
  PF_Control& c = f.controls[std::size_t(control)];
  if (c.kind != PF_ControlKind::RadioGroup || c.item_index == index) return;
  c.item_index = index;
  run(c.on_change);
}

void pf_control_click(PF_Form& f, int control) {
  if (!valid(f, control)) return;
  PF_Control& c = f.controls[std::size_t(control)];
  if (!c.enabled || !c.visible) return;
  // The check box's handler runs inside pf_check_set, so it is not run again here.
  if (c.kind == PF_ControlKind::CheckBox) pf_check_set(f, control, !c.checked);
  else if (c.kind == PF_ControlKind::Button) run(c.on_click);
}

// A negative tab order keeps a control from taking the focus by mouse as well as by Tab.
bool pf_form_can_focus(const PF_Form& f, int control) {
  if (!valid(f, control)) return false;
  const PF_Control& c = f.controls[std::size_t(control)];
  return c.tab_order >= 0 && c.visible && c.enabled;
}

void pf_form_set_focus(PF_Form& f, int control) {
  if (pf_form_can_focus(f, control)) f.focus = control;
}

void pf_form_tab(PF_Form& f, bool backwards) {
  // Focusable controls sorted by tab order; step from the focused one, wrapping.
  std::vector<int> order;
  for (int i = 0; i < int(f.controls.size()); ++i)
    if (pf_form_can_focus(f, i)) order.push_back(i);
  if (order.empty()) return;
  // The stable sort leaves controls with equal tab orders in the order they were added.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return f.controls[std::size_t(a)].tab_order < f.controls[std::size_t(b)].tab_order;
  });
  auto at = std::find(order.begin(), order.end(), f.focus);
  int n = int(order.size());
  // Nothing is focused, or the focused control has since been hidden or disabled: start from the
  // matching end of the order.
  if (at == order.end()) {
    f.focus = backwards ? order.back() : order.front();
    return;
  }
  int pos = int(at - order.begin());
  // Going back adds n - 1 instead of subtracting 1, which keeps the remainder from turning
  // negative: with 3 controls, position 0 goes to (0 + 2) % 3 = 2.
  f.focus = order[std::size_t((pos + (backwards ? n - 1 : 1)) % n)];
}

void pf_form_focus_first(PF_Form& f) {
  // With no focus, the tab step below takes the first control in order; if none can take the
  // focus, it stays -1.
  f.focus = -1;
  pf_form_tab(f, false);
}

namespace {

// Returns true for every key an edit handles, even when there is nothing to delete or no way to
// move; on_change runs only when a character is removed.
bool edit_key(PF_Control& c, int vk) {
  int n = int(c.text.size());
  // The text may have become shorter since the caret was set, so it is brought back into range
  // before it serves as an offset.
  c.caret = std::clamp(c.caret, 0, n);
  switch (vk) {
    case PF_VK_BACK:
      if (c.caret == 0) return true;
      c.text.erase(std::size_t(c.caret - 1), 1);
      --c.caret;
      run(c.on_change);
      return true;
    case PF_VK_DELETE:
      if (c.caret == n) return true;
      c.text.erase(std::size_t(c.caret), 1);
      run(c.on_change);
      return true;
    case PF_VK_LEFT: c.caret = std::max(0, c.caret - 1); return true;
    case PF_VK_RIGHT: c.caret = std::min(n, c.caret + 1); return true;
    case PF_VK_HOME: c.caret = 0; return true;
    case PF_VK_END: c.caret = n; return true;
  }
  return false;
}

}  // namespace

// Tells whether the form used the key. Tab is taken even when no control can be focused; other
// keys go to the focused control, and false leaves them to the caller.
bool pf_form_key_down(PF_Form& f, int vk, bool shift) {
  if (vk == PF_VK_TAB) {
    pf_form_tab(f, shift);
    return true;
  }
  if (!pf_form_can_focus(f, f.focus)) return false;
  PF_Control& c = f.controls[std::size_t(f.focus)];
  switch (c.kind) {
    case PF_ControlKind::CheckBox:
      if (vk != PF_VK_SPACE) return false;
      pf_control_click(f, f.focus);
      return true;
    case PF_ControlKind::Button:
      if (vk != PF_VK_SPACE && vk != PF_VK_RETURN) return false;
      pf_control_click(f, f.focus);
      return true;
    case PF_ControlKind::RadioGroup: {
      int n = int(c.items.size());
      if (n == 0) return false;
      int step = (vk == PF_VK_UP || vk == PF_VK_LEFT) ? -1
                 : (vk == PF_VK_DOWN || vk == PF_VK_RIGHT) ? 1 : 0;
      if (step == 0) return false;
      // With no valid selection the step starts just outside the list, so with 3 items Down gives
      // -1 + 1 = 0 and Up gives 3 - 1 = 2.
      int from = (c.item_index >= 0 && c.item_index < n) ? c.item_index : (step > 0 ? -1 : n);
      // The remainder of a negative number is negative in C++, hence the added n: Up from item 0
      // of 3 gives (-1 + 3) % 3 = 2.
      pf_radio_set_index(f, f.focus, ((from + step) % n + n) % n);
      return true;
    }
    case PF_ControlKind::Edit: return edit_key(c, vk);
    case PF_ControlKind::Label: return false;
  }
  return false;
}

void pf_form_text_input(PF_Form& f, std::string_view utf8) {
  if (!pf_form_can_focus(f, f.focus)) return;
  PF_Control& c = f.controls[std::size_t(f.focus)];
  if (c.kind != PF_ControlKind::Edit) return;
  c.caret = std::clamp(c.caret, 0, int(c.text.size()));
  bool changed = false;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = cp1251::decode_utf8(utf8, i);
    // Control characters are dropped here. Malformed UTF-8 decodes to U+FFFD, which has no 1251
    // byte and is dropped by the next test.
    if (cp < 0x20 || cp == 0x7F) continue;
    int b = cp1251::from_code_point(cp);
    if (b < 0) continue;
    // A max_length of 0 or less means no limit. Once the text is full, the rest of the input is
    // discarded and what went in before stays.
    if (c.max_length > 0 && int(c.text.size()) >= c.max_length) break;
    c.text.insert(c.text.begin() + c.caret, char(b));
    ++c.caret;
    changed = true;
  }
  // One change notice covers the whole input, however many characters it brought.
  if (changed) run(c.on_change);
}

void pf_form_mouse_down(PF_Form& f, int x, int y) {
  // Walks backwards because later controls are painted over earlier ones, so the one seen on top
  // gets the click. Labels let it through.
  for (int i = int(f.controls.size()) - 1; i >= 0; --i) {
    PF_Control& c = f.controls[std::size_t(i)];
    if (!c.visible || c.kind == PF_ControlKind::Label) continue;
    if (!inside(x, y, c.left, c.top, c.width, c.height)) continue;
    // A disabled control still swallows the click, so nothing beneath it reacts.
    if (!c.enabled) return;
    // The focus moves before the control acts, so its handler already sees it.
    pf_form_set_focus(f, i);
    if (c.kind == PF_ControlKind::RadioGroup) {
      for (int k = 0; k < int(c.items.size()); ++k) {
        ItemBox b = radio_item_box(c, k);
        if (inside(x, y, b.left, b.top, b.width, b.height)) pf_radio_set_index(f, i, k);
      }
    } else if (c.kind == PF_ControlKind::Edit) {
      // A click puts the caret at the end of the text, wherever in the box it lands.
      c.caret = int(c.text.size());
    } else {
      pf_control_click(f, i);
    }
    return;
  }
}

// ---------------------------------------------------------------------------
// Look
// ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kShadow = 0xFF808080;
constexpr uint32_t kDarkShadow = 0xFF404040;
constexpr uint32_t kHighlight = 0xFFFFFFFF;
constexpr uint32_t kLight = 0xFFE8E6E0;

struct Canvas {
  PF_Pixels& p;
  // Lines, fills and frames all end here, so shapes may reach over the buffer's edge and are
  // clipped pixel by pixel.
  void put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < p.width && y < p.height)
      p.px[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] = c;
  }
  void fill(int l, int t, int w, int h, uint32_t c) {
    for (int y = t; y < t + h; ++y)
      for (int x = l; x < l + w; ++x) put(x, y, c);
  }
  void hline(int x0, int x1, int y, uint32_t c) {
    for (int x = x0; x <= x1; ++x) put(x, y, c);
  }
  void vline(int x, int y0, int y1, uint32_t c) {
    for (int y = y0; y <= y1; ++y) put(x, y, c);
  }
  // A two-colour frame: `tl` on the top and left edges, `br` on the bottom and right.
  void frame(int l, int t, int w, int h, uint32_t tl, uint32_t br) {
    hline(l, l + w - 1, t, tl);
    vline(l, t, t + h - 1, tl);
    // Drawn after the top and left edges, so the top right and bottom left corners take `br`.
    hline(l, l + w - 1, t + h - 1, br);
    vline(l + w - 1, t, t + h - 1, br);
  }
  void dotted(int l, int t, int w, int h) {
    for (int x = l; x < l + w; x += 2) {
      put(x, t, PF_FORM_TEXT);
      put(x, t + h - 1, PF_FORM_TEXT);
    }
    for (int y = t; y < t + h; y += 2) {
      put(l, y, PF_FORM_TEXT);
      put(l + w - 1, y, PF_FORM_TEXT);
    }
  }
  void blend(int x, int y, uint32_t rgb, uint8_t a) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || a == 0) return;
    uint32_t& d = p.px[std::size_t(y) * std::size_t(p.width) + std::size_t(x)];
    uint32_t out = 0xFF000000;
    for (int sh = 0; sh < 24; sh += 8) {
      uint32_t s = (rgb >> sh) & 0xFF, o = (d >> sh) & 0xFF;
      // Adding 127 rounds to the nearest value: source 0 over 200 with alpha 64 gives (200 * 191 +
      // 127) / 255 = 150, where plain division would give 149. The result is always opaque.
      out |= ((s * a + o * (255u - a) + 127u) / 255u) << sh;
    }
    d = out;
  }
};

// Fonts: one per (pixel size, bold, serif), opened once through fontconfig.
struct FontKey {
  int px;
  bool bold, serif;
  bool operator<(const FontKey& o) const {
    return std::tie(px, bold, serif) < std::tie(o.px, o.bold, o.serif);
  }
};

// The fonts opened so far; closed, with the libraries, at program exit.
struct FontCache {
  std::map<FontKey, TTF_Font*> fonts;
  bool ttf_ok = false;
  FontCache() { ttf_ok = TTF_WasInit() || TTF_Init() == 0; }
  ~FontCache() {
    // Fonts have to be closed while SDL_ttf is still running, so this comes before TTF_Quit.
    for (auto& [key, font] : fonts)
      if (font) TTF_CloseFont(font);
    if (ttf_ok) TTF_Quit();
    FcFini();
  }
};

TTF_Font* font_at(int px, bool bold, bool serif) {
  static FontCache cache;
  if (!cache.ttf_ok) return nullptr;
  auto& fonts = cache.fonts;
  FontKey k{px, bold, serif};
  auto it = fonts.find(k);
  if (it != fonts.end()) return it->second;
  TTF_Font* font = nullptr;
  std::string file = pf_form_font_file(bold, serif);
  if (!file.empty()) font = TTF_OpenFont(file.c_str(), px);
  if (font) TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
  // A failed open is stored as null too, so a missing font is not looked up again at each draw.
  fonts[k] = font;
  return font;
}

TTF_Font* font_for(const PF_Control& c) { return font_at(c.font_px, c.bold, c.serif); }

// The control's font, or a smaller size of it (down to 7 pixels) when the
// text would not fit into `room` pixels.
constexpr int kSmallestFontPx = 7;

// Steps down one pixel at a time, so a 10 pixel font may give way to 9, 8 and then 7. Text still
// too wide at the smallest size is left for the clip box to cut. Each size tried stays in the font
// cache.
TTF_Font* fitting_font(const PF_Control& c, const std::string& utf8, int room) {
  TTF_Font* font = font_for(c);
  for (int px = c.font_px - 1; font && px >= kSmallestFontPx; --px) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, utf8.c_str(), &w, &h) != 0 || w <= room) break;
    if (TTF_Font* smaller = font_at(px, c.bold, c.serif)) font = smaller;
  }
  return font;
}

// Draws a 1251 text with its top left at (x, y), clipped to the clip box.
void draw_text(Canvas& cv, const PF_Control& c, std::string_view text, int x, int y,
               uint32_t colour, const ItemBox& clip) {
  if (text.empty()) return;
  std::string utf8 = cp1251::to_utf8(text);
  TTF_Font* font = fitting_font(c, utf8, clip.left + clip.width - x);
  if (!font) return;
  SDL_Color fg{uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255};
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, utf8.c_str(), fg);
  if (!s) return;
  // A fixed ARGB layout puts the alpha in the top byte of each pixel, where the loop below reads
  // it.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!argb) return;
  SDL_LockSurface(argb);
  for (int sy = 0; sy < argb->h; ++sy) {
    // Rows are found by pitch, in bytes, since a surface may pad its rows beyond the visible
    // width.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                        std::ptrdiff_t(sy) * argb->pitch);
    for (int sx = 0; sx < argb->w; ++sx) {
      int dx = x + sx, dy = y + sy;
      if (!inside(dx, dy, clip.left, clip.top, clip.width, clip.height)) continue;
      // Only the glyph's coverage is taken from the surface; the colour comes from the caller.
      cv.blend(dx, dy, colour & 0xFFFFFF, uint8_t(row[sx] >> 24));
    }
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
}

// Without a font the nominal pixel size stands in, so boxes and focus marks keep a sensible
// height.
int line_height(const PF_Control& c) {
  TTF_Font* font = font_for(c);
  return font ? TTF_FontHeight(font) : c.font_px;
}

uint32_t text_colour(const PF_Control& c) { return c.enabled ? PF_FORM_TEXT : PF_FORM_GRAYTEXT; }

ItemBox box_of(const PF_Control& c) { return {c.left, c.top, c.width, c.height}; }

void draw_radio_group(Canvas& cv, const PF_Control& c, bool focused) {
  int mid = c.top + kTextMetricHeight / 2;
  // Two frames one pixel apart, dark then light, look like an etched groove. The top edge runs
  // through the middle of the caption line.
  cv.frame(c.left, mid, c.width - 1, c.top + c.height - mid - 1, kShadow, kShadow);
  cv.frame(c.left + 1, mid + 1, c.width - 1, c.top + c.height - mid - 1, kHighlight, kHighlight);
  int tw = pf_form_text_width(c, c.caption);
  // Clears the groove behind the caption, so it has to come after the frames and before the text.
  cv.fill(c.left + 6, c.top, tw + 4, kTextMetricHeight, PF_FORM_FACE);
  draw_text(cv, c, c.caption, c.left + 8, c.top, text_colour(c), box_of(c));
  int lh = line_height(c);
  for (int i = 0; i < int(c.items.size()); ++i) {
    ItemBox b = radio_item_box(c, i);
    int cx = b.left + 6, cy = b.top + b.height / 2;
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx) {
        // Squared distance from the centre picks the part: up to 20 the disc, up to 34 the ring,
        // beyond that nothing. Offset (-4, -3) gives 25 with a negative sum, so shadow; (4, 3)
        // gives 25 and light. The selected item's dot, up to 5, is put last to cover the disc.
        int d2 = dx * dx + dy * dy;
        if (d2 <= 20) cv.put(cx + dx, cy + dy, c.enabled ? PF_FORM_WINDOW : PF_FORM_FACE);
        else if (d2 <= 34) cv.put(cx + dx, cy + dy, (dx + dy < 0) ? kShadow : kLight);
        if (i == c.item_index && d2 <= 5) cv.put(cx + dx, cy + dy, text_colour(c));
      }
    draw_text(cv, c, c.items[std::size_t(i)], b.left + 16, cy - lh / 2, text_colour(c), b);
    // The focus mark goes around the selected item only, so a focused group without a selection
    // shows none.
    if (focused && i == c.item_index)
      cv.dotted(b.left + 14, cy - lh / 2, pf_form_text_width(c, c.items[std::size_t(i)]) + 4, lh);
  }
}

void draw_check_box(Canvas& cv, const PF_Control& c, bool focused) {
  int bx = c.left, by = c.top + (c.height - 13) / 2;
  cv.fill(bx, by, 13, 13, c.enabled ? PF_FORM_WINDOW : PF_FORM_FACE);
  cv.frame(bx, by, 13, 13, kShadow, kHighlight);
  cv.frame(bx + 1, by + 1, 11, 11, kDarkShadow, kLight);
  if (c.checked)
    for (int k = 0; k < 7; ++k) {  // the tick: down to the right, then up
      // For k from 0 to 6 the tick starts 5, 6, 7, 6, 5, 4 and 3 pixels below the box's top, and
      // each column is 3 pixels high.
      int x = bx + 3 + k, y = by + (k < 2 ? 5 + k : 9 - k);
      for (int t = 0; t < 3; ++t) cv.put(x, y + t, text_colour(c));
    }
  int lh = line_height(c);
  int ty = c.top + (c.height - lh) / 2;
  draw_text(cv, c, c.caption, c.left + 17, ty, text_colour(c), box_of(c));
  if (focused)
    cv.dotted(c.left + 15, ty, std::min(pf_form_text_width(c, c.caption) + 4, c.width - 15), lh);
}

void draw_edit(Canvas& cv, const PF_Control& c, bool focused) {
  cv.fill(c.left, c.top, c.width, c.height, c.enabled ? PF_FORM_WINDOW : PF_FORM_FACE);
  cv.frame(c.left, c.top, c.width, c.height, kShadow, kHighlight);
  cv.frame(c.left + 1, c.top + 1, c.width - 2, c.height - 2, kDarkShadow, kLight);
  // The area inside the two-pixel border; text is clipped to it and cannot paint over the frame.
  ItemBox inner{c.left + 2, c.top + 2, c.width - 4, c.height - 4};
  int lh = line_height(c);
  int ty = c.top + (c.height - lh) / 2;
  draw_text(cv, c, c.text, c.left + 4, ty, text_colour(c), inner);
  if (focused) {
    // The caret stands after the measured width of the text before it; clamping keeps the
    // substring within the text.
    int cx = c.left + 4 + pf_form_text_width(c, std::string_view(c.text).substr(
                                                    0, std::size_t(std::clamp(c.caret, 0, int(c.text.size())))));
    // A caret that would fall on the right border or beyond it is not drawn.
    if (cx < c.left + c.width - 2) cv.vline(cx, ty + 1, ty + lh - 2, PF_FORM_TEXT);
  }
}

void draw_button(Canvas& cv, const PF_Control& c, bool focused) {
  cv.fill(c.left, c.top, c.width, c.height, PF_FORM_FACE);
  int l = c.left, t = c.top, w = c.width, h = c.height;
  if (focused) {
    cv.frame(l, t, w, h, PF_FORM_TEXT, PF_FORM_TEXT);
    // The outline takes the outermost pixel, so the bevel moves in by one on each side and the
    // button keeps its size.
    ++l, ++t, w -= 2, h -= 2;
  }
  cv.frame(l, t, w, h, kHighlight, kDarkShadow);
  cv.frame(l + 1, t + 1, w - 2, h - 2, kLight, kShadow);
  int tw = pf_form_text_width(c, c.caption), lh = line_height(c);
  draw_text(cv, c, c.caption, c.left + (c.width - tw) / 2, c.top + (c.height - lh) / 2,
            text_colour(c), box_of(c));
  if (focused) cv.dotted(l + 3, t + 3, w - 6, h - 6);
}

void draw_label(Canvas& cv, const PF_Control& c) {
  int tw = pf_form_text_width(c, c.caption);
  int x = c.align == PF_Align::Left     ? c.left
          : c.align == PF_Align::Center ? c.left + (c.width - tw) / 2
                                        : c.left + c.width - tw;
  draw_text(cv, c, c.caption, x, c.top, text_colour(c), box_of(c));
}

}  // namespace

std::string pf_form_font_file(bool bold, bool serif) {
  static std::map<int, std::string> cache;
  // Bold is bit 0 and serif bit 1, giving four possible keys. An empty result is cached as well,
  // so fontconfig is asked once per combination.
  int key = (bold ? 1 : 0) | (serif ? 2 : 0);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::string name = std::string(serif ? "DejaVu Serif" : "DejaVu Sans") + (bold ? ":bold" : "");
  std::string file = pf_font_file(name.c_str());
  cache[key] = file;
  return file;
}

// Measures at the control's full font size. Without a font, or when measuring fails, the width is
// 0 and the callers go on with their layout.
int pf_form_text_width(const PF_Control& c, std::string_view text1251) {
  TTF_Font* font = font_for(c);
  if (!font || text1251.empty()) return 0;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font, cp1251::to_utf8(text1251).c_str(), &w, &h) != 0) return 0;
  return w;
}

// Repaints the whole form from its state, in index order. The result is false when a visible
// control has no font; its shapes are still painted, only the text is absent.
bool pf_form_render(const PF_Form& f, PF_Pixels& out) {
  // Negative sizes become 0, which gives an empty buffer instead of a huge unsigned count.
  out.width = std::max(0, f.width);
  out.height = std::max(0, f.height);
  out.px.assign(std::size_t(out.width) * std::size_t(out.height), PF_FORM_FACE);
  Canvas cv{out};
  bool have_font = true;
  for (int i = 0; i < int(f.controls.size()); ++i) {
    const PF_Control& c = f.controls[std::size_t(i)];
    if (!c.visible) continue;
    if (!font_for(c)) have_font = false;
    bool focused = i == f.focus;
    switch (c.kind) {
      case PF_ControlKind::RadioGroup: draw_radio_group(cv, c, focused); break;
      case PF_ControlKind::CheckBox: draw_check_box(cv, c, focused); break;
      case PF_ControlKind::Edit: draw_edit(cv, c, focused); break;
      case PF_ControlKind::Button: draw_button(cv, c, focused); break;
      case PF_ControlKind::Label: draw_label(cv, c); break;
    }
  }
  return have_font;
}
