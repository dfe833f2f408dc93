#include "script/lexer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "script/compiler.h"
#include "script/input.h"

namespace script {

namespace {

enum ScanStatus { SCAN_EMPTY = 0, SCAN_TOKEN = 1, SCAN_UNCLOSED = -1 };

// Character classes, one bit each.
enum : uint8_t { C_BLANK = 1, C_DIGIT = 2, C_HEX = 4, C_IDSTART = 8, C_IDCHAR = 16 };
struct CharClasses {
  uint8_t of[256] = {};
  constexpr CharClasses() {
    of[uint8_t(' ')] = of[uint8_t('\t')] = of[uint8_t('\n')] = of[uint8_t('\r')] = C_BLANK;
    for (int c = '0'; c <= '9'; ++c) of[c] = C_DIGIT | C_HEX | C_IDCHAR;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = C_IDSTART | C_IDCHAR | (c <= 'F' ? C_HEX : 0);
    for (int c = 'a'; c <= 'z'; ++c) of[c] = C_IDSTART | C_IDCHAR | (c <= 'f' ? C_HEX : 0);
    of[uint8_t('_')] = C_IDSTART | C_IDCHAR;
    for (int c = 128; c < 256; ++c) of[c] = C_IDSTART | C_IDCHAR;
  }
};
constexpr CharClasses kClass;

bool is_blank(unsigned char c) { return kClass.of[c] & C_BLANK; }
bool is_digit(unsigned char c) { return kClass.of[c] & C_DIGIT; }
bool is_hex(unsigned char c) { return kClass.of[c] & C_HEX; }
bool is_ident_start(unsigned char c) { return kClass.of[c] & C_IDSTART; }
bool is_ident_char(unsigned char c) { return kClass.of[c] & C_IDCHAR; }

// The operator table by first character: which operators start with it.
struct OperatorIndex {
  std::string_view ops[std::size(qc_operators)];
  uint64_t starts[256] = {};  // bit i: operator i begins with the character
  constexpr OperatorIndex() {
    for (size_t i = 0; i < std::size(qc_operators); ++i) {
      ops[i] = qc_operators[i];
      starts[static_cast<unsigned char>(qc_operators[i][0])] |= uint64_t(1) << i;
    }
  }
};
constexpr OperatorIndex kOperators;

bool is_operator(const char* s, size_t n) {
  if (n == 0 || n > 4) return false;
  std::string_view t(s, n);
  for (uint64_t m = kOperators.starts[static_cast<unsigned char>(s[0])]; m; m &= m - 1)
    if (kOperators.ops[__builtin_ctzll(m)] == t) return true;
  return false;
}

// Digits with at most one point.
bool is_number_body(const char* s, size_t n) {
  int points = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '.') {
      if (++points > 1) return false;
    } else if (!is_digit(s[i])) {
      return false;
    }
  }
  return true;
}

