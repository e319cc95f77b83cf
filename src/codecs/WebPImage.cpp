#include "codecs/WebPImage.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <memory>

#include "codecs/MetadataBlocks.h"
#include "codecs/WebPAnimation.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace vantrel {

namespace {

// Called with failures only, so VP8_STATUS_OK has no case of its own. From ReadHeader, the "ends
// early" text appears only once the stream has run out, because until then that status means "read
// more".
const char* DecodeStatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "WebP image needs more memory than is available";
    case VP8_STATUS_INVALID_PARAM:
      return "WebP decoder was given an invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "WebP data is corrupt";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "WebP file uses a feature that is not supported";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "WebP data ends early (truncated file)";
    default:
      return "WebP image cannot be decoded";
  }
}

// The code comes from the picture's error_code, which libwebp fills in during import as well as
// during encoding, so both steps of Encode share these texts.
const char* EncodeErrorText(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "WebP encoder ran out of memory";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "WebP encoder's partition overflowed: try a lower quality";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "WebP file would be larger than 4 GiB";
    default:
      return "WebP image cannot be encoded";
  }
}

// These deleters let std::unique_ptr release libwebp's handles on every way out, including the
// throws between creation and the end of a function.
struct TAnimDecoderFree {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

struct TDemuxFree {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

struct TMuxFree {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// Frees the pixel planes the picture holds, not the WebPPicture itself, which is a local variable
// in Encode.
struct TPictureFree {
  void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};

// Expects four bytes per pixel with alpha last: the pointer starts at byte 3 and steps by 4. The
// first value other than 255 settles the answer; an image without pixels counts as opaque.
bool AllOpaque(const TRasterImage& image) {
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* pixel = image.Row(y) + 3;
    for (int x = 0; x < image.Width(); ++x, pixel += 4)
      if (*pixel != 255) return false;
  }
  return true;
}

// The colour bytes of an Rgba8 image.
TRasterImage WithoutAlpha(const TRasterImage& rgba) {
  TRasterImage rgb(rgba.Width(), rgba.Height(), TPixelLayout::Rgb8);
  for (int y = 0; y < rgba.Height(); ++y) {
    const uint8_t* from = rgba.Row(y);
    uint8_t* to = rgb.Row(y);
    // The source advances 4 bytes and the target 3, so pixel 2 is copied from offset 8 to offset 6
    // of its row.
    for (int x = 0; x < rgba.Width(); ++x, from += 4, to += 3) std::memcpy(to, from, 3);
  }
  return rgb;
}

// The first frame of an animation, composed on the canvas as libwebp's animation
// decoder does (an uncovered canvas is transparent).
TRasterImage DecodeFirstFrame(std::span<const uint8_t> data) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) throw Exception("WebP animation decoder cannot be set up");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData input{data.data(), data.size()};
  const std::unique_ptr<WebPAnimDecoder, TAnimDecoderFree> decoder(WebPAnimDecoderNew(&input, &options));
  if (!decoder) {
    // The decoder allocates its canvases as it starts: a file the demuxer reads failed there.
    const std::unique_ptr<WebPDemuxer, TDemuxFree> demuxer(WebPDemux(&input));
    if (demuxer)
      throw std::bad_alloc();
    throw Exception("WebP animation is corrupt or truncated");
  }
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) throw Exception("WebP animation is corrupt or truncated");
  CheckDecodedImageSize(info.canvas_width, info.canvas_height);
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (info.frame_count == 0 || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
    throw Exception("WebP animation's first frame cannot be decoded");
  TRasterImage image(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), TPixelLayout::Rgba8);
  std::memcpy(image.Data(), canvas, image.ByteSize());
  return AllOpaque(image) ? WithoutAlpha(image) : std::move(image);
}

