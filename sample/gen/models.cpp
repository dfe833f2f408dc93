// The sample game's models, written as plain model files and converted to
// ".bcm" by running Pelvane:
//   models/drake.x, drake.bcm - a small winged creature, 8 frames of a wing
//     beat; groups 0 body, 1 left wing, 2 right wing, 3 head, 4 tail;
//     attachments 0 mouth, 1 left wing tip, 2 right wing tip, 3 tail tip.
//     Skin frames of 128 x 128 ("drake.bcm;128;128").
//   models/logo.x, logo.bcm - the word OSTRUN in block letters lying in the
//     model's x-z plane (z down the screen), one frame, group 0.
//     Skin frames of 256 x 64 ("logo.bcm;256;64").
// Their skins, paletted textures of one frame through their own palette:
//   graf/drake.tx (128 x 128), graf/logo.tx (256 x 64), pals/models.pal;
//   requested as "drake.tx; 1; 1; RGB; models.pal" and so on.
// Model space: +y forward, x across and, as in the world, z growing towards
// the ground, so up is -z (the world renderer turns the model by a half turn
// plus the camera tilt about x).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/model.h"
#include "gen/generator.h"

namespace fs = std::filesystem;

namespace {

struct V3 {
  float x, y, z;
};

V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Tri {
  int a, b, c;
  int group;
};

// One model under construction: faces shared by all frames, per frame the
// positions and eight attachment points.
struct Mesh {
  std::vector<Tri> faces;
  std::vector<std::vector<V3>> frames;
  std::vector<std::array<V3, 8>> attachments;
  std::vector<std::array<uint8_t, 2>> texels;  // per vertex, in skin pixels

