// The boards vqtess puts into the platform's device tree: a small text file
// (its format is documented in boards.txt, which is also the default list
// built into the program).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct tProductCapsRecord;

namespace nVqtess {

struct tBoard {
  std::string name;
  const tProductCapsRecord* product = nullptr;
  uint32_t serial = 0;
  uint32_t node = 0;
};

class tBoardListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a list; `origin` names it in error messages ("boards.txt:12: ...").
// Throws tBoardListError for anything that is not a valid list.
std::vector<tBoard> parseBoardList(const std::string& text, const std::string& origin);
std::vector<tBoard> readBoardList(const std::string& path);
// The list built into the program.
const char* defaultBoardList();

}  // namespace nVqtess
