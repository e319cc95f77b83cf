#include "codecs/TiffImage.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "codecs/MetadataBlocks.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "resampling/RowSource.h"

namespace vantrel {

namespace {

// No single libtiff buffer (a strip, a tile, a tag array) may be larger than
// this; a header that claims more fails the file instead of exhausting memory.
constexpr tmsize_t MaxTiffAllocation = tmsize_t{1} << 30;
// Images of a file looked at when searching for the largest one.
constexpr int MaxTiffDirectories = 10000;

// ---- Messages --------------------------------------------------------------------

// The first error libtiff reports during one call of ours (the later ones follow
// from it). Handed to libtiff per handle, so decoding on several threads at once
// keeps the messages apart.
struct TTiffErrors {
  char Message[512] = "";
};

void AppendMessage(char* target, size_t size, const char* module, const char* format, va_list args) {
  if (target[0]) return;
  int used = 0;
  if (module && *module) used = std::snprintf(target, size, "%s: ", module);
  if (used < 0 || static_cast<size_t>(used) >= size) used = 0;
  std::vsnprintf(target + used, size - static_cast<size_t>(used), format, args);
}

int CollectError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
  auto* errors = static_cast<TTiffErrors*>(userData);
  AppendMessage(errors->Message, sizeof errors->Message, module, format, args);
  return 1;  // handled: nothing goes to the process-wide handlers
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// Messages libtiff raises without a handle of ours go here instead of stderr.
thread_local char UnhandledTiffError[512];

void CollectUnhandledError(const char* module, const char* format, va_list args) {
  AppendMessage(UnhandledTiffError, sizeof UnhandledTiffError, module, format, args);
}

void QuietProcessWideHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(CollectUnhandledError);
    TIFFSetWarningHandler(nullptr);
  });
}

[[noreturn]] void ThrowTiffError(const TTiffErrors& errors, const char* fallback) {
  if (errors.Message[0]) throw Exception(errors.Message);
  if (UnhandledTiffError[0]) throw Exception(UnhandledTiffError);
  throw Exception(fallback);
}

// ---- Memory I/O ------------------------------------------------------------------

// The file in memory for libtiff: read from a span, or written into a growing buffer.
struct TTiffMemory {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  std::vector<uint8_t>* Output = nullptr;
  uint64_t Position = 0;

  uint64_t Length() const { return Output ? Output->size() : Size; }
};

tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t size) {
  auto* memory = static_cast<TTiffMemory*>(handle);
  if (size < 0 || memory->Output) return -1;
  if (memory->Position >= memory->Size) return 0;
  const size_t count = std::min<uint64_t>(static_cast<uint64_t>(size), memory->Size - memory->Position);
  std::memcpy(buffer, memory->Data + memory->Position, count);
  memory->Position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteMemory(thandle_t handle, void* buffer, tmsize_t size) {
  auto* memory = static_cast<TTiffMemory*>(handle);
  if (size < 0 || !memory->Output) return -1;
  const uint64_t end = memory->Position + static_cast<uint64_t>(size);
  try {
    if (end > memory->Output->size()) memory->Output->resize(end);
  } catch (...) {
    return -1;
  }
  if (size) std::memcpy(memory->Output->data() + memory->Position, buffer, static_cast<size_t>(size));
  memory->Position = end;
  return size;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* memory = static_cast<TTiffMemory*>(handle);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(memory->Position)
                                            : static_cast<int64_t>(memory->Length());
  const int64_t move = static_cast<int64_t>(offset);  // libtiff passes backward moves as wrapped values
  // Far beyond any file we read or write: refuse instead of growing the output.
  constexpr int64_t limit = int64_t{1} << 40;
  if (move > limit || move < -limit || base + move < 0 || base + move > limit) return static_cast<toff_t>(-1);
  memory->Position = static_cast<uint64_t>(base + move);
  return memory->Position;
}

int CloseMemory(thandle_t) {
  return 0;
}
toff_t MemorySize(thandle_t handle) {
  return static_cast<TTiffMemory*>(handle)->Length();
}
// A file being read is already in memory: libtiff reads it in place, as it
// would a mapped file. Its unmapped reading of tiles larger than the image
// fails on valid files ("Invalid tile byte count").
int MapMemory(thandle_t handle, void** base, toff_t* size) {
  auto* memory = static_cast<TTiffMemory*>(handle);
  if (memory->Output || !memory->Data) return 0;
  *base = const_cast<uint8_t*>(memory->Data);
  *size = memory->Size;
  return 1;
}
void UnmapMemory(thandle_t, void*, toff_t) {}

// A stream being read, for libtiff: only the directories are read through it, so no mapping.
struct TTiffStreamInput {
  TStream* Stream;
  int64_t Start;  // the stream's position where the file begins
};

tmsize_t ReadStreamInput(thandle_t handle, void* buffer, tmsize_t size) {
  auto* input = static_cast<TTiffStreamInput*>(handle);
  if (size < 0) return -1;
  try {
    return static_cast<tmsize_t>(input->Stream->Read(buffer, static_cast<size_t>(size)));
  } catch (...) {
    return -1;
  }
}

tmsize_t WriteStreamInput(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekStreamInput(thandle_t handle, toff_t offset, int whence) {
  auto* input = static_cast<TTiffStreamInput*>(handle);
  try {
    const int64_t move = static_cast<int64_t>(offset);  // backward moves come as wrapped values
    int64_t target = move;
    if (whence == SEEK_SET)
      target = input->Start + move;
    else if (whence == SEEK_CUR)
      target = input->Stream->Position() + move;
    else
      target = input->Stream->Size() + move;
    if (target < input->Start) return static_cast<toff_t>(-1);
    return static_cast<toff_t>(input->Stream->Seek(target, TSeekOrigin::Beginning) - input->Start);
  } catch (...) {
    return static_cast<toff_t>(-1);
  }
}

toff_t StreamInputSize(thandle_t handle) {
  auto* input = static_cast<TTiffStreamInput*>(handle);
  try {
    return static_cast<toff_t>(input->Stream->Size() - input->Start);
  } catch (...) {
    return 0;
  }
}

int NoMapping(thandle_t, void**, toff_t*) {
  return 0;
}

struct TTiffOptions {
  TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
  ~TTiffOptions() { TIFFOpenOptionsFree(Options); }
};

struct TTiffHandle {
  TIFF* Tif = nullptr;
  ~TTiffHandle() {
    if (Tif) TIFFClose(Tif);
  }
};

// A client open with the allocation limit, the library's errors collected into errors and
// its warnings dropped.
TIFF* OpenClient(const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write,
                 TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map,
                 TIFFUnmapFileProc unmap, TTiffErrors& errors) {
  QuietProcessWideHandlers();
  UnhandledTiffError[0] = '\0';
  TTiffOptions options;
  if (!options.Options) throw std::bad_alloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.Options, MaxTiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.Options, CollectError, &errors);
  TIFFOpenOptionsSetWarningHandlerExtR(options.Options, IgnoreWarning, nullptr);
  return TIFFClientOpenExt(name, mode, handle, read, write, seek, close, size, map, unmap, options.Options);
}

TIFF* OpenMemory(TTiffMemory& memory, const char* mode, TTiffErrors& errors) {
  return OpenClient("memory", mode, &memory, ReadMemory, WriteMemory, SeekMemory, CloseMemory, MemorySize, MapMemory,
                    UnmapMemory, errors);
}

TIFF* OpenStreamInput(TTiffStreamInput& input, TTiffErrors& errors) {
  // "m": no mapping, even of a file stream.
  return OpenClient("stream", "rm", &input, ReadStreamInput, WriteStreamInput, SeekStreamInput, CloseMemory,
                    StreamInputSize, NoMapping, UnmapMemory, errors);
}

// The pixels come from the largest image, the last of equally large ones. A broken link
// further down the chain ends the search; the images before it count. Makes that image
// the current one, and gives the number of pages seen (the images that are not a reduced
// copy of another, such as a thumbnail).
int SelectLargestDirectory(TIFF* tif, TTiffErrors& errors) {
  int largest = 0, index = 0, pages = 0;
  uint64_t largestArea = 0;
  do {
    uint32_t width = 0, height = 0, kind = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const uint64_t area = uint64_t{width} * height;
    if (area >= largestArea) largest = index, largestArea = area;
    if (!TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &kind) || !(kind & FILETYPE_REDUCEDIMAGE)) ++pages;
    ++index;
  } while (index < MaxTiffDirectories && TIFFReadDirectory(tif));
  errors.Message[0] = '\0';
  if (!TIFFSetDirectory(tif, static_cast<tdir_t>(largest))) ThrowTiffError(errors, "Cannot read the TIFF directory");
  return pages;
}

