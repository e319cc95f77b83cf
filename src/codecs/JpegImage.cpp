#include "codecs/JpegImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "codecs/JpegLibrary.h"
#include "codecs/MetadataBlocks.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "resampling/RowSource.h"

namespace vantrel {

namespace {

// Rows handed to libjpeg per read or write call.
constexpr int RowsPerCall = 16;
// libjpeg's own working memory, beside the image itself. A progressive file keeps
// every coefficient: about 2 bytes per pixel and component, so 1 GiB holds a
// 4:4:4 progressive photo of 170 megapixels (4:2:0 up to the pixel limit), while a
// hostile header still cannot make libjpeg reserve more.
constexpr long DecoderMemoryLimit = 1024L * 1024 * 1024;
// Progressive files with absurd scan counts make decoding quadratic.
constexpr int MaxScans = 1000;
// Every scan is a pass over the whole image, and arithmetic-coded scans may
// legally end early and be filled with zeros, so a file of a few kilobytes can
// declare a huge image with hundreds of scans and keep a decoder busy for
// minutes. Scans times pixels is capped (at a few seconds of decoding): a
// full-size image may still have the ten scans of the standard progression.
constexpr int64_t MaxScanPixels = MaxDecodedImagePixels * 10;
// Grey files go through libjpeg's one-pass quantiser with this many levels.
constexpr int GreyLevels = 236;

// Fails the decode once the scan count passes the limit; libjpeg calls the
// monitor between units of input, including at every new scan.
struct TScanLimit {
  jpeg_progress_mgr Library;  // first, so that cinfo->progress casts back
};

void CheckScanCount(j_common_ptr info) {
  const auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
  if (info->is_decompressor && decoder->input_scan_number > MaxScans) {
    char message[JpegMessageLength];
    std::snprintf(message, sizeof message, "JPEG file has more than %d scans", MaxScans);
    FailJpeg(info, message);
  }
}

struct TJpegDecoder {
  jpeg_decompress_struct Info{};
  TJpegErrorManager Errors;
  TScanLimit Progress{};
  ~TJpegDecoder() { jpeg_destroy_decompress(&Info); }
};

// Stream errors are C++ exceptions: the call's is kept in failure, before returning into
// libjpeg, and raised again once the library has been left; the library fails with the
// message. FailJpeg leaves by longjmp, so it is called outside the handler.
template <typename Call>
void CallStream(j_common_ptr info, std::exception_ptr& failure, const char* message, Call&& call) {
  bool failed = false;
  try {
    call();
  } catch (...) {
    failure = std::current_exception();
    failed = true;
  }
  if (failed) FailJpeg(info, message);
}

struct TStreamDestination {
  jpeg_destination_mgr Library;  // first, so that cinfo->dest casts back
  TStream* Stream = nullptr;
  std::exception_ptr Failure;
  std::array<JOCTET, 65536> Buffer;
};

TStreamDestination& DestinationOf(j_compress_ptr info) {
  return *reinterpret_cast<TStreamDestination*>(info->dest);
}

void StartDestination(j_compress_ptr info) {
  TStreamDestination& destination = DestinationOf(info);
  destination.Library.next_output_byte = destination.Buffer.data();
  destination.Library.free_in_buffer = destination.Buffer.size();
}

void FlushDestination(j_compress_ptr info, size_t count) {
  TStreamDestination& destination = DestinationOf(info);
  CallStream(reinterpret_cast<j_common_ptr>(info), destination.Failure, "JPEG output could not be written",
             [&] { destination.Stream->Write(destination.Buffer.data(), count); });
}

boolean EmptyDestination(j_compress_ptr info) {
  FlushDestination(info, DestinationOf(info).Buffer.size());
  StartDestination(info);
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  TStreamDestination& destination = DestinationOf(info);
  FlushDestination(info, destination.Buffer.size() - destination.Library.free_in_buffer);
}

struct TJpegEncoder {
  jpeg_compress_struct Info{};
  TJpegErrorManager Errors;
  TStreamDestination Destination;
  ~TJpegEncoder() { jpeg_destroy_compress(&Info); }
};

// The file's start for jpeg_read_header, read from a stream a block at a time. Stream
// errors are caught before returning into libjpeg and raised again once it is left.
struct TStreamSource {
  jpeg_source_mgr Library;  // first, so that cinfo->src casts back
  TStream* Stream = nullptr;
  std::exception_ptr Failure;
  std::array<JOCTET, 4096> Buffer;
};

TStreamSource& SourceOf(j_decompress_ptr info) {
  return *reinterpret_cast<TStreamSource*>(info->src);
}

void InitSource(j_decompress_ptr) {}

boolean FillSource(j_decompress_ptr info) {
  TStreamSource& source = SourceOf(info);
  size_t got = 0;
  CallStream(reinterpret_cast<j_common_ptr>(info), source.Failure, "JPEG input could not be read",
             [&] { got = source.Stream->Read(source.Buffer.data(), source.Buffer.size()); });
  if (got == 0) FailJpeg(reinterpret_cast<j_common_ptr>(info), "JPEG data is truncated");
  source.Library.next_input_byte = source.Buffer.data();
  source.Library.bytes_in_buffer = got;
  return TRUE;
}

void SkipSource(j_decompress_ptr info, long count) {
  TStreamSource& source = SourceOf(info);
  while (count > 0) {
    if (source.Library.bytes_in_buffer == 0) FillSource(info);
    const size_t step = std::min(static_cast<size_t>(count), source.Library.bytes_in_buffer);
    source.Library.next_input_byte += step;
    source.Library.bytes_in_buffer -= step;
    count -= static_cast<long>(step);
  }
}

void TermSource(j_decompress_ptr) {}

enum class TDecodeKind { Rgb, Grey, Cmyk };

// Photoshop writes CMYK inverted (255 means no ink) and marks such files with an
// Adobe segment; plain CMYK files store ink amounts.
void CmykToRgb(const JSAMPLE* cmyk, uint8_t* rgb, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
      rgb[c] = static_cast<uint8_t>((v * k + 127) / 255);
    }
  }
}

