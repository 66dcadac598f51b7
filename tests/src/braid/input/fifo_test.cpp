// The USB board's input FIFO and the student device's variant against the
// simulated board: method 8's bytes, the flush, the refused entries, the
// subscriptions the observer setters make, the events and what the fault
// source reports.
#include <gtest/gtest.h>

#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"
#include "braidInTestSupport.h"
#include "primitives/input/inputSettingsData.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "support/statusCodes.h"
#include "testkit/recordingPLLObserver.h"
#include "testkit/sweep.h"

using namespace nBraidInTest;
using nVQTESSP100::tBraidQTM3InputFIFOPrimitive;
using nVQTESSP100::tEduLAB_BraidQTM3InputFIFOPrimitive;

namespace {

// Holds one FIFO for object 2 on the simulated board, with settings whose bytes all differ enough
// to be told apart in a request. The FIFO is declared last, so it is destroyed before the settings
// and the rig it was given pointers to.
class BraidInputFIFO : public testing::Test {
 protected:
  void SetUp() override {
    // Construction reports into its own status, so that the tests start with an untouched
    // `status`.
    fifo = std::make_unique<tBraidQTM3InputFIFOPrimitive>(rig.transport, rig.events.get(), rig.pool, 2, &rig.product,
                                                          setup);
    ASSERT_EQ(setup.getCode(), 0);
    settings.fifoMode = 2;
    settings.field3 = 0x11223344;
    // This value and field7 are wider than the single byte each gets in the request: 0x1A5 goes
    // out as A5 and 0x2B6 as B6. The 64-bit field8 likewise shows only its low half, 05 06 07 08.
    settings.field4 = 0x1A5;
    settings.field7 = 0x2B6;
    settings.field8 = 0x0102030405060708ull;
    settings.field9 = 0xCAFEF00D;
    // The FIFO keeps the address, so a test that changes a field afterwards sees the change in the
    // next program call without setting the source again.
    fifo->setSettingsSource(&settings);
  }
  tRig rig;
  tStatus2 setup;
  tStatus2 status;
  tInputFIFOSettingsData settings;
  std::unique_ptr<tBraidQTM3InputFIFOPrimitive> fifo;
};

// The payload is big-endian: mode at 8, field3 at 12, the low half of field8 at 16, field9 at 20,
// four zero bytes at 24, then one byte each for the endpoint at 28, field4 at 29 and field7 at 30.
TEST_F(BraidInputFIFO, ProgramSendsMethodEightWithTheFIFOFieldsAtTheirOffsets) {
  struct tCase {
    const char* what;
    int32_t mode;
    uint32_t endpoint;  // 0xFFFFFFFF: not linked
    const char* bytes;  // request offsets 8 to 30
  };
  const tCase cases[] = {
      {"mode 2, unlinked: 0xFF at 28", 2, 0xFFFFFFFF,
       "00 00 00 02 11 22 33 44 05 06 07 08 CA FE F0 0D 00 00 00 00 FF A5 B6"},
      {"mode 3, endpoint 0x183: its low byte", 3, 0x183,
       "00 00 00 03 11 22 33 44 05 06 07 08 CA FE F0 0D 00 00 00 00 83 A5 B6"},
      {"mode 0", 0, 1, "00 00 00 00 11 22 33 44 05 06 07 08 CA FE F0 0D 00 00 00 00 01 A5 B6"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is emptied for each case, so that exactly one request is expected below.
    rig.board.clearLog();
    settings.fifoMode = c.mode;
    // The low byte is what goes out: 0x183 gives 83, and the unlinked value 0xFFFFFFFF gives FF
    // with no special case in the table.
    fifo->setEndpoint(c.endpoint);
    tStatus2 local;
    fifo->program(local);
    EXPECT_EQ(local.getCode(), 0);
    auto requests = rig.requests(1361);
    ASSERT_EQ(requests.size(), 1u);
    // The recorded request lacks the transport's two bytes, so offset 8 of the full request is
    // index 6 here.
    ASSERT_EQ(requests[0].size(), 29u) << "31 bytes less the transport's two";
    EXPECT_EQ(hexOf(requests[0], 0, 6), "01 08 05 51 00 02") << "request, method 8, class 1361, object 2";
    EXPECT_EQ(hexOf(requests[0], 6), c.bytes);
  }
  // The device's counter is not reset by clearLog, so it covers all three cases, and its last
  // program is the one with mode 0.
  EXPECT_EQ(rig.device.fifo(2).programs, 3u);
  EXPECT_EQ(rig.device.fifo(2).lastProgram.words[0], 0u);
}

// 4 is the first value past the range. The refusal comes from the translation of the mode, as its
// place shows, and so before a request is made.
TEST_F(BraidInputFIFO, AModeOutsideZeroToThreeIsRefusedAndNothingIsSent) {
  settings.fifoMode = 4;
  fifo->program(status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(whereOf(status), "inputenumtranslators:88");
  EXPECT_EQ(rig.requestCount(), 0u);
}

TEST_F(BraidInputFIFO, ProgramWithoutSettingsSourceIsMissingObjectAndSendsNothing) {
  fifo->setSettingsSource(nullptr);
  fifo->program(status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(rig.requestCount(), 0u);
}

// The steps are captureless lambdas, which convert to plain function pointers and fit one table.
// All the pool's ids are taken first, so each step must fail while it tries to get one.
TEST_F(BraidInputFIFO, WithoutATransferIdNothingIsSentAndThePoolsCodeIsReported) {
  rig.hogTransferIds();
  const std::pair<const char*, void (*)(tBraidQTM3InputFIFOPrimitive&, tStatus2&)> steps[] = {
      {"program", [](tBraidQTM3InputFIFOPrimitive& f, tStatus2& s) { f.program(s); }},
      {"flush", [](tBraidQTM3InputFIFOPrimitive& f, tStatus2& s) { f.flush(s); }},
      {"clear", [](tBraidQTM3InputFIFOPrimitive& f, tStatus2& s) { (void)f.clear(s); }},
  };
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    // Each step gets a fresh status. With a shared one, the first error would make the later steps
    // do nothing, and their own failure would go unchecked.
    tStatus2 local;
    step(*fifo, local);
    EXPECT_EQ(local.getCode(), -88710);
  }
  EXPECT_EQ(rig.requestCount(), 0u);
}

TEST_F(BraidInputFIFO, ClearAndFlushEachSendMethodTenOnce) {
  // Clear returns 0 and sends the same method as flush. The third flush counted below comes from
  // unsupported19, so the count goes 1, then 3.
  EXPECT_EQ(fifo->clear(status), 0u);
  EXPECT_EQ(rig.device.fifo(2).flushes, 1u);
  fifo->flush(status);
  fifo->unsupported19(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.device.fifo(2).flushes, 3u);
  for (const tBytes& r : rig.requests(1361)) EXPECT_EQ(hexOf(r), "01 0A 05 51 00 02") << "8 bytes, no payload";
}

TEST_F(BraidInputFIFO, TheDevicesStatusIsMergedIntoTheCallers) {
  // The board is told to answer method 10 of class 1361 with this code, which flush has to bring
  // back although the exchange itself worked.
  rig.board.script(nSim::tSimScript::boardStatus(1361, -201464).onMethod(10));
  fifo->flush(status);
  EXPECT_EQ(status.getCode(), -201464);
}

// The table holds source line numbers of the primitive, because the place of an error is its file
// and line. Moving these methods in their source means changing the numbers here.
TEST_F(BraidInputFIFO, EntriesTheDeviceDoesNotOfferAreRefusedAtTheirLines) {
  struct tCase {
    const char* what;
    uint32_t (*run)(tBraidQTM3InputFIFOPrimitive&, tStatus2&);
    uint32_t line;
  };
  // The lambdas give all the entries one signature; readSample16 is widened to 32 bits for that.
  const tCase cases[] = {
      {"isEmpty", [](auto& f, tStatus2& s) { return f.isEmpty(s); }, 96},
      {"readStatusBit14", [](auto& f, tStatus2& s) { return f.readStatusBit14(s); }, 108},
      {"readStatusBit13", [](auto& f, tStatus2& s) { return f.readStatusBit13(s); }, 120},
      {"readStatusBit1", [](auto& f, tStatus2& s) { return f.readStatusBit1(s); }, 132},
      {"readSample16", [](auto& f, tStatus2& s) { return uint32_t{f.readSample16(s)}; }, 162},
      {"readSample32", [](auto& f, tStatus2& s) { return f.readSample32(s); }, 172},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tStatus2 local;
    EXPECT_EQ(c.run(*fifo, local), 0u);
    EXPECT_EQ(local.getCode(), -50256);
    EXPECT_EQ(whereOf(local), "tBraidQTM3InputFIFOPrimitive:" + std::to_string(c.line));
    // The same call on a status that already failed must not overwrite the first error, whose
    // place is "earlier:1".
    tStatus2 held;
    fail(held);
    c.run(*fifo, held);
    EXPECT_EQ(whereOf(held), "earlier:1") << "a held error stays";
  }
  EXPECT_EQ(rig.requestCount(), 0u);
}

TEST_F(BraidInputFIFO, NothingIsSentOnAStatusThatAlreadyHoldsAnError) {
  // The calls below share this failed status on purpose: none of them may send a request or
  // replace the error.
  fail(status);
  fifo->program(status);
  fifo->flush(status);
  (void)fifo->clear(status);
  fifo->enableInterrupt(status);
  EXPECT_EQ(rig.requestCount(), 0u);
  EXPECT_EQ(whereOf(status), "earlier:1");
}

TEST_F(BraidInputFIFO, TheObserverSettersSubscribeAndUnsubscribeTheirEvents) {
  // The log entries read sign, class, object and event: the observer subscribes event 2 and the
  // notifier event 3. They are removed here in the reverse order, and the second clearObserver has
  // to find nothing left to remove.
  std::vector<std::string> calls;
  tSinkLog sink(calls, "sink");
  nVQTESSP100::tInputHardwareEventNotifier notifier(nullptr, &rig.product);
  fifo->setObserver(&sink);
  fifo->setEventNotifier(&notifier);
  fifo->clearEventNotifier();
  fifo->clearObserver();
  fifo->clearObserver();
  EXPECT_EQ(rig.events->log,
            (std::vector<std::string>{"+1361/2/2", "+1361/2/3", "-1361/2/3", "-1361/2/2"}))
      << "a second clear removes nothing";

  // A second rig with bus kind 9 and a FIFO for object 3 shows that the object number and the flag
  // in the subscription follow the construction.
  tRig nine(9);
  tBraidQTM3InputFIFOPrimitive other(nine.transport, nine.events.get(), nine.pool, 3, &nine.product, setup);
  other.setObserver(&sink);
  EXPECT_EQ(nine.events->log, (std::vector<std::string>{"+1361/3/2 flag"})) << "bus kind 9 sets the flag";
  other.clearObserver();
}

TEST_F(BraidInputFIFO, OverflowSetsTheFlagAndReachesTheObserverAnErrorEventReachesTheNotifier) {
  std::vector<std::string> calls;
  tSinkLog sink(calls, "sink");
  // The last argument is this sink's answer to the interrupt call. The first sink keeps the
  // default, which lets the event call follow; an answer of 1 stops after the interrupt.
  tSinkLog quiet(calls, "quiet", 1);
  fifo->setObserver(&sink);
  rig.device.fireFIFOOverflow(2);
  EXPECT_EQ(fifo->overflowed(), 1u);
  EXPECT_EQ(calls, (std::vector<std::string>{"sink.interrupt", "sink.event"}));

  // The overflow flag stays set until this call, so it is checked both before and after it.
  fifo->enableInterrupt(status);
  EXPECT_EQ(fifo->overflowed(), 0u) << "enableInterrupt clears the flag";
  fifo->clearObserver();
  fifo->setObserver(&quiet);
  // Both sinks write to the same list, so the first sink's two entries are dropped before the next
  // overflow.
  calls.clear();
  rig.device.fireFIFOOverflow(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"quiet.interrupt"})) << "an answer other than 2 ends it";
  // The device fires for object 3 while the FIFO is object 2, so the list must keep its single
  // entry.
  rig.device.fireFIFOOverflow(3);
  EXPECT_EQ(calls.size(), 1u) << "another FIFO's event is not this one's";
  fifo->clearObserver();
}

using nTestFakes::tRecordingPLLObserver;

TEST_F(BraidInputFIFO, AnErrorEventReportsItsCodeToTheEventNotifier) {
  // The recorder stands in for the notifier and keeps the code and the place of each status it is
  // handed.
  tRecordingPLLObserver side;
  fifo->setEventNotifier(&side);
  rig.device.fireFIFOError(2);
  rig.device.fireTimingEvent(2, 3);  // the timing object's event 3 is not the FIFO's
  // Two events were fired but one report is expected, with the FIFO error's code and the
  // primitive's own line as its place.
  EXPECT_EQ(side.codes(), (std::vector<int32_t>{-201464}));
  EXPECT_EQ(side.wheres(), (std::vector<std::string>{"tBraidQTM3InputFIFOPrimitive:399"}));
  fifo->clearEventNotifier();
  rig.device.fireFIFOError(2);
  EXPECT_EQ(side.codes().size(), 1u) << "nothing after the notifier is cleared";
}

// --- The student device's FIFO ------------------------------------------------

class EduLABInputFIFO : public testing::Test {
 protected:
  // The fixture has no FIFO: each test builds its own as a local, which is gone before the rig is.
  tRig rig;
  tStatus2 status;
};

TEST_F(EduLABInputFIFO, TakesObjectTwoWhateverItIsGiven) {
  // The loop tries a number below 2, one above it and 2 itself; the flush then proves that the
  // requests too carry 2, not just objectId().
  for (uint16_t given : {uint16_t{0}, uint16_t{3}, uint16_t{2}}) {
    tStatus2 local;
    tEduLAB_BraidQTM3InputFIFOPrimitive fifo(rig.transport, rig.events.get(), rig.pool, given, &rig.product, local);
    EXPECT_EQ(fifo.objectId(), 2u);
    fifo.flush(local);
    EXPECT_EQ(local.getCode(), 0);
  }
  // Each entry is the method, then the object it was sent to.
  EXPECT_EQ(rig.methods(1361), (std::vector<std::string>{"10@2", "10@2", "10@2"}));
}

// A negative value under event id 0xDEAD is passed on as it is. Zero, a positive value or another
// event id becomes -50006, so what the notifier gets is always an error.
TEST_F(EduLABInputFIFO, FaultEventsReportTheirOwnNegativeCodeOrMinus50006) {
  struct tCase {
    const char* what;
    uint16_t eventId;
    int32_t value;
    int32_t reported;
  };
  const tCase cases[] = {
      {"a fault with a code", 0xDEAD, -50150, -50150},
      {"a fault with a positive value", 0xDEAD, 5, -50006},
      {"a fault with value 0", 0xDEAD, 0, -50006},
  };
  tEduLAB_BraidQTM3InputFIFOPrimitive fifo(rig.transport, rig.events.get(), rig.pool, 0, &rig.product, status);
  tRecordingPLLObserver side;
  fifo.setEventNotifier(&side);
  // This call subscribes the fault events; the notifier alone would not receive them.
  fifo.enableInterrupt(status);
  ASSERT_EQ(status.getCode(), 0);
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder is emptied for each case because the whole list is compared, not its last
    // entry.
    side.clear();
    rig.device.fireFault(c.value, c.eventId);
    EXPECT_EQ(side.codes(), (std::vector<int32_t>{c.reported}));
    EXPECT_EQ(side.wheres(), (std::vector<std::string>{"tEduLAB_BraidQTM3InputFIFOPrimitive:100"}));
  }
  // Any other event of the fault class, delivered as the dispatcher would.
  side.clear();
  tStatus2 fresh;
  // Event id 7 turns even the negative -50150 into -50006. The answer 1 goes with a report made,
  // the 0 below with none.
  EXPECT_EQ(fifo.onDeviceEvent(3217, 0, 7, -50150, nullptr, nullptr, fresh), 1u);
  EXPECT_EQ(side.codes(), (std::vector<int32_t>{-50006}));
  tStatus2 held;
  fail(held);
  EXPECT_EQ(fifo.onDeviceEvent(3217, 0, 0xDEAD, -50150, nullptr, nullptr, held), 0u) << "nothing on a failed status";
  EXPECT_EQ(side.codes().size(), 1u);
  // The base FIFO's events still arrive.
  rig.device.fireFIFOError(2);
  // The fault handling is added to the base FIFO's event handling and must not swallow its events.
  EXPECT_EQ(side.codes().back(), -201464);
  fifo.disableInterrupt(status);
  // The recorder is declared after the FIFO and so is destroyed first; the FIFO must let go of it
  // before that.
  fifo.clearEventNotifier();
}

