#include "codecs/PortableNetworkGraphic.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "codecs/MetadataBlocks.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "resampling/RowSource.h"

namespace vantrel {

namespace {

// libpng reports errors through a callback that must not return. It copies the
// message here and jumps back to the setjmp of the function that made the libpng
// call. The frames that jump crosses (libpng's and the callbacks below) hold no
// object with a destructor; the exception is thrown only after the jump.
struct TPngErrorState {
  char Message[512] = "";
  char LastWarning[256] = "";
  char MetadataWarning[256] = "";  // the first warning about a metadata chunk
};

// libpng names the chunk at the start of its chunk warnings ("iCCP: ...").
bool IsMetadataWarning(const char* message) {
  for (const char* chunk : {"iCCP", "eXIf", "iTXt", "zTXt", "tEXt", "pHYs"})
    if (std::strncmp(message, chunk, 4) == 0) return true;
  return std::strstr(message, "profile") != nullptr;
}

// libpng states what is wrong with a header in warnings and then fails with the
// bare "Invalid IHDR data"; the reason is kept in the message.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
  if (!message) message = "PNG error";
  if (std::strcmp(message, "Invalid IHDR data") == 0 && state->LastWarning[0])
    std::snprintf(state->Message, sizeof state->Message, "%s (%s)", message, state->LastWarning);
  else
    std::snprintf(state->Message, sizeof state->Message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings (unknown chunks, bad gamma and the like) do not fail a file and must not reach stderr.
void PngWarning(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->LastWarning, sizeof state->LastWarning, "%s", message ? message : "");
  if (message && !state->MetadataWarning[0] && IsMetadataWarning(message))
    std::snprintf(state->MetadataWarning, sizeof state->MetadataWarning, "%s", message);
}

// XMP goes in an iTXt chunk of this keyword.
constexpr char XmpKeyword[] = "XML:com.adobe.xmp";
// libpng's own limit on any ancillary chunk it reads, decompressed: a little over our
// cap, so that a block over the cap reaches the carrier's check and gets its note.
constexpr png_alloc_size_t ChunkMemoryLimit = MaxMetadataBlockSize + 4096;

// The pixels per metre of a resolution.
png_uint_32 PerMetre(double value, TResolutionUnit unit) {
  const double perMetre = unit == TResolutionUnit::Inch         ? value / 0.0254
                          : unit == TResolutionUnit::Centimetre ? value * 100
                                                                : value;
  return static_cast<png_uint_32>(std::clamp(std::lround(perMetre), 1L, 0x7FFFFFFFL));
}

// The metadata chunks of a file read to its end, into the carrier.
void TakePngMetadata(png_structp png, png_infop info, TImageMetadata& metadata) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile &&
      metadata.AcceptBlock("colour profile", profileLength))
    metadata.IccProfile.assign(profile, profile + profileLength);
  png_uint_32 exifLength = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif) TakeExifBlock(metadata, exif, exifLength);
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count; ++i) {
    if (!texts[i].key || std::strcmp(texts[i].key, XmpKeyword) != 0 || !texts[i].text) continue;
    const size_t length =
        texts[i].compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length : texts[i].text_length;
    if (metadata.AcceptBlock("XMP packet", length)) metadata.Xmp.assign(texts[i].text, length);
    break;
  }
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0 && y > 0) {
    // Pixels per metre as dots per inch, whole when the file's value is a whole dpi rounded.
    const auto dpi = [](png_uint_32 perMetre) {
      const double exact = perMetre * 0.0254;
      const double whole = std::round(exact);
      return std::lround(whole / 0.0254) == static_cast<long>(perMetre) ? whole : exact;
    };
    metadata.Resolution = TResolution{dpi(x), dpi(y), TResolutionUnit::Inch};
  }
}

[[noreturn]] void ThrowPngError(const TPngErrorState& state) {
  throw Exception(state.Message[0] ? state.Message : "PNG error");
}

// ---- Reading -------------------------------------------------------------------

struct TPngSource {
  const uint8_t* Data;
  size_t Size;
  size_t Position;
};