// The quantiser leaves one colormap index per pixel at the start of the row;
// expanding from the right end never overwrites an index still to be read.
void ExpandGreyIndices(uint8_t* row, int width, const JSAMPLE* levels) {
  for (int x = width - 1; x >= 0; --x) {
    const uint8_t v = levels[row[x]];
    row[3 * x] = v;
    row[3 * x + 1] = v;
    row[3 * x + 2] = v;
  }
}

// The number of scans (SOS markers) the decoder will meet, found by walking the
// marker segments as libjpeg does, without decoding anything.
int64_t CountScans(std::span<const uint8_t> data) {
  int64_t scans = 0;
  size_t at = 2;  // after SOI
  while (at + 1 < data.size()) {
    if (data[at] != 0xFF) {
      // Entropy-coded data, most of the file: straight on to the next 0xFF (memchr
      // scans a vector at a time, where a byte loop cost a few percent of the decode).
      const void* next = std::memchr(data.data() + at, 0xFF, data.size() - 1 - at);
      if (!next) break;
      at = static_cast<size_t>(static_cast<const uint8_t*>(next) - data.data());
      continue;
    }
    if (data[at + 1] == 0xFF) {  // fill bytes
      ++at;
      continue;
    }
    const uint8_t marker = data[at + 1];
    if (marker == 0xD9) break;  // EOI
    // Stuffed zero, TEM, restart markers and SOI carry no length.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    if (at + 3 >= data.size()) break;
    if (marker == 0xDA) ++scans;
    at += 2 + (size_t{data[at + 2]} << 8 | data[at + 3]);
  }
  return scans;
}

// The signatures that open the metadata segments.
constexpr char ExifSignature[] = "Exif\0";                       // and a second zero byte
constexpr char XmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // and its zero byte
constexpr char PhotoshopSignature[] = "Photoshop 3.0";           // and its zero byte
// A marker segment holds at most this many bytes after its length field.
constexpr size_t MaxSegmentData = 65533;

bool StartsWith(const jpeg_marker_struct& marker, const char* signature, size_t length) {
  return marker.data_length >= length && std::memcmp(marker.data, signature, length) == 0;
}

