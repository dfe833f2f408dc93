#include "game/script_call.h"

#include "game/natives.h"

namespace {

class MainScriptRunner final : public SC_ScriptRunner {
 public:
  int32_t Run(int32_t n_func, std::span<const uint32_t> words) override {
    return MainScript.execute_words(n_func, words.data(), int(words.size()));
  }
};

MainScriptRunner main_runner;
SC_ScriptRunner* current_runner = &main_runner;

}  // namespace

void SC_SetScriptRunner(SC_ScriptRunner* runner) { current_runner = runner ? runner : &main_runner; }
SC_ScriptRunner* SC_GetScriptRunner() { return current_runner; }

// A native that runs a script function gets its own index back for its texts
// afterwards, whatever natives the script called.
int32_t SC_ExecuteWords(int32_t n_func, std::span<const uint32_t> words) {
  struct KeepNative {
    int32_t index = N_CurrentNative;
    ~KeepNative() { N_CurrentNative = index; }
  } keep;
  return current_runner->Run(n_func, words);
}
