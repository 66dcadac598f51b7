// The USB board driver over a simulated board, real USB or simulated
// node: the bus checks of initialize, which stream manager the node gets,
// the pool of six transfer ids, the power-suspend answer, the held
// hardware failure (what a reservation reports, a second hold, a drop that
// keeps the caller's error, a zero GUID, a stopped driver's destruction),
// the refused hardware creation, and an allocation sweep over initialize
// and destruction.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "braid/drivers/tBraidQuartzDriver.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "braiddevice/simBraidBoard.h"
#include "braidtransport/dispatcherFactory.h"
#include "braidtransport/simulatedEventDispatcher.h"
#include "caps/tCapsList.h"
#include "drivers/tDriverLoadFailureResourcePool.h"
#include "framework/identifiers.h"
#include "framework/parameterBlock.h"
#include "framework/runtime.h"
#include "framework/tResourcePool.h"
#include "harness/faults.h"
#include "hob/deviceTree.h"
#include "src/braid/transport/transportTestSupport.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "testkit/boardReservation.h"
#include "testkit/moduleClasses.h"
#include "testkit/productRecords.h"
#include "testkit/sweep.h"
#include "usb/usbDevice.h"

namespace {

using nVQTESSL100::tBraidQuartzDriver;
using nVQTESSL100::tBraidTesselDriver;

constexpr uint32_t kNode = 7;
constexpr tGUID kGuid{{0x11111111, 0x22222222, 0x33333333, 0x44444444}};
constexpr int32_t kHeld = -50401;

enum class tNodeKind { kSimulated, kUsb, kBridge };

const tProductCapsRecord* firstOfBus(uint32_t kind) { return nTestSupport::firstRecordOfBus(kind); }

class tNoServices final : public iRuntimeFacade {
 public:
  tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
};

// A device tree with one board node of the kind over a simulated board
// (the USB device object of a USB node, the attachment of a simulated
// one), and the framework's resource pool.
struct tWorld {
  explicit tWorld(tNodeKind kind = tNodeKind::kSimulated, const tGUID& guid = kGuid) {
    nPlatformHarness::setFrameworkResourcePool(&pool);
    nPlatformHarness::tDeviceTreeStandIn::tNode* node = nullptr;
    switch (kind) {
      case tNodeKind::kSimulated:
        node = &tree.addSimulatedBoard(kNode);
        simulated = std::make_unique<nPlatformHarness::tSimulatedBoardStandIn>(kNode, board);
        break;
      case tNodeKind::kUsb:
        node = &tree.addUsbBoard(kNode, firstOfBus(kBusKindUSB)->productId);
        usb = std::make_unique<nPlatformHarness::tUSBDeviceStandIn>(tree, kNode, board);
        break;
      case tNodeKind::kBridge:
        node = &tree.addBridgeBoard(kNode, firstOfBus(kBusKindPCIe)->productId >> 16);
        break;
    }
    uint8_t bytes[16];
    std::memcpy(bytes, &guid, sizeof bytes);
    node->setIdentifier(bytes);
  }
  ~tWorld() { nPlatformHarness::setFrameworkResourcePool(nullptr); }

  // What a task's reservation of any resource of the board gets (0:
  // granted, and given back).
  int32_t reservationCode(const char* name = "AIScanningFrontEnd") {
    return nTestSupport::boardReservationCode(pool, &owner, kGuid, name);
  }