  // A face of a convex part, wound so that its normal points away from the
  // part's centre (as seen in the first frame).
  void convex(int a, int b, int c, int group, V3 centre) {
    const std::vector<V3>& p = frames[0];
    V3 n = cross(p[b] - p[a], p[c] - p[a]);
    if (dot(n, p[a] - centre) < 0) std::swap(b, c);
    faces.push_back({a, b, c, group});
  }
  // A thin sheet: its upper side on a, b, c facing up (-z), its lower side
  // on the same corners `lower` vertices further on, facing down. The sides
  // keep apart vertices so that their normals do not cancel.
  void sheet(int a, int b, int c, int group, int lower) {
    const std::vector<V3>& p = frames[0];
    V3 n = cross(p[b] - p[a], p[c] - p[a]);
    if (n.z > 0) std::swap(b, c);
    faces.push_back({a, b, c, group});
    faces.push_back({a + lower, c + lower, b + lower, group});
  }
};

void put16(std::string& out, int v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

void put_float(std::string& out, float f) {
  char raw[4];
  std::memcpy(raw, &f, 4);
  out.append(raw, 4);
}

int clamp_int(float v, int lo, int hi) {
  int i = int(std::lround(v));
  return i < lo ? lo : i > hi ? hi : i;
}

// Area-weighted vertex normals of one frame, as bytes of component x 127.
std::vector<std::array<int, 3>> normals(const Mesh& m, const std::vector<V3>& p) {
  std::vector<V3> sum(p.size(), V3{0, 0, 0});
  for (const Tri& t : m.faces) {
    V3 n = cross(p[t.b] - p[t.a], p[t.c] - p[t.a]);
    for (int v : {t.a, t.b, t.c}) sum[v] = {sum[v].x + n.x, sum[v].y + n.y, sum[v].z + n.z};
  }
  std::vector<std::array<int, 3>> out;
  for (V3 s : sum) {
    float l = std::sqrt(dot(s, s));
    if (l < 1e-6f) l = 1;
    out.push_back({clamp_int(s.x / l * 127, -127, 127), clamp_int(s.y / l * 127, -127, 127),
                   clamp_int(s.z / l * 127, -127, 127)});
  }
  return out;
}

std::string plain_file(const Mesh& m) {
  const int vertices = int(m.frames[0].size());
  if (vertices > GM_MAX_VERTICES || int(m.faces.size()) > GM_MAX_FACES || int(m.frames.size()) > GM_MAX_FRAMES)
    throw std::runtime_error("model too large");
  std::string out = "OSPM";
  put16(out, vertices);
  put16(out, int(m.faces.size()));
  put16(out, int(m.frames.size()));
  for (const Tri& t : m.faces) {
    put16(out, t.a);
    put16(out, t.b);
    put16(out, t.c);
    for (int v : {t.a, t.b, t.c}) {
      out.push_back(char(m.texels[v][0]));
      out.push_back(char(m.texels[v][1]));
    }
    out.push_back(char(t.group));
  }
  for (std::size_t k = 0; k < m.frames.size(); ++k) {
    const std::vector<V3>& p = m.frames[k];
    auto n = normals(m, p);
    for (int v = 0; v < vertices; ++v) {
      put16(out, clamp_int(p[v].x, -32768, 32767));
      put16(out, clamp_int(p[v].y, -32768, 32767));
      put16(out, clamp_int(p[v].z, -32768, 32767));
      for (int c : n[v]) out.push_back(char(int8_t(c)));
    }
    for (V3 at : m.attachments[k]) {
      const float e[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1};
      for (float f : e) put_float(out, f);
    }
  }
  return out;
}

// Planar texture mapping from above (or from the front for the logo) onto
// one skin frame of the given pixel size.
void map_texels(Mesh& m, int width, int height, bool front) {
  const std::vector<V3>& p = m.frames[0];
  float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
  for (V3 q : p) {
    float v = front ? q.z : -q.y;
    u0 = std::min(u0, q.x), u1 = std::max(u1, q.x), v0 = std::min(v0, v), v1 = std::max(v1, v);
  }
  m.texels.clear();
  for (V3 q : p) {
    float v = front ? q.z : -q.y;
    m.texels.push_back({uint8_t(clamp_int((q.x - u0) / (u1 - u0) * float(width - 1), 0, 255)),
                        uint8_t(clamp_int((v - v0) / (v1 - v0) * float(height - 1), 0, 255))});
  }
}

// --- the creature --------------------------------------------------------

enum DrakeVertex {
  NOSE, TAILROOT, LEFT, RIGHT, TOP, BELLY,                                  // body
  SNOUT, HEAD_L, HEAD_R, HEAD_TOP, JAW,                                     // head
  LW_FRONT, LW_BACK, LW_TIP, LW_TRAIL, RW_FRONT, RW_BACK, RW_TIP, RW_TRAIL,  // wings, upper side
  TAIL_L, TAIL_R, TAIL_TIP,                                                 // tail, upper side
  UNDERSIDE,  // the wings and the tail again, one unit lower: their lower sides
  DRAKE_VERTICES = UNDERSIDE + (UNDERSIDE - LW_FRONT)
};

constexpr int kDrakeFrames = 8;

std::vector<V3> drake_pose(int frame) {
  const float phase = 6.2831853f * float(frame) / kDrakeFrames;
  const float beat = 0.6f * std::sin(phase);  // wing angle, radians
  const float bob = -1.5f * std::sin(phase);
  const float sway = 4.0f * std::sin(phase + 1.0f);
  std::vector<V3> p(DRAKE_VERTICES);
  p[NOSE] = {0, 14, 0};
  p[TAILROOT] = {0, -16, 0};
  p[LEFT] = {-7, 0, 0};
  p[RIGHT] = {7, 0, 0};
  p[TOP] = {0, 0, 6};
  p[BELLY] = {0, 0, -5};
  p[SNOUT] = {0, 27, 1};
  p[HEAD_L] = {-4, 17, 1};
  p[HEAD_R] = {4, 17, 1};
  p[HEAD_TOP] = {0, 18, 5};
  p[JAW] = {0, 18, -3};
  // Each wing turns about the line x = -5 (or 5), z = 2 along the body.
  const V3 wing[4] = {{-5, 6, 2}, {-5, -6, 2}, {-32, -4, 4}, {-19, -13, 3}};
  for (int i = 0; i < 4; ++i) {
    float l = -5 - wing[i].x, dz = wing[i].z - 2;
    float x = -5 - (l * std::cos(beat) - dz * std::sin(beat));
    float z = 2 + l * std::sin(beat) + dz * std::cos(beat);
    p[LW_FRONT + i] = {x, wing[i].y, z};
    p[RW_FRONT + i] = {-x, wing[i].y, z};
  }
  p[TAIL_L] = {-2, -15, 1};
  p[TAIL_R] = {2, -15, 1};
  p[TAIL_TIP] = {sway, -31, 3};
  for (int i = LW_FRONT; i < UNDERSIDE; ++i) p[UNDERSIDE + i - LW_FRONT] = {p[i].x, p[i].y, p[i].z - 1};
  // Built with +z up above; turned over so that up is -z.
  for (V3& q : p) q.z = -(q.z + bob);
  return p;
}

Mesh drake() {
  Mesh m;
  for (int k = 0; k < kDrakeFrames; ++k) {
    m.frames.push_back(drake_pose(k));
    const std::vector<V3>& p = m.frames.back();
    m.attachments.push_back({p[SNOUT], p[LW_TIP], p[RW_TIP], p[TAIL_TIP], V3{0, 0, 0}, V3{0, 0, 0},
                             V3{0, 0, 0}, V3{0, 0, 0}});
  }
  const V3 body{0, -1, -0.5f}, head{0, 18, -1};
  const int ring[4] = {LEFT, TOP, RIGHT, BELLY};
  for (int i = 0; i < 4; ++i) {
    m.convex(NOSE, ring[i], ring[(i + 1) % 4], 0, body);
    m.convex(TAILROOT, ring[i], ring[(i + 1) % 4], 0, body);
  }
  const int hring[4] = {HEAD_L, HEAD_TOP, HEAD_R, JAW};
  for (int i = 0; i < 4; ++i) {
    m.convex(SNOUT, hring[i], hring[(i + 1) % 4], 3, head);
    m.convex(NOSE, hring[i], hring[(i + 1) % 4], 3, head);
  }
  const int lower = UNDERSIDE - LW_FRONT;
  m.sheet(LW_FRONT, LW_BACK, LW_TIP, 1, lower);
  m.sheet(LW_BACK, LW_TRAIL, LW_TIP, 1, lower);
  m.sheet(RW_FRONT, RW_BACK, RW_TIP, 2, lower);
  m.sheet(RW_BACK, RW_TRAIL, RW_TIP, 2, lower);
  m.sheet(TAIL_L, TAIL_R, TAIL_TIP, 4, lower);
  map_texels(m, 128, 128, false);
  return m;
}

// --- the logo --------------------------------------------------------------

// 5 x 7 block letters, one string per row, '#' lit.
struct Glyph {
  char c;
  const char* rows[7];
};

constexpr Glyph kGlyphs[] = {
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
};

const Glyph& glyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g;
  throw std::runtime_error("no glyph");
}

// One box per lit cell: x across, z down the screen, y the depth.
Mesh logo() {
  constexpr float cell = 16, depth = 6;
  const char* word = "OSTRUN";
  const int letters = int(std::strlen(word)), columns = letters * 6 - 1;
  Mesh m;
  m.frames.resize(1);
  m.attachments.push_back({});
  std::vector<V3>& p = m.frames[0];
  for (int l = 0; l < letters; ++l) {
    const Glyph& g = glyph(word[l]);
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c) {
        if (g.rows[r][c] != '#') continue;
        float x0 = (float(l * 6 + c) - float(columns) / 2) * cell, z0 = (float(r) - 3.5f) * cell;
        int base = int(p.size());
        for (int k = 0; k < 8; ++k)
          p.push_back({x0 + ((k & 1) ? cell : 0), (k & 2) ? depth : -depth, z0 + ((k & 4) ? cell : 0)});
        V3 centre{x0 + cell / 2, 0, z0 + cell / 2};
        const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (const auto& q : quads) {
          m.convex(base + q[0], base + q[1], base + q[2], 0, centre);
          m.convex(base + q[0], base + q[2], base + q[3], 0, centre);
        }
      }
  }
  map_texels(m, 256, 64, true);
  return m;
}