void ReadFromSource(png_structp png, png_bytep buffer, size_t length) {
  auto* source = static_cast<TPngSource*>(png_get_io_ptr(png));
  if (length > source->Size - source->Position) png_error(png, "Unexpected end of PNG data");
  std::memcpy(buffer, source->Data + source->Position, length);
  source->Position += length;
}

// A stream for libpng; its errors are kept and raised again once libpng has unwound.
struct TPngStreamSource {
  TStream* Stream;
  std::exception_ptr Failure;
};

void ReadFromStream(png_structp png, png_bytep buffer, size_t length) {
  auto* source = static_cast<TPngStreamSource*>(png_get_io_ptr(png));
  size_t got = 0;
  try {
    got = source->Stream->Read(buffer, length);
  } catch (...) {
    source->Failure = std::current_exception();
  }
  if (source->Failure) png_error(png, "PNG input could not be read");
  if (got != length) png_error(png, "Unexpected end of PNG data");
}

struct TPngReader {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngReader() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

struct TPngInfo {
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  int BitDepth = 0;
  int Channels = 0;
  bool Alpha = false;
  bool Interlaced = false;
};

// The header alone, with the decoder's limits and checks, no transformation set.
bool ReadPngInfo(png_structp png, png_infop info, TPngInfo* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, 65535, 65535);
  png_set_chunk_malloc_max(png, ChunkMemoryLimit);
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  header->Alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  header->Width = png_get_image_width(png, info);
  header->Height = png_get_image_height(png, info);
  header->BitDepth = png_get_bit_depth(png, info);
  header->Channels = png_get_channels(png, info);
  header->Interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  return true;
}

struct TPngHeader {
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  bool Alpha = false;
  int Passes = 1;
};

// Reads up to the image data and sets the transformations that give 8-bit RGB or
// RGBA rows whatever the file holds.
bool ReadPngHeader(png_structp png, png_infop info, TPngHeader* header) {
  TPngInfo stored;
  if (!ReadPngInfo(png, info, &stored)) return false;
  if (setjmp(png_jmpbuf(png))) return false;
  header->Alpha = stored.Alpha;
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  header->Passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  header->Width = png_get_image_width(png, info);
  header->Height = png_get_image_height(png, info);
  const size_t channels = header->Alpha ? 4 : 3;
  if (png_get_channels(png, info) != channels || png_get_bit_depth(png, info) != 8 ||
      png_get_rowbytes(png, info) != header->Width * channels)
    png_error(png, "Unsupported PNG pixel format");
  return true;
}

bool ReadPngRows(png_structp png, png_infop info, TRasterImage* image, int passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < image->Height(); ++y) png_read_row(png, image->Row(y), nullptr);
  png_read_end(png, info);
  return true;
}

bool ReadPngRow(png_structp png, uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool ReadPngEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_end(png, info);
  return true;
}

