// The output single-point controller over the bridge model's endpoint: the
// slot's words taken at configure, each wait mode ended by a push, a
// timeout or an abort, a push at the wait's last look, and the late report
// from the sequence byte with its threshold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hwtspTestSupport.h"
#include "qtm3/bridge/tLintelOutputHWTSPController.h"

namespace nHWTSPTest {
namespace {

using namespace nOutputHWTSP;
using nSim::tStatusPushSlotModel;
using nSim::tTimedSlotPusher;

constexpr uint32_t kOutputSlot = 2;
constexpr uint64_t kMillisecond = 1'000'000;

class tOutput : public tBoardFixture {
 protected:
  void TearDown() override {
    TearDownController();
    tBoardFixture::TearDown();
  }
  // Controller, event and clock gone; the board stays.
  void TearDownController() {
    _pusher.reset();
    _controller.reset();
    if (_event != nullptr) syncClose(_event);
    _event = nullptr;
  }

  // Built, configured and started as the owner does it.
  void build(uint32_t mode, uint32_t timeout = kNoTimeout, bool start = true) {
    _event = openEvent();
    _controller.reset(new tLintelOutputHWTSPController(&manager(), kOutputSlot, _event));
    _controller->setWaitMode(mode);
    _controller->setTimeout(timeout);
    tStatus2 status;
    _controller->configure(status);
    if (start) _controller->start(status);
    ASSERT_EQ(status.getCode(), 0);
  }
  // The endpoint pushing one word every period from now.
  void clock(uint64_t period) { _pusher = std::make_unique<tTimedSlotPusher>(model(), kOutputSlot, period); }
  tStatusPushSlotModel slot() { return tStatusPushSlotModel(model(), kOutputSlot); }
  void writes(uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) _controller->noteSampleSetWritten();
  }

  tLintelOutputHWTSPController& controller() { return *_controller; }
  iSync* event() { return _event; }