// The ICCP, EXIF and XMP chunks of a file that passed the decoder.
void ReadMetadataChunks(std::span<const uint8_t> data, TImageMetadata& metadata) {
  const WebPData input{data.data(), data.size()};
  const std::unique_ptr<WebPDemuxer, TDemuxFree> demuxer(WebPDemux(&input));
  // Metadata is optional: if the container cannot be parsed, the fields stay as they were and the
  // picture is still usable.
  if (!demuxer) return;
  const uint32_t flags = WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS);
  // Takes the first chunk of a kind, and only if the VP8X flags announce it. The bytes point into
  // the input data, so each callback has to copy what it wants to keep.
  auto chunk = [&](const char* fourcc, uint32_t flag, auto&& take) {
    if (!(flags & flag)) return;
    WebPChunkIterator iterator;
    if (!WebPDemuxGetChunk(demuxer.get(), fourcc, 1, &iterator)) return;
    take(iterator.chunk.bytes, iterator.chunk.size);
    WebPDemuxReleaseChunkIterator(&iterator);
  };
  chunk("ICCP", ICCP_FLAG, [&](const uint8_t* bytes, size_t size) {
    if (metadata.AcceptBlock("colour profile", size)) metadata.IccProfile.assign(bytes, bytes + size);
  });
  chunk("EXIF", EXIF_FLAG, [&](const uint8_t* bytes, size_t size) { TakeExifBlock(metadata, bytes, size); });
  chunk("XMP ", XMP_FLAG, [&](const uint8_t* bytes, size_t size) {
    if (metadata.AcceptBlock("XMP packet", size)) metadata.Xmp.assign(reinterpret_cast<const char*>(bytes), size);
  });
}

// The encoded picture with the metadata chunks that WebP holds (colour profile, EXIF,
// XMP), through libwebp's muxer, which writes the VP8X header they need.
std::vector<uint8_t> WithMetadataChunks(std::vector<uint8_t> bitstream, TImageMetadata& metadata) {
  // AcceptBlock comes last in each condition, so it is asked only about blocks that are present
  // and, for a profile, that describe RGB.
  const bool icc = !metadata.IccProfile.empty() && IsRgbIccProfile(metadata.IccProfile) &&
                   metadata.AcceptBlock("colour profile", metadata.IccProfile.size());
  const bool exif = !metadata.Exif.empty() && metadata.AcceptBlock("EXIF block", metadata.Exif.size());
  const bool xmp = !metadata.Xmp.empty() && metadata.AcceptBlock("XMP packet", metadata.Xmp.size());
  if (!metadata.IccProfile.empty() && !IsRgbIccProfile(metadata.IccProfile))
    metadata.AddNote("The colour profile does not describe RGB pictures and was not written to the WebP file");
  // With nothing to add, the encoder's output is returned as it is and the muxer is never
  // involved.
  if (!icc && !exif && !xmp) return bitstream;
  const WebPData image{bitstream.data(), bitstream.size()};
  // The 0 means that the muxer refers to the bitstream instead of copying it. The vector must
  // therefore stay alive and unchanged until the file is assembled.
  const std::unique_ptr<WebPMux, TMuxFree> mux(WebPMuxCreate(&image, 0));
  if (!mux) throw Exception("WebP metadata cannot be written: the encoded picture was not accepted");
  // Chunks are not copied either, so the metadata buffers must not change before WebPMuxAssemble.
  // A refused chunk costs only a note; the picture and the other chunks are still written.
  auto set = [&](const char* fourcc, const void* bytes, size_t size, const char* what) {
    const WebPData chunk{static_cast<const uint8_t*>(bytes), size};
    if (WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0) != WEBP_MUX_OK)
      metadata.AddNote(Format("The %s was not accepted by the WebP writer and was left out", what));
  };
  if (icc) set("ICCP", metadata.IccProfile.data(), metadata.IccProfile.size(), "colour profile");
  if (exif) set("EXIF", metadata.Exif.data(), metadata.Exif.size(), "EXIF block");
  if (xmp) set("XMP ", metadata.Xmp.data(), metadata.Xmp.size(), "XMP packet");
  WebPData assembled{nullptr, 0};
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
    throw Exception("WebP metadata cannot be written: the file could not be put together");
  // The assembled memory is libwebp's own: it is copied into a vector and then handed back through
  // WebPDataClear.
  std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return bytes;
}

// The encoder's output, gathered in memory. An allocation that fails must not unwind
// through libwebp's C frames: it is kept and raised once WebPEncode has returned.
struct TWebPOutput {
  std::vector<uint8_t> Bytes;
  std::exception_ptr Failure;
};

int WriteToVector(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* output = static_cast<TWebPOutput*>(picture->custom_ptr);
  try {
    output->Bytes.insert(output->Bytes.end(), data, data + size);
    return 1;
  } catch (...) {
    output->Failure = std::current_exception();
    return 0;  // libwebp stops with VP8_ENC_ERROR_BAD_WRITE
  }
}

}  // namespace