bool is_token_n(const char* s, size_t n) {
  if (n == 0) return false;
  if (is_operator(s, n)) return true;
  auto c0 = static_cast<unsigned char>(s[0]);
  if (is_digit(c0)) return is_number_body(s + 1, n - 1);
  if (c0 == '-' && qc.const_expr && n > 1 && is_digit(static_cast<unsigned char>(s[1])))
    return is_number_body(s + 1, n - 1);
  if (c0 == '$') {
    for (size_t i = 1; i < n; ++i)
      if (!is_hex(static_cast<unsigned char>(s[i]))) return false;
    return true;
  }
  if (!is_ident_start(c0)) return false;
  for (size_t i = 1; i < n; ++i)
    if (!is_ident_char(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// A quoted literal at s[pos] (the opening quote, which the token keeps): the
// characters up to the closing quote, kept to QC_MAX_LITERAL_TOKEN. A backslash
// takes the next character through `escape`; one at the end of the line gives
// nothing. `keep_close` puts the closing quote into the token as well.
int scan_quoted(const unsigned char* s, int pos, char* out, int* end,
                unsigned char (*escape)(unsigned char), bool keep_close) {
  const unsigned char quote = s[pos];
  int n = 0;
  out[n++] = char(quote);
  ++pos;
  auto put = [&](unsigned char b) {
    if (n < QC_MAX_LITERAL_TOKEN) out[n++] = char(b);
  };
  for (;;) {
    unsigned char c = s[pos];
    if (c == 0) {
      out[n] = '\0';
      *end = pos;
      return SCAN_UNCLOSED;
    }
    ++pos;
    if (c == quote) break;
    if (c == '\\') {
      unsigned char e = s[pos];
      if (e == 0) continue;
      ++pos;
      c = escape(e);
    }
    put(c);
  }
  if (keep_close) put(quote);
  out[n] = '\0';
  *end = pos;
  return SCAN_TOKEN;
}

// In a string literal a digit gives that byte, \n gives 13 and \r gives 10;
// a second backslash, a quote or any other character stands for itself.
unsigned char string_escape(unsigned char e) {
  if (is_digit(e)) return (unsigned char)(e - '0');
  if (e == 'n') return 13;
  if (e == 'r') return 10;
  return e;
}

// In a character literal a backslash makes the next character plain.
unsigned char char_escape(unsigned char e) { return e; }

// A string literal: the opening quote and the translated content.
int scan_string(const unsigned char* s, int pos, char* out, int* end) {
  return scan_quoted(s, pos, out, end, &string_escape, false);
}

// A character literal: the quotes and the content.
int scan_char(const unsigned char* s, int pos, char* out, int* end) {
  return scan_quoted(s, pos, out, end, &char_escape, true);
}

// A plain token: the first character, then as long as the grown text is a token.
int scan_plain(const unsigned char* s, int pos, char* out, int* end) {
  const unsigned char* t = s + pos;
  unsigned char c0 = t[0];
  int n = 1;
  out[0] = char(c0);
  // Characters of one class (never the terminating zero, which has none).
  auto take_class = [&](uint8_t cls) {
    while (n < QC_MAX_PLAIN_TOKEN && (kClass.of[t[n]] & cls)) ++n;
    std::memcpy(out + 1, t + 1, size_t(n - 1));
  };
  auto take_number = [&]() {
    bool point = false;
    while (n < QC_MAX_PLAIN_TOKEN && (is_digit(t[n]) || (t[n] == '.' && !point))) {
      if (t[n] == '.') point = true;
      ++n;
    }
    std::memcpy(out + 1, t + 1, size_t(n - 1));
  };
  if (is_ident_start(c0)) {
    take_class(C_IDCHAR);
  } else if (is_digit(c0)) {
    take_number();
  } else if (c0 == '$') {
    take_class(C_HEX);
  } else if (c0 == '-' && qc.const_expr && is_digit(t[1])) {
    take_number();
  } else {
    while (n < QC_MAX_PLAIN_TOKEN && t[n]) {
      out[n] = char(t[n]);
      if (!is_operator(out, size_t(n) + 1)) break;
      ++n;
    }
  }
  out[n] = '\0';
  *end = pos + n;
  qc.scan_len = n;
  return SCAN_TOKEN;
}

// Scans the next token of the current line from the read position into
// qc.scan_tok (its end in qc.scan_end); a repeated scan of the same place is free.
int lex_scan() {
  uint8_t flags = uint8_t((qc.in_comment ? 1 : 0) | (qc.const_expr ? 2 : 0));
  if (qc.scan_pos == qc.line_pos && qc.scan_gen == qc.line_gen &&
      ((qc.scan_flags ^ flags) & qc.scan_relevant) == 0)
    return qc.scan_status;
  qc.token_pos = -1;  // scan_tok is about to change
  const auto* s = reinterpret_cast<const unsigned char*>(qc.line);
  char* out = qc.scan_tok;
  int pos = qc.line_pos;
  int end;
  while (is_blank(s[pos])) ++pos;
  // Which flags the token depends on: the comment flag for quotes, the
  // constant-expression flag for a minus before a digit.
  qc.scan_relevant = uint8_t(((s[pos] == '"' || s[pos] == '\'') ? 1 : 0) |
                             ((s[pos] == '-' && is_digit(s[pos + 1])) ? 2 : 0));
  int status;
  if (s[pos] == 0) {
    out[0] = '\0';
    end = pos;
    status = SCAN_EMPTY;
    qc.scan_len = 0;
  } else if (!qc.in_comment && s[pos] == '"') {
    status = scan_string(s, pos, out, &end);
    qc.scan_len = int32_t(std::strlen(out));  // an escape may have put a zero byte inside
  } else if (!qc.in_comment && s[pos] == '\'') {
    status = scan_char(s, pos, out, &end);
    qc.scan_len = int32_t(std::strlen(out));
  } else {
    status = scan_plain(s, pos, out, &end);
  }
  qc.scan_pos = qc.line_pos;
  qc.scan_gen = qc.line_gen;
  qc.scan_flags = flags;
  qc.scan_end = end;
  qc.scan_status = status;
  return status;
}

// Reads the next line of the current input into the current line. With
// check_eof, an input at its end gives false and reads nothing.
bool lex_read_line(bool check_eof) {
  if (!qc.input) return false;
  if (check_eof && qc.input->Eof()) return false;
  char* buf = qc.line;  // read straight into the current line
  buf[0] = '\0';
  qc.input->Gets(buf, QC_LINE_SIZE);
  buf[QC_LINE_SIZE - 1] = '\0';
  if (qc.input->Error()) QC_Failf("Read error in file '%s'", qc.compile_file);
  ++qc.compile_line;
  qc.line_table.push_back({qc.file_record, qc.compile_line, qc.code_ptr});
  size_t n = std::strlen(buf);
  while (n > 0 && static_cast<unsigned char>(buf[n - 1]) < 32) buf[--n] = '\0';
  qc.line_pos = 0;
  ++qc.line_gen;
  return true;
}

void lex_drop_line() {
  qc.line_pos = int32_t(std::strlen(qc.line));
}

}  // namespace

void QC_SetLexLine(const char* text) {
  size_t n = std::min(std::strlen(text), size_t(QC_LINE_SIZE - 1));
  std::memmove(qc.line, text, n);
  qc.line[n] = '\0';
  qc.line_pos = 0;
  ++qc.line_gen;
}

bool QC_PeekToken(char* out) {
  if (lex_scan() == SCAN_UNCLOSED) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, qc.scan_tok, size_t(qc.scan_len) + 1);
  return true;
}

void QC_SkipTokenSlow() {
  if (lex_scan() == SCAN_TOKEN) qc.line_pos = qc.scan_end;
}

namespace {
const char* token_ready() {
  qc.token_pos = qc.line_pos;
  qc.token_gen = qc.line_gen;
  qc.token_flags = QC_LexFlags();
  qc.token_relevant = qc.scan_relevant;
  return qc.scan_tok;
}
}  // namespace

const char* QC_TokenSlow() {
  for (;;) {
    int status = lex_scan();
    if (status == SCAN_UNCLOSED) {
      lex_drop_line();
      continue;
    }
    if (status == SCAN_EMPTY) {
      if (!lex_read_line(true)) return token_ready();  // "" at the end of the input
      continue;
    }
    const char* t = qc.scan_tok;
    if (t[0] == '/' && t[1] == '/' && t[2] == '\0') {
      if (!lex_read_line(false)) lex_drop_line();  // no input: the comment ends the text
      continue;
    }
    if (t[0] == '/' && t[1] == '*' && t[2] == '\0') {
      qc.line_pos = qc.scan_end;
      qc.in_comment = true;
      for (;;) {
        if (lex_scan() == SCAN_EMPTY) {
          if (!lex_read_line(true)) break;
          continue;
        }
        qc.line_pos = qc.scan_end;
        if (std::strcmp(qc.scan_tok, "*/") == 0) break;
      }
      qc.in_comment = false;
      continue;
    }
    return token_ready();
  }
}

void QC_NextToken(char* out) {
  QC_Token();
  std::memcpy(out, qc.scan_tok, size_t(qc.scan_len) + 1);
}

bool QC_NextIs(const char* text) { return std::strcmp(QC_Token(), text) == 0; }

void QC_Expect(const char* text) {
  const char* tok = QC_Token();
  if (std::strcmp(tok, text) != 0) QC_Failf("'%s' got, '%s' expected", tok, text);
  QC_SkipToken();
}

bool QC_IsToken(const char* text) { return is_token_n(text, std::strlen(text)); }

bool QC_IsIdentifier(const char* text) {
  auto* s = reinterpret_cast<const unsigned char*>(text);
  if (!is_ident_start(s[0])) return false;
  for (size_t i = 1; s[i]; ++i)
    if (!is_ident_char(s[i])) return false;
  return true;
}

namespace {

// Decimal digits at s, modulo 2^32; false when there is none.
bool parse_decimal(const char* s, uint32_t* out) {
  uint32_t v = 0;
  size_t i = 0;
  for (; is_digit(static_cast<unsigned char>(s[i])); ++i) v = v * 10u + uint32_t(s[i] - '0');
  *out = v;
  return i > 0;
}

bool parse_hex(const char* s, uint32_t* out) {
  uint32_t v = 0;
  size_t i = 0;
  for (; is_hex(static_cast<unsigned char>(s[i])); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t d = is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    v = (v << 4) | d;
  }
  *out = v;
  return i > 0;
}

// A decimal number with a point, rounded to the nearest single-precision float.
bool parse_float(const char* s, uint32_t* out) {
  const char* end = s + std::strlen(s);
  float f = 0.0f;
  auto r = std::from_chars(s, end, f, std::chars_format::fixed);
  if (r.ec == std::errc::invalid_argument) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Too large for a float rounds to infinity, too small to zero.
    bool neg = *s == '-';
    const char* d = s + (neg ? 1 : 0);
    bool big = false;
    for (; *d && *d != '.'; ++d)
      if (*d != '0') big = true;
    f = big ? INFINITY : 0.0f;
    if (neg) f = -f;
  }
  std::memcpy(out, &f, 4);
  return true;
}

}  // namespace

bool QC_ParseNumber(const char* text, int32_t* value) {
  *value = 0;
  uint32_t v = 0;
  if (std::strchr(text, '.') && parse_float(text, &v)) {
    *value = int32_t(v);
    return true;
  }
  bool ok;
  if (text[0] == '$') {
    ok = parse_hex(text + 1, &v);
  } else if (text[0] == '-') {
    ok = parse_decimal(text + 1, &v);
    v = 0u - v;
  } else {
    ok = parse_decimal(text, &v);
  }
  *value = ok ? int32_t(v) : 0;
  return ok;
}

const Qel_LineEntry* QC_FindLineEntry(uint32_t code_addr) {
  const auto& t = qc.line_table;
  if (t.empty() || code_addr < t.front().code_addr) return nullptr;
  auto it = std::upper_bound(t.begin() + 1, t.end(), code_addr,
                             [](uint32_t a, const Qel_LineEntry& e) { return a < e.code_addr; });
  if (it == t.end()) return nullptr;
  return &*(it - 1);
}

}  // namespace script
