// What full screen asks of the desktop: the size of the output the game is on, and the window
// manager's full-screen state on Allegro's managed window. Without an X display they do nothing.
#pragma once

struct OutputSize {
  int width = 0, height = 0;  // 0x0: not known
};

// The output under the middle of the game window (XRandR), else the whole X screen.
OutputSize desktopOutputSize();

// While on, Allegro's managed window is marked full screen (_NET_WM_STATE_FULLSCREEN) each time
// Allegro readies it for mapping, so the window manager takes it as full screen from its first
// map: above every panel, with the focus. Off takes the mark away again.
void markFullScreen(bool on);

// After the window is mapped: asks the window manager once more, as it asks for a window that
// is already shown, in case it dropped the mark while the window was unmapped.
void requestFullScreen();
