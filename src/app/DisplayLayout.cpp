#include "app/DisplayLayout.h"

#include <algorithm>

FrameLayout frameLayout(int outputWidth, int outputHeight) {
  const int scale = std::min(outputWidth / kPictureWidth, outputHeight / kPictureHeight);
  if (outputWidth <= 0 || outputHeight <= 0 || scale < 1) return {};
  const int width = kPictureWidth * scale, height = kPictureHeight * scale;
  return {scale, (outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}
