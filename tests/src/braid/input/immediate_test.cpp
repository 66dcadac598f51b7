// The USB board's immediate AI read against the simulated board's immediate
// tap: the requests a read makes for each shape of scan and reply size, the
// byte reversal, the deadline on the virtual clock and the device's own
// timeout, aborts and hardware events during a read, the recovery of the
// reader after a failed read, the replies that do not match what was asked,
// the refusals made before anything is sent, the registration and the
// construction under failing allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "braid/input/tBraidInputImmediateTransferPrimitive.h"
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "braidInTestSupport.h"
#include "braiddevice/simImmediateTap.h"
#include "harness/clock.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "registry/initializerTable.h"
#include "support/statusCodes.h"
#include "testkit/sweep.h"

using namespace nBraidInTest;
using nVQTESSP100::tBraidImmediateTransferConstruction;
using nVQTESSP100::tBraidInputImmediateTransferPrimitive;
using nVQTESSP100::tBraidInputReadStrategy;
using nVQTESSP100::tBraidQTM3InputFIFOPrimitive;
using nVQTESSP100::tBraidQTM3InputTimingControllerPrimitive;
using nVQTESSP100::tInputHardwareEventNotifier;
using tTransfer = tBraidInputImmediateTransferPrimitive;
using nSim::tSimTapReply;

namespace {

// The largest 32-bit timeout means no deadline, and it goes to the device unchanged as the time
// left.
constexpr uint32_t kForever = 0xFFFFFFFFu;
// The four words print as one GUID: 0x00010002 gives 0001-0002 and 0x00030004 gives 0003-0004,
// hence 00C0FFEE-0001-0002-0003-000400000005 in the timeout's text.
const tGUID kBoard{{0x00C0FFEE, 0x00010002, 0x00030004, 0x00000005}};

// A status without an implementation or a description gives an empty string, so tests can compare
// the text without checking for null.
std::string describedOf(const tStatus2& status) {
  const iStatus2Implementation* impl = status.getImplementation();
  return impl != nullptr && impl->getDescription() != nullptr ? impl->getDescription() : "";
}

// The reader of the task: FIFO, controller and notifier of object 2, built
// as the remote AI subsystem builds them.
struct tReader {
  tReader(tRig& rig, tStatus2& status)
      : fifo(rig.transport, rig.events.get(), rig.pool, 2, &rig.product, status),
        controller(rig.transport, rig.events.get(), rig.pool, &fifo, 2, &rig.pll, status),
        notifier(&controller, &rig.product) {
    // These calls share the status of the three constructors, so one check after construction
    // covers the whole reader.
    controller.bindDevice(&rig.product, status);
    controller.attachEventNotifier(&notifier, status);
  }
  // The declaration order matters: the controller takes the FIFO's address and the notifier the
  // controller's, so each is built after what it points to and destroyed before it.
  tBraidQTM3InputFIFOPrimitive fifo;
  tBraidQTM3InputTimingControllerPrimitive controller;
  tInputHardwareEventNotifier notifier;
};

// SetUp builds the reader, and a test then builds a transfer that reads through it while the tap
// plays the device's side. Tests with several cases call TearDown and build again within one
// fixture, so the rig, the tap's record of reads and the reader carry over from case to case.
class BraidImmediateRead : public testing::Test {
 protected:
  void SetUp() override {
    tStatus2 setup;
    reader = std::make_unique<tReader>(rig, setup);
    ASSERT_EQ(setup.getCode(), 0);
  }
  void TearDown() override {
    // There may be no transfer yet, because looping tests call this before their first case. A
    // transfer is uncommitted and destroyed first, as it points to the reader's controller.
    if (transfer) {
      tStatus2 s;
      transfer->uncommit(s);
    }
    transfer.reset();
    // The reader back to bound, so that the next case can commit it again.
    tStatus2 dropped;
    // The result is dropped, since a case need not have started or even committed the reader.
    reader->controller.stop(dropped);
    reader->controller.disarm(dropped);
    reader->controller.uncommit(dropped);
  }

