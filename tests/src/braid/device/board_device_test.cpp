// The USB board's device against the simulated board: what the link
// preparation sends on a real and on a simulated board, the payload sizes
// from the device's frame sizes (and the answers too small to carry a
// call), hardware verification and the student device's wait for it, the
// deferred link-preparation answer, the AI bundle sized by the payload
// limits, a failing step (the AO one too) keeping what came before it, and teardown giving back everything, under every failed
// allocation too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "braid/ai/tBraidQTM3AISubsystem.h"
#include "braid/ao/tBraidMultiAO_DACPrimitive.h"
#include "braid/client/braidClasses.h"
#include "braid/device/tBraidTesselCalSubsystem.h"
#include "braid/device/tBraidTesselDevice.h"
#include "braid/input/tBraidPLLPostFlushStrategy.h"
#include "braid/digital/tBraidQTM3DIOSubsystem.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simCalibrationDevices.h"
#include "braiddevice/simDigitalClasses.h"
#include "braiddevice/simImmediateTap.h"
#include "braiddevice/simInputTiming.h"
#include "braiddevice/simOutputClasses.h"
#include "braidtransport/simulatedEventDispatcher.h"
#include "braidtransport/transport.h"
#include "caps/tCapsList.h"
#include "primitives/device/tCalSubsystem.h"
#include "eepromImageBuilder.h"
#include "harness/clock.h"
#include "harness/faults.h"
#include "hob/deviceTree.h"
#include "kernel/registry.h"
#include "qtm3runtime/pllFactory.h"
#include "support/statusCodes.h"
#include "testkit/sweep.h"
#include "usb/usbDevice.h"

namespace {

using nVQQTM3R100::tPLLPrimitiveFactory;

constexpr uint32_t kNode = 21;
// Handed to the device as the firmware version it expects. The update cases compare it with
// 0x1801C005, which is lower and counts as older.
constexpr uint32_t kExpectedVersion = 0x1901C005;
constexpr uint32_t kJasper = 0x600A;  // PLL, post-flush, correlated DIO, analog trigger
constexpr uint32_t kStudent = 0x6001;
const tGUID kGuid{{0x0BADF00D, 1, 2, 3}};
constexpr uint32_t kSimulatedProduct = 0x2073696D;
// The calibration the sample images are made for.
constexpr tCalibrationBlock kCalibration = {{8, 98, 46}, nTemperatureSensorKind::kAD7814};
constexpr const char* kParametersKey =
    "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\vqtesslk\\Parameters";

// The remote sample image for the product's store.
std::vector<uint8_t> sampleImage(uint32_t productId) {
  // The lookup's status stays local: a product without a record, or without an EEPROM entry, just
  // keeps the layout's default store size.
  tStatus2 status;
  const tProductCapsRecord* record = tCapsList::findByProductId(productId, tStatusRef::of(status));
  nSim::nSampleImages::tRemoteLayout layout;
  if (record != nullptr && record->eeprom != nullptr) layout.storeSize = record->eeprom->size;
  layout.student = record != nullptr && record->studentBlock != nullptr;
  // Keeps the ten bytes starting at w inside the store, moving w down to a multiple of four if
  // they do not fit. A store of 1024 would give 1014 rounded down to 1012, ending at 1022. The sum
  // is taken in 64 bits so that it cannot wrap.
  if (uint64_t{layout.w} + 10 > layout.storeSize) layout.w = (layout.storeSize - 10) & ~3u;
  return nSim::nSampleImages::remoteImage(layout).bytes();
}

// A USB board of a product from the capability list, over the simulated
// board with the classes the device's primitives reach, and the driver's
// transport and pool.
struct tRig {
  // For a simulated board productId is ignored, and the image is made for kSimulatedProduct
  // instead. The rig only prepares the surroundings; no device exists until bringUp, so a test can
  // change the board or the context in between.
  explicit tRig(uint32_t productId, bool simulated = false)
      : store(board, sampleImage(simulated ? kSimulatedProduct : productId)) {
    if (simulated) {
      tree.addSimulatedBoard(kNode);
    } else {
      tree.addUsbBoard(kNode, productId);
    }
    board.setSerialNumber("0150A2F3");
    board.addInputFIFOObjects({3});
    usb = std::make_unique<nPlatformHarness::tUSBDeviceStandIn>(tree, kNode, board);
    tStatus2 setup;
    transport = nVQBXL100::tBraidTransport::create(board, {}, setup);
    pool = nVQBXL100::tBTIDPoolFactory::create(setup);
    // Ids 0 and 1 are left out because the device uses them as fixed ids for the frame sizes and
    // the link preparation. Pool ids therefore cannot collide with those calls.
    const uint8_t ids[] = {2, 3, 4, 5, 6, 7};
    pool->initialize(ids, 6, kErrBraidNoTransferId, setup);
    EXPECT_EQ(setup.getCode(), 0);
    context.nodeId = kNode;
    context.simulated = simulated ? 1 : 0;
    context.calibration = &kCalibration;
  }
  // The order matters: the device was given the transport and the pool, so it goes first. A test
  // may have left the pool refusing ids, and that is lifted before the pool is destroyed.
  ~tRig() {
    device.reset();
    nVQBXL100::tBTIDPoolFactory::setNoFreeId(pool, false);
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
    nVQBXL100::tBraidTransport::destroy(transport);
  }
  tRig(const tRig&) = delete;
  tRig& operator=(const tRig&) = delete;

