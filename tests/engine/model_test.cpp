/*
 * Tests the loading of models from two byte formats, the plain one and the packed .bcm one, mostly
 * with files built in memory. Small builders produce valid files whose results can be worked out
 * by hand, and the tests compare the loaded model with them. One shared table of edits changes a
 * valid file of either format and says whether it must still load. The plain format stores its
 * normals, while those of .bcm are expected to follow from the faces, so a cube wound both ways
 * checks them.
 */
#include "engine/model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "common/model_bytes.h"

using namespace model_bytes;

namespace {

// Four vertices used by two faces (groups 0 and 31) and a fifth, far away,
// used by none; two frames, the second moved by (5, 5, 5).
std::vector<PlainFace> sample_faces() {
  return {{0, 1, 2, {0, 0, 64, 0, 64, 128}, 0}, {1, 2, 3, {127, 255, 1, 2, 3, 4}, 31}};
}

std::vector<PlainFrame> sample_frames() {
  PlainFrame f0{{{0, 0, 0, 127, 0, 0}, {10, 0, 0, -127, 0, 0}, {0, 20, 0, 0, 64, 0},
                 {0, 0, -30, 0, 0, -128}, {1000, 1000, 1000, 0, 0, 0}},
                1, 2, 3};
  PlainFrame f1 = f0;
  for (PlainVertex& v : f1.vertices) {
    if (v.x == 1000) continue;
    v.x += 5;
    v.y += 5;
    v.z += 5;
  }
  f1.tx = -4;
  return {f0, f1};
}

std::vector<uint8_t> sample_plain() { return plain_file(5, sample_faces(), sample_frames()); }

// One .bcm block holding six 12-bit fields, packed as the format gives it.
void bcm_block(Bytes& out, const int (&f)[6]) {
  // Packs two fields into three bytes, low bits first: 0x7FF and 0x800 become FF 07 80. The mask
  // turns a negative value into 12-bit two's complement, so -10 becomes 0xFF6. Six fields make two
  // vertices.
  int u[6];
  for (int k = 0; k < 6; ++k) u[k] = f[k] & 0xFFF;
  out.u8(u[0] & 0xFF).u8((u[0] >> 8) | ((u[1] & 0xF) << 4)).u8(u[1] >> 4);
  out.u8(u[2] & 0xFF).u8((u[2] >> 8) | ((u[3] & 0xF) << 4)).u8(u[3] >> 4);
  out.u8(u[4] & 0xFF).u8((u[4] >> 8) | ((u[5] & 0xF) << 4)).u8(u[5] >> 4);
}

// Three vertices in two blocks; the second half of the last block has every bit set.
std::vector<uint8_t> sample_bcm() {
  Bytes out;
  out.text("BHCM").i16(3).i16(1).i16(1);
  out.i16(0).i16(1).i16(2).raw({0, 0, 128, 0, 128, 255}).u8(3);
  out.raw({0xFF, 0x07, 0x80, 0xFF, 0x1F, 0x00, 0x02, 0x30, 0x00});  // (0x7FF, 0x800, 0xFFF) (1, 2, 3)
  out.raw({0xFB, 0x0F, 0x01, 0x23, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF});  // (0xFFB, 0x010, 0x123), unused
  for (int k = 0; k < 4; ++k) out.identity_with(float(k + 1), -2.0f * float(k + 1), 0.5f);
  return out.b;
}

// Unpacked copies of the packed records, so that checks never bind to a packed field.
struct Face {
  int a, b, c;
  float ua, va, ub, vb, uc, vc;
  int group;
};

Face face_of(const G_Model& m, int i) {
  const GM_Face f = m.faces[i];
  return {f.a, f.b, f.c, f.ua, f.va, f.ub, f.vb, f.uc, f.vc, f.group};
}

struct Vert {
  float x, y, z, nx, ny, nz;
};

Vert vertex_of(const G_Model& m, int frame, int i) {
  const GM_Vertex v = m.frames[frame].vertices[i];
  return {v.x, v.y, v.z, v.nx, v.ny, v.nz};
}

// The texture size of 128 x 256 is the divisor behind the expected coordinates: a byte of 64
// across or 128 down gives 0.5.
void load_plain(G_Model& m, const std::vector<uint8_t>& file, bool& ok, float scale = 1.0f) {
  ok = G_Model::LoadPlainBytes(&m, file, 128, 256, scale);
}

Vector pos(const G_Model& m, int frame, int v) {
  const GM_Vertex& x = m.frames[frame].vertices[v];
  return {x.x, x.y, x.z};
}

void expect_pos(const G_Model& m, int frame, int v, float x, float y, float z) {
  Vector p = pos(m, frame, v);
  float px = p.x, py = p.y, pz = p.z;
  EXPECT_EQ(px, x) << "frame " << frame << " vertex " << v;
  EXPECT_EQ(py, y) << "frame " << frame << " vertex " << v;
  EXPECT_EQ(pz, z) << "frame " << frame << " vertex " << v;
}

float element(const G_Model& m, int frame, int matrix, int k) { return m.frames[frame].matrices[matrix].m[k]; }

TEST(ModelPlain, LoadsEveryField) {
  G_Model m;
  bool ok;
  load_plain(m, sample_plain(), ok);
  ASSERT_TRUE(ok);
  int16_t v = m.vertex_count, f = m.face_count, n = m.frame_count;
  EXPECT_EQ(v, 5);
  EXPECT_EQ(f, 2);
  EXPECT_EQ(n, 2);

  const Face f0 = face_of(m, 0), f1 = face_of(m, 1);
  EXPECT_EQ(f0.a, 0);
  EXPECT_EQ(f0.b, 1);
  EXPECT_EQ(f0.c, 2);
  EXPECT_EQ(f0.group, 0);
  EXPECT_EQ(f0.ub, 0.5f);
  EXPECT_EQ(f0.vc, 0.5f);
  EXPECT_EQ(f1.group, 31);
  EXPECT_EQ(f1.ua, 127.0f / 128.0f);
  EXPECT_EQ(f1.va, 255.0f / 256.0f);
  EXPECT_EQ(f1.vc, 4.0f / 256.0f);

  // Bit g is set when a face of group g uses the vertex. Vertices 1 and 2 are in both faces, so
  // they get bits 0 and 31; vertex 4 is in none and gets 0.
  const uint32_t masks[5] = {1u, 1u | 0x80000000u, 1u | 0x80000000u, 0x80000000u, 0u};
  const uint32_t* got_masks = m.group_masks;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got_masks[i], masks[i]) << i;