  // A transfer of P samples per scan, B bytes each and room for M samples
  // per reply, committed and armed, over a running reader.
  void build(uint32_t p, uint32_t m, uint32_t b = 2, const tGUID& device = kBoard) {
    // A reply's data block starts with a two-byte length, so room for M samples takes 2 + M x B
    // bytes: 5 samples of 2 bytes need 12.
    buildUncommitted(p, static_cast<uint16_t>(2 + m * b), b, device);
    tStatus2 s;
    // The reader is brought up to running before the transfer is committed and armed on it.
    reader->controller.commit(s);
    reader->controller.arm(s);
    reader->controller.start(s);
    transfer->commit(s);
    transfer->arm(s);
    ASSERT_EQ(s.getCode(), 0) << whereOf(s);
    // The requests of the construction, commit and arm are dropped, so tests see just what their
    // reads send.
    rig.board.clearLog();
  }
  // Stops before the commit, for tests that check the commit itself or expect it to be refused.
  // The settings must be in place by then, because commit and arm send them.
  void buildUncommitted(uint32_t p, uint16_t maxReplySize, uint32_t b = 2, const tGUID& device = kBoard) {
    tStatus2 s;
    transfer = std::make_unique<tTransfer>(rig.transport, rig.pool, maxReplySize,
                                           tBraidImmediateTransferConstruction{device, 0}, 0, s);
    ASSERT_EQ(s.getCode(), 0) << whereOf(s);
    tInputImmediateTransferSettingsData settings;
    settings.samplesPerScan = p;
    settings.bytesPerSample = b;
    transfer->setSettings(settings);
    transfer->setReader(&reader->controller);
  }
  uint32_t read(uint32_t scans, uint32_t timeout, tStatus2& status) {
    // The buffer has exactly the size the scans need and is filled with 0xA5, so bytes left
    // unwritten show up in the comparison. The first factor is widened so that the product is made
    // in size_t.
    buffer.assign(size_t{scans} * transfer->settings().samplesPerScan * transfer->settings().bytesPerSample, 0xA5);
    return transfer->read(scans, timeout, buffer.data(), buffer.size(), nullptr, status);
  }
  // The u16 samples of the buffer as the host reads them.
  std::vector<uint16_t> samples16() const {
    std::vector<uint16_t> out(buffer.size() / 2);
    // The low byte comes first: 34 12 in the buffer is read as 0x1234.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
    return out;
  }
  // "(whole scans, partial)" of each read request the tap served.
  std::vector<std::string> readRequests() const {
    std::vector<std::string> out;
    for (const nSim::tSimTapRead& r : tap.reads())
      out.push_back("(" + std::to_string(r.wholeScans) + ", " + std::to_string(r.partial) + ")");
    return out;
  }
  // "class:method" of every request the board got, in order.
  std::vector<std::string> traffic() const {
    std::vector<std::string> out;
    // These requests still carry the transport's two leading bytes, so the method is at 3 and the
    // class at 4 and 5. Anything under 8 bytes is too short for a full header and is left out.
    for (const auto& e : rig.board.exchanges())
      if (e.request.size() >= 8)
        out.push_back(std::to_string(e.request[4] << 8 | e.request[5]) + ":" + std::to_string(e.request[3]));
    return out;
  }

