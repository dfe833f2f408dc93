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

int32_t SC_ExecuteWords(int32_t n_func, std::span<const uint32_t> words) {
  return current_runner->Run(n_func, words);
}
