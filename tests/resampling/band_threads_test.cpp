#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "ResamplingTestImages.h"
#include "resampling/ImageCanvas.h"
#include "resampling/ImageResamplers.h"
#include "resampling/SeparableResampler.h"

namespace vantrel {
namespace {

std::vector<uint8_t> Resample(const TRasterImage& source, int width, int height, int threads) {
  SetResampleThreadLimit(threads);
  TRasterImage target(width, height, source.Layout());
  TFPImageCanvas canvas(target);
  const auto kernel = CreateImageResampler(5);
  canvas.SetInterpolation(kernel.get());
  canvas.StretchImage(0, 0, width, height, source);
  SetResampleThreadLimit(0);
  return testing::Bytes(target);
}

// Large images are split into bands of rows on several threads; every band starts
// its row window afresh, which must not change a single byte.
TEST(ResampleBands, SeveralThreadsGiveTheBytesOfOne) {
  std::mt19937 random(11);
  const TRasterImage rgb = testing::RandomImage(2400, 1700, TPixelLayout::Rgb8, random);
  const TRasterImage rgba = testing::RandomImage(1900, 1300, TPixelLayout::Rgba8, random);
  struct Case {
    const TRasterImage* Source;
    int Width, Height;
  };
  const Case cases[] = {{&rgb, 800, 533}, {&rgb, 2400, 611}, {&rgb, 3001, 2500}, {&rgba, 640, 1300},
                        {&rgba, 1000, 2000}, {&rgba, 97, 13}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> single = Resample(*c.Source, c.Width, c.Height, 1);
    for (int threads : {2, 3, 8})
      EXPECT_EQ(Resample(*c.Source, c.Width, c.Height, threads), single)
          << c.Source->Width() << "x" << c.Source->Height() << " -> " << c.Width << "x" << c.Height << " on "
          << threads;
  }
}

// Address space of this process in bytes, from /proc/self/statm.
size_t AddressSpaceBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  if (statm != nullptr) std::fclose(statm);
  return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Caps the address space at what is in use plus room for the target, the tables, one
// band's window and `spare` bytes, resamples on four threads and exits 0 when the bytes
// are `expected`.
[[noreturn]] void ResampleWithCappedAddressSpace(const TRasterImage& source, const std::vector<uint8_t>& expected,
                                                 size_t spare) {
  TRasterImage target(800, 533, TPixelLayout::Rgb8);
  const size_t limit = AddressSpaceBytes() + (size_t{4} << 20) + spare;
  const rlimit capped{limit, limit};
  if (setrlimit(RLIMIT_AS, &capped) != 0) std::_Exit(3);
  SetResampleThreadLimit(4);
  TFPImageCanvas canvas(target);
  const auto kernel = CreateImageResampler(5);
  canvas.SetInterpolation(kernel.get());
  canvas.StretchImage(0, 0, 800, 533, source);
  std::_Exit(testing::Bytes(target) == expected ? 0 : 2);
}

// When the system grants fewer threads than there are bands (here: one, then none, by
// leaving room for one thread stack or none), the rest run on the calling thread with
// the same bytes.
TEST(ResampleBandsDeathTest, RefusedThreadsLeaveTheirBandsToTheCaller) {
  std::mt19937 random(5);
  const TRasterImage rgb = testing::RandomImage(2400, 1700, TPixelLayout::Rgb8, random);
  const std::vector<uint8_t> single = Resample(rgb, 800, 533, 1);
  pthread_attr_t attributes;
  size_t stackBytes = 0;
  ASSERT_EQ(pthread_getattr_default_np(&attributes), 0);
  pthread_attr_getstacksize(&attributes, &stackBytes);
  pthread_attr_destroy(&attributes);
  for (const size_t stacks : {size_t{1}, size_t{0}})
    EXPECT_EXIT(ResampleWithCappedAddressSpace(rgb, single, stacks * (stackBytes + (size_t{1} << 20))),
                ::testing::ExitedWithCode(0), "")
        << stacks << " thread stacks";
}

}  // namespace
}  // namespace vantrel