// The EXIF, XMP and IPTC segments libjpeg kept while reading the header, into the
// carrier; the first of each counts, as for every reader of the format.
void TakeMarkers(jpeg_decompress_struct& info, TImageMetadata& metadata) {
  std::vector<uint8_t> photoshop;
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && metadata.Exif.empty() && StartsWith(*marker, ExifSignature, 6)) {
      TakeExifBlock(metadata, marker->data, marker->data_length);
    } else if (marker->marker == JPEG_APP0 + 1 && metadata.Xmp.empty() &&
               StartsWith(*marker, XmpSignature, sizeof XmpSignature)) {
      metadata.Xmp.assign(reinterpret_cast<const char*>(marker->data) + sizeof XmpSignature,
                          marker->data_length - sizeof XmpSignature);
    } else if (marker->marker == JPEG_APP0 + 13 && StartsWith(*marker, PhotoshopSignature, sizeof PhotoshopSignature)) {
      // Photoshop splits a large resource block over several segments.
      photoshop.insert(photoshop.end(), marker->data + sizeof PhotoshopSignature, marker->data + marker->data_length);
    }
  }
  if (!photoshop.empty()) metadata.Iptc = IptcFromPhotoshopBlock(photoshop, metadata);
  // JFIF density with a unit; unit 0 is only an aspect ratio.
  if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2) && info.X_density > 0 &&
      info.Y_density > 0)
    metadata.Resolution = TResolution{static_cast<double>(info.X_density), static_cast<double>(info.Y_density),
                                      info.density_unit == 1 ? TResolutionUnit::Inch : TResolutionUnit::Centimetre};
}

void WriteSegment(jpeg_compress_struct& info, int marker, const char* signature, size_t signatureLength,
                  std::span<const uint8_t> data) {
  jpeg_write_m_header(&info, marker, static_cast<unsigned>(signatureLength + data.size()));
  for (size_t i = 0; i < signatureLength; ++i) jpeg_write_m_byte(&info, static_cast<uint8_t>(signature[i]));
  for (const uint8_t byte : data) jpeg_write_m_byte(&info, byte);
}

// What of the carrier a JPEG can hold, checked before libjpeg is entered: a segment
// too large is left out with a note.
struct TJpegSegments {
  std::span<const uint8_t> Exif;
  std::span<const uint8_t> Xmp;
  std::span<const uint8_t> Icc;
  std::vector<uint8_t> Photoshop;
};

TJpegSegments SegmentsFor(TImageMetadata& metadata) {
  TJpegSegments segments;
  const auto fits = [&](const char* what, size_t size, size_t signature) {
    if (size + signature <= MaxSegmentData) return true;
    metadata.AddNote(Format("The %s (%zu bytes) does not fit in a JPEG segment and was left out", what, size));
    return false;
  };
  if (!metadata.Exif.empty() && fits("EXIF block", metadata.Exif.size(), 6)) segments.Exif = metadata.Exif;
  if (!metadata.Xmp.empty() && fits("XMP packet", metadata.Xmp.size(), sizeof XmpSignature))
    segments.Xmp = std::span(reinterpret_cast<const uint8_t*>(metadata.Xmp.data()), metadata.Xmp.size());
  // jpeg_write_icc_profile splits the profile over up to 255 segments.
  if (!metadata.IccProfile.empty()) {
    if (!IsRgbIccProfile(metadata.IccProfile))
      metadata.AddNote("The colour profile is not an RGB profile and was left out");
    else if (metadata.IccProfile.size() > 255 * (MaxSegmentData - 14))
      metadata.AddNote(Format("The colour profile (%zu bytes) is too large for a JPEG file and was left out",
                              metadata.IccProfile.size()));
    else
      segments.Icc = metadata.IccProfile;
  }
  if (!metadata.Iptc.empty()) {
    std::vector<uint8_t> block = PhotoshopBlockFromIptc(metadata.Iptc, metadata);
    if (!block.empty() && fits("IPTC block", block.size(), sizeof PhotoshopSignature))
      segments.Photoshop = std::move(block);
  }
  return segments;
}

// What libjpeg holds beside the picture while it decodes a file whose header it has read:
// a progressive file's coefficients (jdcoefct.c keeps every block of every component, each
// component padded to whole sampling units, 64 two-byte coefficients a block), and for any
// file the rows of each component that upsampling and colour conversion work on (about
// three block rows of the tallest sampling, for the context of fancy upsampling).
int64_t LibraryBytes(const jpeg_decompress_struct& info, bool multipleScans) {
  int64_t bytes = 256 << 10;  // tables, Huffman state, the marker lists
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    const int64_t h = std::max(component.h_samp_factor, 1), v = std::max(component.v_samp_factor, 1);
    const int64_t blocksWide = (int64_t{component.width_in_blocks} + h - 1) / h * h;
    const int64_t blocksHigh = (int64_t{component.height_in_blocks} + v - 1) / v * v;
    if (multipleScans) bytes += blocksWide * blocksHigh * DCTSIZE2 * static_cast<int64_t>(sizeof(JCOEF));
    bytes += blocksWide * DCTSIZE * int64_t{std::max(info.max_v_samp_factor, 1)} * DCTSIZE * 3;
  }
  // The output's colour-converted and upsampled rows of one row group.
  bytes += int64_t{info.image_width} * 4 * std::max(info.max_v_samp_factor, 1) * DCTSIZE * 2;
  return bytes;
}