TGraphicClass TWebPImage::ClassRef() {
  return GraphicClassOf<TWebPImage>("TWebPImage");
}

namespace {

uint32_t LittleEndian24(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}
uint32_t LittleEndian32(const uint8_t* p) {
  return LittleEndian24(p) | uint32_t{p[3]} << 24;
}

// The chunks of a RIFF WebP file in a stream, walked by their sizes from the first chunk
// after the file header (seeking over the image data, never reading it).
struct TWebPChunkWalk {
  std::vector<uint8_t> Exif;  // the first EXIF chunk's data
  int32_t Frames = 0;         // ANMF chunks
  // The first frame of an animation: its size and whether it is lossless (VP8L), which
  // its decoder holds whole.
  int64_t FirstFrameWidth = 0, FirstFrameHeight = 0;
  bool FirstFrameLossless = false;
};

TWebPChunkWalk WalkChunks(TStream& stream, int64_t start, bool wantExif) {
  TWebPChunkWalk walk;
  const int64_t end = stream.Size();
  for (int64_t at = start + 12; at + 8 <= end;) {
    stream.SetPosition(at);
    uint8_t head[8];
    if (stream.Read(head, 8) != 8) break;
    const int64_t size = LittleEndian32(head + 4);
    if (size > end - at - 8) break;
    if (std::memcmp(head, "ANMF", 4) == 0) {
      if (walk.Frames == 0 && size >= 24) {
        // The frame's header, then its first data chunk (ALPH or the bitstream).
        uint8_t frame[24];
        if (stream.Read(frame, 24) == 24) {
          walk.FirstFrameWidth = int64_t{LittleEndian24(frame + 6)} + 1;
          walk.FirstFrameHeight = int64_t{LittleEndian24(frame + 9)} + 1;
          walk.FirstFrameLossless = std::memcmp(frame + 16, "VP8L", 4) == 0;
        }
      }
      if (walk.Frames < INT32_MAX) ++walk.Frames;
    } else if (wantExif && walk.Exif.empty() && std::memcmp(head, "EXIF", 4) == 0 && size > 0 &&
               static_cast<uint64_t>(size) <= MaxMetadataBlockSize) {
      walk.Exif.resize(static_cast<size_t>(size));
      if (stream.Read(walk.Exif.data(), walk.Exif.size()) != walk.Exif.size()) walk.Exif.clear();
    }
    at += 8 + size + (size & 1);  // chunks are padded to an even size
  }
  return walk;
}

// What libwebp holds beside the output while it decodes a still picture: a lossless one
// its whole picture in 32-bit pixels and a cache of rows; a lossy one a few macroblock rows
// of YUV, and with alpha the alpha plane and, when that is coded losslessly, its own plane
// of indices.
int64_t StillDecoderBytes(int64_t width, int64_t height, bool lossless, bool alpha) {
  if (lossless) return (width * height + width * 32) * 4 + (1 << 20);
  int64_t bytes = width * 16 * 3 * 4 + (1 << 20);
  if (alpha) bytes += width * height * 2;
  return bytes;
}

}  // namespace

