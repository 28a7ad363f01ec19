// Where the 640x480 picture sits on a full-screen output: the largest whole scale that fits,
// centred between black bars, so it stays 4:3 and every game pixel a block of whole pixels.
#pragma once

struct FrameLayout {
  int scale = 0;  // 0: the output is too small for the picture
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool operator==(const FrameLayout&) const = default;
};

inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureHeight = 480;

FrameLayout frameLayout(int outputWidth, int outputHeight);
