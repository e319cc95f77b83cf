#include "resampling/RasterImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/Exception.h"
#include "platform/Format.h"

namespace vantrel {

namespace {
// A fresh photo-sized image costs one page fault per 4 KiB when it is first
// written, about a fifth of the decode time of a large JPEG; huge pages take
// that away. Only a hint: nothing changes where the kernel declines.
void AdviseHugePages(uint8_t* data, size_t bytes) {
  constexpr size_t MinBytes = size_t{4} << 20;
  if (bytes < MinBytes) return;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t alignedBegin = (begin + page - 1) / page * page;
  const uintptr_t end = (begin + bytes) / page * page;
  if (end > alignedBegin) ::madvise(reinterpret_cast<void*>(alignedBegin), end - alignedBegin, MADV_HUGEPAGE);
}

// Blocks of at least this size are kept, those beyond the second size never (they
// would stay mapped for the rest of a run): photos up to 64 megapixels with alpha.
constexpr size_t MinReusedBytes = size_t{4} << 20;
constexpr size_t MaxReusedBytes = size_t{256} << 20;

thread_local int ReuseScopes = 0;
thread_local uint8_t* KeptBlock = nullptr;
thread_local size_t KeptCapacity = 0;

// A block of at least `bytes`, uninitialised; its capacity goes to `capacity`.
uint8_t* AllocateBlock(size_t bytes, size_t& capacity) {
  // A kept block serves an image of at least half its size, so that a small image does
  // not hold a much larger block.
  if (ReuseScopes > 0 && KeptBlock && bytes >= MinReusedBytes && KeptCapacity >= bytes && KeptCapacity / 2 <= bytes) {
    capacity = std::exchange(KeptCapacity, 0);
    return std::exchange(KeptBlock, nullptr);
  }
  auto* block = new uint8_t[bytes];
  AdviseHugePages(block, bytes);
  capacity = bytes;
  return block;
}
}  // namespace

TPixelBlockReuse::TPixelBlockReuse() { ++ReuseScopes; }

TPixelBlockReuse::~TPixelBlockReuse() {
  if (--ReuseScopes > 0) return;
  delete[] std::exchange(KeptBlock, nullptr);
  KeptCapacity = 0;
}

size_t KeptPixelBlockBytes() {
  return KeptBlock ? KeptCapacity : 0;
}

void ReleaseKeptPixelBlock() {
  delete[] std::exchange(KeptBlock, nullptr);
  KeptCapacity = 0;
}

void TPixelBlockRelease::operator()(uint8_t* block) const {
  if (ReuseScopes > 0 && Capacity >= MinReusedBytes && Capacity <= MaxReusedBytes && Capacity >= KeptCapacity) {
    delete[] std::exchange(KeptBlock, block);  // the larger one is kept
    KeptCapacity = Capacity;
    return;
  }
  delete[] block;
}

void CheckDecodedImageSize(int64_t width, int64_t height) {
  if (width < 0 || height < 0 || width > MaxDecodedImageSide || height > MaxDecodedImageSide ||
      width * height > MaxDecodedImagePixels)
    throw Exception(Format("Image size %lldx%lld exceeds the supported limit (%lld pixels per side, %lld pixels in all)",
                           static_cast<long long>(width), static_cast<long long>(height),
                           static_cast<long long>(MaxDecodedImageSide), static_cast<long long>(MaxDecodedImagePixels)));
}

TRasterImage::TRasterImage(int width, int height, TPixelLayout layout)
    : FWidth(width), FHeight(height), FLayout(layout) {
  if (width < 0 || height < 0) throw Exception(Format("Invalid image size %dx%d", width, height));
  size_t bytes = 0;
  if (__builtin_mul_overflow(RowBytes(), static_cast<size_t>(height), &bytes)) throw std::bad_alloc();
  if (bytes) {
    size_t capacity = 0;
    uint8_t* block = AllocateBlock(bytes, capacity);
    FPixels = std::unique_ptr<uint8_t[], TPixelBlockRelease>(block, TPixelBlockRelease{capacity});
  }
}

TRasterImage TRasterImage::Clone() const {
  TRasterImage copy(FWidth, FHeight, FLayout);
  if (ByteSize()) std::memcpy(copy.Data(), Data(), ByteSize());
  return copy;
}

TFPColor TRasterImage::GetColor(int x, int y) const {
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * Channels();
  return {ByteToChannel(p[0]), ByteToChannel(p[1]), ByteToChannel(p[2]),
          HasAlpha() ? ByteToChannel(p[3]) : uint16_t{65535}};
}

void TRasterImage::SetColor(int x, int y, const TFPColor& color) {
  uint8_t* p = Row(y) + static_cast<size_t>(x) * Channels();
  p[0] = ChannelToByte(color.Red);
  p[1] = ChannelToByte(color.Green);
  p[2] = ChannelToByte(color.Blue);
  if (HasAlpha()) p[3] = ChannelToByte(color.Alpha);
}

void TRasterImage::Fill(const TFPColor& color) {
  if (Empty()) return;
  const uint8_t bytes[4] = {ChannelToByte(color.Red), ChannelToByte(color.Green), ChannelToByte(color.Blue),
                            ChannelToByte(color.Alpha)};
  const int channels = Channels();
  uint8_t* row0 = Row(0);
  for (int x = 0; x < FWidth; ++x) std::memcpy(row0 + static_cast<size_t>(x) * channels, bytes, channels);
  for (int y = 1; y < FHeight; ++y) std::memcpy(Row(y), row0, RowBytes());
}

}  // namespace vantrel
