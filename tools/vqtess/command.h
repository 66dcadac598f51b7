// The verbs of vqtess. Each lives in its own file under commands/ and
// registers itself with one static object:
//
//   class tMyCommand final : public tCommand { ... };
//   tMyCommand gMyCommand;
//   tCommandRegistration gRegistration(gMyCommand);
//
// A verb prints what it built or did to standard output and returns how it
// ended; the frame (main.cpp) does the rest the same way for every verb:
// the board list and --board, the decoded register traffic with --trace,
// the one failure line and the exit code. See README.md beside this file.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "boardList.h"
#include "hostError.h"
#include "numbers.h"
#include "registerTraffic.h"

class tStatus2;

namespace nVqtess {

// What every verb is handed when it runs.
struct tContext {
  tBoardList boards;
  // The board the verb acts on: --board NAME, or the list's first.
  const tBoard* board = nullptr;
  // Whether --board named it (a verb that may serve the whole list serves
  // that board alone then).
  bool boardNamed = false;
  bool verbose = false;
  bool trace = false;
  // A long run prints its summary line alone.
  bool quiet = false;
  // Set by a verb that printed its decoded traffic itself (its accesses do
  // not pass through the windows below), so the frame adds nothing after it.
  bool tracePrinted = false;
  // Every simulated register window a verb drives is opened here, so that
  // --trace can show its traffic.
  tRegisterTraffic traffic;
};

// How a verb ended.
class tOutcome {
 public:
  enum class tKind { kDone, kFailed, kRefused, kNotYet };

  static tOutcome done() { return tOutcome(tKind::kDone, {}); }
  // The module (or what the host drove) reported an error.
  static tOutcome failed(tHostError error) { return tOutcome(tKind::kFailed, std::move(error)); }
  static tOutcome failed(const tStatus2& status, std::string what) {
    return failed(hostErrorOf(status, std::move(what)));
  }
  // Outside input (an argument, a file) was refused before anything ran.
  static tOutcome refused(tHostError error) { return tOutcome(tKind::kRefused, std::move(error)); }
  // Nothing can run this yet; `file` and `line` are where the host says so.
  static tOutcome notYet(const char* file, uint32_t line, std::string what);

  tKind kind() const { return _kind; }
  const tHostError& error() const { return _error; }
  // 0 done, 1 failed, 2 refused, 3 not available yet.
  int exitCode() const { return static_cast<int>(_kind); }

 private:
  tOutcome(tKind kind, tHostError error) : _kind(kind), _error(std::move(error)) {}
  tKind _kind;
  tHostError _error;
};

class tCommand {
 public:
  virtual ~tCommand() = default;
  virtual const char* name() const = 0;
  virtual const char* description() const = 0;
  // Arguments and options of the verb's own.
  virtual void addOptions(CLI::App&) {}
  virtual tOutcome run(tContext& context) = 0;
};

class tCommandRegistration {
 public:
  explicit tCommandRegistration(tCommand& command);
};

// Every registered verb, by name.
std::vector<tCommand*> registeredCommands();

// What decides how a verb can serve a board: how the board is reached.
enum class tBoardBus {
  kSimulated,  // the built-in simulated board: stands for any family
  kBridge,     // a board behind the Lintel bridge (PCIe, PXIe)
  kUsb,        // a board reached over USB
};
tBoardBus boardBus(const tBoard& board);
// "Quartz", "Garnet", ... of a bridge board; "simulated" or "USB" otherwise.
const char* boardFamily(const tBoard& board);
// "an Onyx board", "a Garnet board".
std::string aBoardOf(const char* family);
// "Dev1 (VQ Simulated DAQ Device)".
std::string boardTitle(const tBoard& board);
// The refusal of a board the verb cannot serve, saying why (exit 2);
// `file` and `line` are where the verb says so.
tOutcome refuseBoard(const tBoard& board, const char* verb, const std::string& why, const char* file, uint32_t line);

// A numeric argument as CLI11 checks it: read by the one bounded parser
// (parseBounded), shown in --help as "NUMBER:{MIN to MAX}" (with the option's
// type_name "NUMBER"), refused in the one format.
inline CLI::Validator numberIn(uint64_t minimum, uint64_t maximum) {
  const std::string range = rangeText(minimum, maximum);
  return CLI::Validator(
      [=](std::string& text) {
        uint64_t value = 0;
        return parseBounded(text, minimum, maximum, value) ? std::string()
                                                           : numberRefusal(minimum, maximum, quoteText(text));
      },
      "{" + range + "}");
}

// A numeric option read into `value` by the same parser, checked by numberIn
// first (`maximum` at most 0xFFFFFFFF).
inline CLI::Option* addNumber(CLI::App& command, const std::string& name, uint32_t& value, uint64_t minimum,
                              uint64_t maximum, const std::string& description) {
  return command
      .add_option_function<std::string>(
          name,
          [&value](const std::string& text) {
            uint64_t parsed = 0;
            if (parseBounded(text, 0, 0xFFFFFFFFu, parsed)) value = static_cast<uint32_t>(parsed);
          },
          description)
      ->type_name("NUMBER")
      ->check(numberIn(minimum, maximum));
}

}  // namespace nVqtess
