// The output hardware-event notifier on the AO block: FIFO events, segment
// events, PLL events and the errors reported through the controller's claim
// slots reach the one attached observer as status codes; a FIFO event stops
// the controller except on boards whose bus kind is 4 or 9; attach and
// detach register exactly what they should, refuse a second observer and
// undo a half-done attach. Also the controller's claim slots and its PLL
// adapter's life.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/primitives/qtm3/output/outTimingTestSupport.h"
#include "support/status.h"

using namespace nOutTimingTest;
using nVQQTM3R100::tPLLPrimitive;
using tCallKind = nVQQTM3R100::tPLLPrimitive::tCallKind;

namespace {

constexpr uint32_t kBusKind9 = 9;

// A generation whose notifier takes FIFO events (mode flag 13) and segment
// events, attached and started.
void startWithObserver(tRig& rig, tRecordingHardwareObserver& observer, uint32_t pllTracking = 0) {
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  // Makes the controller use FIFO events. Attach looks at this setting, and with 0 it would leave
  // the FIFO's callbacks unbound.
  settings.flag13 = 1;
  settings.pllTracking = pllTracking;
  tStatus2 status;
  rig.configure(settings, {}, status);
  rig.controller->commit(status);
  rig.controller->arm(status);
  rig.controller->getEventNotifier()->attachObserver(&observer, status);
  rig.controller->start(status);
  // One check is enough for the whole sequence, since all the steps share the status; on failure
  // it prints where the error arose.
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  rig.take();
}

// The two status flags decide the code and the bus kind decides the stop; neither affects the
// other.
struct tFIFOEventCase {
  const char* name;
  uint32_t busKind;
  bool dry;        // the FIFO ran dry (status bit 26)
  bool blockError;  // status bit 25
  int32_t code;
  bool stops;
};

TEST(OutputEventNotifier, AFIFOEventReportsItsCauseAndStopsTheController) {
  // The causes have an order: a dry FIFO gives -200621 whether or not the block's error is
  // flagged, the block's error alone gives -200018, and with neither flagged the event is still
  // reported, as -50152.
  const std::vector<tFIFOEventCase> cases = {
      {"a dry FIFO", kBusKindPCIe, true, false, -200621, true},
      {"a dry FIFO and the block's error: the FIFO wins", kBusKindPCIe, true, true, -200621, true},
      {"the AO block's error", kBusKindPCIe, false, true, -200018, true},
      {"no cause flagged", kBusKindPCIe, false, false, -50152, true},
      {"on a PXIe board", kBusKindPXIe, false, true, -200018, true},
      {"on a USB board: reported, not stopped", kBusKindUSB, true, false, -200621, false},
      {"on bus kind 9: reported, not stopped", kBusKind9, false, false, -50152, false},
  };
  for (const tFIFOEventCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, because a handled event may leave the controller stopped.
    tRig rig({}, c.busKind);
    tRecordingHardwareObserver observer;
    startWithObserver(rig, observer);
    // A fill of 0 is what the model reports as dry; 40 stands for a FIFO that still holds data.
    rig.model.setFill(c.dry ? 0 : 40);
    rig.model.setStatusBit(25, c.blockError);
    // The observer runs this when an event arrives and adds the text to its log entry. That
    // records whether the stop came before the report, which the state after the event could not
    // tell.
    observer.setContext([&] { return std::string(rig.model.running() ? "running" : "stopped"); });
    rig.model.raise(13);
    // On a board it can stop, the controller is stopped before it is told.
    EXPECT_EQ(observer.log(), (std::vector<std::string>{"event " + std::to_string(c.code) +
                                                        (c.stops ? " (stopped)" : " (running)")}));
    const tLog log = rig.take();
    const std::vector<uint64_t> commands = writesAt(log, kCommand);
    // On a stopping board the list of commands must be exactly one write of bit 29, so a second
    // stop or another command would fail the case.
    EXPECT_EQ(commands == std::vector<uint64_t>{bit(29)}, c.stops);
    EXPECT_EQ(rig.controller->isRunning(), !c.stops);
    EXPECT_EQ(rig.model.running(), !c.stops);
    // The dispatcher's own acknowledge follows whatever the handling did.
    ASSERT_FALSE(log.empty());
    // The acknowledge of source 13 has to be the last register write, after the stop command where
    // there is one.
    EXPECT_EQ(log.back(), wr(kEnable28, 4, kAcknowledge13));
    // The error code goes to the observer alone; the dispatcher's own result for the interrupt
    // stays 0.
    EXPECT_EQ(rig.dispatchCodes, (std::vector<int32_t>{0})) << "nothing the handling met reaches dispatch";
  }
}

// Clock mode 0 registers the notifier with the segment unit and mode 1 does not. The interrupt is
// dispatched and counted in both.
TEST(OutputEventNotifier, SegmentEventsReachTheObserverWhenTheSettingsUseThem) {
  for (int32_t clockMode : {0, 1}) {
    SCOPED_TRACE(clockMode);
    tRig rig;
    tOutputTimingSettingsData settings;
    fillStandardSettings(settings);
    settings.updateClockMode = clockMode;
    tStatus2 status;
    rig.configure(settings, {}, status);
    rig.controller->commit(status);
    rig.controller->arm(status);
    tRecordingHardwareObserver observer;
    rig.controller->getEventNotifier()->attachObserver(&observer, status);
    rig.controller->start(status);
    ASSERT_EQ(status.getCode(), 0);
    rig.model.setFill(1000);
    // The 180 ticks bring exactly one interrupt from source 10, as the next check confirms, so one
    // report is the most the observer can get.
    rig.model.tick(180);
    EXPECT_EQ(rig.model.dispatched(10), 1u);
    EXPECT_EQ(rig.controller->segmentUnit().events(), 1u) << "counted either way";
    if (clockMode == 0) {
      EXPECT_EQ(observer.log(), (std::vector<std::string>{"segment"}));
    } else {
      EXPECT_TRUE(observer.log().empty()) << "an external update clock uses no segment events";
    }
  }
}

// The notifier hears the PLL through the controller's adapter, which is active from arm to disarm
// when pllTracking is 1.
TEST(OutputEventNotifier, PLLEventsReachTheObserverAsCode0WhileTracked) {
  tRig rig;
  tRecordingHardwareObserver observer;
  startWithObserver(rig, observer, 1);
  EXPECT_TRUE(rig.pll.isActive(rig.controller->pllAdapter()));
  // The result counts the observers reached: 1 while the adapter is active and 0 after the disarm,
  // when the observer's log no longer grows.
  EXPECT_EQ(rig.pll.fire(-12345), 1u);
  EXPECT_EQ(observer.log(), (std::vector<std::string>{"event 0"})) << "the adapter's own status, not the PLL's";

  tStatus2 status;
  rig.controller->stop(status);
  rig.controller->disarm(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_FALSE(rig.pll.isActive(rig.controller->pllAdapter()));
  EXPECT_EQ(rig.pll.fire(), 0u);
  EXPECT_EQ(observer.log().size(), 1u);
}

TEST(OutputEventNotifier, ErrorsReportedThroughAClaimSlotReachTheObserver) {
  tRig rig;
  tRecordingHardwareObserver observer;
  startWithObserver(rig, observer);
  ASSERT_NE(rig.controller->firstClaim(), nullptr);
  // Attaching puts the same reporter, the notifier, into both claim slots.
  EXPECT_EQ(rig.controller->firstClaim(), rig.controller->secondClaim());
  tStatus2 report;
  report.setCode(-209801, "vqtesslk", "watchdog", 1);
  // A reporter in a slot is called directly, without the PLL adapter in between. Its code
  // therefore arrives unchanged, where an event from the PLL arrives as 0.
  rig.controller->firstClaim()->onPLLEvent(report);
  EXPECT_EQ(observer.log(), (std::vector<std::string>{"event -209801"}));
}

TEST(OutputEventNotifier, ASecondObserverIsRefusedAndTheFirstKeepsItsEvents) {
  tRig rig;
  tRecordingHardwareObserver first;
  // PLL tracking is on so that both a PLL event and a FIFO event can show that the first observer
  // is still served after the refusal.
  startWithObserver(rig, first, 1);
  tRecordingHardwareObserver second;
  tStatus2 status;
  rig.controller->getEventNotifier()->attachObserver(&second, status);
  EXPECT_EQ(status.getCode(), -50150);
  // Position 598 is also where claimSecond refuses in the claim test below, so it is the occupied
  // second slot that turns the new observer away.
  EXPECT_EQ(nTestStatus::whereOf(status), "tqtm3outputtimingcontrollerprimitive:598");
  EXPECT_EQ(rig.controller->eventNotifier()->observer(), &first);
  rig.pll.fire();
  rig.model.setFill(0);
  rig.model.raise(13);
  // In the order they were caused: the PLL event with code 0, then the FIFO event, reported as dry
  // because the fill was set to 0.
  EXPECT_EQ(first.log(), (std::vector<std::string>{"event 0", "event -200621"}));
  EXPECT_TRUE(second.log().empty());
}

// A missing observer is refused with -50004, and both claim slots are empty afterwards, so a later
// attach finds them free.
TEST(OutputEventNotifier, AttachingNoObserverIsRefused) {
  tRig rig;
  tStatus2 status;
  rig.controller->getEventNotifier()->attachObserver(nullptr, status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(rig.controller->firstClaim(), nullptr);
  EXPECT_EQ(rig.controller->secondClaim(), nullptr);
}

// Detach must go by what attach registered and not by the current settings. Otherwise a change of
// settings in between would leave the FIFO and the segment unit with callbacks into a notifier
// that has no observer.
TEST(OutputEventNotifier, DetachUndoesWhatAttachRegisteredWhateverTheSettingsSayNow) {
  tRig rig;
  tRecordingHardwareObserver observer;
  startWithObserver(rig, observer);
  EXPECT_TRUE(rig.fifo->callbacksBound());
  EXPECT_NE(rig.controller->segmentUnit().observer(), nullptr);
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  // Both reasons for registering are switched off while the registrations are still in place; the
  // two assertions below make sure the settings really say so.
  settings.flag13 = 0;
  settings.updateClockMode = 1;
  tStatus2 status;
  rig.controller->setSettings(settings, status);
  ASSERT_FALSE(rig.controller->usesFIFOEvents());
  ASSERT_FALSE(rig.controller->usesSegmentEvents());
  rig.controller->getEventNotifier()->detachObserver(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_FALSE(rig.fifo->callbacksBound());
  EXPECT_EQ(rig.controller->segmentUnit().observer(), nullptr);
  EXPECT_EQ(rig.controller->firstClaim(), nullptr);
  EXPECT_EQ(rig.controller->secondClaim(), nullptr);
  EXPECT_EQ(rig.controller->eventNotifier()->observer(), nullptr);
}

TEST(OutputEventNotifier, AnAttachThatFailsHalfWayLeavesNothingBehind) {
  tRig rig;
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  settings.flag13 = 1;
  tStatus2 status;
  rig.configure(settings, {}, status);
  // A stranger that occupies source 13. Its callback does nothing, since all it has to do is be in
  // the way.
  struct tForeign final : iQTM3InterruptCallback {
    void onInterrupt() override {}
  } foreign;
  tQTM3InterruptNotifier* record = rig.dispatcher->notifier(13, status);
  // With source 13 taken before the attach, the notifier's own FIFO registration fails with
  // -50106.
  record->setCallbacks(&foreign, &foreign);
  tRecordingHardwareObserver observer;
  rig.controller->getEventNotifier()->attachObserver(&observer, status);
  EXPECT_EQ(status.getCode(), -50106);
  // The failed attach has to give back whatever it had already taken: the claim slots, the segment
  // unit and the observer pointer. A claim left behind would make the next attach fail with
  // -50150.
  EXPECT_FALSE(rig.controller->eventNotifier()->isAttached());
  EXPECT_EQ(rig.controller->eventNotifier()->observer(), nullptr);
  EXPECT_EQ(rig.controller->firstClaim(), nullptr);
  EXPECT_EQ(rig.controller->secondClaim(), nullptr);
  EXPECT_EQ(rig.controller->segmentUnit().observer(), nullptr);
  // The stranger is a local object, so its callbacks are taken out before it goes; this also frees
  // source 13 for the second attempt.
  record->clearCallbacks();
  // A new status, because the old one still holds -50106.
  tStatus2 again;
  rig.controller->getEventNotifier()->attachObserver(&observer, again);
  EXPECT_EQ(again.getCode(), 0) << "the controller is free again";
}

// ---------------------------------------------------------------------------
// Claim slots

TEST(OutputTimingClaims, EachSlotHoldsOneReporter) {
  tRig rig;
  // Two reporters that do nothing: the test compares only their addresses.
  struct tReporter final : nVQQTM3R100::iPLLObserver {
    void onPLLEvent(tStatus2&) override {}
  } a, b;
  // The members are pointers to the controller's methods, so the same steps run on either slot.
  // The line tells which slot refused, as both give the code -50150.
  struct tCase {
    const char* name;
    void (tQTM3OutputTimingControllerPrimitive::*claim)(nVQQTM3R100::iPLLObserver*, tStatus2&);
    void (tQTM3OutputTimingControllerPrimitive::*release)(tStatus2&);
    nVQQTM3R100::iPLLObserver* (tQTM3OutputTimingControllerPrimitive::*held)() const;
    uint32_t line;
  };
  const std::vector<tCase> cases = {
      {"first", &tQTM3OutputTimingControllerPrimitive::claimFirst, &tQTM3OutputTimingControllerPrimitive::releaseFirst,
       &tQTM3OutputTimingControllerPrimitive::firstClaim, 568},
      {"second", &tQTM3OutputTimingControllerPrimitive::claimSecond,
       &tQTM3OutputTimingControllerPrimitive::releaseSecond, &tQTM3OutputTimingControllerPrimitive::secondClaim, 598},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto& controller = *rig.controller;
    tStatus2 status;
    (controller.*c.claim)(&a, status);
    ASSERT_EQ(status.getCode(), 0);
    tStatus2 taken;
    (controller.*c.claim)(&b, taken);
    EXPECT_EQ(taken.getCode(), -50150);
    EXPECT_EQ(nTestStatus::lineOf(taken), c.line);
    EXPECT_EQ((controller.*c.held)(), &a) << "the first reporter stays";
    (controller.*c.release)(status);
    EXPECT_EQ((controller.*c.held)(), nullptr);
    // The slot is free at this point, so the refusal is due to the null pointer alone. It has the
    // same code and line as the refusal of a taken slot.
    tStatus2 none;
    (controller.*c.claim)(nullptr, none);
    EXPECT_EQ(none.getCode(), -50150);
    EXPECT_EQ(nTestStatus::lineOf(none), c.line);
  }
}

// ---------------------------------------------------------------------------
// The PLL adapter's life

TEST(OutputTimingPLL, TheAdapterIsAddedSwitchedAndRemovedAsTheTaskGoes) {
  const nVQQTM3R100::iPLLObserver* adapter = nullptr;
  // The calls are copied here because the PLL that records them ends with the inner block.
  std::vector<std::pair<tCallKind, int32_t>> calls;
  {
    tRig rig;
    // The adapter exists as soon as the controller is built, before any settings, and keeps its
    // address until the controller goes.
    adapter = rig.controller->pllAdapter();
    ASSERT_NE(adapter, nullptr);
    // The cast gives the address of the notifier's iPLLObserver part, which is the pointer the
    // adapter holds; in a class with several bases it can differ from the address of the whole
    // object.
    EXPECT_EQ(rig.controller->pllAdapter()->target(),
              static_cast<nVQQTM3R100::iPLLObserver*>(rig.controller->eventNotifier()));
    tOutputTimingSettingsData settings;
    fillStandardSettings(settings);
    settings.pllTracking = 1;
    tStatus2 status;
    rig.configure(settings, {}, status);
    rig.controller->commit(status);
    rig.controller->arm(status);
    rig.controller->disarm(status);
    // The second round runs without tracking and without a new commit: setSettings between disarm
    // and arm is enough for the arm to see the change.
    settings.pllTracking = 0;
    rig.controller->setSettings(settings, status);
    rig.controller->arm(status);
    rig.controller->disarm(status);
    ASSERT_EQ(status.getCode(), 0);
    // Destroyed while the rig's PLL still lives, so that the removal is among the recorded calls.
    rig.controller.reset();
    for (uint32_t k = 0; k < rig.pll.callCount(); ++k) {
      EXPECT_EQ(rig.pll.call(k).observer, adapter) << k;
      calls.push_back({rig.pll.call(k).kind, rig.pll.call(k).result});
    }
    EXPECT_EQ(rig.pll.observerCount(), 0u);
  }
  // An arm without tracking switches the adapter off explicitly, although the disarm before it
  // already did. The disarm that follows adds no call of its own, which is why two deactivations
  // stand in a row and not three.
  const std::vector<std::pair<tCallKind, int32_t>> expected = {
      {tCallKind::add, 0},        {tCallKind::activate, 0},   // arm, tracking
      {tCallKind::deactivate, 0},                             // disarm
      {tCallKind::deactivate, 0},                             // arm, not tracking
      {tCallKind::remove, 0},                                 // the controller goes
  };
  EXPECT_EQ(calls, expected);
}

// Tracking is asked for on a board that has no PLL. The request has no effect and is no error:
// each step leaves the status at 0.
TEST(OutputTimingPLL, ABoardWithoutAPLLHasNoAdapter) {
  tRig rig({}, kBusKindPCIe, false);
  EXPECT_EQ(rig.controller->pllAdapter(), nullptr);
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  settings.pllTracking = 1;
  tStatus2 status;
  rig.configure(settings, {}, status);
  rig.controller->commit(status);
  rig.controller->arm(status);
  rig.controller->disarm(status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(OutputTimingPLL, APLLThatRefusesTheAdapterFailsTheConstruction) {
  tRig rig;
  struct tOther final : nVQQTM3R100::iPLLObserver {
    void onPLLEvent(tStatus2&) override {}
  } others[tPLLPrimitive::kMaxObservers];
  tStatus2 status;
  // The rig's own controller holds one place.
  for (uint32_t k = 1; k < tPLLPrimitive::kMaxObservers; ++k) rig.pll.addObserver(&others[k], status);
  ASSERT_EQ(status.getCode(), 0);
  tStatus2 refused;
  // Shares the block, FIFO and PLL of the rig's controller but reports into its own status, so the
  // refusal is not mixed with the setup.
  tQTM3OutputTimingControllerPrimitive second(&rig.caps, &rig.record, rig.translator.get(), rig.fifo.get(), &rig.guid,
                                              rig.busInterface.get(), &rig.pll, refused);
  EXPECT_EQ(refused.getCode(), -50352);
  EXPECT_EQ(nTestStatus::componentOf(refused), "vqqtm3rk");
  // An adapter the PLL refused is not kept, so the getter says null and not a pointer to something
  // that was never added.
  EXPECT_EQ(second.pllAdapter(), nullptr);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Trigger 2 and the sample counter

TEST(OutputTimingTrigger2, EventsReachItsObserverAndTheSampleCounter) {
  tRig rig;
  tStatus2 status;
  rig.commitAndArm(status);
  tRecordingOutputTimingSink sink;
  tRecordingSampleCountObserver counter;
  rig.controller->attachTrigger2Observer(&sink, status);
  rig.controller->setSampleCountObserver(&counter, status);
  EXPECT_TRUE(rig.controller->trigger2Unit().callbacksBound());
  EXPECT_FALSE(rig.fifo->callbacksBound()) << "with the FIFO enabled the counter stays off the FIFO";
  rig.controller->start(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(rig.model.enabled(12)) << "a sample counter switches source 12 on at start";
  rig.model.raise(12);
  rig.model.raise(12);
  // One raise reaches the observer twice, once as an interrupt and once as an event, so two raises
  // give two of each.
  EXPECT_EQ(sink.interrupts(), 2u);
  EXPECT_EQ(sink.events(), 2u);
  // Trigger-2 events less one, plus FIFO events (none yet).
  EXPECT_EQ(counter.counts(), (std::vector<uint64_t>{0, 1}));

  // A null pointer takes the counter out, and the status is still 0 at the end of the test.
  rig.controller->setSampleCountObserver(nullptr, status);
  EXPECT_TRUE(rig.controller->trigger2Unit().callbacksBound()) << "its observer still needs them";
  rig.controller->detachTrigger2Observer(status);
  EXPECT_FALSE(rig.controller->trigger2Unit().callbacksBound());
  rig.controller->stop(status);
  // Source 12, switched on at start, is switched off by stop even though the counter has been
  // removed in between.
  EXPECT_FALSE(rig.model.enabled(12));
  EXPECT_EQ(status.getCode(), 0);
}

// ---------------------------------------------------------------------------
// The timer model on the DO block's layout, for the correlated output

TEST(OutTimerModelOnTheDOBlock, ArmsAndFillsFromTheDOBlocksRegisters) {
  constexpr uint32_t kDOBlock = 0x100;
  nSim::tSimRegisterWindow window(0x200);
  tOutTimerModel::tOptions options;
  // With two polls, the first read of the status after the arm command gives 0 and the second
  // gives 1.
  options.armPolls = 2;
  tOutTimerModel model(window, tOutTimerModel::tLayout::dO(kDOBlock), options);
  // The base is cast to a byte pointer first, so that adding kDOBlock moves it by 0x100 bytes.
  tMemoryMappedRegisterBus bus(static_cast<volatile uint8_t*>(window.base()) + kDOBlock, tDO::kWindowSize, 0,
                               nullptr);
  tStatus2 status;
  std::unique_ptr<tDO> block = buildMap<tDO>(bus, &status);
  block->outTimer.writeCommand(bit(22), &status);
  EXPECT_EQ(block->outTimer.status00.readBit0(&status), 0u);
  EXPECT_EQ(block->outTimer.status00.readBit0(&status), 1u) << "armed at the second look";
  // Offset 0x0C on the bus is 0x10C in the window. This write and the one to 0x1C add one entry
  // each, which makes the fill 2 whatever values they carry.
  bus.write32(0x0C, 5, &status);
  bus.write32(0x1C, 6, &status);
  EXPECT_EQ(model.fill(), 2u);
  EXPECT_EQ(model.strobes(), (std::vector<tOutTimerModel::tStrobe>{{kDOBlock + 0x0C, 5}, {kDOBlock + 0x1C, 6}}));
  block->outTimer.writeConfigStrobe(8, &status);
  // The strobe is logged under its window offset, 0x100 + 0x34 + 0x34 = 0x168.
  EXPECT_EQ(model.strobes().back(), (tOutTimerModel::tStrobe{kDOBlock + 0x34 + 0x34, 8}));
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
