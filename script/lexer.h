// The Qel lexer: line reading, the line table, tokens on demand, numbers.
//
// Token buffers hold QC_MAX_TOKEN bytes: a plain token is at most 1022
// characters, a literal at most 1023 (its opening quote included).
#pragma once

#include <cstdint>

#include "script/tables.h"

namespace script {

// The operator table, in its fixed order.
inline constexpr const char* qc_operators[] = {
    ":=",  "!=",  ".<=", ".>=", ".<=.", ".>=.", ".<",  ".>",  ".<.", ".>.", "<=", "<=+",
    ">=",  ">=+", "<+",  ">+",  "<>",   "//",   "/*",  "*/",  ".+.", ".-.", ".*.", "./.",
    ".%.", ".+",  ".-",  ".*",  "./",   ".%",   "+",   "-",   "-.",  "#.",  ".#",  "==",
    "=",   "!",   "~",   "$",   "*",    "/",    "&",   "|",   "^",   "%",   "-/",  "-%",
    "(",   ")",   ">>",  "<<",  ">>>",  "[",    "]",   "@",   ".",
};
static_assert(sizeof(qc_operators) / sizeof(qc_operators[0]) == 57);

inline constexpr int QC_MAX_PLAIN_TOKEN = 1022;
inline constexpr int QC_MAX_LITERAL_TOKEN = 1023;

// The next token, not consumed; reads further lines and skips comments; "" at the end.
void QC_NextToken(char* out);
// The same without a copy: the text stays valid until the lexer next scans.
const char* QC_Token();
const char* QC_TokenSlow();
// Consumes the next token of the current line.
void QC_SkipToken();
void QC_SkipTokenSlow();

inline uint8_t QC_LexFlags() { return uint8_t((qc.in_comment ? 1 : 0) | (qc.const_expr ? 2 : 0)); }
inline bool QC_TokenReady() {
  return qc.token_pos == qc.line_pos && qc.token_gen == qc.line_gen &&
         ((qc.token_flags ^ QC_LexFlags()) & qc.token_relevant) == 0;
}
inline const char* QC_Token() { return QC_TokenReady() ? qc.scan_tok : QC_TokenSlow(); }
inline void QC_SkipToken() {
  if (QC_TokenReady() && qc.scan_status == 1)
    qc.line_pos = qc.scan_end;
  else
    QC_SkipTokenSlow();
}
// The next token of the current line only; false (and "") for an unclosed literal.
bool QC_PeekToken(char* out);
void QC_SetLexLine(const char* text);
bool QC_IsToken(const char* text);
bool QC_IsIdentifier(const char* text);
bool QC_ParseNumber(const char* text, int32_t* value);
// Reads the next token; fails with "'%s' got, '%s' expected" unless it is `text`.
void QC_Expect(const char* text);

// True when the next token (QC_NextToken) is exactly `text`.
bool QC_NextIs(const char* text);

}  // namespace script
