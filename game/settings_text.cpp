/*
 * Copies text into fixed fields and reads decimal numbers that clamp at the 32-bit limits.
 */
#include "game/settings_text.h"

#include <algorithm>
#include <cstring>

void GU_CopyText(char* dst, std::size_t size, const char* src) {
  if (size == 0) return;
  // The scan stops at size - 1 bytes, so a longer source is cut and the terminator still fits.
  std::size_t n = src ? strnlen(src, size - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
}

bool GU_ScanInt(const char* text, int32_t& out, const char** end) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  // Saturates at the 32-bit limits: the magnitude stops growing past 2^31.
  constexpr uint64_t kLimit = uint64_t(INT32_MAX) + 1;
  // Capping at each digit keeps v * 10 within 64 bits. "2147483648" becomes 2147483647, while
  // "-2147483648" is kept exactly.
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') v = std::min(v * 10u + uint64_t(*p++ - '0'), kLimit);
  if (negative) out = int32_t(-int64_t(v));
  else out = int32_t(std::min<uint64_t>(v, INT32_MAX));
  if (end) *end = p;
  return true;
}

int32_t GU_LeadingInt(const char* text) {
  int32_t v = 0;
  return GU_ScanInt(text, v) ? v : 0;
}
