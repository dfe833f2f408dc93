/*
 * Holds the help pages and draws one at a time. Each page is a list of strings whose first
 * character picks the style, so storing a line needs no parsing and draw_line decides its look at
 * drawing time. The store starts with the built-in page and grows at its end: a page is added
 * first, then its lines and background go to whichever page is last. Drawing passes a y coordinate
 * from line to line, so each line starts where the one before it ended.
 */
#include "game/help_pages.h"

#include <new>

#include "game/frontend.h"
#include "game/screen_text.h"
#include "platform/cp1251.h"

int32_t M_HelpPageIndex = 0;

namespace {

constexpr auto kPage0Heading = "!Игра основана на исторических фактах"_cp1251;
// The leading '#' makes the whole story a single paragraph line. The "\n" breaks inside it stay in
// that one string and reach ST_DrawText together, so they do not start new lines with format codes
// of their own.
constexpr auto kPage0Story = "#"
    "Давным-давно, когда на земле ещё не было ни дорог, ни городов, ни даже "
    "порядочных кабаков, в долине Громвале жили драконы. Жили они не то "
    "чтобы дружно, но и без особой вражды: каждый сидел на своей горе, "
    "стерёг свою кучу золота и раз в сто лет спускался в долину, чтобы "
    "съесть корову и поругаться с соседом.\n"
    "Всё изменилось в тот год, когда с неба упал Камень. Летописи говорят, "
    "что он светился, как тысяча костров, гудел, как растревоженный улей, и "
    "пах палёной шерстью. Упал он ровно посередине долины, и трава вокруг "
    "него за одну ночь стала красной. Драконы слетелись посмотреть на "
    "диковину, и каждый сразу понял две вещи: во-первых, Камень принадлежит "
    "ему, а во-вторых, все остальные думают точно так же.\n"
    "Первым заговорил старый Горыныч, у которого было три головы и, "
    "соответственно, три мнения. Первая голова предложила поделить Камень "
    "поровну, вторая - бросить жребий, а третья, самая злая, просто плюнула "
    "огнём в ближайшего соседа. Сосед, молодой и горячий Змей Тугарин, в "
    "долгу не остался. Через минуту над долиной висел такой дым, что солнце "
    "спряталось на три дня.\n"
    "С тех пор и идёт война Громвале. Драконы бьются днём и ночью, в дождь "
    "и в снег, на земле и в воздухе. Они сжигают леса, выжигают поля, "
    "распугивают крестьян и гоняют по кустам мелких бесов, которые тоже не "
    "прочь урвать кусочек Камня. Летописцы сбились со счёта, сколько было "
    "битв, и давно перестали записывать, кто победил: на следующий день всё "
    "равно начиналось сначала.\n"
    "Учёные мужи спорят, что такое этот Камень. Одни считают, что это яйцо "
    "небесного дракона, и когда оно проклюнется, всем придётся худо. Другие "
    "уверяют, что это просто очень большая головешка, упавшая из печи "
    "небесного кузнеца. Третьи, самые осторожные, ничего не считают и "
    "держатся от долины подальше. Сами драконы ни с кем не спорят: им "
    "некогда, они воюют.\n"
    "Говорят, что тот, кто продержится на поле дольше всех и сожжёт больше "
    "всех соперников, получит Камень навсегда, а вместе с ним власть над "
    "всей долиной, над горами вокруг неё и над облаками над горами. Правда "
    "это или нет, не знает никто, но проверить хочет каждый. Поэтому каждую "
    "весну на поле выходят новые бойцы: молодые, глупые и полные огня.\n"
    "Когда-то в долину пытались прийти и люди. Князь Ольгерд привёл с собой "
    "дружину в блестящих доспехах, сорок возов провианта и трёх придворных "
    "поэтов, чтобы воспеть грядущую победу. Драконы приняли гостей радушно: "
    "доспехи оказались отличными сковородками, провиант - приятной "
    "закуской, а поэты сбежали так быстро, что сочинили только первую "
    "строчку. С тех пор люди приходят в Громвале лишь поглазеть издалека, с "
    "вершины соседнего холма, и делают ставки на то, чей хвост первым "
    "задымится. Говорят, самые удачливые из них разбогатели, а самые "
    "неудачливые - подошли слишком близко.\n"
    "Теперь и ты можешь стать одним из них. Выбери себе дракона, расправь "
    "крылья, набери в грудь побольше воздуха и вылетай на поле. Помни: "
    "огненный шар летит прямо, соперник - куда захочет, а камни не горят. "
    "Береги хвост, следи за спиной и не подпускай бесов слишком близко: они "
    "мелкие, но кусаются больно.\n"
    "Всё, что написано выше, - чистая правда, проверенная многими "
    "поколениями драконов. Те немногие, кто в ней сомневался, до наших "
    "дней, к сожалению, не дожили. А остальные просто не любят, когда их "
    "переспрашивают, и отвечают на лишние вопросы одним-единственным "
    "способом - огнём."_cp1251;
// Only the first character, '>', is taken as the format code. The later '!' marks are passed on as
// part of the text.
constexpr auto kPage0Warning1 =
    ">МАЛОЛЕТНИХ ДЕТЕЙ, ПСИХИЧЕСКИ НЕУСТОЙЧИВЫХ ГРАЖДАН И !ОСОБЕННО! ДРАКОНОФИЛОВ - ПРОСЬБА "
    "НЕ БЕСПОКОИТЬСЯ!"_cp1251;
constexpr auto kPage0Warning2 =
    ">Это игра про КРОВЬ, СМЕРТЬ и НАСИЛИЕ НЕГУМАНОИДНЫХ СУЩЕСТВ ДРУГ НАД ДРУГОМ!\n"_cp1251;

// Page 0, as the program starts with it.
std::vector<M_HelpPage> first_page() {
  M_HelpPage page;
  // The order here is the order on screen, from top to bottom. Each view is copied into a
  // std::string because a page owns its lines.
  page.lines = {std::string(kPage0Heading.view()), std::string(kPage0Story.view()),
                std::string(kPage0Warning1.view()), std::string(kPage0Warning2.view())};
  std::vector<M_HelpPage> pages;
  pages.push_back(std::move(page));
  return pages;
}

G_FontStyle heading_style() {
  G_FontStyle s = ST_Style(0, 255, 0);
  ST_SetShadow(s, 0, 80, 0, 255, 2, 2);
  s.slant = 4;
  s.scale_x = 1.5f;
  s.scale_y = 1.2f;
  return s;
}

G_FontStyle warning_style() {
  G_FontStyle s = ST_Style(255, 0, 0);
  ST_SetShadow(s, 55, 55, 55, 128, 2, 0);
  s.scale_x = 1.2f;
  s.scale_y = 1.0f;
  return s;
}

// Starts from the warning style and so keeps its shadow. Only the first three colour values, now
// white, and the scale are replaced, so a change to the warning shadow also changes paragraphs.
G_FontStyle paragraph_style() {
  G_FontStyle s = warning_style();
  s.colour[0] = s.colour[1] = s.colour[2] = 255;
  s.scale_x = s.scale_y = 0.9f;
  return s;
}

int32_t draw_centred(int32_t y, const char* text, const G_FontStyle& style) {
  const int32_t w = ST_Width(text, style);
  // Half the measured width is taken off the middle, 512: a text 300 wide starts at x = 362. A
  // text wider than 1024 gets a negative x, for example -38 for a width of 1100.
  return ST_DrawText(512 - (w >> 1), y, 1024, text, style, 0);
}

// One line by its format code; returns the y of the next line.
int32_t draw_line(int32_t y, const std::string& line) {
  // Built once, on the first line drawn, and reused for later lines and frames.
  static const G_FontStyle heading = heading_style(), warning = warning_style(),
                           paragraph = paragraph_style();
  // An empty line has no format code to skip, so rest becomes an empty string and the switch gets
  // 0, which matches no case. The line then takes the fallback at the end.
  const char* rest = line.empty() ? "" : line.c_str() + 1;
  switch (line.empty() ? 0 : line[0]) {
    case HP_HEADING: return draw_centred(y, rest, heading) + 24;
    case HP_PARAGRAPH: return ST_DrawText(16, y, 992, rest, paragraph, 16) + 8;
    case HP_PLAIN: return ST_DrawText(16, y, 992, rest, G_DEFAULT_TEXT_STYLE, 0) + 8;
    case HP_WARNING: return draw_centred(y, rest, warning) + 2;
  }
  // A line without a known code is drawn whole, first character included, because that character
  // is text here. This is why it passes line.c_str() and not rest.
  return ST_DrawText(16, y, 992, line.c_str(), G_DEFAULT_TEXT_STYLE, 32) + 8;
}

}  // namespace

