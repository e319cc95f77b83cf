#include "codecs/GifImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "codecs/GifBlocks.h"
#include "codecs/GifFrameReader.h"
#include "codecs/GifFrameWriter.h"
#include "codecs/GifLzw.h"
#include "codecs/GifMedianCut.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "resampling/RowSource.h"

namespace vantrel {

namespace {

struct TGifGraphicControl {
  bool Present = false;
  bool Transparent = false;
  uint8_t TransparentIndex = 0;
  uint8_t Disposal = 0;
  uint16_t Delay = 0;
};

// The first frame that decodes, as it lies on the screen: its indices in decode order and
// what turns them into colours.
struct TGifFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int VisibleWidth = 0;           // columns of the frame on the screen
  std::vector<uint16_t> Indices;  // Width per row, rows in decode order
  std::vector<int> RowOfLine;     // decode row of frame line y (interlaced frames)
  TGifColorTable Table{};
  std::array<uint8_t, 4> Fill{};  // the screen around the frame
};

// Reads a whole GIF and keeps the first frame that decodes, composed on the
// logical screen; or, with no canvas, keeps the frame for composing rows later.
class TGifReader {
 public:
  TGifReader(std::span<const uint8_t> data, TRasterImage& canvas) : FInput(data), FCanvas(&canvas) {}
  explicit TGifReader(std::span<const uint8_t> data) : FInput(data) {}

  bool HaveFrame() const { return FHaveFrame; }
  int ScreenWidth() const { return FScreenWidth; }
  int ScreenHeight() const { return FScreenHeight; }
  TGifFrame TakeFrame() { return std::move(FFrame); }

  void Read() {
    ReadHeader();
    try {
      ReadBlocks();
    } catch (const TGifDataEnd&) {
      // Reported rather than read as an empty image, which would surface later
      // as a puzzling failure (or none) far from its cause.
      throw Exception(Format("Truncated GIF file: %s is incomplete", FReading));
    }
    if (!FHaveFrame && FCanvas) *FCanvas = TRasterImage();
  }

 private:
  // The header and global table have messages of their own.
  void ReadHeader() {
    std::span<const uint8_t> header;
    try {
      header = FInput.Take(13);
    } catch (const TGifDataEnd&) {
      throw Exception("Truncated GIF file: the header is incomplete");
    }
    FScreenWidth = header[6] | header[7] << 8;
    FScreenHeight = header[8] | header[9] << 8;
    const uint8_t packed = header[10];
    FBackgroundIndex = header[11];
    if (packed & 0x80) {
      FHasGlobalTable = true;
      try {
        ReadTable(FGlobalTable, 2 << (packed & 7));
      } catch (const TGifDataEnd&) {
        throw Exception("Truncated GIF file: the global colour table is incomplete");
      }
    }
  }

  // Entries past the declared size stay opaque black, so that any index a
  // frame uses has a colour.
  void ReadTable(TGifColorTable& table, int entries) {
    const auto bytes = FInput.Take(static_cast<size_t>(entries) * 3);
    table = {};
    for (auto& entry : table) entry[3] = 255;
    for (int i = 0; i < entries; ++i) {
      table[i][0] = bytes[i * 3];
      table[i][1] = bytes[i * 3 + 1];
      table[i][2] = bytes[i * 3 + 2];
    }
  }

  static bool IsBlockStart(uint8_t id) {
    return id == GifExtensionIntroducer || id == GifImageSeparator || id == GifTrailer;
  }

  // A missing block identifier counts as the trailer.
  bool NextId(uint8_t& id) {
    if (FInput.AtEnd()) return false;
    id = FInput.Byte();
    return true;
  }

  void ReadBlocks() {
    uint8_t id;
    // Stray bytes before the first block are skipped.
    do {
      if (!NextId(id)) return;
    } while (!IsBlockStart(id));

    while (id != GifTrailer) {
      // A graphic control extension holds only for the image of its own group.
      FControl = TGifGraphicControl();
      while (id == GifExtensionIntroducer) {
        ReadExtension();
        if (!NextId(id)) return;
      }
      if (id == GifImageSeparator) {
        ReadImage();
        if (!NextId(id)) return;
      }
      // Anything but another block ends the file, as the trailer does.
      if (id != GifExtensionIntroducer && id != GifImageSeparator) return;
    }
  }

