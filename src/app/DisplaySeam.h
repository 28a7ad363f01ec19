// Lets tests stand in for Allegro's set_gfx_mode to see which modes are tried, in order, and
// for the desktop to say how large its output is.
#pragma once
#include "app/DisplayDesktop.h"
#include "app/DisplayLayout.h"

using GfxModeSetter = int (*)(int card, int width, int height, int virtualWidth, int virtualHeight);
void setGfxModeSetter(GfxModeSetter setter);  // nullptr restores set_gfx_mode

using OutputSizeReader = OutputSize (*)();
void setOutputSizeReader(OutputSizeReader reader);  // nullptr restores desktopOutputSize

// Where presentFrame puts the picture on the screen now.
FrameLayout shownLayout();
