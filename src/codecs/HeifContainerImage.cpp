#include "codecs/HeifContainerImage.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/CodedFrameSize.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace vantrel {

namespace {

// libheif is set up once for the process (its plugins, its colour conversions) and
// kept until the end: its reference-counted init and deinit must not be mixed with
// running without them.
void InitHeif() {
  // Initialisation of a local static runs once even when several threads arrive together, so
  // graphics on different threads may all come through here.
  static const bool ready = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)ready;
}

// Each libheif object has its own release function, so plain delete would be wrong. unique_ptr
// skips the deleter for a null pointer, so a failed allocation needs no special case.
struct TContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct THandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct TImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct TEncoderRelease {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct TDecodingOptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct TEncodingOptionsFree {
  void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};

using TContext = std::unique_ptr<heif_context, TContextFree>;

// Every context is made here, which guarantees that heif_init has run before libheif is used.
TContext NewContext() {
  InitHeif();
  TContext context(heif_context_alloc());
  if (!context) throw std::bad_alloc();
  return context;
}

// Turns a libheif error into an exception and does nothing on success. The last two arguments
// complete the sentence: "AVIF" and "read" give "AVIF image cannot be read: " and libheif's
// message.
void Check(const heif_error& error, const char* formatName, const char* doing) {
  if (error.code == heif_error_Ok) return;
  throw Exception(Format("%s image cannot be %s: %s", formatName, doing,
                         error.message && error.message[0] ? error.message : "unknown error"));
}

// The caller must have four bytes at p. The bytes 00 00 00 1C give 28; widening to uint32_t first
// keeps a top byte of 128 or more from being shifted into the sign bit of an int.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// True when leaving out the alpha channel would lose nothing. The scan stops at the first alpha
// byte, the fourth of its pixel, that is not 255, so only an opaque picture is read to its end.
bool IsOpaque(const TRasterImage& image) {
  if (!image.HasAlpha()) return true;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* alpha = image.Row(y) + 3;
    for (int x = 0; x < image.Width(); ++x, alpha += 4)
      if (*alpha != 255) return false;
  }
  return true;
}

// The encoded file goes out through libheif's writer callback; a stream failure is
// kept and raised once libheif has returned.
struct TStreamSink {
  TStream* Stream;
  std::exception_ptr Failure;
};

// The error returned after a failure tells libheif that the write failed. Encode looks at Failure
// before it looks at libheif's result, so the caller gets the stream's own exception.
heif_error WriteToStream(heif_context*, const void* data, size_t size, void* userData) {
  auto* sink = static_cast<TStreamSink*>(userData);
  try {
    sink->Stream->Write(data, size);
  } catch (...) {
    sink->Failure = std::current_exception();
    return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "output could not be written"};
  }
  return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// libheif reads a file for its header through these, which take from a stream only the
// boxes it asks for; a stream failure is kept and raised once libheif has returned.
struct TStreamReader {
  TStream* Stream;
  int64_t Start;  // where the file starts in the stream
  int64_t Size;   // of the file, from Start
  std::exception_ptr Failure;
};

// libheif counts positions from the start of the file, which need not be the start of the stream:
// with Start at 1000, a stream position of 1024 is reported as 24.
int64_t ReaderPosition(void* userData) {
  auto* reader = static_cast<TStreamReader*>(userData);
  try {
    return reader->Stream->Position() - reader->Start;
  } catch (...) {
    reader->Failure = std::current_exception();
    // There is no error value to return here, so the 0 is only a filler; the stored Failure is
    // what makes the header read fail.
    return 0;
  }
}

int ReaderRead(void* data, size_t size, void* userData) {
  auto* reader = static_cast<TStreamReader*>(userData);
  if (size == 0) return 0;  // libheif asks for empty boxes' contents, with no buffer
  try {
    // A short read counts as an error (nonzero), since libheif expects the whole block it asked
    // for.
    return reader->Stream->Read(data, size) == size ? 0 : 1;
  } catch (...) {
    reader->Failure = std::current_exception();
    return 1;
  }
}

