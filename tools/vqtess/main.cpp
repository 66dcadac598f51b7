// vqtess: plays the data-acquisition driver stack on this machine. It puts
// the boards of a board list into the platform stand-in, loads the module
// the way the kernel does and runs one verb against it; with no verb it
// loads, reports and unloads.
//
// This file is the frame every verb shares: options, the board list and
// the board, --trace, the failure line and the exit code.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "caps/tCapsList.h"
#include "command.h"
#include "kernel/print.h"
#include "primitives/device/tTesselDevice.h"
#include "support/statusCodes.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "main";

std::map<std::string, tCommand*>& registry() {
  static std::map<std::string, tCommand*> commands;
  return commands;
}

// The names a refused --board could have meant, a few of them.
std::string someNames(const tBoardList& boards) {
  std::string names;
  const size_t shown = boards.size() < 5 ? boards.size() : 5;
  for (size_t i = 0; i < shown; ++i) names += (i == 0 ? "" : ", ") + boards.boards()[i].name;
  if (shown < boards.size()) names += ", ... (" + std::to_string(boards.size()) + " boards)";
  return names;
}

int finish(const std::string& verb, const tOutcome& outcome) {
  if (outcome.kind() != tOutcome::tKind::kDone) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", failureLine(verb, outcome.error()).c_str());
  }
  return outcome.exitCode();
}

}  // namespace

tCommandRegistration::tCommandRegistration(tCommand& command) { registry()[command.name()] = &command; }

std::vector<tCommand*> registeredCommands() {
  std::vector<tCommand*> commands;
  for (const auto& [name, command] : registry()) commands.push_back(command);
  return commands;
}

tBoardBus boardBus(const tBoard& board) {
  const tProductCapsRecord* product = board.product;
  if (product == nullptr || product->productId == kSimulatedDeviceId) return tBoardBus::kSimulated;
  return tTesselDevice::isBridgeBusKind(product->busKind()) ? tBoardBus::kBridge : tBoardBus::kUsb;
}

const char* boardFamily(const tBoard& board) {
  switch (boardBus(board)) {
    case tBoardBus::kSimulated: return "simulated";
    case tBoardBus::kUsb: return "USB";
    case tBoardBus::kBridge: break;
  }
  const tProductCapsRecord& p = *board.product;
  if (p.familyIs("qrtz")) return "Quartz";
  if (p.familyIs("jspr")) return "Jasper";
  if (p.familyIs("onyx")) return "Onyx";
  if (p.familyIs("grnt")) return "Garnet";
  if (p.familyIs("bryl")) return "Beryl";
  return "unknown bridge";
}

std::string boardTitle(const tBoard& board) {
  const char* model = board.product != nullptr && board.product->modelName != nullptr ? board.product->modelName : "?";
  return board.name + " (" + model + ")";
}

std::string aBoardOf(const char* family) {
  const bool vowel = std::string("AEIOUaeiou").find(family[0]) != std::string::npos;
  return std::string(vowel ? "an " : "a ") + family + " board";
}

tOutcome refuseBoard(const tBoard& board, const char* verb, const std::string& why, const char* file,
                     uint32_t line) {
  return tOutcome::refused(hostError(kErrUnsupported, file, line,
                                     std::string(verb) + " cannot serve board " + boardTitle(board) + ", " +
                                         aBoardOf(boardFamily(board)) + ": " + why));
}

tOutcome tOutcome::notYet(const char* file, uint32_t line, std::string what) {
  return tOutcome(tKind::kNotYet, hostError(kErrUnsupported, file, line, std::move(what)));
}

}  // namespace nVqtess

int main(int argc, char** argv) {
  using namespace nVqtess;
  CLI::App app{"vqtess: loads the vqtesslk module into the platform stand-in and drives it as the stack would"};
  app.name("vqtess");
  // Options of the frame may stand before or after the verb.
  app.fallthrough();
  std::string boardFile;
  std::string boardName;
  tContext context;
  app.add_option("-b,--boards", boardFile,
                 "board list to use instead of the built-in one (format: tools/vqtess/boards.txt)");
  app.add_option("--board", boardName, "the board the verb acts on, by device name (default: the list's first)");
  app.add_flag("--trace", context.trace, "print the decoded register traffic after the verb's output");
  app.add_flag("-v,--verbose", context.verbose, "echo the module's debug output to standard error");
  app.add_flag("-q,--quiet", context.quiet,
               "a run that prints a line per update (ao hwtsp, dio changes, task) prints its summary line alone");

  std::map<CLI::App*, tCommand*> byApp;
  for (tCommand* command : registeredCommands()) {
    CLI::App* sub = app.add_subcommand(command->name(), command->description());
    command->addOptions(*sub);
    byApp[sub] = command;
  }
  app.require_subcommand(0, 1);
  app.footer(
      "With no verb, vqtess runs load, then driver on the board. Each verb has its own help: vqtess VERB --help.");
  // The verb the arguments name (load when none does), also when parsing
  // stopped half-way.
  auto namedVerb = [&]() -> tCommand* {
    tCommand* named = registry().at("load");
    for (const auto& [sub, candidate] : byApp) {
      if (sub->parsed()) named = candidate;
    }
    return named;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help
    // The parser's refusal takes the one failure line like every other, and
    // points at the help of the verb it was refused for.
    const std::string verb = namedVerb()->name();
    return finish(verb, tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                                    shownText(error.what(), 2 * kShownTextLimit, false) + " (vqtess " +
                                                        verb + " --help)")));
  }

  tCommand* command = namedVerb();
  std::string verb = command->name();
  bool verbNamed = false;
  for (const auto& entry : byApp) verbNamed = verbNamed || entry.first->parsed();
  // An explicit empty argument names nothing: it is refused, never taken as
  // the option left out.
  const std::pair<const char*, const std::string*> given[] = {{"--boards", &boardFile}, {"--board", &boardName}};
  for (const auto& [option, value] : given) {
    if (app.get_option(option)->count() != 0 && value->empty()) {
      return finish(verb, tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                                      std::string(option) + " \"\" names nothing")));
    }
  }

  nPlatformHarness::setDebugEcho(context.verbose);
  tHostError error;
  const bool listed = boardFile.empty()
                          ? parseBoardList(defaultBoardList(), "(built-in board list)", context.boards, error)
                          : readBoardList(boardFile, context.boards, error);
  if (!listed) return finish(verb, tOutcome::refused(error));
  context.board = boardName.empty() ? &context.boards.boards().front() : context.boards.find(boardName);
  context.boardNamed = !boardName.empty();
  if (context.board == nullptr) {
    return finish(verb, tOutcome::refused(hostError(kErrNoSuchDevice, kSource, __LINE__,
                                                    "no board " + quoteText(boardName) + " in the list (" +
                                                        someNames(context.boards) + ")")));
  }

  tOutcome outcome = command->run(context);
  // With no verb the first thing shown after the module's load is the
  // board coming up through its driver.
  if (!verbNamed && outcome.kind() == tOutcome::tKind::kDone) {
    std::printf("\n");
    verb = "driver";
    outcome = registry().at(verb)->run(context);
  }
  if (context.trace && !context.tracePrinted) {
    const std::vector<std::string> lines = context.traffic.decoded();
    if (lines.empty()) std::printf("register traffic: none\n");
    if (!lines.empty()) std::printf("register traffic (%zu accesses):\n", lines.size());
    for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
  }
  return finish(verb, outcome);
}
