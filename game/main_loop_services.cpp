// The real calls behind the main loop's services: the engine's timer,
// window, mouse, drawing, sound and the game play.
#include "game/main_loop.h"

#include <GL/gl.h>

#include "engine/display.h"
#include "engine/profiler.h"
#include "engine/screenshot.h"
#include "engine/sound.h"
#include "engine/trace.h"
#include "game/frontend.h"
#include "game/frontend_draw.h"
#include "game/game_logic.h"
#include "game/game_play.h"
#include "game/natives.h"
#include "game/window_messages.h"
#include "game/world_redraw.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "script/amx.h"

namespace {

void darken_world() {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
  glBegin(GL_QUADS);
  glVertex2i(0, 0);
  glVertex2i(1023, 0);
  glVertex2i(1023, 767);
  glVertex2i(0, 767);
  glEnd();
  glEnable(GL_TEXTURE_2D);
}

}  // namespace

GU_Services GU_Sys = {
    /*start_timer*/ [] { G_StartTimer(); },
    /*elapsed_ms*/ [] { return double(G_GetElapsedMs()); },
    /*sleep_ms*/ pf_sleep_ms,
    /*process_messages*/ GU_ProcessMessages,
    /*close_form*/ GU_CloseForm,
    /*app_active*/ pf_window_has_focus,
    /*get_cursor*/ [](int* x, int* y) { pf_mouse_position(*x, *y); },
    /*set_cursor*/ [](int x, int y) { pf_mouse_warp(x, y); },
    /*screen_width*/ [] { return int(G_ScreenWidth); },
    /*screen_height*/ [] { return int(G_ScreenHeight); },
    /*profiler_frame*/ [] { PRF_EvaluateFrame(); PRF_ResetFrame(); },
    /*music_step*/ S_MP3ProcessStep,
    /*request_menu_music*/ [] { if (M_MenuMusic) S_RequestedMP3 = M_MenuMusic; },
    /*gl_finish*/ [] { glFinish(); },
    /*clear*/ [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); },
    /*swap*/ G_SwapBuffers,
    /*save_screenshot*/ G_SaveScreenshot,
    /*draw_text*/ FE_DrawText,
    /*text_width*/ FE_TextWidth,
    /*darken*/ darken_world,
    /*front_end*/ M_DoFrontEnd,
    /*init_game*/ GP_InitGame,
    /*game_loop*/ GP_DoGameLoop,
    /*end_game*/ GP_EndGame,
    /*redraw_world*/ GP_RedrawWorld,
    /*pre_init_bound*/ [] { return GAME_PRE_INIT_HANDLER != -1; },
    /*pre_init*/ [](int32_t argument) { MainScript.execute(GAME_PRE_INIT_HANDLER, argument); },
    /*dump_machine*/ [](const char* file) { MainScript.dump(file); },
    /*dump_trace*/ CT_DumpTrace,
    /*end_mode*/ GP_EndMode,
    /*play_select*/ FE_PlaySelect,
    /*show_cursor*/ pf_cursor_show,
};
