// Differential runs of the script machine: one scenario (a few host calls,
// with whatever the host does between them) is run twice from the same
// starting memory and machine state, first with the translated form of the
// code (SC_TranslateCode true), then with the plain loop alone, and
// everything a host or a script can observe is compared: every value
// execute returned, every thrown text byte for byte, the registers and the
// call trace after each call, the "$qel_ct.txt" dump, what the natives saw
// (registers, trace, parameters, the stack below SP, the code range) and,
// at the end, every watched byte of script memory except the stack at and
// above SP, whose dead temporaries may differ.
//
// Header only and free of the test framework: the unit tests and the
// machine's fuzz target share it.
#pragma once

#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "script/amx.h"
#include "script/space.h"
#include "script/tables.h"

namespace amxdiff {

using script::SC_AMX;
using script::ScriptSpace;

// One observation: a text and, when it is about memory, the bytes from addr.
struct Entry {
  std::string text;
  uint32_t addr = 0;
  std::vector<uint8_t> bytes;
};

// A span of script memory [addr, addr + size).
struct Span {
  uint32_t addr;
  uint32_t size;
};

inline constexpr uint32_t kChunk = 4096;

// What one run of a scenario observed.
struct RunLog {
  std::vector<Entry> log;
  // The chunks of watched memory that differ from the starting image after
  // the run, and their bytes (kChunk each, or less at the end of a span).
  std::vector<Span> changed;
  std::vector<std::vector<uint8_t>> changed_bytes;
  uint32_t dead_lo = 0, dead_hi = 0;  // stack bytes [dead_lo, dead_hi) may differ
};

// The run being recorded; the scenario's natives add their observations to it.
inline RunLog* current = nullptr;

inline std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

inline void note(RunLog& r, std::string text) { r.log.push_back({std::move(text), 0, {}}); }

// The bytes [addr, addr + n) of script memory; n is cut to what lies inside it.
inline void note_bytes(RunLog& r, std::string text, uint32_t addr, uint32_t n) {
  const ScriptSpace& s = ScriptSpace::get();
  if (!s.contains(addr, 0)) n = 0;
  else if (n > s.end() - addr) n = s.end() - addr;
  Entry e{std::move(text), addr, {}};
  if (n) {
    const uint8_t* p = s.host(addr, n);
    e.bytes.assign(p, p + n);
  }
  r.log.push_back(std::move(e));
}

// The live stack: its bytes from the base up to sp (nothing when sp lies outside).
inline void note_stack(RunLog& r, const char* what, const SC_AMX& m, uint32_t sp) {
  const uint32_t n = sp >= m.stack_base && sp <= m.stack_top + 1 ? sp - m.stack_base : 0;
  note_bytes(r, format("%s: stack below SP %08X", what, sp), m.stack_base, n);
}

// The registers, the bounds and the error text; the call trace as the bytes
// of its records (type, n_func, ctl_addr), outermost first.
static_assert(sizeof(script::Qel_CallTraceEntry) == 12, "trace records have no padding");
inline void note_machine(RunLog& r, const char* what, const SC_AMX& m) {
  Entry e{format("%s: IP %08X SP %08X FP %08X RV %d stack %08X..%08X code %08X..%08X host %d", what,
                 m.IP, m.SP, m.FP, m.RV, m.stack_base, m.stack_top, m.min_code, m.max_code,
                 script::SC_HostCallFunc) +
              " error '" + m.error + "', call trace of " + std::to_string(m.call_trace.size()),
          0,
          {}};
  const auto* p = reinterpret_cast<const uint8_t*>(m.call_trace.data());
  e.bytes.assign(p, p + m.call_trace.size() * sizeof(script::Qel_CallTraceEntry));
  r.log.push_back(std::move(e));
}

// A 64-bit digest of n bytes (FNV-1a over 8-byte words).
inline uint64_t hash(const uint8_t* p, uint32_t n) {
  uint64_t h = 0xCBF29CE484222325ull;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// True for a dead stack byte: at or above SP, where the translated form may
// have left other leftovers than the plain loop.
inline bool dead_byte(const SC_AMX& m, uint32_t addr) {
  const uint32_t from = m.SP > m.stack_base ? m.SP : m.stack_base;
  return addr >= from && addr <= m.stack_top;
}

// The 4 bytes at addr as a native reads them, dead stack bytes read as 0
// (addr must lie in the script memory).
inline uint32_t live_word(const SC_AMX& m, uint32_t addr) {
  const uint8_t* p = ScriptSpace::get().host(addr, 4);
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; ++i)
    if (!dead_byte(m, addr + i)) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

// A native's view of the machine: registers, trace, its parameter bytes (a
// block may reach over SP in a nested run: its dead bytes are left out), the
// stack below SP and a digest of the code range (where the module-level
// variables live).
inline void note_native(RunLog& r, const char* name, const SC_AMX& m, uint32_t params,
                        uint32_t param_bytes) {
  note_machine(r, name, m);
  note_bytes(r, format("%s: parameters", name), params, param_bytes);
  Entry& block = r.log.back();
  for (size_t i = 0; i < block.bytes.size(); ++i)
    if (dead_byte(m, params + uint32_t(i))) block.bytes[i] = 0;
  note_stack(r, name, m, m.SP);
  const ScriptSpace& s = ScriptSpace::get();
  const uint32_t code = m.max_code > m.min_code ? m.max_code - m.min_code : 0;
  const uint32_t n = code < 0x10000 ? code : 0x10000;
  // OSTRUN_XDIFF_BYTES set: the bytes themselves, to find the one that differs.
  static const bool bytes = std::getenv("OSTRUN_XDIFF_BYTES") != nullptr;
  if (bytes) return note_bytes(r, format("%s: code range", name), m.min_code, n);
  note(r, format("%s: code range hash %016llX", name,
                 s.contains(m.min_code, n) ? (unsigned long long)hash(s.host(m.min_code, n), n) : 0ull));
}

inline std::string read_dump() {
  std::string text;
  if (FILE* f = std::fopen("$qel_ct.txt", "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// SP at the failure, as the dump gives it; `fallback` when there is none.
inline uint32_t dump_sp(const std::string& dump, uint32_t fallback) {
  const size_t at = dump.find("AMX::SP = ");
  unsigned sp = 0;
  if (at == std::string::npos || std::sscanf(dump.c_str() + at, "AMX::SP = %8X", &sp) != 1)
    return fallback;
  return sp;
}

// Bytes under SP left out of the stack compared after a stack overflow:
// the overflow may come while a frame's locals, just allocated, still hold
// dead bytes (the size of the largest block of locals of the code run).
inline uint32_t overflow_slack = 0;

// OSTRUN_XDIFF_FAILURE_STACK=0 leaves the stack under a failure's SP out:
// ALLOC and RESETSP that raise SP make dead bytes live again, and a failure
// then shows them (the rule holds them to be equal; this finds the rest).
inline const bool failure_stack = [] {
  const char* v = std::getenv("OSTRUN_XDIFF_FAILURE_STACK");
  return !v || std::strcmp(v, "0") != 0;
}();

// Records the dump a failure wrote, with the stack below the SP of the failure.
inline void note_failure(RunLog& r, const char* what, const SC_AMX& m, bool machine_error) {
  const std::string dump = read_dump();
  note(r, std::string(what) + ": dump\n" + dump);
  if (!failure_stack) return;
  uint32_t sp = machine_error ? dump_sp(dump, m.SP) : m.SP;
  if (machine_error && std::strstr(m.error, script::SC_STACK_BOUNDS) == m.error)
    sp = sp - m.stack_base > overflow_slack ? sp - overflow_slack : m.stack_base;
  note_stack(r, what, m, sp);
}

// How a host call ended.
enum class Outcome { Returned, MachineError, Text, Other };

// One host call of function n with the argument words; the result goes to
// `result` when it returned, the thrown text to `thrown` when one came.
inline Outcome execute(RunLog& r, SC_AMX& m, int32_t n, const std::vector<uint32_t>& words = {},
                       int32_t* result = nullptr, const char** thrown = nullptr) {
  std::remove("$qel_ct.txt");
  std::string head = format("execute %d (%zu words)", n, words.size());
  Outcome how = Outcome::Other;
  try {
    const int32_t v = m.execute_words(n, words.data(), int(words.size()));
    note(r, head + format(": returned %d", v));
    if (result) *result = v;
    how = Outcome::Returned;
  } catch (const char* text) {
    how = text == m.error ? Outcome::MachineError : Outcome::Text;
    note(r, head + (how == Outcome::MachineError ? ": machine error '" : ": thrown text '") + text + "'");
    if (thrown) *thrown = text;
  } catch (...) {
    note(r, head + ": other exception");
  }
  note_machine(r, "after", m);
  if (how != Outcome::Returned) note_failure(r, "after", m, how == Outcome::MachineError);
  return how;
}

// A copy of the watched spans of script memory.
class Image {
 public:
  explicit Image(std::vector<Span> spans) : spans_(std::move(spans)) {
    size_t n = 0;
    for (const Span& s : spans_) n += s.size;
    data_.resize(n);
  }

  void take() {
    size_t at = 0;
    for (const Span& s : spans_) {
      std::memcpy(data_.data() + at, ScriptSpace::get().host(s.addr, s.size), s.size);
      at += s.size;
    }
  }
  // Every chunk that differs from the copy is handed to `f`(chunk, now, then).
  template <class F>
  void each_change(F&& f) const {
    size_t at = 0;
    for (const Span& s : spans_) {
      uint8_t* now = ScriptSpace::get().host(s.addr, s.size);
      for (uint32_t off = 0; off < s.size; off += kChunk) {
        const uint32_t n = s.size - off < kChunk ? s.size - off : kChunk;
        if (std::memcmp(now + off, data_.data() + at + off, n) != 0)
          f(Span{s.addr + off, n}, now + off, data_.data() + at + off);
      }
      at += s.size;
    }
  }
  void record_changes(RunLog& r) const {
    each_change([&r](Span c, const uint8_t* now, const uint8_t*) {
      r.changed.push_back(c);
      r.changed_bytes.emplace_back(now, now + c.size);
    });
  }
  void restore() const {
    each_change([](Span c, uint8_t* now, const uint8_t* then) { std::memcpy(now, then, c.size); });
  }
  // The starting bytes of a chunk.
  const uint8_t* original(Span c) const {
    size_t at = 0;
    for (const Span& s : spans_) {
      if (c.addr >= s.addr && c.addr - s.addr < s.size) return data_.data() + at + (c.addr - s.addr);
      at += s.size;
    }
    return nullptr;
  }

 private:
  std::vector<Span> spans_;
  std::vector<uint8_t> data_;
};

// The whole script memory.
inline std::vector<Span> whole_arena() {
  const ScriptSpace& s = ScriptSpace::get();
  return {Span{script::ARENA_BASE, s.end() - script::ARENA_BASE}};
}

// The script memory outside [addr, addr + size).
inline std::vector<Span> arena_outside(Span inside) {
  const ScriptSpace& s = ScriptSpace::get();
  std::vector<Span> out;
  if (inside.addr > script::ARENA_BASE) out.push_back({script::ARENA_BASE, inside.addr - script::ARENA_BASE});
  const uint32_t end = inside.addr + inside.size;
  if (end < s.end()) out.push_back({end, s.end() - end});
  return out;
}

// The first byte of the image's spans that is no longer what it was, "" when none is.
inline std::string unchanged(const Image& image) {
  std::string found;
  image.each_change([&found](Span c, const uint8_t* now, const uint8_t* then) {
    if (!found.empty()) return;
    uint32_t k = 0;
    while (now[k] == then[k]) ++k;
    found = format("script memory changed at %08X: %02X, was %02X", c.addr + k, now[k], then[k]);
  });
  return found;
}

inline std::string byte_at(const std::vector<uint8_t>& b, size_t i) {
  return i < b.size() ? format("%02X", b[i]) : std::string("--");
}

// Up to 64 bytes around offset k, 16 to a line with their addresses.
inline std::string hex_lines(const Entry& e, size_t k) {
  std::string out;
  const size_t from = k >= 32 ? (k - 32) & ~size_t(15) : 0;
  for (size_t i = from; i < e.bytes.size() && i < from + 64; ++i) {
    if ((i - from) % 16 == 0) out += format("\n    %08X:", e.addr + uint32_t(i));
    out += format(" %02X", e.bytes[i]);
  }
  return out;
}

// The first difference between two logs, "" when they agree.
inline std::string compare_logs(const RunLog& a, const RunLog& b) {
  const size_t n = a.log.size() < b.log.size() ? a.log.size() : b.log.size();
  for (size_t i = 0; i < n; ++i) {
    const Entry& x = a.log[i];
    const Entry& y = b.log[i];
    if (x.text == y.text && x.addr == y.addr && x.bytes == y.bytes) continue;
    std::string before = "after:";
    for (size_t j = i > 4 ? i - 4 : 0; j < i; ++j) before += "\n  " + a.log[j].text;
    before += "\n";
    if (x.text != y.text || x.addr != y.addr)
      return before + format("observation %zu differs:\n  translated: ", i) + x.text + "\n  plain:      " + y.text;
    if (x.bytes != y.bytes) {
      size_t k = 0;
      while (k < x.bytes.size() && k < y.bytes.size() && x.bytes[k] == y.bytes[k]) ++k;
      return before + format("observation %zu (", i) + x.text +
             format(") differs at %08X: translated %s, plain %s (%zu and %zu bytes)",
                    x.addr + uint32_t(k), byte_at(x.bytes, k).c_str(), byte_at(y.bytes, k).c_str(),
                    x.bytes.size(), y.bytes.size()) +
             "\n  translated:" + hex_lines(x, k) + "\n  plain:     " + hex_lines(y, k);
    }
  }
  if (a.log.size() != b.log.size())
    return format("the translated run made %zu observations, the plain one %zu; next: ", a.log.size(),
                  b.log.size()) +
           (a.log.size() > n ? a.log[n].text : b.log[n].text);
  return "";
}

// The bytes of a chunk after a run: its own copy when it changed, else the start.
inline const uint8_t* after_run(const RunLog& r, const Image& start, Span c) {
  for (size_t i = 0; i < r.changed.size(); ++i)
    if (r.changed[i].addr == c.addr) return r.changed_bytes[i].data();
  return start.original(c);
}

// The first byte of watched memory that differs, outside the dead stack bytes.
inline std::string compare_memory(const RunLog& a, const RunLog& b, const Image& start) {
  std::vector<Span> chunks = a.changed;
  for (const Span& c : b.changed) {
    bool seen = false;
    for (const Span& d : chunks) seen = seen || d.addr == c.addr;
    if (!seen) chunks.push_back(c);
  }
  for (const Span& c : chunks) {
    const uint8_t* x = after_run(a, start, c);
    const uint8_t* y = after_run(b, start, c);
    for (uint32_t k = 0; k < c.size; ++k) {
      const uint32_t addr = c.addr + k;
      if (addr >= a.dead_lo && addr < a.dead_hi) continue;
      if (x[k] != y[k])
        return format("script memory differs at %08X: translated %02X, plain %02X (started %02X)",
                      addr, x[k], y[k], start.original(c)[k]);
    }
  }
  return "";
}

// Writes a run's observations as text (with the bytes in hex) to `path`.
inline void write_log(const RunLog& r, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  for (const Entry& e : r.log) {
    std::fprintf(f, "%s\n", e.text.c_str());
    for (size_t i = 0; i < e.bytes.size(); ++i)
      std::fprintf(f, "%s%02X%s", i % 16 ? " " : "    ", e.bytes[i], i % 16 == 15 || i + 1 == e.bytes.size() ? "\n" : "");
  }
  std::fclose(f);
}

using Scenario = std::function<void(RunLog&)>;

// Runs the scenario with the translated form, restores the watched memory,
// the machine and the host's call index, runs it with the plain loop and
// returns the first difference ("" when the two agree). The memory is left
// as the plain run left it; SC_TranslateCode is left as it was.
inline std::string run_both(SC_AMX& m, const std::vector<Span>& watch, const Scenario& scenario) {
  Image start(watch);
  start.take();
  const SC_AMX saved = m;
  const int32_t host_func = script::SC_HostCallFunc;
  // The switch and the recorder are put back however the scenario ends.
  struct Restore {
    bool mode = script::SC_TranslateCode;
    ~Restore() {
      script::SC_TranslateCode = mode;
      current = nullptr;
    }
  } restore;
  RunLog runs[2];
  for (int i = 0; i < 2; ++i) {
    if (i == 1) {
      start.restore();
      m = saved;
      script::SC_HostCallFunc = host_func;
    }
    script::SC_TranslateCode = i == 0;
    current = &runs[i];
    scenario(runs[i]);
    note_machine(runs[i], "end", m);
    runs[i].dead_lo = m.SP >= m.stack_base ? m.SP : m.stack_base;
    runs[i].dead_hi = m.stack_top + 1;
    start.record_changes(runs[i]);
  }
  // OSTRUN_XDIFF_LOG names a file prefix: both logs are written there.
  if (const char* prefix = std::getenv("OSTRUN_XDIFF_LOG")) {
    write_log(runs[0], std::string(prefix) + ".translated.txt");
    write_log(runs[1], std::string(prefix) + ".plain.txt");
  }
  std::string diff = compare_logs(runs[0], runs[1]);
  if (diff.empty()) diff = compare_memory(runs[0], runs[1], start);
  return diff;
}

}  // namespace amxdiff
