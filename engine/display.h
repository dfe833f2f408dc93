// The link between the program and the screen: the millisecond frame timer,
// the full-screen display mode, the GL context on the game window, the fixed
// 2D set-up of a 1024 x 768 virtual screen (y down), the buffer swap and the
// release of it all at shutdown.
#pragma once

#include <cstdint>

struct PF_Window;
struct PF_GLContext;

inline constexpr int G_VIRTUAL_WIDTH = 1024;
inline constexpr int G_VIRTUAL_HEIGHT = 768;

extern PF_Window* G_Window;      // the window the context was created on
extern PF_Window* G_DC;          // the window's drawable while the context is set up, else null
extern PF_GLContext* G_RC;       // the GL context, null when there is none
extern std::int32_t G_ScreenWidth;   // window size in pixels given to G_Setup2D
extern std::int32_t G_ScreenHeight;
extern std::int64_t G_TimerStart;    // counter value at the last G_StartTimer

// False when there is no high-resolution counter.
bool G_StartTimer();
// Whole milliseconds since G_StartTimer; -1 when the counter runs below 1000 counts a second.
std::int32_t G_GetElapsedMs();
// Switches the display to the mode for full screen; false when the mode is
// refused or the switch fails (nothing changed then).
bool G_SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel);
// Null on success, else one of "Failed to create DC", "Failed to SetPixelFormat",
// "Pixel format not supported", "Failed to create GL RC", "Failed to wglMakeCurrent".
const char* G_CreateContext(PF_Window* window);
bool G_IsContextValid();
// The fixed 2D state and the virtual screen over a viewport of width x height pixels.
bool G_Setup2D(std::int32_t width, std::int32_t height);
// Shows the finished frame; nothing without a context.
void G_SwapBuffers();
// Releases the context and restores the desktop's display mode; safe to repeat.
void G_ReleaseContext();

// The engine unit's exit routine: frees the world-graphics pools, releases the
// context as G_ReleaseContext does, then frees the world renderer's shadow
// list. Runs once (later calls do nothing); the unit's static exit object
// calls it at program exit, during static destruction. The game code that
// owns the pools and the shadow list sets the two hooks (null: skipped).
using G_ExitHook = void (*)();
extern G_ExitHook G_ExitFreeWorldPools;
extern G_ExitHook G_ExitFreeShadowList;
void G_EngineUnitExit();
