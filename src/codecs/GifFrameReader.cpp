#include "codecs/GifFrameReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/GifBlocks.h"
#include "codecs/GifLzw.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace vantrel {

namespace {

// The images one reader keeps the places of: a few bytes each in the file, some 50 in the
// reader, so that a large file of tiny images cannot make the walk itself a memory bomb.
constexpr size_t MaxGifImages = size_t{1} << 18;

// Where a frame lies in the file and how it is drawn, from the walk of its blocks.
struct TGifFrameEntry {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  bool Transparent = false;
  uint8_t TransparentIndex = 0;
  uint8_t Disposal = 0;
  int DelayCentiseconds = 0;
  size_t LocalTable = 0;  // offset of the local colour table, 0: none
  int TableEntries = 0;   // declared size of the frame's table (local, or else global)
  int MinCodeSize = 0;
  size_t Data = 0;  // offset of the first data sub-block
};

// The lines of an image that are decoded: those down to the screen's last one; an
// interlaced image's lines come in four passes over its whole height, so all of them.
int DecodedLines(const TGifFrameEntry& entry, int screenHeight) {
  return entry.Interlaced ? entry.Height : std::clamp(screenHeight - entry.Top, 0, entry.Height);
}

class TGifFrameReader final : public TFrameReader {
 public:
  // frameEnds: the index of the last image of each frame.
  TGifFrameReader(std::span<const uint8_t> data, TAnimationInfo info, std::vector<TGifFrameEntry> images,
                  std::vector<size_t> frameEnds, size_t globalTable, int globalEntries, uint8_t backgroundIndex)
      : FData(data),
        FInfo(info),
        FFrames(std::move(images)),
        FFrameEnds(std::move(frameEnds)),
        FBackgroundIndex(backgroundIndex) {
    SetTable(FGlobalTable, globalTable, globalEntries);
    FHasGlobalTable = globalTable != 0;
  }

  const TAnimationInfo& Info() const override { return FInfo; }

  bool NextFrame(TRasterImage& frame, int& delayMilliseconds) override {
    if (FNextFrame >= FFrameEnds.size()) return false;
    const size_t last = FFrameEnds[FNextFrame++];
    for (; FNext <= last; ++FNext) DrawImage(FFrames[FNext]);
    frame = FScreen.Clone();
    delayMilliseconds = FFrames[last].DelayCentiseconds * 10;
    return true;
  }

 private:
  void DrawImage(const TGifFrameEntry& entry) {
    if (FNext == 0)
      StartScreen(entry);
    else
      DisposePrevious();

    TGifColorTable table;
    if (entry.LocalTable != 0) {
      SetTable(table, entry.LocalTable, entry.TableEntries);
    } else if (FHasGlobalTable) {
      table = FGlobalTable;
    } else {
      // No colour table at all: a grey ramp, as the reader of the first frame has it.
      for (int i = 0; i < 256; ++i) {
        const uint8_t grey =
            i < entry.TableEntries ? static_cast<uint8_t>(i * 255 / (entry.TableEntries - 1)) : 0;
        table[i] = {grey, grey, grey, 255};
      }
    }
    if (entry.Transparent) table[entry.TransparentIndex][3] = 0;

    // What the frame's disposal gives back once it has been shown.
    FClip = Clip(entry);
    FDisposal = entry.Disposal;
    if (FDisposal == 3 && !FClip.Empty()) {
      FSaved.resize(FClip.Area() * 4);
      for (int y = 0; y < FClip.Height(); ++y)
        std::memcpy(FSaved.data() + static_cast<size_t>(y) * FClip.Width() * 4,
                    FScreen.Row(FClip.Top + y) + static_cast<size_t>(FClip.Left) * 4,
                    static_cast<size_t>(FClip.Width()) * 4);
    }
    if (entry.Transparent) FClearTransparent = true;
    Draw(entry, table);
  }

  struct TClip {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    size_t Area() const { return Empty() ? 0 : static_cast<size_t>(Width()) * Height(); }
  };

  TClip Clip(const TGifFrameEntry& entry) const {
    TClip clip{std::min(entry.Left, FInfo.Width), std::min(entry.Top, FInfo.Height),
               std::min(entry.Left + entry.Width, FInfo.Width), std::min(entry.Top + entry.Height, FInfo.Height)};
    return clip;
  }

  void SetTable(TGifColorTable& table, size_t offset, int entries) const {
    table = {};
    for (auto& colour : table) colour[3] = 255;
    if (offset == 0) return;
    for (int i = 0; i < entries; ++i)
      for (int c = 0; c < 3; ++c) table[i][c] = FData[offset + static_cast<size_t>(i) * 3 + c];
  }

