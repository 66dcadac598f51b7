// The student device's multimeter as a task runs it, over the simulated
// device's multimeter control (class 3216): the configuration bytes code 1
// sends, the 11 reading bytes of code 600 (and the writing that stops at
// the first byte that does not fit), short and long reading replies, the
// codes the multimeter does not enable, and requestCancel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "boardServiceTestSupport.h"
#include "braiddevice/simMultimeter.h"
#include "supervisors/tES51981DMMKernelSupervisor.h"
#include "testkit/sweep.h"

namespace nBoardServiceTests {
namespace {

using nVQTESSL100::tEduLAB_DMM;
using nVQTESSL100::tES51981DMMKernelSupervisor;

// The reply the tests expect from an undisturbed reading. The short out block test expects the
// first five of these bytes, and the long reply test expects exactly these eleven.
const std::vector<uint8_t> kReading = {0x02, 0x31, 0x32, 0x33, 0x34, 0x35, 0x3B, 0x30, 0x00, 0x0D, 0x0A};

// Member order carries the setup: the simulated meter joins the board before tEduLAB_DMM is built,
// because that constructor already sends the open request. Destruction runs backwards, so the
// harness goes before the pool and the device it points to. Each test therefore starts with one
// request in the log.
class Multimeter : public testing::Test {
 protected:
  Multimeter() {
    EXPECT_EQ(made.getCode(), 0);
    h.park("tDMM", 0, pool);
  }
  // The type name and index 0 match what the constructor parked, which is how the script's task
  // finds this pool.
  std::string task(const std::string& configuration = "") {
    return taskLines("dmm", "tES51981DMMKernelSupervisor", "ds", "tDMMSettings", "tDMM", 0, configuration);
  }
  std::vector<std::vector<uint8_t>> requests() const { return usb.requestsTo(nSim::tSimMultimeter::kClass); }