  // The tap is attached to the rig's board, and the transfer points into the reader. Members are
  // destroyed from the last to the first, which keeps each alive as long as something refers to
  // it.
  tRig rig;
  nSim::tSimImmediateTap tap{rig.board};
  std::unique_ptr<tReader> reader;
  std::unique_ptr<tTransfer> transfer;
  std::vector<uint8_t> buffer;
};

// --- Requests ---------------------------------------------------------------------

TEST_F(BraidImmediateRead, EachShapeOfScanAndReplySizeAsksForWhatIsMissing) {
  // For each case, `requests` lists whole scans and partial samples as asked, and `sent` the
  // number of samples each reply brought.
  struct tCase {
    const char* what;
    uint32_t scans, p, m;
    std::vector<std::string> requests;
    std::vector<uint32_t> sent;
  };
  // First case: 12 samples are wanted and 5 come, which is one scan and 1 sample. The next request
  // asks for the 3 that finish scan two plus 1 whole scan, 5 more come, and (0, 2) fetches the
  // rest. Where a reply is smaller than a scan, as with 3 per reply for scans of 8, the rest of a
  // begun scan is asked for alone: 3, 3, 2, then the next scan.
  const tCase cases[] = {
      {"3 scans of 4, 5 per reply", 3, 4, 5, {"(3, 0)", "(1, 3)", "(0, 2)"}, {5, 5, 2}},
      {"2 scans of 8, 3 per reply", 2, 8, 3, {"(2, 0)", "(0, 3)", "(0, 2)", "(1, 0)", "(0, 3)", "(0, 2)"},
       {3, 3, 2, 3, 3, 2}},
      {"a reply holds everything", 2, 3, 100, {"(2, 0)"}, {6}},
      {"one sample per reply", 1, 3, 1, {"(1, 0)", "(0, 1)", "(0, 1)"}, {1, 1, 1}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    // Each sample's value is its running number, so a lost, repeated or misplaced sample changes
    // the result.
    tap.setSource([](uint64_t n) { return n; });
    build(c.p, c.m);
    // The tap counts on over all cases, so the number of reads and samples so far is remembered
    // and this case's part is cut out below.
    const size_t before = tap.reads().size();
    const uint64_t firstSample = tap.samplesSent();
    tStatus2 status;
    EXPECT_EQ(read(c.scans, kForever, status), c.scans);
    EXPECT_EQ(status.getCode(), 0) << whereOf(status);
    std::vector<std::string> requests = readRequests();
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(requests, c.requests);
    std::vector<uint32_t> sent;
    for (size_t i = before; i < tap.reads().size(); ++i) {
      const nSim::tSimTapRead& r = tap.reads()[i];
      sent.push_back(r.sent);
      EXPECT_EQ(r.timeLeft, kForever) << "no deadline, no limit";
      EXPECT_EQ(r.most, c.m);
      EXPECT_EQ(r.tail, 3);
      EXPECT_EQ(r.objectId, 2);
    }
    EXPECT_EQ(sent, c.sent);
    std::vector<uint16_t> expected;
    // The numbering goes on from the case before, and the cast keeps the 16 bits that a two-byte
    // sample holds.
    for (uint32_t i = 0; i < c.scans * c.p; ++i) expected.push_back(static_cast<uint16_t>(firstSample + i));
    EXPECT_EQ(samples16(), expected) << "every sample in order, each where it belongs";
    EXPECT_EQ(transfer->samplesRead(), c.scans);
  }
}

TEST_F(BraidImmediateRead, RequestsAreByteExact) {
  nPlatformHarness::tVirtualClockScope virtualClock;  // the time left stays 250
  // A reply of 12 bytes less the two of the length holds 5 samples of 2 bytes, which is the 00 05
  // near the end of each read request.
  buildUncommitted(4, 12);
  auto requests = rig.requests(1299);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(hexOf(requests[0]), "01 08 05 13 00 02") << "method 8 from the constructor, no payload";
  rig.board.clearLog();
  tStatus2 s;
  transfer->commit(s);
  transfer->arm(s);
  ASSERT_EQ(s.getCode(), 0) << whereOf(s);
  // 3 scans of 4 with 5 per reply take three requests, which with commit and arm makes the five
  // expected. 250 shows as 00 00 00 FA in each, since the virtual clock stands still.
  read(3, 250, s);
  requests = rig.requests(1299);
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(hexOf(requests[0]), "01 0E 05 13 00 02 00 00 00 02") << "commit: method 14, bytes per sample";
  EXPECT_EQ(hexOf(requests[1]), "01 09 05 13 00 02 00 00 00 04") << "arm: method 9, samples per scan";
  EXPECT_EQ(hexOf(requests[2]), "01 0B 05 13 00 02 00 00 00 03 00 00 00 00 00 00 00 FA 00 05 03")
      << "scans, partial, time left, most per reply, 3";
  EXPECT_EQ(hexOf(requests[3]), "01 0B 05 13 00 02 00 00 00 01 00 00 00 03 00 00 00 FA 00 05 03");
  EXPECT_EQ(hexOf(requests[4]), "01 0B 05 13 00 02 00 00 00 00 00 00 00 02 00 00 00 FA 00 05 03");
}

// The record's second field is 1 here and 0 in the fixture. It suppresses the constructor's method
// 8, while the GUID and the object number are kept as usual.
TEST_F(BraidImmediateRead, AFlaggedConstructionRecordSendsNoOpen) {
  tStatus2 s;
  tTransfer quiet(rig.transport, rig.pool, 100, tBraidImmediateTransferConstruction{kBoard, 1}, 0, s);
  EXPECT_EQ(s.getCode(), 0);
  EXPECT_EQ(tap.opens(), 0u);
  EXPECT_EQ(quiet.device(), kBoard);
  EXPECT_EQ(quiet.objectId(), 2);
}

// --- Byte order -------------------------------------------------------------------

TEST_F(BraidImmediateRead, EverySampleArrivesWithItsBytesReversed) {
  // `stored` is what the host must find in memory. The sizes include 1, where there is nothing to
  // reverse, and 3, which no ordinary integer type would cover.
  struct tCase {
    uint32_t bytes;
    uint64_t value;
    std::vector<uint8_t> stored;
  };
  const tCase cases[] = {
      {2, 0x1234, {0x34, 0x12}},
      {1, 0x7F, {0x7F}},
      {3, 0xA1B2C3, {0xC3, 0xB2, 0xA1}},
      {4, 0x01020304, {0x04, 0x03, 0x02, 0x01}},
      {8, 0x0102030405060708, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    TearDown();
    tap.setSource([&](uint64_t) { return c.value; });
    // Two samples per scan fit into one reply of three, so the buffer must hold the stored bytes
    // twice over; a reversal across the whole block would swap the samples as well.
    build(2, 3, c.bytes);
    tStatus2 s;
    EXPECT_EQ(read(1, kForever, s), 1u);
    std::vector<uint8_t> expected = c.stored;
    expected.insert(expected.end(), c.stored.begin(), c.stored.end());
    EXPECT_EQ(buffer, expected);
  }
}

// --- Time -------------------------------------------------------------------------

TEST_F(BraidImmediateRead, TheDeadlineEndsTheReadWithTheScansDoneAndTheBoardNamed) {
  struct tCase {
    const char* what;
    tGUID device;
    const char* text;
  };
  const tCase cases[] = {
      {"a board", kBoard, "1={00C0FFEE-0001-0002-0003-000400000005}"},
      {"the zero GUID", tGUID{}, "1={00000000-0000-0000-0000-000000000000}"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    // The clock moves by what the tap adds and not by real time, so the deadline is met exactly.
    nPlatformHarness::tVirtualClockScope virtualClock;
    build(4, 4, 2, c.device);
    tap.setReadTakes(10'000'000);  // each reply takes the whole 10 ms
    const size_t before = tap.reads().size();
    tStatus2 s;
    // The first reply brings one scan of 4 and uses up all 10 ms. The second scan is then not
    // asked for, and the call returns 0 although samplesRead() says 1.
    EXPECT_EQ(read(2, 10, s), 0u) << "a failed read returns nothing";
    EXPECT_EQ(s.getCode(), kErrRemoteReadTimedOut);
    EXPECT_EQ(describedOf(s), c.text);
    EXPECT_EQ(transfer->samplesRead(), 1u) << "the one scan that came is counted";
    ASSERT_EQ(tap.reads().size(), before + 1) << "nothing is asked once the deadline passed";
    EXPECT_EQ(tap.reads()[before].timeLeft, 10u);
    // The tap outlives the case, so its delay is taken off again.
    tap.setReadTakes(0);
  }
}

TEST_F(BraidImmediateRead, TheTimeLeftShrinksWithEachPass) {
  nPlatformHarness::tVirtualClockScope virtualClock;
  build(4, 4);
  // Each reply takes 3 ms and brings one scan, so the three requests carry 100, 97 and 94.
  tap.setReadTakes(3'000'000);
  tStatus2 s;
  EXPECT_EQ(read(3, 100, s), 3u);
  EXPECT_EQ(s.getCode(), 0);
  std::vector<uint32_t> left;
  for (const auto& r : tap.reads()) left.push_back(r.timeLeft);
  EXPECT_EQ(left, (std::vector<uint32_t>{100, 97, 94}));
  tap.setReadTakes(0);
}

TEST_F(BraidImmediateRead, TheDevicesOwnTimeoutBecomesTheReadTimeoutWithTheBoardNamed) {
  build(4, 4);
  // Shapes are used up in order: the first reply is a normal one with a whole scan, the second is
  // the device's timeout. As the read has no deadline of its own, the error can come from the
  // device alone.
  tap.shapeNext(tSimTapReply::exact());
  tap.shapeNext(tSimTapReply::timedOut());
  tStatus2 s;
  EXPECT_EQ(read(3, kForever, s), 0u);
  EXPECT_EQ(s.getCode(), kErrRemoteReadTimedOut);
  EXPECT_EQ(describedOf(s), "1={00C0FFEE-0001-0002-0003-000400000005}");
  EXPECT_EQ(transfer->samplesRead(), 1u);
}

// --- Aborts and events -------------------------------------------------------------

TEST_F(BraidImmediateRead, AnAbortEndsAReadThatWaitsForItsReply) {
  build(4, 4);
  // The tap keeps back the reply, so the read stays blocked until the abort.
  tap.holdNextRead();
  tStatus2 readStatus;
  // This flag is looked at while the thread runs and so must be atomic. `scans` and `readStatus`
  // are plain and are read after the join.
  std::atomic<bool> done{false};
  uint32_t scans = 99;
  std::thread stream([&] {
    scans = read(2, kForever, readStatus);
    done = true;
  });
  // Waits for the request to show up on the board, so that the abort hits a read under way and not
  // one about to start. The limit of 5 seconds keeps a read that sends nothing from hanging the
  // test.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (rig.requests(1299).empty() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(rig.requests(1299).empty()) << "the read asked";
  EXPECT_FALSE(done.load()) << "and waits";
  tStatus2 abortStatus;
  // The abort runs on this thread while the other waits in read, and it reports its own success
  // apart from the read's failure.
  transfer->abort(abortStatus);
  stream.join();
  EXPECT_EQ(abortStatus.getCode(), 0) << whereOf(abortStatus);
  EXPECT_EQ(scans, 0u);
  EXPECT_EQ(readStatus.getCode(), nVQBXL100::kCodeAborted) << "the transport's error: no code came with the abort";
  EXPECT_TRUE(transfer->aborted());
  EXPECT_EQ(rig.pool->freeCount(), 4u) << "the read's transfer id went back";

  // Until the next commit the transfer stays aborted: the next read ends
  // before it asks.
  rig.board.clearLog();
  tStatus2 again;
  EXPECT_EQ(read(1, kForever, again), 0u);
  EXPECT_EQ(again.getCode(), kErrInputReadAborted);
  EXPECT_TRUE(rig.requests(1299).empty());
  tStatus2 s;
  // The commit takes back the abort. The read after it works without another arm.
  transfer->commit(s);
  EXPECT_FALSE(transfer->aborted());
  EXPECT_EQ(read(1, kForever, s), 1u);
  EXPECT_EQ(s.getCode(), 0) << whereOf(s);
}

TEST_F(BraidImmediateRead, AHardwareEventDuringAReadEndsItWithItsCodeOrAsAborted) {
  struct tCase {
    const char* what;
    // What happens while the device serves the read. It gets the reader and the device as
    // arguments because a plain function pointer cannot capture them.
    void (*during)(tReader&, nSim::tSimInputTimingDevice&);
    int32_t code;
  };
  const tCase cases[] = {
      {"the device's FIFO error, through the notifier",
       [](tReader&, nSim::tSimInputTimingDevice& d) { d.fireFIFOError(2); }, kErrRemoteInputFIFOError},
      {"an event with a code", [](tReader& r, nSim::tSimInputTimingDevice&) {
         tStatus2 event;
         event.setCode(-200361, "vqtesslk", "event", 1);
         r.notifier.onPLLEvent(event);
       },
       -200361},
      {"an event with code 0, the read then completes",
       [](tReader& r, nSim::tSimInputTimingDevice&) {
         // An event without an error code still ends the read, even though its reply arrives in
         // full; the read then reports the general aborted code.
         tStatus2 none;
         r.notifier.onPLLEvent(none);
       },
       kErrInputReadAborted},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    build(4, 4);
    // Reads are numbered over all cases, so the hook acts on the first read of this case and on no
    // other.
    const size_t first = tap.reads().size();
    tap.setDuringRead([&](size_t index) {
      if (index == first) c.during(*reader, rig.device);
    });
    tStatus2 s;
    EXPECT_EQ(read(1, kForever, s), 0u);
    EXPECT_EQ(s.getCode(), c.code) << whereOf(s);
    // The transfer keeps the event's own code. Where the event had none it keeps 0, and the
    // aborted code appears in the read's status alone.
    EXPECT_EQ(transfer->abortCode(), c.code == kErrInputReadAborted ? 0 : c.code);
    // The hook refers to locals of this pass, so it is removed before they go out of scope.
    tap.setDuringRead(nullptr);
  }
}

TEST_F(BraidImmediateRead, AnAbortBetweenReadsEndsTheNextReadBeforeItAsks) {
  build(4, 4);
  tStatus2 s;
  // No read is running, so the abort has nothing to interrupt. It is remembered, and the next read
  // fails before it sends a request.
  transfer->abort(s);
  EXPECT_EQ(s.getCode(), 0);
  EXPECT_EQ(read(1, kForever, s), 0u);
  EXPECT_EQ(s.getCode(), kErrInputReadAborted);
  EXPECT_TRUE(tap.reads().empty());
}

TEST_F(BraidImmediateRead, AFailedReadStopsDisarmsClearsAndRearmsTheReader) {
  build(4, 4);
  // A timeout makes the read fail after its request, which sets off the recovery.
  tap.shapeNext(tSimTapReply::timedOut());
  tStatus2 s;
  read(1, kForever, s);
  EXPECT_TRUE(failed(s));
  // After the read, 1299:11, come two requests to the timing class 1360, the FIFO's flush 1361:10
  // and two more to 1360. The flush lies between taking the reader down and arming it again, so
  // samples left over from the failed read do not reach the next one.
  EXPECT_EQ(traffic(), (std::vector<std::string>{"1299:11", "1360:13", "1360:14", "1361:10", "1360:10", "1360:11"}));
  // The recovery ends at armed and does not start the reader again.
  EXPECT_EQ(rig.device.timing(2).phase, nSim::tSimInputTimingObject::tPhase::kArmed);

  rig.board.clearLog();
  tStatus2 good;
  EXPECT_EQ(read(1, kForever, good), 1u);
  EXPECT_EQ(traffic(), (std::vector<std::string>{"1299:11"})) << "a good read leaves the reader alone";
}

// --- Replies that do not match what was asked ----------------------------------------

TEST_F(BraidImmediateRead, AShortReplyCountsWhatCameAndTheRestIsAskedFor) {
  build(4, 4);
  // The first reply holds 4 - 3 = 1 sample. The 7 missing are asked for as 1 whole scan and 3
  // samples, 4 of them come, and the last 3 follow as (0, 3).
  tap.shapeNext(tSimTapReply::shortBy(3));
  tStatus2 s;
  EXPECT_EQ(read(2, kForever, s), 2u);
  EXPECT_EQ(s.getCode(), 0) << whereOf(s);
  EXPECT_EQ(readRequests(), (std::vector<std::string>{"(2, 0)", "(1, 3)", "(0, 3)"}));
  std::vector<uint16_t> expected{0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(samples16(), expected) << "no stale bytes between the pieces";
}

TEST_F(BraidImmediateRead, AReplyThatIsNotWhatWasAskedIsRefusedAndWritesNothing) {
  struct tCase {
    const char* what;
    tSimTapReply shape;
  };
  // With scans of 2 and room for 4 per reply, a third sample still fits the reply size. It has to
  // be refused by comparing with what was asked, not with the largest reply.
  const tCase cases[] = {
      {"one sample too many", tSimTapReply::longBy(1)},
      {"a part of a sample", tSimTapReply::partOfASample(1)},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    build(2, 4);
    tap.shapeNext(c.shape);
    tStatus2 s;
    // Room for exactly the one scan asked for, and a guard behind it.
    std::vector<uint8_t> room(4 + 8, 0xA5);
    // The read is told of 4 bytes while the vector has 12, so a write past the stated room would
    // land in the guard and be seen.
    EXPECT_EQ(transfer->read(1, kForever, room.data(), 4, nullptr, s), 0u);
    EXPECT_EQ(s.getCode(), kErrValueTooLarge);
    EXPECT_EQ(room, std::vector<uint8_t>(12, 0xA5)) << "nothing written, least of all past the room";
  }
}

TEST(BraidImmediateReplies, TakeSamplesReadsOnlyAWholeBlock) {
  // A reply starts with the status block, then the data block; `asked` is in samples, and `taken`
  // is the count returned.
  struct tCase {
    const char* what;
    std::vector<uint8_t> reply;  // from the status block on
    uint32_t asked;
    int32_t code;
    uint32_t taken;
  };
  // The two lengths count differently. The status length leaves out its own two bytes: 0, 2 is
  // followed by two bytes of status. The data block's length includes them: 0, 6 stands for 4 data
  // bytes, so two samples. In the board's error, FF FC 90 4E read as a signed 32-bit number is
  // -225202.
  const tCase cases[] = {
      {"two samples", {0, 2, 0, 0, 0, 6, 0x12, 0x34, 0x56, 0x78}, 2, 0, 2},
      {"fewer than asked", {0, 2, 0, 0, 0, 4, 0x12, 0x34}, 2, 0, 1},
      {"an empty block", {0, 2, 0, 0, 0, 2}, 2, 0, 0},
      {"the block runs past the reply", {0, 2, 0, 0, 0, 8, 0x12, 0x34}, 4, kErrBraidBufferOverflow, 0},
      {"a block length below 2", {0, 2, 0, 0, 0, 1}, 4, kErrBraidBufferOverflow, 0},
      {"no block", {0, 2, 0, 0}, 4, kErrBraidBufferOverflow, 0},
      {"more than asked", {0, 2, 0, 0, 0, 6, 0x12, 0x34, 0x56, 0x78}, 1, kErrValueTooLarge, 0},
      {"odd bytes", {0, 2, 0, 0, 0, 5, 0x12, 0x34, 0x56}, 4, kErrValueTooLarge, 0},
      {"the board's error", {0, 6, 0xFF, 0xFC, 0x90, 0x4E, 0, 0, 0, 2}, 4, -225202, 0},
      {"bytes after the block", {0, 2, 0, 0, 0, 4, 0x12, 0x34, 0x56}, 4, kErrBraidBufferOverflow, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tStatus2 s;
    uint8_t out[8];
    std::memset(out, 0xA5, sizeof out);
    // Samples are 2 bytes wide in all cases, and the reply is given by its begin and end, against
    // which the block's length is checked.
    const uint32_t taken = tBraidInputReadStrategy::takeSamples(c.reply.data(), c.reply.data() + c.reply.size(),
                                                                c.asked, 2, out, s);
    EXPECT_EQ(s.getCode(), c.code);
    EXPECT_EQ(taken, c.taken);
    // An empty block succeeds with 0 samples and leaves nothing to look at; otherwise 12 34 must
    // be stored with 34 first.
    if (c.code == 0 && c.taken > 0) {
      EXPECT_EQ(out[0], 0x34);
    }
    // A refused reply must not be copied even in part, so the filler has to be still there.
    if (c.code != 0) {
      EXPECT_EQ(out[0], 0xA5);
    }
  }
}

// --- Refusals before anything is sent -------------------------------------------------

TEST_F(BraidImmediateRead, NoRoomForASampleInAReplyIsRefusedAtCommitAndAtRead) {
  struct tCase {
    uint16_t maxReplySize;
    uint32_t bytes;
  };
  // Less the two length bytes, 2 leaves 0 bytes, 3 leaves 1 of the 2 needed and 5 leaves 3 of 4. 0
  // and 1 are below the length itself and must not wrap to a huge room, and a sample size of 0
  // must not be divided by.
  const tCase cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {5, 4}, {100, 0}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxReplySize) + " bytes for samples of " + std::to_string(c.bytes));
    TearDown();
    buildUncommitted(4, c.maxReplySize, c.bytes);
    EXPECT_EQ(transfer->samplesPerReply(), 0u);
    // Drops the constructor's request, so that the log can be expected to stay empty.
    rig.board.clearLog();
    tStatus2 commit;
    transfer->commit(commit);
    EXPECT_EQ(commit.getCode(), kErrValueTooLarge);
    // The read gets its own status, since the commit's already holds an error and would hide the
    // read's refusal.
    tStatus2 s;
    uint8_t room[64];
    EXPECT_EQ(transfer->read(1, kForever, room, sizeof room, nullptr, s), 0u);
    EXPECT_EQ(s.getCode(), kErrValueTooLarge);
    EXPECT_TRUE(rig.board.exchanges().empty()) << "not one request, the reader's recovery neither";
  }
}

TEST_F(BraidImmediateRead, ABufferTooSmallForTheScansIsRefusedEvenWhereScansTimesPWraps) {
  struct tCase {
    const char* what;
    uint32_t scans, p;
    size_t room;
  };
  // 2 scans of 4 samples of 2 bytes need 16. In the other cases the need is 2^33 and 2^32 bytes,
  // and 32-bit arithmetic would make 0 of both, so a room of 16 would seem enough.
  const tCase cases[] = {
      {"one byte short", 2, 4, 15},
      {"scans x P is 2^32: zero in 32 bits", 0x10000, 0x10000, 16},
      {"scans x P x B past 32 bits", 0x8000, 0x10000, 16},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    build(c.p, 4);
    std::vector<uint8_t> room(c.room);
    tStatus2 s;
    // Calls the transfer directly, because the fixture's read would allocate a buffer of the full
    // size.
    EXPECT_EQ(transfer->read(c.scans, kForever, room.data(), room.size(), nullptr, s), 0u);
    EXPECT_EQ(s.getCode(), kErrValueTooLarge);
    EXPECT_TRUE(rig.board.exchanges().empty());
  }
}

TEST_F(BraidImmediateRead, APassWithoutATransferIdEndsTheReadAtOnce) {
  // A read without a deadline that tried again for an id would not end, and one with a deadline
  // would report a timeout instead of the pool's code.
  for (uint32_t timeout : {kForever, 1000u}) {
    SCOPED_TRACE(timeout);
    TearDown();
    build(4, 4);
    rig.hogTransferIds();
    tStatus2 s;
    EXPECT_EQ(read(1, timeout, s), 0u);
    EXPECT_EQ(s.getCode(), -88710);
    EXPECT_TRUE(rig.requests(1299).empty());
    // The ids go back before the next pass, whose teardown and build have requests to send.
    rig.giveBack();
  }
}

TEST_F(BraidImmediateRead, EveryOperationDoesNothingOnAFailedStatus) {
  build(4, 4);
  tStatus2 s;
  s.setCode(-1, "test", "here", 1);
  uint8_t room[8];
  EXPECT_EQ(transfer->read(1, kForever, room, sizeof room, nullptr, s), 0u);
  transfer->commit(s);
  transfer->arm(s);
  // An abort on a failed status must not even mark the transfer, or the next read would be refused
  // because of a call that did nothing.
  transfer->abort(s);
  EXPECT_EQ(s.getCode(), -1);
  EXPECT_FALSE(transfer->aborted());
  EXPECT_TRUE(rig.board.exchanges().empty());
}

// --- Registration -------------------------------------------------------------------

TEST(BraidImmediateRegistry, RegisteredUnderItsTemplateNameWithOneInstanceBuiltAtLoad) {
  // The table is expected to have two entries under the same name, told apart by kind: one that
  // can create objects of the class and one for the object built at load.
  const tInitializerEntry* registration = nullptr;
  const tInitializerEntry* instance = nullptr;
  for (const tInitializerEntry& e : staticInitializerTable()) {
    if (e.name == nullptr || std::string(e.name) != tTransfer::kRegisteredName) continue;
    if (e.kind == tInitializerKind::kClassRegistration) registration = &e;
    if (e.kind == tInitializerKind::kStaticInstance) instance = &e;
  }
  ASSERT_NE(registration, nullptr);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(std::string(tTransfer::kRegisteredName),
            "tBraidInputImmediateTransferPrimitive<nVQBXL::nVQTESSELAPI::tAIImmediateTap>");
  // Both pointers lead into the same table, so comparing them compares positions.
  EXPECT_LT(registration, instance) << "the class is there before its instance";
  EXPECT_FALSE(registration->isAbstract);
  EXPECT_EQ(registration->token, classTokenOf<tTransfer>());

  int32_t code = 0;
  // The object comes back as the common base type. The checked casts show that it is the transfer
  // class and also its base class for immediate transfers.
  tObject* object = registration->create(code);
  ASSERT_NE(object, nullptr);
  auto* created = objectCast<tTransfer>(object);
  ASSERT_NE(created, nullptr);
  EXPECT_NE(objectCast<nVQTESSP100::tBaseInputImmediateTransferPrimitive>(object), nullptr);
  tStatus2 s;
  created->arm(s);
  // A default-built object has nothing to send with, so arm must report that and not go through a
  // null pointer.
  EXPECT_EQ(s.getCode(), -50004) << "no reserver, no device";
  registration->release(object, code);
  EXPECT_EQ(code, 0);

  // Builds the static instance by hand and checks that it is blank: a null GUID, no reserver and
  // no read strategy. The undo at the end takes it down again.
  instance->build();
  tTransfer& loaded = staticInstanceOf<tTransfer>();
  EXPECT_TRUE(loaded.device().isNull());
  EXPECT_EQ(loaded.reserver(), nullptr);
  EXPECT_EQ(loaded.readStrategy(), nullptr);
  instance->undo();
}

// --- Construction under failing allocations -------------------------------------------

TEST(BraidImmediateBuild, EveryFailedAllocationLeavesNothingBehind) {
  // The rig, the tap and the reader are made before the sweep, so the failures fall on the
  // transfer and on the calls it makes. They are shared by all runs, so anything a run leaves
  // behind affects the next.
  tRig rig;
  nSim::tSimImmediateTap tap{rig.board};
  tStatus2 readerSetup;
  tReader reader(rig, readerSetup);
  ASSERT_EQ(readerSetup.getCode(), 0);
  uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    {
      // The inner block destroys the transfer before the reader is disarmed below. 10 bytes per
      // reply hold (10 - 2) / 2 = 4 samples, just the 2 scans of 2 that are read.
      tTransfer transfer(rig.transport, rig.pool, 10, tBraidImmediateTransferConstruction{kBoard, 0}, 0, status);
      if (status.getCode() == 0) {
        EXPECT_NE(transfer.readStrategy(), nullptr);
        tInputImmediateTransferSettingsData settings;
        settings.samplesPerScan = 2;
        settings.bytesPerSample = 2;
        transfer.setSettings(settings);
        transfer.setReader(&reader.controller);
        transfer.commit(status);
        transfer.arm(status);
        // 2 scans of 2 samples of 2 bytes fill this exactly.
        uint8_t room[8];
        transfer.read(2, kForever, room, sizeof room, nullptr, status);
        // The uncommit gets a fresh status, because `status` may already hold the error of the
        // failed allocation.
        tStatus2 down;
        transfer.uncommit(down);
      }
      EXPECT_LE(status.getCode(), 0);
    }
    // A failed read re-armed the reader, with its subscriptions.
    tStatus2 dropped;
    reader.controller.disarm(dropped);
    status.clear();
  });
  // A handful of runs at least shows that the sweep reached past the first allocations.
  EXPECT_GT(runs, 5u);
  // All four ids must be back, also from the reads that failed halfway.
  EXPECT_EQ(rig.pool->freeCount(), 4u);
}

}  // namespace