  expect_pos(m, 0, 1, 10, 0, 0);
  expect_pos(m, 0, 3, 0, 0, -30);
  expect_pos(m, 1, 2, 5, 25, 5);
  const Vert v0 = vertex_of(m, 0, 0), v3 = vertex_of(m, 0, 3), v2 = vertex_of(m, 0, 2);
  EXPECT_EQ(v0.nx, 1.0f);
  EXPECT_FLOAT_EQ(v2.ny, 64.0f / 127.0f);
  // A stored byte is divided by 127 and not clamped, so -128 gives a little less than -1.
  EXPECT_FLOAT_EQ(v3.nz, -128.0f / 127.0f);

  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(element(m, 0, k, 12), float(k + 1));
    EXPECT_EQ(element(m, 0, k, 13), float(2 * (k + 1)));
    EXPECT_EQ(element(m, 1, k, 12), float(-4 * (k + 1)));
    EXPECT_EQ(element(m, 1, k, 15), 1.0f);
  }
}

TEST(ModelPlain, ScaleAndSize) {
  // The box counts only vertices used by faces, truncated towards zero:
  // x 0..15, y 0..25, z -30..5 at scale 1.
  struct Case {
    float scale;
    int32_t size;
  } cases[] = {{1.0f, 45}, {2.0f, 91}, {0.5f, 21}};
  // The size is the box's diagonal, truncated. At scale 1 the sides are 15, 25 and 35, and the
  // root of 2075 is 45.55, so 45. At 0.5 the sides become 7, 12 and 17 (z from -15 to 2), which
  // gives 21.95 and so 21; without truncating the corners it would be 22.
  for (const Case& c : cases) {
    G_Model m;
    bool ok;
    load_plain(m, sample_plain(), ok, c.scale);
    ASSERT_TRUE(ok);
    int32_t size = m.size;
    EXPECT_EQ(size, c.size) << c.scale;
    expect_pos(m, 1, 1, 15 * c.scale, 5 * c.scale, 5 * c.scale);
    EXPECT_EQ(element(m, 0, 7, 12), 8 * c.scale);
    EXPECT_EQ(element(m, 0, 7, 0), c.scale);
    const Vert v1 = vertex_of(m, 0, 1);
    EXPECT_EQ(v1.nx, -1.0f) << "normals are not scaled";
  }
}

