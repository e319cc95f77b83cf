// What the image tool does with what a file carries beside its pixels: the orientation
// turns the picture upright before the fit, the colour profile always goes along, and
// EXIF, XMP, IPTC and resolution go along when asked, edited for the output. exiftool
// reads the sources it tagged and the outputs as an independent reader.

#include <gtest/gtest.h>
#include <zlib.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/GifImage.h"
#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/TiffImage.h"
#include "codecs/WebPImage.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "core/core_test_support.h"
#include "resampling/Orientation.h"
#include "support/IccProfile.h"
#include "support/IndependentDecoder.h"

namespace vantrel {
namespace {

using testing::FileBytes;
using testing::MakeImage;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TScratchFolder;

// 48 x 32, four flat quarters of different colours and a dark bar along the top of the
// left quarter: no turn or mirror of it looks like another.
TRasterImage UprightPicture() {
  return MakeImage(48, 32, TPixelLayout::Rgb8, [](int x, int y) -> std::array<uint8_t, 4> {
    if (y < 4 && x < 16) return {20, 20, 20, 255};
    if (y < 16) return x < 24 ? std::array<uint8_t, 4>{220, 40, 40, 255} : std::array<uint8_t, 4>{40, 200, 60, 255};
    return x < 24 ? std::array<uint8_t, 4>{40, 60, 220, 255} : std::array<uint8_t, 4>{240, 240, 240, 255};
  });
}

// An EXIF block made by Exiv2, as a camera would write it.
std::vector<uint8_t> ExifBlock(int orientation) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
  exif["Exif.Image.Make"] = "Kelpo";
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  return std::vector<uint8_t>(blob.begin(), blob.end());
}

template <typename T>
void WriteWithMetadata(const std::string& path, TRasterImage image, const TImageMetadata& metadata) {
  T graphic;
  graphic.SetImage(std::move(image));
  graphic.EmbeddedMetadata = metadata;
  TFileStream stream = TFileStream::Create(path);
  graphic.SaveToStream(stream, TEncodeOptions{100});
  stream.Close();
}

TImageOptions OptionsFor(int32_t format, bool autoOrient = true, bool keepMetadata = true) {
  TImageOptions options;
  options.TargetWidth = 24;
  options.TargetHeight = 24;
  options.ResizeFit = ifInside;
  options.OutputFormat = format;
  options.TargetPattern = "out/%FILE%-%WIDTH%x%HEIGHT%";
  options.AutoOrient = autoOrient;
  options.KeepMetadata = keepMetadata;
  return options;
}

struct TRunOutput {
  std::string Path;
  std::vector<std::string> Notes;
};

// One file through the tool as the worker drives it.
TRunOutput Resize(const std::string& source, const TImageOptions& options) {
  TImageTool tool(options);
  tool.LoadFromFile(source);
  tool.ResizeImage();
  TRunOutput output{tool.GetTargetFileName(), {}};
  std::filesystem::create_directories(std::filesystem::path(output.Path).parent_path());
  tool.SaveToFile(output.Path);
  output.Notes = tool.MetadataNotes;
  return output;
}

TRasterImage DecodePng(const std::string& path) {
  TPortableNetworkGraphic png;
  png.LoadFromBytes(FileBytes(path));
  return png.TakeImage();
}

int MaxDifference(const TRasterImage& a, const TRasterImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Layout() != b.Layout()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.ByteSize(); ++i) worst = std::max(worst, std::abs(int(a.Data()[i]) - int(b.Data()[i])));
  return worst;
}

// exiftool's values of the tags for each file (-n: numbers as stored), "-" when absent.
std::map<std::string, std::vector<std::string>> ExifTool(const std::vector<std::string>& tags,
                                                         const std::vector<std::string>& files) {
  std::string command = "exiftool -m -q -T -n -FileName";
  for (const auto& tag : tags) command += " -" + tag;
  for (const auto& file : files) command += " " + ShellQuote(file);
  const auto output = RunCommand(command + " 2>/dev/null");
  EXPECT_TRUE(output) << command;
  std::map<std::string, std::vector<std::string>> values;
  std::istringstream lines(output.value_or(""));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.empty()) continue;
    const std::string name = fields[0];
    fields.erase(fields.begin());
    fields.resize(tags.size(), "-");
    values[name] = fields;
  }
  return values;
}

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

