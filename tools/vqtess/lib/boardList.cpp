/*
 * Turns the text of a board list into boards tied to their capability records. parseBoardList goes
 * through the text once, line by line, adding a board at each section header and applying settings
 * to the latest one, then numbers the boards that named no node. It works on a local list and
 * moves it out at the very end, so a refused text leaves the caller's list untouched. Products are
 * looked up in an index built on first use.
 */
#include "boardList.h"

#include <cstdio>
#include <unordered_set>

#include "boundedRead.h"
#include "caps/tCapsList.h"
#include "numbers.h"
#include "support/statusCodes.h"
#include "vqtessDefaultBoards.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "boardList";

std::string_view trim(std::string_view text) {
  const char* space = " \t\r";
  const size_t begin = text.find_first_not_of(space);
  // Text of nothing but blanks has no first character to keep and gives an empty view, which
  // callers test with empty().
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(space);
  return text.substr(begin, end - begin + 1);
}

// The capability list indexed once: model names and product ids are unique
// in it, so each maps to exactly one record.
struct tProductIndex {
  // The keys are views of the records' own model names, not copies, so the records have to outlive
  // the index.
  std::unordered_map<std::string_view, const tProductCapsRecord*> byModel;
  std::unordered_map<uint32_t, const tProductCapsRecord*> byId;

  tProductIndex() {
    for (const tProductCapsRecord* record : tCapsList::records()) {
      byModel.emplace(record->modelName, record);
      byId.emplace(record->productId, record);
    }
  }
};

// A function-local static is built once, on the first lookup, so the capability list is not read
// during static initialization on this index's account.
const tProductIndex& productIndex() {
  static const tProductIndex index;
  return index;
}

