// The USB board driver's own command table over an in-process simulated
// board on which the device comes up whole: the restart with its link check
// and port reset, the held failure's reports, the 75 codes of a loaded
// board, the FPGA download command on both driver classes, and an
// allocation sweep over initialize, the load, the stop and the unload.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boardHardwareTestSupport.h"
#include "braid/client/braidClasses.h"
#include "braid/drivers/tBraidQuartzDriver.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "braiddevice/simFPGALoader.h"
#include "braiddevice/simUsbPort.h"
#include "braidtransport/dispatcherFactory.h"
#include "framework/parameterBlock.h"
#include "harness/faults.h"
#include "hob/module.h"
#include "kernel/irp.h"
#include "src/drivers/bridgeDriverTestSupport.h"
#include "support/deviceTree.h"
#include "testkit/boardReservation.h"
#include "testkit/sweep.h"

namespace {

using namespace nBraidHardwareTest;
using nVQTESSL100::tBraidQuartzDriver;
using nVQTESSL100::tBraidTesselDriver;
using nVQTESSL100::tTesselDriver;

class tNoServices final : public iRuntimeFacade {
 public:
  tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
};

int32_t command(tTesselDriver& driver, uint32_t code) { return nBridgeDriverTest::command(driver, code); }

class BraidDriverControl : public tBraidBoardTest {
 protected:
  void SetUp() override {
    tBraidBoardTest::SetUp();
    nPlatformHarness::tHobModuleControl::clearRecords();
  }
};

TEST_F(BraidDriverControl, TheRestartChecksTheLinkAndResetsTheLostPortOnce) {
  constexpr int32_t kRefusal = -225111;
  enum class tFault { kNone, kCut, kCutAndResetFails, kStopped, kRefusedCheck };
  struct tCase {
    const char* name;
    tFault fault;
    int32_t code;
    uint32_t pings;
    bool transport;  // there afterwards
    bool device;
  };
  const int32_t resetFailed = npingpong::translatedCode(kStatusInvalidDeviceRequest);
  const tCase cases[] = {
      {"a healthy link: rebuilt, no reset", tFault::kNone, 0, 0, true, true},
      {"a lost link, a good reset: rebuilt, clean status", tFault::kCut, 0, 1, true, true},
      {"a failed reset: its code, no transport", tFault::kCutAndResetFails, resetFailed, 1, false, false},
      {"a stopped driver: refused, nothing else", tFault::kStopped, kErrDriverStopped, 0, true, false},
      {"an unexpected link error: kept, nothing torn down", tFault::kRefusedCheck, kRefusal, 0, true, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    nPlatformHarness::tHobModuleControl::clearRecords();
    tDriverBoard<> board;
    ASSERT_EQ(load(*board.driver), 0);
    const tBraidTesselDevice* before = board.driver->hardware().device();
    switch (c.fault) {
      case tFault::kNone: break;
      case tFault::kCut: board.world.sim.cutLink(); break;
      case tFault::kCutAndResetFails:
        board.world.sim.cutLink();
        board.port.failResets(kStatusInvalidDeviceRequest);
        break;
      case tFault::kStopped: ASSERT_EQ(command(*board.driver, 2), 0); break;
      case tFault::kRefusedCheck:
        board.world.sim.script(nSim::tSimScript::boardStatus(nBraidClass::kGlobal, kRefusal));
        break;
    }
    EXPECT_EQ(command(*board.driver, 1), c.code);
    EXPECT_EQ(board.port.pings(), c.pings);
    EXPECT_EQ(board.driver->link().dispatcher != nullptr, c.transport);
    EXPECT_EQ(board.driver->hardware().device() != nullptr, c.device);
    if (c.fault == tFault::kRefusedCheck) {
      EXPECT_EQ(board.driver->hardware().device(), before);
    }
    EXPECT_FALSE(board.driver->hardwareFailed());
    const auto& events = nPlatformHarness::tHobModuleControl::logEntries();
    if (c.fault == tFault::kCutAndResetFails) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].message, std::string("USB port reset for ") + board.world.product.record.modelName +
                                       " failed with error " + std::to_string(resetFailed));
      // With no link left to check, the next restart resets the port
      // again: while the resets still fail, each restart writes its event;
      // once they work, the restart brings the board back.
      EXPECT_EQ(command(*board.driver, 1), resetFailed);
      EXPECT_EQ(board.port.pings(), 2u);
      EXPECT_EQ(events.size(), 2u);
      EXPECT_EQ(board.driver->link().dispatcher, nullptr);
      board.port.failResets(kStatusSuccess);
      EXPECT_EQ(command(*board.driver, 1), 0);
      EXPECT_EQ(board.port.pings(), 3u);
      EXPECT_NE(board.driver->hardware().device(), nullptr);
      // The link is back: a later restart checks it and resets nothing.
      EXPECT_EQ(command(*board.driver, 1), 0);
      EXPECT_EQ(board.port.pings(), 3u);
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
}

TEST_F(BraidDriverControl, AHeldFailureIsReportedAndTheRestartReplacesIt) {
  constexpr int32_t kRefusal = -225111;
  constexpr int32_t kSecond = -225112;
  tDriverBoard<> board;
  board.world.sim.script(nSim::tSimScript::boardStatus(nBraidClass::kHardwareVerification, kRefusal)
                             .onMethod(nBraidMethod::kHardwareVerificationVerify));
  // The bring-up fails on the remote status: no error, no pools but the
  // held record, which every reservation hears.
  ASSERT_EQ(load(*board.driver), 0);
  EXPECT_TRUE(board.driver->hardwareFailed());
  EXPECT_EQ(board.world.pool.entryCount(), 1u);
  tNoServices owner;
  EXPECT_EQ(nTestSupport::boardReservationCode(board.world.pool, &owner, kGuid, "AIScanningFrontEnd"), kRefusal);
  struct tReport {
    uint32_t code;
    int32_t status;
  };
  for (const tReport& r : {tReport{16, kRefusal}, tReport{37, kRefusal}}) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(command(*board.driver, r.code), r.status);
  }
  tControlParameterBlock out;
  out.resize(4);
  tStatus2 status;
  board.driver->control(32, nullptr, &out, status);
  EXPECT_EQ(status.getCode(), 0);
  int32_t scratch = 0;
  EXPECT_EQ(out.getU32(scratch), 1u);
  // The restart drops the old record and reports the new one.
  board.world.sim.script(nSim::tSimScript::boardStatus(nBraidClass::kHardwareVerification, kSecond)
                             .onMethod(nBraidMethod::kHardwareVerificationVerify));
  EXPECT_EQ(command(*board.driver, 1), kSecond);
  EXPECT_EQ(board.world.pool.entryCount(), 1u);
  EXPECT_EQ(board.driver->hardwareFailurePool()->code(), kSecond);
}

