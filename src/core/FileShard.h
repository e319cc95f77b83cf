#pragma once

#include <string>
#include <vector>

namespace vantrel {

// Shard index of count (0 <= index < count) of a file list: the files at the positions index,
// index + count, index + 2 * count ... in their order. The count shards of one list hold every
// file exactly once, whichever process or machine takes which, with no coordination.
std::vector<std::string> SelectShard(const std::vector<std::string>& files, int index, int count);

}  // namespace vantrel
