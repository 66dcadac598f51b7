// The remote digital I/O against the simulated board served over a local
// socket, the way the separate simulator program serves it: the watchdog's
// expiry and the change events arrive on the socket's reader thread, a
// link cut in the middle of a change read returns the samples already read
// with the link's code, and the handler and change detection go while
// events keep arriving.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "braid/digital/tBraidQTM3ChangeDetectionPrimitive.h"
#include "braid/digital/tBraidQTM3DIOSubsystem.h"
#include "braiddevice/simBoardSocketServer.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simDigitalClasses.h"
#include "braidtransport/socketPeer.h"
#include "braidtransport/transport.h"
#include "support/statusCodes.h"
#include "testkit/digitalFakes.h"
#include "testkit/productRecords.h"
#include "testkit/statusProbes.h"
#include "testkit/tempDir.h"
#include "testkit/watchdogFakes.h"

using namespace nVQBXL100;
using nTestFakes::tRecordingExpiryTarget;
using nTestStatus::whereOf;
using nVQTESSP100::tBraidQTM3ChangeDetectionPrimitive;
using nVQTESSP100::tBraidQTM3DIOSubsystem;
using nVQTESSP100::tBraidSoftwareCachedImmedDigPrimitive;

namespace {

// The count is atomic because notify runs on the socket's reader thread while the test's thread
// polls it.
class tCountingAction final : public iSchedulerAction {
 public:
  void notify(uint32_t) override { notified.fetch_add(1); }
  std::atomic<uint32_t> notified{0};
};

// Builds the whole chain anew for each test: the server over the simulated board, a peer connected
// to it, the transport over the peer, and the digital subsystem over the transport and id pool.
// Each step needs the one before, hence the fatal assertions.
class BraidDigitalSocket : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(directory.made());
    std::string error;
    ASSERT_TRUE(server.start("unix:" + directory.path() + "/board.sock", error)) << error;
    int32_t code = 0;
    peer = tSocketBoardPeer::connect(server.address(), 2000, &code);
    ASSERT_NE(peer, nullptr) << code;
    tStatus2 status;
    transport = tBraidTransport::create(*peer, tTransportParameters{}, status);
    pool = tBTIDPoolFactory::create(status);
    // Four ids are all the pool can lend out; once they are taken, a request fails with the code
    // given here.
    const uint8_t ids[] = {1, 2, 3, 4};
    pool->initialize(ids, 4, kErrBraidNoTransferId, status);
    dio.reset(new tBraidQTM3DIOSubsystem(transport, transport, pool, &product.record, status));
    ASSERT_EQ(status.getCode(), 0) << whereOf(status);
  }
  // This runs even when a fatal assertion ended SetUp early, so pointers that were never filled
  // are skipped.
  void TearDown() override {
    dio.reset();
    if (pool != nullptr) tBTIDPoolFactory::destroy(pool);
    if (transport != nullptr) tBraidTransport::destroy(transport);
    if (peer != nullptr) tSocketBoardPeer::destroy(peer);
    server.stop();
  }
  // Builds change detection over the subsystem's cached ports, so the subsystem must exist first.
  // The settings are handed over before commit, and start is left to the test so that it can
  // attach its action beforehand. The fixture keeps ownership of the returned pointer.
  tBraidQTM3ChangeDetectionPrimitive* makeChanges(uint32_t maxReplyPayload, tStatus2& status) {
    changes.reset(new tBraidQTM3ChangeDetectionPrimitive(transport, transport, pool, maxReplyPayload,
                                                         dio->getCachedPort0(), dio->getCachedPFIPort(), status));
    reader = std::make_unique<nTestFakes::tCachedLinesReader>(*dio->getCachedPort0(), *dio->getCachedPFIPort());
    changes->setSampleReader(reader.get(), status);
    nVQTESSP100::tChangeDetectionSettings settings;
    settings.port0Rising = 0xFF;
    // Four bytes per sample: sample i starts at byte 4 * i of the read buffer, which is how the
    // tests pick the bytes they check.
    settings.sampleSize = 4;
    changes->setSettings(settings, status);
    changes->commit(status);
    return changes.get();
  }

  nTestSupport::tTempDir directory{"braid-digital-socket"};
  // The device and the server hold on to the board, so it is declared before them and destroyed
  // after them.
  nSim::tSimBraidBoard board;
  nSim::tSimDigitalDevice device{board};
  nSim::tSimBoardSocketServer server{board};
  nTestSupport::tDigitalProduct product{8, 0};
  tSocketBoardPeer* peer = nullptr;
  tBraidTransport* transport = nullptr;
  iBTIDPool* pool = nullptr;
  tModulePtr<tBraidQTM3DIOSubsystem> dio;
  std::unique_ptr<tBraidQTM3ChangeDetectionPrimitive> changes;
  std::unique_ptr<nTestFakes::tCachedLinesReader> reader;
};