// The chunks libpng reads whole into memory of its own (text, profiles, EXIF, suggested
// palettes): one longer than the chunk limit fails the file before libpng is given it.
// libpng itself only warns about such a length ("chunk data is too large", a benign error)
// and then allocates it: a file of a few hundred bytes could claim 2 GB.
void CheckBufferedChunkLength(const uint8_t* type, uint32_t length) {
  if (length <= ChunkMemoryLimit) return;
  for (const char* chunk : {"tEXt", "zTXt", "iTXt", "iCCP", "eXIf", "sPLT"})
    if (std::memcmp(type, chunk, 4) == 0)
      throw Exception(Format("PNG %s chunk is too large (%u bytes; at most %u are read)", chunk, length,
                             static_cast<unsigned>(ChunkMemoryLimit)));
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The same for a file in memory, every chunk by its length as libpng walks them.
void CheckBufferedChunkLengths(std::span<const uint8_t> data) {
  for (size_t at = 8; at + 8 <= data.size();) {
    const uint32_t length = BigEndian32(data.data() + at);
    if (std::memcmp(data.data() + at + 4, "IEND", 4) == 0) return;
    CheckBufferedChunkLength(data.data() + at + 4, length);
    if (length > data.size() - at - 8 || data.size() - at - 8 - length < 4) return;
    at += size_t{length} + 12;
  }
}

// True when a chunk the metadata is read from comes after the first image data chunk.
// The chunks are walked by their lengths alone, as libpng reads them: a list that runs
// past the data fails the decode at the same place on either path.
bool MetadataAfterPixels(std::span<const uint8_t> data) {
  bool pixelsSeen = false;
  for (size_t at = 8; at + 8 <= data.size();) {
    const uint32_t length =
        uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
    const char* type = reinterpret_cast<const char*>(data.data() + at + 4);
    if (std::memcmp(type, "IEND", 4) == 0) return false;
    if (std::memcmp(type, "IDAT", 4) == 0) pixelsSeen = true;
    if (pixelsSeen)
      for (const char* chunk : {"iCCP", "eXIf", "iTXt", "zTXt", "tEXt", "pHYs"})
        if (std::memcmp(type, chunk, 4) == 0) return true;
    if (length > data.size() - at - 8 || data.size() - at - 8 - length < 4) return false;
    at += size_t{length} + 12;
  }
  return false;
}

// The chunk list of a file in a stream, walked by the chunks' lengths from the signature on
// (seeking over the image data, never reading it): what the plan needs of the chunks that
// libpng reads only after the pixels.
struct TPngChunkWalk {
  bool MetadataAfterPixels = false;
  std::vector<uint8_t> FirstExif;  // the first eXIf chunk's data, wherever it stands
  uint32_t Frames = 1;             // acTL's frame count, for an animated file
};

TPngChunkWalk WalkChunks(TStream& stream, int64_t start) {
  TPngChunkWalk walk;
  const int64_t end = stream.Size();
  bool pixelsSeen = false, exifSeen = false;
  for (int64_t at = start + 8; at + 12 <= end;) {
    stream.SetPosition(at);
    uint8_t head[8];
    if (stream.Read(head, 8) != 8) break;
    const uint32_t length = BigEndian32(head);
    const char* type = reinterpret_cast<const char*>(head + 4);
    if (std::memcmp(type, "IEND", 4) == 0) break;
    CheckBufferedChunkLength(head + 4, length);
    if (std::memcmp(type, "IDAT", 4) == 0) pixelsSeen = true;
    if (pixelsSeen)
      for (const char* chunk : {"iCCP", "eXIf", "iTXt", "zTXt", "tEXt", "pHYs"})
        if (std::memcmp(type, chunk, 4) == 0) walk.MetadataAfterPixels = true;
    if (length > end - at - 12) break;  // as libpng fails it, at the same chunk
    // libpng takes the first eXIf and refuses one over its chunk limit.
    if (std::memcmp(type, "eXIf", 4) == 0 && !exifSeen) {
      exifSeen = true;
      if (length > 0 && length <= ChunkMemoryLimit) {
        walk.FirstExif.resize(length);
        if (stream.Read(walk.FirstExif.data(), length) != length) walk.FirstExif.clear();
      }
    }
    if (std::memcmp(type, "acTL", 4) == 0 && length >= 8 && !pixelsSeen) {
      uint8_t frames[4];
      if (stream.Read(frames, 4) == 4) walk.Frames = std::max<uint32_t>(BigEndian32(frames), 1);
    }
    at += int64_t{length} + 12;
  }
  return walk;
}

// libpng's own while it reads rows: the current and the previous row as stored (up to 16
// bits a sample, four samples, and the filter byte), the inflate state and its window.
int64_t PngLibraryBytes(int64_t width, int bitDepth, int channels) {
  const int64_t storedRow = (width * bitDepth * channels + 7) / 8 + 1;
  return storedRow * 2 + (64 << 10);
}

// A file opened for decoding: the header read and checked, the rows to come.
class TPngRows final : public TRowSource {
 public:
  explicit TPngRows(std::span<const uint8_t> data) : FSource{data.data(), data.size(), 0} {
    CheckBufferedChunkLengths(data);
    FReader.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &FErrors, PngError, PngWarning);
    if (!FReader.Png) throw Exception("Cannot create the PNG reader");
    FReader.Info = png_create_info_struct(FReader.Png);
    if (!FReader.Info) throw Exception("Cannot create the PNG reader");
    png_set_read_fn(FReader.Png, &FSource, ReadFromSource);
    if (!ReadPngHeader(FReader.Png, FReader.Info, &FHeader)) ThrowPngError(FErrors);
    CheckDecodedImageSize(FHeader.Width, FHeader.Height);
  }

  int Width() const override { return static_cast<int>(FHeader.Width); }
  int Height() const override { return static_cast<int>(FHeader.Height); }
  TPixelLayout Layout() const override { return FHeader.Alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8; }
  bool Interlaced() const { return FHeader.Passes > 1; }
  // libpng's (PngLibraryBytes, at the most a row can take) and our row.
  int64_t HeldBytes() const override { return PngLibraryBytes(Width(), 16, 4) + static_cast<int64_t>(RowBytes()); }

  // The whole picture, every pass, and what follows it.
  void ReadImage(TRasterImage& image) {
    if (!ReadPngRows(FReader.Png, FReader.Info, &image, FHeader.Passes)) ThrowPngError(FErrors);
  }

  // The metadata chunks read so far: all of them once the image is read.
  TImageMetadata Metadata() {
    TImageMetadata metadata;
    TakePngMetadata(FReader.Png, FReader.Info, metadata);
    if (FErrors.MetadataWarning[0])
      metadata.AddNote(std::string("A metadata chunk of the PNG file was ignored: ") + FErrors.MetadataWarning);
    return metadata;
  }

  const uint8_t* NextRow() override {
    FRow.resize(RowBytes());
    if (!ReadPngRow(FReader.Png, FRow.data())) ThrowPngError(FErrors);
    return FRow.data();
  }

  void Finish() override {
    if (!ReadPngEnd(FReader.Png, FReader.Info)) ThrowPngError(FErrors);
  }

 private:
  TPngErrorState FErrors;
  TPngSource FSource;
  TPngReader FReader;
  TPngHeader FHeader;
  std::vector<uint8_t> FRow;
};

