// The sample game's pictures: the font bitmap rendered from a system font,
// the loading picture, the four credits pictures, the palettes and the
// paletted textures. Everything is drawn by code, the same bytes every run.
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/picture.h"
#include "engine/texture.h"
#include "gen/generator.h"
#include "gen/media_font.h"
#include "platform/cp1251.h"

namespace {

// ------------------------------------------------------------ RGB canvas

struct Colour {
  // Signed and wider than a byte, because blending and gradients take differences that can be
  // negative. Canvas colours run 0 to 255, ramp colours 0 to 63.
  int r, g, b;
};

// Pixels lie row by row from the top, three bytes each, and start black. The shapes draw through
// blend, so they may reach past the edges.
struct Canvas {
  G_SharedPicture pic;
  Canvas(int w, int h) {
    pic.width = w;
    pic.height = h;
    pic.pixels.assign(std::size_t(w) * h * 3, 0);
  }
  // Moves a pixel towards c by the share a: 100 towards 200 at 0.25 gives 125. Points outside the
  // canvas and shares of 0 or less do nothing, and shares above 1 count as 1, so callers need no
  // clipping of their own.
  void blend(int x, int y, Colour c, float a) {
    if (x < 0 || y < 0 || x >= pic.width || y >= pic.height || a <= 0) return;
    a = std::min(a, 1.0f);
    std::uint8_t* p = &pic.pixels[(std::size_t(y) * pic.width + x) * 3];
    const int v[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(std::lround(p[k] + (v[k] - p[k]) * a));
  }
  void gradient(Colour top, Colour bottom) {
    for (int y = 0; y < pic.height; ++y) {
      // Dividing by height - 1 makes the last row exactly the bottom colour; the max keeps a
      // canvas of one row from dividing by zero.
      const float t = float(y) / float(std::max(1, pic.height - 1));
      const Colour c{int(top.r + (bottom.r - top.r) * t), int(top.g + (bottom.g - top.g) * t),
                     int(top.b + (bottom.b - top.b) * t)};
      for (int x = 0; x < pic.width; ++x) blend(x, y, c, 1);
    }
  }
  // A disc with a soft one-pixel edge.
  void disc(float cx, float cy, float radius, Colour c, float alpha = 1) {
    for (int y = int(cy - radius - 1); y <= int(cy + radius + 1); ++y)
      for (int x = int(cx - radius - 1); x <= int(cx + radius + 1); ++x) {
        // Measured from the pixel's centre. Coverage is 1 up to radius - 0.5, one half at the
        // radius and 0 from radius + 0.5, hence the extra pixel in the loop bounds.
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        blend(x, y, c, alpha * std::clamp(radius - d + 0.5f, 0.0f, 1.0f));
      }
  }
  // UTF-8 text with its top-left corner at (x, y), or centred on x.
  void text(TTF_Font* font, const char* utf8, int x, int y, Colour c, bool centred = false) {
    // Rendered in white because just the alpha is read back, as the coverage with which c is
    // blended in.
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, utf8, SDL_Color{255, 255, 255, 255});
    if (!s) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
    // In this format alpha is the top byte of each 32-bit pixel, which the shift by 24 below
    // relies on.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) throw std::runtime_error("cannot convert a text surface");
    if (centred) x -= argb->w / 2;
    for (int yy = 0; yy < argb->h; ++yy) {
      // Rows are found by pitch, in bytes, since a surface may pad them beyond its width.
      const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                               std::size_t(yy) * argb->pitch);
      for (int xx = 0; xx < argb->w; ++xx) blend(x + xx, y + yy, c, float(row[xx] >> 24) / 255.0f);
    }
    SDL_FreeSurface(argb);
  }
};

void write_jpeg(const SampleContext& ctx, const char* name, const Canvas& c) {
  std::vector<std::uint8_t> bytes;
  if (!G_EncodeJpeg(c.pic, G_JPEG_QUALITY, bytes)) throw std::runtime_error(std::string("cannot encode ") + name);
  sample_write_file(ctx.out / name, std::string(bytes.begin(), bytes.end()));
}

