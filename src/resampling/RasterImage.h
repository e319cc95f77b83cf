#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "resampling/FPColor.h"

namespace vantrel {

// How the pixels of an image are stored: 8 bits per channel, interleaved, rows
// packed top to bottom with no padding.
enum class TPixelLayout : uint8_t {
  Rgb8,   // red, green, blue; alpha reads as 65535 and is ignored when written
  Rgba8,  // red, green, blue, alpha (not premultiplied)
};

constexpr int ChannelCount(TPixelLayout layout) { return layout == TPixelLayout::Rgb8 ? 3 : 4; }
constexpr bool HasAlpha(TPixelLayout layout) { return layout == TPixelLayout::Rgba8; }

// Limits that every decoder checks before it allocates, so that a few bytes
// declaring a huge image fail that file instead of the whole program.
inline constexpr int64_t MaxDecodedImageSide = 65535;
inline constexpr int64_t MaxDecodedImagePixels = int64_t{1} << 28;
// Throws Exception "Image size %lldx%lld exceeds the supported limit ..." when over a limit
// or negative.
void CheckDecodedImageSize(int64_t width, int64_t height);

// While an object of this class lives on a thread, the pixel block of a large image
// released on that thread is kept for the next large image allocated on it, instead of
// going back to the system: a batch then decodes every photo into memory that is already
// mapped, where a fresh block costs a page fault and a cleared page per 2 MiB, about a
// twentieth of a large JPEG's decode. The batch worker holds one for its whole run; the
// kept block is released when the last one on the thread ends.
class TPixelBlockReuse {
public:
  TPixelBlockReuse();
  ~TPixelBlockReuse();
  TPixelBlockReuse(const TPixelBlockReuse&) = delete;
  TPixelBlockReuse& operator=(const TPixelBlockReuse&) = delete;
};

// The capacity of the block kept on this thread for reuse (0: none), and its release now:
// a block kept between files stays mapped, so whoever counts the thread's memory counts it.
size_t KeptPixelBlockBytes();
void ReleaseKeptPixelBlock();

// Releases a pixel block, or keeps it for reuse (TPixelBlockReuse).
struct TPixelBlockRelease {
  size_t Capacity = 0;
  void operator()(uint8_t* block) const;
};

// The intermediate image: pixels in memory with a layout. Move-only; copies are
// explicit (Clone) so that no full-size copy happens by accident.
class TRasterImage {
public:
  TRasterImage() = default;
  // Pixels are left uninitialised; throws std::bad_alloc or Exception for a size
  // that cannot be held.
  TRasterImage(int width, int height, TPixelLayout layout);

  TRasterImage(TRasterImage&&) noexcept = default;
  TRasterImage& operator=(TRasterImage&&) noexcept = default;
  TRasterImage(const TRasterImage&) = delete;
  TRasterImage& operator=(const TRasterImage&) = delete;

  TRasterImage Clone() const;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TPixelLayout Layout() const { return FLayout; }
  int Channels() const { return ChannelCount(FLayout); }
  bool HasAlpha() const { return vantrel::HasAlpha(FLayout); }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  size_t RowBytes() const { return static_cast<size_t>(FWidth) * Channels(); }
  size_t ByteSize() const { return RowBytes() * static_cast<size_t>(FHeight); }

  uint8_t* Data() { return FPixels.get(); }
  const uint8_t* Data() const { return FPixels.get(); }
  uint8_t* Row(int y) { return FPixels.get() + RowBytes() * static_cast<size_t>(y); }
  const uint8_t* Row(int y) const { return FPixels.get() + RowBytes() * static_cast<size_t>(y); }

  // Per-pixel access in 16-bit terms; for tests and cold paths only.
  TFPColor GetColor(int x, int y) const;
  void SetColor(int x, int y, const TFPColor& color);
  void Fill(const TFPColor& color);

private:
  int FWidth = 0;
  int FHeight = 0;
  TPixelLayout FLayout = TPixelLayout::Rgba8;
  std::unique_ptr<uint8_t[], TPixelBlockRelease> FPixels;
};

}  // namespace vantrel