// ---- Writing -------------------------------------------------------------------

// The encoder's output goes to the stream as it is made, through a small buffer that
// gathers libpng's many short writes (chunk lengths, types, CRCs). A failure of the stream
// is kept and raised again once libpng has unwound.
struct TPngSink {
  static constexpr size_t Capacity = 64 * 1024;
  TStream* Stream;
  std::vector<uint8_t> Buffer;
  std::exception_ptr Failure;

  void Flush() {
    Stream->Write(Buffer.data(), Buffer.size());
    Buffer.clear();
  }
};

void WriteToSink(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<TPngSink*>(png_get_io_ptr(png));
  try {
    if (sink->Buffer.size() + length > TPngSink::Capacity) sink->Flush();
    if (length >= TPngSink::Capacity)
      sink->Stream->Write(data, length);
    else
      sink->Buffer.insert(sink->Buffer.end(), data, data + length);
  } catch (...) {
    sink->Failure = std::current_exception();
  }
  if (sink->Failure) png_error(png, "Stream write error");
}

void FlushSink(png_structp) {}

struct TPngWriter {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngWriter() { png_destroy_write_struct(&Png, &Info); }
};

struct TPngWriteJob {
  const TRasterImage* Image;
  TPngColorType Type;
  const png_color* Palette;  // Indexed only
  int PaletteSize;
  const uint32_t* PaletteKeys;  // sorted packed RGB of the palette entries, same order
  uint8_t* RowBuffer;           // one output row, unless rows go out as they are
  // Metadata chunks, each unset when empty.
  const std::vector<uint8_t>* IccProfile;
  const std::vector<uint8_t>* Exif;
  const std::string* Xmp;
  const TResolution* Resolution;
  bool Small;  // filters chosen per row and the best compression level
};