// A file decoded row by row, top to bottom: the header and its checks when made, the
// decoder started by Start, then bands of rows.
class TJpegRows final : public TRowSource {
 public:
  // denominator: 1, or 2, 4 or 8 for the picture at that fraction of its size.
  TJpegRows(std::span<const uint8_t> data, int denominator) {
    jpeg_decompress_struct& info = FDecoder.Info;
    info.err = InitJpegErrors(FDecoder.Errors);
    FDecoder.Progress.Library.progress_monitor = CheckScanCount;
    JOCTET* profile = nullptr;  // malloc'ed by libjpeg
    unsigned int profileLength = 0;
    auto readHeader = [&] {
      jpeg_create_decompress(&info);
      info.mem->max_memory_to_use = DecoderMemoryLimit;
      info.progress = &FDecoder.Progress.Library;
      jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
      jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
      jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
      jpeg_save_markers(&info, JPEG_APP0 + 13, 0xFFFF);
      jpeg_read_header(&info, TRUE);
      if (!jpeg_read_icc_profile(&info, &profile, &profileLength)) profile = nullptr;
      // Only valid between reading the header and finishing the decode.
      FMultipleScans = jpeg_has_multiple_scans(&info);
      info.scale_num = 1;
      info.scale_denom = static_cast<unsigned int>(denominator == 2 || denominator == 4 || denominator == 8 ? denominator : 1);
      info.dct_method = JDCT_ISLOW;
      info.do_fancy_upsampling = TRUE;
      switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
          FKind = TDecodeKind::Grey;
          info.out_color_space = JCS_GRAYSCALE;
          info.quantize_colors = TRUE;
          info.two_pass_quantize = FALSE;
          info.desired_number_of_colors = GreyLevels;
          break;
        case JCS_CMYK:
        case JCS_YCCK:
          FKind = TDecodeKind::Cmyk;
          info.out_color_space = JCS_CMYK;
          break;
        default:
          info.out_color_space = JCS_RGB;
          break;
      }
    };
    if (!GuardedJpegCall(FDecoder.Errors, readHeader)) throw Exception(FDecoder.Errors.Message);
    // Every block the metadata is read from comes before the first scan.
    if (profile) {
      const std::unique_ptr<JOCTET, decltype(&std::free)> owner(profile, &std::free);
      if (FMetadata.AcceptBlock("colour profile", profileLength))
        FMetadata.IccProfile.assign(profile, profile + profileLength);
    }
    TakeMarkers(info, FMetadata);

