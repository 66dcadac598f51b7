/*
 * Turns the text of a board list into tBoard entries, each tied to a record of the capability list
 * and given a node number. Lines are first gathered into tPending entries, a setting going to the
 * last [device] header above it. Unique names and nodes and the product lookup are settled once
 * every line is read. The first error throws, so a caller gets the whole list or nothing.
 */
#include "boardList.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "caps/tCapsList.h"
#include "vqtessDefaultBoards.h"

namespace nVqtess {
namespace {

// Carriage returns count as blanks, so a list with CRLF line ends parses the same. Text of blanks
// alone gives an empty string.
std::string trim(const std::string& text) {
  const char* space = " \t\r";
  size_t begin = text.find_first_not_of(space);
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(space);
  return text.substr(begin, end - begin + 1);
}

// Base 0 lets the prefix choose: 0x10 is 16, 010 is 8. A leading sign is refused because strtoull
// would accept "-1" and wrap it to a huge value. On failure `value` keeps what it had.
bool parseU32(const std::string& text, uint32_t& value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// The flags tell a setting that was given from its default, since product 0 is a legal number.
// `line` is the header's, for errors found after reading.
struct tPending {
  tBoard board;
  std::string model;
  bool hasProduct = false;
  uint32_t productId = 0;
  bool hasNode = false;
  int line = 0;
};

}  // namespace

std::vector<tBoard> parseBoardList(const std::string& text, const std::string& origin) {
  std::vector<tPending> pending;
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  auto fail = [&](int line, const std::string& what) -> tBoardListError {
    return tBoardListError(origin + ":" + std::to_string(line) + ": " + what);
  };

  while (std::getline(lines, raw)) {
    ++number;
    // Without a '#', find gives npos and substr keeps the whole line.
    std::string line = trim(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    if (line.front() == '[') {
      // The size test refuses "[]"; "[ ]" passes it and fails below as an empty name.
      if (line.back() != ']' || line.size() < 3) throw fail(number, "a section is a device name in brackets");
      tPending board;
      board.board.name = trim(line.substr(1, line.size() - 2));
      board.line = number;
      if (board.board.name.empty()) throw fail(number, "empty device name");
      pending.push_back(board);
      continue;
    }
    size_t equals = line.find('=');
    if (equals == std::string::npos) throw fail(number, "expected key = value");
    if (pending.empty()) throw fail(number, "a setting before the first [device]");
    std::string key = trim(line.substr(0, equals));
    std::string value = trim(line.substr(equals + 1));
    tPending& board = pending.back();
    if (key == "model") {
      if (!board.model.empty() || board.hasProduct) throw fail(number, "model or product given twice");
      if (value.empty()) throw fail(number, "empty model name");
      board.model = value;
    } else if (key == "product") {
      if (!board.model.empty() || board.hasProduct) throw fail(number, "model or product given twice");
      if (!parseU32(value, board.productId)) throw fail(number, "product is not a 32-bit number: " + value);
      board.hasProduct = true;
    } else if (key == "serial") {
      if (!parseU32(value, board.board.serial)) throw fail(number, "serial is not a 32-bit number: " + value);
    } else if (key == "node") {
      if (!parseU32(value, board.board.node) || board.board.node == 0)
        throw fail(number, "node is not a non-zero 32-bit number: " + value);
      board.hasNode = true;
    } else {
      throw fail(number, "unknown key '" + key + "'");
    }
  }

  std::vector<tBoard> boards;
  std::set<std::string> names;
  std::set<uint32_t> nodes;
  uint32_t nextNode = 1;
  // Explicit nodes are claimed before any is handed out, so a device without one cannot take a
  // number that a later device asks for.
  for (const tPending& p : pending) {
    if (p.hasNode && !nodes.insert(p.board.node).second)
      throw fail(p.line, "node " + std::to_string(p.board.node) + " used twice");
  }
  for (tPending& p : pending) {
    if (!names.insert(p.board.name).second) throw fail(p.line, "device " + p.board.name + " listed twice");
    if (p.model.empty() && !p.hasProduct) throw fail(p.line, "device " + p.board.name + " has no model or product");
    // Model names must match exactly; if several records match, the last one stands.
    for (const tProductCapsRecord* record : tCapsList::records()) {
      if (p.hasProduct ? record->productId == p.productId : p.model == record->modelName) p.board.product = record;
    }
    if (p.board.product == nullptr) {
      std::ostringstream what;
      what << "device " << p.board.name << ": no ";
      if (p.hasProduct) {
        what << "product 0x" << std::hex << std::uppercase << p.productId;
      } else {
        what << "model \"" << p.model << "\"";
      }
      throw fail(p.line, what.str() + " in the capability list");
    }
    // Takes the lowest free number: with devices A, B (node = 1) and C, A gets 2 and C gets 3.
    if (!p.hasNode) {
      while (nodes.count(nextNode) != 0) ++nextNode;
      p.board.node = nextNode;
      nodes.insert(nextNode);
    }
    boards.push_back(p.board);
  }
  return boards;
}

std::vector<tBoard> readBoardList(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw tBoardListError(path + ": cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  return parseBoardList(text.str(), path);
}

const char* defaultBoardList() { return kDefaultBoardList; }

}  // namespace nVqtess