  // Construction and initialize share one status, so an error found by the constructor is already
  // set when initialize starts. Tests read the outcome from status and from what the device holds
  // afterwards.
  void bringUp() {
    const uint32_t version = kExpectedVersion;
    device.reset(new tBraidTesselDevice(kNode, kGuid, transport, transport, pool, &version, &context, status));
    if (!device) {
      // Only an allocation the test made fail may keep the device from being made.
      EXPECT_TRUE(nPlatformHarness::tAllocationFaults::fired());
      return;
    }
    device->initialize(status);
  }
  // "class.method@object" of every request, in order.
  std::vector<std::string> calls() const {
    // Byte 3 of a request is the method, bytes 4 and 5 the class and bytes 6 and 7 the object,
    // both high byte first. Bytes 05 06 give class 1286, so method 8 on object 0 reads "1286.8@0".
    std::vector<std::string> out;
    for (const nSim::tSimExchange& e : board.exchanges()) {
      const std::vector<uint8_t>& r = e.request;
      // Requests too short for these fields are left out, so an index into this list matches the
      // same index in exchanges() only while no short request comes before it.
      if (r.size() < 8) continue;
      out.push_back(std::to_string(r[4] << 8 | r[5]) + "." + std::to_string(r[3]) + "@" +
                    std::to_string(r[6] << 8 | r[7]));
    }
    return out;
  }
  size_t count(const std::string& call) const {
    size_t n = 0;
    for (const std::string& c : calls()) n += c == call;
    return n;
  }
  // Gives the file and line recorded with the status for failure messages, or an empty string when
  // the status carries no implementation object.
  std::string where() const {
    const iStatus2Implementation* impl = status.getImplementation();
    return impl == nullptr ? std::string() : std::string(impl->getFile()) + ":" + std::to_string(impl->getLine());
  }

