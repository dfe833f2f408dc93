// The game unit: the launcher form and its settings file, the start-up
// sequence, the main loop over the program states, and the window messages.
#pragma once

#include "game/launcher_form.h"
#include "game/main_loop.h"
#include "game/startup.h"
#include "game/window_messages.h"