const int Inverse[] = {0, 1, 2, 3, 4, 5, 8, 7, 6};

TEST(ImageToolMetadata, EveryOrientationComesOutUprightWhenAppliedAndAsStoredWhenNot) {
  TScratchFolder folder;
  const TRasterImage upright = UprightPicture();
  struct TSource {
    std::string Path;
    int Orientation;
    bool Jpeg;
  };
  std::vector<TSource> sources;
  std::vector<std::string> paths;
  for (const bool jpeg : {true, false})
    for (int orientation = 1; orientation <= 8; ++orientation) {
      // Stored so that the orientation turns it back into the upright picture.
      TImageMetadata metadata;
      metadata.Exif = ExifBlock(orientation);
      const std::string path =
          folder.File(std::string(jpeg ? "j" : "p") + std::to_string(orientation) + (jpeg ? ".jpg" : ".png"));
      TRasterImage stored = OrientImage(upright.Clone(), Inverse[orientation]);
      if (jpeg)
        WriteWithMetadata<TJpegImage>(path, std::move(stored), metadata);
      else
        WriteWithMetadata<TPortableNetworkGraphic>(path, std::move(stored), metadata);
      sources.push_back({path, orientation, jpeg});
      paths.push_back(path);
    }
  // The fixtures say what they should, to a reader of its own.
  const auto tagged = ExifTool({"Orientation"}, paths);
  for (const TSource& source : sources)
    EXPECT_EQ(tagged.at(BaseName(source.Path))[0], std::to_string(source.Orientation));

  std::map<bool, TRasterImage> reference;  // the upright source's output, per source format
  std::vector<std::string> outputs;
  std::map<std::string, int> storedOutputs;  // path -> the source's orientation
  for (const TSource& source : sources) {
    SCOPED_TRACE(source.Path);
    const TRunOutput on = Resize(source.Path, OptionsFor(ImageFormatPng));
    // The size and the name follow the upright picture.
    EXPECT_EQ(BaseName(on.Path), BaseName(source.Path).substr(0, 2) + "-24x16.png");
    TRasterImage pixels = DecodePng(on.Path);
    if (source.Orientation == 1) reference[source.Jpeg] = pixels.Clone();
    // The same picture as from the upright source; a JPEG stored turned was encoded from
    // other blocks, so its pixels differ by a little.
    EXPECT_LE(MaxDifference(pixels, reference[source.Jpeg]), source.Jpeg ? 24 : 0);
    outputs.push_back(on.Path);

    TImageOptions asStored = OptionsFor(ImageFormatPng, false);
    asStored.TargetPattern = "stored/%FILE%-%WIDTH%x%HEIGHT%";
    const TRunOutput off = Resize(source.Path, asStored);
    const bool swapped = Inverse[source.Orientation] >= 5;
    EXPECT_EQ(BaseName(off.Path), BaseName(source.Path).substr(0, 2) + (swapped ? "-16x24.png" : "-24x16.png"));
    storedOutputs[off.Path] = source.Orientation;
    // Off: the stored pixels, fitted as they are.
    TScratchFolder plain;
    TRasterImage stored = OrientImage(upright.Clone(), Inverse[source.Orientation]);
    const std::string plainPath = plain.File(source.Jpeg ? "s.jpg" : "s.png");
    if (source.Jpeg)
      WriteWithMetadata<TJpegImage>(plainPath, std::move(stored), {});
    else
      WriteWithMetadata<TPortableNetworkGraphic>(plainPath, std::move(stored), {});
    EXPECT_EQ(MaxDifference(DecodePng(off.Path), DecodePng(Resize(plainPath, OptionsFor(ImageFormatPng)).Path)), 0);
  }
  // The outputs say orientation 1 to the other reader too, and are 24 x 16.
  const auto read = ExifTool({"Orientation", "ImageWidth", "ImageHeight"}, outputs);
  for (const std::string& output : outputs) {
    const auto& values = read.at(BaseName(output));
    EXPECT_TRUE(values[0] == "1" || values[0] == "-") << output << " " << values[0];
    EXPECT_EQ(values[1], "24");
    EXPECT_EQ(values[2], "16");
  }
  // Not turned, they keep the source's orientation, so that viewers still show them upright.
  std::vector<std::string> storedPaths;
  for (const auto& [path, orientation] : storedOutputs) storedPaths.push_back(path);
  const auto kept = ExifTool({"Orientation"}, storedPaths);
  for (const auto& [path, orientation] : storedOutputs)
    EXPECT_EQ(kept.at(BaseName(path))[0], std::to_string(orientation)) << path;
}

