/*
 * Turns BMP and JPEG bytes into RGB pictures and back, and feeds JPEG pictures to OpenGL as 2D
 * images. The file loaders read the whole file into memory, then decode into the engine's shared
 * buffers; G_2DImage::ReadPicture copies from the shared JPEG buffer into pixels the image owns,
 * and Load uploads those as a texture. A successful load therefore replaces the shared picture of
 * its kind. Fatal libjpeg errors come back through longjmp, so the decoder and encoder set the
 * jump point before their first libjpeg call that can fail.
 */
#include "engine/picture.h"

#include <GL/gl.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <sys/stat.h>

#include "engine/display.h"
#include "engine/gl_batch.h"
#include "platform/paths.h"

// ---------------------------------------------------------------- files

bool G_ReadFileBytes(const char* path, std::vector<std::uint8_t>& out, std::size_t max_bytes) {
  out.clear();
  std::FILE* f = pf_fopen(path, "rb");
  if (!f) return false;
  // Only a regular file has contents: a directory opens for reading here,
  // and its "size" is the largest file offset; a device never ends.
  struct stat st;
  bool ok = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            std::uint64_t(st.st_size) <= max_bytes;
  if (ok) {
    // An empty file succeeds with an empty vector; one that shrinks after fstat reads short and
    // fails.
    out.resize(std::size_t(st.st_size));
    ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

bool G_WriteFileBytes(const char* path, std::span<const std::uint8_t> bytes) {
  std::FILE* f = pf_fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose writes out what is still buffered, so a full disk may show up only here; it comes first
  // in the expression so that the file is closed even after a failed write.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// ---------------------------------------------------------------- BMP

namespace {

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

// Rows are padded to a multiple of four bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16
// for 15 bytes used. The 64-bit width keeps the product from overflowing.
std::size_t bmp_stride(std::int64_t width, int bits) { return std::size_t((width * bits + 31) / 32 * 4); }

// The file and info headers of an uncompressed BMP.
void put_headers(std::vector<std::uint8_t>& v, int width, int height, int bits, int colours,
                 bool top_down) {
  const std::uint32_t data = std::uint32_t(kFileHeader + kInfoHeader + 4 * colours);
  const std::uint32_t image = std::uint32_t(bmp_stride(width, bits) * height);
  v.push_back('B');
  v.push_back('M');
  put32(v, data + image);
  put32(v, 0);
  put32(v, data);
  put32(v, kInfoHeader);
  put32(v, std::uint32_t(width));
  put32(v, std::uint32_t(top_down ? -height : height));
  put16(v, 1);
  put16(v, std::uint32_t(bits));
  put32(v, 0);  // BI_RGB
  put32(v, image);
  put32(v, 2835);
  put32(v, 2835);
  put32(v, std::uint32_t(colours));
  put32(v, 0);
}

}  // namespace

// Every check that can refuse the file comes before the first write to out, so a refused file
// leaves the previous picture as it was.
bool G_DecodeBmp(std::span<const std::uint8_t> f, G_SharedPicture& out) {
  if (f.size() < kFileHeader + kInfoHeader || f[0] != 'B' || f[1] != 'M') return false;
  const std::uint32_t data = le32(&f[10]);
  const std::uint32_t info = le32(&f[14]);
  if (info < kInfoHeader || info > f.size() - kFileHeader) return false;
  const std::int32_t width = std::int32_t(le32(&f[18]));
  const std::int32_t raw_height = std::int32_t(le32(&f[22]));
  const std::uint32_t planes = le16(&f[26]), bits = le16(&f[28]), compression = le32(&f[30]);
  std::uint32_t colours = le32(&f[46]);
  if (planes != 1 || compression != 0 || (bits != 8 && bits != 24)) return false;
  // INT32_MIN is refused since negating it would overflow.
  if (width < 1 || raw_height == 0 || raw_height == INT32_MIN) return false;
  const bool top_down = raw_height < 0;
  const std::int32_t height = top_down ? -raw_height : raw_height;

  const std::size_t stride = bmp_stride(width, int(bits));
  const std::size_t used = std::size_t(width) * (bits / 8);
  if (data > f.size()) return false;
  const std::size_t avail = f.size() - data;
  // The last row may lack its padding, and dividing avoids a product that a huge height could
  // overflow. For width 5 at 24 bits and height 3, 47 bytes pass as 32 / 16 + 1 = 3, while 46 give
  // 2 and fail.
  if (avail < used || (avail - used) / stride + 1 < std::size_t(height)) return false;

  G_RGB palette[256] = {};
  if (bits == 8) {
    if (colours == 0 || colours > 256) colours = 256;
    const std::size_t at = kFileHeader + info;
    // A palette cut short by the end of the file is read as far as it goes; the remaining entries
    // stay black, so each index byte still finds a colour.
    colours = std::uint32_t(std::min<std::size_t>(colours, (f.size() - at) / 4));
    for (std::uint32_t i = 0; i < colours; ++i)
      palette[i] = {f[at + 4 * i + 2], f[at + 4 * i + 1], f[at + 4 * i]};
  }

  const std::size_t count = std::size_t(width) * std::size_t(height);
  out.width = width;
  out.height = height;
  out.bits_per_pixel = int(bits);
  out.pixels.resize(count * 3);
  out.indices.clear();
  if (bits == 8) out.indices.resize(count);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::int32_t stored = top_down ? y : height - 1 - y;
    const std::uint8_t* src = &f[data + std::size_t(stored) * stride];
    std::uint8_t* dst = &out.pixels[std::size_t(y) * width * 3];
    for (std::int32_t x = 0; x < width; ++x, dst += 3) {
      if (bits == 8) {
        const std::uint8_t i = src[x];
        out.indices[std::size_t(y) * width + x] = i;
        dst[0] = palette[i].r;
        dst[1] = palette[i].g;
        dst[2] = palette[i].b;
      } else {
        dst[0] = src[3 * x + 2];
        dst[1] = src[3 * x + 1];
        dst[2] = src[3 * x];
      }
    }
  }
  return true;
}

std::vector<std::uint8_t> G_EncodeBmp8(int width, int height, std::span<const std::uint8_t> indices,
                                       const G_RGB* palette, bool top_down) {
  std::vector<std::uint8_t> v;
  put_headers(v, width, height, 8, 256, top_down);
  for (int i = 0; i < 256; ++i) {
    v.push_back(palette[i].b);
    v.push_back(palette[i].g);
    v.push_back(palette[i].r);
    v.push_back(0);
  }
  const std::size_t stride = bmp_stride(width, 8);
  for (int r = 0; r < height; ++r) {
    const int y = top_down ? r : height - 1 - r;
    const std::uint8_t* row = &indices[std::size_t(y) * width];
    v.insert(v.end(), row, row + width);
    v.resize(v.size() + stride - std::size_t(width), 0);
  }
  return v;
}

std::vector<std::uint8_t> G_EncodeBmp24(const G_SharedPicture& p, bool top_down) {
  std::vector<std::uint8_t> v;
  put_headers(v, p.width, p.height, 24, 0, top_down);
  const std::size_t stride = bmp_stride(p.width, 24);
  for (int r = 0; r < p.height; ++r) {
    const int y = top_down ? r : p.height - 1 - r;
    const std::uint8_t* row = &p.pixels[std::size_t(y) * p.width * 3];
    for (int x = 0; x < p.width; ++x) {
      v.push_back(row[3 * x + 2]);
      v.push_back(row[3 * x + 1]);
      v.push_back(row[3 * x]);
    }
    v.resize(v.size() + stride - std::size_t(p.width) * 3, 0);
  }
  return v;
}

void G_PictureTo8Bit(const G_SharedPicture& p, std::vector<std::uint8_t>& out) {
  const std::size_t count = std::size_t(p.width) * std::size_t(p.height);
  // An 8-bit decode fills one index per pixel and the other decodes clear the list, so a matching
  // size tells the two kinds apart.
  if (p.indices.size() == count) {
    out = p.indices;
    return;
  }
  out.resize(count);
  for (std::size_t i = 0; i < count && 3 * i + 2 < p.pixels.size(); ++i) {
    const std::uint8_t* c = &p.pixels[3 * i];
    // Integer luminance: the weights add up to 256 and the 128 rounds to nearest, so white gives
    // 65408 >> 8 = 255 and pure red gives 77.
    out[i] = std::uint8_t((77 * c[0] + 150 * c[1] + 29 * c[2] + 128) >> 8);
  }
}

// ---------------------------------------------------------------- JPEG

namespace {

// libjpeg reports a fatal error by calling error_exit; ours jumps back to the
// decoder's or encoder's frame, which then cleans up. Only trivially
// destructible objects live in those frames between setjmp and the jump.
struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to mgr, and jpeg_error_exit casts it
  // to the whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void jpeg_error_exit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpeg_no_message(j_common_ptr) {}

void jpeg_set_errors(JpegError& err) {
  jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_error_exit;
  // libjpeg's warnings about damaged data are dropped here and the decode carries on.
  err.mgr.output_message = jpeg_no_message;
}

}  // namespace

bool G_DecodeJpeg(std::span<const std::uint8_t> file, G_SharedPicture& out, int max_width,
                  int max_height) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_set_errors(err);
  // Set before the create call, which can itself report an error through it.
  cinfo.err = &err.mgr;
  out.width = out.height = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    out.width = out.height = 0;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // A multi-scan picture keeps all its coefficients; bound what a file can ask for.
  cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg has no conversion from these four-channel forms to RGB.
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Must follow jpeg_read_header, which sets its own default, and precede jpeg_start_decompress,
  // which fixes the conversion.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const int width = int(cinfo.output_width), height = int(cinfo.output_height);
  const int keep_w = std::min(width, max_width), keep_h = std::min(height, max_height);
  // Scanlines arrive at full width, so they pass through one row from libjpeg's pool and only
  // keep_w pixels are copied; destroying cinfo frees the row.
  JSAMPARRAY row =
      (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, JDIMENSION(width) * 3, 1);
  out.pixels.resize(std::size_t(keep_w) * std::size_t(keep_h) * 3);
  out.indices.clear();
  for (int y = 0; y < keep_h; ++y) {
    jpeg_read_scanlines(&cinfo, row, 1);
    std::memcpy(&out.pixels[std::size_t(y) * keep_w * 3], row[0], std::size_t(keep_w) * 3);
  }
  // jpeg_finish_decompress raises an error while scanlines are unread. A 2000 x 1500 picture
  // limited to 1280 x 1024 stops after 1024 rows and must be aborted instead.
  if (keep_h == height)
    jpeg_finish_decompress(&cinfo);
  else
    jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  out.width = keep_w;
  out.height = keep_h;
  out.bits_per_pixel = 24;
  return true;
}

bool G_EncodeJpeg(const G_SharedPicture& p, int quality, std::vector<std::uint8_t>& out) {
  if (p.width < 1 || p.height < 1 || p.pixels.size() < std::size_t(p.width) * p.height * 3) return false;
  jpeg_compress_struct cinfo;
  JpegError err;
  jpeg_set_errors(err);
  cinfo.err = &err.mgr;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(p.width);
  cinfo.image_height = JDIMENSION(p.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and reset the tables, so the colour space is set before
  // this call and the quality after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&p.pixels[std::size_t(cinfo.next_scanline) * p.width * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The size is final only after jpeg_finish_compress. jpeg_destroy_compress leaves the output
  // buffer alone, so it is copied and freed here.
  out.assign(buffer, buffer + size);
  std::free(buffer);
  return true;
}

// ---------------------------------------------------------------- shared buffers

bool G_LoadBitmapFile(const char* path) {
  if (!G_SharedBitmap) return false;
  std::vector<std::uint8_t> bytes;
  return G_ReadFileBytes(path, bytes, G_PICTURE_FILE_MAX) && G_DecodeBmp(bytes, *G_SharedBitmap);
}

// A failed decode leaves the shared picture at 0 x 0, whereas a failed read leaves it untouched.
bool G_LoadJpegFile(const char* path) {
  if (!G_SharedJpeg) return false;
  std::vector<std::uint8_t> bytes;
  return G_ReadFileBytes(path, bytes, G_PICTURE_FILE_MAX) &&
         G_DecodeJpeg(bytes, *G_SharedJpeg, G_IMAGE_MAX_WIDTH, G_IMAGE_MAX_HEIGHT);
}

// ---------------------------------------------------------------- 2D images

bool G_2DImage::ReadPicture(G_2DImage* image, const char* path) {
  // Loading comes before Free, so a file that fails to decode leaves the image's old pixels and
  // texture in place.
  if (!G_LoadJpegFile(path)) return false;
  Free(image);
  const G_SharedPicture& jpeg = *G_SharedJpeg;
  const int width = std::clamp(jpeg.width, 1, G_IMAGE_MAX_WIDTH);
  const int height = std::clamp(jpeg.height, 1, G_IMAGE_MAX_HEIGHT);
  image->pixels = new (std::nothrow) G_RGB[std::size_t(width) * std::size_t(height)];
  if (!image->pixels) return false;
  image->width = width;
  image->height = height;
  std::uint8_t* dst = &image->pixels[0].r;
  std::memset(dst, 0, std::size_t(width) * height * 3);
  const int copy_w = std::min(width, jpeg.width), copy_h = std::min(height, jpeg.height);
  for (int y = 0; y < copy_h; ++y)
    std::memcpy(dst + std::size_t(y) * width * 3, &jpeg.pixels[std::size_t(y) * jpeg.width * 3],
                std::size_t(copy_w) * 3);
  return true;
}

bool G_2DImage::Load(G_2DImage* image, const char* path) {
  if (!ReadPicture(image, path)) return false;
  // Without a valid GL context Load returns false, yet the pixels already read stay in the image.
  if (!G_IsContextValid()) return false;
  // No bind follows, so the upload relies on the new name being the bound texture on return.
  const std::uint32_t name = G_NewTextureName(GL_CLAMP, GL_NEAREST, GL_NEAREST);
  if (name == 0) return false;
  image->gl_name = name;
  // Only the upload's own error counts.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // Rows hold width * 3 bytes without padding; at GL's default alignment of 4, width 5 would be
  // read as 16 bytes a row instead of 15.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, image->width, image->height, 0, GL_RGB, GL_UNSIGNED_BYTE,
               image->pixels);
  return glGetError() == GL_NO_ERROR;
}

void G_2DImage::Draw(G_2DImage* image, std::int32_t x, std::int32_t y) {
  G_BindTexture(image->gl_name);
  const int x1 = x + image->width, y1 = y + image->height;
  G_GLBatch batch(GL_QUADS);
  glColor4ub(255, 255, 255, 255);
  // Texture row 0 is the picture's top row, so t = 0 belongs to the edge at y.
  glTexCoord2f(0, 0);
  glVertex2i(x, y);
  glTexCoord2f(1, 0);
  glVertex2i(x1, y);
  glTexCoord2f(1, 1);
  glVertex2i(x1, y1);
  glTexCoord2f(0, 1);
  glVertex2i(x, y1);
}

void G_2DImage::Free(G_2DImage* image) {
  delete[] image->pixels;
  // Cleared so that a later Free, such as the destructor's, does not delete the pixels twice.
  image->pixels = nullptr;
  G_DeleteTexture(image->gl_name);
}

void CG_Image::Destroy(bool all) {
  CSICTL_Base::Destroy(all);
  if (!image) return;
  // The image's destructor frees its pixels and texture; nulling the pointer makes the later call
  // from ~CG_Image skip this part.
  delete image;
  image = nullptr;
}
