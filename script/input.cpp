/*
 * Two readers behind one interface: one passes each call to a stdio stream, the other walks a
 * position through a block of memory. Without an open stream the file reader returns neutral
 * values instead of touching it. The memory reader raises its end flag only when a read asks for
 * more than is left, as stdio does.
 */
#include "script/input.h"

#include <cstring>

#include "platform/paths.h"

namespace script {

bool FileInput::Open(const char* path) {
  Close();
  // A directory or a device would never reach the end of its data.
  if (!pf_is_regular_file(path)) return false;
  stream_ = pf_fopen(path, "rb");
  return stream_ != nullptr;
}

int32_t FileInput::Length() {
  if (!stream_) return 0;
  // The seeks clear the stream's end mark, so Eof turns false until another read hits the end.
  long here = std::ftell(stream_);
  std::fseek(stream_, 0, SEEK_END);
  long len = std::ftell(stream_);
  std::fseek(stream_, here, SEEK_SET);
  return int32_t(len);
}

int32_t FileInput::Read(void* buffer, int32_t size, int32_t count) {
  if (!stream_ || size <= 0 || count <= 0) return 0;
  return int32_t(std::fread(buffer, size_t(size), size_t(count), stream_));
}

// True does not mean a line arrived: at the end fgets leaves the buffer untouched, so the lexer
// empties it beforehand.
bool FileInput::Gets(char* buffer, int32_t n) {
  if (stream_ && n > 0) std::fgets(buffer, n, stream_);
  return true;
}

int32_t FileInput::Getc() { return stream_ ? std::fgetc(stream_) : EOF; }

bool FileInput::Eof() { return !stream_ || std::feof(stream_) != 0; }

int32_t FileInput::Tell() { return stream_ ? int32_t(std::ftell(stream_)) : -1; }

int32_t FileInput::Seek(int32_t offset, int32_t whence) {
  return stream_ ? std::fseek(stream_, offset, whence) : -1;
}

void FileInput::Close() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
}

bool FileInput::Error() { return stream_ && std::ferror(stream_) != 0; }

int32_t MemoryInput::Read(void* buffer, int32_t size, int32_t count) {
  if (size <= 0 || count <= 0) return 0;
  // Only whole items are copied: with 10 bytes left, size 4 and count 3, two items move and 2
  // bytes stay unread.
  int32_t avail = (size_ - pos_) / size;
  int32_t items = count < avail ? count : avail;
  std::memcpy(buffer, data_ + pos_, size_t(items) * size_t(size));
  pos_ += items * size;
  if (items < count) eof_ = true;
  return items;
}

bool MemoryInput::Gets(char* buffer, int32_t n) {
  if (n <= 0) return true;
  if (pos_ >= size_) {
    eof_ = true;
    return true;
  }
  int32_t k = 0;
  while (k < n - 1) {
    if (pos_ >= size_) {
      eof_ = true;
      break;
    }
    char c = data_[pos_++];
    buffer[k++] = c;
    if (c == '\n') break;
  }
  buffer[k] = '\0';
  return true;
}

int32_t MemoryInput::Getc() {
  if (pos_ >= size_) {
    eof_ = true;
    return EOF;
  }
  return static_cast<unsigned char>(data_[pos_++]);
}

int32_t MemoryInput::Seek(int32_t offset, int32_t whence) {
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : size_;
  int64_t p = base + offset;
  // Landing exactly on size_ is allowed; a refused seek changes neither position nor end flag.
  if (p < 0 || p > size_) return -1;
  pos_ = int32_t(p);
  eof_ = false;
  return 0;
}

}  // namespace script
