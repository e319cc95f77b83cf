#pragma once

// Glue between libjpeg's C error handling and our exceptions.
//
// libjpeg reports a fatal error by calling error_exit, which must not return.
// We jump back with longjmp to the point where the library was entered and
// throw from there. A longjmp must not cross a frame that holds an object with
// a destructor, so every call into libjpeg goes through GuardedJpegCall, whose
// frame and callee lambda hold only trivially destructible locals; the owners
// of memory (images, structs to destroy) live in the caller's frame.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <exception>

#include <jpeglib.h>

namespace vantrel {

// Longest message that we store for a failure of our own.
inline constexpr size_t JpegMessageLength = JMSG_LENGTH_MAX > 200 ? JMSG_LENGTH_MAX : 200;

// jpeg_error_mgr first, so that the library's err pointer casts back to it.
struct TJpegErrorManager {
  jpeg_error_mgr Library;
  std::jmp_buf Jump;
  char Message[JpegMessageLength];
};

// Installs our handlers into errors and returns the pointer for cinfo->err:
// fatal errors jump back; warnings are never printed; the warnings that mean
// lost pixel data (premature end of data, bad Huffman code, data segment cut
// short) are treated as fatal, since a batch run would otherwise write an image
// that is partly grey or garbled without telling anyone.
jpeg_error_mgr* InitJpegErrors(TJpegErrorManager& errors);

// Fails the current libjpeg call with our own message (from a callback).
[[noreturn]] void FailJpeg(j_common_ptr info, const char* message);

// Runs body (which calls libjpeg); false when libjpeg failed, with the message
// in errors.Message. body must hold no objects with destructors.
template <typename Body>
bool GuardedJpegCall(TJpegErrorManager& errors, Body& body) {
  if (setjmp(errors.Jump) != 0) return false;
  body();
  return true;
}

}  // namespace vantrel
