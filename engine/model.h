// Animated triangle models: one list of textured faces shared by all frames,
// and per frame the vertex positions with normals and eight attachment
// matrices. Two files hold them:
//   plain  - 16-bit coordinates, stored normals, eight matrices per frame;
//   .bcm   - 12-bit packed coordinates, four matrices per frame, no normals
//            (the loader computes them); written by Pelvane.
// Both are little endian without padding. Loaders read the whole file and
// check every count and length against its real size, so a cut-short or
// lying file fails its load without anything read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/maths.h"

struct G_Texture;

inline constexpr int GM_MAX_VERTICES = 4096;
inline constexpr int GM_MAX_FACES = 2048;
inline constexpr int GM_MAX_FRAMES = 512;
inline constexpr int GM_GROUPS = 32;
inline constexpr int GM_ATTACHMENTS = 8;
inline constexpr int GM_BCM_ATTACHMENTS = 4;

#pragma pack(push, 1)
struct GM_Face {
  int16_t a, b, c;
  float ua, va, ub, vb, uc, vc;  // within one skin frame, 0 to 1 across it
  uint16_t group;                // 0 to 31
};

struct GM_Vertex {
  float x, y, z;
  float nx, ny, nz;
};
#pragma pack(pop)

static_assert(sizeof(GM_Face) == 32 && offsetof(GM_Face, ua) == 6 && offsetof(GM_Face, group) == 30);
static_assert(sizeof(GM_Vertex) == 24 && offsetof(GM_Vertex, nx) == 12);

struct GM_Frame {
  GM_Vertex* vertices = nullptr;   // vertex count entries, null until loaded
  Matrix matrices[GM_ATTACHMENTS];  // attachment points; identity until loaded

  GM_Frame();
  ~GM_Frame();
  GM_Frame(const GM_Frame&) = delete;
  GM_Frame& operator=(const GM_Frame&) = delete;
};

#pragma pack(push, 1)
struct G_Model {
  GM_Face* faces = nullptr;         // face count entries
  GM_Frame* frames = nullptr;       // frame count entries
  uint32_t* group_masks = nullptr;  // per vertex: bit g set when used by a face of group g
  int16_t vertex_count = 0;         // 0 to 4096
  int16_t face_count = 0;           // 0 to 2048
  int16_t frame_count = 0;          // 1 to 512 once loaded
  int32_t size = 0;                 // diagonal of the model's box, truncated

  G_Model() = default;
  ~G_Model();
  G_Model(const G_Model&) = delete;
  G_Model& operator=(const G_Model&) = delete;

  // Frees faces, frames and group masks and zeroes the counts and the size.
  static void Free(G_Model* model);

  // Texture width and height are the pixel size of one skin frame (below 1
  // taken as 1); scale multiplies every coordinate and attachment matrix.
  // The path goes through the game's path resolver. On failure the model may
  // hold a partial state that is never drawn or saved, and is freed with it.
  static bool LoadPlain(G_Model* model, const char* path, int32_t texture_width,
                        int32_t texture_height, float scale);
  static bool LoadBcm(G_Model* model, const char* path, int32_t texture_width,
                      int32_t texture_height, float scale);

  // The same loaders over a file's bytes already in memory.
  static bool LoadPlainBytes(G_Model* model, std::span<const uint8_t> file, int32_t texture_width,
                             int32_t texture_height, float scale);
  static bool LoadBcmBytes(G_Model* model, std::span<const uint8_t> file, int32_t texture_width,
                           int32_t texture_height, float scale);

  // Draws one frame (engine/model_draw.cpp; not part of Pelvane).
  static void Draw(G_Model* model, int32_t frame, const Matrix* matrix, int32_t pivot, G_Texture* texture,
                   float row, float col, uint32_t group_mask, bool full_bright, float alpha);

  // Writes the model as a .bcm file (Pelvane). Every write and the close are
  // checked; on failure a partly written regular file is removed.
  static bool SaveBcm(const G_Model* model, const char* path, int32_t texture_width,
                      int32_t texture_height);
};
#pragma pack(pop)

static_assert(sizeof(G_Model) == 3 * sizeof(void*) + 10);

// Byte sizes of the two files for given counts (frame count 0 counts as 1).
std::size_t GM_PlainFileSize(int vertices, int faces, int frames);
std::size_t GM_BcmFileSize(int vertices, int faces, int frames);

// The bytes of the .bcm file SaveBcm writes; false for a model that holds
// no complete data (a failed load).
bool GM_EncodeBcm(const G_Model* model, int32_t texture_width, int32_t texture_height,
                  std::vector<uint8_t>& out);