// --- skins ----------------------------------------------------------------

// Four ramps of 64 levels: grey, scale green, gold, wing teal.
enum Ramp { GREY = 0, GREEN = 64, GOLD = 128, TEAL = 192 };

std::string models_palette() {
  std::string pal;
  for (int ramp = 0; ramp < 4; ++ramp)
    for (int i = 0; i < 64; ++i) {
      const float k[4][3] = {{1, 1, 1}, {0.35f, 1, 0.3f}, {1, 0.8f, 0.25f}, {0.3f, 0.75f, 0.85f}};
      for (int c = 0; c < 3; ++c) pal.push_back(char(int(float(i) * k[ramp][c])));
    }
  return pal;
}

uint8_t level(Ramp ramp, float brightness) {
  return uint8_t(int(ramp) + clamp_int(brightness * 63, 0, 63));
}

std::string texture_file(int width, int height, const std::vector<uint8_t>& indices) {
  std::string out;
  put16(out, width - 1);
  put16(out, height - 1);
  out.append(indices.begin(), indices.end());
  return out;
}

// The creature seen from above, painted where the planar mapping puts each
// part: scaled green body with a dark spine, teal wings with veins, a gold
// head.
std::string drake_skin(const Mesh& m) {
  const std::vector<V3>& p = m.frames[0];
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (V3 q : p) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  std::vector<uint8_t> px;
  for (int j = 0; j < 128; ++j)
    for (int i = 0; i < 128; ++i) {
      float x = x0 + (x1 - x0) * float(i) / 127, y = y1 - (y1 - y0) * float(j) / 127;
      float ax = std::fabs(x);
      if (ax > 5) {
        float vein = std::fabs(std::sin((std::atan2(y + 4, ax - 5)) * 9.0f));
        px.push_back(level(TEAL, 0.55f + 0.35f * (vein > 0.9f ? 0.0f : 1.0f) - 0.2f * (ax - 5) / 27));
      } else if (y > 15) {
        px.push_back(level(GOLD, 0.9f - 0.03f * (y - 15) - ((ax > 1.5f && ax < 2.5f && y > 19 && y < 21) ? 0.7f : 0)));
      } else {
        float scales = 0.5f + 0.5f * std::sin(x * 2.1f) * std::sin(y * 1.7f);
        float spine = ax < 0.8f ? 0.45f : 0.0f;
        px.push_back(level(GREEN, 0.55f + 0.3f * scales - spine));
      }
    }
  return texture_file(128, 128, px);
}

