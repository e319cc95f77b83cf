#include <gtest/gtest.h>

#include <random>

#include "codecs/GifLzw.h"
#include "codecs/gif_file_builder.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Joins the data sub-blocks written by the encoder, checking their framing.
std::vector<uint8_t> JoinSubBlocks(const std::vector<uint8_t>& blocks) {
  std::vector<uint8_t> data;
  size_t pos = 0;
  while (true) {
    EXPECT_LT(pos, blocks.size());
    if (pos >= blocks.size()) return data;
    const size_t size = blocks[pos++];
    if (size == 0) break;
    EXPECT_LE(pos + size, blocks.size());
    data.insert(data.end(), blocks.begin() + static_cast<std::ptrdiff_t>(pos),
                blocks.begin() + static_cast<std::ptrdiff_t>(std::min(pos + size, blocks.size())));
    pos += size;
  }
  EXPECT_EQ(pos, blocks.size()) << "bytes after the terminator";
  return data;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& indices, int minCodeSize) {
  TMemoryStream stream;
  TGifLzwEncoder encoder(stream, minCodeSize);
  // Uneven pieces, as rows of different widths would give.
  size_t pos = 0;
  for (size_t piece = 1; pos < indices.size(); piece = piece * 3 + 1) {
    const size_t n = std::min(piece, indices.size() - pos);
    encoder.WritePixels(indices.data() + pos, n);
    pos += n;
  }
  encoder.Finish();
  return stream.Bytes();
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& data, int minCodeSize, size_t count) {
  TGifLzwDecoder decoder(data, minCodeSize);
  std::vector<uint8_t> out(count);
  size_t pos = 0;
  for (size_t piece = 1; pos < count; piece = piece * 2 + 1) {
    const size_t n = std::min(piece, count - pos);
    decoder.ReadPixels(out.data() + pos, n);
    pos += n;
  }
  return out;
}

// Literal codes only, never clearing after the first: the width grows as the
// decoder's table fills and stays at 12 bits once it is full (a deferred clear).
std::vector<uint8_t> LiteralsWithoutClear(const std::vector<uint8_t>& indices, int minCodeSize) {
  std::vector<uint8_t> out;
  uint32_t buffer = 0;
  int bits = 0, width = minCodeSize + 1, next = (1 << minCodeSize) + 2;
  auto emit = [&](int code) {
    buffer |= static_cast<uint32_t>(code) << bits;
    for (bits += width; bits >= 8; bits -= 8, buffer >>= 8) out.push_back(static_cast<uint8_t>(buffer));
  };
  emit(1 << minCodeSize);
  for (size_t i = 0; i < indices.size(); ++i) {
    emit(indices[i]);
    if (i > 0 && next < 4096 && ++next >= (1 << width) && width < 12) ++width;
  }
  emit((1 << minCodeSize) + 1);
  if (bits > 0) out.push_back(static_cast<uint8_t>(buffer));
  return out;
}

}  // namespace

TEST(GifLzw, RoundTripsEveryCodeSizeAndLength) {
  std::mt19937 random(7);
  for (int codeSize = 2; codeSize <= 8; ++codeSize) {
    const int values = 1 << codeSize;
    // Noise fills the table many times over; long runs exercise strings that
    // refer to the code being defined; a short cycle gives long strings.
    std::vector<std::vector<uint8_t>> inputs = {{}, {static_cast<uint8_t>(values - 1)}, {0, 0}};
    std::vector<uint8_t> noise(60000), runs, cycle;
    for (auto& v : noise) v = static_cast<uint8_t>(random() % values);
    for (int i = 0; i < 20000; ++i) runs.push_back(static_cast<uint8_t>((i / 700) % values));
    for (int i = 0; i < 30000; ++i) cycle.push_back(static_cast<uint8_t>(i % 3 % values));
    inputs.push_back(noise);
    inputs.push_back(runs);
    inputs.push_back(cycle);
    for (const auto& input : inputs) {
      SCOPED_TRACE(::testing::Message() << "code size " << codeSize << ", " << input.size() << " indices");
      const auto blocks = Encode(input, codeSize);
      for (size_t pos = 0; pos < blocks.size();) {
        ASSERT_LE(blocks[pos], 255);
        pos += blocks[pos] + 1u;
      }
      EXPECT_EQ(Decode(JoinSubBlocks(blocks), codeSize, input.size()), input);
    }
  }
}

