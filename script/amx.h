// The script machine: runs the AMX bytecode that the compiler placed in the
// code buffer.
//
// The host calls script functions only through SC_AMX::execute, naming a
// function by its index in the compiler's function table. Scripts call other
// script functions and the host's natives; natives may call execute again, so
// the machine is re-entrant. Every register holds a 32-bit script address
// (script/space.h); every fetch, load, store and stack move is checked, and a
// failure goes down one error path: the text is formatted with the machine's
// name and IP, the state is dumped to "$qel_ct.txt", the stack is reset and
// the text is thrown as a `const char*`.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

namespace script {

// Call-trace record types.
enum : int32_t {
  QEL_CTT_MAIN = 0,    // a script function called by the host
  QEL_CTT_NATIVE = 1,  // a native called from a script
  QEL_CTT_SCRIPT = 2,  // a script function called from a script
};

struct Qel_CallTraceEntry {
  int32_t type;
  int32_t n_func;     // function index (main, script) or native index (native)
  uint32_t ctl_addr;  // return address of a script-to-script call, else 0
};

inline constexpr int SC_ERROR_SIZE = 128;
inline constexpr int SC_MESSAGE_SIZE = 2048;

// The shared text buffer into which the machine's range errors and the
// natives' parameter check are formatted.
extern char message_buffer[SC_MESSAGE_SIZE];
// The n_func of the most recent SC_AMX::execute, one value for all machines.
extern int32_t SC_HostCallFunc;
// When true (the default) the machine runs each stretch of code through its
// translated form, falling back to the plain loop instruction by instruction
// wherever the translation cannot go; when false it runs the plain loop only.
// Both give the same results, texts, registers and memory.
extern bool SC_TranslateCode;
// How often code must be arrived at (by a call, a return or a jump back),
// after its 64-byte line of code has been as often, before it is
// translated; until then the plain loop runs it. 0 translates at once.
extern uint32_t SC_TranslateAfter;
#ifdef OSTRUN_FUZZ_BUILD
// Fuzz builds only: instructions left before a run fails (images may loop for ever).
extern uint64_t SC_FuzzStepsLeft;
#endif

// Stopping a run that does not return. SC_RequestStop (async-signal-safe:
// a signal handler may call it) makes every run in progress stop at its next
// backward jump or call through the error path with SC_STOP_REQUESTED, and
// later runs too until SC_ClearStop. SC_WatchRuns starts a watch that stops
// a host call still running after `ms` milliseconds the same way, with its
// own text (0 ends the watch). Both cost the loops one flag test at their
// jumps and calls.
void SC_RequestStop() noexcept;
void SC_ClearStop() noexcept;
bool SC_StopPending() noexcept;  // a request or the watch's stop stands
void SC_WatchRuns(uint32_t ms);

// Texts of the machine's own failures (the instruction texts are in amx.cpp).
inline constexpr const char* SC_GENERIC_EXCEPTION = "Generic exception thrown";
inline constexpr const char* SC_STACK_BOUNDS = "AMX stack overflow/underflow";
inline constexpr const char* SC_STOP_REQUESTED = "Script stopped (the program is closing)";
// Formatted with the watch's limit in seconds.
inline constexpr const char* SC_STOP_TIMEOUT = "Script stopped (no return after %g seconds)";

struct SC_AMX {
  std::vector<Qel_CallTraceEntry> call_trace;  // outermost first
  char error[SC_ERROR_SIZE] = {};              // the last formatted run-time error
  const char* name = "";
  uint32_t SP = 0;  // next free stack byte
  uint32_t FP = 0;  // first parameter byte of the running function
  uint32_t IP = 0;  // next code byte ("byte_ip" in the error texts)
  int32_t RV = 0;   // result register
  uint32_t stack_top = 0;   // last byte of the stack
  uint32_t stack_base = 0;  // first byte of the stack
  uint32_t min_code = 0;    // first valid code address
  uint32_t max_code = 0;    // end of the valid code range (exclusive)

  // A fresh machine: the stack [base, base + size), SP = FP = base, no code.
  void init(const char* machine_name, uint32_t base, uint32_t size);

  // Runs script function n_func with 32-bit argument words and returns RV.
  // The function's parameter bytes are copied from the start of the words;
  // bytes beyond the words given are zero. Throws the failure text.
  int32_t execute_words(int32_t n_func, const uint32_t* words, int count);
  template <class... A>
  int32_t execute(int32_t n_func, A... args) {
    static_assert((std::is_integral_v<A> && ...), "arguments are 32-bit words: pass floats as bits");
    const uint32_t words[sizeof...(A) + 1] = {uint32_t(args)..., 0};
    return execute_words(n_func, words, int(sizeof...(A)));
  }

  // The interpreter proper: runs from `entry` until the outermost return.
  int32_t _call(uint32_t entry);

  // Writes the report of the machine's state to `path` (script/dump.cpp).
  void dump(const char* path) const;

  // The error path: formats, dumps to "$qel_ct.txt", resets the stack, throws.
  [[noreturn]] void fail(const char* text);
};

}  // namespace script