TEST(ModelPlain, FrameCountZeroReadsOneFrame) {
  std::vector<PlainFrame> frames = sample_frames();
  frames.resize(1);
  G_Model m;
  // The last argument writes 0 as the frame count while one frame of data follows. A count of 0 is
  // taken as 1, unlike -1, which is refused.
  ASSERT_TRUE(G_Model::LoadPlainBytes(&m, plain_file(5, sample_faces(), frames, 0), 128, 256, 1.0f));
  int16_t n = m.frame_count;
  EXPECT_EQ(n, 1);
  expect_pos(m, 0, 2, 0, 20, 0);
}

TEST(ModelPlain, TextureSizesBelowOneBecomeOne) {
  G_Model m;
  // Sizes 0 and -5 act as 1, so nothing is divided by zero and the coordinates equal the stored
  // bytes.
  ASSERT_TRUE(G_Model::LoadPlainBytes(&m, sample_plain(), 0, -5, 1.0f));
  const Face f1 = face_of(m, 1);
  EXPECT_EQ(f1.ua, 127.0f);
  EXPECT_EQ(f1.va, 255.0f);
}

TEST(ModelPlain, OpenFailureKeepsTheOldModel) {
  G_Model m;
  bool ok;
  load_plain(m, sample_plain(), ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(G_Model::LoadPlain(&m, "/nonexistent/dir/model.x", 128, 256, 1.0f));
  int16_t n = m.frame_count;
  EXPECT_EQ(n, 2);
}

TEST(ModelPlain, ReadsThroughThePathResolver) {
  auto dir = temp_dir("model_path");
  std::filesystem::create_directories(dir / "Models");
  write_file(dir / "Models" / "Beast.X", sample_plain());
  G_Model m;
  // The backslash and the lower case differ from Models/Beast.X on disk, so a plain open would
  // miss the file on a case-sensitive system.
  std::string game_path = (dir / "models").string() + "\\beast.x";
  EXPECT_TRUE(G_Model::LoadPlain(&m, game_path.c_str(), 128, 256, 1.0f));
  std::filesystem::remove_all(dir);
}

// A valid file changed by one edit; both formats share the header and faces.
struct Broken {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> edit;
  bool loads;
};

void set16(std::vector<uint8_t>& b, std::size_t at, int v) {
  b[at] = uint8_t(v & 0xFF);
  b[at + 1] = uint8_t((v >> 8) & 0xFF);
}

// Offsets 4, 6 and 8 are the vertex, face and frame counts in both headers, and faces_at is where
// the 13-byte faces begin. One above its limit of 4096, 2048 or 512 a count must fail; at the
// limits the file is too short for them. An extra byte at the end is accepted, a missing one is
// not.
std::vector<Broken> broken_cases(std::size_t faces_at, int vertex_count, int last_face_group_at) {
  // The edits run after this function has returned, so they capture the length and the parameters
  // by value.
  auto cut_to = [](std::size_t n) { return [n](std::vector<uint8_t>& b) { b.resize(n); }; };
  return {
      {"unchanged", [](std::vector<uint8_t>&) {}, true},
      {"one byte more", [](std::vector<uint8_t>& b) { b.push_back(7); }, true},
      {"vertex count 4097", [](std::vector<uint8_t>& b) { set16(b, 4, 4097); }, false},
      {"vertex count -1", [](std::vector<uint8_t>& b) { set16(b, 4, -1); }, false},
      {"face count 2049", [](std::vector<uint8_t>& b) { set16(b, 6, 2049); }, false},
      {"face count -1", [](std::vector<uint8_t>& b) { set16(b, 6, -1); }, false},
      {"frame count 513", [](std::vector<uint8_t>& b) { set16(b, 8, 513); }, false},
      {"frame count -1", [](std::vector<uint8_t>& b) { set16(b, 8, -1); }, false},
      {"counts at their limits, file short",
       [](std::vector<uint8_t>& b) { set16(b, 4, 4096); set16(b, 6, 2048); set16(b, 8, 512); }, false},
      {"index equal to the vertex count", [=](std::vector<uint8_t>& b) { set16(b, faces_at, vertex_count); },
       false},
      {"index -1", [=](std::vector<uint8_t>& b) { set16(b, faces_at + 4, -1); }, false},
      {"group 32", [=](std::vector<uint8_t>& b) { b[last_face_group_at] = 32; }, false},
      {"group 255", [=](std::vector<uint8_t>& b) { b[last_face_group_at] = 255; }, false},
      {"group 31", [=](std::vector<uint8_t>& b) { b[last_face_group_at] = 31; }, true},
      {"empty", cut_to(0), false},
      {"header cut", cut_to(9), false},
      {"faces cut", cut_to(faces_at + 7), false},
      {"last group byte missing", cut_to(std::size_t(last_face_group_at)), false},
      {"last byte missing", [](std::vector<uint8_t>& b) { b.pop_back(); }, false},
  };
}

TEST(ModelPlain, BrokenFiles) {
  const std::vector<uint8_t> good = sample_plain();
  // A header of 10 bytes and two faces of 13 make byte 35 the group of the last face.
  const int last_group = 10 + 13 * 2 - 1;
  for (const Broken& c : broken_cases(10, 5, last_group)) {
    std::vector<uint8_t> file = good;
    c.edit(file);
    G_Model m;
    EXPECT_EQ(G_Model::LoadPlainBytes(&m, file, 128, 256, 1.0f), c.loads) << c.what;
  }
}

TEST(ModelBcm, BrokenFiles) {
  const std::vector<uint8_t> good = sample_bcm();
  // The sample must have exactly the computed size, or dropping one byte would not make it too
  // short.
  ASSERT_EQ(good.size(), GM_BcmFileSize(3, 1, 1));
  for (const Broken& c : broken_cases(10, 3, 10 + 12)) {
    std::vector<uint8_t> file = good;
    c.edit(file);
    G_Model m;
    EXPECT_EQ(G_Model::LoadBcmBytes(&m, file, 128, 256, 1.0f), c.loads) << c.what;
  }
}

TEST(ModelBcm, UnpacksTwelveBitFields) {
  G_Model m;
  ASSERT_TRUE(G_Model::LoadBcmBytes(&m, sample_bcm(), 128, 256, 1.0f));
  int16_t v = m.vertex_count, n = m.frame_count;
  EXPECT_EQ(v, 3);
  EXPECT_EQ(n, 1);
  expect_pos(m, 0, 0, 2047, -2048, -1);
  expect_pos(m, 0, 1, 1, 2, 3);
  expect_pos(m, 0, 2, -5, 16, 291);
  const Face f = face_of(m, 0);
  EXPECT_EQ(f.group, 3);
  EXPECT_EQ(f.ub, 1.0f);
  EXPECT_EQ(f.vc, 255.0f / 256.0f);
  const uint32_t* masks = m.group_masks;
  EXPECT_EQ(masks[2], 8u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(element(m, 0, k, 12), float(k + 1));
    EXPECT_EQ(element(m, 0, k, 13), -2.0f * float(k + 1));
  }
  // The file holds four matrices, and the other four of the eight must be identity. The diagonal
  // elements of a 4 x 4 matrix are 0, 5, 10 and 15, hence e % 5.
  for (int k = 4; k < 8; ++k)
    for (int e = 0; e < 16; ++e) EXPECT_EQ(element(m, 0, k, e), (e % 5 == 0) ? 1.0f : 0.0f) << k;
  // dx = 2052, dy = 2064, dz = 292
  int32_t size = m.size;
  EXPECT_EQ(size, int32_t(std::sqrt(2052.0 * 2052 + 2064.0 * 2064 + 292.0 * 292)));

  G_Model twice;
  ASSERT_TRUE(G_Model::LoadBcmBytes(&twice, sample_bcm(), 128, 256, 2.0f));
  // 4094 does not fit in 12 signed bits, so scaling has to come after unpacking.
  expect_pos(twice, 0, 0, 4094, -4096, -2);
  EXPECT_EQ(element(twice, 0, 2, 12), 6.0f);
  int32_t size2 = twice.size;
  EXPECT_EQ(size2, int32_t(std::sqrt(4104.0 * 4104 + 4128.0 * 4128 + 584.0 * 584)));
}

// A cube of side 20 around the origin, every square split along one
// diagonal, wound outward (or inward); vertex 8 sits on a degenerate face
// and vertex 9 on none.
std::vector<uint8_t> cube_bcm(bool outward) {
  // Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5 is (10, -10, 10).
  auto corner = [](int i) { return Vector{(i & 1) ? 10.f : -10.f, (i & 2) ? 10.f : -10.f, (i & 4) ? 10.f : -10.f}; };
  // Squares as four corners in cyclic order.
  const int squares[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  std::vector<std::array<int, 3>> tris;
  for (const auto& s : squares) {
    for (std::array<int, 3> t : {std::array<int, 3>{s[0], s[1], s[2]}, std::array<int, 3>{s[0], s[2], s[3]}}) {
      Vector a = corner(t[0]), b = corner(t[1]), c = corner(t[2]);
      double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
      double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      double centre[3] = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
      // The cube is centred on the origin, so a normal pointing the same way as the triangle's
      // centre points outward. Swapping two corners reverses the winding and with it the normal.
      bool out = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2] > 0;
      if (out != outward) std::swap(t[1], t[2]);
      tris.push_back(t);
    }
  }
  tris.push_back({8, 8, 8});
  Bytes b;
  b.text("BHCM").i16(10).i16(int(tris.size())).i16(1);
  for (const auto& t : tris) b.i16(t[0]).i16(t[1]).i16(t[2]).raw({0, 0, 0, 0, 0, 0}).u8(0);
  // Goes two vertices at a time, as one block holds two. Vertices 8 and 9 are no corners of the
  // cube and are put at the origin.
  for (int i = 0; i < 10; i += 2) {
    auto field = [&](int v, int axis) {
      if (v >= 8) return 0;
      Vector p = corner(v);
      return int(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
    };
    const int f[6] = {field(i, 0), field(i, 1), field(i, 2), field(i + 1, 0), field(i + 1, 1), field(i + 1, 2)};
    bcm_block(b, f);
  }
  for (int k = 0; k < 4; ++k) b.identity_with(0, 0, 0);
  return b.b;
}

TEST(ModelBcm, CubeNormalsFollowTheWinding) {
  for (bool outward : {true, false}) {
    const std::vector<uint8_t> file = cube_bcm(outward);
    G_Model m;
    ASSERT_TRUE(G_Model::LoadBcmBytes(&m, file, 128, 256, 1.0f));
    for (int i = 0; i < 8; ++i) {
      const Vert v = vertex_of(m, 0, i);
      double len = std::sqrt(double(v.nx) * v.nx + double(v.ny) * v.ny + double(v.nz) * v.nz);
      EXPECT_NEAR(len, 1.0, 1e-6) << i;
      // Area-weighted: each of the three squares at the corner gives 400 x its
      // axis for every triangle of it that holds the corner.
      double sum[3] = {0, 0, 0};
      // Rebuilds the expected normal from the loaded positions. Corner 1 lies in two triangles of
      // the +x square and in one of each other square it touches, so its outward sum is (800,
      // -400, -400), not an even diagonal.
      for (int t = 0; t < m.face_count; ++t) {
        const Face f = face_of(m, t);
        if (f.a != i && f.b != i && f.c != i) continue;
        Vector a = pos(m, 0, f.a), b = pos(m, 0, f.b), c = pos(m, 0, f.c);
        double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        sum[0] += e1[1] * e2[2] - e1[2] * e2[1];
        sum[1] += e1[2] * e2[0] - e1[0] * e2[2];
        sum[2] += e1[0] * e2[1] - e1[1] * e2[0];
      }
      double l = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
      EXPECT_NEAR(v.nx, sum[0] / l, 1e-6) << i;
      EXPECT_NEAR(v.ny, sum[1] / l, 1e-6) << i;
      EXPECT_NEAR(v.nz, sum[2] / l, 1e-6) << i;
      double facing = v.nx * v.x + v.ny * v.y + v.nz * v.z;
      if (outward)
        EXPECT_GT(facing, 0) << i;
      else
        EXPECT_LT(facing, 0) << i;
    }
    // Vertex 8 has only a face without area and vertex 9 has none, so their sums have no length;
    // the normal must be zero rather than the result of dividing by that length.
    for (int i : {8, 9}) {
      const Vert v = vertex_of(m, 0, i);
      EXPECT_EQ(v.nx, 0.0f);
      EXPECT_EQ(v.ny, 0.0f);
      EXPECT_EQ(v.nz, 0.0f);
    }
  }
}

TEST(Model, FreeZeroesEverything) {
  G_Model m;
  bool ok;
  load_plain(m, sample_plain(), ok);
  ASSERT_TRUE(ok);
  G_Model::Free(&m);
  int16_t v = m.vertex_count, f = m.face_count, n = m.frame_count;
  int32_t size = m.size;
  EXPECT_EQ(v + f + n + size, 0);
  const void* faces = m.faces;
  const void* frames = m.frames;
  const void* masks = m.group_masks;
  EXPECT_EQ(faces, nullptr);
  EXPECT_EQ(frames, nullptr);
  EXPECT_EQ(masks, nullptr);
}

TEST(Model, FileSizes) {
  // The header is 10 bytes and each face 13; each frame takes 9 bytes a vertex and eight 64-byte
  // matrices. A frame count of 0 counts as 1.
  EXPECT_EQ(GM_PlainFileSize(5, 2, 2), 10u + 26u + 2u * (45u + 512u));
  EXPECT_EQ(GM_PlainFileSize(5, 2, 0), 10u + 26u + 45u + 512u);
  // A .bcm frame takes 9 bytes for each pair of vertices, rounded up, so 3 vertices need 18, and
  // its four 64-byte matrices add 256.
  EXPECT_EQ(GM_BcmFileSize(3, 1, 1), 10u + 13u + 18u + 256u);
  EXPECT_EQ(GM_BcmFileSize(4096, 2048, 64), 10u + 13u * 2048u + 64u * (9u * 2048u + 256u));
}

}  // namespace