    CheckDecodedImageSize(info.image_width, info.image_height);
    const int64_t scans = CountScans(data);
    if (scans * info.image_width * info.image_height > MaxScanPixels)
      throw Exception(Format("JPEG file has too many scans (%lld) for an image of %ux%u pixels",
                             static_cast<long long>(scans), info.image_width, info.image_height));
    auto scale = [&] { jpeg_calc_output_dimensions(&info); };
    if (!GuardedJpegCall(FDecoder.Errors, scale)) throw Exception(FDecoder.Errors.Message);
    FWidth = static_cast<int>(info.output_width);
    FHeight = static_cast<int>(info.output_height);
    FLibraryBytes = LibraryBytes(info, FMultipleScans);
  }

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  TPixelLayout Layout() const override { return TPixelLayout::Rgb8; }
  bool MultipleScans() const { return FMultipleScans; }
  TImageMetadata TakeMetadata() { return std::move(FMetadata); }
  bool Grey() const { return FKind == TDecodeKind::Grey; }

  // libjpeg's own (LibraryBytes) and our band of rows.
  int64_t HeldBytes() const override {
    return FLibraryBytes + static_cast<int64_t>(RowBytes() * RowsPerCall + FCmykRows.size());
  }

  // Starts the decoder: a progressive file is read whole here.
  void Start() {
    jpeg_decompress_struct& info = FDecoder.Info;
    if (FKind == TDecodeKind::Cmyk) FCmykRows.resize(static_cast<size_t>(FWidth) * 4 * RowsPerCall);
    FInvertedCmyk = info.saw_Adobe_marker;
    const int expectedComponents = FKind == TDecodeKind::Rgb ? 3 : FKind == TDecodeKind::Cmyk ? 4 : 1;
    bool wrongOutput = false;
    auto start = [&] {
      jpeg_start_decompress(&info);
      if (static_cast<int>(info.output_width) != FWidth || static_cast<int>(info.output_height) != FHeight ||
          info.output_components != expectedComponents)
        wrongOutput = true;
    };
    if (!GuardedJpegCall(FDecoder.Errors, start)) throw Exception(FDecoder.Errors.Message);
    if (wrongOutput) throw Exception("Unsupported JPEG color format");
  }

  // Decodes rows [first, first + count) (count at most RowsPerCall, first the next row)
  // into Rgb8 rows.
  void ReadRows(uint8_t* const* target, int count) {
    jpeg_decompress_struct& info = FDecoder.Info;
    auto read = [&] {
      JSAMPROW rows[RowsPerCall];
      int done = 0;
      while (done < count) {
        for (int i = done; i < count; ++i)
          rows[i - done] =
              FKind == TDecodeKind::Cmyk ? FCmykRows.data() + static_cast<size_t>(i) * FWidth * 4 : target[i];
        const int got = static_cast<int>(jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count - done)));
        for (int i = 0; i < got; ++i) {
          if (FKind == TDecodeKind::Grey)
            ExpandGreyIndices(target[done + i], FWidth, info.colormap[0]);
          else if (FKind == TDecodeKind::Cmyk)
            CmykToRgb(rows[i], target[done + i], FWidth, FInvertedCmyk);
        }
        done += got;
      }
    };
    if (!GuardedJpegCall(FDecoder.Errors, read)) throw Exception(FDecoder.Errors.Message);
  }

  const uint8_t* NextRow() override {
    if (FBandNext == FBandRows) {
      const int first = static_cast<int>(FDecoder.Info.output_scanline);
      const int count = std::min(RowsPerCall, FHeight - first);
      if (count <= 0) throw Exception("JPEG row requested past the end of the image");
      FBand.resize(RowBytes() * RowsPerCall);
      uint8_t* rows[RowsPerCall];
      for (int i = 0; i < count; ++i) rows[i] = FBand.data() + RowBytes() * static_cast<size_t>(i);
      ReadRows(rows, count);
      FBandRows = count;
      FBandNext = 0;
    }
    return FBand.data() + RowBytes() * static_cast<size_t>(FBandNext++);
  }

  void Finish() override {
    auto finish = [&] { jpeg_finish_decompress(&FDecoder.Info); };
    if (!GuardedJpegCall(FDecoder.Errors, finish)) throw Exception(FDecoder.Errors.Message);
  }

 private:
  TJpegDecoder FDecoder;
  TImageMetadata FMetadata;
  TDecodeKind FKind = TDecodeKind::Rgb;
  bool FMultipleScans = false;
  bool FInvertedCmyk = false;
  int FWidth = 0;
  int FHeight = 0;
  int64_t FLibraryBytes = 0;
  std::vector<JSAMPLE> FCmykRows;
  std::vector<uint8_t> FBand;  // rows decoded and not yet handed out
  int FBandRows = 0;
  int FBandNext = 0;
};

}  // namespace

TGraphicClass TJpegImage::ClassRef() {
  return GraphicClassOf<TJpegImage>("TJpegImage");
}