// The size of the current image as stored, checked before anything is allocated for it.
void CheckedImageSize(TIFF* tif, uint32_t& width, uint32_t& height) {
  width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  CheckDecodedImageSize(width, height);
  if (width == 0 || height == 0) throw Exception(Format("Invalid TIFF image size %ux%u", width, height));
}

// ---- Metadata --------------------------------------------------------------------

// A byte-array tag (ICC profile, XMP packet) of the current directory, through the cap.
std::vector<uint8_t> ReadBlockTag(TIFF* tif, ttag_t tag, const char* what, TImageMetadata& metadata) {
  uint32_t count = 0;
  const void* data = nullptr;
  if (!TIFFGetField(tif, tag, &count, &data) || !data || count == 0 || !metadata.AcceptBlock(what, count)) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + count);
}

// The resolution of the current directory, when it states both sides.
std::optional<TResolution> ResolutionOf(TIFF* tif) {
  float x = 0, y = 0;
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) return std::nullopt;
  if (!std::isfinite(x) || !std::isfinite(y) || x <= 0 || y <= 0) return std::nullopt;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  return TResolution{x, y,
                     unit == RESUNIT_CENTIMETER ? TResolutionUnit::Centimetre
                     : unit == RESUNIT_NONE     ? TResolutionUnit::None
                                                : TResolutionUnit::Inch};
}

// ---- Reading pixels --------------------------------------------------------------

// 8-bit RGB or RGB + unassociated alpha in strips, topleft, the form we write.
bool IsPlainRgb8(TIFF* tif) {
  uint16_t photometric = 0, bits = 0, samples = 0, planar = 0, orientation = 0, extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_RGB)
    return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  if (bits != 8 || planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT) return false;
  return (samples == 3 && extraCount == 0) ||
         (samples == 4 && extraCount == 1 && extraTypes && extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
}

uint16_t OrientationOf(TIFF* tif) {
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  return orientation;
}

// A 16-bit sample as 8 bits, rounded to nearest, as libtiff's RGBA reader does.
uint8_t Reduce16(uint32_t value) {
  return static_cast<uint8_t>((value + 128) / 257);
}

// 16-bit grey or RGB with associated alpha, in contiguous strips or tiles.
bool IsAssociatedAlpha16(TIFF* tif, int& colourSamples) {
  uint16_t photometric = 0, bits = 0, samples = 0, planar = 0, format = 0, extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  colourSamples = photometric == PHOTOMETRIC_RGB ? 3 : photometric == PHOTOMETRIC_MINISBLACK ? 1 : 0;
  return colourSamples != 0 && bits == 16 && planar == PLANARCONFIG_CONTIG && format == SAMPLEFORMAT_UINT &&
         extraCount >= 1 && extraTypes && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA &&
         samples == colourSamples + extraCount;
}

// What libtiff holds while it reads scanlines of a file in memory: the strips are read
// where they lie (the file is mapped), so only the codec's state (an LZW table, a zlib
// window) and a row.
int64_t PlainReaderBytes(TIFF* tif) {
  return TIFFScanlineSize64(tif) + (256 << 10);
}

// The rows of one call of libtiff's RGBA reader: a strip or a row of tiles, whole strips
// up to 64 rows at least, so that the calls are few.
uint32_t RgbaBandHeight(TIFF* tif, uint32_t height) {
  uint32_t band = 0;
  if (TIFFIsTiled(tif))
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
  else
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  band = std::clamp<uint32_t>(band, 1, height);
  if (band < 64) band = std::min<uint32_t>(height, (64 / band) * band);
  return band;
}

// The buffer libtiff's RGBA reader decodes into (tif_getimage.c): one whole strip or tile as
// stored, of every plane when the samples are stored plane by plane; a single-strip file's
// strip is the whole picture, however few bytes it takes in the file.
int64_t RgbaReaderBytes(TIFF* tif) {
  uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const int64_t block = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  const int64_t planes = planar == PLANARCONFIG_SEPARATE ? std::min<int64_t>(samples, 4) : 1;
  return block * planes;
}