int ReaderSeek(int64_t position, void* userData) {
  auto* reader = static_cast<TStreamReader*>(userData);
  try {
    // The reverse of ReaderPosition: the file's offset becomes a stream position again.
    reader->Stream->SetPosition(reader->Start + position);
    return 0;
  } catch (...) {
    reader->Failure = std::current_exception();
    return 1;
  }
}

// The whole file is already present, so there is nothing to wait for and the answer depends on
// Size alone: with a Size of 5000, a request for 5000 is reached and one for 5001 is beyond the
// end.
heif_reader_grow_status ReaderWaitForSize(int64_t size, void* userData) {
  return size > static_cast<TStreamReader*>(userData)->Size ? heif_reader_grow_status_size_beyond_eof
                                                            : heif_reader_grow_status_size_reached;
}

using THandle = std::unique_ptr<heif_image_handle, THandleRelease>;

// Gives the main picture's handle once its sizes have passed the checks. ReadContainerHeader and
// Decode both rely on it to refuse a picture before any pixel is decoded.
THandle PrimaryImage(heif_context* context, const char* formatName) {
  heif_image_handle* handle = nullptr;
  Check(heif_context_get_primary_image_handle(context, &handle), formatName, "read");
  // Ownership is taken before the checks, so the handle is released when one of them throws.
  THandle owner(handle);
  // Both the stored size and the size after rotation and crop, before anything is decoded.
  CheckDecodedImageSize(heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle));
  CheckDecodedImageSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
  if (heif_image_handle_get_width(handle) <= 0 || heif_image_handle_get_height(handle) <= 0)
    throw Exception(Format("%s image has no size", formatName));
  return owner;
}

// A picture codes frames up to the size its own header gives (an AV1 sequence header, an
// HEVC sequence parameter set), and the decoder allocates by that. Encoders pad the coded
// size to whole coding blocks (x265 codes a 24 x 16 picture as 64 x 64 and crops it): one
// larger than the image's declared (ispe) size by more than such padding fails here, before
// it is decoded. The size counted for the decode: the larger of the two.
int64_t CheckCodedSize(const std::optional<TCodedFrameSize>& coded, const heif_image_handle* handle,
                       const char* formatName) {
  const int64_t width = heif_image_handle_get_ispe_width(handle), height = heif_image_handle_get_ispe_height(handle);
  const auto padded = [](int64_t side) { return (side + 127) / 128 * 128; };
  if (coded && (coded->Width > padded(width) || coded->Height > padded(height)))
    throw Exception(Format("%s image codes frames of up to %lldx%lld pixels where its header declares %lldx%lld",
                           formatName, static_cast<long long>(coded->Width), static_cast<long long>(coded->Height),
                           static_cast<long long>(width), static_cast<long long>(height)));
  return std::max(width * height, coded ? coded->Width * coded->Height : 0);
}

// The Exif and XMP items that describe the image, and its ICC profile.
void ReadMetadata(const heif_image_handle* handle, TImageMetadata& metadata) {
  // The null filter asks for metadata blocks of every type; the loop picks out the two kinds it
  // can use.
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
  // A negative count would become a huge size_t, hence the lower bound of 0.
  std::vector<heif_item_id> ids(static_cast<size_t>(std::max(count, 0)));
  if (count > 0) heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
  for (const heif_item_id id : ids) {
    const std::string type = heif_image_handle_get_metadata_type(handle, id);
    const std::string contentType = heif_image_handle_get_metadata_content_type(handle, id);
    const bool exif = type == "Exif";
    const bool xmp = type == "mime" && contentType == "application/rdf+xml";
    if (!exif && !xmp) continue;
    // A block that was refused or could not be read leaves its field empty, so a later one of the
    // same kind can still be taken.
    if ((exif && !metadata.Exif.empty()) || (xmp && !metadata.Xmp.empty())) continue;  // the first of each
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (!metadata.AcceptBlock(exif ? "EXIF block" : "XMP packet", size)) continue;
    std::vector<uint8_t> block(size);
    // Unreadable metadata costs only a note, because the picture itself can still be used.
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) {
      metadata.AddNote(exif ? "The EXIF block could not be read and was ignored"
                            : "The XMP packet could not be read and was ignored");
      continue;
    }
    if (xmp) {
      metadata.Xmp.assign(block.begin(), block.end());
      continue;
    }
    // An Exif item starts with the offset of the TIFF header from the end of that field.
    const uint32_t offset = block.size() >= 4 ? BigEndian32(block.data()) : 0;
    // The length is tested first, so that size - 4 cannot wrap around. A block of 100 bytes with
    // an offset of 6 has its TIFF header at byte 10 and passes 90 bytes on.
    if (block.size() < 4 || offset > block.size() - 4) {
      metadata.AddNote("The EXIF block is not valid and was ignored");
      continue;
    }
    TakeExifBlock(metadata, block.data() + 4 + offset, block.size() - 4 - offset);
  }
  const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
  // Both types hold raw ICC data. An nclx description is not an ICC profile and leaves IccProfile
  // as it is.
  if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size > 0 && metadata.AcceptBlock("colour profile", size)) {
      std::vector<uint8_t> bytes(size);
      if (heif_image_handle_get_raw_color_profile(handle, bytes.data()).code == heif_error_Ok)
        metadata.IccProfile = std::move(bytes);
      else
        metadata.AddNote("The colour profile could not be read and was ignored");
    }
  }
  metadata.Orientation = 1;  // libheif applies the file's rotation and mirroring
}

}  // namespace