// A photo as a camera and a cataloguing program leave it: tagged by exiftool, with a
// thumbnail of the old picture, turned a quarter by its orientation, at 300 dpi.
std::string TaggedPhoto(const TScratchFolder& folder, const std::string& name, bool withProfile = false) {
  const std::string path = folder.File(name);
  testing::WriteImageFile<TJpegImage>(path, UprightPicture());
  const std::string thumbnail = folder.File("thumb.jpg");
  testing::WriteImageFile<TJpegImage>(thumbnail, MakeImage(8, 8, TPixelLayout::Rgb8, [](int, int) {
                                        return std::array<uint8_t, 4>{9, 9, 9, 255};
                                      }));
  std::string command =
      "exiftool -q -overwrite_original -Orientation#=6 '-DateTimeOriginal=2024:05:06 07:08:09' "
      "-Make=Kelpo -Model=K1 -GPSLatitude=48.1 -GPSLatitudeRef=N -GPSLongitude=11.5 "
      "-GPSLongitudeRef=E -ExifImageWidth=48 -ExifImageHeight=32 -XMP-dc:Subject=alpha "
      "-XMP-dc:Subject=beta -IPTC:Keywords=harbour -JFIF:ResolutionUnit=inches "
      "-JFIF:XResolution=300 -JFIF:YResolution=300 -XResolution=300 -YResolution=300 "
      "-ResolutionUnit=inches '-ThumbnailImage<=" +
      thumbnail + "'";
  if (withProfile) {
    const std::string profile = folder.Write("p3.icc", "");
    const std::vector<uint8_t> bytes = testing::DisplayP3LikeProfile();
    std::ofstream(profile, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    command += " '-ICC_Profile<=" + profile + "'";
  }
  EXPECT_TRUE(RunCommand(command + " " + ShellQuote(path) + " 2>&1")) << command;
  return path;
}

TEST(ImageToolMetadata, ExifXmpIptcAndResolutionAreKeptAndDescribeTheOutput) {
  TScratchFolder folder;
  const std::string photo = TaggedPhoto(folder, "photo.jpg");
  const auto source = ExifTool({"ThumbnailLength"}, {photo});
  ASSERT_NE(source.at("photo.jpg")[0], "-");  // the source does have a thumbnail

  std::vector<std::string> outputs;
  for (const int32_t format : {ImageFormatJpeg, ImageFormatPng, ImageFormatTiff}) {
    const TRunOutput output = Resize(photo, OptionsFor(format));
    EXPECT_TRUE(output.Notes.empty()) << output.Notes[0];
    outputs.push_back(output.Path);
  }
  const std::vector<std::string> tags = {"EXIF:DateTimeOriginal", "EXIF:Make",        "EXIF:Model",
                                         "EXIF:GPSLatitude",      "EXIF:Orientation", "EXIF:ExifImageWidth",
                                         "EXIF:ExifImageHeight",  "ThumbnailLength",  "XMP:Subject",
                                         "IPTC:Keywords",         "JFIF:XResolution", "PNG:PixelsPerUnitX",
                                         "IFD0:XResolution"};
  const auto read = ExifTool(tags, outputs);
  // Upright, the 48 x 32 picture turned a quarter fits 24 x 24 as 16 x 24.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"photo-16x24.jpg",
       {"2024:05:06 07:08:09", "Kelpo", "K1", "48.1", "1", "16", "24", "-", "alpha, beta", "harbour", "300", "-",
        "300"}},
      {"photo-16x24.png",
       {"2024:05:06 07:08:09", "Kelpo", "K1", "48.1", "1", "16", "24", "-", "alpha, beta", "-", "-", "11811", "300"}},
      // TIFF: the camera's tags in its first directory, the EXIF and GPS directories, IPTC.
      {"photo-16x24.tif",
       {"2024:05:06 07:08:09", "Kelpo", "K1", "48.1", "1", "16", "24", "-", "alpha, beta", "harbour", "-", "-",
        "300"}},
  };
  for (const auto& [name, values] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(read.count(name));
    for (size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(read.at(name)[i], values[i]) << tags[i];
  }
}

