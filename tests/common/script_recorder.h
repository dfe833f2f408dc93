// A script runner for tests: records every call the host makes through the
// script seam and runs C++ lambdas in place of Qel functions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "game/script_call.h"

class ScriptRecorder final : public SC_ScriptRunner {
 public:
  struct Call {
    int32_t func;
    std::vector<uint32_t> args;
  };
  using Body = std::function<int32_t(std::span<const uint32_t>)>;

  std::vector<Call> calls;
  std::map<int32_t, Body> bodies;  // by function index; a missing one returns 0

  // Puts itself behind the seam for its lifetime.
  ScriptRecorder() { SC_SetScriptRunner(this); }
  ~ScriptRecorder() override { SC_SetScriptRunner(nullptr); }
  ScriptRecorder(const ScriptRecorder&) = delete;
  ScriptRecorder& operator=(const ScriptRecorder&) = delete;

  int32_t Run(int32_t n_func, std::span<const uint32_t> words) override {
    calls.push_back(Call{n_func, std::vector<uint32_t>(words.begin(), words.end())});
    auto it = bodies.find(n_func);
    return it == bodies.end() ? 0 : it->second(words);
  }
};