TDecodePlan THeifContainerImage::ReadContainerHeader(TStream& stream, const char* formatName) {
  const TContext context = NewContext();
  const int64_t start = stream.Position();
  TStreamReader source{&stream, start, stream.Size() - start, nullptr};
  const heif_reader reader{1, ReaderPosition, ReaderRead, ReaderSeek, ReaderWaitForSize};
  const heif_error read = heif_context_read_from_reader(context.get(), &reader, &source, nullptr);
  if (source.Failure) std::rethrow_exception(source.Failure);
  Check(read, formatName, "read");
  const THandle handle = PrimaryImage(context.get(), formatName);
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  TDecodePlan header;
  header.Width = header.FrameWidth = heif_image_handle_get_width(handle.get());
  header.Height = header.FrameHeight = heif_image_handle_get_height(handle.get());
  header.Layout = alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8;
  const int lumaBits = std::max(heif_image_handle_get_luma_bits_per_pixel(handle.get()), 1);
  header.BitsPerSample = lumaBits;
  header.SamplesPerPixel = alpha ? 4 : 3;
  header.Frames = std::max(heif_context_get_number_of_top_level_images(context.get()), 1);
  // What the decode holds at its peak: the coded size's planes as the decoder gives them
  // (up to 4:4:4, two bytes a sample beyond 8 bits) and the decoder's own picture of them,
  // the alpha plane, libheif's interleaved 8-bit conversion and our copy of it. A grid's
  // tiles are pasted into planes of the whole picture.
  int64_t stored = std::max(int64_t{header.Width} * header.Height,
                            int64_t{heif_image_handle_get_ispe_width(handle.get())} *
                                heif_image_handle_get_ispe_height(handle.get()));
  stream.SetPosition(start);
  const TCodedFormat coded = std::strcmp(formatName, "AVIF") == 0 ? TCodedFormat::Av1 : TCodedFormat::Hevc;
  stored = std::max(stored, CheckCodedSize(LargestCodedFrame(stream, coded), handle.get(), formatName));
  const int64_t sampleBytes = lumaBits > 8 ? 2 : 1;
  const int64_t planes = stored * sampleBytes * 3;
  const int64_t picture = static_cast<int64_t>(header.DecodedBytes());
  // dav1d keeps more pictures of its own than libde265 does (measured: about one more set).
  const int64_t decoderPlanes = std::strcmp(formatName, "AVIF") == 0 ? 3 : 2;
  header.DecodeBytes = planes * decoderPlanes + (alpha ? stored * sampleBytes : 0) + picture * 2;
  return header;
}

