// The compiler's source input: an abstract line-oriented reader and its file
// implementation.
#pragma once

#include <cstdint>
#include <cstdio>

namespace script {

class VInput {
 public:
  virtual ~VInput() = default;
  virtual bool Open(const char* path) = 0;
  virtual int32_t Length() = 0;
  virtual int32_t Read(void* buffer, int32_t size, int32_t count) = 0;
  // One line, at most n - 1 bytes with its line end when that fits; always terminated.
  virtual bool Gets(char* buffer, int32_t n) = 0;
  virtual int32_t Getc() = 0;
  // True once a read has found no more data.
  virtual bool Eof() = 0;
  virtual int32_t Tell() = 0;
  virtual int32_t Seek(int32_t offset, int32_t whence) = 0;
  virtual void Close() = 0;
  // True when a read failed for another reason than the end of the input.
  virtual bool Error() = 0;
};

// A VInput over one buffered file stream. Open resolves game paths (mixed
// case, backslashes) and opens only regular files.
class FileInput final : public VInput {
 public:
  FileInput() = default;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  ~FileInput() override { Close(); }

  bool Open(const char* path) override;
  int32_t Length() override;
  int32_t Read(void* buffer, int32_t size, int32_t count) override;
  bool Gets(char* buffer, int32_t n) override;
  int32_t Getc() override;
  bool Eof() override;
  int32_t Tell() override;
  int32_t Seek(int32_t offset, int32_t whence) override;
  void Close() override;
  bool Error() override;

 private:
  std::FILE* stream_ = nullptr;
};

// A VInput over a text held in memory (the same line semantics as a file).
class MemoryInput final : public VInput {
 public:
  MemoryInput(const char* data, int32_t size) : data_(data), size_(size) {}

  bool Open(const char*) override { return true; }
  int32_t Length() override { return size_; }
  int32_t Read(void* buffer, int32_t size, int32_t count) override;
  bool Gets(char* buffer, int32_t n) override;
  int32_t Getc() override;
  bool Eof() override { return eof_; }
  int32_t Tell() override { return pos_; }
  int32_t Seek(int32_t offset, int32_t whence) override;
  void Close() override {}
  bool Error() override { return false; }

 private:
  const char* data_;
  int32_t size_;
  int32_t pos_ = 0;
  bool eof_ = false;
};

}  // namespace script