std::string hexText(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string byteText(unsigned char value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

// _byName holds positions in _boards, not pointers, so it stays right when the vector grows while
// parsing. The pointer returned here does not survive such growth.
const tBoard* tBoardList::find(std::string_view name) const {
  auto found = _byName.find(name);
  return found == _byName.end() ? nullptr : &_boards[found->second];
}

const tProductCapsRecord* findProductByModel(std::string_view model) {
  auto found = productIndex().byModel.find(model);
  return found == productIndex().byModel.end() ? nullptr : found->second;
}

const tProductCapsRecord* findProductById(uint32_t productId) {
  auto found = productIndex().byId.find(productId);
  return found == productIndex().byId.end() ? nullptr : found->second;
}

bool parseBoardList(std::string_view text, const std::string& origin, tBoardList& list, tHostError& error,
                    const tBoardListLimits& limits) {
  tTextRefusal parse(kSource, origin, error);
  if (text.size() > limits.fileBytes) {
    return parse.refuse(kErrValueTooLarge, __LINE__, 1,
                        "the list is larger than " + std::to_string(limits.fileBytes) + " bytes");
  }
  tBoardList parsed;
  // Runs parallel to _boards, one flag for each board at the same index; the numbering at the end
  // relies on that.
  std::vector<bool> explicitNode;
  std::unordered_map<uint32_t, uint32_t> nodeLines;  // explicit node id -> its line
  bool hasProduct = false;

  // A section is complete when the next one starts or the list ends.
  auto finishSection = [&]() {
    // Before the first header there is no section to check. hasProduct describes only the last
    // board, so this has to run before another board is added and the flag is reset.
    if (parsed._boards.empty() || hasProduct) return true;
    const tBoard& board = parsed._boards.back();
    return parse.refuse(kErrMissingObject, __LINE__, board.line,
                        "device " + board.name + " has no model or product");
  };

  uint32_t number = 0;
  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    // The last line may lack its newline. A text that ends in one yields no extra empty line,
    // because position then equals the size and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(position, end - position);
    position = end + 1;
    ++number;
    if (raw.size() > limits.lineBytes) {
      return parse.refuse(kErrValueTooLarge, __LINE__, number,
                          "line longer than " + std::to_string(limits.lineBytes) + " bytes");
    }
    for (size_t i = 0; i < raw.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(raw[i]);
      // Checked on the raw line, so control bytes inside a comment are refused too. Tab passes, as
      // does the carriage return of CRLF files, which trim removes later; bytes from 0x80 up pass
      // as well.
      if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) {
        return parse.refuse(kErrInvalidArgument, __LINE__, number,
                            "byte " + byteText(c) + " at column " + std::to_string(i + 1) + " is not text");
      }
    }
    // A '#' starts a comment wherever it stands, so neither names nor values can contain one.
    // Without it find gives npos and the whole line is kept.
    const std::string_view line = trim(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;

    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 2) {
        return parse.refuse(kErrInvalidArgument, __LINE__, number, "a section is a device name in brackets");
      }
      if (!finishSection()) return false;
      const std::string_view name = trim(line.substr(1, line.size() - 2));
      if (name.empty()) return parse.refuse(kErrInvalidArgument, __LINE__, number, "empty device name");
      if (name.size() > limits.nameBytes) {
        return parse.refuse(kErrValueTooLarge, __LINE__, number,
                            "device name longer than " + std::to_string(limits.nameBytes) + " characters");
      }
      if (const tBoard* first = parsed.find(name)) {
        return parse.refuse(kErrInvalidArgument, __LINE__, number,
                            "device " + std::string(name) + " listed twice (first on line " +
                                std::to_string(first->line) + ")");
      }
      // Tested before the board is added, so a list of exactly limits.boards boards is accepted
      // and the next header is refused.
      if (parsed._boards.size() == limits.boards) {
        return parse.refuse(kErrValueTooLarge, __LINE__, number,
                            "more than " + std::to_string(limits.boards) + " boards");
      }
      tBoard board;
      board.name = name;
      board.line = number;
      // Comes before push_back for two reasons: size() is still the new board's index, and the
      // move below takes the name out of board.
      parsed._byName.emplace(board.name, parsed._boards.size());
      parsed._boards.push_back(std::move(board));
      explicitNode.push_back(false);
      hasProduct = false;
      continue;
    }

    // Only the first '=' divides the line, so a value may contain more of them.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return parse.refuse(kErrInvalidArgument, __LINE__, number, "expected key = value");
    if (parsed._boards.empty()) {
      return parse.refuse(kErrInvalidArgument, __LINE__, number, "a setting before the first [device]");
    }
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    tBoard& board = parsed._boards.back();
    if (key == "model" || key == "product") {
      // One flag covers both keys, so a section that gives a model and a product is refused even
      // if they name the same record.
      if (hasProduct) return parse.refuse(kErrInvalidArgument, __LINE__, number, "model or product given twice");
      if (key == "model") {
        if (value.empty()) return parse.refuse(kErrInvalidArgument, __LINE__, number, "empty model name");
        if (value.size() > limits.nameBytes) {
          return parse.refuse(kErrValueTooLarge, __LINE__, number,
                              "model name longer than " + std::to_string(limits.nameBytes) + " characters");
        }
        board.product = findProductByModel(value);
        if (board.product == nullptr) {
          return parse.refuse(kErrUnknownProduct, __LINE__, number,
                              "device " + board.name + ": no model " + quoteText(std::string(value)) +
                                  " in the capability list");
        }
      } else {
        uint32_t productId = 0;
        if (!parseU32(value, productId)) {
          return parse.refuse(kErrInvalidArgument, __LINE__, number,
                              "product is not a 32-bit number: " + quoteText(std::string(value)));
        }
        board.product = findProductById(productId);
        if (board.product == nullptr) {
          return parse.refuse(kErrUnknownProduct, __LINE__, number,
                              "device " + board.name + ": no product " + hexText(productId) +
                                  " in the capability list");
        }
      }
      hasProduct = true;
    } else if (key == "serial") {
      if (!parseU32(value, board.serial)) {
        return parse.refuse(kErrInvalidArgument, __LINE__, number,
                            "serial is not a 32-bit number: " + quoteText(std::string(value)));
      }
    } else if (key == "node") {
      if (explicitNode.back()) return parse.refuse(kErrInvalidArgument, __LINE__, number, "node given twice");
      // Zero is refused along with text that is no number, and automatic numbering starts at 1, so
      // no board in an accepted list has node 0 by its own setting.
      if (!parseU32(value, board.node) || board.node == 0) {
        return parse.refuse(kErrInvalidArgument, __LINE__, number,
                            "node is not a non-zero 32-bit number: " + quoteText(std::string(value)));
      }
      // The map serves twice: here it finds a repeated node and the line that first gave it, and
      // after the loop it tells which numbers are taken.
      auto [first, inserted] = nodeLines.emplace(board.node, number);
      if (!inserted) {
        return parse.refuse(kErrInvalidArgument, __LINE__, number,
                            "node " + std::to_string(board.node) + " used twice (first on line " +
                                std::to_string(first->second) + ")");
      }
      explicitNode.back() = true;
    } else if (key == "readiness") {
      if (value == "ready") board.readiness = tBoardReadiness::ready;
      else if (value == "never") board.readiness = tBoardReadiness::never;
      else if (value == "late") board.readiness = tBoardReadiness::late;
      else {
        return parse.refuse(kErrInvalidArgument, __LINE__, number,
                            "readiness is ready, never or late: " + quoteText(std::string(value)));
      }
    } else {
      return parse.refuse(kErrInvalidArgument, __LINE__, number, "unknown key " + quoteText(std::string(key)));
    }
  }
  // No header follows the last section, so it is checked here.
  if (!finishSection()) return false;
  if (parsed._boards.empty()) return parse.refuse(kErrMissingObject, __LINE__, number == 0 ? 1 : number, "the list names no board");

  // Boards without a node take 1, 2, ... in list order, around the ones
  // given; the next candidate only ever moves forward.
  uint32_t nextNode = 1;
  // Runs after the whole text is read, since a later board may claim a low number. With three
  // boards of which only the second says node = 1, the first finds 1 taken and gets 2, and the
  // third gets 3.
  for (size_t i = 0; i < parsed._boards.size(); ++i) {
    if (explicitNode[i]) continue;
    while (nodeLines.count(nextNode) != 0) ++nextNode;
    // Numbers given out here need no entry in nodeLines, because nextNode has already moved past
    // them.
    parsed._boards[i].node = nextNode++;
  }
  list = std::move(parsed);
  return true;
}

// The file size limit applies to the read as well as the parse, and the path becomes the origin
// that parse errors are reported under.
bool readBoardList(const std::string& path, tBoardList& list, tHostError& error, const tBoardListLimits& limits) {
  std::string text;
  if (!readBounded(path, limits.fileBytes, "board list", text, error)) return false;
  return parseBoardList(text, path, list, error, limits);
}

// Gives the built-in list as text, which still has to go through parseBoardList like a file's.
const char* defaultBoardList() { return kDefaultBoardList; }

}  // namespace nVqtess
