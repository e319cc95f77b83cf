#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "codecs/TiffImage.h"
#include "platform/Exception.h"

using namespace vantrel;

// libtiff's handlers are process-wide; each load must still get the message of
// its own file when several threads decode broken files at once.
TEST(TiffReader, ConcurrentFailuresKeepTheirOwnMessages) {
  const std::string folder = std::string(VANTREL_FIXTURES_DIR) + "/tiff/";
  const struct {
    std::vector<uint8_t> Bytes;
    const char* MessagePart;
  } files[] = {{ReadFileBytes(folder + "strip-past-end.tif"), "Read error"},
               {ReadFileBytes(folder + "missing-strip-offsets.tif"), "StripOffsets"}};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      const auto& file = files[t % 2];
      for (int i = 0; i < 200; ++i) {
        TTiffImage tiff;
        try {
          tiff.LoadFromBytes(file.Bytes);
          ++mismatches;
        } catch (const Exception& e) {
          if (std::string(e.what()).find(file.MessagePart) == std::string::npos) ++mismatches;
        }
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}
