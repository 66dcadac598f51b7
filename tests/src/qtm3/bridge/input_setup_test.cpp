// The input controller's set-up over the bridge model and the stream
// engine: ring sizing and its bounds, the transfer granule, the circuit's
// registers saved and restored, the refusals of configure, start in order,
// a start that fails and undoes itself, and stop with each of its waits
// failing.
#include <gtest/gtest.h>

#include "inputTestSupport.h"

namespace nHWTSPTest {
namespace {

using nBusTest::rd;

// Takes an input controller through the order of calls it needs: create, attachDMAChannel to size
// the ring, attachHostBuffer to give it memory, configure, start, stop and restore. A test brings
// the controller to one of these states, makes the call under test and compares the status code,
// the getters and the register accesses that the simulated window logged. One status object runs
// through the calls, and because a failed status turns later calls into no-ops, fresh() clears it
// before a call that is meant to run. Loops over cases end each round with discard(), since the
// controller belongs to the fixture and not to the test body.
class tInputSetupTest : public tInputFixture {};

// The entry count starts at 1 and doubles until entries times entry bytes reaches the minimum; an
// entry takes 4 x samples + 4 bytes. With 2 samples and a minimum of 1020, 64 entries give 768
// bytes and 128 give 1536, so 128 is kept. Equality is enough (128 x 8 = 1024), one byte more
// doubles once again, and a minimum of 0 still leaves one entry.
TEST_F(tInputSetupTest, RingSizingDoublesTheEntriesUntilTheMinimumFits) {
  struct tCase {
    const char* name;
    uint32_t samples;
    uint32_t minimum;
    uint32_t entries;
    uint32_t bytes;
  };
  const tCase cases[] = {
      {"twelve-byte entries, 1020 bytes", 2, 1020, 128, 1536},
      {"an entry larger than the minimum", 4, 8, 1, 20},
      {"no minimum", 2, 0, 1, 12},
      {"a minimum that is a power of two of entries", 1, 1024, 128, 1024},
      {"one byte more than that", 1, 1025, 256, 2048},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tInputSetup setup;
    setup.samples = c.samples;
    setup.minimumRingBytes = c.minimum;
    tStatus2 status;
    create(setup, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(controller().minimumRingBytes(), c.minimum) << "read from register 0x814 at construction";
    // Construction has already read 0x814, so the log is emptied here to leave the accesses of
    // attachDMAChannel alone.
    window().clearLog();
    controller().attachDMAChannel(status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(controller().ringEntries(), c.entries);
    EXPECT_EQ(controller().ringBytes(), c.bytes);
    // The count has only an upper bound because the write may be skipped when the register already
    // holds the right index; the value itself is checked separately below.
    EXPECT_LE(writesAt(circuitRegister(0x904)).size(), 1u) << "written when changed or still dirty";
    EXPECT_EQ(window().writtenValue(circuitRegister(0x904), 4), kChannel << 12)
        << "the channel's index in bits 12..21 of the second view of 0x904";
    EXPECT_EQ(channel().client(), &controller()) << "armed with the controller as its client";
    EXPECT_EQ(channel().enabledSources(), nLintelDMAChannel::kArmedSources);
    discard();
  }
}

// With 12-byte entries even 2^24 of them make only 201326592 bytes, far below the minimum of
// 4294967295, so the doubling has to give up instead of wrapping. Both refusals leave the
// controller unsized, with ringBytes at 0, which is also how attachHostBuffer recognises that no
// ring exists yet.
TEST_F(tInputSetupTest, RingSizingRefusesWhatTheCounterOrThirtyTwoBitsCannotCarry) {
  tInputSetup setup;
  setup.minimumRingBytes = 0xFFFFFFFFu;
  tStatus2 status;
  create(setup, status);
  controller().attachDMAChannel(status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge) << "the doubling would pass 2^24 entries and wrap 32 bits";
  EXPECT_EQ(controller().ringEntries(), 1u) << "geometry as it was";
  EXPECT_EQ(controller().ringBytes(), 0u);
  discard();

  create(tInputSetup{}, fresh(status));
  // The setting is changed after create, so the refusal comes from the sizing in attachDMAChannel.
  // The entry size is derived from sampleBytes, so an unset value has to be caught before any
  // arithmetic uses it.
  controller().settings().sampleBytes = nInputHWTSP::kUnset;
  controller().attachDMAChannel(status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed) << "the owner never gave the sample layout";
  EXPECT_EQ(controller().ringBytes(), 0u);
}

// An entry larger than the granule gives their greatest common divisor: 12 and 8 give 4, 12 and 5
// give 1. An entry no larger than the granule is used whole, so 8 against 12 stays 8 although the
// divisor would be 4. A granule of 0 also gives the whole entry.
TEST_F(tInputSetupTest, TransferGranuleIsTheCommonDivisorOnlyWhenTheEntryIsLarger) {
  struct tCase {
    const char* name;
    uint32_t samples;  // entry bytes = 4 x samples + 4
    uint32_t granule;
    uint32_t field;
  };
  const tCase cases[] = {
      {"E 12, granule 8", 2, 8, 4},
      {"E 8, granule 12: no reduction", 1, 12, 8},
      {"granule 0 gives E", 2, 0, 12},
      {"E 12, granule 5", 2, 5, 1},
      {"E 20, granule 8", 4, 8, 4},
      {"E equal to the granule", 1, 8, 8},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tInputSetup setup;
    setup.samples = c.samples;
    setup.granule = c.granule;
    // Emptied before the helper rather than after it, because the write to 0x81C that is checked
    // below happens inside attachAndConfigure.
    window().clearLog();
    attachAndConfigure(setup);
    // A fatal assertion inside a helper ends only the helper, so the test has to ask for it here
    // or it would go on with a controller that is half set up.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(writesAt(circuitRegister(0x81C)), (std::vector<uint64_t>{0x12340000u | c.field}))
        << "bits 0..15 the granule, the upper half as read";
    discard();
  }
}

// configure reads 0x81C, 0x828 and 0x820 before it overwrites them and keeps those values;
// restoreStreamCircuit writes them back in the order 0x828, 0x820, 0x81C and then forgets them.
// 0x838 is only zeroed, neither read nor restored. Both sequences end with a read of 0x800, and a
// read from the device pushes the posted writes ahead of it.
TEST_F(tInputSetupTest, ConfigureSavesTheCircuitAndRestoreBringsItBack) {
  tStatus2 status;
  create(tInputSetup{}, status);
  controller().attachDMAChannel(status);
  tQTM3PageList ring;
  ring.allocate(controller().ringBytes(), tStatusRef::of(status));
  controller().attachHostBuffer(ring, status);
  ASSERT_EQ(status.getCode(), 0);
  const auto r = circuitRegister;

  window().clearLog();
  controller().configure(status);
  ASSERT_EQ(status.getCode(), 0);
  // The two read-modify-write steps keep the bits they don't own: 0x12340020 keeps its upper half
  // and becomes 0x12340004, and 0x7F gains bit 31 and becomes 0x8000007F.
  EXPECT_EQ(window().log(), (tLog{rd(r(0x81C), 4, 0x12340020), wr(r(0x81C), 4, 0x12340004), rd(r(0x828), 4, 3),
                                  wr(r(0x828), 4, 0), rd(r(0x820), 4, 0x7F), wr(r(0x820), 4, 0x8000007F),
                                  wr(r(0x838), 4, 0), rd(r(0x800), 4, 0)}));

  // A second commit before the restore must not take the changed values
  // for the original ones.
  controller().configure(status);
  window().clearLog();
  controller().restoreStreamCircuit(status);
  EXPECT_EQ(status.getCode(), 0);
  // Had the second configure saved again, this would show 0 for 0x828 and 0x8000007F for 0x820,
  // the values that the first configure had written.
  EXPECT_EQ(window().log(), (tLog{wr(r(0x828), 4, 3), wr(r(0x820), 4, 0x7F), wr(r(0x81C), 4, 0x12340020),
                                  rd(r(0x800), 4, 0)}));
  EXPECT_EQ(window().readValue(r(0x81C), 4), 0x12340020u);
  EXPECT_EQ(window().readValue(r(0x820), 4), 0x7Fu);
  EXPECT_EQ(window().readValue(r(0x828), 4), 3u);

  window().clearLog();
  controller().restoreStreamCircuit(status);
  EXPECT_EQ(window().accessCount(), 0u) << "nothing saved, nothing to put back";

  tStatus2 failedStatus;
  fail(failedStatus);
  controller().configure(failedStatus);
  EXPECT_EQ(window().accessCount(), 0u);
  // The ring is a local and the controller outlives it, so the controller has to let go of the
  // buffer before the test returns.
  controller().detachHostBuffer();
}

TEST_F(tInputSetupTest, ConfigureRefusesBadModesAndLayoutsBeforeTouchingTheCircuit) {
  struct tCase {
    const char* name;
    // Called twice per case: with null before the controller exists, to spoil the setup it is
    // created from, and later with the live settings, to spoil them once the ring is sized. A
    // change that concerns the settings has to test for null.
    void (*change)(tInputSetup&, tInputHWTSPSettings*);
    int32_t code;
  };
  const tCase cases[] = {
      {"counter-wait mode 3", [](tInputSetup& s, tInputHWTSPSettings*) { s.counterWait = 3; }, kErrIndexOutOfRange},
      {"entry-wait mode 3", [](tInputSetup& s, tInputHWTSPSettings*) { s.entryWait = 3; }, kErrIndexOutOfRange},
      {"three-byte slots", [](tInputSetup& s, tInputHWTSPSettings*) { s.slotSize = 3; }, kErrNotAllowed},
      {"four-byte samples in two-byte slots",
       [](tInputSetup& s, tInputHWTSPSettings*) {
         s.slotSize = 2;
         s.width = 4;
       },
       kErrNotAllowed},
      {"sample width 3", [](tInputSetup& s, tInputHWTSPSettings*) { s.width = 3; }, kErrNotAllowed},
      {"sample bytes changed after sizing",
       [](tInputSetup&, tInputHWTSPSettings* s) {
         // The ring was sized for 128 entries of 12 bytes. Four more sample bytes make an entry 16
         // bytes, and 128 of those need 2048 bytes where the ring has 1536.
         if (s != nullptr) s->sampleBytes += 4;
       },
       kErrNotAllowed},
      {"more samples than the sample bytes hold",
       [](tInputSetup&, tInputHWTSPSettings* s) {
         // Three samples in four-byte slots take 12 bytes, but sampleBytes still says 8.
         if (s != nullptr) s->samplesPerEntry = 3;
       },
       kErrNotAllowed},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tInputSetup setup;
    c.change(setup, nullptr);
    tStatus2 status;
    create(setup, status);
    controller().attachDMAChannel(status);
    tQTM3PageList ring;
    ring.allocate(controller().ringBytes(), tStatusRef::of(status));
    controller().attachHostBuffer(ring, status);
    // Creation, sizing and attaching must all succeed even with a bad setup, which proves that
    // configure is the step that refuses it.
    ASSERT_EQ(status.getCode(), 0);
    c.change(setup, &controller().settings());
    window().clearLog();
    controller().configure(status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(window().accessCount(), 0u) << "no register touched";
    controller().detachHostBuffer();
    discard();
  }
}

// The buffer is checked against ringBytes, so attachDMAChannel has to come first. Before it, even
// 4096 bytes are refused; after it, a buffer one 12-byte entry short of the ring is refused and
// leaves ringBase null, so no partial attachment remains.
TEST_F(tInputSetupTest, HostBufferMustHoldTheRing) {
  tStatus2 status;
  create(tInputSetup{}, status);
  tQTM3PageList ring;
  ring.allocate(4096, tStatusRef::of(status));
  controller().attachHostBuffer(ring, status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed) << "the ring is not sized yet";

  controller().attachDMAChannel(fresh(status));
  tQTM3PageList small;
  small.allocate(controller().ringBytes() - 12, tStatusRef::of(status));
  controller().attachHostBuffer(small, status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  EXPECT_EQ(controller().ringBase(), nullptr);

  // A larger buffer is described up to the ring's end only, so that the
  // device wraps where the ring indices do.
  controller().attachHostBuffer(ring, fresh(status));
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(controller().dmaMap().getSize(), controller().ringBytes());
  controller().detachHostBuffer();
}

// Memory and slot are filled with junk first, so that the zeros found afterwards can only come
// from start. The slot is enabled before the circuit and the channel get their commands, and the
// engine receives its credit last.
TEST_F(tInputSetupTest, StartZeroesTheRingEnablesTheSlotAndStartsCircuitAndChannelInOrder) {
  attachAndConfigure();
  ASSERT_FALSE(HasFatalFailure());
  tStatus2 status;
  auto* ringBytes = static_cast<uint8_t*>(ring().getKernelPointer(tStatusRef::of(status)));
  std::memset(ringBytes, 0x77, controller().ringBytes());
  volatile uint32_t* slot = slotWords(kSlot);
  for (int k = 0; k < 3; ++k) slot[k] = 0xDEAD0000u + k;
  window().clearLog();

  controller().start(status);
  ASSERT_EQ(status.getCode(), 0);
  for (uint32_t k = 0; k < controller().ringBytes(); ++k) ASSERT_EQ(ringBytes[k], 0) << "byte " << k;
  EXPECT_EQ(slot[0], 0u);
  EXPECT_EQ(slot[1], 0u) << "filled with the start counter";
  EXPECT_EQ(slot[2], 0u);
  EXPECT_EQ(manager().enabledSlots(), 1u << kSlot);
  EXPECT_TRUE(model().slotRunning(kSlot));
  EXPECT_EQ(controller().currentCounter(), 0u);
  EXPECT_EQ(controller().lastCounter(), 0u);
  // With both counters at 0 the read index stands on the last of the 128 entries, one step before
  // entry 0, where the device writes first.
  EXPECT_EQ(controller().readIndex(), 127u);

  // The circuit's commands and the channel's start, in their order.
  std::vector<tAccess> order;
  // The other writes of start are filtered out, so the comparison fixes the order among these five
  // registers without depending on the rest.
  for (const tAccess& a : window().writes()) {
    if (a.offset == circuitRegister(0x800) || a.offset == circuitRegister(0x810) ||
        a.offset == kChannelBase + 0x58 || a.offset == kChannelBase + 0x48 || a.offset == kChannelBase + 0x50)
      order.push_back(a);
  }
  tLintelSGLStart first = controller().scatterGatherList().getStart();
  // The channel needs the address and length of its first list before its start command 5, and the
  // circuit gets 0x100 only once the channel has been started. The credit of 1536 bytes, the whole
  // ring, comes last, so no data is asked for before both ends are ready.
  EXPECT_EQ(order, (tLog{wr(circuitRegister(0x800), 4, 0x4), wr(circuitRegister(0x800), 4, 0x1),
                         wr(kChannelBase + 0x48, 8, first.deviceAddress), wr(kChannelBase + 0x50, 4, first.byteCount),
                         wr(kChannelBase + 0x58, 4, 5), wr(circuitRegister(0x800), 4, 0x100),
                         wr(circuitRegister(0x810), 4, 1536)}));
  EXPECT_TRUE(engine().running());
  EXPECT_EQ(engine().credit(), 1536u);
  EXPECT_EQ(engine().channel(), kChannel) << "the engine found its channel through 0x904";

  controller().stop(status);
  EXPECT_EQ(status.getCode(), 0);
}

class tFailingStart : public tInputFixture {};

// The engine never reports the channel as running, so start fails after the slot, the circuit's
// first two commands and the channel's start command. All three have to be taken back, because a
// slot left enabled would block the next start.
TEST_F(tFailingStart, AStartThatFailsAtTheChannelPollUndoesWhatItDid) {
  tInputSetup setup;
  setup.engine.channelReportsRunning = false;
  attachAndConfigure(setup);
  ASSERT_FALSE(HasFatalFailure());
  // Moves the simulated clock on at each yield, so the poll reaches its timeout without real
  // waiting.
  tClock::setYieldStep(10'000'000);
  window().clearLog();
  tStatus2 status;
  controller().start(status);
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  EXPECT_STREQ(fileOf(status).c_str(), "tHardwarePollingTimer");
  EXPECT_EQ(writesAt(circuitRegister(0x800)), (std::vector<uint64_t>{0x4, 0x1, 0x800}))
      << "the circuit is stopped again, never run";
  EXPECT_EQ(writesAt(kChannelBase + 0x58), (std::vector<uint64_t>{5, 2})) << "the channel is stopped again";
  EXPECT_TRUE(writesAt(circuitRegister(0x810)).empty()) << "no credit";
  EXPECT_EQ(manager().enabledSlots(), 0u) << "the slot is disabled again";
  EXPECT_FALSE(model().slotRunning(kSlot));

  // So a later start gets as far as before, not stuck on its own slot.
  controller().start(fresh(status));
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  EXPECT_EQ(manager().enabledSlots(), 0u);
}

// A fixture of its own because the stuck busy flag is an option of the model, given through this
// virtual hook, and not part of tInputSetup.
class tBusySlotStart : public tInputFixture {
 protected:
  tModel::tOptions modelOptions() const override {
    tModel::tOptions options;
    options.busyStuck = true;
    // The manager's busy poll spins without yielding: time moves by the
    // reads.
    options.pollReadNanoseconds = 10'000'000;
    return options;
  }
};

TEST_F(tBusySlotStart, AStartWhoseSlotNeverGoesIdleDisablesItAndStartsNothing) {
  attachAndConfigure();
  ASSERT_FALSE(HasFatalFailure());
  tClock::setYieldStep(10'000'000);
  window().clearLog();
  tStatus2 status;
  controller().start(status);
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  EXPECT_EQ(manager().enabledSlots(), 0u) << "marked enabled by the timeout, disabled by the undo";
  // The slot is the first hardware step of start, so a failure there leaves the circuit and the
  // channel without a single command to undo.
  EXPECT_TRUE(writesAt(circuitRegister(0x800)).empty());
  EXPECT_TRUE(writesAt(kChannelBase + 0x58).empty());
}

TEST_F(tInputSetupTest, StopEndsTheRunAndDisablesTheSlot) {
  run();
  ASSERT_FALSE(HasFatalFailure());
  tStatus2 status;
  controller().stop(status);
  EXPECT_EQ(status.getCode(), 0);
  // Stop sends the circuit one command, 0x800, and waits; a channel that finishes by itself needs
  // no command 2.
  EXPECT_EQ(writesAt(circuitRegister(0x800)), (std::vector<uint64_t>{0x800}));
  EXPECT_TRUE(writesAt(kChannelBase + 0x58).empty()) << "the channel finished by itself";
  EXPECT_EQ(channel().isRunning(status), 0);
  EXPECT_FALSE(engine().running());
  EXPECT_EQ(manager().enabledSlots(), 0u);

  // Start and stop repeat between one configure and its restore.
  controller().start(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(engine().running());
  controller().stop(status);
  EXPECT_EQ(status.getCode(), 0);
}

// Stop waits twice, first for the circuit to read stopped and then for the channel to finish.
// Whichever wait fails, the rest of the teardown still runs, and the error of that wait is what
// the caller gets.
TEST_F(tInputSetupTest, AStopWhoseWaitFailsStillStopsTheChannelAndDisablesTheSlot) {
  struct tCase {
    const char* name;
    bool acknowledge;
    bool finishes;
    int32_t code;
    const char* file;
  };
  const tCase cases[] = {
      {"the circuit never reads stopped", false, true, kErrHardwareTimeout, "tHardwarePollingTimer"},
      {"the channel never finishes", true, false, kErrTimeout, tLintelInputHWTSPController::kSource},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tInputSetup setup;
    setup.engine.acknowledgeStop = c.acknowledge;
    setup.engine.channelFinishes = c.finishes;
    run(setup);
    ASSERT_FALSE(HasFatalFailure());
    tClock::setYieldStep(10'000'000);
    tStatus2 status;
    controller().stop(status);
    EXPECT_EQ(status.getCode(), c.code);
    // The recorded source tells the two waits apart: the circuit's timeout comes from the polling
    // timer, the channel's from the controller itself.
    EXPECT_EQ(fileOf(status), c.file);
    EXPECT_EQ(writesAt(kChannelBase + 0x58), (std::vector<uint64_t>{2})) << "stopped by command";
    EXPECT_EQ(manager().enabledSlots(), 0u) << "the slot does not stay enabled";
    EXPECT_FALSE(model().slotRunning(kSlot));

    controller().start(fresh(status));
    EXPECT_EQ(status.getCode(), 0) << "the next start finds its slot free";
    // The engine still misbehaves as the case says, so this stop is there only to end the run and
    // its status is not checked.
    controller().stop(fresh(status));
    discard();
  }
}

// The controller is fully configured first, so nothing but the failed status can hold the calls
// back. The code must also remain the earlier -50150, since a later step may not replace the first
// error.
TEST_F(tInputSetupTest, EveryStepDoesNothingOnAFailedStatus) {
  attachAndConfigure();
  ASSERT_FALSE(HasFatalFailure());
  window().clearLog();
  tStatus2 status;
  fail(status);
  controller().attachDMAChannel(status);
  controller().configure(status);
  controller().start(status);
  uint32_t buffer[4] = {};
  EXPECT_EQ(controller().read(buffer, 10, status), 0u);
  controller().checkOverrun(status);
  controller().stop(status);
  EXPECT_EQ(window().accessCount(), 0u);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(manager().enabledSlots(), 0u);
}

}  // namespace
}  // namespace nHWTSPTest
