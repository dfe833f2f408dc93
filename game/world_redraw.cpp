#include "game/world_redraw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/texture.h"
#include "engine/trace.h"
#include "game/decorations.h"
#include "game/draw_sink.h"
#include "game/effects_blood.h"
#include "game/effects_particles.h"
#include "game/entities.h"
#include "game/game_logic.h"
#include "game/game_play.h"
#include "game/game_u.h"
#include "game/resource_load.h"
#include "game/script_call.h"
#include "game/trails.h"
#include "game/world.h"
#include "game/world_graphics.h"

G1_Graphic* G1_TransparentList[G1_GRAPHIC_CAPACITY];
int32_t G1_TransparentCount = 0;
G1_Graphic* G1_BulletList[G1_GRAPHIC_CAPACITY];
int32_t G1_BulletCount = 0;

namespace {

// The depth key of the transparent pass: the graphic's own y, a sprite's
// depth offset added along the tilt.
float depth_key(const G1_Graphic* g) {
  float key = g->y;
  if (g->kind == G1_KIND_SPRITE) key += float(g->sprite_dz) * G1_World.view.tilt_cos;
  return key;
}

// The order of the transparent pass. A script may leave a position that is
// not a number; such graphics go first so that the order stays a strict weak
// one (the sort would run off the list otherwise).
bool farther(const G1_Graphic* a, const G1_Graphic* b) {
  const float ka = depth_key(a), kb = depth_key(b);
  if (std::isnan(ka)) return !std::isnan(kb);
  return ka < kb;
}

// Waits for the transparent pass: sprites, graphics with an alpha texture
// and translucent ones.
bool transparent(const G1_Graphic* g) {
  if (g->kind == G1_KIND_SPRITE) return true;
  if (const G_Texture* t = G1_TextureOf(*g); t && t->gl_format == GL_RGBA) return true;
  return g->alpha != 255;
}

DS_Vertex at(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return DS_Vertex{x, y, z, 0, 0, r, g, b, a};
}

}  // namespace

float G1_WorldDepthHalfRange() {
  const G1_View& v = G1_World.view;
  // Everything the screen shows lies within half its height (in world y)
  // of the centre; the fixed range covers the heights and offsets around it.
  const float squeeze = std::fabs(v.scale * v.tilt_cos);
  const float half_seen = squeeze > 0 ? 384.0f / squeeze : 0.0f;
  return std::isfinite(half_seen) ? DS_SCREEN_DEPTH + half_seen : DS_SCREEN_DEPTH;
}

void G1_RedrawGraphics(G1_DrawSink& sink) {
  CT_Stub trace("G1_RedrawGraphics");
  G1_TransparentCount = G1_BulletCount = 0;
  // The used list's links lie in script memory: more steps than the pool has
  // records is a loop written into them, and the walk ends there.
  const int32_t most = std::min(G1_GraphicPool.capacity, G1_GRAPHIC_CAPACITY);
  int32_t steps = 0;
  for (uint32_t rec = G1_GraphicPool.used_head; rec && steps < most;
       rec = G1_GraphicPool.next_used(rec), ++steps) {
    int32_t i = G1_GraphicPool.index_of(rec);
    if (i < 0) break;
    G1_Graphic* g = &G1_GraphicPool.at(i)->payload;
    if (g->kind == G1_KIND_LINE) {
      G1_BulletList[G1_BulletCount++] = g;
    } else if (transparent(g)) {
      G1_TransparentList[G1_TransparentCount++] = g;
    } else {
      G1_DrawGraphic(g, sink);
    }
  }
}

void G1_RedrawTransparents(G1_DrawSink& sink) {
  CT_Stub trace("G1_RedrawTransparents");
  if (G1_TransparentCount == 0) return;
  std::sort(G1_TransparentList, G1_TransparentList + G1_TransparentCount, farther);
  // Depth writes on; sprites turn them off around their own quads, models
  // set them as their drawing decides.
  DS_State s;
  s.blend = DS_Blend::Alpha;
  s.depth_test = true;
  s.depth_write = true;
  sink.SetState(s);
  for (int32_t i = 0; i < G1_TransparentCount; ++i) G1_DrawGraphic(G1_TransparentList[i], sink);
}

void G1_RedrawShadows(G1_DrawSink& sink) {
  DS_State s;
  s.texture = G_TextureHandles.find(G1_World.shadow_texture);
  s.blend = DS_Blend::Alpha;
  s.depth_test = true;
  s.depth_write = false;
  s.cull = DS_Cull::Off;
  sink.SetState(s);
  static constexpr float kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const G_Shadow& shadow : G1_World.shadows) {
    DS_Vertex q[4];
    for (int k = 0; k < 4; ++k) {
      const Vector& c = shadow.corners[k];
      q[k] = DS_Vertex{c.x, c.y, c.z, kUV[k][0], kUV[k][1], 0, 0, 0, 80};
    }
    sink.Quad(q);
  }
  sink.Flush();
}

void G1_RedrawMap(G1_DrawSink& sink) {
  CT_Stub trace("G1_RedrawMap");
  G1_View& view = G1_World.view;
  sink.DepthWindow(view.centre_y, G1_WorldDepthHalfRange());
  if (view.shake != 0) view.centre_y += float((view.shake % 3) * 5 - 10);
  G1_DrawFloor(sink);
  G1_RedrawDecorations(sink);
  G1_RedrawBlood(sink);
  sink.ClearDepth();
  // The graphics pass sets its state per graphic; front faces are culled
  // throughout it.
  DS_State cull;
  cull.cull = DS_Cull::Front;
  cull.depth_test = true;
  sink.SetState(cull);
  G1_World.shadows.clear();
  G1_RedrawGraphics(sink);
  DS_State after;
  after.depth_test = true;
  after.depth_write = false;
  sink.SetState(after);
  G1_RedrawParticles(sink);
  G1_RedrawTrails(sink);
  G1_RedrawTransparents(sink);
  G1_RedrawShadows(sink);
  DS_State done;
  done.depth_test = true;
  sink.SetState(done);
  if (view.shake != 0) {
    view.centre_y -= float(view.shake % 6 - 2);
    --view.shake;
  }
}