// A small deterministic noise source.
struct Noise {
  // The whole sequence follows from the seed, so one more or one fewer draw changes everything
  // drawn later from the same source.
  std::uint32_t state;
  explicit Noise(std::uint32_t seed) : state(seed) {}
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped.
    return state >> 8;
  }
  // Gives 0 to n - 1; n must be above 0, as it is the divisor.
  int below(int n) { return int(next() % std::uint32_t(n)); }
};

// ------------------------------------------------------------ font bitmap

constexpr int kCell = 16;

// Glyphs of every printable code of code page 1251, white on black: the
// font texture's alpha is the bitmap's value.
void make_font(const SampleContext& ctx) {
  SampleFont font("DejaVu Sans:bold", 11);
  std::vector<std::uint8_t> values(256 * 256, 0);
  const int height = TTF_FontHeight(font.get());
  // Centres the line height in the cell; a font taller than 16 starts at the cell's top and is cut
  // off below.
  const int dy = std::max(0, (kCell - height) / 2);
  for (int code = 33; code < 256; ++code) {
    const char32_t cp = cp1251::to_code_point(std::uint8_t(code));
    // Codes without a visible glyph (unmapped, delete, no-break space, soft hyphen) or missing
    // from the font leave their cell black, which means fully transparent.
    if (cp == 0 || cp == 0x7F || cp == 0xA0 || cp == 0xAD || !TTF_GlyphIsProvided32(font.get(), cp)) continue;
    SDL_Surface* s = TTF_RenderGlyph32_Blended(font.get(), cp, SDL_Color{255, 255, 255, 255});
    if (!s) continue;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) continue;
    // The code's low four bits give the column and the high four the row: code 65 goes to column
    // 1, row 4, at pixel (16, 64).
    const int cx = (code % 16) * kCell, cy = (code / 16) * kCell;
    // Clipped to the cell so that a large glyph cannot spill into its neighbours; column 15 stays
    // blank as a gap between characters.
    for (int y = 0; y < argb->h && dy + y < kCell; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                               std::size_t(y) * argb->pitch);
      for (int x = 0; x < argb->w && x < kCell - 1; ++x)
        values[std::size_t(cy + dy + y) * 256 + cx + x] = std::uint8_t(row[x] >> 24);
    }
    SDL_FreeSurface(argb);
  }
  G_RGB grey[256];
  // An identity palette: index and grey level are the same number, so the coverage can be stored
  // directly as the index.
  for (int i = 0; i < 256; ++i) grey[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
  const std::vector<std::uint8_t> bmp = G_EncodeBmp8(256, 256, values, grey, false);
  sample_write_file(ctx.out / "graf" / "font.bmp", std::string(bmp.begin(), bmp.end()));
}

// ------------------------------------------------------------ fixed pictures

void make_loading(const SampleContext& ctx) {
  Canvas c(1024, 768);
  c.gradient({10, 14, 40}, {2, 2, 6});
  // Two ranges of hills against the night sky.
  for (int x = 0; x < 1024; ++x) {
    // The far crest stays between 462 and 578 and the near one between 568 and 652. The near range
    // is filled second, so it covers the far one where they overlap.
    const float far = 520 + 40 * std::sin(x * 0.011f) + 18 * std::sin(x * 0.037f + 1.3f);
    const float near = 610 + 30 * std::sin(x * 0.007f + 2.0f) + 12 * std::sin(x * 0.051f);
    for (int y = int(far); y < 768; ++y) c.blend(x, y, {24, 22, 48}, 1);
    for (int y = int(near); y < 768; ++y) c.blend(x, y, {12, 10, 20}, 1);
  }
  Noise n(7);
  // Centres reach down to 459 and radii up to 1.32, so the stars end above the highest possible
  // crest at 462 although they are drawn after the hills.
  for (int i = 0; i < 220; ++i) c.disc(float(n.below(1024)), float(n.below(460)), 0.6f + n.below(10) * 0.08f, {230, 230, 255}, 0.8f);
  c.disc(820, 140, 46, {235, 225, 190});
  // A disc in the sky's top colour, shifted right and up, hides most of the moon and leaves a
  // crescent at its lower left.
  c.disc(838, 128, 44, {10, 14, 40}, 0.92f);
  SampleFont title("DejaVu Serif:bold", 72), sub("DejaVu Sans", 22);
  c.text(title.get(), "Gromvale War", 512, 640, {200, 60, 30}, true);
  c.text(sub.get(), "Загрузка…", 512, 730, {170, 170, 190}, true);
  write_jpeg(ctx, "graf/loading.jpg", c);
}