TEST(ImageToolMetadata, KeepMetadataOffLeavesOnlyTheColourProfile) {
  TScratchFolder folder;
  const std::string photo = TaggedPhoto(folder, "photo.jpg", true);
  std::vector<std::string> outputs;
  for (const int32_t format : {ImageFormatJpeg, ImageFormatPng, ImageFormatTiff})
    outputs.push_back(Resize(photo, OptionsFor(format, true, false)).Path);
  // The same size as stored: the pixels are unchanged, yet the file is not copied with
  // its metadata.
  TImageOptions same = OptionsFor(ImageFormatNone, false, false);
  same.TargetWidth = same.TargetHeight = 48;
  same.TargetPattern = "same/%FILE%";
  outputs.push_back(Resize(photo, same).Path);
  const auto read = ExifTool(
      {"EXIF:Make", "EXIF:GPSLatitude", "XMP:Subject", "IPTC:Keywords", "ICC_Profile:ProfileDescription"}, outputs);
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    EXPECT_EQ(read.at(BaseName(output)), (std::vector<std::string>{"-", "-", "-", "-", "Display P3 like (test)"}));
  }
}

// The profiles exiftool extracts from the files, in their order (empty where none), in
// one run of it.
std::vector<std::vector<uint8_t>> ProfilesOf(const std::vector<std::string>& paths) {
  std::string command = "exiftool -q -b -ICC_Profile -w %d%f.%e.icc";
  for (const auto& path : paths) command += " " + ShellQuote(path);
  RunCommand(command + " 2>/dev/null");
  std::vector<std::vector<uint8_t>> profiles;
  for (const auto& path : paths) profiles.push_back(FileBytes(path + ".icc"));
  return profiles;
}

TEST(ImageToolMetadata, ColourProfileBytesGoAlongToEveryFormatThatHoldsOne) {
  TScratchFolder folder;
  const std::vector<uint8_t> profile = testing::DisplayP3LikeProfile();
  const std::string icc = folder.File("p3.icc");
  std::ofstream(icc, std::ios::binary).write(reinterpret_cast<const char*>(profile.data()), profile.size());
  const std::string jpeg = folder.File("p3.jpg"), png = folder.File("p3.png"), plain = folder.File("plain.jpg");
  testing::WriteImageFile<TJpegImage>(jpeg, UprightPicture());
  testing::WriteImageFile<TPortableNetworkGraphic>(png, UprightPicture());
  testing::WriteImageFile<TJpegImage>(plain, UprightPicture());
  ASSERT_TRUE(RunCommand("exiftool -q -overwrite_original '-ICC_Profile<=" + icc + "' " + ShellQuote(jpeg) + " " +
                         ShellQuote(png) + " 2>&1"));

  std::vector<std::string> withProfile, withoutProfile;
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "metadata kept" : "metadata not kept");
    TImageOptions options = OptionsFor(ImageFormatNone, true, keep);
    for (const int32_t format : {ImageFormatJpeg, ImageFormatPng, ImageFormatTiff}) {
      options.OutputFormat = format;
      options.TargetPattern = std::string(keep ? "kept" : "dropped") + "/%FILE%";
      const TRunOutput output = Resize(jpeg, options);
      withProfile.push_back(output.Path);
      // Our own reader finds the same bytes.
      std::unique_ptr<TGraphic> graphic = KnownImageFormats().CreateGraphic(format);
      graphic->LoadFromBytes(FileBytes(output.Path));
      EXPECT_EQ(graphic->EmbeddedMetadata.IccProfile, profile) << output.Path;
      withoutProfile.push_back(Resize(plain, options).Path);
    }
    options.OutputFormat = ImageFormatJpeg;
    withProfile.push_back(Resize(png, options).Path);
  }
  const auto found = ProfilesOf(withProfile);
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], profile) << withProfile[i];
  for (const auto& none : ProfilesOf(withoutProfile)) EXPECT_TRUE(none.empty());
}

