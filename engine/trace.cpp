/*
 * Records the chain of traced scopes in a fixed array, where CT_TraceDepth is both the live count
 * and the next free slot. Leaving a scope lowers the depth without erasing its entry, so the names
 * of a failed chain outlast the unwinding and can still be dumped. Serials rise with each entry,
 * which lets the formatter work without the depth.
 */
#include "engine/trace.h"

#include <cstdio>
#include <exception>

#include "platform/paths.h"

CT_TraceEntry CT_TraceStack[CT_TRACE_SIZE];
std::int32_t CT_TraceDepth = 0;
std::int32_t CT_TraceSerial = 1;
CT_Error CT_ErrorObject = {nullptr};

void CT_RenumberTrace() {
  // A zero ends the formatter's walk right after the last live entry.
  for (int i = CT_TraceDepth; i < CT_TRACE_SIZE; ++i) CT_TraceStack[i].number = 0;
  for (int i = 0; i < CT_TraceDepth; ++i) CT_TraceStack[i].number = i + 1;
  CT_TraceSerial = CT_TraceDepth + 1;
}

std::string CT_FormatTrace() {
  std::string out = "\nEngine call trace:\nbegin -->\n";
  std::int32_t previous = 0;
  for (const CT_TraceEntry& e : CT_TraceStack) {
    // Popped entries still print while their numbers rise. After A(1), B(2), C(3), two leaves and
    // D(4), the slots hold 1, 4, 3, so A and D print and C ends the text.
    if (e.number <= previous) break;
    out += e.name ? e.name : "(null)";
    out += '\n';
    previous = e.number;
  }
  out += "<-- end\n";
  return out;
}

void CT_DumpTrace(const char* file_name, const char* mode) {
  // Text and binary files are the same here; drop the 't' of "wt" and "at".
  char m[8] = {};
  for (std::size_t i = 0, j = 0; mode[i] && j + 1 < sizeof m; ++i)
    if (mode[i] != 't') m[j++] = mode[i];
  std::FILE* f = pf_fopen(file_name, m);
  if (!f) return;
  std::string text = CT_FormatTrace();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void CT_ResetTrace() {
  for (CT_TraceEntry& e : CT_TraceStack) e = {nullptr, 0};
  CT_TraceDepth = 0;
  CT_TraceSerial = 1;
  CT_ErrorObject.message = nullptr;
}

void CT_Enter(const char* name) {
  if (CT_TraceDepth >= CT_TRACE_SIZE) {
    CT_ErrorObject.message = "Trace overflow";
    throw &CT_ErrorObject;
  }
  if (CT_TraceSerial >= 0x7FFFFFFE) CT_RenumberTrace();
  CT_TraceStack[CT_TraceDepth] = {name, CT_TraceSerial};
  ++CT_TraceSerial;
  ++CT_TraceDepth;
}

void CT_Leave() {
  if (CT_TraceDepth < 1) {
    CT_ErrorObject.message = "Trace underflow";
    throw &CT_ErrorObject;
  }
  --CT_TraceDepth;
}

CT_Stub::CT_Stub(const char* name) : exceptions_at_entry_(std::uncaught_exceptions()) {
  CT_Enter(name);
}

CT_Stub::~CT_Stub() noexcept(false) {
  if (CT_TraceDepth >= 1) {
    --CT_TraceDepth;
    return;
  }
  // Comparing counts lets a scope opened during another unwinding still throw: 1 at entry and 1
  // here is not greater.
  if (std::uncaught_exceptions() > exceptions_at_entry_) {
    CT_ErrorObject.message = "Trace underflow";  // recorded; the failure in flight goes on
    return;
  }
  CT_Leave();
}
