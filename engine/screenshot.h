// JPEG screenshots of the finished frame.
#pragma once

#include "engine/tree.h"

// Reads the back buffer (G_ScreenWidth x G_ScreenHeight pixels) into
// G_SharedBitmap with the window's top row first.  False without a context.
bool G_ReadFramePixels();
// Writes the current frame as a JPEG file (created or overwritten); called at
// the end of a frame before the buffer swap. False when there is no context
// or the file cannot be written.
bool G_SaveScreenshot(const char* path);