  nPlatformHarness::tDeviceTreeStandIn tree;
  nSim::tSimBraidBoard board;
  std::unique_ptr<nPlatformHarness::tSimulatedBoardStandIn> simulated;
  std::unique_ptr<nPlatformHarness::tUSBDeviceStandIn> usb;
  tResourcePool pool;
  tNoServices owner;
};

// A driver initialized on a world of its own (the driver goes first).
struct tLinked {
  explicit tLinked(tNodeKind kind = tNodeKind::kSimulated) : world(kind) { driver.initialize(kGuid, kNode, status); }
  tWorld world;
  tBraidTesselDriver driver;
  tStatus2 status;
};

// Every allocation of the test is given back by its end.
class tBraidDriver : public nTransportTest::tTransportFixture {};

TEST_F(tBraidDriver, InitializeChecksTheBusAndOpensTheLinkTheNodeCallsFor) {
  struct tCase {
    const char* name;
    tNodeKind kind;
    int32_t code;
    std::vector<std::string> streams;  // what the USB device object opened
  };
  const tCase cases[] = {
      {"a simulated node gets the simulated manager, no streams", tNodeKind::kSimulated, 0, {}},
      {"a USB node gets its streams",
       tNodeKind::kUsb,
       0,
       {"open control 0", "open bulk in 0x81", "open bulk out 0x03", "open interrupt in 0x82"}},
      {"a bridge board is no USB board", tNodeKind::kBridge, -50150, {}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tWorld world(c.kind);
    tBraidTesselDriver driver;
    tStatus2 status;
    driver.initialize(kGuid, kNode, status);
    EXPECT_EQ(status.getCode(), c.code);
    const nVQTESSL100::tBraidBoardLink link = driver.link();
    EXPECT_EQ(link.dispatcher != nullptr, c.code == 0);
    EXPECT_EQ(link.endpoints != nullptr, c.code == 0);
    if (world.usb) {
      EXPECT_EQ(world.usb->streamLog(), c.streams);
    }
    if (c.code != 0) continue;
    EXPECT_EQ(&nVQBXL100::tMessageDispatcherFactory::transport(link.dispatcher)->peer(), &world.board);
    if (c.kind == tNodeKind::kSimulated) {
      // The simulated manager's event dispatcher is the board's own, and it
      // opens no pipe.
      EXPECT_EQ(nVQBXL100::tEventDispatcherFactory::simulated(link.events)->nodeId(), kNode);
      tStatus2 pipe;
      const_cast<nVQYAWQT100::iStreamAndLockFactory*>(driver.streamManager())->openStream({2, 0x81}, pipe);
      EXPECT_EQ(pipe.getCode(), -50256);
    } else {
      EXPECT_EQ(link.events, &nVQBXL100::tMessageDispatcherFactory::transport(link.dispatcher)->eventDispatcher());
    }
    // The product's default endpoints, or the ones the device described.
    EXPECT_NE(link.endpoints->records().size(), 0u);
  }
}

TEST_F(tBraidDriver, ASimulatedNodeWithoutItsBoardFailsWholeAndLeavesNoLink) {
  tWorld world;
  world.simulated.reset();
  tBraidTesselDriver driver;
  tStatus2 status;
  driver.initialize(kGuid, kNode, status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(driver.link().dispatcher, nullptr);
  EXPECT_EQ(driver.link().pool, nullptr);
  EXPECT_EQ(driver.streamManager(), nullptr);
}

TEST_F(tBraidDriver, SixTransferIdsThenTheCodeOfNone) {
  tLinked linked;
  ASSERT_EQ(linked.status.getCode(), 0);
  nVQBXL100::iBTIDPool* pool = linked.driver.link().pool;
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->freeCount(), 6u);
  std::vector<nVQBXL100::iBTIDReserver*> reservers;
  std::vector<uint32_t> ids;
  for (int i = 0; i < 7; ++i) {
    tStatus2 own;
    reservers.push_back(nVQBXL100::tBTIDReserverFactory::create(own));
    reservers.back()->attach(pool, own);
    if (reservers.back()->reserve(0, own) != 0) ids.push_back(reservers.back()->currentBTID(own) & 0xFF);
    EXPECT_EQ(own.getCode(), i < 6 ? 0 : -88710) << "reservation " << i + 1;
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  for (nVQBXL100::iBTIDReserver* r : reservers) {
    tStatus2 own;
    r->release(own);
    nVQBXL100::tBTIDReserverFactory::destroy(r);
  }
}

struct tThing {};

TEST_F(tBraidDriver, PowerSuspendOnlyWhileNothingOfTheBoardIsReserved) {
  tWorld world;
  auto driver = std::make_unique<tBraidTesselDriver>();
  tStatus2 status;
  driver->initialize(kGuid, kNode, status);
  ASSERT_EQ(status.getCode(), 0);
  const nVQHOB170::nDeviceEvents::tPowerSuspendRegistration& r = driver->powerSuspendRegistration();
  EXPECT_EQ(r.size, 36u);
  EXPECT_EQ(r.version, 1u);
  EXPECT_EQ(r.reserved, 0u);
  EXPECT_EQ(r.nodeValue, kNode);
  EXPECT_EQ(r.observer, driver.get());
  EXPECT_EQ(world.tree.powerSuspendRegistrations(), 1u);

  tThing thing;
  nVQTESSL100::tPrimitiveLeafPool<tThing> leaf(&thing);
  leaf.countReservationsIn(&driver->reservationCount());
  const int32_t passedAlong = -50401;
  EXPECT_TRUE(world.tree.askPowerSuspend(4, 0, nullptr)) << "nothing reserved";
  ASSERT_NE(leaf.reserveResource(nullptr, &world.owner, status), nullptr);
  EXPECT_FALSE(world.tree.askPowerSuspend(4, 0, nullptr)) << "one reserved";
  EXPECT_FALSE(world.tree.askPowerSuspend(4, 0, &passedAlong)) << "a code passed along changes nothing";
  // A release that reports an error still gave the reservation back.
  tStatus2 failing;
  failing.setCode(-50004, "test", "braid_tessel_driver_test", __LINE__);
  leaf.releaseResource(nullptr, &world.owner, failing);
  EXPECT_TRUE(world.tree.askPowerSuspend(4, 0, &passedAlong)) << "given back after a failed release";

  driver.reset();
  EXPECT_EQ(world.tree.powerSuspendRegistrations(), 0u);
}

TEST_F(tBraidDriver, EveryReservationReportsTheHeldCode) {
  tLinked linked;
  // Nothing of the board is parked before.
  const int32_t before = linked.world.reservationCode();
  EXPECT_NE(before, 0);
  linked.driver.holdHardwareFailure(kHeld, linked.status);
  EXPECT_EQ(linked.status.getCode(), 0);
  // The flag is the last bring-up's (command 32): a record held without
  // one does not set it.
  EXPECT_EQ(linked.driver.hardwareFailed(), 0u);
  ASSERT_NE(linked.driver.hardwareFailurePool(), nullptr);
  for (const char* name : {"AIScanningFrontEnd", "AO_DAC", "BraidEndpointManager"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(linked.world.reservationCode(name), kHeld);
  }
  linked.driver.dropHardwareFailure(linked.status);
  EXPECT_EQ(linked.status.getCode(), 0);
  EXPECT_EQ(linked.driver.hardwareFailurePool(), nullptr);
  EXPECT_EQ(linked.world.reservationCode(), before);
  EXPECT_EQ(linked.world.pool.entryCount(), 0u);
}

// A recreate holds again: the second hold replaces the first, one entry.
TEST_F(tBraidDriver, HoldingAgainReplacesTheHeldFailure) {
  tLinked linked;
  linked.driver.holdHardwareFailure(-50401, linked.status);
  linked.driver.holdHardwareFailure(-50402, linked.status);
  EXPECT_EQ(linked.status.getCode(), 0);
  EXPECT_EQ(linked.world.pool.entryCount(), 1u);
  EXPECT_EQ(linked.world.reservationCode(), -50402);
}

// Dropping the held failure leaves an error the caller already held where
// it was.
TEST_F(tBraidDriver, DroppingKeepsTheCallersError) {
  tLinked linked;
  linked.driver.holdHardwareFailure(kHeld, linked.status);
  tStatus2 earlier;
  earlier.setCode(-50808, "test", "braid_tessel_driver_test", __LINE__);
  linked.driver.dropHardwareFailure(earlier);
  EXPECT_EQ(earlier.getCode(), -50808);
  EXPECT_EQ(linked.driver.hardwareFailurePool(), nullptr);
  EXPECT_EQ(linked.world.pool.entryCount(), 0u);
}

TEST_F(tBraidDriver, AZeroGUIDIsRefusedByTheDropAndTheRecordStillGoesWithTheDriver) {
  const tGUID zero{};
  tWorld world(tNodeKind::kSimulated, zero);
  {
    tBraidTesselDriver driver;
    tStatus2 status;
    driver.initialize(zero, kNode, status);
    ASSERT_EQ(status.getCode(), 0);
    driver.holdHardwareFailure(kHeld, status);
    tStatus2 drop;
    driver.dropHardwareFailure(drop);
    EXPECT_EQ(drop.getCode(), -50002);
    EXPECT_NE(driver.hardwareFailurePool(), nullptr);
  }
  EXPECT_EQ(world.pool.entryCount(), 0u);
}

// A stopped driver still takes its held failure out of the pool when it
// goes, and unregisters.
TEST_F(tBraidDriver, AStoppedDriverGoesWithoutALeftoverRecord) {
  tWorld world;
  {
    tBraidTesselDriver driver;
    tStatus2 status;
    driver.initialize(kGuid, kNode, status);
    driver.stop(status);
    ASSERT_TRUE(driver.isStopped());
    driver.holdHardwareFailure(kHeld, status);
    EXPECT_EQ(world.reservationCode(), kHeld);
  }
  EXPECT_EQ(world.pool.entryCount(), 0u);
  EXPECT_EQ(world.tree.powerSuspendRegistrations(), 0u);
}

// A board whose device does not come up (this world's simulated board
// lacks the classes the bring-up asks for) does not fail the load: the
// failure is held, every reservation reports it, and the link stays.
TEST_F(tBraidDriver, ALoadWhoseBringUpFailsHoldsTheFailure) {
  tLinked linked;
  tControlParameterBlock in;
  int32_t scratch = 0;
  ASSERT_TRUE(in.resize(4));
  in.setU32(1, scratch);
  linked.driver.control(8, &in, nullptr, linked.status);
  EXPECT_EQ(linked.status.getCode(), 0);
  EXPECT_EQ(linked.driver.hardwareFailed(), 1u);
  EXPECT_EQ(linked.world.reservationCode(), nSim::kSimUnknownClass);
  EXPECT_EQ(linked.driver.hardware().partCount(), 0u);
  EXPECT_NE(linked.driver.link().dispatcher, nullptr);
}

// Each USB board driver class by its registered name: the object is of
// that class (a cast to it and to what it stands on holds) and says so.
TEST_F(tBraidDriver, CreatedByItsRegisteredName) {
  struct tCase {
    const char* name;
    bool quartz;
  };
  for (const tCase& c : {tCase{tBraidTesselDriver::kRegisteredName, false},
                         tCase{tBraidQuartzDriver::kRegisteredName, true}}) {
    SCOPED_TRACE(c.name);
    nTestKit::tModuleClasses classes({c.name});
    int32_t code = 0;
    tClass* type = tClass::forName(c.name, code);
    ASSERT_NE(type, nullptr);
    tObject* object = type->newInstance(code);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(objectCast<tBraidTesselDriver>(object), nullptr);
    EXPECT_NE(objectCast<nVQWEG100::iDriver>(object), nullptr);
    EXPECT_EQ(objectCast<tBraidQuartzDriver>(object) != nullptr, c.quartz);
    EXPECT_EQ(object->getClass(code), type);
    type->deleteInstance(object, code);
    EXPECT_EQ(code, 0);
  }
}

// Every allocation of initialize failing in turn, on both kinds of node:
// a failed initialize leaves no link and no registration behind the
// destruction, and a good one a whole link.
TEST_F(tBraidDriver, EveryAllocationOfInitializeAndDestruction) {
  for (tNodeKind kind : {tNodeKind::kSimulated, tNodeKind::kUsb}) {
    SCOPED_TRACE(kind == tNodeKind::kSimulated ? "simulated node" : "USB node");
    tWorld world(kind);
    // One whole run first: what the world grows once (the resource pool's
    // list) is not the driver's.
    {
      tBraidTesselDriver driver;
      tStatus2 status;
      driver.initialize(kGuid, kNode, status);
      driver.holdHardwareFailure(kHeld, status);
      ASSERT_EQ(status.getCode(), 0);
    }
    nTestSupport::tSweepOptions options;
    options.snapshot = [&] {
      return std::to_string(world.tree.powerSuspendRegistrations()) + " registrations, " +
             std::to_string(world.pool.entryCount()) + " entries, " +
             std::to_string(world.usb ? world.usb->openStreams() : 0) + " streams";
    };
    nTestSupport::sweepAllocationFailures(
        [&](const nTestSupport::tSweepRun&) {
          tBraidTesselDriver driver;
          tStatus2 status;
          driver.initialize(kGuid, kNode, status);
          const nVQTESSL100::tBraidBoardLink link = driver.link();
          const bool whole = link.dispatcher != nullptr && link.events != nullptr && link.pool != nullptr &&
                             link.endpoints != nullptr;
          EXPECT_EQ(whole, !failed(status));
          if (failed(status)) {
            EXPECT_EQ(link.dispatcher, nullptr);
            EXPECT_EQ(link.pool, nullptr);
          }
          driver.holdHardwareFailure(kHeld, status);
        },
        options);
  }
}

}  // namespace
