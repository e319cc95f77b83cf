#pragma once

// A second decoder for what the GIF writer produces: gdk-pixbuf's GIF loader,
// which shares no code with ours or with Qt's. The library is opened at run time
// so that the build needs no GTK headers.

#include <dlfcn.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/IndependentDecoder.h"

namespace vantrel::testing {

inline std::optional<TDecodedImage> DecodeWithGdkPixbuf(const std::string& path) {
  static void* const library = ::dlopen("libgdk_pixbuf-2.0.so.0", RTLD_NOW);
  if (!library) return std::nullopt;
  using TNew = void* (*)(const char*, void**);
  using TInt = int (*)(const void*);
  using TPixels = uint8_t* (*)(const void*);
  using TUnref = void (*)(void*);
  const auto create = reinterpret_cast<TNew>(::dlsym(library, "gdk_pixbuf_new_from_file"));
  const auto width = reinterpret_cast<TInt>(::dlsym(library, "gdk_pixbuf_get_width"));
  const auto height = reinterpret_cast<TInt>(::dlsym(library, "gdk_pixbuf_get_height"));
  const auto stride = reinterpret_cast<TInt>(::dlsym(library, "gdk_pixbuf_get_rowstride"));
  const auto channels = reinterpret_cast<TInt>(::dlsym(library, "gdk_pixbuf_get_n_channels"));
  const auto pixels = reinterpret_cast<TPixels>(::dlsym(library, "gdk_pixbuf_get_pixels"));
  const auto unref = reinterpret_cast<TUnref>(::dlsym(library, "g_object_unref"));
  if (!create || !width || !height || !stride || !channels || !pixels || !unref) return std::nullopt;
  void* pixbuf = create(path.c_str(), nullptr);
  if (!pixbuf) return std::nullopt;
  TDecodedImage image;
  image.Width = width(pixbuf);
  image.Height = height(pixbuf);
  const int n = channels(pixbuf);
  for (int y = 0; y < image.Height; ++y) {
    const uint8_t* row = pixels(pixbuf) + static_cast<size_t>(y) * stride(pixbuf);
    for (int x = 0; x < image.Width; ++x, row += n) {
      image.Rgba.insert(image.Rgba.end(), row, row + 3);
      image.Rgba.push_back(n == 4 ? row[3] : 255);
    }
  }
  unref(pixbuf);
  return image;
}

}  // namespace vantrel::testing