uint32_t PackRgb(const uint8_t* pixel) {
  return (uint32_t{pixel[0]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[2];
}

uint8_t Luma(const uint8_t* pixel) {
  return static_cast<uint8_t>((299u * pixel[0] + 587u * pixel[1] + 114u * pixel[2] + 500u) / 1000u);
}

int PngColorTypeCode(TPngColorType type) {
  switch (type) {
    case TPngColorType::Grey:
      return PNG_COLOR_TYPE_GRAY;
    case TPngColorType::GreyAlpha:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case TPngColorType::Rgb:
      return PNG_COLOR_TYPE_RGB;
    case TPngColorType::Rgba:
      return PNG_COLOR_TYPE_RGBA;
    case TPngColorType::Indexed:
      return PNG_COLOR_TYPE_PALETTE;
  }
  return PNG_COLOR_TYPE_RGB;
}

// The image row in the written form; the image's own row where that is the form already.
const uint8_t* OutputRow(const TPngWriteJob& job, int y) noexcept {
  const TRasterImage& image = *job.Image;
  const uint8_t* source = image.Row(y);
  const int channels = image.Channels();
  const bool alpha = image.HasAlpha();
  if ((job.Type == TPngColorType::Rgb && !alpha) || (job.Type == TPngColorType::Rgba && alpha)) return source;
  uint8_t* out = job.RowBuffer;
  for (int x = 0; x < image.Width(); ++x, source += channels) {
    const uint8_t a = alpha ? source[3] : 255;
    switch (job.Type) {
      case TPngColorType::Grey:
        *out++ = Luma(source);
        break;
      case TPngColorType::GreyAlpha:
        *out++ = Luma(source), *out++ = a;
        break;
      case TPngColorType::Rgb:
        *out++ = source[0], *out++ = source[1], *out++ = source[2];
        break;
      case TPngColorType::Rgba:
        *out++ = source[0], *out++ = source[1], *out++ = source[2], *out++ = a;
        break;
      case TPngColorType::Indexed:
        *out++ = static_cast<uint8_t>(
            std::lower_bound(job.PaletteKeys, job.PaletteKeys + job.PaletteSize, PackRgb(source)) - job.PaletteKeys);
        break;
    }
  }
  return job.RowBuffer;
}

// The smallest colour type that holds the pixels exactly: no alpha when every pixel is
// opaque, grey when every pixel is grey (unless the colour profile is an RGB one), a
// palette for at most 256 opaque colours.
TPngColorType SmallestColorType(const TRasterImage& image, bool greyAllowed) {
  const int channels = image.Channels();
  bool opaque = true, grey = greyAllowed;
  std::vector<uint32_t> colours;  // sorted, up to 257 of them
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* pixel = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, pixel += channels) {
      if (channels == 4 && pixel[3] != 255) opaque = false;
      if (grey && (pixel[0] != pixel[1] || pixel[1] != pixel[2])) grey = false;
      if (colours.size() <= 256) {
        const uint32_t key = PackRgb(pixel);
        const auto at = std::lower_bound(colours.begin(), colours.end(), key);
        if (at == colours.end() || *at != key) colours.insert(at, key);
      }
    }
    if (!opaque && !grey) return TPngColorType::Rgba;
  }
  if (!opaque) return TPngColorType::GreyAlpha;
  if (grey) return TPngColorType::Grey;
  return colours.size() <= 256 ? TPngColorType::Indexed : TPngColorType::Rgb;
}

bool WritePng(png_structp png, png_infop info, const TPngWriteJob& job) {
  if (setjmp(png_jmpbuf(png))) return false;
  const TRasterImage& image = *job.Image;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()), static_cast<png_uint_32>(image.Height()), 8,
               PngColorTypeCode(job.Type), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job.Type == TPngColorType::Indexed) png_set_PLTE(png, info, job.Palette, job.PaletteSize);
  if (job.IccProfile)
    png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, job.IccProfile->data(),
                 static_cast<png_uint_32>(job.IccProfile->size()));
  if (job.Exif)
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(job.Exif->size()), const_cast<png_bytep>(job.Exif->data()));
  png_text xmp{};
  if (job.Xmp) {
    xmp.compression = PNG_ITXT_COMPRESSION_NONE;
    xmp.key = const_cast<png_charp>(XmpKeyword);
    xmp.text = const_cast<png_charp>(job.Xmp->c_str());
    xmp.itxt_length = job.Xmp->size();
    xmp.lang = const_cast<png_charp>("");
    xmp.lang_key = const_cast<png_charp>("");
    png_set_text(png, info, &xmp, 1);
  }
  if (job.Resolution)
    png_set_pHYs(png, info, PerMetre(job.Resolution->X, job.Resolution->Unit),
                 PerMetre(job.Resolution->Y, job.Resolution->Unit),
                 job.Resolution->Unit == TResolutionUnit::None ? PNG_RESOLUTION_UNKNOWN : PNG_RESOLUTION_METER);
  if (job.Small) {
    // libpng's per-row choice among all five filters (none for a palette, where
    // differences of indices mean nothing), and zlib's hardest work.
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   job.Type == TPngColorType::Indexed ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    png_set_compression_level(png, Z_BEST_COMPRESSION);
    png_set_compression_mem_level(png, 9);
  } else {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
  }
  png_write_info(png, info);
  for (int y = 0; y < image.Height(); ++y) png_write_row(png, OutputRow(job, y));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

