// The boards vqtess puts into the platform's device tree: a small text file
// (its format is documented in boards.txt, which is also the default list
// built into the program).
//
// A board list is outside input. What is read is capped (file size, line
// length, name length, board count) and anything past a cap is refused with
// kErrValueTooLarge; every lookup is one hash probe, so a list at the cap
// parses in time linear in its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hostError.h"

struct tProductCapsRecord;

namespace nVqtess {

// How a board that comes up after its bridge (Garnet, Beryl) does so on
// the bridge model: at once, never, or late (it misses the first bring-up
// and is there at the next, a restart's).
enum class tBoardReadiness { ready, never, late };

struct tBoard {
  std::string name;
  const tProductCapsRecord* product = nullptr;
  uint32_t serial = 0;
  uint32_t node = 0;
  uint32_t line = 0;  // of its [name] in the list
  tBoardReadiness readiness = tBoardReadiness::ready;
};

struct tBoardListLimits {
  size_t fileBytes = 1024 * 1024;
  size_t lineBytes = 512;
  size_t nameBytes = 64;  // device names and model names
  size_t boards = 4096;
};

class tBoardList {
 public:
  const std::vector<tBoard>& boards() const { return _boards; }
  size_t size() const { return _boards.size(); }
  bool empty() const { return _boards.empty(); }
  // By device name, exactly as listed; null when the list has no such board.
  const tBoard* find(std::string_view name) const;

 private:
  friend bool parseBoardList(std::string_view, const std::string&, tBoardList&, tHostError&,
                             const tBoardListLimits&);
  struct tHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::vector<tBoard> _boards;
  std::unordered_map<std::string, size_t, tHash, std::equal_to<>> _byName;
};

// Parses a list; `origin` names it in messages ("boards.txt:12: ..."). On
// refusal the list is left as it was and the error says which line and why.
bool parseBoardList(std::string_view text, const std::string& origin, tBoardList& list, tHostError& error,
                    const tBoardListLimits& limits = tBoardListLimits{});
// Reads at most limits.fileBytes of the file, then parses it.
bool readBoardList(const std::string& path, tBoardList& list, tHostError& error,
                   const tBoardListLimits& limits = tBoardListLimits{});
// The list built into the program.
const char* defaultBoardList();

// The capability list by model name and by product id; null when absent.
const tProductCapsRecord* findProductByModel(std::string_view model);
const tProductCapsRecord* findProductById(uint32_t productId);

}  // namespace nVqtess
