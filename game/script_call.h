// The one seam through which the host calls script functions: every handler,
// class and state function runs through SC_Execute, which hands it to the
// current runner (MainScript unless a test has put another in its place).
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

// Runs script function n_func with 32-bit argument words; returns its result.
class SC_ScriptRunner {
 public:
  virtual ~SC_ScriptRunner() = default;
  virtual int32_t Run(int32_t n_func, std::span<const uint32_t> words) = 0;
};

// The current runner; null puts MainScript back.
void SC_SetScriptRunner(SC_ScriptRunner* runner);
SC_ScriptRunner* SC_GetScriptRunner();

int32_t SC_ExecuteWords(int32_t n_func, std::span<const uint32_t> words);

// Arguments are 32-bit words (addresses, integers, float bits).
template <class... A>
int32_t SC_Execute(int32_t n_func, A... args) {
  static_assert((std::is_integral_v<A> && ...), "arguments are 32-bit words: pass floats as bits");
  const uint32_t words[sizeof...(A) + 1] = {uint32_t(args)..., 0};
  return SC_ExecuteWords(n_func, std::span<const uint32_t>(words, sizeof...(A)));
}
