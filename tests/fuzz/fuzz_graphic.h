#pragma once

// Shared body of the decoder fuzzers: read the decode plan alone from a stream over the
// bytes, pull every row through the row decoder where the class has one, then load them
// through the graphic's LoadFromBytes; any clean exception is a
// handled failure, and a picture that decodes at another size than its plan gives is a
// fault (the run would have leased memory and named the output by the plan). The bytes a graphic
// keeps must be those it was given (decoders read them in place and must never
// write to them). A small decoded image is then encoded again, so that odd
// decoded forms also go through the writer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "codecs/Animation.h"
#include "codecs/DecodePlan.h"
#include "platform/Stream.h"
#include "resampling/RowSource.h"

template <typename TGraphicType>
int FuzzGraphicLoad(const uint8_t* data, size_t size) {
  std::optional<vantrel::TDecodePlan> plan;
  try {
    vantrel::TBytesViewStream stream(std::span<const uint8_t>(data, size));
    if (TGraphicType::IsStreamFormat(stream)) plan = TGraphicType::ReadHeader(stream);
  } catch (const std::exception&) {
  }
  {
    // The row decoder on the same bytes: opened, every row taken, finished.
    TGraphicType pending;
    try {
      pending.LoadPendingFromBytes(std::vector<uint8_t>(data, data + size));
      if (const std::unique_ptr<vantrel::TRowSource> rows = pending.TakePendingRows()) rows->FinishAfter(0);
    } catch (const std::exception&) {
    }
  }
  TGraphicType graphic;
  try {
    graphic.LoadFromBytes(std::vector<uint8_t>(data, data + size));
  } catch (const std::exception&) {
    return 0;
  }
  const auto kept = graphic.LoadedBytes();
  if (kept.size() != size || (size > 0 && std::memcmp(kept.data(), data, size) != 0)) std::abort();
  // A file with no picture that decodes (a GIF without a frame) loads empty whatever it plans.
  if (plan && graphic.Width() > 0 && (graphic.Width() != plan->Width || graphic.Height() != plan->Height))
    std::abort();
  if (static_cast<int64_t>(graphic.Width()) * graphic.Height() <= 4096) {
    // The file with its metadata blocks replaced (none, or the ones read) is the same
    // picture: it loads, to the same pixels.
    for (const bool keepOthers : {false, true}) {
      TGraphicType rewritten;
      rewritten.LoadFromBytes(std::vector<uint8_t>(data, data + size));
      if (!keepOthers) rewritten.EmbeddedMetadata.DropDescriptive();
      if (!rewritten.RewriteLoadedMetadata(keepOthers)) continue;
      TGraphicType back;
      try {
        back.LoadFromBytes(std::vector<uint8_t>(rewritten.LoadedBytes().begin(), rewritten.LoadedBytes().end()));
      } catch (const std::exception&) {
        std::abort();
      }
      const vantrel::TRasterImage& a = graphic.Image();
      const vantrel::TRasterImage& b = back.Image();
      if (a.Width() != b.Width() || a.Height() != b.Height() || a.Layout() != b.Layout() ||
          (a.ByteSize() > 0 && std::memcmp(a.Data(), b.Data(), a.ByteSize()) != 0))
        std::abort();
    }
  }
  if (static_cast<int64_t>(graphic.Width()) * graphic.Height() <= 4096) {
    try {
      graphic.SetImage(graphic.TakeImage());
      vantrel::TMemoryStream out;
      graphic.SaveToStream(out);
    } catch (const std::exception&) {
    }
  }
  return 0;
}

// The class's reader of every frame on the same bytes, when the content check accepts them
// (as the tool opens them): the frames of a small screen are composed one by one (at most
// 64, and 2^22 pixels in all, so that the run stays on the reader's paths rather than on
// filling large screens), and those of a tiny one written again through the class's
// animation writer. Any clean exception is a handled failure.
template <typename TGraphicType>
void FuzzGraphicFrames(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  vantrel::TBytesViewStream stream(bytes);
  if (!TGraphicType::IsStreamFormat(stream)) return;
  TGraphicType graphic;
  try {
    const std::unique_ptr<vantrel::TFrameReader> frames = graphic.OpenFrames(bytes);
    if (!frames) return;
    const vantrel::TAnimationInfo& info = frames->Info();
    if (info.FrameCount < 2 || int64_t{info.Width} * info.Height > (int64_t{1} << 22)) return;
    const bool write = int64_t{info.Width} * info.Height <= 4096;
    vantrel::TMemoryStream out;
    std::unique_ptr<vantrel::TFrameWriter> writer;
    if (write) writer = graphic.StartAnimation(out, info.Width, info.Height, info.LoopCount, {});
    vantrel::TRasterImage frame;
    int delay = 0;
    int64_t pixels = 0;
    for (int i = 0; i < 64 && pixels <= (int64_t{1} << 22) && frames->NextFrame(frame, delay); ++i) {
      if (frame.Width() != info.Width || frame.Height() != info.Height) std::abort();
      pixels += int64_t{info.Width} * info.Height;
      if (writer) writer->AddFrame(frame, delay);
    }
    if (writer) writer->Finish();
  } catch (const std::exception&) {
  }
}

// The class's header reader on the same bytes, when the content check accepts them (as the
// header readers are only called): any clean exception is a handled failure.
template <typename TGraphicType>
void FuzzGraphicHeader(const uint8_t* data, size_t size) {
  vantrel::TBytesViewStream stream(std::span<const uint8_t>(data, size));
  try {
    if (TGraphicType::IsStreamFormat(stream)) TGraphicType::ReadHeader(stream);
  } catch (const std::exception&) {
  }
}