// One credits portrait: 72 x 96, a bust on a coloured ground with an initial.
void make_portrait(const SampleContext& ctx, const char* name, const char* initial, Colour ground, Colour body) {
  Canvas c(72, 96);
  c.gradient(ground, {ground.r / 3, ground.g / 3, ground.b / 3});
  // The shoulders are a disc centred below the 96-row canvas; blend clips it, and just the part
  // from about row 70 down shows.
  c.disc(36, 104, 34, body);
  c.disc(36, 40, 17, {222, 184, 150});
  SampleFont f("DejaVu Sans:bold", 16);
  c.text(f.get(), initial, 6, 2, {255, 255, 255});
  write_jpeg(ctx, (std::string("graf/") + name + ".jpg").c_str(), c);
}

void make_credits(const SampleContext& ctx) {
  make_portrait(ctx, "vosk", "V", {60, 90, 160}, {40, 40, 60});
  make_portrait(ctx, "brell", "B", {150, 60, 50}, {70, 50, 30});
  make_portrait(ctx, "pruna", "P", {60, 140, 70}, {90, 30, 90});
  make_portrait(ctx, "siveh", "S", {170, 140, 40}, {30, 60, 90});
}

// ------------------------------------------------------------ cut-screen pictures

// A full-screen scene of the campaign's cut-screens: a sky dark enough at the
// top for the typed text, two ranges of hills and what the scene adds.
struct Scene {
  // Scenes are filled in by position, so reordering these fields would swap colours in every
  // picture below without a compile error.
  Colour sky_top, sky_bottom, far_hills, near_hills;
  int stars;
};

// The seed sets both the stars and the shape of the hills, so the same scene and seed give the
// same picture.
Canvas scene(const Scene& s, std::uint32_t seed) {
  Canvas c(1024, 768);
  c.gradient(s.sky_top, s.sky_bottom);
  Noise n(seed);
  for (int i = 0; i < s.stars; ++i)
    c.disc(float(n.below(1024)), float(n.below(420)), 0.6f + n.below(8) * 0.1f, {230, 230, 255}, 0.7f);
  // Shifts the sine waves in radians. Seeds that differ by 7 share a skyline: 1 and 8 both give
  // phase 1, and 7 gives 0.
  const float phase = float(seed % 7);
  for (int x = 0; x < 1024; ++x) {
    const float far = 500 + 46 * std::sin(x * 0.009f + phase) + 20 * std::sin(x * 0.031f + 2 * phase);
    const float near = 600 + 34 * std::sin(x * 0.006f + 3 * phase) + 14 * std::sin(x * 0.047f);
    for (int y = int(far); y < 768; ++y) c.blend(x, y, s.far_hills, 1);
    for (int y = int(near); y < 768; ++y) c.blend(x, y, s.near_hills, 1);
  }
  return c;
}

// The fallen stone in the middle of the valley, glowing.
void stone(Canvas& c, float glow) {
  // Fifteen faint discs, 90 down to 6 in radius, pile up towards the middle. At glow 1 a point 63
  // pixels out lies in five of them and takes 1 - 0.92^5, about 34 percent, of the red.
  for (int r = 90; r > 0; r -= 6) c.disc(512, 560, float(r), {255, 60, 20}, glow * 0.08f);
  c.disc(512, 566, 34, {60, 20, 16});
  // Only the lit face follows the glow; the dark body above is drawn at full strength, so a faint
  // stone still has its outline.
  c.disc(504, 556, 22, {200, 50, 20}, glow);
}

