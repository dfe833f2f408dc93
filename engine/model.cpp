#include "engine/model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/paths.h"

namespace {

constexpr std::size_t PLAIN_FACE_BYTES = 13;
constexpr std::size_t PLAIN_VERTEX_BYTES = 9;
constexpr std::size_t BCM_BLOCK_BYTES = 9;
constexpr std::size_t MATRIX_BYTES = sizeof(Matrix);
constexpr std::size_t HEADER_BYTES = 10;

// The largest file either format can need; bytes past it are never read.
constexpr std::size_t MAX_FILE_BYTES = HEADER_BYTES + PLAIN_FACE_BYTES * GM_MAX_FACES +
    GM_MAX_FRAMES * (PLAIN_VERTEX_BYTES * GM_MAX_VERTICES + GM_ATTACHMENTS * MATRIX_BYTES);

// A cursor over the file's bytes. Callers ask `have` for a whole section
// before reading it, so the reads themselves need no checks.
struct Reader {
  const uint8_t* p;
  std::size_t left;

  bool have(std::size_t n) const { return n <= left; }
  uint8_t u8() {
    --left;
    return *p++;
  }
  int16_t i16() {
    uint16_t v = uint16_t(p[0] | (p[1] << 8));
    p += 2;
    left -= 2;
    return int16_t(v);
  }
  void skip(std::size_t n) {
    p += n;
    left -= n;
  }
  Matrix matrix() {
    Matrix m;
    std::memcpy(&m, p, MATRIX_BYTES);  // the host is little endian like the file
    skip(MATRIX_BYTES);
    return m;
  }
};

enum class Format { Plain, Bcm };

std::size_t frame_bytes(Format f, std::size_t vertices) {
  if (f == Format::Plain) return PLAIN_VERTEX_BYTES * vertices + GM_ATTACHMENTS * MATRIX_BYTES;
  return BCM_BLOCK_BYTES * ((vertices + 1) / 2) + GM_BCM_ATTACHMENTS * MATRIX_BYTES;
}

std::size_t file_bytes(Format f, int vertices, int faces, int frames) {
  std::size_t n = std::size_t(frames < 1 ? 1 : frames);
  return HEADER_BYTES + PLAIN_FACE_BYTES * std::size_t(faces) + n * frame_bytes(f, std::size_t(vertices));
}

// A file's bytes, read whole into a buffer that is not zero-filled first.
// At most MAX_FILE_BYTES are taken; the loaders never need more. (Not mapped:
// a file cut short by another program while mapped would fault.)
class FileBytes {
 public:
  // False when the file cannot be opened or read.
  bool read(const char* path) {
    std::FILE* f = pf_fopen(path, "rb");
    if (!f) return false;
    // Only a regular file is read: a directory or a device has no end to take.
    struct stat st;
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fclose(f);
      return false;
    }
    std::size_t cap = MAX_FILE_BYTES;
    if (std::uint64_t(st.st_size) < cap) cap = std::size_t(st.st_size);
    data_.reset(new (std::nothrow) uint8_t[cap + 1]);
    bool ok = data_ != nullptr;
    size_ = 0;
    while (ok && size_ < cap) {
      std::size_t n = std::fread(data_.get() + size_, 1, cap - size_, f);
      if (n == 0) break;
      size_ += n;
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
  }
  std::span<const uint8_t> span() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  std::size_t size_ = 0;
};

Matrix scaled(const Matrix& m, float scale) {
  Matrix s, r;
  MatScaling(Vector{scale, scale, scale}, s);
  MatMul(m, s, r);
  return r;
}

int32_t sign_extend12(uint32_t v) { return int32_t(v << 20) >> 20; }

// Common start of both loaders: counts, group masks, faces and empty frames.
bool load_head(G_Model* model, Reader& in, Format fmt, int32_t texture_width, int32_t texture_height) {
  if (texture_width < 1) texture_width = 1;
  if (texture_height < 1) texture_height = 1;
  const float ku = 1.0f / float(texture_width), kv = 1.0f / float(texture_height);

  if (!in.have(HEADER_BYTES)) return false;
  in.skip(4);
  int16_t v = in.i16();
  if (v < 0 || v > GM_MAX_VERTICES) return false;
  model->vertex_count = v;
  int16_t f = in.i16();
  if (f < 0 || f > GM_MAX_FACES) return false;
  model->face_count = f;
  int16_t n = in.i16();
  if (n < 0 || n > GM_MAX_FRAMES) return false;
  if (n == 0) n = 1;
  model->frame_count = n;
  // Nothing is allocated for counts the file cannot hold.
  if (!in.have(file_bytes(fmt, v, f, n) - HEADER_BYTES)) return false;

  model->group_masks = new (std::nothrow) uint32_t[std::size_t(v)]();
  model->faces = new (std::nothrow) GM_Face[std::size_t(f)];
  if (!model->group_masks || !model->faces) return false;

  for (int i = 0; i < f; ++i) {
    GM_Face& face = model->faces[i];
    face.a = in.i16();
    face.b = in.i16();
    face.c = in.i16();
    face.ua = float(in.u8()) * ku;
    face.va = float(in.u8()) * kv;
    face.ub = float(in.u8()) * ku;
    face.vb = float(in.u8()) * kv;
    face.uc = float(in.u8()) * ku;
    face.vc = float(in.u8()) * kv;
    uint8_t group = in.u8();
    face.group = group;
    int16_t a = face.a, b = face.b, c = face.c;
    if (a < 0 || a >= v || b < 0 || b >= v || c < 0 || c >= v || group >= GM_GROUPS) return false;
    uint32_t bit = uint32_t(1) << group;
    model->group_masks[a] |= bit;
    model->group_masks[b] |= bit;
    model->group_masks[c] |= bit;
  }

  model->frames = new (std::nothrow) GM_Frame[std::size_t(n)];
  if (!model->frames) return false;
  for (int k = 0; k < n; ++k) {
    model->frames[k].vertices = new (std::nothrow) GM_Vertex[std::size_t(v)];
    if (!model->frames[k].vertices) return false;
  }
  return true;
}

int16_t le16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

void read_plain_frame(GM_Frame& frame, Reader& in, int vertices, float scale) {
  const float kn = 1.0f / 127.0f;
  const uint8_t* p = in.p;
  for (int i = 0; i < vertices; ++i, p += PLAIN_VERTEX_BYTES) {
    GM_Vertex& vx = frame.vertices[i];
    vx.x = float(le16(p)) * scale;
    vx.y = float(le16(p + 2)) * scale;
    vx.z = float(le16(p + 4)) * scale;
    vx.nx = float(int8_t(p[6])) * kn;
    vx.ny = float(int8_t(p[7])) * kn;
    vx.nz = float(int8_t(p[8])) * kn;
  }
  in.skip(PLAIN_VERTEX_BYTES * std::size_t(vertices));
  for (int k = 0; k < GM_ATTACHMENTS; ++k) frame.matrices[k] = scaled(in.matrix(), scale);
}

void read_bcm_frame(GM_Frame& frame, Reader& in, int vertices, float scale) {
  for (int i = 0; i < vertices; i += 2) {
    uint64_t lo;
    std::memcpy(&lo, in.p, 8);  // the host is little endian like the file
    uint32_t hi = in.p[8];
    in.skip(BCM_BLOCK_BYTES);
    uint32_t field[6];
    for (int k = 0; k < 5; ++k) field[k] = uint32_t(lo >> (12 * k)) & 0xFFF;
    field[5] = (uint32_t(lo >> 60) | (hi << 4)) & 0xFFF;
    for (int h = 0; h < 2 && i + h < vertices; ++h) {
      GM_Vertex& vx = frame.vertices[i + h];
      vx.x = float(sign_extend12(field[3 * h])) * scale;
      vx.y = float(sign_extend12(field[3 * h + 1])) * scale;
      vx.z = float(sign_extend12(field[3 * h + 2])) * scale;
      vx.nx = vx.ny = vx.nz = 0.0f;
    }
  }
  for (int k = 0; k < GM_BCM_ATTACHMENTS; ++k) frame.matrices[k] = scaled(in.matrix(), scale);
}

// The box over every vertex used by a face, in every frame, as the faces
// visit their corners a, b, c in order: a coordinate beyond the current bound
// replaces it, truncated. Within the int32 range that order does not matter
// (the bound ends as the truncated extreme), so a frame whose used
// coordinates all lie in it takes its extremes in one pass; any other frame
// is walked face by face.
void extend_box_by_faces(const G_Model* model, const GM_Vertex* vs, int32_t (&lo)[3], int32_t (&hi)[3]) {
  for (int i = 0; i < model->face_count; ++i) {
    const GM_Face& face = model->faces[i];
    for (int16_t idx : {face.a, face.b, face.c}) {
      const float c[3] = {vs[idx].x, vs[idx].y, vs[idx].z};
      for (int d = 0; d < 3; ++d) {
        if (c[d] < float(lo[d])) lo[d] = M_TruncToInt(c[d]);
        if (c[d] > float(hi[d])) hi[d] = M_TruncToInt(c[d]);
      }
    }
  }
}

void extend_box(const G_Model* model, const GM_Vertex* vs, int32_t (&lo)[3], int32_t (&hi)[3]) {
  float mn[3] = {INFINITY, INFINITY, INFINITY}, mx[3] = {-INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  for (int v = 0; v < model->vertex_count; ++v) {
    if (model->group_masks[v] == 0) continue;  // used by no face
    any = true;
    const float c[3] = {vs[v].x, vs[v].y, vs[v].z};
    for (int d = 0; d < 3; ++d) {
      mn[d] = c[d] < mn[d] ? c[d] : mn[d];
      mx[d] = c[d] > mx[d] ? c[d] : mx[d];
    }
  }
  if (!any) return;
  for (int d = 0; d < 3; ++d) {
    // Both bounds may still be infinite when every value is NaN; NaN is never beyond a bound.
    bool all_nan = mn[d] == INFINITY && mx[d] == -INFINITY;
    if (!all_nan && !(mn[d] > -2147483904.0f && mx[d] < 2147483648.0f)) {
      extend_box_by_faces(model, vs, lo, hi);
      return;
    }
  }
  for (int d = 0; d < 3; ++d) {
    if (mn[d] < float(lo[d])) lo[d] = M_TruncToInt(mn[d]);
    if (mx[d] > float(hi[d])) hi[d] = M_TruncToInt(mx[d]);
  }
}

// The box's diagonal, with the sum formed in 32-bit integers (wrapping as they do).
void compute_size(G_Model* model) {
  int32_t lo[3] = {32001, 32001, 32001}, hi[3] = {-32001, -32001, -32001};
  for (int k = 0; k < model->frame_count; ++k) extend_box(model, model->frames[k].vertices, lo, hi);
  uint32_t sum = 0;
  for (int d = 0; d < 3; ++d) {
    uint32_t delta = uint32_t(hi[d]) - uint32_t(lo[d]);
    sum += delta * delta;
  }
  int32_t s = int32_t(sum);
  uint32_t mag = s < 0 ? 0u - uint32_t(s) : uint32_t(s);
  model->size = M_TruncToInt(std::sqrt(double(mag)));
}

// Area-weighted corner normals from the faces' winding, normalised.
void compute_normals(G_Model* model) {
  for (int k = 0; k < model->frame_count; ++k) {
    GM_Vertex* vs = model->frames[k].vertices;
    for (int i = 0; i < model->face_count; ++i) {
      const GM_Face& face = model->faces[i];
      const GM_Vertex &a = vs[face.a], &b = vs[face.b], &c = vs[face.c];
      Vector e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z}, n;
      VecCross(e1, e2, n);
      for (int16_t idx : {face.a, face.b, face.c}) {
        vs[idx].nx += n.x;
        vs[idx].ny += n.y;
        vs[idx].nz += n.z;
      }
    }
    for (int i = 0; i < model->vertex_count; ++i) {
      GM_Vertex& v = vs[i];
      float sq = v.nx * v.nx + v.ny * v.ny + v.nz * v.nz;
      float l = sq > 0.0f ? std::sqrt(sq) : 0.0f;
      if (l > 0.001f) {
        v.nx /= l;
        v.ny /= l;
        v.nz /= l;
      } else {
        v.nx = v.ny = v.nz = 0.0f;
      }
    }
  }
}

bool load(G_Model* model, std::span<const uint8_t> file, Format fmt, int32_t texture_width,
          int32_t texture_height, float scale) {
  G_Model::Free(model);
  Reader in{file.data(), file.size()};
  if (!load_head(model, in, fmt, texture_width, texture_height)) return false;
  for (int k = 0; k < model->frame_count; ++k) {
    if (fmt == Format::Plain)
      read_plain_frame(model->frames[k], in, model->vertex_count, scale);
    else
      read_bcm_frame(model->frames[k], in, model->vertex_count, scale);
  }
  compute_size(model);
  if (fmt == Format::Bcm) compute_normals(model);
  return true;
}

}  // namespace