TDecodePlan TWebPImage::ReadHeader(TStream& stream) {
  const int64_t fileStart = stream.Position();
  // The header chunks come first, but a colour profile may stand before the image's own
  // header: read more until libwebp has what it needs.
  std::vector<uint8_t> start;
  WebPBitstreamFeatures features;
  for (size_t wanted = 4096;; wanted *= 4) {
    const size_t had = start.size();
    start.resize(wanted);
    start.resize(had + stream.Read(start.data() + had, wanted - had));
    const VP8StatusCode status = WebPGetFeatures(start.data(), start.size(), &features);
    if (status == VP8_STATUS_OK) break;
    if (status != VP8_STATUS_NOT_ENOUGH_DATA || start.size() < wanted) throw Exception(DecodeStatusText(status));
  }
  CheckDecodedImageSize(features.width, features.height);
  TDecodePlan header;
  // The EXIF chunk, whose orientation turns the picture, comes after the image data, and an
  // animation's frames are spread over the file: the chunks are walked for them.
  const bool extended = start.size() >= 21 && std::memcmp(start.data() + 12, "VP8X", 4) == 0;
  const bool exifFlag = extended && (start[20] & EXIF_FLAG);
  TWebPChunkWalk walk;
  if (extended) walk = WalkChunks(stream, fileStart, exifFlag);
  if (!walk.Exif.empty()) {
    TImageMetadata metadata;
    TakeExifBlock(metadata, walk.Exif.data(), walk.Exif.size());
    header.Orientation = SourceOrientation(metadata);
  }
  header.Width = header.FrameWidth = features.width;
  header.Height = header.FrameHeight = features.height;
  // An animation's canvas may show through where the first frame does not cover it.
  const bool alpha = features.has_alpha || features.has_animation;
  header.Layout = alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8;
  header.BitsPerSample = 8;
  header.SamplesPerPixel = alpha ? 4 : 3;
  header.Frames = std::max(walk.Frames, 1);
  const int64_t width = features.width, height = features.height;
  if (features.has_animation) {
    // libwebp's animation decoder keeps the canvas and the canvas before the frame (32-bit
    // pixels each) and decodes the frame into it; the picture is copied out of the canvas,
    // and once more without alpha when it is opaque.
    const int64_t canvas = width * height * 4;
    header.DecodeBytes = canvas * 3 + width * height * 3 +
                         StillDecoderBytes(walk.FirstFrameWidth, walk.FirstFrameHeight, walk.FirstFrameLossless, true);
  } else {
    header.DecodeBytes = static_cast<int64_t>(header.DecodedBytes()) +
                         StillDecoderBytes(width, height, features.format == 2, features.has_alpha != 0);
  }
  return header;
}

bool TWebPImage::IsStreamFormat(TStream& stream) {
  const std::vector<uint8_t> start = PeekBytes(stream, 12);
  // The length test goes first because the comparisons read up to byte 11; a shorter stream is
  // simply not WebP. Bytes 4 to 7 are not examined.
  return start.size() == 12 && std::memcmp(start.data(), "RIFF", 4) == 0 &&
         std::memcmp(start.data() + 8, "WEBP", 4) == 0;
}

void TWebPImage::Decode(std::span<const uint8_t> data) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw Exception("WebP decoder cannot be set up");
  // The header alone: the size is checked before anything is allocated or decoded.
  const VP8StatusCode headerStatus = WebPGetFeatures(data.data(), data.size(), &config.input);
  if (headerStatus != VP8_STATUS_OK) throw Exception(DecodeStatusText(headerStatus));
  CheckDecodedImageSize(config.input.width, config.input.height);
  // WebPDecode handles stills only, so animations have to branch off before the output buffer is
  // set up.
  if (config.input.has_animation) {
    FImage = DecodeFirstFrame(data);
    ReadMetadataChunks(data, EmbeddedMetadata);
    return;
  }

  const bool alpha = config.input.has_alpha != 0;
  TRasterImage image(config.input.width, config.input.height, alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8);
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  // External memory makes libwebp write into the raster itself, using its stride and size as
  // limits, so no second copy of the pixels is needed.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.Data();
  config.output.u.RGBA.stride = static_cast<int>(image.RowBytes());
  config.output.u.RGBA.size = image.ByteSize();
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  // Runs before the status is examined so that a failed decode is released too. The raster's
  // memory is external and is not freed by it.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) throw Exception(DecodeStatusText(status));
  // Assigned only after success: a decode that throws leaves the previous FImage in place.
  FImage = std::move(image);
  ReadMetadataChunks(data, EmbeddedMetadata);
}

std::unique_ptr<TFrameReader> TWebPImage::OpenFrames(std::span<const uint8_t> data) const {
  return OpenWebPFrames(data);
}

std::unique_ptr<TFrameWriter> TWebPImage::StartAnimation(TStream& stream, int width, int height, int loopCount,
                                                         const TEncodeOptions& options) {
  return StartWebPAnimation(width, height, loopCount, options.Quality.value_or(CompressionQuality), options.Lossless,
                            [this, &stream](std::vector<uint8_t> bytes) {
                              bytes = WithMetadataChunks(std::move(bytes), EmbeddedMetadata);
                              stream.Write(bytes.data(), bytes.size());
                            });
}