  // Declaration order is a rule here: the simulated classes and the store take board by reference,
  // and usb takes tree and board, so both must be built first and destroyed last. The destructor
  // still resets device by hand, since the transport and pool are released in its body, before any
  // member is destroyed.
  nPlatformHarness::tDeviceTreeStandIn tree;
  nSim::tSimBraidBoard board;
  nSim::tSimDigitalDevice digital{board};
  nSim::tSimInputTimingDevice inputTiming{board, {2, 3}};
  nSim::tSimImmediateTap tap{board};
  nSim::tSimFlashDataStore store;
  nSim::tSimCalibrationRecorder recorder{board};
  std::unique_ptr<nPlatformHarness::tUSBDeviceStandIn> usb;
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
  tTesselDeviceContext context;
  tStatus2 status;
  tModulePtr<tBraidTesselDevice> device;
};

// What the device holds, by name, in bring-up order.
std::string builtOf(const tBraidTesselDevice& d) {
  // Because the names follow bring-up order, a bring-up that stops early gives a prefix of the
  // full list. A failure in the AO step, for example, leaves "calibration PLL post-flush AI".
  const std::pair<const char*, bool> parts[] = {
      {"calibration", d.calibrationSubsystem() != nullptr}, {"PLL", d.pll() != nullptr},
      {"post-flush", d.postFlushStrategy() != nullptr},     {"AI", d.aiSubsystem() != nullptr},
      {"AO", d.aoPrimitive() != nullptr},                   {"DIO", d.dioSubsystem() != nullptr},
      {"CDIO", d.cdioSubsystem() != nullptr},               {"changes", d.changeDetection() != nullptr},
      {"trigger", d.analogTrigger() != nullptr},
  };
  std::string out;
  for (const auto& [name, held] : parts)
    if (held) out += (out.empty() ? "" : " ") + std::string(name);
  return out;
}

// Compares the live allocation counts before and after each test. A rig has to be a local of the
// test body, so that it is gone by the time TearDown takes the second count; one kept in the
// fixture would be reported as a leak.
class BraidBoardDevice : public testing::Test {
 protected:
  void SetUp() override { _before = nPlatformHarness::tAllocationFaults::liveCounts(); }
  void TearDown() override {
    EXPECT_EQ(nTestSupport::liveCountChanges(_before, nPlatformHarness::tAllocationFaults::liveCounts()), "");
    EXPECT_EQ(tPLLPrimitiveFactory::live(), 0u);
  }
  nPlatformHarness::tRegistryScope registry;

 private:
  std::map<uint32_t, int64_t> _before;
};

TEST_F(BraidBoardDevice, AUsbBoardPreparesItsLinkAndBuildsWhatItsRecordAsks) {
  tRig rig(kJasper);
  rig.bringUp();
  ASSERT_EQ(rig.status.getCode(), 0) << rig.where() << " last step " << rig.device->lastStep();
  const std::vector<std::string> calls = rig.calls();
  // An assertion, because the lines below take the first four calls by iterator and index into the
  // exchanges, which would run past the end of a shorter list.
  ASSERT_GE(calls.size(), 5u);
  // The version query, the link preparation on object 0, both frame sizes
  // on object 1; the calibration store is read before the verification.
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"0.0@0", "766.15@0", "766.13@1", "766.13@1"}));
  const auto verification = std::find(calls.begin(), calls.end(), "1286.8@0");
  ASSERT_NE(verification, calls.end());
  // The search starts at the verification, so 1287.8 calls before it are accepted and one after it
  // fails the test.
  EXPECT_EQ(std::find(verification, calls.end(), "1287.8@0"), calls.end());
  EXPECT_EQ(rig.count("1286.8@0"), 1u);
  // The two fixed-id calls: id 1 for the link preparation, id 0 for the sizes.
  const std::vector<nSim::tSimExchange> exchanges = rig.board.exchanges();
  EXPECT_EQ(exchanges[1].request[0], 1);
  EXPECT_EQ(exchanges[2].request[0], 0);
  // The OUT endpoint 0x03 is asked before the IN endpoint 0x81, whose top bit marks the direction.
  // The size cases further down depend on this order.
  EXPECT_EQ(rig.board.control().frameSizeQueries, (std::vector<uint8_t>{0x03, 0x81}));
  EXPECT_EQ(rig.board.control().autoUpdatesBegun, 0u);  // the device runs the expected version
  // Both frames are 512 bytes here. A request loses 12 bytes to overhead and a reply 19, which
  // leaves 500 and 493.
  EXPECT_EQ(rig.device->maxRequestPayload(), 500);
  EXPECT_EQ(rig.device->maxReplyPayload(), 493);
  EXPECT_FALSE(rig.device->ownsEventDispatcher());
  EXPECT_EQ(builtOf(*rig.device), "calibration PLL post-flush AI AO DIO CDIO changes trigger");
  // The AO slot holds the remote bundle, and what the driver's pools read
  // through the slot reaches the remote channels and timing.
  nVQTESSP100::iMultiAO_DACPrimitive* ao = rig.device->aoPrimitive();
  ASSERT_NE(ao, nullptr);
  EXPECT_EQ(ao->channelCount(), rig.device->productRecord()->aoCaps->channelCount);
  tStatus2 read;
  for (uint32_t c = 0; c < ao->channelCount(); ++c) {
    auto* dac = objectCast<nVQTESSP100::tBraidQTM3AO_DACPrimitive>(ao->getDAC(c, read));
    ASSERT_NE(dac, nullptr) << c;
    EXPECT_EQ(dac->getChannel(), c);
  }
  EXPECT_NE(objectCast<nVQTESSP100::tBraidQTM3OutputTimingControllerPrimitive>(ao->getTimingController()), nullptr);
  EXPECT_NE(ao->getHardwareEventNotifier(), nullptr);
  // One past the last valid channel, since the loop above stops at channelCount() - 1. It must be
  // refused with an error and not answered with some other channel.
  ao->getDAC(ao->channelCount(), read);
  EXPECT_EQ(read.getCode(), kErrNotAllowed);
  auto* pll = tPLLPrimitiveFactory::boardPLL(rig.device->pll());
  ASSERT_NE(pll, nullptr);
  EXPECT_TRUE(pll->isBraid());
  EXPECT_EQ(pll->postFlushStrategy(),
            static_cast<nVQQTM3R100::iPLLPostFlushStrategy*>(rig.device->postFlushStrategy()));
  // The serial number is on the node.
  int32_t code = 0;
  EXPECT_EQ(rig.tree.findNode(kNode)->getU32Property(kDevicePropertySerialNumber, code), 0x0150A2F3u);
}