GM_Frame::GM_Frame() {
  for (Matrix& m : matrices) MatSetDiagonal(m, 1.0f);
}

GM_Frame::~GM_Frame() { delete[] vertices; }

G_Model::~G_Model() { Free(this); }

void G_Model::Free(G_Model* model) {
  delete[] model->faces;
  delete[] model->frames;
  delete[] model->group_masks;
  model->faces = nullptr;
  model->frames = nullptr;
  model->group_masks = nullptr;
  model->vertex_count = model->face_count = model->frame_count = 0;
  model->size = 0;
}

std::size_t GM_PlainFileSize(int vertices, int faces, int frames) {
  return file_bytes(Format::Plain, vertices, faces, frames);
}

std::size_t GM_BcmFileSize(int vertices, int faces, int frames) {
  return file_bytes(Format::Bcm, vertices, faces, frames);
}

bool G_Model::LoadPlainBytes(G_Model* model, std::span<const uint8_t> file, int32_t texture_width,
                             int32_t texture_height, float scale) {
  return load(model, file, Format::Plain, texture_width, texture_height, scale);
}

bool G_Model::LoadBcmBytes(G_Model* model, std::span<const uint8_t> file, int32_t texture_width,
                           int32_t texture_height, float scale) {
  return load(model, file, Format::Bcm, texture_width, texture_height, scale);
}

bool G_Model::LoadPlain(G_Model* model, const char* path, int32_t texture_width, int32_t texture_height,
                        float scale) {
  FileBytes bytes;
  if (!bytes.read(path)) return false;
  return LoadPlainBytes(model, bytes.span(), texture_width, texture_height, scale);
}

bool G_Model::LoadBcm(G_Model* model, const char* path, int32_t texture_width, int32_t texture_height,
                      float scale) {
  FileBytes bytes;
  if (!bytes.read(path)) return false;
  return LoadBcmBytes(model, bytes.span(), texture_width, texture_height, scale);
}