// The pixels of the selected image, a band of rows at a time, in the order the rows are
// stored (the image tool turns the picture upright). Three forms:
// - 8-bit RGB or RGB + unassociated alpha in strips, the form we write: read as it is,
//   a scanline at a time;
// - 16-bit grey or RGB with associated alpha in contiguous strips or tiles: libtiff's
//   RGBA reader would reduce the premultiplied samples to 8 bits first, which leaves
//   almost nothing to un-premultiply at low alpha;
// - every other form through libtiff's RGBA interface (whose pixels have associated
//   alpha; ours do not), a band of whole strips or a row of tiles at a time.
// Opening reads the file's metadata and checks everything the pixels need, with the
// errors of the whole decode; both the whole decode and the streamed one read through it.
class TTiffRows : public TRowSource {
 public:
  explicit TTiffRows(std::span<const uint8_t> data) {
    FMemory.Data = data.data();
    FMemory.Size = data.size();
    FHandle.Tif = OpenMemory(FMemory, "r", FErrors);
    TIFF* tif = FHandle.Tif;
    if (!tif) ThrowTiffError(FErrors, "Cannot read the TIFF file");

    // The first image's text tags, EXIF and GPS directories and IPTC, through Exiv2.
    ReadTiffMetadataBlocks(data, FBlocks);
    const std::vector<uint8_t> xmp = ReadBlockTag(tif, TIFFTAG_XMLPACKET, "XMP packet", FBlocks);
    FBlocks.Xmp.assign(xmp.begin(), xmp.end());
    FBlocks.Resolution = ResolutionOf(tif);

    SelectLargestDirectory(tif, FErrors);
    CheckedImageSize(tif, FWidth, FHeight);
    // The profile describes the colours of the image the pixels come from; the orientation
    // is its own too, and turns the picture in the image tool, not here.
    FBlocks.IccProfile = ReadBlockTag(tif, TIFFTAG_ICCPROFILE, "colour profile", FBlocks);
    FBlocks.Orientation = OrientationOf(tif);

    if (IsPlainRgb8(tif))
      OpenPlainRgb8();
    else if (IsAssociatedAlpha16(tif, FColourSamples))
      OpenAssociatedAlpha16();
    else
      OpenRgba();
  }

  int Width() const override { return static_cast<int>(FWidth); }
  int Height() const override { return static_cast<int>(FHeight); }
  TPixelLayout Layout() const override { return FLayout; }
  int64_t HeldBytes() const override {
    return static_cast<int64_t>(FBand.size() + FBlock.size() * sizeof(uint16_t) + FRgba.size() * sizeof(uint32_t)) +
           FDecoderBytes;
  }

  const uint8_t* NextRow() override {
    if (FNext >= FBandTop + FBandRows) ReadBand(FNext);
    const uint8_t* row = FBand.data() + static_cast<size_t>(FNext - FBandTop) * RowBytes();
    ++FNext;
    return row;
  }

  TImageMetadata& Blocks() { return FBlocks; }

 private:
  enum class TForm { PlainRgb8, AssociatedAlpha16, Rgba };

