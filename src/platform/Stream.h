#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

enum class TSeekOrigin { Beginning, Current, End };

// A byte stream with a position, over a file or a memory buffer.
class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to count bytes; gives how many were read (fewer only at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes all count bytes or throws EStreamError.
  virtual void Write(const void* buffer, size_t count) = 0;
  // Moves the position; gives the new position. A position before the start throws.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }

  // Reads exactly count bytes or throws EStreamError ("Stream read error").
  void ReadBuffer(void* buffer, size_t count);
  void WriteBytes(std::span<const uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
  // Everything from the position to the end.
  std::vector<uint8_t> ReadRemaining();
};

// A file opened through a descriptor. Open: read-only; Create: created anew
// (an existing file is emptied) for writing.
class TFileStream final : public TStream {
 public:
  static TFileStream Open(const std::string& fileName);    // "Unable to open file "%s""
  static TFileStream Create(const std::string& fileName);  // "Unable to create file "%s""
  // Read-only, and only a regular file: the open never waits (a FIFO without a writer, a
  // device), and anything but a regular file fails with "Unable to open file "%s"".
  static TFileStream OpenRegular(const std::string& fileName);
  // Takes over a descriptor opened elsewhere; the stream closes it.
  static TFileStream Adopt(int handle, std::string fileName) { return TFileStream(handle, std::move(fileName)); }

  TFileStream(TFileStream&& other) noexcept;
  TFileStream& operator=(TFileStream&& other) noexcept;
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

  // Flushes to the disk and closes; throws when the data could not be written.
  void Close();
  int Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }

 private:
  TFileStream(int handle, std::string fileName) : FHandle(handle), FFileName(std::move(fileName)) {}
  int FHandle = -1;
  std::string FFileName;
};

// A growable buffer owned by the stream.
class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : FBytes(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FBytes.size()); }

  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  std::vector<uint8_t> TakeBytes() {
    FPosition = 0;
    return std::move(FBytes);
  }

 private:
  std::vector<uint8_t> FBytes;
  size_t FPosition = 0;
};

// Read-only view of bytes owned elsewhere; writing throws.
class TBytesViewStream final : public TStream {
 public:
  explicit TBytesViewStream(std::span<const uint8_t> bytes) : FBytes(bytes) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FBytes.size()); }

 private:
  std::span<const uint8_t> FBytes;
  size_t FPosition = 0;
};

// Whole file into memory, opened as OpenRegular opens it: a FIFO, a device or anything but a
// regular file fails at once ("Unable to open file "%s""), never waiting for a writer. A file
// of more than maxBytes fails ("File "%s" is larger than %zu bytes") before it is read, or
// once that much is read should it grow meanwhile; a read that fails gives "Unable to read
// file "%s"".
std::vector<uint8_t> ReadFileBytes(const std::string& fileName, size_t maxBytes = SIZE_MAX);

// The most a settings file, a storage marker or a user-dirs file may hold: far above any
// real one.
constexpr size_t MaxConfigurationFileBytes = size_t{16} << 20;

}  // namespace vantrel