// Each picture has its own seed, so its sky and hills can change without touching the others.
// Additions are blended over the finished scene, and the order of calls decides what lies in
// front.
void make_cut_pictures(const SampleContext& ctx) {
  Canvas valley = scene({{4, 6, 24}, {70, 30, 40}, {40, 24, 40}, {20, 12, 20}, 160}, 1);
  stone(valley, 1.0f);
  write_jpeg(ctx, "graf/cut_valley.jpg", valley);

  Canvas dawn = scene({{20, 24, 60}, {240, 140, 60}, {90, 60, 50}, {40, 30, 24}, 20}, 2);
  dawn.disc(300, 500, 60, {255, 220, 140});
  write_jpeg(ctx, "graf/cut_dawn.jpg", dawn);

  Canvas night = scene({{2, 2, 10}, {16, 20, 50}, {22, 22, 44}, {10, 10, 20}, 260}, 3);
  night.disc(760, 180, 40, {235, 230, 200});
  night.disc(776, 170, 38, {4, 4, 16}, 0.95f);
  write_jpeg(ctx, "graf/cut_night.jpg", night);

  Canvas victory = scene({{30, 20, 10}, {250, 190, 60}, {120, 90, 30}, {60, 50, 20}, 0}, 4);
  // The halo comes before the stone, which would otherwise be washed out by twenty layers of
  // light.
  for (int r = 200; r > 0; r -= 10) victory.disc(512, 470, float(r), {255, 240, 160}, 0.06f);
  stone(victory, 0.4f);
  write_jpeg(ctx, "graf/cut_victory.jpg", victory);

  Canvas defeat = scene({{20, 20, 22}, {90, 84, 80}, {50, 46, 44}, {26, 24, 24}, 0}, 5);
  // A source of its own: the one inside scene is gone once that returns. The smoke is drawn before
  // the stone, so the stone stands in front of it.
  Noise smoke(31);
  for (int i = 0; i < 40; ++i)
    defeat.disc(float(300 + smoke.below(424)), float(300 + smoke.below(300)), float(20 + smoke.below(50)),
                {110, 104, 100}, 0.25f);
  stone(defeat, 0.2f);
  write_jpeg(ctx, "graf/cut_defeat.jpg", defeat);

  Canvas ending = scene({{10, 4, 30}, {90, 40, 110}, {50, 26, 60}, {24, 12, 30}, 120}, 6);
  stone(ending, 0.6f);
  write_jpeg(ctx, "graf/cut_ending.jpg", ending);

  // The backgrounds of the menus and of the help, records and authors pages.
  Canvas menu = scene({{4, 6, 22}, {26, 20, 50}, {30, 24, 50}, {14, 10, 22}, 200}, 7);
  menu.disc(830, 150, 42, {235, 225, 190});
  menu.disc(846, 138, 40, {6, 8, 26}, 0.92f);
  write_jpeg(ctx, "graf/menu.jpg", menu);
  Canvas pages = scene({{6, 6, 14}, {24, 12, 18}, {20, 12, 20}, {12, 8, 12}, 0}, 8);
  stone(pages, 0.25f);
  write_jpeg(ctx, "graf/help.jpg", pages);
}

// ------------------------------------------------------------ palettes and textures

// Eight ramps of 32 entries from dark to bright (6-bit components).
struct Ramp {
  Colour dark, bright;
};
// The position is the ramp number passed to ramp(), and entries start at 32 times it. Reordering
// recolours the textures and makes the dusk overlay, which writes from 64 on, hit another ramp.
constexpr Ramp kRamps[8] = {
    {{0, 0, 0}, {63, 63, 63}},   // 0..31 greys (entry 0 black)
    {{8, 5, 2}, {50, 38, 22}},   // 32..63 earth
    {{2, 8, 2}, {30, 58, 20}},   // 64..95 grass
    {{2, 4, 12}, {30, 46, 63}},  // 96..127 water and sky
    {{12, 0, 0}, {63, 63, 40}},  // 128..159 fire: red to yellow-white
    {{20, 12, 8}, {63, 50, 40}}, // 160..191 skin
    {{10, 2, 14}, {50, 30, 60}}, // 192..223 purple scales
    {{0, 12, 14}, {40, 63, 63}}, // 224..255 ice
};