  // The screen before the first frame: transparent under a first frame with a transparent
  // index, else the background colour, as the reader of the first frame starts it.
  void StartScreen(const TGifFrameEntry& first) {
    FScreen = TRasterImage(FInfo.Width, FInfo.Height, TPixelLayout::Rgba8);
    FClearTransparent = first.Transparent;
    FillRect(TClip{0, 0, FInfo.Width, FInfo.Height}, ClearColour());
  }

  std::array<uint8_t, 4> ClearColour() const {
    if (FClearTransparent) return {0, 0, 0, 0};
    const auto& background = FGlobalTable[FBackgroundIndex];
    return {background[0], background[1], background[2], 255};
  }

  void FillRect(const TClip& clip, const std::array<uint8_t, 4>& colour) {
    if (clip.Empty()) return;
    for (int y = clip.Top; y < clip.Bottom; ++y) {
      uint8_t* out = FScreen.Row(y) + static_cast<size_t>(clip.Left) * 4;
      for (int x = clip.Left; x < clip.Right; ++x, out += 4) std::memcpy(out, colour.data(), 4);
    }
  }

  void DisposePrevious() {
    if (FDisposal == 2) {
      FillRect(FClip, ClearColour());
    } else if (FDisposal == 3 && !FClip.Empty()) {
      for (int y = 0; y < FClip.Height(); ++y)
        std::memcpy(FScreen.Row(FClip.Top + y) + static_cast<size_t>(FClip.Left) * 4,
                    FSaved.data() + static_cast<size_t>(y) * FClip.Width() * 4,
                    static_cast<size_t>(FClip.Width()) * 4);
    }
  }

  // The frame's indices, row by row onto the screen; a frame whose data is broken draws
  // the rows it decoded (none, when it fails at once).
  void Draw(const TGifFrameEntry& entry, const TGifColorTable& table) {
    FCompressed.clear();
    TGifInput input(FData);
    input.Take(entry.Data);
    for (uint8_t size; (size = input.Byte()) != 0;) {
      const auto sub = input.Take(size);
      FCompressed.insert(FCompressed.end(), sub.begin(), sub.end());
    }
    const int visible = FClip.Empty() ? 0 : FClip.Width();
    FIndices.resize(static_cast<size_t>(entry.Width));
    try {
      TGifLzwDecoder decoder(FCompressed, entry.MinCodeSize);
      static constexpr int Start[4] = {0, 4, 2, 1};
      static constexpr int Step[4] = {8, 8, 4, 2};
      const int passes = entry.Interlaced ? 4 : 1;
      for (int pass = 0; pass < passes; ++pass) {
        const int first = entry.Interlaced ? Start[pass] : 0;
        const int step = entry.Interlaced ? Step[pass] : 1;
        for (int line = first; line < DecodedLines(entry, FInfo.Height); line += step) {
          decoder.ReadPixels(FIndices.data(), FIndices.size());
          const int y = entry.Top + line;
          if (y >= FInfo.Height || visible == 0) continue;
          uint8_t* out = FScreen.Row(y) + static_cast<size_t>(entry.Left) * 4;
          for (int x = 0; x < visible; ++x, out += 4) {
            // Indices past any table read as opaque black, like entries past a short table.
            static constexpr std::array<uint8_t, 4> Black = {0, 0, 0, 255};
            const auto& colour = FIndices[x] < table.size() ? table[FIndices[x]] : Black;
            if (colour[3] != 0) std::memcpy(out, colour.data(), 4);
          }
        }
      }
    } catch (const EGifLzwError&) {
      // The rows decoded so far stay, as browsers show them.
    }
  }

  std::span<const uint8_t> FData;
  TAnimationInfo FInfo;
  std::vector<TGifFrameEntry> FFrames;  // every image, in file order
  std::vector<size_t> FFrameEnds;
  size_t FNext = 0;       // the next image to draw
  size_t FNextFrame = 0;  // the next frame to give
  TGifColorTable FGlobalTable{};
  bool FHasGlobalTable = false;
  uint8_t FBackgroundIndex = 0;
  TRasterImage FScreen;
  bool FClearTransparent = false;
  // The frame last drawn: its disposal, its rectangle on the screen and, for a "previous"
  // disposal, what lay under it.
  uint8_t FDisposal = 0;
  TClip FClip;
  std::vector<uint8_t> FSaved;
  std::vector<uint8_t> FCompressed;
  std::vector<uint16_t> FIndices;
};

}  // namespace