TEST_F(BraidBoardDevice, ASimulatedBoardAsksOnlyThePayloadSizesAndMakesItsOwnEventDispatcher) {
  tRig rig(0, true);
  rig.bringUp();
  ASSERT_EQ(rig.status.getCode(), 0) << rig.where() << " last step " << rig.device->lastStep();
  EXPECT_EQ(rig.count("0.0@0"), 0u);
  EXPECT_EQ(rig.count("766.9@0"), 0u);
  EXPECT_EQ(rig.count("766.15@0"), 0u);
  EXPECT_EQ(rig.count("766.13@1"), 2u);
  EXPECT_EQ(rig.count("1286.8@0"), 1u);
  // On a USB board the serial number is fetched by a control transfer, so an empty control log
  // shows that this step was skipped.
  EXPECT_TRUE(rig.board.controlExchanges().empty());  // no serial-number string asked for
  EXPECT_EQ(rig.device->maxRequestPayload(), 500);
  EXPECT_EQ(rig.device->maxReplyPayload(), 493);
  ASSERT_TRUE(rig.device->ownsEventDispatcher());
  nVQBXL100::iEventDispatcher* own = rig.device->eventDispatcher();
  EXPECT_NE(own, static_cast<nVQBXL100::iEventDispatcher*>(rig.transport));
  EXPECT_EQ(nVQBXL100::tEventDispatcherFactory::simulated(own)->nodeId(), kNode);
  // What the primitives were handed is the device's own dispatcher.
  auto* pll = tPLLPrimitiveFactory::boardPLL(rig.device->pll());
  ASSERT_NE(pll, nullptr);
  // Comparing with own matters because the rig passed its transport to the device: a primitive
  // still holding the transport would fail here although the device has its own dispatcher.
  EXPECT_EQ(pll->braidParameters().eventDispatcher, own);
  EXPECT_EQ(pll->braidParameters().simulated, 1u);
}

struct tLinkCase {
  const char* name;
  uint32_t disableAutoUpdate;
  uint32_t boardVersion;
  size_t versionQueries;
  uint32_t updatesBegun;
};

TEST_F(BraidBoardDevice, TheUpdateCheckFollowsDisableAutoUpdateAndTheDevicesVersion) {
  // With updates disabled even the version query is dropped, so the count is 0 and not 1. With
  // them allowed, the query goes out once, and only the older answer begins an update.
  const tLinkCase cases[] = {
      {"older firmware, updates allowed", 0, 0x1801C005, 1, 1},
      {"older firmware, updates disabled", 1, 0x1801C005, 0, 0},
      {"the expected firmware", 0, kExpectedVersion, 1, 0},
  };
  for (const tLinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    nPlatformHarness::tRegistry::setDword(kParametersKey, "DisableAutoUpdate", c.disableAutoUpdate);
    tRig rig(kJasper);
    rig.board.global().current = c.boardVersion;
    rig.board.global().oldestCompatible = c.boardVersion;
    rig.bringUp();
    EXPECT_EQ(rig.status.getCode(), 0) << rig.where();
    EXPECT_EQ(rig.count("0.0@0"), c.versionQueries);
    EXPECT_EQ(rig.board.control().autoUpdatesBegun, c.updatesBegun);
  }
}