TEST(ImageToolMetadata, WithoutMetadataOrWithBothOptionsOffTheOutputIsTheSameAsWithout) {
  // A source with EXIF (orientation 1) and XMP but no profile, with both options off, and
  // a source with none of them whatever the options, give the bytes of a plain source.
  TScratchFolder folder;
  TImageMetadata metadata;
  metadata.Exif = ExifBlock(1);
  metadata.Xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  for (const bool jpeg : {true, false}) {
    const std::string tagged = folder.File(jpeg ? "tagged.jpg" : "tagged.png");
    const std::string plain = folder.File(jpeg ? "plain.jpg" : "plain.png");
    if (jpeg) {
      WriteWithMetadata<TJpegImage>(tagged, UprightPicture(), metadata);
      WriteWithMetadata<TJpegImage>(plain, UprightPicture(), {});
    } else {
      WriteWithMetadata<TPortableNetworkGraphic>(tagged, UprightPicture(), metadata);
      WriteWithMetadata<TPortableNetworkGraphic>(plain, UprightPicture(), {});
    }
    for (const int32_t format : {ImageFormatJpeg, ImageFormatPng, ImageFormatTiff, ImageFormatBmp}) {
      SCOPED_TRACE(std::string(jpeg ? "jpeg" : "png") + " to " + std::to_string(format));
      const std::vector<uint8_t> expected = FileBytes(Resize(plain, OptionsFor(format, false, false)).Path);
      EXPECT_EQ(FileBytes(Resize(plain, OptionsFor(format, true, true)).Path), expected);
      EXPECT_EQ(FileBytes(Resize(tagged, OptionsFor(format, false, false)).Path), expected);
    }
  }
}

// A PNG with one more chunk after IHDR.
std::vector<uint8_t> PngWithChunk(const char* type, const std::vector<uint8_t>& data) {
  TPortableNetworkGraphic png;
  png.SetImage(UprightPicture());
  TMemoryStream stream;
  png.SaveToStream(stream);
  std::vector<uint8_t> bytes = stream.TakeBytes();
  std::vector<uint8_t> chunk(4);
  for (int i = 0; i < 4; ++i) chunk[i] = static_cast<uint8_t>(data.size() >> (24 - 8 * i));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
  bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());  // signature 8 + IHDR 25
  return bytes;
}

// size bytes starting with start, the rest zeros, deflated a megabyte at a time.
std::vector<uint8_t> DeflatedZeros(const std::vector<uint8_t>& start, size_t size) {
  z_stream z{};
  deflateInit(&z, 1);
  std::vector<uint8_t> out, block(1 << 20, 0), buffer(1 << 16);
  for (size_t done = 0; done < size;) {
    const size_t count = std::min(block.size(), size - done);
    if (done == 0) std::copy(start.begin(), start.end(), block.begin());
    z.next_in = block.data();
    z.avail_in = static_cast<uInt>(count);
    done += count;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, done == size ? Z_FINISH : Z_NO_FLUSH);
      out.insert(out.end(), buffer.data(), buffer.data() + buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (done == count) std::fill(block.begin(), block.begin() + start.size(), 0);
  }
  deflateEnd(&z);
  return out;
}

TEST(ImageToolMetadata, HostileBlocksAreDroppedWithANoteAndThePictureIsStillResized) {
  TScratchFolder folder;
  const size_t huge = size_t{100} << 20;
  // A 100 MB colour profile (its header says so) and a 100 MB XMP packet, compressed.
  std::vector<uint8_t> header = testing::DisplayP3LikeProfile();
  for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(huge >> (24 - 8 * i));
  std::vector<uint8_t> iccp = {'x', 0, 0};
  const std::vector<uint8_t> profile = DeflatedZeros(header, huge);
  iccp.insert(iccp.end(), profile.begin(), profile.end());
  const std::string keyword = "XML:com.adobe.xmp";
  std::vector<uint8_t> itxt(keyword.begin(), keyword.end());
  itxt.insert(itxt.end(), {0, 1, 0, 0, 0});  // compressed, method 0, no language, no translated key
  const std::vector<uint8_t> packet = DeflatedZeros({'<', 'x'}, huge);
  itxt.insert(itxt.end(), packet.begin(), packet.end());
  // An EXIF block whose first directory lies beyond its end.
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0x7F, 0xFF, 0xFF, 0xF0, 0, 1, 2, 3};

  const struct {
    std::string Name;
    std::vector<uint8_t> Bytes;
    const char* Note;
  } cases[] = {
      {"profile.png", PngWithChunk("iCCP", iccp), "iCCP"},
      {"xmp.png", PngWithChunk("iTXt", itxt), "iTXt"},
      {"exif.png", PngWithChunk("eXIf", std::vector<uint8_t>(exif.begin() + 6, exif.end())), "EXIF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = folder.File(c.Name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.Bytes.data()), c.Bytes.size());
    for (const int32_t format : {ImageFormatJpeg, ImageFormatPng}) {
      const TRunOutput output = Resize(path, OptionsFor(format));
      ASSERT_FALSE(output.Notes.empty());
      EXPECT_NE(output.Notes[0].find(c.Note), std::string::npos) << output.Notes[0];
      std::unique_ptr<TGraphic> graphic = KnownImageFormats().CreateGraphic(format);
      graphic->LoadFromBytes(FileBytes(output.Path));
      EXPECT_EQ(graphic->Width(), 24);
      EXPECT_TRUE(graphic->EmbeddedMetadata.Empty());
    }
  }
}