bool TJpegImage::IsStreamFormat(TStream& stream) {
  const std::vector<uint8_t> start = PeekBytes(stream, 3);
  return start.size() == 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

TDecodePlan TJpegImage::ReadHeader(TStream& stream) {
  TJpegDecoder decoder;
  jpeg_decompress_struct& info = decoder.Info;
  info.err = InitJpegErrors(decoder.Errors);
  TStreamSource source;
  source.Stream = &stream;
  source.Library.init_source = InitSource;
  source.Library.fill_input_buffer = FillSource;
  source.Library.skip_input_data = SkipSource;
  source.Library.resync_to_restart = jpeg_resync_to_restart;
  source.Library.term_source = TermSource;
  source.Library.bytes_in_buffer = 0;
  source.Library.next_input_byte = nullptr;
  bool multipleScans = false;
  auto readHeader = [&] {
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = DecoderMemoryLimit;
    info.src = &source.Library;
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    multipleScans = jpeg_has_multiple_scans(&info);
  };
  if (!GuardedJpegCall(decoder.Errors, readHeader)) {
    if (source.Failure) std::rethrow_exception(source.Failure);
    throw Exception(decoder.Errors.Message);
  }
  CheckDecodedImageSize(info.image_width, info.image_height);
  TDecodePlan header;
  header.Width = header.FrameWidth = static_cast<int32_t>(info.image_width);
  header.Height = header.FrameHeight = static_cast<int32_t>(info.image_height);
  header.Layout = TPixelLayout::Rgb8;
  header.BitsPerSample = info.data_precision;
  header.SamplesPerPixel = info.num_components;
  header.Interlaced = multipleScans;
  // Every file streams: a progressive one from the coefficients it holds.
  header.StreamsRows = true;
  header.DraftScales = true;
  const int64_t library = LibraryBytes(info, multipleScans);
  const int64_t band = int64_t{header.Width} * (info.num_components == 4 ? 7 : 3) * RowsPerCall;
  header.StreamBytes = library + band;
  header.DecodeBytes = static_cast<int64_t>(header.DecodedBytes()) + library + band;
  TImageMetadata metadata;
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker && metadata.Exif.empty(); marker = marker->next)
    if (marker->marker == JPEG_APP0 + 1 && StartsWith(*marker, ExifSignature, 6))
      TakeExifBlock(metadata, marker->data, marker->data_length);
  header.Orientation = SourceOrientation(metadata);
  return header;
}

void TJpegImage::Decode(std::span<const uint8_t> data) {
  TJpegRows decoder(data, DecodeDenominator);
  TRasterImage image(decoder.Width(), decoder.Height(), TPixelLayout::Rgb8);
  decoder.Start();
  // Straight into the image's rows.
  for (int first = 0; first < image.Height(); first += RowsPerCall) {
    const int count = std::min(RowsPerCall, image.Height() - first);
    uint8_t* rows[RowsPerCall];
    for (int i = 0; i < count; ++i) rows[i] = image.Row(first + i);
    decoder.ReadRows(rows, count);
  }
  decoder.Finish();
  ProgressiveEncoding = decoder.MultipleScans();
  Grayscale = decoder.Grey();
  FImage = std::move(image);
  EmbeddedMetadata = decoder.TakeMetadata();
}

std::unique_ptr<TRowSource> TJpegImage::OpenRows(std::span<const uint8_t> data) {
  auto decoder = std::make_unique<TJpegRows>(data, DecodeDenominator);
  decoder->Start();
  ProgressiveEncoding = decoder->MultipleScans();
  Grayscale = decoder->Grey();
  EmbeddedMetadata = decoder->TakeMetadata();
  return decoder;
}

