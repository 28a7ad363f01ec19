#include "app/Display.h"

#include <allegro.h>

#include <cstring>

#include "app/DisplayDesktop.h"
#include "app/DisplayLayout.h"
#include "app/DisplaySeam.h"
#include "gfx/Assets.h"

int16_t colorDepth = 0;
BITMAP* backBuffer = nullptr;

namespace {
// The drawing side (drawBuffer, sprites, backBuffer) always stays at this depth; the final
// blit to the screen converts when a full-screen mode runs at 32 bits.
constexpr int kDrawDepth = 16;

GfxModeSetter gfxModeSetter = set_gfx_mode;
OutputSizeReader outputSizeReader = desktopOutputSize;

constexpr FrameLayout kWindowLayout{kWindowScale, 0, 0, kPictureWidth, kPictureHeight};
FrameLayout layout = kWindowLayout;
// The full-screen picture, drawBuffer enlarged straight to the layout's scale (one pass, not
// through backBuffer); none in the window.
BITMAP* scaledBuffer = nullptr;

void dropScaledBuffer() {
  if (scaledBuffer) destroy_bitmap(scaledBuffer);
  scaledBuffer = nullptr;
}
}  // namespace

void setGfxModeSetter(GfxModeSetter setter) { gfxModeSetter = setter ? setter : set_gfx_mode; }
void setOutputSizeReader(OutputSizeReader reader) {
  outputSizeReader = reader ? reader : desktopOutputSize;
}
FrameLayout shownLayout() { return layout; }

// Full screen is an ordinary managed window as large as the output, marked full screen for the
// window manager: no video mode change (so nothing to restore, even after a crash), no grab,
// and every compositor gives it the keyboard and puts it above its panels.
bool tryFullScreen(int depth, int width, int height) {
  request_refresh_rate(60);
  set_color_depth(depth);
  OutputSize output = outputSizeReader();
  if (output.width <= 0 || output.height <= 0) output = {width, height};
  const FrameLayout fits = frameLayout(output.width, output.height);
  if (fits.scale == 0) return false;  // an output smaller than the picture
  markFullScreen(true);
  if (gfxModeSetter(GFX_XWINDOWS, output.width, output.height, 0, 0) == -1) {
    markFullScreen(false);
    return false;
  }
  requestFullScreen();
  colorDepth = static_cast<int16_t>(depth);
  layout = fits;
  return true;
}

bool setDisplayMode(int width, int height, bool windowed) {
  if (windowed) {
    set_color_depth(16);
    colorDepth = 16;
    markFullScreen(false);
    if (gfxModeSetter(GFX_XWINDOWS, width, height, 0, 0) == -1) return false;
    layout = kWindowLayout;
  } else if (!tryFullScreen(16, width, height) && !tryFullScreen(32, width, height)) {
    allegro_message("Cannot set graphicsmode!");
    return false;
  }
  if (backBuffer) destroy_bitmap(backBuffer);
  backBuffer = create_bitmap_ex(kDrawDepth, kPictureWidth, kPictureHeight);
  dropScaledBuffer();
  if (!windowed) scaledBuffer = create_bitmap_ex(kDrawDepth, layout.width, layout.height);
  // The bars around the picture are drawn once; frames only cover the picture.
  if (screen) clear_to_color(screen, 0);  // black at any depth
  return true;
}

void releaseDisplay() {
  if (backBuffer) destroy_bitmap(backBuffer);
  backBuffer = nullptr;
  dropScaledBuffer();
  layout = kWindowLayout;
}

namespace {
// A whole-factor enlargement of a 16-bit memory bitmap: each pixel becomes a factor x factor
// block, each row built once and copied down. Several times faster than stretch_blit, which
// scales any ratio.
bool scaleUp16(BITMAP* source, BITMAP* target, int factor) {
  if (bitmap_color_depth(source) != 16 || bitmap_color_depth(target) != 16 ||
      !is_memory_bitmap(source) || !is_memory_bitmap(target) || target->w < source->w * factor ||
      target->h < source->h * factor)
    return false;
  const size_t rowBytes = static_cast<size_t>(source->w) * factor * sizeof(uint16_t);
  for (int y = 0; y < source->h; ++y) {
    const auto* in = reinterpret_cast<const uint16_t*>(source->line[y]);
    auto* out = reinterpret_cast<uint16_t*>(target->line[factor * y]);
    if (factor == 2) {
      for (int x = 0; x < source->w; ++x) {
        uint32_t pair = in[x] * 0x10001u;
        std::memcpy(out + 2 * x, &pair, sizeof pair);
      }
    } else {
      for (int x = 0; x < source->w; ++x)
        for (int k = 0; k < factor; ++k) out[factor * x + k] = in[x];
    }
    for (int k = 1; k < factor; ++k) std::memcpy(target->line[factor * y + k], out, rowBytes);
  }
  return true;
}
}  // namespace

void presentFrame() {
  if (!drawBuffer || !backBuffer) return;
  // The window's picture is backBuffer at 2x; full screen's goes straight to its own scale.
  BITMAP* shown = scaledBuffer ? scaledBuffer : backBuffer;
  const FrameLayout at = scaledBuffer ? layout : kWindowLayout;
  if (!scaleUp16(drawBuffer, shown, at.scale))
    stretch_blit(drawBuffer, shown, 0, 0, kFrameWidth, kFrameHeight, 0, 0, at.width, at.height);
  if (screen) blit(shown, screen, 0, 0, at.x, at.y, at.width, at.height);
}
