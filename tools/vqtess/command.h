// The subcommands of vqtess. Each lives in its own file under commands/ and
// registers itself with one static object:
//
//   class tMyCommand final : public tCommand { ... };
//   tMyCommand gMyCommand;
//   tCommandRegistration gRegistration(gMyCommand);
#pragma once

#include <CLI/CLI.hpp>

#include <vector>

#include "boardList.h"

namespace nVqtess {

// What every command is handed when it runs.
struct tContext {
  std::vector<tBoard> boards;
  bool verbose = false;
};

class tCommand {
 public:
  virtual ~tCommand() = default;
  virtual const char* name() const = 0;
  virtual const char* description() const = 0;
  // Arguments and options of the command's own.
  virtual void addOptions(CLI::App&) {}
  // The program's exit code.
  virtual int run(tContext& context) = 0;
};

class tCommandRegistration {
 public:
  explicit tCommandRegistration(tCommand& command);
};

// Every registered command, by name.
std::vector<tCommand*> registeredCommands();

}  // namespace nVqtess