void TJpegImage::Encode(TStream& stream, const TEncodeOptions& options) {
  TJpegEncoder encoder;
  jpeg_compress_struct& info = encoder.Info;
  info.err = InitJpegErrors(encoder.Errors);
  TStreamDestination& destination = encoder.Destination;
  destination.Stream = &stream;
  destination.Library.init_destination = StartDestination;
  destination.Library.empty_output_buffer = EmptyDestination;
  destination.Library.term_destination = TermDestination;

  const bool alpha = FImage.HasAlpha();
  const int quality = std::clamp(options.Quality.value_or(CompressionQuality), 1, 100);
  const bool progressive = options.JpegProgressive == TJpegProgressive::Source ? ProgressiveEncoding
                           : options.JpegProgressive == TJpegProgressive::Always;
  const bool fullChroma = options.JpegSubsampling == TJpegSubsampling::Yuv444;
  const TJpegSegments segments = SegmentsFor(EmbeddedMetadata);
  const std::optional<TResolution> resolution = EmbeddedMetadata.Resolution;
  auto write = [&] {
    jpeg_create_compress(&info);
    info.dest = &destination.Library;
    info.image_width = static_cast<JDIMENSION>(FImage.Width());
    info.image_height = static_cast<JDIMENSION>(FImage.Height());
    // Alpha is dropped: libjpeg-turbo reads the colour bytes of RGBA rows itself.
    info.input_components = alpha ? 4 : 3;
    info.in_color_space = alpha ? JCS_EXT_RGBA : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Huffman tables made for this picture's data: the same pixels in fewer bytes, and a
    // baseline file stays baseline (progressive files are optimised by libjpeg-turbo anyway).
    info.optimize_coding = TRUE;
    if (fullChroma)
      for (int component = 0; component < info.num_components; ++component)
        info.comp_info[component].h_samp_factor = info.comp_info[component].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&info);
    if (resolution) {
      const auto density = [](double value) { return static_cast<UINT16>(std::clamp(std::lround(value), 1L, 65535L)); };
      info.density_unit = resolution->Unit == TResolutionUnit::Inch         ? 1
                          : resolution->Unit == TResolutionUnit::Centimetre ? 2
                                                                            : 0;
      info.X_density = density(resolution->X);
      info.Y_density = density(resolution->Y);
    }
    jpeg_start_compress(&info, TRUE);
    // After the JFIF segment that jpeg_start_compress wrote, before the frame.
    if (!segments.Exif.empty()) WriteSegment(info, JPEG_APP0 + 1, ExifSignature, 6, segments.Exif);
    if (!segments.Xmp.empty()) WriteSegment(info, JPEG_APP0 + 1, XmpSignature, sizeof XmpSignature, segments.Xmp);
    if (!segments.Icc.empty())
      jpeg_write_icc_profile(&info, segments.Icc.data(), static_cast<unsigned>(segments.Icc.size()));
    if (!segments.Photoshop.empty())
      WriteSegment(info, JPEG_APP0 + 13, PhotoshopSignature, sizeof PhotoshopSignature, segments.Photoshop);
    JSAMPROW rows[RowsPerCall];
    while (info.next_scanline < info.image_height) {
      const int first = static_cast<int>(info.next_scanline);
      const int count = std::min(RowsPerCall, FImage.Height() - first);
      for (int i = 0; i < count; ++i) rows[i] = FImage.Row(first + i);
      jpeg_write_scanlines(&info, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(&info);
  };
  if (!GuardedJpegCall(encoder.Errors, write)) {
    if (destination.Failure) std::rethrow_exception(destination.Failure);
    throw Exception(encoder.Errors.Message);
  }
}

namespace {

bool PayloadStartsWith(std::span<const uint8_t> payload, const char* signature, size_t length) {
  return payload.size() >= length && std::memcmp(payload.data(), signature, length) == 0;
}

constexpr char XmpExtensionSignature[] = "http://ns.adobe.com/xmp/extension/";

enum class TSegmentUse { Keep, Drop, Other };

// What becomes of a marker segment of the source when its metadata is replaced: EXIF,
// XMP and IPTC are the carrier's (and a multi-picture index points at pictures after the
// end, which are not copied); the colour profile, JFIF and Adobe segments and everything
// the decoder needs stay; the rest are "other" blocks.
TSegmentUse SegmentUse(uint8_t marker, std::span<const uint8_t> payload) {
  if (marker == 0xE1) {
    if (PayloadStartsWith(payload, ExifSignature, 6) || PayloadStartsWith(payload, XmpSignature, sizeof XmpSignature) ||
        PayloadStartsWith(payload, XmpExtensionSignature, sizeof XmpExtensionSignature))
      return TSegmentUse::Drop;
    return TSegmentUse::Other;
  }
  if (marker == 0xED) return TSegmentUse::Drop;
  if (marker == 0xE0) return PayloadStartsWith(payload, "JFIF", 5) ? TSegmentUse::Keep : TSegmentUse::Other;
  if (marker == 0xE2) {
    if (PayloadStartsWith(payload, "ICC_PROFILE", 12)) return TSegmentUse::Keep;
    if (PayloadStartsWith(payload, "MPF", 4)) return TSegmentUse::Drop;
    return TSegmentUse::Other;
  }
  if (marker == 0xEE) return PayloadStartsWith(payload, "Adobe", 5) ? TSegmentUse::Keep : TSegmentUse::Other;
  if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) return TSegmentUse::Other;
  return TSegmentUse::Keep;
}

void AppendSegment(std::vector<uint8_t>& out, uint8_t marker, const char* signature, size_t signatureLength,
                   std::span<const uint8_t> data) {
  const size_t length = 2 + signatureLength + data.size();
  out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)});
  out.insert(out.end(), signature, signature + signatureLength);
  out.insert(out.end(), data.begin(), data.end());
}