// A photo of each format that keeps its metadata in blocks, tagged by exiftool with a
// camera, an author and where it was taken.
std::vector<std::string> PersonalPhotos(const TScratchFolder& folder) {
  const std::vector<std::string> paths = {folder.File("photo.jpg"), folder.File("photo.png"), folder.File("photo.tif"),
                                          folder.File("photo.webp")};
  testing::WriteImageFile<TJpegImage>(paths[0], UprightPicture());
  testing::WriteImageFile<TPortableNetworkGraphic>(paths[1], UprightPicture());
  testing::WriteImageFile<TTiffImage>(paths[2], UprightPicture());
  testing::WriteImageFile<TWebPImage>(paths[3], UprightPicture());
  std::string command =
      "exiftool -q -overwrite_original -Artist=Ann -Make=Kelpo -Model=K1 -GPSLatitude=48.1 -GPSLatitudeRef=N "
      "-GPSLongitude=11.5 -GPSLongitudeRef=E -XMP-dc:Creator=Ann -XMP-exif:GPSLatitude=48.1N "
      "-XMP-photoshop:City=Harbourtown -XResolution=300 -YResolution=300 -ResolutionUnit=inches";
  for (const auto& path : paths) command += " " + ShellQuote(path);
  EXPECT_TRUE(RunCommand(command + " 2>&1")) << command;
  return paths;
}

// The bytes of a JPEG from its first scan header to its end: what lossless removal keeps.
std::vector<uint8_t> JpegScans(const std::vector<uint8_t>& file) {
  for (size_t at = 2; at + 4 <= file.size();) {
    if (file[at] != 0xFF) return {};
    if (file[at + 1] == 0xDA) return std::vector<uint8_t>(file.begin() + at, file.end());
    at += 2 + (size_t{file[at + 2]} << 8 | file[at + 3]);
  }
  return {};
}

