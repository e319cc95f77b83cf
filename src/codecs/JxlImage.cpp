#include "codecs/JxlImage.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "codecs/MetadataBlocks.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace vantrel {

namespace {

constexpr uint8_t CodestreamSignature[] = {0xFF, 0x0A};
constexpr uint8_t ContainerSignature[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};

// libjxl's working memory beside the decoded picture: a lossy frame is reconstructed in
// floating point, three planes of four bytes a pixel, alpha and its group buffers besides.
int64_t DecoderBytes(int64_t width, int64_t height, bool alpha) {
  return width * height * (alpha ? 16 : 12) + (8 << 20);
}

std::string StatusText(const char* doing) {
  return Format("JPEG XL image cannot be %s: the data is not valid or not complete", doing);
}

// sRGB, or grey with sRGB's white and curve: what the pixels are taken as without a profile.
bool IsSrgb(const JxlColorEncoding& c) {
  if (c.white_point != JXL_WHITE_POINT_D65 || c.transfer_function != JXL_TRANSFER_FUNCTION_SRGB) return false;
  return c.color_space == JXL_COLOR_SPACE_GRAY || (c.color_space == JXL_COLOR_SPACE_RGB && c.primaries == JXL_PRIMARIES_SRGB);
}

// The box types the metadata comes in: EXIF with a four-byte offset to its TIFF header,
// XMP as text.
bool IsBox(const JxlBoxType type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

// One whole-file decode, up to the first frame's pixels and the boxes around it.
class TJxlReader {
 public:
  explicit TJxlReader(std::span<const uint8_t> data) : FData(data), FDecoder(JxlDecoderMake(nullptr)) {
    if (!FDecoder) throw std::bad_alloc();
  }

  void Read(TRasterImage& image, TImageMetadata& metadata) {
    JxlDecoder* d = FDecoder.get();
    const int events = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX;
    if (JxlDecoderSubscribeEvents(d, events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetDecompressBoxes(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(d, FData.data(), FData.size()) != JXL_DEC_SUCCESS)
      throw Exception("JPEG XL decoder cannot be set up");
    JxlDecoderCloseInput(d);

    JxlBasicInfo info{};
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    bool havePixels = false;
    for (;;) {
      const JxlDecoderStatus status = JxlDecoderProcessInput(d);
      if (status == JXL_DEC_ERROR) throw Exception(StatusText("decoded"));
      if (status == JXL_DEC_NEED_MORE_INPUT) {
        // The picture is all there only with its pixels; boxes missing after it are no loss.
        if (havePixels) break;
        throw Exception(StatusText("decoded"));
      }
      if (status == JXL_DEC_SUCCESS) break;
      if (status == JXL_DEC_BASIC_INFO) {
        if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) throw Exception(StatusText("read"));
        CheckDecodedImageSize(info.xsize, info.ysize);
        format.num_channels = info.alpha_bits > 0 ? 4 : 3;
        metadata.Orientation = static_cast<int>(info.orientation);
      } else if (status == JXL_DEC_COLOR_ENCODING) {
        ReadColour(metadata);
      } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
        image = TRasterImage(static_cast<int>(info.xsize), static_cast<int>(info.ysize),
                             format.num_channels == 4 ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8);
        size_t needed = 0;
        if (JxlDecoderImageOutBufferSize(d, &format, &needed) != JXL_DEC_SUCCESS || needed != image.ByteSize() ||
            JxlDecoderSetImageOutBuffer(d, &format, image.Data(), image.ByteSize()) != JXL_DEC_SUCCESS)
          throw Exception(StatusText("decoded"));
      } else if (status == JXL_DEC_FULL_IMAGE) {
        havePixels = true;
        // The primary frame is the first: of an animation the rest are not decoded.
        if (info.have_animation) break;
      } else if (status == JXL_DEC_BOX) {
        TakeBox(metadata);
      } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
        GrowBox(metadata);
      }
    }
    FinishBox(metadata);
    if (!havePixels) throw Exception(StatusText("decoded"));
  }

 private:
  void ReadColour(TImageMetadata& metadata) {
    JxlDecoder* d = FDecoder.get();
    // A lossy (XYB) picture can be given in any encoding: sRGB, which needs no profile.
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    JxlDecoderSetPreferredColorProfile(d, &srgb);  // a picture with its own encoding keeps it
    JxlColorEncoding data{};
    if (JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &data) == JXL_DEC_SUCCESS &&
        IsSrgb(data))
      return;
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS || size == 0)
      return;
    if (!metadata.AcceptBlock("colour profile", size)) return;
    std::vector<uint8_t> profile(size);
    if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(), size) ==
        JXL_DEC_SUCCESS)
      metadata.IccProfile = std::move(profile);
  }

  // The box the decoder is at: EXIF and XMP get a buffer, the rest is passed over.
  void OpenBox(TImageMetadata& metadata) {
    JxlBoxType type;
    FBox.clear();
    FBoxKind = 0;
    if (JxlDecoderGetBoxType(FDecoder.get(), type, JXL_TRUE) != JXL_DEC_SUCCESS) return;
    if (IsBox(type, "Exif") && metadata.Exif.empty())
      FBoxKind = 'E';
    else if (IsBox(type, "xml ") && metadata.Xmp.empty())
      FBoxKind = 'X';
    else
      return;
    FBox.resize(64 << 10);
    JxlDecoderSetBoxBuffer(FDecoder.get(), FBox.data(), FBox.size());
  }
  // The end of the box before (its buffer released and what it held kept), then the next.
  void TakeBox(TImageMetadata& metadata) {
    FinishBox(metadata);
    OpenBox(metadata);
  }
  void FinishBox(TImageMetadata& metadata) {
    if (FBoxKind == 0) return;
    const size_t unused = JxlDecoderReleaseBoxBuffer(FDecoder.get());
    FBox.resize(FBox.size() - unused);
    if (FBoxKind == 'E') {
      // Four bytes of offset to the TIFF header, which is where the block starts.
      if (FBox.size() > 4) {
        const uint32_t offset = (uint32_t{FBox[0]} << 24) | (uint32_t{FBox[1]} << 16) | (uint32_t{FBox[2]} << 8) | FBox[3];
        if (offset < FBox.size() - 4) TakeExifBlock(metadata, FBox.data() + 4 + offset, FBox.size() - 4 - offset);
      }
    } else if (metadata.AcceptBlock("XMP packet", FBox.size())) {
      metadata.Xmp.assign(FBox.begin(), FBox.end());
    }
    FBox.clear();
    FBoxKind = 0;
  }
  void GrowBox(TImageMetadata& metadata) {
    const size_t unused = JxlDecoderReleaseBoxBuffer(FDecoder.get());
    const size_t used = FBox.size() - unused;
    if (FBox.size() >= MaxMetadataBlockSize) {
      // Too large to keep: what was read is dropped, the rest of the box passed over.
      metadata.AcceptBlock(FBoxKind == 'E' ? "EXIF block" : "XMP packet", FBox.size() + 1);
      FBox.clear();
      FBoxKind = 0;
      return;
    }
    FBox.resize(std::min(FBox.size() * 4, MaxMetadataBlockSize));
    JxlDecoderSetBoxBuffer(FDecoder.get(), FBox.data() + used, FBox.size() - used);
  }

  std::span<const uint8_t> FData;
  JxlDecoderPtr FDecoder;
  std::vector<uint8_t> FBox;
  char FBoxKind = 0;  // 'E' EXIF, 'X' XMP, 0 a box not kept
};