  void ReadExtension() {
    FReading = "an extension block";
    const uint8_t label = FInput.Byte();
    if (label == GifGraphicControlLabel) {
      const uint8_t size = FInput.Byte();
      if (size == 0) return;
      const auto block = FInput.Take(size);
      if (size >= 4) {
        FControl.Present = true;
        FControl.Transparent = (block[0] & 1) != 0;
        FControl.Disposal = static_cast<uint8_t>((block[0] >> 2) & 7);
        FControl.Delay = static_cast<uint16_t>(block[1] | block[2] << 8);
        FControl.TransparentIndex = block[3];
      }
      FInput.SkipSubBlocks();
    } else if (label == GifApplicationLabel) {
      const uint8_t size = FInput.Byte();
      if (size == 0) return;
      const auto block = FInput.Take(size);
      const bool looping = size == 11 && (std::memcmp(block.data(), "NETSCAPE2.0", 11) == 0 ||
                                          std::memcmp(block.data(), "ANIMEXTS1.0", 11) == 0);
      for (uint8_t subSize; (subSize = FInput.Byte()) != 0;) {
        const auto sub = FInput.Take(subSize);
        // Kept for completeness: only the first frame is used, so the count is not.
        if (looping && subSize >= 3 && sub[0] == 1) FLoopCount = static_cast<uint16_t>(sub[1] | sub[2] << 8);
      }
    } else {
      FInput.SkipSubBlocks();
    }
  }

  void ReadImage() {
    FReading = "an image descriptor";
    const auto descriptor = FInput.Take(9);
    const int left = descriptor[0] | descriptor[1] << 8;
    const int top = descriptor[2] | descriptor[3] << 8;
    int width = descriptor[4] | descriptor[5] << 8;
    int height = descriptor[6] | descriptor[7] << 8;
    const uint8_t packed = descriptor[8];
    if (width == 0 || width > FScreenWidth) width = FScreenWidth;
    if (height == 0 || height > FScreenHeight) height = FScreenHeight;

    const int tableEntries = 2 << (packed & 7);
    if (packed & 0x80) {
      FReading = "a local colour table";
      ReadTable(FFrameTable, tableEntries);
    } else if (FHasGlobalTable) {
      FFrameTable = FGlobalTable;
    } else {
      // No colour table at all: a grey ramp over the declared table size, black
      // to white, stands in so that the pixels stay distinguishable.
      FFrameTable = {};
      for (int i = 0; i < 256; ++i) {
        const uint8_t grey = i < tableEntries ? static_cast<uint8_t>(i * 255 / (tableEntries - 1)) : 0;
        FFrameTable[i] = {grey, grey, grey, 255};
      }
    }
    if (FControl.Transparent) FFrameTable[FControl.TransparentIndex][3] = 0;

    // Frames that start off the screen are dropped before their data: the code
    // size byte that follows is then read as the next block identifier.
    if (left > FScreenWidth + 1 || top > FScreenHeight + 1) return;

    FReading = "the image data";
    const int minCodeSize = FInput.Byte();
    if (FHaveFrame) {
      FInput.SkipSubBlocks();
      return;
    }
    FCompressed.clear();
    for (uint8_t size; (size = FInput.Byte()) != 0;) {
      const auto sub = FInput.Take(size);
      FCompressed.insert(FCompressed.end(), sub.begin(), sub.end());
    }
    try {
      ComposeFrame(left, top, width, height, (packed & 0x40) != 0, minCodeSize);
      FHaveFrame = true;
    } catch (const EGifLzwError&) {
      // Undecodable frame: dropped without a message.
    }
  }

