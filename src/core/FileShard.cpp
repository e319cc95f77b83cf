/*
 * Forwards file names to the shared template, which throws on an invalid shard.
 */
#include "core/FileShard.h"

namespace vantrel {

std::vector<std::string> SelectShard(const std::vector<std::string>& files, int index, int count) {
  return SelectShardOf(files, index, count);
}

}  // namespace vantrel
