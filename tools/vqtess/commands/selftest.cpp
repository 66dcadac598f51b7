// selftest: the board's device brought up over the bridge model, then the
// self-tests its family's driver runs, each result printed, and the device
// torn down.
#include <cinttypes>
#include <cstdio>

#include "boardUp.h"
#include "primitives/beryl/tLintelBerylDevice.h"
#include "primitives/quartz/tLintelQuartzDevice.h"
#include "status/tStatus2.h"
#include "support/status.h"

namespace nVqtess {
namespace {

// A static command object is registered at start-up; its run builds a rig, brings the device up
// and picks tests by the rig's family name. Beryl has its own pair of tests, while other families
// share one register test. Each test fills its own status, a second test runs only if the first
// was not fatal, and the merged status decides the outcome.
constexpr const char* kSource = "selftest";

// Only a fatal status prints as failed, so a warning prints as passed with its nonzero code.
void print(const char* test, const tStatus2& status, bool skipped = false) {
  if (skipped) {
    std::printf("  %s: skipped\n", test);
    return;
  }
  std::printf("  %s: %s (status %" PRId32 ")\n", test, status.isFatal() ? "failed" : "passed", status.getCode());
}

class tSelftestCommand final : public tCommand {
 public:
  const char* name() const override { return "selftest"; }
  const char* description() const override {
    return "bring up the board's device and run its family's self-tests, printing each result";
  }
  tOutcome run(tContext& context) override {
    const tBoard& board = *context.board;
    std::string why;
    tBoardRigPtr rig = makeBoardRig(board, false, why);
    if (!rig) return refuseBoard(board, name(), "the self-tests are those of the bridge boards' devices", kSource, __LINE__);
    tBringUpClock clock;
    tStatus2 status;
    bringUp(*rig, status);
    tLintelBridgeDevice* device = rigDevice(*rig);
    // The casts and calls below use device without testing it again.
    if (device == nullptr || status.isFatal()) return tOutcome::failed(status, "bring-up of board " + board.name);
    std::printf("%s, %s device:\n", boardTitle(board).c_str(), rigFamily(*rig));
    tStatus2 result;
    const std::string family = rigFamily(*rig);
    if (family == "Beryl") {
      // Unchecked cast: the family name alone vouches for the device's class.
      auto* beryl = static_cast<tLintelBerylDevice*>(device);
      beryl->selfTestScratchRegister(result);
      print("scratch register (board services 0x04)", result);
      if (!result.isFatal()) {
        tStatus2 scratch;
        beryl->selfTestBoardScratchRegister(scratch);
        // A nonzero post-load flag changes only the printed word; the test has already been called
        // and its status is still merged.
        print("board scratch register (common block 0x0C)", scratch, rigPostLoadFlag(*rig) != 0);
        mergeStatus(result, scratch);
      }
    } else {
      device->selfTestRegisters(result);
      print("registers (board services 0x04)", result);
      // The Quartz and Jasper boards also test the board logic's data lines.
      if ((family == "Quartz" || family == "Jasper") && !result.isFatal()) {
        tStatus2 line;
        // Jasper takes this cast too, so its device must also be a tLintelQuartzDevice.
        static_cast<tLintelQuartzDevice*>(device)->selfTestBoardRegister(line);
        print("board register data lines (0x0C)", line);
        mergeStatus(result, line);
      }
    }
    if (result.isFatal()) return tOutcome::failed(result, "self-test of board " + board.name);
    return tOutcome::done();
  }
};

// Defined before the registration, because statics in one source file are constructed in order of
// definition.
tSelftestCommand gSelftestCommand;
tCommandRegistration gRegistration(gSelftestCommand);

}  // namespace
}  // namespace nVqtess