class TJxlWriter {
 public:
  TJxlWriter() : FEncoder(JxlEncoderMake(nullptr)) {
    if (!FEncoder) throw std::bad_alloc();
  }
  JxlEncoder* Get() { return FEncoder.get(); }

  void Check(JxlEncoderStatus status, const char* doing) {
    if (status == JXL_ENC_SUCCESS) return;
    throw Exception(Format("JPEG XL image cannot be written: %s failed (libjxl error %d)", doing,
                           static_cast<int>(JxlEncoderGetError(FEncoder.get()))));
  }

  // Closes the input and collects the whole output.
  std::vector<uint8_t> Finish() {
    JxlEncoderCloseInput(FEncoder.get());
    std::vector<uint8_t> bytes(64 << 10);
    uint8_t* next = bytes.data();
    size_t available = bytes.size();
    for (;;) {
      const JxlEncoderStatus status = JxlEncoderProcessOutput(FEncoder.get(), &next, &available);
      if (status == JXL_ENC_SUCCESS) break;
      if (status != JXL_ENC_NEED_MORE_OUTPUT) Check(status, "encoding");
      const size_t used = static_cast<size_t>(next - bytes.data());
      bytes.resize(bytes.size() * 2);
      next = bytes.data() + used;
      available = bytes.size() - used;
    }
    bytes.resize(static_cast<size_t>(next - bytes.data()));
    return bytes;
  }