struct tSizeCase {
  const char* name;
  uint16_t out;
  uint16_t in;
  int32_t code;
  uint16_t request;
  uint16_t reply;
};

TEST_F(BraidBoardDevice, PayloadSizesComeFromTheFrameSizesAndTooSmallOnesAreRefused) {
  // The overhead is 12 bytes for OUT and 19 for IN, and at least 4 must remain. So 16 and 23 just
  // pass with 4 each, while 15 and 22 leave 3 and are refused. The values 11 and 18 are below the
  // overhead itself, where an unsigned subtraction would wrap to a huge size. OUT is settled
  // first, so a bad IN frame leaves the request size at 500.
  const tSizeCase cases[] = {
      {"full-speed frames", 512, 512, 0, 500, 493},
      {"the least that carries a call", 16, 23, 0, 4, 4},
      {"OUT frame smaller than its overhead", 11, 512, kErrValueTooLarge, 0, 0},
      {"OUT frame with too little room", 15, 512, kErrValueTooLarge, 0, 0},
      {"IN frame smaller than its overhead", 512, 18, kErrValueTooLarge, 500, 0},
      {"IN frame with too little room", 512, 22, kErrValueTooLarge, 500, 0},
  };
  for (const tSizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig(kJasper);
    rig.board.control().endpointFrameSizes = {{0x03, c.out}, {0x81, c.in}};
    rig.bringUp();
    EXPECT_EQ(rig.status.getCode(), c.code) << rig.where();
    EXPECT_EQ(rig.device->maxRequestPayload(), c.request);
    EXPECT_EQ(rig.device->maxReplyPayload(), c.reply);
    if (c.code != 0) {
      // A refused size ends the bring-up before the calibration subsystem is made and before the
      // verification is sent.
      EXPECT_EQ(rig.device->calibrationSubsystem(), nullptr);
      EXPECT_EQ(rig.count("1286.8@0"), 0u);
    }
  }
}

struct tVerificationCase {
  const char* name;
  uint32_t product;
  uint32_t pending;
  int32_t code;
  uint32_t requests;
};

TEST_F(BraidBoardDevice, HardwareVerificationWaitsOnlyForTheStudentDevice) {
  nPlatformHarness::tVirtualClockScope virtualClock;
  // The pending count is how many requests are answered "not ready". The student device asks again
  // until it is ready, so 3 pending answers make 4 requests. The other product sends one request
  // and carries on without an error, even with 5 pending.
  const tVerificationCase cases[] = {
      {"ready at once", kJasper, 0, 0, 1},
      {"not ready, not the student device", kJasper, 5, 0, 1},
      {"student device ready after three tries", kStudent, 3, 0, 4},
  };
  for (const tVerificationCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig(c.product);
    rig.board.verification().pending = c.pending;
    rig.bringUp();
    EXPECT_EQ(rig.status.getCode(), c.code) << rig.where() << " last step " << rig.device->lastStep();
    EXPECT_EQ(rig.board.verification().requests, c.requests);
    EXPECT_NE(rig.device->dioSubsystem(), nullptr);
  }
}

