// The correlated digital I/O bundle on the simulated board: construction in
// order (a failed step leaves it and every later member null), every failed
// allocation reported with nothing left behind, the wiring helper, the
// immediate port's write through the CDO FIFO (the port register, the
// format reset first, port 0's watchdog refusals, a stuck timer), the CDO
// start refused only where a pending expiry meets the correlated lines, an
// expiry during output reaching the observer from dispatch, and the DO
// single-point write and the DI resolver.
#include <gtest/gtest.h>

#include "cdioTestSupport.h"
#include "digital/iImmedDigPrim.h"
#include "testkit/sweep.h"

namespace nCDIOTest {
namespace {

using nTestSupport::sweepAllocationFailures;
using nTestSupport::tSweepRun;
using nVQTESSP100::tQTM3DI_HWTSPErrorResolver;

class tBundle : public tCDIOBoard {
 protected:
  // The members in construction order, as present or not.
  std::vector<bool> presence() const {
    // The index in this list is the member number used by the sweep below, which looks for the
    // first gap. A new member belongs at its place in the construction order, and the sweep's list
    // of 0 to 10 has to grow with it. Item 8 is a list, so it counts as present when it is not
    // empty.
    return {cdio->cdiTranslator() != nullptr,    cdio->cdiFIFO() != nullptr,
            cdio->cdiTimingController() != nullptr, cdio->cdiNotifier() != nullptr,
            cdio->diSinglePointController() != nullptr, cdio->cdoTranslator() != nullptr,
            cdio->cdoFIFO() != nullptr,          cdio->cdoTimingController() != nullptr,
            !cdio->getExpiryTargets().empty(),   cdio->doSinglePointController() != nullptr,
            cdio->immediatePort() != nullptr};
  }
};

TEST_F(tBundle, AGoodBuildHasEveryMemberAndItsGettersAnswerThem) {
  build();
  for (bool present : presence()) EXPECT_TRUE(present);
  EXPECT_EQ(cdio->getCDIEventNotifier(), cdio->cdiNotifier());
  EXPECT_EQ(cdio->getCDOEventNotifier(), cdio->cdoTimingController()->getEventNotifier());
  EXPECT_EQ(cdio->getCDOFIFO(), cdio->cdoFIFO());
  EXPECT_EQ(cdio->getDOSinglePointController(), cdio->doSinglePointController());
  EXPECT_EQ(cdio->getExpiryTargets().size(), 1u);
  // The sole expiry target is the CDO timing controller itself, not a copy or a wrapper, so an
  // expiry sent to the target acts on the object the other getters hand out.
  EXPECT_EQ(cdio->getExpiryTargets()[0], cdio->cdoTimingController());
  EXPECT_TRUE(cdio->cdoTimingController()->isInitialized());
  EXPECT_EQ(cdio->doSinglePointController()->bridgeController() != nullptr, true);
  tStatus2 status;
  // The bundle does not take an immediate primitive from outside, and the call has to say so in
  // the status.
  cdio->attachImmedDigPrimitive(nullptr, status);
  EXPECT_EQ(status.getCode(), kErrUnsupported);
}

TEST_F(tBundle, AFailedStepLeavesItAndEveryLaterMemberNullAndEveryCountComesBack) {
  std::vector<size_t> prefixes;
  // Each run makes an allocation fail and builds again. The members present must form an unbroken
  // run from the start: with 0 and 1 built and 2 missing, prefix is 2 and members 2 to 10 must all
  // be null.
  const uint64_t runs = sweepAllocationFailures([&](const tSweepRun&) {
    tStatus2 status;
    build(status);
    // When the allocation of the bundle itself fails there is no object to look at.
    if (!cdio) return;
    const std::vector<bool> present = presence();
    size_t prefix = 0;
    while (prefix < present.size() && present[prefix]) ++prefix;
    for (size_t k = prefix; k < present.size(); ++k) EXPECT_FALSE(present[k]) << "member " << k << " after a gap";
    if (prefix < present.size()) {
      EXPECT_TRUE(failed(status)) << "a missing member is reported";
      // Holds the number of the first missing member for each incomplete build; the loop at the
      // end checks that every number turned up.
      prefixes.push_back(prefix);
    }
    // The notifier getters have to answer null on a partly built bundle and not reach through a
    // timing controller that is not there.
    if (!cdio->cdiTimingController()) {
      EXPECT_EQ(cdio->getCDIEventNotifier(), nullptr);
    }
    if (!cdio->cdoTimingController()) {
      EXPECT_EQ(cdio->getCDOEventNotifier(), nullptr);
    }
    // Destroyed inside the run, so that each partial state goes through the destructor and its
    // memory is back before the run ends.
    cdio.reset();
  });
  // There are eleven members and each needs a failing run of its own, so fewer than 11 runs could
  // not cover them.
  EXPECT_GT(runs, 10u);
  // Every step can fail on its own allocation: the sweep stops construction
  // at each member in turn.
  for (size_t member : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u}) {
    EXPECT_NE(std::find(prefixes.begin(), prefixes.end(), member), prefixes.end()) << "no failure at " << member;
  }
}

TEST_F(tBundle, NothingIsBuiltOnAFailedStatus) {
  tStatus2 status;
  setStatus(status, kErrValueTooLarge, "test", 1);
  // Cleared before build(), so the access count below shows that a bundle given a failed status
  // does not even read a register.
  window().clearLog();
  build(status);
  for (bool present : presence()) EXPECT_FALSE(present);
  EXPECT_EQ(window().accessCount(), 0u);
}

TEST_F(tBundle, TeardownWithEveryObserverAttachedReachesOnlyLiveMembers) {
  build();
  tRecordingHardwareObserver input;
  tRecordingHardwareObserver output;
  tStatus2 status;
  cdio->getCDIEventNotifier()->attachObserver(&input, status);
  cdio->getCDOEventNotifier()->attachObserver(&output, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  // The timing controllers detach through their FIFOs as they go: a wrong
  // order is a use after free under the sanitizer.
  cdio.reset();
  // The dispatcher outlives the bundle. Raising all 32 sources after the reset shows that no
  // registration is left pointing at a destroyed controller; reaching the end is the result.
  doDispatcher->dispatch(0xFFFFFFFFu, status);
  SUCCEED();
}

TEST_F(tBundle, TheWiringHandsPort0TheControllerAndTheWatchdogTheTarget) {
  build();
  buildDIOAndWire();
  EXPECT_EQ(cdio->immediatePort()->port0(), dio->getPort0());
  tStatus2 status;
  dio->getPort0()->setCorrelatedFormat(4, 0, nVQHUQ100::kLineKindCorrelatedOutput, status);
  dio->getPort0()->setLineKind(0x0F, nVQHUQ100::kLineKindCorrelatedOutput, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_EQ(cdio->cdoTimingController()->correlatedLines(), 0x0Fu) << "port 0 keeps the controller in step";
  // An unbuilt bundle wires nothing.
  tStatus2 broken;
  setStatus(broken, kErrOutOfMemory, "test", 1);
  tModulePtr<tQTM3CDIOSubsystem> unbuilt(
      new tQTM3CDIOSubsystem(&caps, &bus(), 0, 0, diDispatcher.get(), doDispatcher.get(), &pll, broken));
  // A separate status for the wiring: the code checked below is the wiring's own and not the error
  // the bundle was built with.
  tStatus2 wiring;
  nVQTESSP100::wireCDIOSubsystem(*unbuilt, *dio, wiring);
  EXPECT_EQ(wiring.getCode(), kErrMissingObject);
  EXPECT_EQ(dio->getPort0()->correlatedOutputLines(), 0x0Fu);
}

TEST_F(tBundle, TheImmediateWriteLandsInTheFIFOPortTheTimerSelectsAfterTheFormatReset) {
  build();
  buildDIOAndWire();
  struct tCase {
    const char* name;
    uint32_t bit29;
    uint32_t port;
  };
  // Bit 29 of timer register 0x20 chooses the port the word goes to: 0x1C when clear, 0x0C when
  // set.
  const tCase cases[] = {{"bit 29 clear", 0, 0x1C}, {"bit 29 set", 1, 0x0C}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    doMap().outTimer.reg20.setBit29(c.bit29, &status);
    // The present levels: DI 0x00 reads 0xF0F0F0F0.
    window().onRead(diRegister(0x00), [](nSim::tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
      return 0xF0F0F0F0u;
    });
    // Both records are cleared after bit 29 is set, so that only the traffic of writeLines is
    // compared.
    outTimer->clearStrobes();
    window().clearLog();
    EXPECT_EQ(cdio->getCDIOImmedDigPort()->writeLines(0x0000FFFFu, 0x00001234u, status), 4u);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    // Lines outside the mask keep their present level: the upper half of 0xF0F0F0F0 stays and the
    // lower half is replaced by 0x1234, which gives 0xF0F01234.
    const uint32_t word = 0xF0F01234u;
    std::vector<tOutTimerModel::tStrobe> data;
    for (const auto& s : outTimer->strobes()) {
      if (s.offset == doRegister(0x0C) || s.offset == doRegister(0x1C)) data.push_back(s);
    }
    // Strobes to both ports are collected, so this also fails if the word goes to the other port
    // or is written twice.
    EXPECT_EQ(data, (std::vector<tOutTimerModel::tStrobe>{{doRegister(c.port), word}}));
    // The 32-bit format (DO 0x14 bits 14..15 := 2) and the FIFO clear come
    // before the word.
    const auto log = window().log();
    // log.size() stands for "not found". The first format write and the first clear are kept, but
    // the last data write. A missing format or clear then has an index past the sample and fails
    // one of the order checks.
    size_t format = log.size(), clear = log.size(), sample = log.size();
    for (size_t k = 0; k < log.size(); ++k) {
      if (!log[k].write) continue;
      if (log[k].offset == doRegister(0x14) && format == log.size()) format = k;
      if (log[k].offset == doTimerRegister(0x34) && clear == log.size()) clear = k;
      if (log[k].offset == doRegister(c.port)) sample = k;
    }
    ASSERT_LT(sample, log.size());
    EXPECT_LT(format, clear);
    EXPECT_LT(clear, sample);
    // The value 2 in bits 14 and 15 is 2 << 14, or 0x8000; the mask 0xC000 leaves the register's
    // other bits out of the check.
    EXPECT_EQ(window().writtenValue(doRegister(0x14), 4) & 0xC000u, 0x8000u);
    // This count runs on through both passes, as clearStrobes() does not reset it: 1 after the
    // first case and 2 after the second.
    EXPECT_EQ(outTimer->commandBit16Count(), 1u + (c.bit29 ? 1u : 0u)) << "one strobe per write";
  }
}

TEST_F(tBundle, AStuckBusyBitEndsTheImmediateWriteWithATimeoutNotAHang) {
  build();
  buildDIOAndWire();
  // The bit never clears, so writeLines returns only if its wait has a limit of its own; an
  // endless poll would hang the test here.
  outTimer->setBusy(tOutTimerModel::kNever);
  tStatus2 status;
  cdio->getCDIOImmedDigPort()->writeLines(1, 1, status);
  EXPECT_EQ(status.getCode(), kErrOutTimerStartTimeout);
  EXPECT_EQ(outTimer->commandBit16Count(), 0u) << "no strobe while busy";
}

TEST_F(tBundle, TheImmediateWriteTakesPort0sWatchdogRefusals) {
  build();
  buildDIOAndWire();
  tStatus2 status;
  dio->getPort0()->setExpiryMasks(0x00FF, 0, status);
  dio->getPort0()->expire(status);
  ASSERT_EQ(status.getCode(), 0);
  outTimer->clearStrobes();
  EXPECT_EQ(cdio->getCDIOImmedDigPort()->writeLines(0x01, 1, status), 0u);
  EXPECT_EQ(status.getCode(), kErrWatchdogExpiredLines);
  EXPECT_TRUE(outTimer->strobes().empty()) << "nothing reached the FIFO";
  cdio->getCDIOImmedDigPort()->writeLines(0x100, 0x100, fresh(status));
  EXPECT_EQ(status.getCode(), 0) << "lines outside the expiry";
}

TEST_F(tBundle, CDOStartIsRefusedOnlyWhereAPendingExpiryMeetsTheCorrelatedLines) {
  build();
  struct tCase {
    const char* name;
    bool expired;
    uint32_t affected;
    uint32_t lines;
    int32_t code;
  };
  // The start is refused when the affected mask and the correlated lines share a bit: 0xF0 & 0x0F
  // is 0 and passes, 0x01 & 0x0F is 1 and is refused. In the first case 0xFF overlaps too, but
  // nothing has expired.
  const tCase cases[] = {
      {"no expiry", false, 0xFF, 0x0F, 0},
      {"expiry elsewhere", true, 0xF0, 0x0F, 0},
      {"expiry on the lines", true, 0x01, 0x0F, kErrWatchdogExpiredLines},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto& controller = *cdio->cdoTimingController();
    tStatus2 status;
    // The controller is shared by all cases, so an expiry left by one has to be cleared before the
    // next sets its masks.
    controller.clearExpiry(status);
    controller.setExpiryMasks(c.affected, 0, status);
    controller.setCorrelatedLineMask(c.lines);
    if (c.expired) controller.expire(status);
    controller.start(status);
    if (c.code != 0) {
      EXPECT_EQ(status.getCode(), c.code);
      ASSERT_NE(status.getImplementation(), nullptr);
      EXPECT_NE(std::string(status.getImplementation()->getDescription()).find("1={"), std::string::npos)
          << "names the device";
    } else {
      // Nothing else is set up for an output here, so start may end with another code. The test
      // only rules out the watchdog's refusal.
      EXPECT_NE(status.getCode(), kErrWatchdogExpiredLines) << nTestStatus::whereOf(status);
    }
  }
}

TEST_F(tBundle, AnExpiryDuringOutputReachesTheObserverFromDispatch) {
  build();
  buildDIOAndWire();
  tRecordingHardwareObserver observer;
  tStatus2 status;
  cdio->getCDOEventNotifier()->attachObserver(&observer, status);
  dio->getPort0()->setCorrelatedFormat(4, 0, nVQHUQ100::kLineKindCorrelatedOutput, status);
  dio->getPort0()->setLineKind(0x03, nVQHUQ100::kLineKindCorrelatedOutput, status);
  // The planner's masks: port 0's extra target gets them too.
  cdio->cdoTimingController()->setExpiryMasks(0x01, 0x01, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  auto* handler = dio->getQTM3WatchdogInterruptHandler();
  handler->attach(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  // The watchdog's source 0 as interrupt dispatch raises it, under the
  // board-services bus's spin lock (DISPATCH level: a wait or a paged
  // allocation would abort here).
  general->dispatch(1u, status);
  // Exactly one code is expected: the observer must be told once per expiry, and the IRQL check
  // below confirms that the call came from within the dispatch and was not deferred.
  EXPECT_EQ(observer.codes(), (std::vector<int32_t>{kErrWatchdogExpiredLines}));
  ASSERT_EQ(observer.irqls().size(), 1u);
  EXPECT_EQ(observer.irqls()[0], DISPATCH_LEVEL);
  EXPECT_TRUE(cdio->cdoTimingController()->isExpired());
  // Both are undone by hand: observer is a local of this test, while the bundle lives on in the
  // fixture until tear-down and would keep a pointer to it.
  handler->detach(status);
  cdio->getCDOEventNotifier()->detachObserver(status);
}

TEST(tDIResolver, Bit25WinsOverBit24) {
  struct tCase {
    const char* name;
    uint32_t word;
    int32_t code;
  };
  // The first word sets all of bits 0 to 23 and must give no error, so those bits do not count. 3u
  // << 24 sets bits 24 and 25 together, and bit 25 decides.
  const tCase cases[] = {
      {"neither", 0x00FFFFFFu, 0},
      {"bit 24 alone", 1u << 24, -200714},
      {"bit 25 alone", 1u << 25, -200715},
      {"both", 3u << 24, -200715},
  };
  tQTM3DI_HWTSPErrorResolver resolver;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    resolver.resolve(c.word, 0, 0, status);
    EXPECT_EQ(status.getCode(), c.code);
  }
  // A status that already holds an error keeps it, so the first cause is not overwritten by what
  // the resolver finds.
  tStatus2 held;
  setStatus(held, kErrValueTooLarge, "test", 1);
  resolver.resolve(3u << 24, 0, 0, held);
  EXPECT_EQ(held.getCode(), kErrValueTooLarge);
}

class tDOWrite : public tBundle {
 protected:
  void SetUp() override {
    tBundle::SetUp();
    build();
  }
  nVQTESSP100::tQTM3DO_HWTSPControllerPrimitive& hwtsp() { return *cdio->doSinglePointController(); }
  // Takes the controller from settings through commit to start, in that order. The update clock is
  // not started here: a test calls startClock() after this and before it writes. The default late
  // limit of 100 leaves room for on-time tests, while the late test passes 0.
  void prepare(tStatus2& status, uint32_t lateLimit = 100) {
    nVQTESSP100::tOutputHWTSPSettingsData settings;
    settings.writeMode = 2;
    settings.lateLimit = lateLimit;
    hwtsp().setSettings(settings, status);
    hwtsp().setTimeout(50);
    hwtsp().commit(status);
    hwtsp().start(status);
  }
};

TEST_F(tDOWrite, OneSamplePerUpdateIntoDO1CAndACountOfZeroWritesNothing) {
  tStatus2 status;
  prepare(status);
  startClock();
  const uint32_t samples[3] = {0x11, 0x22, 0x33};
  window().clearLog();
  // A count of 0 has to return without a store, although samples are at hand and the controller is
  // running.
  EXPECT_EQ(hwtsp().write(0, 0, samples, nullptr, status), 0u);
  EXPECT_TRUE(writesAt(doRegister(0x1C)).empty());
  EXPECT_EQ(hwtsp().write(3, 0, samples, nullptr, status), 3u);
  EXPECT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_EQ(writesAt(doRegister(0x1C)), (std::vector<uint64_t>{0x11, 0x22, 0x33}));
}

TEST_F(tDOWrite, ACancelBetweenSamplesStopsAfterTheCurrentOne) {
  tStatus2 status;
  prepare(status);
  startClock();
  uint32_t stores = 0;
  // An update is a single store here, so the sample whose store brings the cancel is already
  // complete. It is counted, giving 2, and samples 3 and 4 are never written.
  window().onWrite(doRegister(0x1C), [&](nSim::tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {
    if (++stores == 2) hwtsp().requestCancel();
  });
  const uint32_t samples[4] = {1, 2, 3, 4};
  window().clearLog();
  EXPECT_EQ(hwtsp().write(4, 0, samples, nullptr, status), 2u);
  EXPECT_EQ(status.getCode(), kErrHWTSPWriteAborted);
  EXPECT_EQ(writesAt(doRegister(0x1C)), (std::vector<uint64_t>{1, 2}));
}

TEST_F(tDOWrite, LateAndOverrunComeFromTheSlot7Push) {
  struct tCase {
    const char* name;
    tOutputUpdateClock::tUpdate kind;
    int32_t code;
  };
  const tCase cases[] = {
      {"late", tOutputUpdateClock::tUpdate::kLate, kErrHWTSPLateUpdate},
      {"overrun", tOutputUpdateClock::tUpdate::kOverrun, kErrHWTSPUpdateOverrun},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    // With a late limit of 0 the late push of update 2 is past the limit at once. That update's
    // sample is already stored, so the result is 2 and the third sample is not sent.
    prepare(status, 0);
    tOutputUpdateClock& clock = startClock();
    clock.setUpdate(2, c.kind);
    const uint32_t samples[3] = {1, 2, 3};
    EXPECT_EQ(hwtsp().write(3, 0, samples, nullptr, status), 2u);
    EXPECT_EQ(status.getCode(), c.code) << nTestStatus::whereOf(status);
    // The write has left its error in status, so stop starts from a fresh one; stop and cleanup
    // then let the next case commit the same controller again.
    hwtsp().stop(fresh(status));
    hwtsp().cleanup(status);
  }
}

}  // namespace
}  // namespace nCDIOTest