// Built at program start from constants in this file, so there is at least one page before any
// script adds more.
std::vector<M_HelpPage> M_HelpPages = first_page();

bool M_AddHelpPage() {
  // The new page becomes the target of M_AddHelpLine and M_SetHelpBackground. Without this call
  // first, right after a reset, their changes would land on page 0.
  M_HelpPages.emplace_back();
  return true;
}

bool M_AddHelpLine(const char* text) {
  try {
    // The text is copied, so the caller may reuse its buffer; it must not be null. If memory runs
    // out, the page keeps the lines it had and the caller gets false.
    M_HelpPages.back().lines.emplace_back(text);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void M_SetHelpBackground(uint32_t picture) { M_HelpPages.back().background = picture; }

// Drops the added pages and also undoes lines or a background put on page 0, since that page is
// built afresh. M_HelpPageIndex keeps its value.
void M_ResetHelpPages() { M_HelpPages = first_page(); }

void M_DrawHelpPage(int32_t page) {
  // An index outside the store draws nothing, so a stale page number cannot read past the end of
  // the vector.
  if (page < 0 || page >= int32_t(M_HelpPages.size())) return;
  const M_HelpPage& p = M_HelpPages[size_t(page)];
  ST_DrawPictureCentred(ST_Picture(p.background));
  // Page 0 is tested first, so when it is also the last page the logo is drawn once, at the top.
  if (page == 0) {
    M_DrawLogo(512, 96);
  } else if (page == int32_t(M_HelpPages.size()) - 1) {
    M_DrawLogo(512, 384);
  }
  // Page 0 starts its text at 200 to leave room for the logo placed at y 96; other pages start
  // near the top edge.
  int32_t y = page == 0 ? 200 : 16;
  for (const std::string& line : p.lines) y = draw_line(y, line);
  M_DrawNavHints(750, page != 0, 384);
}

int32_t M_DoHelp(int32_t page) {
  // Keys are read even when the page number is out of range and nothing was drawn.
  M_DrawHelpPage(page);
  return ST_PageKeys();
}