TGraphicClass TPortableNetworkGraphic::ClassRef() {
  return GraphicClassOf<TPortableNetworkGraphic>("TPortableNetworkGraphic");
}

bool TPortableNetworkGraphic::IsStreamFormat(TStream& stream) {
  const std::vector<uint8_t> start = PeekBytes(stream, 8);
  return start.size() == 8 && png_sig_cmp(start.data(), 0, 8) == 0;
}

TDecodePlan TPortableNetworkGraphic::ReadHeader(TStream& stream) {
  const int64_t start = stream.Position();
  TPngErrorState errors;
  TPngStreamSource source{&stream, nullptr};
  TPngReader reader;
  reader.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, PngError, PngWarning);
  if (!reader.Png) throw Exception("Cannot create the PNG reader");
  reader.Info = png_create_info_struct(reader.Png);
  if (!reader.Info) throw Exception("Cannot create the PNG reader");
  // The chunks first: those libpng would hold too much of fail here, as in the decode.
  const TPngChunkWalk walk = WalkChunks(stream, start);
  stream.SetPosition(start);
  png_set_read_fn(reader.Png, &source, ReadFromStream);
  TPngInfo info;
  if (!ReadPngInfo(reader.Png, reader.Info, &info)) {
    if (source.Failure) std::rethrow_exception(source.Failure);
    ThrowPngError(errors);
  }
  CheckDecodedImageSize(info.Width, info.Height);
  TDecodePlan header;
  header.Width = header.FrameWidth = static_cast<int32_t>(info.Width);
  header.Height = header.FrameHeight = static_cast<int32_t>(info.Height);
  header.Layout = info.Alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8;
  header.BitsPerSample = info.BitDepth;
  header.SamplesPerPixel = info.Channels;
  header.Interlaced = info.Interlaced;
  // An eXIf after the pixels turns the picture all the same (the decode reads it at the
  // end, before the picture is turned).
  TImageMetadata metadata;
  png_uint_32 exifLength = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(reader.Png, reader.Info, &exifLength, &exif) && exif)
    TakeExifBlock(metadata, exif, exifLength);
  else if (!walk.FirstExif.empty())
    TakeExifBlock(metadata, walk.FirstExif.data(), walk.FirstExif.size());
  header.Orientation = SourceOrientation(metadata);
  header.Frames = static_cast<int32_t>(std::min<uint32_t>(walk.Frames, INT32_MAX));
  // As OpenRows decides: rows final one by one, and nothing that turns the picture after them.
  header.StreamsRows = !info.Interlaced && !walk.MetadataAfterPixels;
  const int64_t library = PngLibraryBytes(header.Width, info.BitDepth, info.Channels);
  header.StreamBytes = library + int64_t{header.Width} * ChannelCount(header.Layout);
  header.DecodeBytes = static_cast<int64_t>(header.DecodedBytes()) + library;
  return header;
}

void TPortableNetworkGraphic::Decode(std::span<const uint8_t> data) {
  TPngRows decoder(data);
  TRasterImage image(decoder.Width(), decoder.Height(), decoder.Layout());
  decoder.ReadImage(image);
  FImage = std::move(image);
  EmbeddedMetadata = decoder.Metadata();
}

std::unique_ptr<TRowSource> TPortableNetworkGraphic::OpenRows(std::span<const uint8_t> data) {
  auto decoder = std::make_unique<TPngRows>(data);
  // An interlaced file's rows are complete only after the last pass; metadata behind the
  // pixels would be known only after them, too late to turn the picture upright.
  if (decoder->Interlaced() || MetadataAfterPixels(data)) return nullptr;
  EmbeddedMetadata = decoder->Metadata();
  return decoder;
}