bool THeifContainerImage::StartsWithBrand(TStream& stream, std::initializer_list<const char*> brands) {
  // An "ftyp" box of a few dozen brands at most; a larger size field is read as far as there is data.
  const std::vector<uint8_t> start = PeekBytes(stream, 256);
  // 16 bytes cover the box's size and type, the major brand and the minor version. PeekBytes puts
  // the position back, so the check leaves the stream where it was.
  if (start.size() < 16 || std::memcmp(start.data() + 4, "ftyp", 4) != 0) return false;
  const size_t boxSize = std::min<size_t>(BigEndian32(start.data()), start.size());
  if (boxSize < 16) return false;
  auto named = [&](const uint8_t* brand) {
    // Exactly four bytes are compared, so each wanted brand must have at least four characters.
    return std::any_of(brands.begin(), brands.end(),
                       [brand](const char* wanted) { return std::memcmp(brand, wanted, 4) == 0; });
  };
  if (named(start.data() + 8)) return true;  // the major brand; the minor version follows it
  // The compatible brands follow in steps of four: a box of 28 bytes has them at 16, 20 and 24. An
  // incomplete brand at the end is not looked at.
  for (size_t at = 16; at + 4 <= boxSize; at += 4)
    if (named(start.data() + at)) return true;
  return false;
}

void THeifContainerImage::Decode(std::span<const uint8_t> data) {
  // libheif's own limits stay as they are: they refuse the tiles of a grid larger than the
  // grid declares, before any is decoded.
  const TContext context = NewContext();
  Check(heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr), FFormatName,
        "read");
  const THandle handle = PrimaryImage(context.get(), FFormatName);
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());

  CheckCodedSize(LargestCodedFrame(data, FCoding == THeifCoding::Av1 ? TCodedFormat::Av1 : TCodedFormat::Hevc),
                 handle.get(), FFormatName);

  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const std::unique_ptr<heif_decoding_options, TDecodingOptionsFree> options(heif_decoding_options_alloc());
  if (!options) throw std::bad_alloc();
  options->ignore_transformations = 0;  // rotation and mirroring have no stored-pixels form to keep
  options->convert_hdr_to_8bit = 1;
  heif_image* rawImage = nullptr;
  Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()),
        FFormatName, "decoded");
  const std::unique_ptr<heif_image, TImageRelease> decoded(rawImage);

  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
  const int decodedWidth = heif_image_get_width(decoded.get(), heif_channel_interleaved);
  const int decodedHeight = heif_image_get_height(decoded.get(), heif_channel_interleaved);
  // The plan (and the memory budget) took the declared size: a picture coded larger than
  // its header says fails here, before anything is allocated for it.
  if (plane && (decodedWidth != width || decodedHeight != height))
    throw Exception(Format("%s image decoded to %dx%d pixels where its header declares %dx%d", FFormatName,
                           decodedWidth, decodedHeight, width, height));
  if (!plane || heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved) != 8)
    throw Exception(Format("%s image decoded to an unexpected pixel format", FFormatName));

  TRasterImage image(width, height, alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8);
  if (static_cast<size_t>(stride) < image.RowBytes())
    throw Exception(Format("%s image decoded to an unexpected pixel format", FFormatName));
  for (int y = 0; y < height; ++y) std::memcpy(image.Row(y), plane + static_cast<size_t>(y) * stride, image.RowBytes());
  FImage = std::move(image);
  ReadMetadata(handle.get(), EmbeddedMetadata);
}