TEST(GifLzw, DecodesStreamsOfOtherEncoders) {
  std::vector<uint8_t> input(9000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>((i * 7) % 251);
  EXPECT_EQ(Decode(LiteralsWithoutClear(input, 8), 8, input.size()), input);
  EXPECT_EQ(Decode(LiteralLzw(input, 8), 8, input.size()), input);
  std::vector<uint8_t> bits(5000);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = (i / 3) % 2;
  EXPECT_EQ(Decode(LiteralsWithoutClear(bits, 2), 2, bits.size()), bits);
  // Code size 1 starts with a table that is already as wide as its codes.
  EXPECT_EQ(Decode(LiteralLzw(bits, 1), 1, bits.size()), bits);
  EXPECT_EQ(Decode(LiteralsWithoutClear(bits, 1), 1, bits.size()), bits);
  // The first code size may start above 8; codes still stop growing at 12 bits.
  for (int codeSize = 9; codeSize <= 11; ++codeSize) {
    SCOPED_TRACE(codeSize);
    EXPECT_EQ(Decode(LiteralsWithoutClear(input, codeSize), codeSize, input.size()), input);
    EXPECT_EQ(Decode(LiteralLzw(input, codeSize), codeSize, input.size()), input);
  }
}

TEST(GifLzw, LiteralsPastAByteComeOutWholeOnlyInSixteenBits) {
  // Code size 10: literals 0..1023, clear 1024, end 1025, 11-bit codes.
  std::vector<uint8_t> data;
  uint32_t buffer = 0;
  int bits = 0;
  for (int code : {1024, 700, 3, 1025}) {
    buffer |= static_cast<uint32_t>(code) << bits;
    for (bits += 11; bits >= 8; bits -= 8, buffer >>= 8) data.push_back(static_cast<uint8_t>(buffer));
  }
  data.push_back(static_cast<uint8_t>(buffer));
  TGifLzwDecoder wide(data, 10);
  uint16_t indices[2] = {};
  wide.ReadPixels(indices, 2);
  EXPECT_EQ(indices[0], 700);
  EXPECT_EQ(indices[1], 3);
  TGifLzwDecoder narrow(data, 10);
  uint8_t bytes[2] = {};
  EXPECT_THROW(narrow.ReadPixels(bytes, 2), EGifLzwError);
}

TEST(GifLzw, MalformedStreamsFail) {
  // Nine-bit codes (code size 8), packed least significant bit first.
  auto codes = [](std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (int code : list) {
      buffer |= static_cast<uint32_t>(code) << bits;
      for (bits += 9; bits >= 8; bits -= 8, buffer >>= 8) out.push_back(static_cast<uint8_t>(buffer));
    }
    if (bits > 0) out.push_back(static_cast<uint8_t>(buffer));
    return out;
  };
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
    int CodeSize;
    size_t Count;
  };
  const TCase cases[] = {
      {"no data", {}, 8, 1},
      {"end code before the pixels", codes({256, 5, 257}), 8, 2},
      {"first code is not a literal", codes({256, 258, 257}), 8, 2},
      {"code past the next free code", codes({256, 5, 6, 300, 257}), 8, 4},
      {"data ends mid-frame", codes({256, 5, 6}), 8, 3},
      {"code size 0", codes({256, 5}), 0, 1},
      {"code size 12", codes({256, 5}), 12, 1},
      {"code size 40", codes({256, 5}), 40, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      Decode(c.Data, c.CodeSize, c.Count);
      ADD_FAILURE() << "no error";
    } catch (const EGifLzwError& e) {
      EXPECT_STREQ(e.what(), "Error when decoding GIF LZW data");
    }
  }
  // The same framing with a valid code decodes, so the cases above fail for their fault.
  EXPECT_EQ(Decode(codes({256, 5, 6, 258, 257}), 8, 4), (std::vector<uint8_t>{5, 6, 5, 6}));
}

