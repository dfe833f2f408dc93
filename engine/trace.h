// The engine call trace: every traced function opens a scope named after
// itself, so that after a failure the log shows the chain of calls that led
// to it.
//
//   void G_Something() {
//     CT_Stub trace("G_Something");
//     ...
//   }
//
// Entering a scope when 512 are live throws &CT_ErrorObject with the message
// "Trace overflow" (nothing is pushed). Leaving a scope when none is live
// (the depth was reset under it) is "Trace underflow": the scope's destructor
// throws it only when no other exception is on its way out of that scope;
// while unwinding it only records the message in CT_ErrorObject and leaves
// the depth alone, so a failure in flight is never turned into a termination.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int CT_TRACE_SIZE = 512;

struct CT_TraceEntry {
  const char* name;
  std::int32_t number;
};

struct CT_Error {
  const char* message;
};

extern CT_TraceEntry CT_TraceStack[CT_TRACE_SIZE];
extern std::int32_t CT_TraceDepth;   // live entries, 0 to 512
extern std::int32_t CT_TraceSerial;  // next sequence number; starts at 1
extern CT_Error CT_ErrorObject;      // thrown as a pointer (CT_Error*)

// Compacts the sequence numbers: dead slots get 0, the live ones 1 to depth.
void CT_RenumberTrace();
// Appends ("at") or writes ("wt") the trace to a text file; nothing when the
// file cannot be opened.
void CT_DumpTrace(const char* file_name, const char* mode);
// The dump's text, as CT_DumpTrace writes it.
std::string CT_FormatTrace();
// Empties the trace and restarts the numbering (program start, tests).
void CT_ResetTrace();

// Scope entry and exit; CT_Stub calls these.
void CT_Enter(const char* name);  // throws &CT_ErrorObject on overflow
void CT_Leave();                  // throws &CT_ErrorObject on underflow

class CT_Stub {
 public:
  explicit CT_Stub(const char* name);
  ~CT_Stub() noexcept(false);
  CT_Stub(const CT_Stub&) = delete;
  CT_Stub& operator=(const CT_Stub&) = delete;

 private:
  int exceptions_at_entry_;
};