TEST(ImageToolMetadata, NoPersonalTagWithoutMetadataAndNoPositionWithoutLocation) {
  TScratchFolder folder;
  const std::vector<std::string> sources = PersonalPhotos(folder);
  const std::vector<std::string> tags = {"Artist",          "Make",        "Model", "GPS:GPSLatitude",
                                         "XMP:Creator",     "XMP:GPSLatitude", "XMP:City", "XResolution"};
  const auto tagged = ExifTool(tags, sources);
  for (const auto& source : sources)
    EXPECT_EQ(tagged.at(BaseName(source)),
              (std::vector<std::string>{"Ann", "Kelpo", "K1", "48.1", "Ann", "48.1", "Harbourtown", "300"}))
        << source;

  struct TCase {
    std::string Folder;
    bool KeepMetadata, KeepLocation, Resized;
    std::vector<std::string> Expected;
    int32_t Format = ImageFormatNone;
  };
  std::vector<TCase> cases = {
      // "*": the format's default resolution (none, JFIF's 1:1, TIFF's 72), not the source's.
      {"none-resized", false, true, true, {"-", "-", "-", "-", "-", "-", "-", "*"}},
      {"none-same", false, true, false, {"-", "-", "-", "-", "-", "-", "-", "*"}},
      // Without metadata the location option changes nothing.
      {"none-nolocation", false, false, false, {"-", "-", "-", "-", "-", "-", "-", "*"}},
      {"nolocation-resized", true, false, true, {"Ann", "Kelpo", "K1", "-", "Ann", "-", "-", "300"}},
      {"nolocation-same", true, false, false, {"Ann", "Kelpo", "K1", "-", "Ann", "-", "-", "300"}},
      {"all-resized", true, true, true, {"Ann", "Kelpo", "K1", "48.1", "Ann", "48.1", "Harbourtown", "300"}},
  };
  // Every source into every one of these formats ("?": the resolution, which each format
  // states its own way).
  for (const int32_t format : {ImageFormatJpeg, ImageFormatPng, ImageFormatTiff, ImageFormatWebP}) {
    const std::string name = std::to_string(format);
    cases.push_back({"none-to-" + name, false, true, true, {"-", "-", "-", "-", "-", "-", "-", "?"}, format});
    cases.push_back(
        {"nolocation-to-" + name, true, false, true, {"Ann", "Kelpo", "K1", "-", "Ann", "-", "-", "?"}, format});
  }
  std::map<std::string, const TCase*> expected;
  std::vector<std::string> outputs;
  for (const TCase& c : cases) {
    TImageOptions options = OptionsFor(c.Format, true, c.KeepMetadata);
    options.KeepLocation = c.KeepLocation;
    options.TargetWidth = options.TargetHeight = c.Resized ? 24 : 48;
    options.TargetPattern = c.Folder + (c.Format == ImageFormatNone ? "/%FILE%" : "/%FILE%-%EXT%");
    for (const auto& source : sources) {
      const TRunOutput output = Resize(source, options);
      EXPECT_TRUE(output.Notes.empty()) << output.Path << ": " << output.Notes[0];
      outputs.push_back(output.Path);
      expected[output.Path] = &c;
    }
  }
  const auto read = ExifTool(tags, outputs);
  for (const auto& output : outputs) {
    SCOPED_TRACE(output);
    ASSERT_TRUE(read.count(BaseName(output)));
  }
  // exiftool -T names the files only: read each case's folder apart.
  for (const TCase& c : cases) {
    std::vector<std::string> inCase;
    for (const auto& [path, which] : expected)
      if (which == &c) inCase.push_back(path);
    const auto values = ExifTool(tags, inCase);
    for (const auto& path : inCase) {
      std::vector<std::string> found = values.at(BaseName(path));
      if ((c.Expected.back() == "*" && (found.back() == "-" || found.back() == "1" || found.back() == "72")) ||
          c.Expected.back() == "?")
        found.back() = c.Expected.back();
      EXPECT_EQ(found, c.Expected) << path;
    }
  }

  // Written back unchanged, a JPEG keeps its scans and a PNG its image data byte for byte.
  for (const char* name : {"none-same", "nolocation-same"}) {
    const std::vector<uint8_t> scans = JpegScans(FileBytes(sources[0]));
    ASSERT_FALSE(scans.empty());
    EXPECT_EQ(JpegScans(FileBytes(folder.File(std::string(name) + "/photo.jpg"))), scans) << name;
    const std::vector<uint8_t> png = FileBytes(folder.File(std::string(name) + "/photo.png"));
    const std::vector<uint8_t> source = FileBytes(sources[1]);
    const auto idat = [](const std::vector<uint8_t>& bytes) {
      const std::string text(bytes.begin(), bytes.end());
      const size_t at = text.find("IDAT");
      return at == std::string::npos ? std::string() : text.substr(at - 4, text.find("IEND") - at + 4);
    };
    EXPECT_FALSE(idat(source).empty());
    EXPECT_EQ(idat(png), idat(source)) << name;
  }
  // And they are still the same pictures to an independent decoder.
  for (const std::string name : {"none-same/photo.jpg", "none-same/photo.png", "none-same/photo.webp",
                                 "nolocation-same/photo.jpg", "nolocation-same/photo.webp"}) {
    const bool webp = name.ends_with(".webp");
    const std::string source = folder.File(name.substr(name.find('/') + 1));
    const auto decoded = webp ? testing::DecodeWithDwebp(folder.File(name)) : testing::DecodeWithQt(folder.File(name));
    const auto original = webp ? testing::DecodeWithDwebp(source) : testing::DecodeWithQt(source);
    ASSERT_TRUE(decoded && original) << name;
    EXPECT_EQ(decoded->Width, 48) << name;
    EXPECT_TRUE(decoded->Rgba == original->Rgba) << name;
  }
}