namespace {

// A strict decoder written straight from the format: it reads codes until the end
// code, widening exactly when its next free code reaches 2^width, and reports the
// indices and whether the data ended right after the end code (padding bits only).
struct TStrictDecode {
  std::vector<uint8_t> Indices;
  bool EndCodeSeen = false;
  bool NothingAfterEnd = false;
};

TStrictDecode DecodeStrictly(const std::vector<uint8_t>& data, int minCodeSize) {
  TStrictDecode result;
  const int clear = 1 << minCodeSize, end = clear + 1;
  std::vector<std::vector<uint8_t>> table;
  int width = minCodeSize + 1;
  size_t bitPos = 0;
  auto read = [&](int& code) {
    if (bitPos + width > data.size() * 8) return false;
    code = 0;
    for (int i = 0; i < width; ++i, ++bitPos) code |= ((data[bitPos / 8] >> (bitPos % 8)) & 1) << i;
    return true;
  };
  auto reset = [&] {
    table.assign(static_cast<size_t>(end) + 1, {});
    for (int i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
    width = minCodeSize + 1;
  };
  reset();
  int previous = -1;
  for (int code; read(code);) {
    if (code == clear) {
      reset();
      previous = -1;
      continue;
    }
    if (code == end) {
      result.EndCodeSeen = true;
      result.NothingAfterEnd = data.size() == (bitPos + 7) / 8;
      break;
    }
    std::vector<uint8_t> entry;
    if (code < static_cast<int>(table.size()) && (code < clear || code > end)) {
      entry = table[code];
    } else if (code == static_cast<int>(table.size()) && previous >= 0) {
      entry = table[previous];
      entry.push_back(table[previous][0]);
    } else {
      return result;  // malformed: EndCodeSeen stays false
    }
    result.Indices.insert(result.Indices.end(), entry.begin(), entry.end());
    if (previous >= 0 && table.size() < 4096) {
      std::vector<uint8_t> added = table[previous];
      added.push_back(entry[0]);
      table.push_back(std::move(added));
      if (static_cast<int>(table.size()) == 1 << width && width < 12) ++width;
    }
    previous = code;
  }
  return result;
}

}  // namespace

TEST(GifLzw, EndCodeIsWrittenAtTheWidthEveryDecoderReadsIt) {
  // Every length up to a few table sizes, so that the last pixel code falls on
  // each side of a width change, including the table filling up completely.
  std::mt19937 random(13);
  for (int codeSize : {2, 3, 8}) {
    std::vector<uint8_t> indices;
    for (int length = 0; length <= 4 * (1 << codeSize) + 40; ++length) {
      SCOPED_TRACE(::testing::Message() << "code size " << codeSize << ", length " << length);
      const auto decoded = DecodeStrictly(JoinSubBlocks(Encode(indices, codeSize)), codeSize);
      ASSERT_TRUE(decoded.EndCodeSeen);
      EXPECT_TRUE(decoded.NothingAfterEnd);
      ASSERT_EQ(decoded.Indices, indices);
      indices.push_back(static_cast<uint8_t>(random() % (1 << codeSize)));
    }
  }
  // Long inputs reach the 12-bit width and the clear of a full table.
  for (const int values : {4, 256}) {
    std::vector<uint8_t> indices(70000);
    for (auto& v : indices) v = static_cast<uint8_t>(random() % values);
    for (size_t length : {size_t{5000}, size_t{20011}, indices.size()}) {
      SCOPED_TRACE(::testing::Message() << values << " values, length " << length);
      const std::vector<uint8_t> input(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(length));
      const auto decoded = DecodeStrictly(JoinSubBlocks(Encode(input, 8)), 8);
      ASSERT_TRUE(decoded.EndCodeSeen);
      EXPECT_TRUE(decoded.NothingAfterEnd);
      EXPECT_TRUE(decoded.Indices == input);
    }
  }
}
