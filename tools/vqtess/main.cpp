// vqtess: plays the data-acquisition driver stack on this machine. It puts
// the boards of a board list into the platform stand-in, loads the module
// the way the kernel does and runs one subcommand against it; with no
// subcommand it loads, reports and unloads.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "command.h"
#include "kernel/print.h"

namespace nVqtess {
namespace {

std::map<std::string, tCommand*>& registry() {
  static std::map<std::string, tCommand*> commands;
  return commands;
}

}  // namespace

tCommandRegistration::tCommandRegistration(tCommand& command) { registry()[command.name()] = &command; }

std::vector<tCommand*> registeredCommands() {
  std::vector<tCommand*> commands;
  for (const auto& [name, command] : registry()) commands.push_back(command);
  return commands;
}

}  // namespace nVqtess

int main(int argc, char** argv) {
  using namespace nVqtess;
  CLI::App app{"vqtess: loads the vqtesslk module into the platform stand-in and drives it as the stack would"};
  app.name("vqtess");
  std::string boardFile;
  bool verbose = false;
  app.add_option("-b,--boards", boardFile, "board list to use instead of the built-in one (format: tools/vqtess/boards.txt)")
      ->check(CLI::ExistingFile);
  app.add_flag("-v,--verbose", verbose, "echo the module's debug output to standard error");

  std::map<CLI::App*, tCommand*> byApp;
  for (tCommand* command : registeredCommands()) {
    CLI::App* sub = app.add_subcommand(command->name(), command->description());
    command->addOptions(*sub);
    byApp[sub] = command;
  }
  app.require_subcommand(0, 1);
  CLI11_PARSE(app, argc, argv);

  tContext context;
  context.verbose = verbose;
  nPlatformHarness::setDebugEcho(verbose);
  try {
    context.boards = boardFile.empty() ? parseBoardList(defaultBoardList(), "(built-in board list)")
                                       : readBoardList(boardFile);
  } catch (const tBoardListError& error) {
    std::fprintf(stderr, "vqtess: %s\n", error.what());
    return 2;
  }

  for (const auto& [sub, command] : byApp) {
    if (sub->parsed()) return command->run(context);
  }
  // No subcommand: the default run.
  for (tCommand* command : registeredCommands()) {
    if (std::string(command->name()) == "load") return command->run(context);
  }
  return 0;
}