TEST_F(EduLABInputFIFO, EnableSubscribesTheFaultsOnceAndDisableTwiceUnsubscribesOnce) {
  tEduLAB_BraidQTM3InputFIFOPrimitive fifo(rig.transport, rig.events.get(), rig.pool, 0, &rig.product, status);
  // The second enable must not subscribe again, nor the second disable remove twice, so the log
  // holds one plus and one minus. 57005 is 0xDEAD in decimal.
  fifo.enableInterrupt(status);
  fifo.enableInterrupt(status);
  EXPECT_TRUE(fifo.faultsSubscribed());
  fifo.disableInterrupt(status);
  fifo.disableInterrupt(status);
  EXPECT_FALSE(fifo.faultsSubscribed());
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.events->log, (std::vector<std::string>{"+3217/0/57005 flag", "-3217/0/57005 flag"}));
  tRecordingPLLObserver side;
  // The notifier is set after the log was compared, since setting it makes a subscription of its
  // own.
  fifo.setEventNotifier(&side);
  rig.device.fireFault(-50150);
  EXPECT_TRUE(side.codes().empty()) << "no fault reaches a FIFO that unsubscribed";
  fifo.clearEventNotifier();
}

// --- Construction under failing allocations -------------------------------------

TEST(BraidInputFIFOBuild, EveryFailedAllocationLeavesNothingBehind) {
  // One rig serves all runs of both variants, so a transfer id lost in any run would still be
  // missing at the end.
  tRig rig;
  for (bool eduLAB : {false, true}) {
    SCOPED_TRACE(eduLAB ? "eduLAB" : "base");
    uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
      tStatus2 status;
      std::unique_ptr<tBraidQTM3InputFIFOPrimitive> fifo;
      if (eduLAB)
        fifo.reset(new tEduLAB_BraidQTM3InputFIFOPrimitive(rig.transport, rig.events.get(), rig.pool, 0,
                                                           &rig.product, status));
      else
        fifo.reset(new tBraidQTM3InputFIFOPrimitive(rig.transport, rig.events.get(), rig.pool, 2, &rig.product,
                                                    status));
      // A null pointer means the object itself got no memory, which leaves nothing to use or
      // check.
      if (fifo == nullptr) return;
      // A FIFO that was built is also used, so that allocations in the calls fail in turn too.
      // Enable is paired with disable to take the fault subscription back.
      if (status.getCode() == 0) {
        fifo->flush(status);
        fifo->enableInterrupt(status);
        fifo->disableInterrupt(status);
      }
      // A run may succeed or fail, but a positive code would be neither.
      EXPECT_LE(status.getCode(), 0);
      status.clear();
    });
    // The lower bound guards against a sweep that ends early and proves nothing.
    EXPECT_GT(runs, 5u) << "reserver, subscriptions and one call each allocate";
  }
  EXPECT_EQ(rig.pool->freeCount(), 4u) << "every transfer id is back";
}

}  // namespace