std::vector<G_RGB> main_palette() {
  std::vector<G_RGB> pal(256);
  for (int r = 0; r < 8; ++r)
    for (int i = 0; i < 32; ++i) {
      // Dividing by 31 makes both ends exact: entry 32 is the dark earth colour and entry 63 the
      // bright one.
      const float t = float(i) / 31.0f;
      const Ramp& k = kRamps[r];
      pal[r * 32 + i] = {std::uint8_t(k.dark.r + (k.bright.r - k.dark.r) * t),
                         std::uint8_t(k.dark.g + (k.bright.g - k.dark.g) * t),
                         std::uint8_t(k.dark.b + (k.bright.b - k.dark.b) * t)};
    }
  // Holds entry 0 at black whatever the grey ramp starts with, since the textures leave their
  // empty pixels at 0.
  pal[0] = {0, 0, 0};
  return pal;
}

// Three bytes an entry in the order red, green, blue, without a header: 768 bytes for 256 entries.
std::string palette_bytes(const std::vector<G_RGB>& pal) {
  std::string s;
  for (const G_RGB& e : pal) s += {char(e.r), char(e.g), char(e.b)};
  return s;
}

// Starts filled with index 0, so a texture needs to set just its visible pixels. at() does not
// check its range; callers keep x and y inside.
struct Indexed {
  int w, h;
  std::vector<std::uint8_t> idx;
  Indexed(int width, int height) : w(width), h(height), idx(std::size_t(width) * height, 0) {}
  std::uint8_t& at(int x, int y) { return idx[std::size_t(y) * w + x]; }
};

void write_texture(const SampleContext& ctx, const char* name, const Indexed& t) {
  // A four-byte header holds width - 1 and height - 1, low byte first, then one index a pixel: 128
  // x 256 begins 127, 0, 255, 0.
  std::string s = {char((t.w - 1) & 0xFF), char((t.w - 1) >> 8), char((t.h - 1) & 0xFF), char((t.h - 1) >> 8)};
  s.append(t.idx.begin(), t.idx.end());
  sample_write_file(ctx.out / "graf" / name, s);
}

// Turns a brightness of 0 to 1 into a palette index, rounding down: ramp(2, 0.5) is 64 + 15 = 79.
// The clamp keeps values outside that range from slipping into a neighbouring ramp.
std::uint8_t ramp(int r, float t) { return std::uint8_t(r * 32 + std::clamp(int(t * 31.0f), 0, 31)); }