std::unique_ptr<TFrameReader> OpenGifFrames(std::span<const uint8_t> data) {
  TGifInput input(data);
  std::vector<TGifFrameEntry> frames;
  TAnimationInfo info;
  info.LoopCount = 1;
  size_t globalTable = 0;
  int globalEntries = 0;
  uint8_t backgroundIndex = 0;
  try {
    const auto screen = input.Take(13);
    info.Width = screen[6] | screen[7] << 8;
    info.Height = screen[8] | screen[9] << 8;
    backgroundIndex = screen[11];
    if (screen[10] & 0x80) {
      globalEntries = 2 << (screen[10] & 7);
      globalTable = input.Position();
      input.Take(static_cast<size_t>(globalEntries) * 3);
    }
    TGifFrameEntry control;
    bool haveControl = false;
    while (!input.AtEnd()) {
      const uint8_t id = input.Byte();
      if (id == GifTrailer) break;
      if (id == GifExtensionIntroducer) {
        const uint8_t label = input.Byte();
        if (label == GifGraphicControlLabel) {
          const uint8_t size = input.Byte();
          if (size != 0) {
            const auto block = input.Take(size);
            if (size >= 4) {
              control.Transparent = (block[0] & 1) != 0;
              control.Disposal = static_cast<uint8_t>((block[0] >> 2) & 7);
              control.DelayCentiseconds = block[1] | block[2] << 8;
              control.TransparentIndex = block[3];
              haveControl = true;
            }
            input.SkipSubBlocks();
          }
        } else if (label == GifApplicationLabel) {
          const uint8_t size = input.Byte();
          if (size == 0) continue;
          const auto block = input.Take(size);
          const bool looping = size == 11 && (std::memcmp(block.data(), "NETSCAPE2.0", 11) == 0 ||
                                              std::memcmp(block.data(), "ANIMEXTS1.0", 11) == 0);
          for (uint8_t subSize; (subSize = input.Byte()) != 0;) {
            const auto sub = input.Take(subSize);
            if (looping && subSize >= 3 && sub[0] == 1) info.LoopCount = sub[1] | sub[2] << 8;
          }
        } else {
          input.SkipSubBlocks();
        }
      } else if (id == GifImageSeparator) {
        TGifFrameEntry frame = haveControl ? control : TGifFrameEntry();
        control = TGifFrameEntry();
        haveControl = false;
        const auto descriptor = input.Take(9);
        frame.Left = descriptor[0] | descriptor[1] << 8;
        frame.Top = descriptor[2] | descriptor[3] << 8;
        frame.Width = descriptor[4] | descriptor[5] << 8;
        frame.Height = descriptor[6] | descriptor[7] << 8;
        // A frame with no size fills the screen, as the reader of the first frame has it.
        if (frame.Width == 0) frame.Width = info.Width;
        if (frame.Height == 0) frame.Height = info.Height;
        frame.Interlaced = (descriptor[8] & 0x40) != 0;
        frame.TableEntries = (descriptor[8] & 0x80) ? 2 << (descriptor[8] & 7) : (globalTable ? globalEntries : 2 << (descriptor[8] & 7));
        if (descriptor[8] & 0x80) {
          frame.LocalTable = input.Position();
          input.Take(static_cast<size_t>(frame.TableEntries) * 3);
        }
        frame.MinCodeSize = input.Byte();
        frame.Data = input.Position();
        input.SkipSubBlocks();
        if (frames.size() == MaxGifImages)
          throw Exception(Format("GIF file has more than %lld images, more than an animation is read with",
                                 static_cast<long long>(MaxGifImages)));
        frames.push_back(frame);
      }
      // Other bytes between blocks are skipped, as the reader of the first frame skips them.
    }
  } catch (const TGifDataEnd&) {
    // The file ends inside a block: the frames before it are kept.
  }
  TGifFrameGrouping grouping;
  for (const TGifFrameEntry& frame : frames) {
    grouping.Image(frame.DelayCentiseconds > 0);
    info.DecodedPixels += int64_t{frame.Width} * DecodedLines(frame, info.Height);
  }
  std::vector<size_t> frameEnds;
  for (size_t i = 0; i < frames.size(); ++i)
    if (grouping.EndsFrames(frames[i].DelayCentiseconds > 0) || i + 1 == frames.size()) frameEnds.push_back(i);
  if (frameEnds.size() < 2) return nullptr;
  CheckDecodedImageSize(info.Width, info.Height);
  info.FrameCount = static_cast<int32_t>(std::min<size_t>(frameEnds.size(), INT32_MAX));
  return std::make_unique<TGifFrameReader>(data, info, std::move(frames), std::move(frameEnds), globalTable,
                                           globalEntries, backgroundIndex);
}

}  // namespace vantrel