TEST_F(BraidDriverControl, CommandThirtyTwoNeedsAWordOfOutBlock) {
  tDriverBoard<> board;
  ASSERT_EQ(load(*board.driver), 0);
  tControlParameterBlock small;
  small.resize(3);
  struct tCase {
    const char* name;
    iControlParameterBlock* out;
    int32_t code;
  };
  for (const tCase& c : {tCase{"no out block", nullptr, kErrMissingObject}, tCase{"3 bytes", &small, kErrNotAllowed}}) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    board.driver->control(32, nullptr, c.out, status);
    EXPECT_EQ(status.getCode(), c.code);
  }
}

// What a loaded USB board answers to every code with the in block's first
// word 1: the base's commands as on a bridge board, its own with blocks
// too short for them refused, and 57 unknown to the plain driver.
constexpr nBridgeDriverTest::tExpectedCode kUsbServedCommands[] = {
    {1, 0},  {2, 0},  {3, 0},  {5, 0},  {6, 0},  {8, kErrNotAllowed}, {11, 0}, {12, 0}, {13, 0},
    {16, 0}, {19, 0}, {23, 0}, {25, kErrNotAllowed}, {26, kErrNotAllowed}, {32, 0}, {37, 0},
    {54, kErrNotAllowed}, {60, 0}, {61, 0}, {62, 0}, {63, 0}, {64, kErrNotAllowed}, {65, kErrNotAllowed},
    {66, kErrNotAllowed}, {67, 0}, {74, 0}, {75, 0},
};

TEST_F(BraidDriverControl, EveryCommandCodeOfALoadedBoardAnswersAsItsTableSays) {
  nBridgeDriverTest::expectEveryCode([] { return std::make_unique<tDriverBoard<>>(); }, kUsbServedCommands);
}

// Command 57 with an image of n bytes.
int32_t download(tTesselDriver& driver, const std::vector<uint8_t>& image) {
  tControlParameterBlock in;
  in.resize(static_cast<uint32_t>(4 + image.size()));
  int32_t scratch = 0;
  in.setU32(static_cast<uint32_t>(image.size()), scratch);
  for (uint8_t byte : image) in.setU8(byte, scratch);
  tStatus2 status;
  driver.control(57, &in, nullptr, status);
  return status.getCode();
}