void make_textures(const SampleContext& ctx) {
  const std::vector<G_RGB> pal = main_palette();
  sample_write_file(ctx.out / "pals" / "main.pal", palette_bytes(pal));
  // An overlay that turns the grass autumnal; its black entries keep the base.
  std::vector<G_RGB> dusk(256, G_RGB{0, 0, 0});
  // Covers exactly the grass ramp, 64 to 95. Red runs from 12 to 43 and green from 6 to 29, so red
  // leads throughout.
  for (int i = 0; i < 32; ++i) dusk[64 + i] = {std::uint8_t(12 + i), std::uint8_t(6 + i * 3 / 4), 2};
  sample_write_file(ctx.out / "pals" / "dusk.pal", palette_bytes(dusk));

  Noise n(11);
  Indexed floor(64, 64);  // grass, tiles seamlessly (mode RGB repeats)
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The waves repeat after 32 and 64 pixels, both of which divide the tile size, so opposite
      // edges meet. The wave stays within 0.25 to 0.75 and the noise adds less than 0.25, which
      // keeps the sum below 1.
      const float wave = 0.5f + 0.25f * std::sin(x * 6.2832f / 32) * std::sin(y * 6.2832f / 64);
      floor.at(x, y) = ramp(2, wave + float(n.below(100)) / 400.0f);
    }
  write_texture(ctx, "floor.tx", floor);

  Indexed wall(64, 64);  // stone blocks of 32 x 16 with dark joints
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Every second course is shifted by half a block: upright joints fall at x 0 and 32 in one
      // and at 16 and 48 in the next.
      const int shift = (y / 16) % 2 ? 16 : 0;
      const bool joint = y % 16 == 0 || (x + shift) % 32 == 0;
      wall.at(x, y) = joint ? ramp(0, 0.15f) : ramp(0, 0.45f + float(n.below(100)) / 500.0f);
    }
  write_texture(ctx, "wall.tx", wall);

  Indexed fire(128, 32);  // four frames of a flickering glow; black is clear in RGBA
  for (int f = 0; f < 4; ++f)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Distance from a point slightly below the middle. The vertical stretch grows from 1.2 to
        // 1.5 over the frames, so the glow gets flatter.
        const float d = std::hypot(x - 15.5f, (y - 18.0f) * (1.2f + 0.1f * f)) / 15.0f;
        const float heat = std::max(0.0f, 1.0f - d) * (0.85f + 0.05f * float((x * 7 + y * 3 + f * 5) % 4));
        // Cold pixels take index 0 rather than ramp(4, 0), which is 128 and would show as a dark
        // red square.
        fire.at(f * 32 + x, y) = heat <= 0.02f ? 0 : ramp(4, heat);
      }
  write_texture(ctx, "fire.tx", fire);

  Indexed creature(128, 64);  // 2 rows x 4 columns of 32 x 32: wings up and down
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 4; ++col) {
      // Half the wing span: 10, 14, 10 and 6 over the columns, 2 more in the second row. The
      // largest, 16, just fits the 32-pixel cell.
      const float span = 10.0f + 4.0f * std::sin(float(col) * 1.5708f) + 2.0f * row;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          const float bx = (x - 15.5f) / 5.0f, by = (y - 15.5f) / 12.0f;
          const bool body = bx * bx + by * by <= 1.0f;
          // The wing's half thickness narrows from 4 at the body to 1 at the tip.
          const bool wing = std::fabs(y - 14.0f) < 4.0f - std::fabs(x - 15.5f) / span * 3.0f &&
                            std::fabs(x - 15.5f) < span;
          std::uint8_t v = 0;
          if (wing) v = ramp(6, 0.4f + 0.3f * (1.0f - std::fabs(x - 15.5f) / span));
          // Set after the wing so that the body covers it where they cross.
          if (body) v = ramp(6, 0.9f - 0.4f * (bx * bx + by * by));
          creature.at(col * 32 + x, row * 32 + y) = v;
        }
    }
  write_texture(ctx, "creature.tx", creature);

  Indexed skin(128, 256);  // a model skin of scales
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 128; ++x) {
      // Coordinates within an 8 x 8 scale, from its centre; every second row is shifted by half a
      // scale.
      const float sx = std::fmod(x + (y / 8 % 2) * 4.0f, 8.0f) - 4.0f, sy = float(y % 8) - 4.0f;
      // Corners reach 0.75 - 32 / 40, slightly below 0, and rely on the clamp in ramp(). The upper
      // half is purple, the lower skin-coloured.
      skin.at(x, y) = ramp(y < 128 ? 6 : 5, 0.75f - (sx * sx + sy * sy) / 40.0f);
    }
  write_texture(ctx, "skin.tx", skin);

  Indexed blood(64, 16);  // four splats of 16 x 16
  // Later frames get more blots: 6, 8, 10 and 12.
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 6 + f * 2; ++k) {
      // Centres of 3 to 12 with radii of 1 to 3 keep each blot within 0 to 15, inside its own
      // frame.
      const int cx = 3 + n.below(10), cy = 3 + n.below(10), r = 1 + n.below(3);
      for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
          if (x * x + y * y <= r * r) blood.at(f * 16 + std::clamp(cx + x, 0, 15), std::clamp(cy + y, 0, 15)) = ramp(4, 0.2f);
    }
  write_texture(ctx, "blood.tx", blood);
}

void make_pictures(const SampleContext& ctx) {
  make_font(ctx);
  make_loading(ctx);
  make_credits(ctx);
  make_cut_pictures(ctx);
  make_textures(ctx);
}

// Nothing refers to this object; its construction before main is what adds the pictures to the
// run.
SampleGenerator reg("pictures", 10, make_pictures);

}  // namespace