  void OpenPlainRgb8() {
    FForm = TForm::PlainRgb8;
    uint16_t samples = 0;
    TIFFGetFieldDefaulted(FHandle.Tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    FLayout = samples == 4 ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8;
    if (TIFFScanlineSize64(FHandle.Tif) != RowBytes()) throw Exception("Unsupported TIFF scanline size");
    FBandHeight = 1;
    FBand.resize(RowBytes());
    FDecoderBytes = PlainReaderBytes(FHandle.Tif);
  }

  void OpenAssociatedAlpha16() {
    FForm = TForm::AssociatedAlpha16;
    FLayout = TPixelLayout::Rgba8;
    TIFF* tif = FHandle.Tif;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &FSamples);
    FTiled = TIFFIsTiled(tif);
    FBlockWidth = FWidth;
    if (FTiled) {
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &FBlockWidth);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &FBandHeight);
    } else {
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &FBandHeight);
      FBandHeight = std::min(FBandHeight, FHeight);
    }
    if (FBlockWidth == 0 || FBandHeight == 0) throw Exception("Invalid TIFF strip or tile size");
    FBlockSize = FTiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    const uint64_t needed = uint64_t{FBlockWidth} * FBandHeight * FSamples * 2;
    if (FBlockSize <= 0 || static_cast<uint64_t>(FBlockSize) < needed || needed > uint64_t{MaxTiffAllocation})
      ThrowTiffError(FErrors, "Invalid TIFF strip or tile size");
    FBlock.resize(static_cast<size_t>(FBlockSize + 1) / 2);
    FBand.resize(static_cast<size_t>(std::min(FBandHeight, FHeight)) * RowBytes());
  }

  void OpenRgba() {
    FForm = TForm::Rgba;
    TIFF* tif = FHandle.Tif;
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message)) throw Exception(message[0] ? message : "Unsupported TIFF image");
    FRgbaReader = std::make_unique<TRgbaReader>();
    TIFFRGBAImage& rgba = FRgbaReader->Image;
    const bool begun = TIFFRGBAImageBegin(&rgba, tif, 1, message);
    FRgbaReader->Begun = true;  // ended also when it failed half-way
    if (!begun) throw Exception(message[0] ? message : "Unsupported TIFF image");
    rgba.req_orientation = rgba.orientation;  // no flipping by libtiff
    FLayout = rgba.alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8;

    const uint32_t band = RgbaBandHeight(tif, FHeight);
    FBandHeight = band;
    FRgba.resize(static_cast<size_t>(band) * FWidth);
    FBand.resize(static_cast<size_t>(band) * RowBytes());
    FDecoderBytes = RgbaReaderBytes(tif);
  }

  void ReadBand(uint32_t top) {
    FBandTop = top;
    FBandRows = std::min(FBandHeight, FHeight - top);
    switch (FForm) {
      case TForm::PlainRgb8:
        if (TIFFReadScanline(FHandle.Tif, FBand.data(), top, 0) < 0)
          ThrowTiffError(FErrors, "Cannot read the TIFF image data");
        break;
      case TForm::AssociatedAlpha16:
        ReadAssociatedAlpha16Band();
        break;
      case TForm::Rgba:
        ReadRgbaBand();
        break;
    }
  }

  void ReadAssociatedAlpha16Band() {
    TIFF* tif = FHandle.Tif;
    const uint32_t top = FBandTop;
    for (uint32_t left = 0; left < FWidth; left += FBlockWidth) {
      const tmsize_t read =
          FTiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), FBlock.data(), FBlockSize)
                 : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), FBlock.data(), FBlockSize);
      if (read < 0) ThrowTiffError(FErrors, "Cannot read the TIFF image data");
      const uint32_t columns = std::min(FBlockWidth, FWidth - left);
      for (uint32_t r = 0; r < FBandRows; ++r) {
        const uint16_t* in = FBlock.data() + static_cast<size_t>(r) * FBlockWidth * FSamples;
        uint8_t* out = FBand.data() + r * RowBytes() + static_cast<size_t>(left) * 4;
        for (uint32_t x = 0; x < columns; ++x, in += FSamples, out += 4) {
          const uint32_t alpha = in[FColourSamples];
          for (int c = 0; c < 3; ++c) {
            uint32_t value = in[FColourSamples == 3 ? c : 0];
            if (alpha == 0)
              value = 0;
            else if (alpha != 65535)
              value = std::min<uint32_t>(65535, (value * 65535 + alpha / 2) / alpha);
            out[c] = Reduce16(value);
          }
          out[3] = Reduce16(alpha);
        }
      }
    }
  }

  void ReadRgbaBand() {
    TIFFRGBAImage& rgba = FRgbaReader->Image;
    rgba.row_offset = static_cast<int>(FBandTop);
    rgba.col_offset = 0;
    if (!TIFFRGBAImageGet(&rgba, FRgba.data(), FWidth, FBandRows))
      ThrowTiffError(FErrors, "Cannot read the TIFF image data");
    for (uint32_t r = 0; r < FBandRows; ++r) {
      const uint32_t* source = FRgba.data() + static_cast<size_t>(r) * FWidth;
      uint8_t* target = FBand.data() + r * RowBytes();
      for (uint32_t x = 0; x < FWidth; ++x) {
        const uint32_t pixel = source[x];
        uint32_t red = TIFFGetR(pixel), green = TIFFGetG(pixel), blue = TIFFGetB(pixel);
        if (rgba.alpha) {
          const uint32_t alpha = TIFFGetA(pixel);
          if (alpha != 0 && alpha != 255) {
            red = std::min<uint32_t>(255, (red * 255 + alpha / 2) / alpha);
            green = std::min<uint32_t>(255, (green * 255 + alpha / 2) / alpha);
            blue = std::min<uint32_t>(255, (blue * 255 + alpha / 2) / alpha);
          }
          *target++ = static_cast<uint8_t>(red), *target++ = static_cast<uint8_t>(green);
          *target++ = static_cast<uint8_t>(blue), *target++ = static_cast<uint8_t>(alpha);
        } else {
          *target++ = static_cast<uint8_t>(red), *target++ = static_cast<uint8_t>(green);
          *target++ = static_cast<uint8_t>(blue);
        }
      }
    }
  }

  struct TRgbaReader {
    TIFFRGBAImage Image{};
    bool Begun = false;
    ~TRgbaReader() {
      if (Begun) TIFFRGBAImageEnd(&Image);
    }
  };

  // In this order, so that the RGBA reader ends before the handle closes.
  TTiffErrors FErrors;
  TTiffMemory FMemory;
  TTiffHandle FHandle;
  std::unique_ptr<TRgbaReader> FRgbaReader;
  TImageMetadata FBlocks;
  uint32_t FWidth = 0, FHeight = 0;
  TPixelLayout FLayout = TPixelLayout::Rgb8;
  TForm FForm = TForm::Rgba;
  int FColourSamples = 0;
  uint16_t FSamples = 0;
  bool FTiled = false;
  uint32_t FBlockWidth = 0;
  tmsize_t FBlockSize = 0;
  int64_t FDecoderBytes = 0;
  std::vector<uint16_t> FBlock;
  std::vector<uint32_t> FRgba;
  std::vector<uint8_t> FBand;
  uint32_t FBandHeight = 1, FBandTop = 0, FBandRows = 0, FNext = 0;
};

}  // namespace

