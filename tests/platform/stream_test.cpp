/*
 * Exercises a memory stream's position, short reads and seek limits, and a file stream's error
 * texts, round trip and refusal of anything but regular files. The tests share no state, and those
 * that write files make their own scratch folder. Error texts are compared whole, so the
 * operation, the quoted path and the reason must all match.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"
#include "platform_test_support.h"

using namespace vantrel;

TEST(Stream, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream stream;
  stream.WriteBytes(std::vector<uint8_t>{1, 2, 3, 4});
  EXPECT_EQ(stream.Position(), 4);
  stream.SetPosition(1);
  uint8_t buffer[8];
  // Eight bytes are asked for at position 1 of 4, so Read stops at the end and reports the short
  // count, 3.
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(buffer[0], 2);
  stream.SetPosition(2);
  // Position 2 leaves two bytes, one fewer than asked: unlike Read, ReadBuffer throws on a short
  // read.
  EXPECT_THROW(stream.ReadBuffer(buffer, 3), EStreamError);
  EXPECT_THROW(stream.Seek(-1, TSeekOrigin::Beginning), EStreamError);
  // One back from the end of 4 bytes is position 3, which leaves just the byte 4.
  stream.Seek(-1, TSeekOrigin::End);
  EXPECT_EQ(stream.ReadRemaining(), std::vector<uint8_t>{4});
}

TEST(Stream, FileStreamMessagesNameTheFile) {
  const std::string missing = "/nonexistent-folder/x.png";
  try {
    TFileStream::Open(missing);
    // Without this, a call that threw nothing would pass.
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Unable to open file \"/nonexistent-folder/x.png\": No such file or directory");
  }
  try {
    TFileStream::Create(missing);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Unable to create file \"/nonexistent-folder/x.png\": No such file or directory");
  }
  // A folder is not a file to open.
  const std::string folder = std::filesystem::temp_directory_path().string();
  try {
    TFileStream::Open(folder);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + folder + "\": Is a directory");
  }
}

TEST(Stream, FileStreamRoundTrip) {
  const vantrel::testing::TScratchDir scratch;
  const auto path = (scratch.Path() / "round-trip.bin").string();
  {
    TFileStream out = TFileStream::Create(path);
    out.WriteBytes(std::vector<uint8_t>{9, 8, 7});
    out.Close();
  }
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{9, 8, 7}));
}

TEST(Stream, OpenRegularTakesOnlyRegularFilesAndNeverWaits) {
  const vantrel::testing::TScratchDir scratch;
  const std::string regular = scratch.File("photo.png");
  std::ofstream(regular) << "data";
  EXPECT_EQ(TFileStream::OpenRegular(regular).ReadRemaining(), (std::vector<uint8_t>{'d', 'a', 't', 'a'}));
  // A FIFO without a writer would block a plain open; a device never ends; a link to one
  // is the device itself.
  const std::string fifo = scratch.File("pipe.png");
  // Asserted, because without the FIFO the loop below would meet a missing file instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = scratch.File("zero.jpg");
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const std::string& name : {fifo, zero, std::string("/dev/null"), scratch.Path().string()}) {
    SCOPED_TRACE(name);
    try {
      TFileStream::OpenRegular(name);
      // Does not leave the test, so the remaining names are still tried.
      ADD_FAILURE() << "opened";
    } catch (const EStreamError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + name + "\": Not a regular file");
    }
  }
}