void TPortableNetworkGraphic::AssignSettings(const TGraphic& source) {
  if (const auto* png = dynamic_cast<const TPortableNetworkGraphic*>(&source)) ColorType = png->ColorType;
}

void TPortableNetworkGraphic::Encode(TStream& stream, const TEncodeOptions& options) {
  const TRasterImage& image = FImage;
  if (image.Empty()) throw Exception("Cannot write an empty image as PNG");
  const bool small = options.PngCompression == TPngCompression::Small;
  const TPngColorType type =
      ColorType ? *ColorType
      : small   ? SmallestColorType(image, EmbeddedMetadata.IccProfile.empty())
                : (image.HasAlpha() ? TPngColorType::Rgba : TPngColorType::Rgb);

  std::vector<uint32_t> paletteKeys;
  std::vector<png_color> palette;
  if (type == TPngColorType::Indexed) {
    const int channels = image.Channels();
    for (int y = 0; y < image.Height(); ++y) {
      const uint8_t* pixel = image.Row(y);
      for (int x = 0; x < image.Width(); ++x, pixel += channels) {
        const uint32_t key = PackRgb(pixel);
        const auto at = std::lower_bound(paletteKeys.begin(), paletteKeys.end(), key);
        if (at != paletteKeys.end() && *at == key) continue;
        if (paletteKeys.size() == 256) throw Exception("Too many colors to use indexed PNG color type");
        paletteKeys.insert(at, key);
      }
    }
    for (uint32_t key : paletteKeys)
      palette.push_back(
          {static_cast<png_byte>(key >> 16), static_cast<png_byte>(key >> 8), static_cast<png_byte>(key)});
  }
  const size_t outputChannels = type == TPngColorType::Grey        ? 1
                                : type == TPngColorType::GreyAlpha ? 2
                                : type == TPngColorType::Rgb       ? 3
                                : type == TPngColorType::Rgba      ? 4
                                                                   : 1;
  std::vector<uint8_t> rowBuffer(static_cast<size_t>(image.Width()) * outputChannels);
  TPngSink sink{&stream, {}, nullptr};
  sink.Buffer.reserve(TPngSink::Capacity);

  TPngErrorState errors;
  TPngWriter writer;
  writer.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, PngError, PngWarning);
  if (!writer.Png) throw Exception("Cannot create the PNG writer");
  writer.Info = png_create_info_struct(writer.Png);
  if (!writer.Info) throw Exception("Cannot create the PNG writer");
  png_set_write_fn(writer.Png, &sink, WriteToSink, FlushSink);
  // A profile libpng finds fault with is left out with a warning, not a failed file.
  png_set_benign_errors(writer.Png, 1);

  TImageMetadata& metadata = EmbeddedMetadata;
  const bool greyOutput = type == TPngColorType::Grey || type == TPngColorType::GreyAlpha;
  const bool writeProfile = !metadata.IccProfile.empty() && IsRgbIccProfile(metadata.IccProfile) && !greyOutput &&
                            metadata.AcceptBlock("colour profile", metadata.IccProfile.size());
  if (!metadata.IccProfile.empty() && !writeProfile && !greyOutput && !IsRgbIccProfile(metadata.IccProfile))
    metadata.AddNote("The colour profile is not an RGB profile and was left out");
  const bool writeExif = !metadata.Exif.empty() && metadata.AcceptBlock("EXIF block", metadata.Exif.size());
  const bool writeXmp = !metadata.Xmp.empty() && metadata.AcceptBlock("XMP packet", metadata.Xmp.size());
  const TPngWriteJob job{&image,
                         type,
                         palette.data(),
                         static_cast<int>(palette.size()),
                         paletteKeys.data(),
                         rowBuffer.data(),
                         writeProfile ? &metadata.IccProfile : nullptr,
                         writeExif ? &metadata.Exif : nullptr,
                         writeXmp ? &metadata.Xmp : nullptr,
                         metadata.Resolution ? &*metadata.Resolution : nullptr,
                         small};
  if (!WritePng(writer.Png, writer.Info, job)) {
    if (sink.Failure) std::rethrow_exception(sink.Failure);
    ThrowPngError(errors);
  }
  sink.Flush();
  if (errors.MetadataWarning[0])
    metadata.AddNote(std::string("A metadata chunk was not written to the PNG file: ") + errors.MetadataWarning);
}