// ---------------------------------------------------------------- the world redraw

namespace {

// The screen point of a world point, on the ground or at its height.
float screen_x(float x) { return G1_ProjectX(x); }
float screen_y(float y, float z) { return G1_ProjectY(y, z); }

void rectangle(G1_DrawSink& sink, float x0, float y0, float x1, float y1, uint8_t alpha) {
  const DS_Vertex a = at(x0, y0, 0, 255, 255, 255, alpha), b = at(x1, y0, 0, 255, 255, 255, alpha);
  const DS_Vertex c = at(x1, y1, 0, 255, 255, 255, alpha), d = at(x0, y1, 0, 255, 255, 255, alpha);
  sink.Line(a, b);
  sink.Line(b, c);
  sink.Line(c, d);
  sink.Line(d, a);
}

void cross(G1_DrawSink& sink, float sx, float sy, float z, uint8_t r, uint8_t a) {
  sink.Line(at(sx - 8, sy, z, r, r, r, a), at(sx + 8, sy, z, r, r, r, a));
  sink.Line(at(sx, sy - 8, z, r, r, r, a), at(sx, sy + 8, z, r, r, r, a));
}

// The markers of the avatar's two neighbour cells and its aim cross.
void draw_avatar(G1_DrawSink& sink, const E_Entity* avatar) {
  CT_Stub trace("GP_RedrawWorld (Avatar)");
  const G1_View& v = G1_World.view;
  DS_State lines;
  lines.blend = DS_Blend::Alpha;
  sink.SetState(lines);
  const uint8_t blink = uint8_t(std::abs(int32_t(GP_StepCounter % 32u) - 16) * 8);
  const uint16_t cells[2][2] = {{avatar->neighbour1[0], avatar->neighbour1[1]},
                                {avatar->neighbour2[0], avatar->neighbour2[1]}};
  for (const auto& cell : cells) {
    if (cell[0] == 0xFFFF) continue;
    const float cs = float(MAPCELL_SIZE);
    const float x = (float(cell[0]) * cs - v.centre_x) * v.scale + 512.0f;
    const float y = (float(cell[1]) * cs - v.centre_y) * v.scale * v.tilt_cos + 384.0f;
    const float w = cs * v.scale, h = w * v.tilt_cos;
    rectangle(sink, x, y, x + w, y + h, blink);
    rectangle(sink, x - 8, y - 8, x + w + 8, y + h + 8, blink);
  }
  {
    CT_Stub trace_ch("GP_RedrawWorld (CH)");
    const Vector3f ch = avatar->crosshair, pos = avatar->pos;
    if (ch.x != 0 || ch.y != 0 || ch.z != 0) {
      const Vector3f p{pos.x + ch.x, pos.y + ch.y, pos.z + ch.z};
      const float sx = screen_x(p.x), sy = screen_y(p.y, p.z);
      const float syg = (p.y - v.centre_y) * v.scale * v.tilt_cos + 384.0f;
      cross(sink, sx, sy, 0, 255, 192);
      sink.Flush();
      DS_State shade = lines;
      shade.depth_test = true;
      shade.line_width = 3;
      sink.SetState(shade);
      cross(sink, sx, syg, p.y, 0, 80);
    }
  }
  sink.Flush();
}

void fail(const char* format, const char* text) {
  CT_DumpTrace("ct_log.txt", "wt");
  char buffer[GU_ERROR_TEXT_SIZE];
  std::snprintf(buffer, sizeof buffer, format, text ? text : "");
  GU_SetError(buffer);
}

// Whatever way the redraw leaves, the screen's own depth range and 2D state
// come back for the heads-up display, the overlays and the error screen.
struct Back2D {
  G1_DrawSink& sink;
  ~Back2D() { sink.Begin2D(); }
};

}  // namespace

int32_t GP_RedrawWorld(G1_DrawSink& sink) {
  CT_Stub trace("GP_RedrawWorld");
  L_Player* player = L_GetPlayer(GP_LocalPlayer);
  {
    Back2D back{sink};
    try {
      G1_RedrawMap(sink);
      DS_State overlay;
      overlay.blend = DS_Blend::Alpha;
      sink.SetState(overlay);
      if (player && player->avatar) {
        if (const E_Entity* avatar = E_FindEntity(player->avatar)) draw_avatar(sink, avatar);
      }
    } catch (const char* text) {
      fail("MESSAGE EXCEPTION (GP_RedrawWorld)! %s", text);
      return 2;
    } catch (const script::ScriptAddressError&) {
      fail("ACCESS VIOLATION! (GP_RedrawWorld)", nullptr);
      return 2;
    } catch (...) {
      fail("GENERIC EXCEPTION! (GP_RedrawWorld)", nullptr);
      return 2;
    }
  }
  if (GAME_LOCAL_LOOP_HANDLER != -1) {
    try {
      SC_Execute(GAME_LOCAL_LOOP_HANDLER, script::ScriptSpace::get().addr_of(player));
    } catch (const char* text) {
      fail("RUNTIME ERROR (GP_RedrawWorld)! %s", text);
      return 2;
    }
  }
  return 0;
}

int32_t GP_RedrawWorld() { return GP_RedrawWorld(G1_GLSink()); }