// exiftool's verbose listing of a file: each Orientation it finds, with the type it is stored as.
std::vector<std::string> StoredOrientations(const std::string& path) {
  const auto output = RunCommand("exiftool -v2 " + ShellQuote(path) + " 2>/dev/null");
  std::vector<std::string> found;
  std::istringstream lines(output.value_or(""));
  for (std::string line, next; std::getline(lines, line);) {
    const size_t at = line.find("Orientation = ");
    if (at == std::string::npos || !std::getline(lines, next)) continue;
    const size_t type = next.find("bytes, ");
    found.push_back(line.substr(at + 14) + " " +
                    (type == std::string::npos ? next : next.substr(type + 7, next.find(')') - type - 7)));
  }
  return found;
}

TEST(ImageToolMetadata, OrientationIsWrittenAsShortTurnedOrNot) {
  TScratchFolder folder;
  // Orientation 6 stored as LONG and as ASCII by other writers, and as a TIFF's own tag.
  const auto jpegWith = [&](const std::string& name, const Exiv2::Value& value) {
    Exiv2::ExifData exif;
    exif.add(Exiv2::ExifKey("Exif.Image.Orientation"), &value);
    exif["Exif.Image.Make"] = "Kelpo";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    TImageMetadata metadata;
    metadata.Exif.assign(blob.begin(), blob.end());
    WriteWithMetadata<TJpegImage>(folder.File(name), UprightPicture(), metadata);
    return folder.File(name);
  };
  Exiv2::ULongValue asLong;
  asLong.read("6");
  const Exiv2::AsciiValue asText("6");
  const std::string tiff = folder.File("tag.tif");
  testing::WriteImageFile<TTiffImage>(tiff, UprightPicture());
  ASSERT_TRUE(RunCommand("tiffset -s 274 6 " + ShellQuote(tiff) + " 2>&1"));
  const std::vector<std::string> sources = {jpegWith("long.jpg", asLong), jpegWith("text.jpg", asText), tiff};
  EXPECT_EQ(StoredOrientations(sources[0]), (std::vector<std::string>{"6 int32u[1]"}));
  EXPECT_EQ(StoredOrientations(sources[1]), (std::vector<std::string>{"6 string[1]"}));

  for (const bool turned : {true, false})
    for (const int32_t format : {ImageFormatJpeg, ImageFormatTiff})
      for (const std::string& source : sources) {
        SCOPED_TRACE(source + (turned ? " turned" : " as stored") + " to format " + std::to_string(format));
        TImageOptions options = OptionsFor(format, turned);
        options.TargetPattern = std::string(turned ? "turned" : "stored") + "/%FILE%-%EXT%";
        const TRunOutput output = Resize(source, options);
        const std::string expected = std::string(turned ? "1" : "6") + " int16u[1]";
        // A TIFF names it in its own directory only, a JPEG in its EXIF block.
        EXPECT_EQ(StoredOrientations(output.Path), (std::vector<std::string>{expected}));
      }
}

// A GIF carries no metadata the options keep, but may hold a comment and an XMP packet:
// without "Keep metadata" they go when it is written back unchanged, its frame stays.
TEST(ImageToolMetadata, AnUnchangedGifLosesItsCommentAndXmpWithoutMetadata) {
  TScratchFolder folder;
  const std::string source = folder.File("anim.gif");
  testing::WriteImageFile<TGIFImageEx>(source, UprightPicture());
  ASSERT_TRUE(RunCommand("exiftool -q -overwrite_original -Comment=secret -XMP-dc:Creator=Ann " + ShellQuote(source) +
                         " 2>&1"));
  const std::vector<std::string> tags = {"File:Comment", "XMP:Creator"};
  EXPECT_EQ(ExifTool(tags, {source}).at("anim.gif"), (std::vector<std::string>{"secret", "Ann"}));
  TImageOptions options = OptionsFor(ImageFormatNone, true, true);
  options.TargetWidth = options.TargetHeight = 48;
  for (const bool keep : {true, false}) {
    options.KeepMetadata = keep;
    options.TargetPattern = std::string(keep ? "kept" : "dropped") + "/%FILE%";
    const std::string output = Resize(source, options).Path;
    const std::vector<std::string> expected =
        keep ? std::vector<std::string>{"secret", "Ann"} : std::vector<std::string>{"-", "-"};
    EXPECT_EQ(ExifTool(tags, {output}).at("anim.gif"), expected);
    const auto decoded = testing::DecodeWithQt(output), original = testing::DecodeWithQt(source);
    ASSERT_TRUE(decoded && original);
    EXPECT_TRUE(decoded->Rgba == original->Rgba);
  }
}

}  // namespace
}  // namespace vantrel