namespace {

void AppendChunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data) {
  const auto length = static_cast<uint32_t>(data.size());
  out.insert(out.end(), {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                         static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, static_cast<uInt>(data.size() + 4));
  out.insert(out.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                         static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
}

bool TextKeywordIs(std::span<const uint8_t> data, std::string_view keyword, bool prefix) {
  const auto end = std::find(data.begin(), data.end(), uint8_t{0});
  const std::string_view found(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(end - data.begin()));
  return prefix ? found.substr(0, keyword.size()) == keyword : found == keyword;
}

enum class TChunkUse { Keep, Drop, Other };

// What becomes of a chunk of the source when its metadata is replaced: EXIF, XMP and the
// text chunks that carry EXIF, IPTC or XMP ("Raw profile type ...") are the carrier's,
// and so is the resolution; what the pixels need to be shown as they are stays; the rest
// are "other" blocks (text, time, private chunks).
TChunkUse ChunkUse(const char* type, std::span<const uint8_t> data, const TImageMetadata& metadata) {
  const std::string_view name(type, 4);
  if (name == "eXIf") return TChunkUse::Drop;
  if (name == "pHYs") return metadata.Resolution ? TChunkUse::Keep : TChunkUse::Drop;
  if (name == "tEXt" || name == "zTXt" || name == "iTXt") {
    if (TextKeywordIs(data, XmpKeyword, false) || TextKeywordIs(data, "Raw profile type", true))
      return TChunkUse::Drop;
    return TChunkUse::Other;
  }
  for (const char* kept : {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "cICP",
                           "mDCv", "cLLi", "bKGD", "acTL", "fcTL", "fdAT"})
    if (name == kept) return TChunkUse::Keep;
  return TChunkUse::Other;
}

}  // namespace

std::optional<std::vector<uint8_t>> TPortableNetworkGraphic::WithMetadataBlocks(std::span<const uint8_t> data,
                                                                                TImageMetadata& metadata,
                                                                                bool keepOtherBlocks) {
  static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data.size() < sizeof signature || std::memcmp(data.data(), signature, sizeof signature) != 0)
    return std::nullopt;
  const bool writeExif = !metadata.Exif.empty() && metadata.AcceptBlock("EXIF block", metadata.Exif.size());
  const bool writeXmp = !metadata.Xmp.empty() && metadata.AcceptBlock("XMP packet", metadata.Xmp.size());
  std::vector<uint8_t> out(data.begin(), data.begin() + sizeof signature);
  out.reserve(data.size());
  bool inserted = false;
  for (size_t at = sizeof signature;;) {
    if (data.size() - at < 12) return std::nullopt;  // no IEND: not ours to walk
    const uint32_t length = BigEndian32(data.data() + at);
    if (length > data.size() - at - 12) return std::nullopt;
    const char* type = reinterpret_cast<const char*>(data.data() + at + 4);
    const std::span<const uint8_t> chunkData = data.subspan(at + 8, length);
    const bool imageData = std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0;
    // EXIF and XMP before the image data, as the encoder writes them.
    if (!inserted && imageData) {
      if (writeExif) AppendChunk(out, "eXIf", metadata.Exif);
      if (writeXmp) {
        std::vector<uint8_t> text(XmpKeyword, XmpKeyword + sizeof XmpKeyword);  // with its zero byte
        text.insert(text.end(), {0, 0, 0, 0});  // uncompressed, no language, no translated keyword
        text.insert(text.end(), metadata.Xmp.begin(), metadata.Xmp.end());
        AppendChunk(out, "iTXt", text);
      }
      inserted = true;
    }
    const TChunkUse use = ChunkUse(type, chunkData, metadata);
    if (use == TChunkUse::Keep || (use == TChunkUse::Other && keepOtherBlocks))
      out.insert(out.end(), data.begin() + at, data.begin() + at + 12 + length);
    at += size_t{length} + 12;
    if (std::memcmp(type, "IEND", 4) == 0) break;  // whatever follows it is not copied
  }
  return out;
}

}  // namespace vantrel
