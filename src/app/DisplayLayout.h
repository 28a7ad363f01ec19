// Where the game's 320x240 frame sits on the screen: in full screen the largest whole multiple
// that fits the output (never below the window's 640x480), centred between black bars, so it
// stays 4:3 and every game pixel a block of whole pixels.
#pragma once

struct FrameLayout {
  int scale = 0;  // screen pixels per game pixel; 0: the output is too small for the picture
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool operator==(const FrameLayout&) const = default;
};

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 240;
inline constexpr int kWindowScale = 2;
inline constexpr int kPictureWidth = kFrameWidth * kWindowScale;
inline constexpr int kPictureHeight = kFrameHeight * kWindowScale;

FrameLayout frameLayout(int outputWidth, int outputHeight);