 private:
  iSync* _event = nullptr;
  tModulePtr<tLintelOutputHWTSPController> _controller;
  std::unique_ptr<tTimedSlotPusher> _pusher;
};

TEST_F(tOutput, ConfigureTerminatesTheSlotAndTakesItsWords) {
  window().clearLog();
  build(kWaitYield, kNoTimeout, false);
  EXPECT_EQ(writesAt(kQtm3 + 0x2400 + 4 * kOutputSlot * 8), (std::vector<uint64_t>{0}))
      << "the end descriptor at the slot's first descriptor word";
  volatile uint32_t* words = slotWords(kOutputSlot);
  EXPECT_EQ(controller().dataWord(), words + 1);
  EXPECT_EQ(controller().trailerWord(), words + 2);

  tStatus2 status;
  controller().start(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(manager().enabledSlots(), 1u << kOutputSlot);
  controller().stop(status);
  EXPECT_EQ(manager().enabledSlots(), 0u);
}

TEST_F(tOutput, ConfigureRefusesAModeOutsideItsThreeAndAnEventModeWithoutEvent) {
  tLintelOutputHWTSPController noEvent(&manager(), kOutputSlot, nullptr);
  tStatus2 status;
  window().clearLog();
  noEvent.setWaitMode(3);
  noEvent.configure(status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(window().accessCount(), 0u) << "slot untouched";
  noEvent.setWaitMode(kWaitEvent);
  noEvent.configure(fresh(status));
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_EQ(noEvent.wait(fresh(status)), 0u) << "no words to look at before a configure";
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
}

TEST_F(tOutput, AYieldingWaitReturnsThePushedWordWhenTheByteMoves) {
  build(kWaitYield, 100);
  clock(kMillisecond);
  tStatus2 status;
  for (uint32_t k = 1; k <= 3; ++k) {
    uint64_t before = tClock::nowNanoseconds();
    EXPECT_EQ(controller().wait(status), k) << "the status word of push " << k;
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(controller().lastSequenceByte(), k);
    EXPECT_LE(tClock::nowNanoseconds() - before, kMillisecond + 1'000) << "woke at the push";
  }
  EXPECT_EQ(*controller().trailerWord() & 0xFFFFFF00u, tStatusPushSlotModel::kTrailerHighBits)
      << "only the low byte is the sequence";
}

TEST_F(tOutput, EachWaitModeTimesOut) {
  struct tCase {
    const char* name;
    uint32_t mode;
    uint32_t timeout;
  };
  // A spin never moves the clock: a timer of no length ends it.
  const tCase cases[] = {
      {"spin", kWaitSpin, 0},
      {"spin with yield", kWaitYield, 5},
      {"event", kWaitEvent, 5},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.mode, c.timeout);
    uint64_t before = tClock::nowNanoseconds();
    tStatus2 status;
    EXPECT_EQ(controller().wait(status), 0u);
    EXPECT_EQ(status.getCode(), kErrHWTSPWaitTimedOut);
    EXPECT_EQ(fileOf(status), tLintelOutputHWTSPController::kSource);
    EXPECT_GE(tClock::nowNanoseconds() - before, uint64_t{c.timeout} * kMillisecond);
    EXPECT_EQ(controller().lastSequenceByte(), 0u) << "unchanged";
    controller().stop(fresh(status));
    TearDownController();
  }
}

TEST_F(tOutput, AbortEndsTheSpinningWaitsWithTheWordAndTheEventWaitWithNothing) {
  for (uint32_t mode : {kWaitSpin, kWaitYield, kWaitEvent}) {
    SCOPED_TRACE(mode);
    build(mode);
    *controller().dataWord() = 0xABCD;  // what the endpoint pushed last
    controller().abort();
    tStatus2 status;
    // No timeout: only the flag ends these waits.
    EXPECT_EQ(controller().wait(status), mode == kWaitEvent ? 0u : 0xABCDu);
    EXPECT_EQ(status.getCode(), 0);
    controller().stop(status);
    controller().start(status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_FALSE(controller().abortRequested()) << "start clears the flag";
    controller().stop(status);
    TearDownController();
  }
}

TEST_F(tOutput, AByteThatMovesAtTheLastLookMovedInTime) {
  // The wait's timer runs out at 5 ms; the push comes with the first yield
  // after that, the look that ends the loop.
  build(kWaitYield, 5);
  clock(5 * kMillisecond + 1'000);
  tStatus2 status;
  EXPECT_EQ(controller().wait(status), 1u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(controller().lastSequenceByte(), 1u);
}

TEST_F(tOutput, AWriterAlreadyBehindWhenTheWaitBeganIsReportedLate) {
  struct tCase {
    const char* name;
    uint32_t writes;
    uint32_t tolerate;
    int32_t code;
  };
  const tCase cases[] = {
      {"at the threshold", 100, 0, 0},
      {"past the threshold", 101, 0, kErrHWTSPOverrun},
      {"tolerated", 101, 1, kWarnHWTSPOverrun},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    build(kWaitYield, 100);
    controller().setTolerate(c.tolerate);
    writes(c.writes);
    // Two pushes before the wait: the byte moved since the last wait.
    slot().push(7);
    slot().push(8);
    clock(kMillisecond);
    tStatus2 status;
    EXPECT_EQ(controller().wait(status), 1u) << "the next push's word is still returned";
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(fileOf(status), tLintelOutputHWTSPController::kReportSource);
    }
    EXPECT_EQ(controller().lastSequenceByte(), 3u);

    // The next wait begins where that one ended: not late.
    EXPECT_EQ(controller().wait(fresh(status)), 2u);
    EXPECT_EQ(status.getCode(), 0);
    controller().stop(status);
    TearDownController();
  }
}

TEST_F(tOutput, TheWriteCountStopsOnePastTheThreshold) {
  build(kWaitYield);
  controller().setReportThreshold(3);
  writes(10);
  EXPECT_EQ(controller().writesSinceStart(), 4u);
  tStatus2 status;
  controller().start(status);
  EXPECT_EQ(controller().writesSinceStart(), 0u);
  controller().stop(status);
}

TEST_F(tOutput, ATolerantReportDoesNotReplaceAWarning) {
  build(kWaitYield, 100);
  controller().setTolerate(1);
  writes(101);
  slot().push(1);
  clock(kMillisecond);
  tStatus2 status;
  status.setCode(kWarnCounterWentBackwards, "vqtesslk", "earlier", 1);
  EXPECT_EQ(controller().wait(status), 1u);
  EXPECT_EQ(status.getCode(), kWarnCounterWentBackwards);
}

// The event wait sleeps until the owner's hardware-event observer signals
// it, which happens on another thread here. The signal is repeated until
// the wait returns, since one that comes before the wait's reset is
// cleared by it; the test thread wrote the slot before the other thread
// began.
class tOutputEvent : public tOutput {
 protected:
  uint32_t waitWhileSignalled(tStatus2& status) {
    std::atomic<bool> done{false};
    iSync* sync = event();
    std::thread observer([&] {
      while (!done.load()) {
        sync->signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    uint32_t word = controller().wait(status);
    done.store(true);
    observer.join();
    return word;
  }
};

TEST_F(tOutputEvent, TheSignalEndsTheWaitAndTheNextByteIsTakenAsSeen) {
  build(kWaitEvent);
  slot().push(0x11);
  tStatus2 status;
  EXPECT_EQ(waitWhileSignalled(status), 0x11u) << "the word as the endpoint pushed it";
  EXPECT_EQ(status.getCode(), 0) << "below the threshold";
  EXPECT_EQ(controller().lastSequenceByte(), 2u) << "the byte seen before the wait, plus one";

  // A second push before the next wait shows up as late there.
  writes(101);
  slot().push(0x12);
  slot().push(0x13);
  EXPECT_EQ(waitWhileSignalled(status), 0x13u);
  EXPECT_EQ(status.getCode(), kErrHWTSPOverrun);
}

TEST_F(tOutput, EveryOperationDoesNothingOnAFailedStatus) {
  build(kWaitYield);
  window().clearLog();
  tStatus2 status;
  fail(status);
  controller().configure(status);
  controller().start(status);
  EXPECT_EQ(controller().wait(status), 0u);
  controller().stop(status);
  EXPECT_EQ(window().accessCount(), 0u);
  EXPECT_EQ(manager().enabledSlots(), 1u << kOutputSlot);
}

}  // namespace
}  // namespace nHWTSPTest
