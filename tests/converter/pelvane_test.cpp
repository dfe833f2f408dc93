// Pelvane driven as a program: its command line, its two output lines, its
// exit status and the bytes of the .bcm files it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/model_bytes.h"
#include "engine/model.h"

using namespace model_bytes;
namespace fs = std::filesystem;

namespace {

// What one run gave: its standard output and its exit code, or -1 when it could not be started or
// did not exit normally.
struct Result {
  std::string out;
  int status;
};

// Makes one shell word of any text. A quote inside closes the string, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'. Without this the semicolons in the model arguments
// would end the command.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the converter with the given arguments, after an optional shell prefix.
Result pelvane(const std::vector<std::string>& args, const std::string& prefix = "") {
  // The prefix is not quoted, so it runs as shell code in the same shell and its limits and traps
  // reach the converter.
  std::string cmd = prefix + quote(OSTRUN_BINARY_DIR "/pelvane");
  for (const std::string& a : args) cmd += " " + quote(a);
  Result r;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {"", -1};
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The output is read to its end before the wait, so the converter cannot block on a full pipe.
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Gives each test a directory named after it, so that tests do not see each other's models.
class Pelvane : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  fs::path dir;
};

// Three vertices (so two blocks a frame) and two frames, holding the packing
// cases: (2047, -2048, 1) and (-1, 2048, 4095), the last wrapping in 12 bits.
std::vector<uint8_t> packing_plain() {
  // The odd vertex count leaves the third vertex without a partner in its block, which tests the
  // padding.
  PlainFrame f0{{{2047, -2048, 1, 0, 0, 127}, {-1, 2048, 4095, 0, 0, 0}, {100, -100, 0, 0, 0, 0}}, 1, 2, 3};
  PlainFrame f1{{{0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {-2048, 2047, -1, 0, 0, 0}}, -0.5f, 0, 64};
  return plain_file(3, {{0, 1, 2, {0, 255, 64, 128, 127, 1}, 5}}, {f0, f1});
}

// The expected file written out by hand, so that it does not depend on the encoder under test.
std::vector<uint8_t> packing_bcm_expected() {
  Bytes b;
  // After the four letters come 3 vertices, 1 face and 2 frames, each a 16-bit number with the low
  // byte first.
  b.raw({'B', 'H', 'C', 'M', 0x03, 0x00, 0x01, 0x00, 0x02, 0x00});
  // One face takes 13 bytes: three 16-bit vertex indices, six texel bytes and the group, 5.
  b.raw({0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0xFF, 0x40, 0x80, 0x7F, 0x01, 0x05});
  // frame 0: (0x7FF, 0x800, 0x001) (0xFFF, 0x800, 0xFFF); (0x064, 0xF9C, 0x000) and zero bits
  b.raw({0xFF, 0x07, 0x80, 0x01, 0xF0, 0xFF, 0x00, 0xF8, 0xFF});
  // Two 12-bit fields share three bytes, low bits first: 0x064 and 0xF9C (-100) become 64 C0 F9.
  b.raw({0x64, 0xC0, 0xF9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  // The offset grows with the matrix number: (1, 2, 3), (2, 4, 6), (3, 6, 9) and (4, 8, 12).
  for (int k = 0; k < 4; ++k) b.identity_with(1.0f * (k + 1), 2.0f * (k + 1), 3.0f * (k + 1));
  // frame 1: (0, 0, 0) (1, 1, 1); (0x800, 0x7FF, 0xFFF)
  b.raw({0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x10, 0x00});
  b.raw({0x00, 0xF8, 0x7F, 0xFF, 0x0F, 0x00, 0x00, 0x00, 0x00});
  for (int k = 0; k < 4; ++k) b.identity_with(-0.5f * (k + 1), 0.0f, 64.0f * (k + 1));
  return b.b;
}

// The first output line gives the texture size used, 128 by 256 by default, and whether the model
// loaded; the second says whether the file was written.
TEST_F(Pelvane, GoldenBytes) {
  write_file(path("model.x"), packing_plain());
  Result r = pelvane({path("model.x"), path("out.bcm")});
  EXPECT_EQ(r.out, path("model.x") + " [128,256] = 1\n1\n");
  EXPECT_EQ(r.status, 0);
  std::vector<uint8_t> got = read_file(path("out.bcm")), want = packing_bcm_expected();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(int(got[i]), int(want[i])) << "byte " << i;
}

TEST_F(Pelvane, TextureSizesScaleTheTexelBytes) {
  // The loader divides the texel bytes by the frame size given on the
  // command line and the writer multiplies them back by the same size.
  write_file(path("model.x"), plain_file(3, {{0, 1, 2, {64, 32, 0, 31, 63, 0}, 0}},
                                         {{{{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}}}));
  Result r = pelvane({path("model.x") + ";64;32", path("out.bcm")});
  EXPECT_EQ(r.out, path("model.x") + " [64,32] = 1\n1\n");
  std::vector<uint8_t> got = read_file(path("out.bcm"));
  // The ten header bytes and one 13-byte face make 23. The texels start at 16, after the header
  // and six bytes of indices.
  ASSERT_GE(got.size(), 23u);
  const int texels[6] = {64, 32, 0, 31, 63, 0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(int(got[16 + k]), texels[k]) << k;
}

TEST_F(Pelvane, CommandLines) {
  write_file(path("model.x"), packing_plain());
  const std::string in = path("model.x"), out = path("out.bcm");
  // A size left out or empty keeps its default. Blanks and a sign may precede a number, but a
  // blank after it ends the parsing, so ";64 ;32" keeps the height 256. A number too large for 32
  // bits is held at 2147483647. With an empty file name the sizes are not read either. Further
  // fields and arguments are ignored, and fewer than two arguments print nothing.
  struct Case {
    std::vector<std::string> args;
    std::string line1;  // empty: nothing printed at all
    bool written;
  } cases[] = {
      {{in, out}, in + " [128,256] = 1", true},
      {{in + ";64;32", out}, in + " [64,32] = 1", true},
      {{in + ";64", out}, in + " [64,256] = 1", true},
      {{in + ";64;", out}, in + " [64,256] = 1", true},
      {{in + ";;32", out}, in + " [128,256] = 1", true},
      {{in + "; -3;+7", out}, in + " [-3,7] = 1", true},
      {{in + ";64 ;32", out}, in + " [64,256] = 1", true},
      {{in + ";99999999999;1", out}, in + " [2147483647,1] = 1", true},
      {{in + ";64;32;junk", out, "ignored"}, in + " [64,32] = 1", true},
      {{";64;32", out}, " [128,256] = 0", false},
      {{"", out}, " [128,256] = 0", false},
      {{path("missing.x"), out}, path("missing.x") + " [128,256] = 0", false},
      {{std::string(1000, 'n') + ";16;16", out}, std::string(1000, 'n') + " [16,16] = 0", false},
      {{in}, "", false},
      {{}, "", false},
  };
  for (const Case& c : cases) {
    // The output of the case before must go, or a failing case would find it and seem to have
    // written a file.
    fs::remove(out);
    Result r = pelvane(c.args);
    std::string want = c.line1.empty() ? "" : c.line1 + "\n" + (c.written ? "1\n" : "0\n");
    std::string what = c.args.empty() ? "(none)" : c.args[0].substr(0, 80);
    EXPECT_EQ(r.out, want) << what;
    EXPECT_EQ(r.status, c.written ? 0 : 1) << what;
    EXPECT_EQ(fs::exists(out), c.written) << what;
  }
}

TEST_F(Pelvane, BrokenInputWritesNothing) {
  std::vector<uint8_t> bad = packing_plain();
  // Skips the ten header bytes and the face's twelve bytes of indices and texels to reach its
  // group. The groups are bits of a 32-bit mask, so 31 is the last that fits.
  bad[10 + 12] = 32;  // group 32
  write_file(path("bad.x"), bad);
  Result r = pelvane({path("bad.x"), path("out.bcm")});
  EXPECT_EQ(r.out, path("bad.x") + " [128,256] = 0\n0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(path("out.bcm")));
}

TEST_F(Pelvane, WriteFailures) {
  write_file(path("model.x"), packing_plain());
  Result r = pelvane({path("model.x"), path("no/such/dir/out.bcm")});
  EXPECT_EQ(r.out, path("model.x") + " [128,256] = 1\n0\n");
  EXPECT_EQ(r.status, 1);

  // /dev/full opens normally but refuses the data, so this failure comes after a successful open.
  r = pelvane({path("model.x"), "/dev/full"});
  EXPECT_EQ(r.out, path("model.x") + " [128,256] = 1\n0\n");
  EXPECT_EQ(r.status, 1);

  // A file size limit of one 512-byte block cuts the output short: the
  // partial file is removed.
  std::vector<PlainVertex> many(600, PlainVertex{1, 2, 3, 0, 0, 0});
  // 600 vertices make 300 blocks of 9 bytes, 2700 in all, well past the limit.
  write_file(path("big.x"), plain_file(600, {{0, 1, 2, {0, 0, 0, 0, 0, 0}, 0}}, {{many}}));
  // Going over the limit raises SIGXFSZ, which would kill the converter. The ignored signal stays
  // ignored across exec, so the write fails with an error instead and the converter can clean up.
  r = pelvane({path("big.x"), path("big.bcm")}, "ulimit -f 1; trap '' XFSZ; exec ");
  EXPECT_EQ(r.out, path("big.x") + " [128,256] = 1\n0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(path("big.bcm")));
}

TEST_F(Pelvane, RoundTrip) {
  // Faces, groups, indices, whole-unit positions and matrices 0 to 3 survive.
  PlainFrame f0{{{0, 0, 0, 127, 0, 0}, {-7, 300, 2047, 0, 0, 0}, {-2048, 5, -9, 0, 0, 0}, {12, 13, 14, 0, 0, 0}},
                0.25f, -8, 100};
  // The second frame differs in its heights (300 becomes -150) and its offset, so frames that were
  // swapped or repeated would show.
  PlainFrame f1 = f0;
  for (PlainVertex& v : f1.vertices) v.y = -v.y / 2;
  f1.tx = 3;
  // Groups 0 and 31 are the two ends of the mask.
  const std::vector<PlainFace> faces = {{0, 1, 2, {0, 8, 16, 24, 32, 40}, 0},
                                        {3, 2, 1, {255, 254, 253, 252, 251, 250}, 31},
                                        {0, 3, 1, {1, 2, 3, 4, 5, 6}, 17}};
  write_file(path("model.x"), plain_file(4, faces, {f0, f1}));
  Result r = pelvane({path("model.x") + ";256;256", path("model.bcm")});
  ASSERT_EQ(r.status, 0) << r.out;

  G_Model plain, bcm;
  // Both loads use the size given to the converter; another size would scale the texture
  // coordinates differently and the faces would not match.
  ASSERT_TRUE(G_Model::LoadPlain(&plain, path("model.x").c_str(), 256, 256, 1.0f));
  ASSERT_TRUE(G_Model::LoadBcm(&bcm, path("model.bcm").c_str(), 256, 256, 1.0f));
  int16_t pv = plain.vertex_count, bv = bcm.vertex_count, pf = plain.face_count, bf = bcm.face_count;
  int16_t pn = plain.frame_count, bn = bcm.frame_count;
  int32_t ps = plain.size, bs = bcm.size;
  EXPECT_EQ(pv, bv);
  EXPECT_EQ(pf, bf);
  EXPECT_EQ(pn, bn);
  EXPECT_EQ(ps, bs);
  for (int i = 0; i < pf; ++i) {
    const GM_Face a = plain.faces[i], b = bcm.faces[i];
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "face " << i;
  }
  for (int i = 0; i < pv; ++i) EXPECT_EQ(plain.group_masks[i], bcm.group_masks[i]) << i;
  for (int k = 0; k < pn; ++k) {
    for (int i = 0; i < pv; ++i) {
      const GM_Vertex a = plain.frames[k].vertices[i], b = bcm.frames[k].vertices[i];
      const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
      // The positions must match exactly, as whole numbers from -2048 to 2047 fit in 12 bits
      // without loss. The other vertex fields are not compared.
      for (int d = 0; d < 3; ++d) EXPECT_EQ(pa[d], pb[d]) << "frame " << k << " vertex " << i;
    }
    for (int m = 0; m < 4; ++m)
      EXPECT_EQ(std::memcmp(&plain.frames[k].matrices[m], &bcm.frames[k].matrices[m], sizeof(Matrix)), 0);
  }
}

}  // namespace