// The carrier's EXIF, XMP and IPTC as segments; one too large for a segment is left out.
void AppendMetadataSegments(std::vector<uint8_t>& out, TImageMetadata& metadata) {
  const auto fits = [&](const char* what, size_t size, size_t signature) {
    if (size + signature <= MaxSegmentData) return true;
    metadata.AddNote(Format("The %s (%zu bytes) does not fit in a JPEG segment and was left out", what, size));
    return false;
  };
  if (!metadata.Exif.empty() && fits("EXIF block", metadata.Exif.size(), 6))
    AppendSegment(out, 0xE1, ExifSignature, 6, metadata.Exif);
  if (!metadata.Xmp.empty() && fits("XMP packet", metadata.Xmp.size(), sizeof XmpSignature))
    AppendSegment(out, 0xE1, XmpSignature, sizeof XmpSignature,
                  std::span(reinterpret_cast<const uint8_t*>(metadata.Xmp.data()), metadata.Xmp.size()));
  if (!metadata.Iptc.empty()) {
    const std::vector<uint8_t> block = PhotoshopBlockFromIptc(metadata.Iptc, metadata);
    if (!block.empty() && fits("IPTC block", block.size(), sizeof PhotoshopSignature))
      AppendSegment(out, 0xED, PhotoshopSignature, sizeof PhotoshopSignature, block);
  }
}

}  // namespace

std::optional<std::vector<uint8_t>> TJpegImage::WithMetadataBlocks(std::span<const uint8_t> data,
                                                                   TImageMetadata& metadata, bool keepOtherBlocks) {
  const size_t size = data.size();
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(size);
  out.insert(out.end(), {0xFF, 0xD8});
  bool inserted = false, inScans = false;
  size_t at = 2;
  while (true) {
    if (inScans && at < size && data[at] != 0xFF) {
      // Entropy-coded data, copied as it is up to the next marker.
      const void* next = std::memchr(data.data() + at, 0xFF, size - at);
      const size_t end = next ? static_cast<size_t>(static_cast<const uint8_t*>(next) - data.data()) : size;
      out.insert(out.end(), data.begin() + at, data.begin() + end);
      at = end;
      continue;
    }
    if (at + 1 >= size || data[at] != 0xFF) return std::nullopt;  // no end of image: not ours to walk
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      if (inScans) out.push_back(0xFF);
      ++at;
      continue;
    }
    if (marker == 0xD9) {  // end of image; whatever follows it is not copied
      if (!inScans) return std::nullopt;
      out.insert(out.end(), {0xFF, 0xD9});
      break;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      // A stuffed zero, TEM or a restart marker: part of the coded data.
      out.insert(out.end(), {0xFF, marker});
      at += 2;
      continue;
    }
    if (marker == 0xD8 || at + 3 >= size) return std::nullopt;
    const size_t length = size_t{data[at + 2]} << 8 | data[at + 3];
    if (length < 2 || at + 2 + length > size) return std::nullopt;
    const std::span<const uint8_t> payload = data.subspan(at + 4, length - 2);
    const TSegmentUse use = SegmentUse(marker, payload);
    const bool jfif = marker == 0xE0 && use == TSegmentUse::Keep;
    // The new blocks right after a leading JFIF segment, where the encoder puts them.
    if (!inserted && !jfif) {
      AppendMetadataSegments(out, metadata);
      inserted = true;
    }
    if (use == TSegmentUse::Keep || (use == TSegmentUse::Other && keepOtherBlocks)) {
      const size_t first = out.size();
      out.insert(out.end(), data.begin() + at, data.begin() + at + 2 + length);
      // A JFIF density with a unit is a resolution: without one in the carrier, only an aspect.
      if (jfif && !metadata.Resolution && length >= 14 && (out[first + 11] == 1 || out[first + 11] == 2)) {
        out[first + 11] = 0;
        out[first + 12] = 0, out[first + 13] = 1, out[first + 14] = 0, out[first + 15] = 1;
      }
    }
    at += 2 + length;
    if (marker == 0xDA) inScans = true;
  }
  return out;
}

}  // namespace vantrel