TGraphicClass TTiffImage::ClassRef() {
  return GraphicClassOf<TTiffImage>("TTiffImage");
}

bool TTiffImage::IsStreamFormat(TStream& stream) {
  const std::vector<uint8_t> start = PeekBytes(stream, 4);
  if (start.size() != 4) return false;
  // Version 42 is classic TIFF, 43 BigTIFF (64-bit offsets), in either byte order.
  const bool little = start[0] == 'I' && start[1] == 'I' && start[3] == 0 && (start[2] == 42 || start[2] == 43);
  const bool big = start[0] == 'M' && start[1] == 'M' && start[2] == 0 && (start[3] == 42 || start[3] == 43);
  return little || big;
}

TDecodePlan TTiffImage::ReadHeader(TStream& stream) {
  TTiffErrors errors;
  TTiffStreamInput input{&stream, stream.Position()};
  TTiffHandle handle;
  handle.Tif = OpenStreamInput(input, errors);
  TIFF* tif = handle.Tif;
  if (!tif) ThrowTiffError(errors, "Cannot read the TIFF file");
  const int images = SelectLargestDirectory(tif, errors);
  uint32_t width = 0, height = 0;
  CheckedImageSize(tif, width, height);

  uint16_t bits = 0, samples = 0, extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  TDecodePlan header;
  header.Width = header.FrameWidth = static_cast<int32_t>(width);
  header.Height = header.FrameHeight = static_cast<int32_t>(height);
  header.Orientation = OrientationOf(tif);
  // Any extra sample may be read as alpha (libtiff's RGBA reader takes an unspecified one).
  header.Layout = extraCount > 0 ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8;
  header.BitsPerSample = bits;
  header.SamplesPerPixel = samples;
  header.Frames = std::max(images, 1);
  // As TTiffRows reads the pixels: the same three forms, the same bands and buffers.
  const int64_t rowBytes = int64_t{width} * ChannelCount(header.Layout);
  int colourSamples = 0;
  if (IsPlainRgb8(tif)) {
    header.Layout = samples == 4 ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8;
    header.StreamBytes = PlainReaderBytes(tif) + int64_t{width} * ChannelCount(header.Layout);
  } else if (IsAssociatedAlpha16(tif, colourSamples)) {
    header.Layout = TPixelLayout::Rgba8;
    uint32_t bandHeight = 0;
    if (TIFFIsTiled(tif))
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandHeight);
    else
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandHeight);
    const int64_t block = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    header.StreamBytes = block + int64_t{std::min(bandHeight, height)} * width * 4;
  } else {
    const int64_t band = RgbaBandHeight(tif, height);
    header.StreamBytes = RgbaReaderBytes(tif) + band * width * 4 + band * rowBytes;
  }
  // Rows stored in another order come out upright only from the whole picture.
  header.StreamsRows = header.Orientation == ORIENTATION_TOPLEFT;
  header.DecodeBytes = static_cast<int64_t>(header.DecodedBytes()) + header.StreamBytes;
  return header;
}

