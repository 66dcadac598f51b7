// task SCRIPT: runs a whole AI, AO, DIO or bulk task from a task script
// (format: tools/vqtess/tasks/README.md). The script is read and checked in
// full first; then the harness runs it step by step and stops at the first
// step it cannot run. Today it runs the declarations only, so every script
// stops at its first real step with "not available yet". `task ao-write`
// runs the built-in immediate AO write instead (aoWriteTask.cpp).
#include <cstdio>
#include <string>

#include "../command.h"
#include "aiFiniteTask.h"
#include "aoWriteTask.h"
#include "support/statusCodes.h"
#include "taskScript.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "task";

class tTaskCommand final : public tCommand {
 public:
  const char* name() const override { return "task"; }
  const char* description() const override {
    return "run a whole AI, AO, DIO or bulk task from a task script (tools/vqtess/tasks/)";
  }

  void addOptions(CLI::App& command) override {
    command.add_option("SCRIPT", _path, "the task script, or a built-in task: ao-write, ai-finite")->required();
  }

  tOutcome run(tContext& context) override {
    if (_path == "ao-write") return runAOWriteTask(context);
    if (_path == "ai-finite") return runAIFiniteTask(context);
    tTaskScript script;
    tHostError error;
    if (!readTaskScript(_path, script, error)) return tOutcome::refused(error);
    const tBoard* board = context.board;
    if (!script.board.empty()) {
      board = context.boards.find(script.board);
      if (board == nullptr) {
        return tOutcome::refused(hostError(kErrNoSuchDevice, kSource, __LINE__,
                                           _path + ":" + std::to_string(script.steps[1].line) + ": no board " +
                                               quoteText(script.board) + " in the board list"));
      }
    }
    std::printf("task script %s: %s task on %s, %zu steps\n", _path.c_str(), taskKindName(script.kind),
                board->name.c_str(), script.steps.size());
    const tTaskStep* step = firstStepNotRunnable(script);
    if (step == nullptr) return tOutcome::done();
    return tOutcome::notYet(kSource, __LINE__,
                            _path + ":" + std::to_string(step->line) + ": `" + step->step +
                                "` cannot run yet: there is no " + taskKindName(script.kind) + " task harness");
  }

 private:
  std::string _path;
};

tTaskCommand gTaskCommand;
tCommandRegistration gRegistration(gTaskCommand);

}  // namespace
}  // namespace nVqtess
