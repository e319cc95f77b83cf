/*
 * Supplies the libjpeg error callbacks that GuardedJpegCall relies on. ErrorExit and FailJpeg both
 * store their text in the error manager's Message and then jump through its Jump buffer, so the
 * caller finds the reason there once GuardedJpegCall returns false. InitJpegErrors has to run
 * before any other libjpeg call on the struct.
 */
#include "codecs/JpegLibrary.h"

#include <jerror.h>

namespace vantrel {

namespace {

TJpegErrorManager& ErrorsOf(j_common_ptr info) {
  return *reinterpret_cast<TJpegErrorManager*>(info->err);
}

[[noreturn]] void JumpBack(j_common_ptr info) {
  std::longjmp(ErrorsOf(info).Jump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr info) {
  TJpegErrorManager& errors = ErrorsOf(info);
  char message[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, message);
  std::snprintf(errors.Message, sizeof errors.Message, "%s", message);
  JumpBack(info);
}

void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
      // FailJpeg does not return, so this case never runs on into the next.
      FailJpeg(info, "JPEG data is truncated");
    case JWRN_HUFF_BAD_CODE:
    case JWRN_HIT_MARKER:
      ErrorExit(info);
    default:
      ++info->err->num_warnings;
      break;
  }
}

void OutputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InitJpegErrors(TJpegErrorManager& errors) {
  // jpeg_std_error fills in the whole handler table, format_message included, so our overrides
  // must come after it.
  jpeg_error_mgr* library = jpeg_std_error(&errors.Library);
  library->error_exit = ErrorExit;
  library->emit_message = EmitMessage;
  library->output_message = OutputMessage;
  errors.Message[0] = '\0';
  return library;
}

void FailJpeg(j_common_ptr info, const char* message) {
  std::snprintf(ErrorsOf(info).Message, sizeof ErrorsOf(info).Message, "%s", message);
  JumpBack(info);
}

}  // namespace vantrel