 private:
  JxlEncoderPtr FEncoder;
};

}  // namespace

TGraphicClass TJxlImage::ClassRef() {
  return GraphicClassOf<TJxlImage>("TJxlImage");
}

bool TJxlImage::IsStreamFormat(TStream& stream) {
  const std::vector<uint8_t> start = PeekBytes(stream, sizeof ContainerSignature);
  return (start.size() >= 2 && std::memcmp(start.data(), CodestreamSignature, 2) == 0) ||
         (start.size() == sizeof ContainerSignature &&
          std::memcmp(start.data(), ContainerSignature, sizeof ContainerSignature) == 0);
}

float TJxlImage::QualityToDistance(int quality) {
  const double q = std::clamp(quality, 1, 100);
  return static_cast<float>(q >= 30 ? 0.1 + (100 - q) * 0.09 : 6.4 + std::pow(2.5, (30 - q) / 5.0) / 6.25);
}

TDecodePlan TJxlImage::ReadHeader(TStream& stream) {
  // The basic info stands in the first bytes of the codestream, after any boxes before it:
  // read in growing pieces until libjxl has it.
  std::vector<uint8_t> bytes;
  JxlBasicInfo info{};
  for (size_t wanted = 4096;; wanted *= 4) {
    const size_t had = bytes.size();
    bytes.resize(wanted);
    bytes.resize(had + stream.Read(bytes.data() + had, wanted - had));
    const bool whole = bytes.size() < wanted;
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder) throw std::bad_alloc();
    JxlDecoder* d = decoder.get();
    if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(d, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
      throw Exception("JPEG XL decoder cannot be set up");
    if (whole) JxlDecoderCloseInput(d);
    const JxlDecoderStatus status = JxlDecoderProcessInput(d);
    if (status == JXL_DEC_BASIC_INFO) {
      if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) throw Exception(StatusText("read"));
      break;
    }
    if (status != JXL_DEC_NEED_MORE_INPUT || whole) throw Exception(StatusText("read"));
  }
  CheckDecodedImageSize(info.xsize, info.ysize);
  TDecodePlan plan;
  plan.Width = plan.FrameWidth = static_cast<int32_t>(info.xsize);
  plan.Height = plan.FrameHeight = static_cast<int32_t>(info.ysize);
  plan.Orientation = static_cast<int>(info.orientation);
  const bool alpha = info.alpha_bits > 0;
  plan.Layout = alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8;
  plan.BitsPerSample = static_cast<int>(info.bits_per_sample);
  plan.SamplesPerPixel = static_cast<int>(info.num_color_channels) + (alpha ? 1 : 0);
  plan.DecodeBytes = static_cast<int64_t>(plan.DecodedBytes()) + DecoderBytes(info.xsize, info.ysize, alpha);
  return plan;
}

void TJxlImage::Decode(std::span<const uint8_t> data) {
  TRasterImage image;
  TImageMetadata metadata;
  TJxlReader(data).Read(image, metadata);
  FImage = std::move(image);
  EmbeddedMetadata = std::move(metadata);
}

