#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vantrel {

// Replaces fileName with bytes so that readers and crashes see either the old
// file or the complete new one: the bytes go to a fresh temporary file in the
// same folder, which is flushed to the disk and then renamed over fileName.
// An existing file's permission bits are kept. Gives false when any step
// failed; the temporary file is removed then and fileName is left as it was.
bool WriteFileAtomically(const std::string& fileName, std::span<const uint8_t> bytes);

}  // namespace vantrel
