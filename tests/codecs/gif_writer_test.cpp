/*
 * Checks the colour reduction of TGifMedianCut and the files that TGIFImageEx writes with it.
 * Pictures come from MakeImage or Noise, are encoded in memory by EncodeGif, and are then compared
 * byte by byte or read back by two foreign decoders and our own reader. Indexed gives the colours
 * a picture should have after reduction, so lossy cases can be checked exactly as well.
 * TReferenceReduction repeats the reduction in a slow, direct form and has to agree on box count,
 * palette and the index of every pixel.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "codecs/GifImage.h"
#include "codecs/GifMedianCut.h"
#include "codecs/gif_pixbuf_decoder.h"
#include "platform/Exception.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

using TRgba = TGifMedianCut::TRgba;

// Calls colour once per pixel, left to right and top to bottom. Callbacks that draw from a random
// generator rely on this order for a repeatable picture. For Rgb8 the returned alpha is dropped.
TRasterImage MakeImage(int width, int height, TPixelLayout layout, const std::function<TRgba(int, int)>& colour) {
  TRasterImage image(width, height, layout);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TRgba c = colour(x, y);
      uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
      if (image.HasAlpha()) p[3] = c.Alpha;
    }
  return image;
}

// The number sequence of std::mt19937 is fixed by the standard, so a seed gives the same picture
// on every platform.
TRasterImage Noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  return MakeImage(width, height, TPixelLayout::Rgba8, [&](int, int) {
    const uint32_t v = random();
    // One 32-bit draw supplies all four channels. The shift binds tighter than the or, so alpha
    // gets its top bit set and lies between 128 and 255.
    return TRgba{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24 | 0x80)};
  });
}

// Works on a clone, which leaves the caller's picture usable for comparison. Object and stream are
// local, so calls on different threads share nothing through this function.
std::vector<uint8_t> EncodeGif(const TRasterImage& image) {
  TGIFImageEx gif;
  gif.SetImage(image.Clone());
  TMemoryStream stream;
  gif.SaveToStream(stream);
  return stream.Bytes();
}

// Returns the reduced colour of each pixel in row order and leaves the palette indices in indices.
// The resize has to come first, because MapRow writes a full row through a bare pointer.
std::vector<TRgba> Indexed(TGifMedianCut& cut, const TRasterImage& image, std::vector<uint8_t>& indices) {
  std::vector<TRgba> pixels;
  indices.resize(static_cast<size_t>(image.Width()) * image.Height());
  for (int y = 0; y < image.Height(); ++y) cut.MapRow(y, indices.data() + static_cast<size_t>(y) * image.Width());
  for (uint8_t index : indices) pixels.push_back(cut.Palette()[index]);
  return pixels;
}

}  // namespace

TEST(GifMedianCut, FewColoursGivePaletteOrderedByCountThenCutChannel) {
  constexpr TRgba black{0, 0, 0, 255};
  struct TCase {
    const char* Name;
    std::vector<TRgba> Pixels;   // one row
    std::vector<TRgba> Palette;  // expected leading entries; the rest must be opaque black
    std::vector<uint8_t> Indices;
  };
  const TRgba a{10, 20, 30, 255}, b{200, 20, 30, 255};
  // Extents are weighted before they are compared: green gives 60 x 1202 = 72120 against 100 x 612
  // = 61200 for red, and alpha 255 x 1024 = 261120 against 100 x 1202 = 120200 for green. In the
  // last case red 0 to 255 is cut at 127, then 0 to 100 at 50. That leaves boxes for 0, 255 and
  // 100 with counts 1, 2 and 1, and sorting by count moves 255 to the front.
  const TCase cases[] = {
      {"single colour", {a, a, a, a}, {a}, {0, 0, 0, 0}},
      {"more frequent first", {a, b, b, a, b}, {b, a}, {1, 0, 0, 1, 0}},
      {"equal counts: lower red first", {b, a, b, a}, {a, b}, {1, 0, 1, 0}},
      // Green extent 60 x 1202 outweighs red extent 100 x 612: the cut is on green.
      {"equal counts: cut on the heavier weighted channel",
       {{100, 0, 0, 255}, {0, 60, 0, 255}},
       {{100, 0, 0, 255}, {0, 60, 0, 255}},
       {0, 1}},
      // Alpha outweighs everything: the transparent colour has the lower value.
      {"equal counts: alpha is cut first", {{0, 0, 0, 255}, {100, 100, 100, 0}}, {{100, 100, 100, 0}, black}, {1, 0}},
      {"three colours",
       {{0, 0, 0, 255}, {100, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}},
       {{255, 0, 0, 255}, {0, 0, 0, 255}, {100, 0, 0, 255}},
       {1, 2, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int width = static_cast<int>(c.Pixels.size());
    const TRasterImage image = MakeImage(width, 1, TPixelLayout::Rgba8, [&](int x, int) { return c.Pixels[x]; });
    TGifMedianCut cut(image);
    // With so few colours every distinct one gets a box of its own.
    ASSERT_EQ(cut.BoxCount(), static_cast<int>(c.Palette.size()));
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(cut.Palette()[i], i < c.Palette.size() ? c.Palette[i] : black) << i;
    std::vector<uint8_t> indices(static_cast<size_t>(width));
    cut.MapRow(0, indices.data());
    EXPECT_EQ(indices, c.Indices);
  }
}

TEST(GifMedianCut, RgbImagesCountAsOpaque) {
  // The callback's alpha of 0 has nowhere to go in Rgb8, so the 255 expected below must come from
  // the reduction.
  const TRasterImage image = MakeImage(3, 2, TPixelLayout::Rgb8, [](int, int) { return TRgba{7, 8, 9, 0}; });
  TGifMedianCut cut(image);
  EXPECT_EQ(cut.Palette()[0], (TRgba{7, 8, 9, 255}));
}

TEST(GifMedianCut, ManyColoursAreTruncatedMeansOfTheirBoxesInCountOrder) {
  const TRasterImage image = Noise(96, 64, 3);
  TGifMedianCut cut(image);
  // 6144 random pixels hold far more than 256 colours, so the boxes run out before the colours do.
  ASSERT_EQ(cut.BoxCount(), 256);
  std::vector<uint8_t> indices;
  Indexed(cut, image, indices);
  // The means are rebuilt from the source pixels, grouped by the index each one was given. This
  // ties palette and mapping together: a pixel sent to the wrong box would shift two means.
  std::array<std::array<int64_t, 4>, 256> sums{};
  std::array<int64_t, 256> counts{};
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const uint8_t index = indices[static_cast<size_t>(y) * image.Width() + x];
      const uint8_t* p = image.Row(y) + x * 4;
      for (int k = 0; k < 4; ++k) sums[index][k] += p[k];
      ++counts[index];
    }
  for (int i = 0; i < 256; ++i) {
    // Also guards the divisions below, since a failed ASSERT leaves the test.
    ASSERT_GT(counts[i], 0) << "palette entry " << i << " unused";
    if (i > 0) {
      EXPECT_GE(counts[i - 1], counts[i]) << "order at " << i;
    }
    const TRgba& entry = cut.Palette()[i];
    // Integer division drops the fraction: values 10 and 13 average to 11.
    const TRgba mean{uint8_t(sums[i][0] / counts[i]), uint8_t(sums[i][1] / counts[i]), uint8_t(sums[i][2] / counts[i]),
                     uint8_t(sums[i][3] / counts[i])};
    EXPECT_EQ(entry, mean) << "entry " << i;
  }
}

TEST(GifWriter, WritesTheFixedHeaderBlocksAndTable) {
  // Four colours: the two with blue 0 cover 200 pixels each, the two with blue 1 cover 100 each.
  // Within each pair the counts tie and the lower red comes first, which gives the table order
  // checked below.
  const TRasterImage image = MakeImage(300, 2, TPixelLayout::Rgb8, [](int x, int y) {
    return TRgba{uint8_t(y * 100), 0, uint8_t(x < 100), 0};
  });
  const auto bytes = EncodeGif(image);
  // Sizes are stored low byte first, so width 300 appears as 0x2C, 0x01. Flag byte 0x70 announces
  // no global table; 0x87 announces a local one with 256 entries, which is why the table starts
  // right after this block.
  const std::vector<uint8_t> head = {'G',  'I',  'F', '8', '9', 'a',  0x2C, 0x01, 2, 0,   0x70, 0, 0,  // header
                                     0x21, 0xF9, 4,   0,   65,  0,    0,    0,               // graphic control
                                     0x2C, 0,    0,   0,   0,   0x2C, 0x01, 2,    0, 0x87};  // descriptor
  // Must hold before the ranges below are formed: 768 bytes of table, then at least the code size,
  // the terminator and the trailer.
  ASSERT_GT(bytes.size(), head.size() + 768 + 3);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);
  // 256 entries, most frequent colour first, black past the four colours.
  const uint8_t* table = bytes.data() + head.size();
  EXPECT_EQ(std::vector<uint8_t>(table, table + 12), (std::vector<uint8_t>{0, 0, 0, 100, 0, 0, 0, 0, 1, 100, 0, 1}));
  for (int i = 4; i < 256; ++i) EXPECT_EQ(table[i * 3] | table[i * 3 + 1] | table[i * 3 + 2], 0) << i;
  // From here the walk hops over the sub-blocks, each a length byte plus that many data bytes, and
  // stops on the zero length that closes the image data.
  size_t pos = head.size() + 768;
  EXPECT_EQ(bytes[pos++], 8) << "minimum code size";
  while (pos < bytes.size() && bytes[pos] != 0) pos += bytes[pos] + 1u;
  EXPECT_EQ(pos + 2, bytes.size()) << "terminator then trailer end the file";
  EXPECT_EQ(bytes.back(), 0x3B);
}

TEST(GifWriter, IndependentDecoderReadsWhatWeWrite) {
  struct TCase {
    const char* Name;
    TRasterImage Image;
    bool Exact;  // at most 256 colours: every pixel keeps its red, green and blue
  };
  std::vector<TCase> cases;
  cases.push_back({"256 colours with alpha",
                   MakeImage(16, 16, TPixelLayout::Rgba8,
                             [](int x, int y) {
                               // Red equals i, so all 256 colours are distinct and the palette is
                               // exactly full. Half of them have alpha 0, and their red, green and
                               // blue must still survive.
                               const int i = y * 16 + x;
                               return TRgba{uint8_t(i), uint8_t(255 - i), uint8_t(i * 37), uint8_t(i % 2 ? 255 : 0)};
                             }),
                   true});
  cases.push_back({"single pixel",
                   MakeImage(1, 1, TPixelLayout::Rgb8,
                             [](int, int) {
                               return TRgba{1, 2, 3, 0};
                             }),
                   true});
  cases.push_back({"long row",
                   MakeImage(1000, 1, TPixelLayout::Rgb8,
                             [](int x, int) {
                               // Five reds times four blues, 20 colours in all.
                               return TRgba{uint8_t(x % 5 * 50), 9, uint8_t(x / 250), 0};
                             }),
                   true});
  cases.push_back({"gradient",
                   MakeImage(320, 200, TPixelLayout::Rgb8,
                             [](int x, int y) {
                               return TRgba{uint8_t(x * 255 / 319), uint8_t(y * 255 / 199), uint8_t((x + y) / 2), 0};
                             }),
                   false});
  cases.push_back({"noise", Noise(400, 300, 11), false});
  // Long strings of one index: every new code is the one just defined, and the
  // table fills slowly, so the code width grows late in the data.
  cases.push_back({"one colour", MakeImage(1200, 900, TPixelLayout::Rgb8, [](int, int) { return TRgba{9, 99, 199, 0}; }),
                   true});
  cases.push_back({"slowly varying runs", MakeImage(600, 400, TPixelLayout::Rgb8,
                                                    [](int x, int y) {
                                                      // Sixteen reds in runs 37 pixels wide.
                                                      return TRgba{uint8_t((x / 37 + y / 11) % 16 * 16), 0, 0, 0};
                                                    }),
                   true});
  TScratchFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto bytes = EncodeGif(c.Image);
    const std::string path = folder.File("out.gif");
    {
      TFileStream file = TFileStream::Create(path);
      file.WriteBytes(bytes);
      // Closed before the decoders open the same path, so that they see the complete file.
      file.Close();
    }
    const auto qt = DecodeWithQt(path);
    ASSERT_TRUE(qt.has_value());
    ASSERT_EQ(qt->Width, c.Image.Width());
    ASSERT_EQ(qt->Height, c.Image.Height());
    const auto pixbuf = DecodeWithGdkPixbuf(path);
    // DecodeWithGdkPixbuf also returns nothing when the library or one of its functions cannot be
    // found, so this test fails on a machine without gdk-pixbuf.
    ASSERT_TRUE(pixbuf.has_value());
    ASSERT_EQ(pixbuf->Width, c.Image.Width());
    ASSERT_EQ(pixbuf->Height, c.Image.Height());
    EXPECT_TRUE(pixbuf->Rgba == qt->Rgba) << "the two decoders disagree";
    TGIFImageEx ours;
    ours.LoadFromBytes(bytes);
    ASSERT_EQ(ours.Width(), c.Image.Width());
    // A fresh reduction of the same picture stands for the one made while encoding. This works
    // only as long as TGifMedianCut gives the same result for the same input.
    TGifMedianCut cut(c.Image);
    std::vector<uint8_t> indices;
    const std::vector<TRgba> expected = Indexed(cut, c.Image, indices);
    int mismatches = 0;
    for (int y = 0; y < c.Image.Height(); ++y)
      for (int x = 0; x < c.Image.Width(); ++x) {
        const uint8_t* q = qt->Pixel(x, y);
        const uint8_t* o = ours.Image().Row(y) + x * 4;
        const uint8_t* s = c.Image.Row(y) + x * c.Image.Channels();
        const TRgba& e = expected[static_cast<size_t>(y) * c.Image.Width() + x];
        // No colour is ever transparent in what we write.
        const bool same = q[0] == e.Red && q[1] == e.Green && q[2] == e.Blue && q[3] == 255 &&
                          std::equal(q, q + 4, o) && (!c.Exact || std::equal(s, s + 3, q));
        // Every mismatch is counted, but only the first three are reported one by one.
        if (!same && ++mismatches <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(GifWriter, ConcurrentEncodingGivesTheSameBytes) {
  std::vector<TRasterImage> images;
  for (unsigned seed = 1; seed <= 4; ++seed) images.push_back(Noise(200, 150, seed));
  // Sized before the threads start: each thread assigns its own element, so the vector never
  // reallocates under them and needs no lock.
  std::vector<std::vector<uint8_t>> sequential, parallel(images.size());
  for (const auto& image : images) sequential.push_back(EncodeGif(image));
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while threads run. The vectors are
  // captured by reference and outlive the threads, which are joined before the comparison.
  for (size_t i = 0; i < images.size(); ++i) threads.emplace_back([&, i] { parallel[i] = EncodeGif(images[i]); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(parallel, sequential);
}

TEST(GifWriter, SizeLimitsOfTheFormat) {
  // An empty picture is refused, as the other writers refuse it, whichever side is 0.
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 16}, std::pair{16, 0}}) {
    try {
      EncodeGif(TRasterImage(width, height, TPixelLayout::Rgb8));
      ADD_FAILURE() << width << "x" << height << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot write an empty image (" + std::to_string(width) + "x" + std::to_string(height) + ") as GIF");
    }
  }
  try {
    // One more than a 16-bit size field can hold; written unchecked, the width would wrap to 0.
    EncodeGif(TRasterImage(65536, 1, TPixelLayout::Rgb8));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Image size 65536x1 is too large for GIF (at most 65535 pixels per side)");
  }
}

namespace {

// The colour reduction written out step by step, as plainly as possible: linked
// hash chains, boxes holding their own colour lists, a scan of all boxes per
// pixel. Shares nothing with TGifMedianCut but the rules.
struct TReferenceReduction {
  // One distinct colour and the number of pixels that have it.
  struct TBin {
    TRgba Colour;
    int64_t Count;
  };
  struct TBox {
    // The bounds start inverted, so the first colour sets both ends. A box without colours keeps
    // them: it matches no pixel in IndexOf, and its negative size means it is never cut.
    int AMin = 256, AMax = -1, RMin = 256, RMax = -1, GMin = 256, GMax = -1, BMin = 256, BMax = -1;
    int64_t Total = 0;
    TRgba Colour{};
    std::vector<TBin> Bins;
  };
  std::vector<TBox> Boxes;
  std::array<TRgba, 256> Palette{};

  // Gives Rgb8 pixels alpha 255, so both layouts follow the same rules from here on.
  static TRgba PixelOf(const TRasterImage& image, int x, int y) {
    const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
    return {p[0], p[1], p[2], image.HasAlpha() ? p[3] : uint8_t(255)};
  }
  static void Bound(TBox& box) {
    // Keeps the colours but resets bounds and total. Without the reset, a box that has just been
    // cut would keep its old bounds and add its pixels to the old total.
    box = TBox{.Bins = std::move(box.Bins)};
    for (const TBin& bin : box.Bins) {
      const TRgba& c = bin.Colour;
      box.AMin = std::min<int>(box.AMin, c.Alpha), box.AMax = std::max<int>(box.AMax, c.Alpha);
      box.RMin = std::min<int>(box.RMin, c.Red), box.RMax = std::max<int>(box.RMax, c.Red);
      box.GMin = std::min<int>(box.GMin, c.Green), box.GMax = std::max<int>(box.GMax, c.Green);
      box.BMin = std::min<int>(box.BMin, c.Blue), box.BMax = std::max<int>(box.BMax, c.Blue);
      box.Total += bin.Count;
    }
  }

  // Counts the distinct colours, cuts boxes until there are 256 or none can be cut, averages each
  // box, and sorts by pixel count. After that, position i in Boxes is palette index i.
  explicit TReferenceReduction(const TRasterImage& image) {
    std::vector<std::vector<TBin>> chains(32768);
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) {
        const TRgba c = PixelOf(image, x, y);
        // The sum can reach 255 x 190 = 48450, so it wraps, and different colours may share a
        // chain; the search below tells them apart. The order of colours within a box has no
        // effect on its bounds, cut or mean.
        auto& chain = chains[(c.Alpha + 11 * c.Blue + 59 * c.Red + 119 * c.Green) % 32768];
        auto found = std::find_if(chain.begin(), chain.end(), [&](const TBin& bin) { return bin.Colour == c; });
        if (found == chain.end())
          chain.push_back({c, 1});
        else
          ++found->Count;
      }
    Boxes.emplace_back();
    for (const auto& chain : chains) Boxes[0].Bins.insert(Boxes[0].Bins.end(), chain.begin(), chain.end());
    Bound(Boxes[0]);
    while (Boxes.size() < 256) {
      auto sizeOf = [](const TBox& b) {
        return std::max({(b.AMax - b.AMin) * 1024, (b.RMax - b.RMin) * 612, (b.GMax - b.GMin) * 1202,
                         (b.BMax - b.BMin) * 234});
      };
      // The comparison is strict, so among equally large boxes the one with the lowest position is
      // cut.
      size_t best = 0;
      for (size_t i = 1; i < Boxes.size(); ++i)
        if (sizeOf(Boxes[i]) > sizeOf(Boxes[best])) best = i;
      const int size = sizeOf(Boxes[best]);
      // Zero means that each box holds a single colour; an empty picture gives a negative size.
      if (size <= 0) break;
      TBox& box = Boxes[best];
      const std::array<std::tuple<int, int, int, uint8_t TRgba::*>, 4> channels = {
          std::tuple{box.AMin, box.AMax, 1024, &TRgba::Alpha}, std::tuple{box.RMin, box.RMax, 612, &TRgba::Red},
          std::tuple{box.GMin, box.GMax, 1202, &TRgba::Green}, std::tuple{box.BMin, box.BMax, 234, &TRgba::Blue}};
      // The order alpha, red, green, blue settles ties: the first channel that reaches the box's
      // size is cut, and only that one.
      for (const auto& [low, high, weight, member] : channels) {
        if ((high - low) * weight != size) continue;
        // The middle of the range, rounded down, and not the median of the pixels. The size is
        // positive here, so low < high and neither half is empty: 0 and 1 are cut at 0, which
        // sends 1 to the upper half.
        const int cut = (low + high) / 2;
        TBox upper;
        std::vector<TBin> kept;
        // The lower half stays at the box's position and the upper half goes to the end of Boxes,
        // which matters for later ties.
        for (const TBin& bin : box.Bins) (bin.Colour.*member <= cut ? kept : upper.Bins).push_back(bin);
        box.Bins = std::move(kept);
        Bound(box);
        Bound(upper);
        // May reallocate Boxes and leave the box reference dangling, so both halves are bounded
        // before it and the loop is left right after it.
        Boxes.push_back(std::move(upper));
        break;
      }
    }
    for (TBox& box : Boxes) {
      // Only the single box of an empty picture has no pixels; skipping it avoids a division by
      // zero.
      if (box.Total == 0) continue;
      int64_t sums[4] = {};
      for (const TBin& bin : box.Bins) {
        // Weighted by count, so the result is the mean over pixels and not over distinct colours:
        // 10 three times and 20 once give 50 / 4 = 12.
        sums[0] += bin.Colour.Red * bin.Count, sums[1] += bin.Colour.Green * bin.Count;
        sums[2] += bin.Colour.Blue * bin.Count, sums[3] += bin.Colour.Alpha * bin.Count;
      }
      box.Colour = {uint8_t(sums[0] / box.Total), uint8_t(sums[1] / box.Total), uint8_t(sums[2] / box.Total),
                    uint8_t(sums[3] / box.Total)};
    }
    // A selection sort that swaps, which can reorder equal totals: A, B, C with totals 1, 1, 2
    // become C, B, A. A stable sort would give C, A, B and so a different palette.
    for (size_t i = 0; i + 1 < Boxes.size(); ++i) {
      size_t best = i;
      for (size_t j = i + 1; j < Boxes.size(); ++j)
        if (Boxes[j].Total > Boxes[best].Total) best = j;
      if (best != i) std::swap(Boxes[i], Boxes[best]);
    }
    Palette.fill(TRgba{0, 0, 0, 255});
    for (size_t i = 0; i < Boxes.size(); ++i) Palette[i] = Boxes[i].Colour;
  }

  // Every cut separates two boxes in one channel and bounds only shrink, so boxes do not overlap.
  // A colour from the reduced picture therefore matches exactly one box, and 0 is left for colours
  // outside all of them.
  uint8_t IndexOf(const TRgba& c) const {
    for (size_t i = 0; i < Boxes.size(); ++i) {
      const TBox& b = Boxes[i];
      if (c.Alpha >= b.AMin && c.Alpha <= b.AMax && c.Red >= b.RMin && c.Red <= b.RMax && c.Green >= b.GMin &&
          c.Green <= b.GMax && c.Blue >= b.BMin && c.Blue <= b.BMax)
        return static_cast<uint8_t>(i);
    }
    return 0;
  }
};

}  // namespace

TEST(GifMedianCut, AgreesWithAStepByStepReduction) {
  struct TCase {
    const char* Name;
    TRasterImage Image;
  };
  // Shared by two of the cases below, so their order decides which pixels each one gets.
  std::mt19937 random(77);
  std::vector<TCase> cases;
  cases.push_back({"noise with alpha", Noise(64, 48, 21)});
  // Few levels per channel: many equal box sizes and equal totals, so the tie rules decide.
  cases.push_back({"coarse levels, ties everywhere", MakeImage(40, 30, TPixelLayout::Rgba8, [&](int, int) {
                     // Braces evaluate the four draws from left to right, so red always takes the
                     // first one.
                     return TRgba{uint8_t(random() % 4 * 85), uint8_t(random() % 3 * 127), uint8_t(random() % 5 * 63),
                                  uint8_t(random() % 2 * 255)};
                   })});
  cases.push_back({"symmetric grid, equal counts", MakeImage(32, 32, TPixelLayout::Rgb8, [](int x, int y) {
                     // All 1024 colours are distinct and occur once, so many boxes tie on their
                     // totals.
                     return TRgba{uint8_t(x * 8), uint8_t(y * 8), uint8_t((x ^ y) * 8), 0};
                   })});
  cases.push_back({"257 colours", MakeImage(257, 3, TPixelLayout::Rgb8, [](int x, int y) {
                     // At x = 256 red wraps to 0, and green 7 keeps that colour apart from x = 0,
                     // so each row holds 257 colours.
                     return TRgba{uint8_t(x), uint8_t(x == 256 ? 7 : 0), uint8_t(y), 0};
                   })});
  cases.push_back({"skewed counts", MakeImage(50, 50, TPixelLayout::Rgba8, [&](int x, int y) {
                     // About six pixels in seven share one colour, while the rest are random and
                     // alone exceed 256 colours.
                     const bool common = (x + y) % 7 != 0;
                     return common ? TRgba{200, 10, 10, 255}
                                   : TRgba{uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
                   })});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TReferenceReduction reference(c.Image);
    TGifMedianCut cut(c.Image);
    ASSERT_EQ(cut.BoxCount(), static_cast<int>(reference.Boxes.size()));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(cut.Palette()[i], reference.Palette[i]) << "entry " << i;
    std::vector<uint8_t> row(static_cast<size_t>(c.Image.Width()));
    for (int y = 0; y < c.Image.Height(); ++y) {
      cut.MapRow(y, row.data());
      // Indices are compared, not colours, so two boxes that happen to have the same mean are
      // still told apart.
      for (int x = 0; x < c.Image.Width(); ++x)
        ASSERT_EQ(row[x], reference.IndexOf(TReferenceReduction::PixelOf(c.Image, x, y))) << x << "," << y;
    }
  }
}