void TTiffImage::Decode(std::span<const uint8_t> data) {
  TTiffRows rows(data);
  FImage = ReadAllRows(rows);
  EmbeddedMetadata = std::move(rows.Blocks());
}

std::unique_ptr<TRowSource> TTiffImage::OpenRows(std::span<const uint8_t> data) {
  auto rows = std::make_unique<TTiffRows>(data);
  // Rows stored in another order come out upright only from the whole picture.
  if (rows->Blocks().Orientation != ORIENTATION_TOPLEFT) return nullptr;
  EmbeddedMetadata = rows->Blocks();
  return rows;
}

// ---- Stream output ---------------------------------------------------------------

// libtiff writes the output straight into the stream, and seeks back to finish the header.
// A failure of the stream is kept and raised again in place of libtiff's own message.
struct TTiffStreamOutput {
  TStream* Stream;
  int64_t Start;  // the stream's position where the file begins
  std::exception_ptr Failure;
};

template <typename F>
auto Guarded(thandle_t handle, F action) -> decltype(action(*static_cast<TTiffStreamOutput*>(handle))) {
  auto& output = *static_cast<TTiffStreamOutput*>(handle);
  try {
    return action(output);
  } catch (...) {
    if (!output.Failure) output.Failure = std::current_exception();
    return static_cast<decltype(action(output))>(-1);
  }
}

tmsize_t ReadOutput(thandle_t handle, void* buffer, tmsize_t size) {
  return Guarded(handle, [&](TTiffStreamOutput& o) {
    return size < 0 ? tmsize_t{-1} : static_cast<tmsize_t>(o.Stream->Read(buffer, static_cast<size_t>(size)));
  });
}
tmsize_t WriteOutput(thandle_t handle, void* buffer, tmsize_t size) {
  return Guarded(handle, [&](TTiffStreamOutput& o) {
    if (size < 0) return tmsize_t{-1};
    o.Stream->Write(buffer, static_cast<size_t>(size));
    return size;
  });
}
toff_t SeekOutput(thandle_t handle, toff_t offset, int whence) {
  return Guarded(handle, [&](TTiffStreamOutput& o) {
    const int64_t move = static_cast<int64_t>(offset);  // backward moves come as wrapped values
    const int64_t at = whence == SEEK_SET   ? o.Stream->Seek(o.Start + move, TSeekOrigin::Beginning)
                       : whence == SEEK_CUR ? o.Stream->Seek(move, TSeekOrigin::Current)
                                            : o.Stream->Seek(move, TSeekOrigin::End);
    return static_cast<toff_t>(at - o.Start);
  });
}
toff_t OutputSize(thandle_t handle) {
  return Guarded(handle, [](TTiffStreamOutput& o) { return static_cast<toff_t>(o.Stream->Size() - o.Start); });
}

TIFF* OpenOutput(TTiffStreamOutput& output, TTiffErrors& errors) {
  QuietProcessWideHandlers();
  UnhandledTiffError[0] = '\0';
  TTiffOptions options;
  if (!options.Options) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options.Options, CollectError, &errors);
  TIFFOpenOptionsSetWarningHandlerExtR(options.Options, IgnoreWarning, nullptr);
  return TIFFClientOpenExt("output", "wl", &output, ReadOutput, WriteOutput, SeekOutput, CloseMemory, OutputSize,
                           MapMemory, UnmapMemory, options.Options);
}

