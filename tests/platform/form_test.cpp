// The form layer: focus, keys, typing, clicks and the look, without a display.
#include "platform/form.h"

#include <gtest/gtest.h>

#include "platform/cp1251.h"

namespace {

struct Fixture {
  PF_Form f;
  int radio, check, edit, button, label, hidden;
  int clicks = 0, changes = 0, radio_changes = 0;
  Fixture() {
    f.width = 200;
    f.height = 150;
    PF_Control r;
    r.kind = PF_ControlKind::RadioGroup;
    r.caption = "Group";
    r.items = {"one", "two", "three"};
    r.left = 0, r.top = 0, r.width = 90, r.height = 73;
    r.item_index = 1;
    r.tab_order = 2;
    r.on_change = [this] { ++radio_changes; };
    radio = pf_form_add(f, r);
    PF_Control c;
    c.kind = PF_ControlKind::CheckBox;
    c.caption = "Check";
    c.left = 100, c.top = 0, c.width = 90, c.height = 17;
    c.tab_order = 0;
    c.on_click = [this] { ++clicks; };
    check = pf_form_add(f, c);
    PF_Control e;
    e.kind = PF_ControlKind::Edit;
    e.left = 100, e.top = 30, e.width = 90, e.height = 21;
    e.max_length = 5;
    e.tab_order = 1;
    e.on_change = [this] { ++changes; };
    edit = pf_form_add(f, e);
    PF_Control b;
    b.kind = PF_ControlKind::Button;
    b.caption = "Go";
    b.left = 100, b.top = 60, b.width = 90, b.height = 17;
    b.tab_order = 3;
    b.on_click = [this] { clicks += 100; };
    button = pf_form_add(f, b);
    PF_Control l;
    l.kind = PF_ControlKind::Label;
    l.caption = "Label";
    l.left = 0, l.top = 100, l.width = 90, l.height = 17;
    label = pf_form_add(f, l);
    PF_Control h = c;
    h.name = "hidden";
    h.visible = false;
    h.tab_order = 4;
    h.on_click = nullptr;
    hidden = pf_form_add(f, h);
  }
  PF_Control& at(int i) { return f.controls[std::size_t(i)]; }
};

TEST(Form, TabWalksTheTabOrderSkippingWhatCannotFocus) {
  Fixture x;
  pf_form_focus_first(x.f);
  EXPECT_EQ(x.f.focus, x.check);
  int forward[] = {x.edit, x.radio, x.button, x.check};  // the hidden box and the label never
  for (int want : forward) {
    pf_form_key_down(x.f, PF_VK_TAB, false);
    EXPECT_EQ(x.f.focus, want);
  }
  pf_form_key_down(x.f, PF_VK_TAB, true);
  EXPECT_EQ(x.f.focus, x.button);
  x.at(x.radio).enabled = false;
  pf_form_key_down(x.f, PF_VK_TAB, true);
  EXPECT_EQ(x.f.focus, x.edit);
  pf_form_set_focus(x.f, x.label);  // not a tab stop: the focus stays
  EXPECT_EQ(x.f.focus, x.edit);
}

TEST(Form, KeysActOnTheFocusedControl) {
  Fixture x;
  pf_form_set_focus(x.f, x.check);
  EXPECT_TRUE(pf_form_key_down(x.f, PF_VK_SPACE, false));
  EXPECT_TRUE(x.at(x.check).checked);
  EXPECT_EQ(x.clicks, 1);
  EXPECT_FALSE(pf_form_key_down(x.f, PF_VK_RETURN, false));

  pf_form_set_focus(x.f, x.radio);
  pf_form_key_down(x.f, PF_VK_DOWN, false);
  EXPECT_EQ(x.at(x.radio).item_index, 2);
  pf_form_key_down(x.f, PF_VK_DOWN, false);  // wraps
  EXPECT_EQ(x.at(x.radio).item_index, 0);
  pf_form_key_down(x.f, PF_VK_UP, false);
  EXPECT_EQ(x.at(x.radio).item_index, 2);
  EXPECT_EQ(x.radio_changes, 3);

  pf_form_set_focus(x.f, x.button);
  pf_form_key_down(x.f, PF_VK_RETURN, false);
  pf_form_key_down(x.f, PF_VK_SPACE, false);
  EXPECT_EQ(x.clicks, 201);
}

TEST(Form, TypingMapsTo1251AndStopsAtTheLimit) {
  Fixture x;
  pf_form_set_focus(x.f, x.edit);
  pf_form_text_input(x.f, "Дра");
  EXPECT_EQ(x.at(x.edit).text, "Дра"_cp1251.c_str());
  pf_form_text_input(x.f, "\t☃k");  // a control character and one without a 1251 byte are dropped
  EXPECT_EQ(x.at(x.edit).text, "Драk"_cp1251.c_str());
  pf_form_text_input(x.f, "он!");  // five characters at most
  EXPECT_EQ(x.at(x.edit).text, "Драkо"_cp1251.c_str());
  EXPECT_EQ(x.at(x.edit).text.size(), 5u);
  int changes = x.changes;
  pf_form_text_input(x.f, "z");  // full: nothing happens
  EXPECT_EQ(x.changes, changes);

  // Editing keys.
  pf_form_key_down(x.f, PF_VK_HOME, false);
  pf_form_key_down(x.f, PF_VK_DELETE, false);
  EXPECT_EQ(x.at(x.edit).text.size(), 4u);
  pf_form_key_down(x.f, PF_VK_END, false);
  pf_form_key_down(x.f, PF_VK_BACK, false);
  pf_form_key_down(x.f, PF_VK_LEFT, false);
  pf_form_text_input(x.f, "Q");
  EXPECT_EQ(x.at(x.edit).text, "\xF0\xE0Qk");

  // The program may set a longer text; typing then adds nothing.
  pf_edit_set_text(x.f, x.edit, "abcdefgh");
  pf_form_text_input(x.f, "z");
  EXPECT_EQ(x.at(x.edit).text, "abcdefgh");

  // Text input goes nowhere when no edit has the focus.
  pf_form_set_focus(x.f, x.check);
  pf_form_text_input(x.f, "z");
  EXPECT_EQ(x.at(x.edit).text, "abcdefgh");
}

TEST(Form, HandlersRunOnlyOnChange) {
  Fixture x;
  pf_check_set(x.f, x.check, false);
  EXPECT_EQ(x.clicks, 0);
  pf_check_set(x.f, x.check, true);
  pf_check_set(x.f, x.check, true);
  EXPECT_EQ(x.clicks, 1);
  pf_edit_set_text(x.f, x.edit, "");
  EXPECT_EQ(x.changes, 0);
  pf_edit_set_text(x.f, x.edit, "a");
  EXPECT_EQ(x.changes, 1);
  // A disabled control ignores clicks.
  x.at(x.check).enabled = false;
  pf_control_click(x.f, x.check);
  EXPECT_TRUE(x.at(x.check).checked);
}

TEST(Form, MouseClicksHitTheRightControl) {
  Fixture x;
  pf_form_mouse_down(x.f, 105, 8);  // the check box
  EXPECT_TRUE(x.at(x.check).checked);
  EXPECT_EQ(x.f.focus, x.check);
  // The third radio item: items share the room under the caption line.
  pf_form_mouse_down(x.f, 20, 60);
  EXPECT_EQ(x.at(x.radio).item_index, 2);
  EXPECT_EQ(x.f.focus, x.radio);
  pf_form_mouse_down(x.f, 20, 20);
  EXPECT_EQ(x.at(x.radio).item_index, 0);
  pf_form_mouse_down(x.f, 150, 65);
  EXPECT_EQ(x.clicks, 101);
  pf_form_mouse_down(x.f, 150, 40);
  EXPECT_EQ(x.f.focus, x.edit);
  pf_form_mouse_down(x.f, 10, 105);  // a label takes nothing
  EXPECT_EQ(x.f.focus, x.edit);
}

TEST(Form, RendersIntoAPixelBuffer) {
  Fixture x;
  ASSERT_FALSE(pf_form_font_file(false, false).empty()) << "fontconfig found no font";
  PF_Pixels px;
  pf_form_set_focus(x.f, x.edit);
  pf_edit_set_text(x.f, x.edit, "Wm");
  ASSERT_TRUE(pf_form_render(x.f, px));
  ASSERT_EQ(px.width, 200);
  ASSERT_EQ(px.height, 150);
  EXPECT_EQ(px.at(195, 145), PF_FORM_FACE);  // the empty form
  EXPECT_EQ(px.at(185, 33), PF_FORM_WINDOW);  // inside the edit, right of its text
  // The edit's text is dark ink on white.
  int dark = 0;
  for (int y = 32; y < 49; ++y)
    for (int x0 = 103; x0 < 125; ++x0)
      if ((px.at(x0, y) & 0xFF) < 0x60) ++dark;
  EXPECT_GT(dark, 10);
  // A ticked box has ink inside it; an unticked one none.
  auto ink = [&](int l, int t) {
    int n = 0;
    for (int y = t + 2; y < t + 11; ++y)
      for (int x0 = l + 2; x0 < l + 11; ++x0)
        if (px.at(x0, y) == PF_FORM_TEXT) ++n;
    return n;
  };
  EXPECT_EQ(ink(100, 2), 0);
  pf_check_set(x.f, x.check, true);
  pf_form_render(x.f, px);
  EXPECT_GT(ink(100, 2), 10);
  // Hidden controls are not drawn: the hidden box sits on the visible one's place.
  x.at(x.check).visible = false;
  pf_form_render(x.f, px);
  EXPECT_EQ(px.at(106, 8), PF_FORM_FACE);
  EXPECT_GT(pf_form_text_width(x.at(x.label), "Label"), 10);
}

}  // namespace