void TWebPImage::Encode(TStream& stream, const TEncodeOptions& options) {
  const TRasterImage& image = FImage;
  if (image.Empty()) throw Exception("Cannot write an empty image as WebP");
  if (image.Width() > WEBP_MAX_DIMENSION || image.Height() > WEBP_MAX_DIMENSION)
    throw Exception(Format("WebP images are at most %d pixels wide and high; this one is %dx%d", WEBP_MAX_DIMENSION,
                           image.Width(), image.Height()));
  WebPConfig config;
  if (!WebPConfigInit(&config)) throw Exception("WebP encoder cannot be set up");
  config.quality = static_cast<float>(std::clamp(options.Quality.value_or(CompressionQuality), 1, 100));
  config.lossless = options.Lossless ? 1 : 0;
  if (options.Lossless) {
    // Quality is the effort of a lossless coder; the pixels are exact whatever it is.
    config.quality = 75;
    config.method = 4;
    // The colour under fully transparent pixels is kept too, as it was given.
    config.exact = 1;
  }

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) throw Exception("WebP encoder cannot be set up");
  const std::unique_ptr<WebPPicture, TPictureFree> owner(&picture);
  // Lossy coding works on YUV: converted once, straight from the rows; lossless on ARGB.
  picture.use_argb = options.Lossless ? 1 : 0;
  picture.width = image.Width();
  picture.height = image.Height();
  const int stride = static_cast<int>(image.RowBytes());
  const int imported = image.HasAlpha() ? WebPPictureImportRGBA(&picture, image.Data(), stride)
                                        : WebPPictureImportRGB(&picture, image.Data(), stride);
  if (!imported) throw Exception(EncodeErrorText(picture.error_code));

  TWebPOutput output;
  picture.writer = WriteToVector;
  picture.custom_ptr = &output;
  const bool encoded = WebPEncode(&config, &picture);
  if (output.Failure) std::rethrow_exception(output.Failure);
  if (!encoded) throw Exception(EncodeErrorText(picture.error_code));
  std::vector<uint8_t> bytes = WithMetadataChunks(std::move(output.Bytes), EmbeddedMetadata);
  stream.Write(bytes.data(), bytes.size());
}

std::optional<std::vector<uint8_t>> TWebPImage::WithMetadataBlocks(std::span<const uint8_t> data,
                                                                   TImageMetadata& metadata, bool) {
  // Only a file that is its RIFF container and nothing more: the muxer would read bytes after
  // the container's end as chunks of the picture.
  if (data.size() < 12 ||
      static_cast<size_t>(data[4] | (data[5] << 8) | (data[6] << 16) | (uint32_t{data[7]} << 24)) + 8 != data.size())
    return std::nullopt;
  const WebPData file{data.data(), data.size()};
  const std::unique_ptr<WebPMux, TMuxFree> mux(WebPMuxCreate(&file, 0));
  if (!mux) return std::nullopt;
  for (const char* fourcc : {"EXIF", "XMP "}) {
    const WebPMuxError deleted = WebPMuxDeleteChunk(mux.get(), fourcc);
    if (deleted != WEBP_MUX_OK && deleted != WEBP_MUX_NOT_FOUND) return std::nullopt;
  }
  const auto set = [&](const char* fourcc, const void* bytes, size_t size, const char* what) {
    const WebPData chunk{static_cast<const uint8_t*>(bytes), size};
    if (WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0) != WEBP_MUX_OK)
      metadata.AddNote(Format("The %s was not accepted by the WebP writer and was left out", what));
  };
  if (!metadata.Exif.empty() && metadata.AcceptBlock("EXIF block", metadata.Exif.size()))
    set("EXIF", metadata.Exif.data(), metadata.Exif.size(), "EXIF block");
  if (!metadata.Xmp.empty() && metadata.AcceptBlock("XMP packet", metadata.Xmp.size()))
    set("XMP ", metadata.Xmp.data(), metadata.Xmp.size(), "XMP packet");
  WebPData assembled{nullptr, 0};
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) return std::nullopt;
  std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  // The muxer writes the container anew (its flags from the chunks it kept): where the picture it
  // describes is not the one the file held (an alpha flag without alpha data, say), the file
  // is encoded instead.
  WebPBitstreamFeatures before{}, after{};
  if (WebPGetFeatures(data.data(), data.size(), &before) != VP8_STATUS_OK ||
      WebPGetFeatures(bytes.data(), bytes.size(), &after) != VP8_STATUS_OK || before.width != after.width ||
      before.height != after.height || before.has_alpha != after.has_alpha ||
      before.has_animation != after.has_animation || before.format != after.format)
    return std::nullopt;
  return bytes;
}

}  // namespace vantrel
