// A board that pushes status on a thread of its own: the stream engine's
// sample ticks (each writes a ring entry and pushes the slot's status word)
// and its entry interrupts (the bridge pushes the channel's status word and
// raises the board interrupt, whose service runs on that thread) come from
// a board thread, while a task thread reads and a third thread aborts.
// Bounded: the board makes a fixed number of ticks; reads have a timeout.
// What must hold: every read ends, with status 0, the wait's timeout or the
// missed sample of a ring the board outran, and each set it returns is one
// whole set; after the abort a read ends at once with nothing; nothing
// races (the build under the thread sanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "inputTestSupport.h"

namespace nHWTSPTest {
namespace {

using namespace nInputHWTSP;

class tStatusPushStress : public tInputFixture {};

TEST_F(tStatusPushStress, ABoardPushingOnItsOwnThreadWhileATaskReadsAndAnotherAborts) {
  for (uint32_t entryWait : {kWaitYield, kWaitEvent}) {
    SCOPED_TRACE(entryWait);
    tInputSetup setup;
    setup.counterWait = kWaitYield;
    setup.entryWait = entryWait;
    setup.periodNanoseconds = 3'600'000'000'000ull;  // the board thread ticks; time alone never does
    run(setup);
    ASSERT_FALSE(HasFatalFailure());

    constexpr uint32_t kTicks = 400;
    std::atomic<uint32_t> ticked{0};
    std::atomic<bool> aborted{false};
    std::atomic<uint32_t> reads{0};
    std::atomic<uint32_t> wrong{0};
    std::atomic<int32_t> badCode{0};
    std::atomic<uint32_t> torn{0};
    std::atomic<uint32_t> afterAbortData{0};

    std::thread board([&] {
      for (uint32_t i = 0; i < kTicks; ++i) {
        engine().tick();
        if (i % 4 == 3) engine().completeEntries();
        ticked.store(i + 1);
        std::this_thread::yield();
      }
    });
    std::thread aborter([&] {
      while (ticked.load() < kTicks / 2 || reads.load() < 2) std::this_thread::yield();
      controller().abort();
      aborted.store(true);
    });
    std::thread task([&] {
      for (;;) {
        const bool afterAbort = aborted.load();
        tStatus2 status;
        tRead r = read(5, status);
        reads.fetch_add(1);
        // The board may outrun the reader: a full ring loses samples, and
        // the pushed word says so from then on.
        const int32_t code = status.getCode();
        const bool missed = code == kErrHWTSPSampleMissed;
        if (code != 0 && code != kErrHWTSPWaitTimedOut && !missed) {
          wrong.fetch_add(1);
          badCode.store(status.getCode());
        }
        if (r.result > 0) {
          // One whole set: sample k of it carries k in its low byte, all
          // of the same counter.
          for (uint32_t k = 0; k < r.values.size(); ++k)
            if ((r.values[k] & 0xFF) != k || (r.values[k] >> 8) != (r.values[0] >> 8)) {
              wrong.fetch_add(1);
              torn.store(r.values[k]);
            }
        }
        if (afterAbort) {
          if (r.result != 0 || (code != 0 && !missed)) {
            wrong.fetch_add(1);
            afterAbortData.store(r.result * 1000 + (status.getCode() != 0));
          }
          break;
        }
      }
    });
    board.join();
    aborter.join();
    task.join();
    EXPECT_EQ(wrong.load(), 0u) << "code " << badCode.load() << " torn " << torn.load() << " after abort "
                                << afterAbortData.load();
    EXPECT_GT(reads.load(), 1u);
    tStatus2 status;
    controller().stop(status);
    discard();
  }
}

}  // namespace
}  // namespace nHWTSPTest