TEST_F(BraidDriverControl, TheFPGADownloadIsTheQuartzDriversOnly) {
  const std::vector<uint8_t> image(10, 0x5A);
  {
    SCOPED_TRACE("a plain USB board driver: the base's, unsupported, nothing sent");
    tDriverBoard<> board;
    ASSERT_EQ(load(*board.driver), 0);
    EXPECT_EQ(download(*board.driver, image), kErrUnsupported);
    EXPECT_EQ(board.loader.starts, 0u);
  }
  {
    SCOPED_TRACE("a simulated device: no bulk stream, the loader still told both ends");
    tDriverBoard<tBraidQuartzDriver> board(kSimulated);
    ASSERT_EQ(load(*board.driver), 0);
    EXPECT_EQ(download(*board.driver, image), kErrUnsupported);
    EXPECT_EQ(board.loader.starts, 1u);
    EXPECT_EQ(board.loader.ends, 1u);
    EXPECT_TRUE(board.loader.received.empty());
  }
  {
    SCOPED_TRACE("a USB board: the pipe opens and closes again, the image goes over it");
    tDriverBoard<tBraidQuartzDriver> board;
    ASSERT_EQ(load(*board.driver), 0);
    // initialize looked the download endpoint up: no record of it here.
    EXPECT_EQ(board.driver->downloadSetting().interfaceNumber, 0u);
    const uint32_t open = board.world.usb->openStreams();
    EXPECT_EQ(download(*board.driver, image), 0);
    EXPECT_EQ(board.loader.declaredLength, image.size());
    EXPECT_EQ(board.loader.received, image);
    EXPECT_EQ(board.loader.ends, 1u);
    EXPECT_EQ(board.world.usb->openStreams(), open);
    EXPECT_EQ(board.world.usb->outstandingBuffers(), 0u);
  }
  {
    SCOPED_TRACE("a length past the block: refused, nothing sent");
    tDriverBoard<tBraidQuartzDriver> board;
    ASSERT_EQ(load(*board.driver), 0);
    tControlParameterBlock in;
    in.resize(6);
    int32_t scratch = 0;
    in.setU32(100, scratch);
    tStatus2 status;
    board.driver->control(57, &in, nullptr, status);
    EXPECT_EQ(status.getCode(), kErrNotAllowed);
    EXPECT_EQ(board.loader.starts, 0u);
  }
}

// Command 57 on a USB board: the image crosses the board's bulk pipe out
// of the host in chunks of the size the board answers, and a transfer the
// board refuses midway still ends the download (method 9) and puts the
// interface back at setting 0.
TEST_F(BraidDriverControl, TheFPGAImageCrossesTheUSBBulkPipeInChunks) {
  constexpr uint32_t kChunk = 8;
  constexpr int32_t kRefused = -225399;
  struct tCase {
    const char* name;
    uint32_t length;
    uint32_t failingChunk;  // UINT32_MAX: none
    int32_t code;
    std::vector<size_t> chunks;
    bool loaded;
  };
  const tCase cases[] = {
      {"b bytes: one full chunk", kChunk, UINT32_MAX, 0, {kChunk}, true},
      {"b + 1 bytes: a full chunk and one byte", kChunk + 1, UINT32_MAX, 0, {kChunk, 1}, true},
      {"a refusal at the second chunk: its code, the end still told", 3 * kChunk, 1, kRefused, {kChunk}, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tDriverBoard<tBraidQuartzDriver> board(kJasper, true);
    ASSERT_EQ(load(*board.driver), 0);
    ASSERT_EQ(board.driver->downloadSetting().interfaceNumber, 2u);
    board.loader.bufferSize = kChunk;
    board.loader.failFromChunk(c.failingChunk, kRefused);
    std::vector<uint8_t> image(c.length);
    for (uint32_t i = 0; i < c.length; ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    board.world.sim.clearLog();
    const uint32_t open = board.world.usb->openStreams();
    EXPECT_EQ(download(*board.driver, image), c.code);
    EXPECT_EQ(board.loader.declaredLength, c.length);
    EXPECT_EQ(board.loader.chunks, c.chunks);
    const std::vector<uint8_t> sent(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(board.loader.received.size()));
    EXPECT_EQ(board.loader.received, sent);
    EXPECT_EQ(board.loader.ends, 1u);
    EXPECT_EQ(board.loader.loaded, c.loaded);
    EXPECT_EQ(board.world.usb->openStreams(), open);
    EXPECT_EQ(board.world.usb->outstandingBuffers(), 0u);
    std::vector<std::string> selected;
    for (const nSim::tSimControlExchange& e : board.world.sim.controlExchanges())
      if (e.setup.request == nVQBXL100::kUsbSetInterface)
        selected.push_back(std::to_string(e.setup.index) + "/" + std::to_string(e.setup.value));
    EXPECT_EQ(selected, (std::vector<std::string>{"2/1", "2/0"})) << "the download setting, then setting 0 again";
  }
}

TEST_F(BraidDriverControl, EveryAllocationOfInitializeLoadStopAndUnloadMayFail) {
  tBoard world(kJasper);
  {
    // What the first load sets up once for the process is not the
    // driver's to give back.
    auto warm = makeDriver<tBraidTesselDriver>(world);
    ASSERT_EQ(load(*warm), 0);
  }
  const uint64_t runs = nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        tStatus2 status;
        auto* driver = new tBraidTesselDriver();
        if (driver == nullptr) return;
        driver->initialize(kGuid, kNode, status);
        driver->useProductRecord(&world.product.record);
        driver->deviceContext().calibration = &kCalibration;
        if (!failed(status)) {
          const int32_t code = load(*driver);
          if (code == 0 && !driver->hardwareFailed()) {
            EXPECT_TRUE(driver->isCreated());
          }
          command(*driver, 2);
          EXPECT_FALSE(driver->isBuilt());
          // A held failure stays reported until the driver goes.
          EXPECT_EQ(world.pool.entryCount(), driver->hardwareFailurePool() != nullptr ? 1u : 0u);
        }
        delete driver;
        EXPECT_EQ(world.pool.entryCount(), 0u);
        EXPECT_EQ(registrarLog().live, 0);
      },
      {});
  EXPECT_GT(runs, 100u);
}

}  // namespace