  void ComposeFrame(int left, int top, int width, int height, bool interlaced, int minCodeSize) {
    // The whole frame is decoded before the canvas is made, so that a frame that
    // fails costs only what its data decoded. Filling the screen for every
    // attempt let a few kilobytes of broken frames on a large screen take minutes.
    CheckDecodedImageSize(width, height);
    TGifLzwDecoder decoder(FCompressed, minCodeSize);
    const auto rowBytes = static_cast<size_t>(width);
    // 16-bit indices: from code size 9 on, a literal can lie past the 256 entries.
    std::vector<uint16_t> indices;
    for (int row = 0; row < height; ++row) {
      indices.resize(indices.size() + rowBytes);
      decoder.ReadPixels(indices.data() + indices.size() - rowBytes, rowBytes);
    }

    CheckDecodedImageSize(FScreenWidth, FScreenHeight);
    std::array<uint8_t, 4> fill =
        FControl.Transparent ? FFrameTable[FControl.TransparentIndex] : FFrameTable[FBackgroundIndex];
    fill[3] = FControl.Transparent ? 0 : 255;
    if (!FCanvas) {
      // Kept for its rows: the screen is composed one row at a time when asked.
      FFrame =
          TGifFrame{left, top,         width, height, std::clamp(FScreenWidth - left, 0, width), std::move(indices),
                    {},   FFrameTable, fill};
      FFrame.RowOfLine.resize(static_cast<size_t>(height));
      int row = 0;
      if (!interlaced) {
        for (int y = 0; y < height; ++y) FFrame.RowOfLine[y] = row++;
      } else {
        static constexpr int Start[4] = {0, 4, 2, 1};
        static constexpr int Step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (int y = Start[pass]; y < height; y += Step[pass]) FFrame.RowOfLine[y] = row++;
      }
      return;
    }
    TRasterImage& canvas = *FCanvas;
    canvas = TRasterImage(FScreenWidth, FScreenHeight, TPixelLayout::Rgba8);
    canvas.Fill({ByteToChannel(fill[0]), ByteToChannel(fill[1]), ByteToChannel(fill[2]), ByteToChannel(fill[3])});

    // The part of each row that lies on the screen; the rest is dropped.
    const int visibleWidth = std::clamp(FScreenWidth - left, 0, width);
    auto composeRow = [&](int row, int y) {
      if (top + y >= FScreenHeight || visibleWidth == 0) return;
      const uint16_t* in = indices.data() + static_cast<size_t>(row) * rowBytes;
      uint8_t* out = canvas.Row(top + y) + static_cast<size_t>(left) * 4;
      for (int x = 0; x < visibleWidth; ++x, out += 4) {
        // Indices past any table read as opaque black, like entries past a short table.
        static constexpr std::array<uint8_t, 4> Black = {0, 0, 0, 255};
        const auto& entry = in[x] < FFrameTable.size() ? FFrameTable[in[x]] : Black;
        if (entry[3] != 0) std::memcpy(out, entry.data(), 4);
      }
    };
    if (!interlaced) {
      for (int y = 0; y < height; ++y) composeRow(y, y);
    } else {
      static constexpr int Start[4] = {0, 4, 2, 1};
      static constexpr int Step[4] = {8, 8, 4, 2};
      int row = 0;
      for (int pass = 0; pass < 4; ++pass)
        for (int y = Start[pass]; y < height; y += Step[pass]) composeRow(row++, y);
    }
  }

  TGifInput FInput;
  TRasterImage* FCanvas = nullptr;
  TGifFrame FFrame;
  int FScreenWidth = 0;
  int FScreenHeight = 0;
  uint8_t FBackgroundIndex = 0;
  bool FHasGlobalTable = false;
  TGifColorTable FGlobalTable{};
  TGifColorTable FFrameTable{};
  TGifGraphicControl FControl;
  uint16_t FLoopCount = 0;
  bool FHaveFrame = false;
  std::vector<uint8_t> FCompressed;
  const char* FReading = "a block";
};

// The screen of a GIF one row at a time, from its first frame: the fill around the frame,
// the frame's opaque pixels over it.
class TGifRows final : public TRowSource {
 public:
  TGifRows(int width, int height, TGifFrame frame) : FWidth(width), FHeight(height), FFrame(std::move(frame)) {
    FRow.resize(RowBytes());
  }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  TPixelLayout Layout() const override { return TPixelLayout::Rgba8; }
  int64_t HeldBytes() const override {
    return static_cast<int64_t>(FRow.size() + FFrame.Indices.size() * 2 + FFrame.RowOfLine.size() * 4);
  }

  const uint8_t* NextRow() override {
    if (FNext >= FHeight) throw Exception("GIF row requested past the end of the image");
    const int screenRow = FNext++;
    uint8_t* out = FRow.data();
    for (int x = 0; x < FWidth; ++x) std::memcpy(out + static_cast<size_t>(x) * 4, FFrame.Fill.data(), 4);
    const int y = screenRow - FFrame.Top;
    if (y < 0 || y >= FFrame.Height || FFrame.VisibleWidth == 0) return out;
    const uint16_t* in = FFrame.Indices.data() + static_cast<size_t>(FFrame.RowOfLine[y]) * FFrame.Width;
    out += static_cast<size_t>(FFrame.Left) * 4;
    for (int x = 0; x < FFrame.VisibleWidth; ++x, out += 4) {
      // Indices past any table read as opaque black, like entries past a short table.
      static constexpr std::array<uint8_t, 4> Black = {0, 0, 0, 255};
      const auto& entry = in[x] < FFrame.Table.size() ? FFrame.Table[in[x]] : Black;
      if (entry[3] != 0) std::memcpy(out, entry.data(), 4);
    }
    return FRow.data();
  }