  tUsbBoard usb;
  nSim::tSimMultimeter meter{usb.board};
  tStatus2 made;
  tEduLAB_DMM dmm{usb.dispatcher(), usb.pool, made};
  nVQTESSL100::tDMMLeafPool pool{&dmm};
  tServiceHarness h;
};

TEST_F(Multimeter, ConstructionOpensTheDeviceAndNeedsADispatcher) {
  EXPECT_EQ(meter.opens, 1u);
  ASSERT_EQ(requests().size(), 1u);
  // Bytes 2 and 3 hold the class number, high byte first: 0x0C90 is 3216.
  EXPECT_EQ(requests()[0], (std::vector<uint8_t>{1, 8, 0x0C, 0x90, 0, 0}));
  tStatus2 status;
  // Without a dispatcher the constructor reports its error through the status and sends nothing,
  // so the count of opens stays at one.
  tEduLAB_DMM none(nullptr, usb.pool, status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(none.reserver(), nullptr);
  EXPECT_EQ(meter.opens, 1u);
}

TEST_F(Multimeter, CommitSendsTheLowBytesOfTheConfiguration) {
  ASSERT_TRUE(h.run(task("c0=0x102 c1=0x3") + "setup\ncontrol dmm commit\nexpectState dmm 50\n"));
  ASSERT_EQ(meter.configurations.size(), 1u);
  // Each configuration word is cut to one byte: 0x102 goes out as 0x02 and 0x3 as 0x03.
  EXPECT_EQ(requests().back(), (std::vector<uint8_t>{1, 9, 0x0C, 0x90, 0, 0, 0x02, 0x03}));
  ASSERT_TRUE(h.run("commitCancel dmm\nexpectState dmm 40\n"));
  EXPECT_EQ(meter.configurations.size(), 1u) << "uncommit sends nothing";
}

TEST_F(Multimeter, AReadingIsTheChipsElevenBytes) {
  ASSERT_TRUE(h.run(task() + "setup\ncontrol dmm 600 in=u32:0x5A out=11\n"));
  EXPECT_EQ(h.lastOut(), kReading);
  ASSERT_EQ(meter.reads.size(), 1u);
  EXPECT_EQ(meter.reads[0].a, 1u);
  EXPECT_EQ(meter.reads[0].b, 0x5Au);
  // An out block with room for five: five bytes, then the writing stops.
  ASSERT_TRUE(h.run("control dmm 600 in=u32:1 out=5\nexpect -50150\n"
                    "expectOut u8:0x02,u8:0x31,u8:0x32,u8:0x33,u8:0x34\n"));
}

TEST_F(Multimeter, ShortAndLongReadingReplies) {
  ASSERT_TRUE(h.run(task() + "setup\n"));
  // A positive argument shortens the reply and a negative one lengthens it. One byte short is an
  // error that leaves the out block empty; three bytes extra (14 sent) are dropped and the reading
  // succeeds.
  meter.shapeNextReading(1);
  ASSERT_TRUE(h.run("control dmm 600 in=u32:1 out=11\nexpect -228700\nexpectOut \n"));
  meter.shapeNextReading(-3);
  ASSERT_TRUE(h.run("control dmm 600 in=u32:1 out=11\n"));
  EXPECT_EQ(h.lastOut(), kReading);
  EXPECT_EQ(meter.reads.back().sent, 14u);
}

TEST_F(Multimeter, RefusedCodesAndBlocks) {
  ASSERT_TRUE(h.run(task() + "setup\n"));
  // Counted after the setup, so the comparison at the end covers just the refused calls.
  const size_t before = requests().size();
  // Codes that are not enabled give -50256 and leave the state at 40. For code 600, an in block of
  // the wrong width gives -50150, and a missing in or out block gives -50004.
  ASSERT_TRUE(h.run("control dmm start\nexpect -50256\nexpectState dmm 40\ncontrol dmm arm\nexpect -50256\n"
                    "control dmm 601\nexpect -50256\ncontrol dmm 600 in=u16:1 out=11\nexpect -50150\n"
                    "control dmm 600 out=11\nexpect -50004\ncontrol dmm 600 in=u32:1\nexpect -50004\n"
                    "expectState dmm 40\n"));
  EXPECT_EQ(requests().size(), before) << "nothing refused reaches the device";
}

TEST_F(Multimeter, RequestCancelBeforeReserveDoesNothing) {
  // The second cancel comes after the reserve but with no reading under way. It too succeeds and
  // sends nothing, so the open stays the sole request.
  ASSERT_TRUE(h.run(task() + "initialize dmm\nrequestCancel dmm\nexpect 0\nlink dmm\nreserve dmm\n"
                    "requestCancel dmm\nexpect 0\n"));
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(Multimeter, RequestCancelEndsAReadingThatWaitsForItsReply) {
  ASSERT_TRUE(h.run(task() + "setup\n"));
  auto* dmmSupervisor = h.supervisor<tES51981DMMKernelSupervisor>("dmm");
  ASSERT_NE(dmmSupervisor, nullptr);
  // The board keeps back the reply to the read method, so the reading can end through the cancel
  // while the reply is still held.
  usb.board.script(nSim::tSimScript::hold(nSim::tSimMultimeter::kClass).onMethod(nSim::tSimMultimeter::kReadMethod));
  tControlParameterBlock in, out;
  const uint8_t request[4] = {1, 0, 0, 0};
  ASSERT_TRUE(in.assign(request, 4));
  ASSERT_TRUE(out.resize(11));
  tStatus2 readStatus;
  std::atomic<bool> done{false};
  // From here to the join, use EXPECT and not ASSERT: a fatal assertion would return while the
  // thread is still joinable, and destroying such a std::thread ends the process. The lambda also
  // holds references to locals of this test.
  std::thread reading([&] {
    dmmSupervisor->control(600, &in, &out, readStatus);
    done = true;
  });
  // The limit keeps a request that does not arrive from hanging the loop; the check after it then
  // reports the failure.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The board's log is read under its lock (the reading runs on the other
  // thread): the open, then the reading's request.
  while (requests().size() < 2 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(requests().size(), 2u) << "the reading asked";
  EXPECT_FALSE(done.load()) << "and waits for its reply";
  tStatus2 cancel;
  dmmSupervisor->requestCancel(cancel);
  // Joining first makes it sound to read readStatus and out on this thread, as neither is atomic.
  reading.join();
  EXPECT_EQ(cancel.getCode(), 0);
  EXPECT_EQ(readStatus.getCode(), nVQBXL100::kCodeAborted);
  EXPECT_EQ(out.writePosition(), 0u) << "nothing of an aborted reading reaches the out block";
  EXPECT_EQ(usb.pool->freeCount(), 4u) << "the reading's transfer id went back";
  usb.board.releaseHeld();
}

TEST_F(Multimeter, OperationsTheDeviceDoesNotOffer) {
  // These calls go straight to the device object, past the supervisor. A fresh status per
  // operation keeps one refusal from hiding the next.
  for (auto op : {&tEduLAB_DMM::arm, &tEduLAB_DMM::start, &tEduLAB_DMM::stop, &tEduLAB_DMM::disarm}) {
    tStatus2 status;
    (dmm.*op)(status);
    EXPECT_EQ(status.getCode(), -50256);
  }
  tStatus2 last;
  dmm.unsupported(last);
  EXPECT_EQ(last.getCode(), -200455);
  EXPECT_EQ(requests().size(), 1u);
}

// The multimeter's construction and a task's set-up, commit and reading with
// memory failing, one allocation at a time: either it all runs, or it stops
// with an error, gives the multimeter back and leaves nothing allocated.
TEST(MultimeterSweep, EachAllocationFailingAlone) {
  tUsbBoard usb;
  nSim::tSimMultimeter meter(usb.board);
  // Classes and script are made outside the swept function, so their allocations are not among
  // those made to fail.
  tModuleClasses classes(boardServiceClasses());
  const std::string script = taskLines("dmm", "tES51981DMMKernelSupervisor", "ds", "tDMMSettings", "tDMM", 0,
                                       "c0=1 c1=2") +
                             "setup\ncontrol dmm commit\ncontrol dmm 600 in=u32:3 out=11\nteardown\n";
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    tEduLAB_DMM dmm(usb.dispatcher(), usb.pool, status);
    // A failed construction is acceptable only when an injected fault fired; any other error is a
    // real one and fails the test.
    if (failed(status)) {
      EXPECT_TRUE(nPlatformHarness::tAllocationFaults::fired()) << status.getCode();
      return;
    }
    nVQTESSL100::tDMMLeafPool pool(&dmm);
    {
      // The inner block destroys the harness before the pool is checked, so the reservation must
      // be back even when the script stopped halfway.
      nTaskHarness::tTaskHarness harness;
      nTaskHarness::addModuleConfigurers(harness);
      harness.park(tGeneralIdentifier(kBoard, "tDMM", 0), pool, status);
      const bool ran = harness.runScript(script, status);
      if (ran) {
        EXPECT_EQ(status.getCode(), 0);
      } else {
        EXPECT_TRUE(failed(status)) << harness.why();
        EXPECT_TRUE(nPlatformHarness::tAllocationFaults::fired()) << status.getCode() << ": " << harness.why();
      }
    }
    EXPECT_FALSE(pool.getStrategy().isReserved());
  });
  // Guards against a sweep that ends at once and so proves nothing.
  EXPECT_GT(runs, 10u);
}

}  // namespace
}  // namespace nBoardServiceTests