void THeifContainerImage::Encode(TStream& stream, const TEncodeOptions& options) {
  const TRasterImage& image = FImage;
  if (image.Empty()) throw Exception(Format("Cannot write an empty image as %s", FFormatName));
  const TContext context = NewContext();
  heif_encoder* rawEncoder = nullptr;
  const heif_compression_format format = FCoding == THeifCoding::Hevc ? heif_compression_HEVC : heif_compression_AV1;
  if (heif_context_get_encoder_for_format(context.get(), format, &rawEncoder).code != heif_error_Ok || !rawEncoder)
    throw Exception(Format("No %s encoder is available (libheif was built without one)", FFormatName));
  const std::unique_ptr<heif_encoder, TEncoderRelease> encoder(rawEncoder);
  Check(heif_encoder_set_lossy_quality(encoder.get(), std::clamp(options.Quality.value_or(CompressionQuality), 1, 100)),
        FFormatName, "encoded");
  Check(heif_encoder_set_lossless(encoder.get(), 0), FFormatName, "encoded");

  // An alpha plane that is opaque everywhere would only cost time and bytes.
  const bool alpha = !IsOpaque(image);
  heif_image* rawImage = nullptr;
  Check(heif_image_create(image.Width(), image.Height(), heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage),
        FFormatName, "encoded");
  const std::unique_ptr<heif_image, TImageRelease> input(rawImage);
  Check(heif_image_add_plane(input.get(), heif_channel_interleaved, image.Width(), image.Height(), 8), FFormatName,
        "encoded");
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(input.get(), heif_channel_interleaved, &stride);
  if (!plane) throw std::bad_alloc();
  const int channels = image.Channels();
  const int outputChannels = alpha ? 4 : 3;
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* to = plane + static_cast<size_t>(y) * stride;
    if (channels == outputChannels) {
      std::memcpy(to, image.Row(y), image.RowBytes());
    } else {
      const uint8_t* from = image.Row(y);
      for (int x = 0; x < image.Width(); ++x, from += channels, to += outputChannels) std::memcpy(to, from, 3);
    }
  }

  TImageMetadata& metadata = EmbeddedMetadata;
  const bool icc = !metadata.IccProfile.empty() && IsRgbIccProfile(metadata.IccProfile) &&
                   metadata.AcceptBlock("colour profile", metadata.IccProfile.size());
  if (!metadata.IccProfile.empty() && !IsRgbIccProfile(metadata.IccProfile))
    metadata.AddNote(
        Format("The colour profile does not describe RGB pictures and was not written to the %s file", FFormatName));
  if (icc &&
      heif_image_set_raw_color_profile(input.get(), "prof", metadata.IccProfile.data(), metadata.IccProfile.size())
              .code != heif_error_Ok)
    metadata.AddNote(Format("The colour profile was not accepted by the %s writer and was left out", FFormatName));

  const std::unique_ptr<heif_encoding_options, TEncodingOptionsFree> encoding(heif_encoding_options_alloc());
  if (!encoding) throw std::bad_alloc();
  encoding->save_alpha_channel = alpha ? 1 : 0;
  // The profile describes the colours; the nclx box beside it tells how they were coded.
  encoding->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
  heif_image_handle* rawHandle = nullptr;
  const heif_error encoded = heif_context_encode_image(context.get(), input.get(), encoder.get(), encoding.get(), &rawHandle);
  // x265 takes a side longer than its level 4 allows (4216 pixels here) only with at least 32
  // pixels on the other side, and says no more than "Invalid image size". libheif 1.15 has no
  // way to store a crop of a padded picture, so the limit is named instead.
  const int longSide = std::max(image.Width(), image.Height()), shortSide = std::min(image.Width(), image.Height());
  if (encoded.code != heif_error_Ok && FCoding == THeifCoding::Hevc && longSide > 4216 && shortSide < 32)
    throw Exception(Format("%s image cannot be encoded: the HEVC encoder takes a side of more than 4216 pixels only "
                           "with at least 32 pixels on the other side, and this picture is %dx%d",
                           FFormatName, image.Width(), image.Height()));
  Check(encoded, FFormatName, "encoded");
  const THandle handle(rawHandle);
  if (!metadata.Exif.empty() && metadata.AcceptBlock("EXIF block", metadata.Exif.size()) &&
      heif_context_add_exif_metadata(context.get(), handle.get(), metadata.Exif.data(),
                                     static_cast<int>(metadata.Exif.size()))
              .code != heif_error_Ok)
    metadata.AddNote(Format("The EXIF block was not accepted by the %s writer and was left out", FFormatName));
  if (!metadata.Xmp.empty() && metadata.AcceptBlock("XMP packet", metadata.Xmp.size()) &&
      heif_context_add_XMP_metadata(context.get(), handle.get(), metadata.Xmp.data(),
                                    static_cast<int>(metadata.Xmp.size()))
              .code != heif_error_Ok)
    metadata.AddNote(Format("The XMP packet was not accepted by the %s writer and was left out", FFormatName));

  TStreamSink sink{&stream, nullptr};
  heif_writer writer{1, WriteToStream};
  const heif_error written = heif_context_write(context.get(), &writer, &sink);
  if (sink.Failure) std::rethrow_exception(sink.Failure);
  Check(written, FFormatName, "written");
}

}  // namespace vantrel