 private:
  int FWidth, FHeight;
  TGifFrame FFrame;
  std::vector<uint8_t> FRow;
  int FNext = 0;
};

// The blocks of a GIF read from a stream a buffer at a time, for counting its frames
// without holding the file: the frames are spread over all of it.
class TGifStreamBlocks {
 public:
  explicit TGifStreamBlocks(TStream& stream) : FStream(stream) {}

  // The next byte; nullopt at the end of the data.
  std::optional<uint8_t> Byte() {
    if (FAt == FBuffer.size()) {
      FBuffer.resize(64 * 1024);
      FBuffer.resize(FStream.Read(FBuffer.data(), FBuffer.size()));
      FAt = 0;
      if (FBuffer.empty()) return std::nullopt;
    }
    return FBuffer[FAt++];
  }
  bool Skip(size_t count) {
    for (; count > 0; --count)
      if (!Byte()) return false;
    return true;
  }
  bool SkipSubBlocks() {
    for (;;) {
      const std::optional<uint8_t> size = Byte();
      if (!size) return false;
      if (*size == 0) return true;
      if (!Skip(*size)) return false;
    }
  }

 private:
  TStream& FStream;
  std::vector<uint8_t> FBuffer;
  size_t FAt = 0;
};

// The image descriptors of a GIF from the stream's position (just after the screen
// descriptor and its global table), as the decoder walks the blocks; a file that ends early
// counts the frames before.
int32_t CountGifFrames(TStream& stream) {
  TGifStreamBlocks blocks(stream);
  // Images shown together count once, as the reader of every frame groups them.
  TGifFrameGrouping grouping;
  bool delayed = false;  // the graphic control before the next image gives it a delay
  for (;;) {
    const std::optional<uint8_t> id = blocks.Byte();
    if (!id || *id == GifTrailer) break;
    if (*id == GifExtensionIntroducer) {
      const std::optional<uint8_t> label = blocks.Byte();
      if (!label) break;
      if (*label == GifGraphicControlLabel) {
        const std::optional<uint8_t> size = blocks.Byte();
        if (!size) break;
        if (*size == 0) continue;  // its own terminator, as the readers take it
        if (*size >= 4) {
          const std::optional<uint8_t> packed = blocks.Byte(), low = blocks.Byte(), high = blocks.Byte();
          if (!packed || !low || !high || !blocks.Skip(*size - 3u)) break;
          delayed = (*low | *high) != 0;
        } else if (!blocks.Skip(*size)) {
          break;
        }
      }
      if (!blocks.SkipSubBlocks()) break;
    } else if (*id == GifImageSeparator) {
      uint8_t descriptor[9];
      bool complete = true;
      for (uint8_t& byte : descriptor) {
        const std::optional<uint8_t> next = blocks.Byte();
        if (!next) complete = false;
        byte = next.value_or(0);
      }
      if (!complete) break;
      if ((descriptor[8] & 0x80) && !blocks.Skip(size_t{3} << ((descriptor[8] & 7) + 1))) break;
      if (!blocks.Byte() || !blocks.SkipSubBlocks()) break;  // the code size, the data
      grouping.Image(delayed);
      delayed = false;  // a graphic control holds for its own image
    }  // stray bytes before a block are skipped, as the decoder skips them
  }
  return static_cast<int32_t>(std::min<int64_t>(grouping.Frames(), INT32_MAX));
}

void PutWord(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

TGraphicClass TGIFImageEx::ClassRef() {
  return GraphicClassOf<TGIFImageEx>("TGIFImageEx");
}

bool TGIFImageEx::IsStreamFormat(TStream& stream) {
  const auto bytes = PeekBytes(stream, 6);
  if (bytes.size() != 6) return false;
  return std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0;
}

TDecodePlan TGIFImageEx::ReadHeader(TStream& stream) {
  // Extensions before the first frame are small (a comment, a loop count): a bounded read
  // finds the frame in any ordinary file without reading a large one whole.
  constexpr size_t LookAhead = 64 * 1024;
  const int64_t fileStart = stream.Position();
  // The compressed data of the frame is gathered before it is decoded: at most the file.
  const int64_t fileBytes = stream.Size() - fileStart;
  std::vector<uint8_t> start(LookAhead);
  start.resize(stream.Read(start.data(), start.size()));
  TGifInput input(start);
  std::span<const uint8_t> screen;
  try {
    screen = input.Take(13);
  } catch (const TGifDataEnd&) {
    throw Exception("Truncated GIF file: the header is incomplete");
  }
  TDecodePlan header;
  header.Width = screen[6] | screen[7] << 8;
  header.Height = screen[8] | screen[9] << 8;
  header.Layout = TPixelLayout::Rgba8;
  header.BitsPerSample = (screen[10] & 0x80) ? (screen[10] & 7) + 1 : 8;
  header.SamplesPerPixel = 1;
  CheckDecodedImageSize(header.Width, header.Height);
  header.FrameWidth = header.Width;
  header.FrameHeight = header.Height;
  int64_t blocksStart = fileStart + 13;
  try {
    if (screen[10] & 0x80) input.Take(size_t{3} << ((screen[10] & 7) + 1));
    blocksStart = fileStart + static_cast<int64_t>(input.Position());
    for (;;) {
      const uint8_t id = input.Byte();
      if (id == GifExtensionIntroducer) {
        input.Byte();  // label
        input.SkipSubBlocks();
      } else if (id == GifImageSeparator) {
        const auto descriptor = input.Take(9);
        const int width = descriptor[4] | descriptor[5] << 8;
        const int height = descriptor[6] | descriptor[7] << 8;
        // Clipped to the screen as the decoder clips it.
        if (width != 0 && width <= header.Width) header.FrameWidth = width;
        if (height != 0 && height <= header.Height) header.FrameHeight = height;
        header.Interlaced = (descriptor[8] & 0x40) != 0;
        break;
      } else if (id == GifTrailer) {
        break;
      }  // stray bytes before a block are skipped, as the decoder skips them
    }
  } catch (const TGifDataEnd&) {
    // The frame lies further on, or the file ends early: the screen stands for it.
  }
  stream.SetPosition(blocksStart);
  header.Frames = std::max(CountGifFrames(stream), 1);
  // The whole decode holds the data of the frame, its 16-bit indices (grown row by row, so
  // up to twice their size while the last growth copies them) and the screen; rows are
  // composed from the indices one at a time.
  const int64_t indices = int64_t{header.FrameWidth} * header.FrameHeight * 2 * 2;
  header.StreamsRows = header.Width > 0 && header.Height > 0;
  header.StreamBytes = indices + int64_t{header.FrameHeight} * 4 + int64_t{header.Width} * 4 + fileBytes;
  header.DecodeBytes = static_cast<int64_t>(header.DecodedBytes()) + indices + fileBytes;
  return header;
}

void TGIFImageEx::Decode(std::span<const uint8_t> data) {
  TGifReader reader(data, FImage);
  reader.Read();
}

std::unique_ptr<TRowSource> TGIFImageEx::OpenRows(std::span<const uint8_t> data) {
  TGifReader reader(data);
  reader.Read();
  // No frame decodes: an empty picture, which the whole decode gives.
  if (!reader.HaveFrame()) return nullptr;
  return std::make_unique<TGifRows>(reader.ScreenWidth(), reader.ScreenHeight(), reader.TakeFrame());
}

std::unique_ptr<TFrameReader> TGIFImageEx::OpenFrames(std::span<const uint8_t> data) const {
  return OpenGifFrames(data);
}

std::unique_ptr<TFrameWriter> TGIFImageEx::StartAnimation(TStream& stream, int width, int height, int loopCount,
                                                          const TEncodeOptions&) {
  return StartGifAnimation(stream, width, height, loopCount);
}

void TGIFImageEx::Encode(TStream& stream, const TEncodeOptions&) {
  const int width = FImage.Width();
  const int height = FImage.Height();
  // A screen of 0 pixels is no picture: readers differ on what to show, so none is written.
  if (FImage.Empty()) throw Exception(Format("Cannot write an empty image (%dx%d) as GIF", width, height));
  if (width > 65535 || height > 65535)
    throw Exception(Format("Image size %dx%d is too large for GIF (at most 65535 pixels per side)", width, height));

  // The colour reduction keeps its histogram and boxes in this call's own
  // object, so several files can be encoded at once on different threads.
  TGifMedianCut reduction(FImage);

  std::vector<uint8_t> head;
  head.reserve(6 + 7 + 8 + 10 + 768 + 1);
  head.insert(head.end(), {'G', 'I', 'F', '8', '9', 'a'});
  PutWord(head, width);
  PutWord(head, height);
  head.insert(head.end(), {0x70, 0, 0});
  // Graphic control: no disposal, no transparency, delay 65; no loop block.
  head.insert(head.end(), {GifExtensionIntroducer, GifGraphicControlLabel, 4, 0});
  PutWord(head, 65);
  head.insert(head.end(), {0, 0});
  head.push_back(GifImageSeparator);
  PutWord(head, 0);
  PutWord(head, 0);
  PutWord(head, width);
  PutWord(head, height);
  head.push_back(0x87);
  for (const auto& entry : reduction.Palette()) head.insert(head.end(), {entry.Red, entry.Green, entry.Blue});
  head.push_back(8);
  stream.WriteBytes(head);

  TGifLzwEncoder encoder(stream, 8);
  std::vector<uint8_t> indices(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    reduction.MapRow(y, indices.data());
    encoder.WritePixels(indices.data(), indices.size());
  }
  encoder.Finish();
  const uint8_t trailer = GifTrailer;
  stream.Write(&trailer, 1);
}

namespace {

// The end of the data sub-blocks starting at at (after their terminator), or 0 when they
// run past the data.
size_t SubBlocksEnd(std::span<const uint8_t> data, size_t at) {
  while (at < data.size()) {
    const size_t length = data[at];
    if (length == 0) return at + 1;
    at += 1 + length;
  }
  return 0;
}

}  // namespace

std::optional<std::vector<uint8_t>> TGIFImageEx::WithMetadataBlocks(std::span<const uint8_t> data, TImageMetadata&,
                                                                    bool keepOtherBlocks) {
  if (data.size() < 13 || std::memcmp(data.data(), "GIF8", 4) != 0) return std::nullopt;
  size_t at = 13;
  if (data[10] & 0x80) at += size_t{3} << ((data[10] & 7) + 1);  // the global colour table
  if (at > data.size()) return std::nullopt;
  std::vector<uint8_t> out(data.begin(), data.begin() + at);
  out.reserve(data.size());
  while (at < data.size()) {
    const uint8_t id = data[at];
    size_t end = 0;
    bool keep = true;
    if (id == GifTrailer) {
      out.push_back(GifTrailer);  // whatever follows it is not copied
      return out;
    } else if (id == GifImageSeparator) {
      if (at + 10 > data.size()) return std::nullopt;
      size_t next = at + 10;
      if (data[at + 9] & 0x80) next += size_t{3} << ((data[at + 9] & 7) + 1);  // a local colour table
      if (next + 1 > data.size()) return std::nullopt;
      end = SubBlocksEnd(data, next + 1);  // after the LZW code size
    } else if (id == GifExtensionIntroducer && at + 2 <= data.size()) {
      const uint8_t label = data[at + 1];
      end = SubBlocksEnd(data, at + 2);
      if (label == 0xFE) {
        keep = keepOtherBlocks;  // a comment
      } else if (label == GifApplicationLabel && at + 14 <= data.size() && data[at + 2] == 11) {
        const char* name = reinterpret_cast<const char*>(data.data() + at + 3);
        // XMP is metadata; the loop count and the colour profile are part of the picture.
        if (std::memcmp(name, "XMP DataXMP", 11) == 0)
          keep = false;
        else if (std::memcmp(name, "NETSCAPE2.0", 11) != 0 && std::memcmp(name, "ANIMEXTS1.0", 11) != 0 &&
                 std::memcmp(name, "ICCRGBG1012", 11) != 0)
          keep = keepOtherBlocks;
      }
    } else {
      return std::nullopt;
    }
    if (end == 0) return std::nullopt;
    if (keep) out.insert(out.end(), data.begin() + at, data.begin() + end);
    at = end;
  }
  return std::nullopt;  // no trailer: not ours to walk
}

}  // namespace vantrel