namespace {

// The pixels with the structure tags, resolution, orientation, colour profile and XMP
// packet, written by libtiff straight into a stream that can seek, compressed as chosen.
void WriteTiff(TStream& stream, const TRasterImage& image, TImageMetadata& blocks,
               TTiffCompression compressionChoice) {
  const int64_t start = stream.Position();
  TTiffStreamOutput output{&stream, start, nullptr};
  {
    TTiffErrors errors;
    TTiffHandle handle;
    handle.Tif = OpenOutput(output, errors);
    TIFF* tif = handle.Tif;
    const auto fail = [&](const char* fallback) {
      if (output.Failure) std::rethrow_exception(output.Failure);
      ThrowTiffError(errors, fallback);
    };
    if (!tif) fail("Cannot create the TIFF writer");

    const uint16_t extraSamples[] = {EXTRASAMPLE_UNASSALPHA};
    // Uncompressed files keep their long-standing form, four samples whatever the picture;
    // compressed ones carry alpha only when the picture has it.
    const uint16_t compression = compressionChoice == TTiffCompression::Lzw       ? COMPRESSION_LZW
                                 : compressionChoice == TTiffCompression::Deflate ? COMPRESSION_ADOBE_DEFLATE
                                                                                  : COMPRESSION_NONE;
    const bool withAlpha = compression == COMPRESSION_NONE || image.HasAlpha();
    const int samples = withAlpha ? 4 : 3;
    double xResolution = 72, yResolution = 72;
    uint16_t unit = RESUNIT_INCH;
    if (blocks.Resolution) {
      xResolution = blocks.Resolution->X;
      yResolution = blocks.Resolution->Y;
      unit = blocks.Resolution->Unit == TResolutionUnit::Centimetre ? RESUNIT_CENTIMETER
             : blocks.Resolution->Unit == TResolutionUnit::None     ? RESUNIT_NONE
                                                                    : RESUNIT_INCH;
    }
    // The pixels as they are stored: the orientation the carrier names for them (kept
    // where the picture was not turned, 1 where it was).
    const auto orientation = static_cast<uint16_t>(SourceOrientation(blocks));
    bool set = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.Width())) &&
               TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.Height())) &&
               TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) &&
               (!withAlpha || TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extraSamples)) &&
               TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
               TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
               // Differences of neighbouring samples compress far better than the samples.
               (compression == COMPRESSION_NONE || TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL)) &&
               (compression != COMPRESSION_ADOBE_DEFLATE || TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 9)) &&
               TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
               TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation) &&
               TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit) && TIFFSetField(tif, TIFFTAG_XRESOLUTION, xResolution) &&
               TIFFSetField(tif, TIFFTAG_YRESOLUTION, yResolution) &&
               TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                            std::min<uint32_t>(TIFFDefaultStripSize(tif, 0), static_cast<uint32_t>(image.Height())));
    if (!blocks.IccProfile.empty()) {
      if (!IsRgbIccProfile(blocks.IccProfile))
        blocks.AddNote("The colour profile is not an RGB profile and was left out");
      else if (blocks.AcceptBlock("colour profile", blocks.IccProfile.size()))
        set = set && TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(blocks.IccProfile.size()),
                                  blocks.IccProfile.data());
    }
    if (!blocks.Xmp.empty() && blocks.AcceptBlock("XMP packet", blocks.Xmp.size()))
      set = set && TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(blocks.Xmp.size()), blocks.Xmp.data());
    if (!set) fail("Cannot set the TIFF tags");

    std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * samples);
    for (int r = 0; r < image.Height(); ++r) {
      const uint8_t* source = image.Row(r);
      // The scanline is handed over in a copy: the predictor rewrites it in place.
      if (image.HasAlpha() || !withAlpha) {
        std::memcpy(row.data(), source, row.size());
      } else {
        for (size_t i = 0, o = 0; o < row.size(); i += 3, o += 4)
          row[o] = source[i], row[o + 1] = source[i + 1], row[o + 2] = source[i + 2], row[o + 3] = 255;
      }
      if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(r), 0) < 0) fail("Cannot write the TIFF image data");
    }
    if (!TIFFWriteDirectory(tif)) fail("Cannot write the TIFF directory");
    TIFFClose(handle.Tif);
    handle.Tif = nullptr;
  }
  if (output.Failure) std::rethrow_exception(output.Failure);
  stream.Seek(0, TSeekOrigin::End);  // libtiff's last move went back into the header
}

}  // namespace

void TTiffImage::Encode(TStream& stream, const TEncodeOptions& options) {
  if (FImage.Empty()) throw Exception("Cannot write an empty image as TIFF");
  TImageMetadata& blocks = EmbeddedMetadata;
  // Descriptive tags and EXIF/GPS directories are added by Exiv2 to the file as libtiff
  // wrote it, in memory; so is the file for a stream that cannot seek (a pipe).
  bool seekable = true;
  try {
    stream.Position();
  } catch (const EStreamError&) {
    seekable = false;
  }
  if (seekable && !HasTiffMetadataBlocks(blocks)) {
    WriteTiff(stream, FImage, blocks, options.TiffCompression);
    return;
  }
  TMemoryStream memory;
  WriteTiff(memory, FImage, blocks, options.TiffCompression);
  const std::vector<uint8_t> bytes = AddTiffMetadataBlocks(memory.TakeBytes(), blocks);
  stream.Write(bytes.data(), bytes.size());
}

}  // namespace vantrel
