/*
 * Deals a list out round-robin, so shard sizes differ by at most one file.
 */
#include "core/FileShard.h"

#include "platform/Exception.h"

namespace vantrel {

std::vector<std::string> SelectShard(const std::vector<std::string>& files, int index, int count) {
  if (count < 1 || index < 0 || index >= count) throw Exception("Invalid shard");
  std::vector<std::string> shard;
  shard.reserve(files.size() / static_cast<size_t>(count) + 1);
  // Of 7 files, shard 1 of 3 takes positions 1 and 4.
  for (size_t position = static_cast<size_t>(index); position < files.size(); position += static_cast<size_t>(count))
    shard.push_back(files[position]);
  return shard;
}

}  // namespace vantrel