// Gold bands running down the letters; the front-end scrolls the skin row
// with the logo phase, so the bands wrap around at the bottom.
std::string logo_skin() {
  std::vector<uint8_t> px;
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 256; ++i) {
      float band = 0.5f + 0.5f * std::cos(6.2831853f * float(j) / 64);
      float glint = (((i + 2 * j) % 64) < 6) ? 0.15f : 0.0f;
      px.push_back(level(GOLD, 0.45f + 0.45f * band + glint));
    }
  return texture_file(256, 64, px);
}

// --- conversion --------------------------------------------------------------

void run_pelvane(const SampleContext& ctx, const fs::path& in, const std::string& sizes, const fs::path& out) {
  std::string arg1 = in.string() + sizes, arg2 = out.string(), exe = ctx.pelvane.string();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start Pelvane");
  if (pid == 0) {
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    char* argv[] = {exe.data(), arg1.data(), arg2.data(), nullptr};
    ::execv(exe.c_str(), argv);
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("Pelvane failed on " + in.string());
}

void write_model(const SampleContext& ctx, const char* name, const Mesh& m, int width, int height) {
  fs::path plain = ctx.out / "models" / (std::string(name) + ".x");
  fs::path bcm = ctx.out / "models" / (std::string(name) + ".bcm");
  sample_write_file(plain, plain_file(m));
  G_Model check;
  if (!G_Model::LoadPlain(&check, plain.string().c_str(), width, height, 1.0f))
    throw std::runtime_error("the engine cannot load " + plain.string());
  if (ctx.pelvane.empty()) {
    std::fprintf(stderr, "sample_gen: models: no Pelvane, %s not made\n", bcm.string().c_str());
    return;
  }
  run_pelvane(ctx, plain, ";" + std::to_string(width) + ";" + std::to_string(height), bcm);
  if (!G_Model::LoadBcm(&check, bcm.string().c_str(), width, height, 1.0f))
    throw std::runtime_error("the engine cannot load " + bcm.string());
}

void make_models(const SampleContext& ctx) {
  const Mesh creature = drake();
  write_model(ctx, "drake", creature, 128, 128);
  write_model(ctx, "logo", logo(), 256, 64);
  sample_write_file(ctx.out / "pals" / "models.pal", models_palette());
  sample_write_file(ctx.out / "graf" / "drake.tx", drake_skin(creature));
  sample_write_file(ctx.out / "graf" / "logo.tx", logo_skin());
}

SampleGenerator reg("models", 40, make_models);

}  // namespace
