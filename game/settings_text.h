// Small text helpers of the settings and high-score files: bounded copies
// into the fixed text fields, and numbers read the way the C library's "%d"
// reads them (without its undefined behaviour on overflow).
#pragma once

#include <cstddef>
#include <cstdint>

// Copies at most size - 1 bytes of src (null: empty) into dst and ends it with 0.
void GU_CopyText(char* dst, std::size_t size, const char* src);

// "%d": blanks skipped, an optional sign, at least one digit. A value beyond
// the 32-bit range gives the nearest limit. Returns false (out unchanged) when there is no number; `end`
// (when given) receives the first byte after the number.
bool GU_ScanInt(const char* text, int32_t& out, const char** end = nullptr);

// The text's leading decimal integer, 0 when it has none.
int32_t GU_LeadingInt(const char* text);
