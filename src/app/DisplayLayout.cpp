/*
 * Finds the largest whole scale of the 320x240 frame that fits an output and centres it there; an
 * all-zero layout means it does not fit.
 */
#include "app/DisplayLayout.h"

#include <algorithm>

FrameLayout frameLayout(int outputWidth, int outputHeight) {
  if (outputWidth <= 0 || outputHeight <= 0) return {};
  const int scale = std::min(outputWidth / kFrameWidth, outputHeight / kFrameHeight);
  if (scale < kWindowScale) return {};
  const int width = kFrameWidth * scale, height = kFrameHeight * scale;
  // For 1920x1080: the scale is min(6, 4) = 4, so the 1280x960 picture sits at (320, 60).
  return {scale, (outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}