void TJxlImage::Encode(TStream& stream, const TEncodeOptions& options) {
  TJxlWriter writer;
  JxlEncoder* e = writer.Get();
  TImageMetadata& metadata = EmbeddedMetadata;
  if (!FJpegSource.empty()) {
    // The JPEG's own coefficients and the data to rebuild its file; its markers (EXIF, XMP,
    // profile) come along inside that data.
    writer.Check(JxlEncoderUseContainer(e, JXL_TRUE), "the container");
    writer.Check(JxlEncoderStoreJPEGMetadata(e, JXL_TRUE), "keeping the JPEG data");
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(e, nullptr);
    if (!settings) throw std::bad_alloc();
    writer.Check(JxlEncoderAddJPEGFrame(settings, FJpegSource.data(), FJpegSource.size()), "transcoding the JPEG");
    const std::vector<uint8_t> bytes = writer.Finish();
    stream.Write(bytes.data(), bytes.size());
    return;
  }

  const TRasterImage& image = FImage;
  if (image.Empty()) throw Exception("Cannot write an empty image as JPEG XL");
  const bool alpha = image.HasAlpha();
  const bool lossless = options.Lossless;
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<uint32_t>(image.Width());
  info.ysize = static_cast<uint32_t>(image.Height());
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  info.alpha_bits = alpha ? 8 : 0;
  info.num_extra_channels = alpha ? 1 : 0;
  // Lossless coding keeps the samples as they are; lossy coding works in XYB.
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  // Pixels that were not turned upright keep the orientation they are to be shown in.
  info.orientation = static_cast<JxlOrientation>(SourceOrientation(metadata));
  const bool withExif = !metadata.Exif.empty() && metadata.AcceptBlock("EXIF block", metadata.Exif.size());
  const bool withXmp = !metadata.Xmp.empty() && metadata.AcceptBlock("XMP packet", metadata.Xmp.size());
  if (withExif || withXmp) writer.Check(JxlEncoderUseBoxes(e), "the metadata boxes");
  writer.Check(JxlEncoderSetBasicInfo(e, &info), "the basic info");
  bool profileSet = false;
  if (!metadata.IccProfile.empty()) {
    if (!IsRgbIccProfile(metadata.IccProfile))
      metadata.AddNote("The colour profile is not an RGB profile and was left out");
    else if (metadata.AcceptBlock("colour profile", metadata.IccProfile.size()))
      profileSet =
          JxlEncoderSetICCProfile(e, metadata.IccProfile.data(), metadata.IccProfile.size()) == JXL_ENC_SUCCESS;
    if (!profileSet && IsRgbIccProfile(metadata.IccProfile))
      metadata.AddNote("The colour profile was not accepted by the JPEG XL encoder and was left out");
  }
  if (!profileSet) {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    writer.Check(JxlEncoderSetColorEncoding(e, &srgb), "the colour encoding");
  }
  if (withExif) {
    std::vector<uint8_t> box(4, 0);  // the TIFF header right after the offset
    box.insert(box.end(), metadata.Exif.begin(), metadata.Exif.end());
    writer.Check(JxlEncoderAddBox(e, "Exif", box.data(), box.size(), JXL_FALSE), "the EXIF box");
  }
  if (withXmp)
    writer.Check(JxlEncoderAddBox(e, "xml ", reinterpret_cast<const uint8_t*>(metadata.Xmp.data()), metadata.Xmp.size(),
                                  JXL_FALSE),
                 "the XMP box");
  if (withExif || withXmp) JxlEncoderCloseBoxes(e);

  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(e, nullptr);
  if (!settings) throw std::bad_alloc();
  if (lossless) {
    writer.Check(JxlEncoderSetFrameLossless(settings, JXL_TRUE), "lossless coding");
  } else {
    const int quality = std::clamp(options.Quality.value_or(CompressionQuality), 1, 100);
    writer.Check(JxlEncoderSetFrameDistance(settings, QualityToDistance(quality)), "the quality");
  }
  const JxlPixelFormat format{alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  writer.Check(JxlEncoderAddImageFrame(settings, &format, image.Data(), image.ByteSize()), "the pixels");
  const std::vector<uint8_t> bytes = writer.Finish();
  stream.Write(bytes.data(), bytes.size());
}

}  // namespace vantrel
