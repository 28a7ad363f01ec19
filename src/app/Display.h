// Display modes (a 640x480 window or full screen on the desktop's output) and presenting
// drawBuffer: stretched 2x, and in full screen by the largest whole scale that fits, centred.
#pragma once
#include <cstdint>

struct BITMAP;

extern int16_t colorDepth;
extern BITMAP* backBuffer;

bool setDisplayMode(int width, int height, bool windowed);
bool tryFullScreen(int depth, int width, int height);
void presentFrame();
// Frees what the display keeps (backBuffer and the full-screen picture); stopLibrary calls it.
void releaseDisplay();
