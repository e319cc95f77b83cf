#pragma once

#include <string>
#include <vector>

#include "platform/Exception.h"

namespace vantrel {

// Shard index of count (0 <= index < count) of a file list: the files at the positions index,
// index + count, index + 2 * count ... in their order. The count shards of one list hold every
// file exactly once, whichever process or machine takes which, with no coordination.
std::vector<std::string> SelectShard(const std::vector<std::string>& files, int index, int count);

// The same positions of a list of anything (files with their scan roots).
template <typename T>
std::vector<T> SelectShardOf(const std::vector<T>& files, int index, int count) {
  if (count < 1 || index < 0 || index >= count) throw Exception("Invalid shard");
  std::vector<T> shard;
  shard.reserve(files.size() / static_cast<size_t>(count) + 1);
  for (size_t position = static_cast<size_t>(index); position < files.size(); position += static_cast<size_t>(count))
    shard.push_back(files[position]);
  return shard;
}

}  // namespace vantrel
