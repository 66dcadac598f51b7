// The host's board-list parser over arbitrary text. Whatever it is handed it
// either refuses with a code and a message that names the list, or gives a
// list that keeps every promise: within the caps, each board with a product,
// a non-zero node no other board has, and found again by its own name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "boardList.h"

// Small caps, so that the fuzzer reaches them with small inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nVqtess::tBoardListLimits limits;
  limits.fileBytes = 4096;
  limits.lineBytes = 96;
  limits.nameBytes = 24;
  limits.boards = 16;

  nVqtess::tBoardList list;
  nVqtess::tHostError error;
  if (!nVqtess::parseBoardList(text, "fuzz", list, error, limits)) {
    if (error.code >= 0 || error.what.rfind("fuzz:", 0) != 0 || !list.empty()) std::abort();
    // A message quotes at most 64 characters of outside text (4 each when
    // escaped): its size never follows the input's.
    if (error.what.size() > 400) std::abort();
    return 0;
  }
  if (list.empty() || list.size() > limits.boards) std::abort();
  std::unordered_set<uint32_t> nodes;
  for (const nVqtess::tBoard& board : list.boards()) {
    if (board.product == nullptr || board.node == 0 || !nodes.insert(board.node).second) std::abort();
    if (board.name.empty() || board.name.size() > limits.nameBytes) std::abort();
    if (list.find(board.name) != &board) std::abort();
  }
  return 0;
}