TEST_F(BraidDigitalSocket, ExpiryAndChangeEventsArriveAcrossTheSocket) {
  tRecordingExpiryTarget cdo;
  tWatchdogTargetList targets;
  targets.push_back(&cdo);
  tStatus2 status;
  dio->setWatchdogExpiryTargets(targets, status);
  // Without the subscription the expiry below would not reach the target and the wait would not
  // end.
  dio->getWatchdogInterruptHandler()->attach(status);
  tCountingAction action;
  tBraidQTM3ChangeDetectionPrimitive* detection = makeChanges(64, status);
  // Set before start, so that no change event can arrive while there is nobody to count it.
  detection->schedulerAction = &action;
  detection->start(status);
  ASSERT_EQ(status.getCode(), 0) << whereOf(status);

  device.expire();
  device.queueChanges({{1, 0}, {2, 0}, {3, 0}});
  // The events come on the socket's reader thread; a request after them is
  // answered after them.
  while (cdo.expired() == 0 || action.notified.load() < 3) std::this_thread::yield();
  EXPECT_EQ(dio->getWatchdogInterruptHandler()->hasFired(status), 1u);
  EXPECT_EQ(detection->eventCount(), 3u);
  std::vector<uint8_t> buffer(12);
  EXPECT_EQ(detection->read(3, 0xFFFFFFFFu, buffer.data(), nullptr, nullptr, status), 3u);
  // Byte 8 opens the third sample, whose port-0 level was queued as 3.
  EXPECT_EQ(buffer[8], 3);
  // The rearm takes the expiry back from the target, which the last check of the test confirms.
  dio->getWatchdogInterruptHandler()->rearm(status);
  detection->stop(status);
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  EXPECT_EQ(cdo.expired(), 0u);
}

TEST_F(BraidDigitalSocket, ALinkCutMidReadReturnsTheSamplesReadWithTheLinksCode) {
  tStatus2 status;
  // Sixteen bytes a reply split the four queued changes over two requests, leaving a point between
  // them where the link can be cut.
  tBraidQTM3ChangeDetectionPrimitive* detection = makeChanges(16, status);  // two pairs a reply
  detection->start(status);
  ASSERT_EQ(status.getCode(), 0) << whereOf(status);
  device.queueChanges({{1, 0}, {2, 0}, {3, 0}, {4, 0}});
  // The first change read is answered normally with code 0; the next script holds back the answer
  // to the second.
  board.script(nSim::tSimScript::boardStatus(1329, 0).onMethod(11));
  board.script(nSim::tSimScript::hold(1329).onMethod(11));
  std::vector<uint8_t> buffer(16);
  tStatus2 reading;
  std::atomic<uint32_t> taken{0xFFFFFFFFu};
  // The read blocks on the held answer, so it needs its own thread; its status and buffer are
  // looked at only after the join.
  std::thread caller([&] { taken = detection->read(4, 0xFFFFFFFFu, buffer.data(), nullptr, nullptr, reading); });
  while (device.changeReadsServed() < 2) std::this_thread::yield();
  // Both requests have been served by now: the first pair of samples is with the caller and the
  // second answer is held, so the cut falls between the two.
  server.dropConnection();
  caller.join();
  EXPECT_EQ(taken.load(), 2u);
  EXPECT_EQ(reading.getCode(), kCodeLinkCut);
  // Byte 4 opens the second sample, the last one delivered before the cut.
  EXPECT_EQ(buffer[4], 2);
}

TEST_F(BraidDigitalSocket, TheHandlerAndChangeDetectionGoWhileEventsArrive) {
  tStatus2 status;
  dio->getWatchdogInterruptHandler()->attach(status);
  tCountingAction action;
  makeChanges(64, status)->schedulerAction = &action;
  changes->start(status);
  ASSERT_EQ(status.getCode(), 0) << whereOf(status);
  std::atomic<bool> done{false};
  // Fires through the board directly and without pause, so events are likely to be under way at
  // whatever moment the two objects go.
  std::thread events([&] {
    while (!done.load()) {
      board.fireEvent(1282, 0, 1, 0);
      board.fireEvent(1329, 0, 1, 0);
    }
  });
  while (action.notified.load() == 0) std::this_thread::yield();
  // Gone while events keep coming: each unsubscribes before it goes.
  changes.reset();
  // Goes after change detection, which was built over this subsystem's cached ports.
  dio.reset();
  // The thread is stopped only now, so events also keep coming after both receivers are gone.
  done.store(true);
  events.join();
}

}  // namespace