TEST_F(BraidBoardDevice, TheStudentDeviceThatNeverBecomesReadyTimesOutAfterTenSeconds) {
  nPlatformHarness::tVirtualClockScope virtualClock;
  tRig rig(kStudent);
  // Far more "not ready" answers than the wait can use up, so only the time limit can end it.
  rig.board.verification().pending = 100000;
  const uint64_t start = nPlatformHarness::tClock::nowNanoseconds();
  rig.bringUp();
  EXPECT_EQ(rig.status.getCode(), kErrTimeout);
  EXPECT_STREQ(rig.device->lastStep(), "hardware verification");
  const uint32_t requests = rig.board.verification().requests;
  // About 200 requests in ten seconds means one roughly every 50 ms. The range leaves room for a
  // few more or less at either end, while the elapsed time below must reach the full ten seconds.
  EXPECT_GE(requests, 195u);
  EXPECT_LE(requests, 205u);
  EXPECT_GE(nPlatformHarness::tClock::nowNanoseconds() - start, 10'000'000'000ull);
  EXPECT_EQ(rig.device->dioSubsystem(), nullptr);
}

TEST_F(BraidBoardDevice, VerificationWithoutAFreeTransferIdIsAnErrorAndSendsNothing) {
  tRig rig(kJasper);
  rig.context.calibration = nullptr;  // the store would need an id first
  // Set after the rig has filled the pool. The link preparation and the frame sizes use fixed ids
  // and still go through, so the verification is the step that fails for want of an id.
  nVQBXL100::tBTIDPoolFactory::setNoFreeId(rig.pool, true);
  rig.bringUp();
  EXPECT_EQ(rig.status.getCode(), kErrBraidNoTransferId);
  EXPECT_STREQ(rig.device->lastStep(), "hardware verification");
  EXPECT_EQ(rig.count("1286.8@0"), 0u);
}

TEST_F(BraidBoardDevice, ARefusedLinkPreparationIsReportedOnlyAfterEverythingWasBuilt) {
  tRig rig(kJasper);
  // The refusal does not stop the bring-up. It is held back and put into the status in the last
  // step, which is why the full list of parts is expected along with an error.
  rig.board.control().linkPreparationStatus = -225111;
  rig.bringUp();
  EXPECT_EQ(rig.status.getCode(), -225111);
  EXPECT_STREQ(rig.device->lastStep(), "deferred status");
  EXPECT_EQ(builtOf(*rig.device), "calibration PLL post-flush AI AO DIO CDIO changes trigger");

  // A later failure wins, and the refusal is dropped.
  tRig failing(kJasper);
  failing.board.control().linkPreparationStatus = -225111;
  failing.board.verification().pending = 0;
  // This refuses class 1286, the hardware verification, which runs after the link preparation. Its
  // code -225112 has to be reported in place of the held -225111.
  failing.board.script(nSim::tSimScript::boardStatus(1286, -225112));
  failing.bringUp();
  EXPECT_EQ(failing.status.getCode(), -225112);
}

TEST_F(BraidBoardDevice, AFailingStepKeepsWhatCameBeforeItForTheTeardown) {
  tRig rig(kJasper);
  rig.board.script(nSim::tSimScript::boardStatus(nSim::kSimWatchdogClass, -225113).repeat(0));
  rig.bringUp();
  EXPECT_EQ(rig.status.getCode(), -225113);
  EXPECT_STREQ(rig.device->lastStep(), "digital I/O");
  // The digital part and those after it, CDIO, changes and trigger, are missing, while the five
  // made earlier stay with the device until it is destroyed.
  EXPECT_EQ(builtOf(*rig.device), "calibration PLL post-flush AI AO");
  // The fixture's check: the teardown gives back everything.
}

TEST_F(BraidBoardDevice, AFailingAOStepKeepsTheEarlierObjectsAndTheTeardownFreesThem) {
  tRig rig(kJasper);
  rig.board.script(nSim::tSimScript::boardStatus(nSim::kSimOutputTimingClass, -225114).repeat(0));
  rig.bringUp();
  EXPECT_EQ(rig.status.getCode(), -225114);
  EXPECT_STREQ(rig.device->lastStep(), "AO");
  // AO is absent from the list although its step had begun: the slot stays empty when the bundle
  // cannot be completed. The AI bundle from the step before must still be whole.
  EXPECT_EQ(builtOf(*rig.device), "calibration PLL post-flush AI");
  ASSERT_NE(rig.device->aiSubsystem(), nullptr);
  EXPECT_TRUE(rig.device->aiSubsystem()->isComplete());
  // The fixture's check: the teardown gives back everything.
}

struct tAISizeCase {
  const char* name;
  uint16_t out;
  uint16_t in;
  uint32_t frontEndPayload;
  uint16_t immediateReply;
};

TEST_F(BraidBoardDevice, TheAIBundleTakesThePayloadLimitsTheDeviceAnswered) {
  // The front end is sized by the request limit and the immediate transfer by the reply limit. The
  // uneven case, 64 - 12 = 52 and 300 - 19 = 281, gives two clearly different numbers, so a swap
  // of the limits would show; the smallest frames give 4 for both and could not reveal it.
  const tAISizeCase cases[] = {
      {"full-speed frames", 512, 512, 500, 493},
      {"the least that carries a call", 16, 23, 4, 4},
      {"uneven frames", 64, 300, 52, 281},
  };
  for (const tAISizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig(kJasper);
    rig.board.control().endpointFrameSizes = {{0x03, c.out}, {0x81, c.in}};
    rig.bringUp();
    ASSERT_EQ(rig.status.getCode(), 0) << rig.where() << " last step " << rig.device->lastStep();
    nVQTESSP100::tBraidQTM3AISubsystem* ai = rig.device->aiSubsystem();
    ASSERT_NE(ai, nullptr);
    EXPECT_TRUE(ai->isComplete());
    auto* frontEnd =
        objectCast<nVQTESSP100::tBraidQTM3AINonScanningFrontEndPrimitive>(static_cast<tObject*>(ai->frontEnd()));
    ASSERT_NE(frontEnd, nullptr);
    EXPECT_EQ(frontEnd->maxPayload(), c.frontEndPayload);
    EXPECT_EQ(ai->immediateTransfer()->maxReplySize(), c.immediateReply);
  }
}

TEST_F(BraidBoardDevice, MissingHandlesAndOtherBusesAreRefused) {
  tRig rig(kJasper);
  const uint32_t version = kExpectedVersion;
  tStatus2 status;
  // The fourth argument is null, and the constructor reports this through the status while still
  // leaving an object behind. The pointer is declared after rig, so the device is destroyed before
  // the transport and pool it was given.
  tModulePtr<tBraidTesselDevice> device(
      new tBraidTesselDevice(kNode, kGuid, rig.transport, nullptr, rig.pool, &version, &rig.context, status));
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  // Called with the error still set: initialize must then send nothing, which the empty call list
  // confirms.
  device->initialize(status);
  EXPECT_TRUE(rig.calls().empty());
  EXPECT_TRUE(device->isSupportedBusKind(kBusKindUSB));
  EXPECT_FALSE(device->isSupportedBusKind(kBusKindPCIe));
}

TEST_F(BraidBoardDevice, BringUpAndTeardownSurviveEveryFailedAllocation) {
  for (bool simulated : {false, true}) {
    SCOPED_TRACE(simulated ? "simulated board" : "USB board");
    // The rig is built outside the sweep, so its own allocations are not among those made to fail.
    // All runs reuse it, which means each run has to leave it as it was found.
    tRig rig(kJasper, simulated);
    uint64_t runs = nTestSupport::sweepAllocationFailures(
        [&](const nTestSupport::tSweepRun&) {
          rig.status.clear();
          rig.bringUp();
          // Only a run in which no allocation failed must succeed. In the others any status is
          // accepted, and what counts is that the bring-up and the teardown get through.
          if (!nPlatformHarness::tAllocationFaults::fired()) {
            EXPECT_EQ(rig.status.getCode(), 0) << rig.where();
            // Every step ran, the AI and AO bundles among them.
            EXPECT_NE(rig.device->aiSubsystem(), nullptr);
            EXPECT_NE(rig.device->aoPrimitive(), nullptr);
          }
          // Device and status are both emptied within the run, so a partly built device or an old
          // error does not carry over into the next one. The PLL count then has to be back at zero
          // after every run, not just at the end of the test.
          rig.device.reset();
          rig.status.clear();
          EXPECT_EQ(tPLLPrimitiveFactory::live(), 0u);
        },
        nTestSupport::tSweepOptions{});
    // Guards against a sweep that ends almost at once, for instance because the bring-up stopped
    // early, and would then pass without having tried much.
    EXPECT_GT(runs, 20u);
  }
}

}  // namespace
