// The register-backed routables of a bridge board over simulated block
// windows, judged by the access log: what each route write puts on the bus,
// what it refuses, and the trigger routable's two guards. Then the twelve
// routables as the driver builds them over a bus.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/packedFieldHandle.h"
#include "drivers/tBridgeRoutables.h"
#include "drivers/tBrdServicesRoutable.h"
#include "drivers/tCounterRoutable.h"
#include "drivers/tInTimerRoutable.h"
#include "drivers/tTriggersRoutable.h"
#include "hob/platformDevice.h"
#include "primitives/qtm3/dio/tQTM3WatchdogHardware.h"
#include "primitives/qtm3/dio/tQTM3WatchdogPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tDO.h"
#include "status/tStatus2Description.h"
#include "support/statusCodes.h"
#include "testkit/mapTestSupport.h"
#include "testkit/sweep.h"
#include "testkit/watchdogFakes.h"

namespace {

using namespace nVQTESSL100;
using nMapTest::rd;
using nMapTest::tLog;
using nMapTest::tSimulatedBus;
using nMapTest::wr;
using nTestStatus::fail;

constexpr tGUID kDevice{{0x00C0FFEE, 0x12345678, 0x9ABCDEF0, 7}};
constexpr uint32_t kNoParameter = nVQTESSP100::tQTM3WatchdogPrimitive::kNoTimerParameter;

// The handle of register `id`, field `field`.
constexpr uint32_t h(uint32_t id, uint32_t field) { return makeFieldHandle(id, field); }

std::string descriptionOf(const tStatus2& status) {
  const iStatus2Implementation* impl = status.getImplementation();
  return impl != nullptr && impl->getDescription() != nullptr ? impl->getDescription() : "";
}

std::string guidText(const tGUID& guid) {
  char text[64] = {};
  tGUIDReportable(guid).format(text, sizeof text);
  return text;
}

// Each block on a window of its own, with the read-back register its block
// has; the watchdog primitive over the board-services, DO and trigger maps.
struct tRig {
  tSimulatedBus servicesBus{0x80, 0x60};
  tSimulatedBus counterBus{0x40, 0x0C};
  tSimulatedBus aiBus{0x90, 0x04};
  tSimulatedBus triggersBus{0x108, 0xDC};
  tSimulatedBus doBus{0x88, 0x00};
  tStatus2 built;
  tBrdServices services{&servicesBus.bus, &built};
  tCounter counter{&counterBus.bus, &built};
  tAI ai{&aiBus.bus, &built};
  tTriggers triggers{&triggersBus.bus, &built};
  tDO outputs{&doBus.bus, &built};
  nVQTESSP100::tQTM3WatchdogHardware hardware{&services, &outputs, &triggers, 1, 3};
  nVQTESSP100::tQTM3WatchdogPrimitive watchdog{&hardware, built};
  tBrdServicesRoutable servicesRoutable{&services, &watchdog};
  tBrdServicesRoutable servicesWithoutWatchdog{&services, nullptr};
  tCounterRoutable counterRoutable{&counter};
  tInTimerRoutable inTimerRoutable{&ai.inTimer};
  tTriggersRoutable triggersRoutable{&triggers, kDevice};

  tRig() {
    EXPECT_EQ(built.getCode(), 0);
    takeAll();
  }
  void takeAll() {
    servicesBus.take();
    counterBus.take();
    aiBus.take();
    triggersBus.take();
    doBus.take();
  }
};

TEST(PackedFieldHandle, DecodesRegisterAndSevenBitField) {
  struct tCase {
    uint32_t handle;
    uint32_t registerIndex;
    uint32_t field;
  };
  const tCase cases[] = {
      {0x0800002Eu, 46, 1},         {0x2000002Eu, 46, 4},          {0x28000061u, 97, 5},
      {0x08000029u, 41, 1},         {0x00000029u, 41, 0},          {0xF9FFFFFFu, 0x1FFFFFF, 31},
      {0xFFFFFFFFu, 0x1FFFFFF, 127}, {0x04000000u, 0, 32},           {0x02000000u, 0, 64},
      {0xF8000000u, 0, 31},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.handle);
    const tPackedFieldHandle decoded = tPackedFieldHandle::decode(c.handle);
    EXPECT_EQ(decoded.registerIndex, c.registerIndex);
    EXPECT_EQ(decoded.fieldId, c.field);
    EXPECT_EQ(decoded.encode(), c.handle);
  }
  // Field 31 is bits 27..31 alone: bits 25 and 26 stay clear.
  EXPECT_EQ(h(0x1FFFFFF, 31), 0xF9FFFFFFu);
}

// Register 46 of board services: the watchdog hears of the line before the
// register is written, and a line above 7 stops the route before either.
TEST(BrdServicesRoutable, WatchdogLineAndSwitchHandles) {
  struct tCase {
    const char* name;
    bool withWatchdog;
    uint32_t handle;
    uint32_t value;
    int32_t code;
    std::vector<uint64_t> writes;  // at 0x6C
    uint32_t lineAfter;            // the watchdog's routed line (5 before)
  };
  const tCase cases[] = {
      {"line 3", true, 0x0800002E, 3, 0, {0x0003}, 3},
      {"line 8 refused", true, 0x0800002E, 8, kErrNotAllowed, {}, 5},
      {"switch names no line", true, 0x2000002E, 1, 0, {0x0100}, kNoParameter},
      {"no watchdog: line 3", false, 0x0800002E, 3, 0, {0x0003}, 5},
      {"no watchdog: 8 is too wide for the field", false, 0x0800002E, 8, kErrValueTooLarge, {}, 5},
      {"no watchdog: switch", false, 0x2000002E, 1, 0, {0x0100}, 5},
      {"reserved field 2", true, 0x1000002E, 1, kErrIndexOutOfRange, {}, 5},
      {"register 0x1FFFFFF field 31", true, h(0x1FFFFFF, 31), 1, kErrIndexOutOfRange, {}, 5},
      {"register 48", false, h(48, 1), 1, kErrIndexOutOfRange, {}, 5},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tStatus2 status;
    rig.watchdog.setTimerParameter(5, status);
    tBrdServicesRoutable& routable = c.withWatchdog ? rig.servicesRoutable : rig.servicesWithoutWatchdog;
    routable.writeField(c.handle, c.value, status);
    EXPECT_EQ(status.getCode(), c.code);
    tLog expected;
    for (uint64_t value : c.writes) expected.push_back(wr(0x6C, 2, value));
    EXPECT_EQ(rig.servicesBus.take(), expected);
    EXPECT_EQ(rig.watchdog.timerParameter(), c.lineAfter);
  }
}

// The same rule on every register-backed routable: a register beyond its
// table or a field it lacks is refused, a value too wide too, nothing is
// written. The input timer reports like the others.
TEST(MapRoutables, RefuseWhatReachesNoField) {
  struct tPick {
    const char* name;
    iRoutableResource* (*of)(tRig&);
    nSim::tSimRegisterWindow& (*window)(tRig&);
  };
  const tPick counter{"counter", [](tRig& r) -> iRoutableResource* { return &r.counterRoutable; },
                      [](tRig& r) -> nSim::tSimRegisterWindow& { return r.counterBus.window; }};
  const tPick inTimer{"in-timer", [](tRig& r) -> iRoutableResource* { return &r.inTimerRoutable; },
                      [](tRig& r) -> nSim::tSimRegisterWindow& { return r.aiBus.window; }};
  const tPick services{"board services", [](tRig& r) -> iRoutableResource* { return &r.servicesRoutable; },
                       [](tRig& r) -> nSim::tSimRegisterWindow& { return r.servicesBus.window; }};
  const tPick triggers{"triggers", [](tRig& r) -> iRoutableResource* { return &r.triggersRoutable; },
                       [](tRig& r) -> nSim::tSimRegisterWindow& { return r.triggersBus.window; }};
  struct tRow {
    const tPick* pick;
    const char* what;
    uint32_t handle;
    uint32_t value;
    int32_t code;
    tLog log;
  };
  const tRow rows[] = {
      {&counter, "register 1 field 1", h(1, 1), 2, 0, {wr(0x02, 2, 0x2)}},
      {&counter, "index 28", h(28, 1), 1, kErrIndexOutOfRange, {}},
      {&counter, "index 0x1FFFFFF field 31", h(0x1FFFFFF, 31), 1, kErrIndexOutOfRange, {}},
      {&counter, "value too wide", h(1, 1), 4, kErrValueTooLarge, {}},
      {&inTimer, "register 2 field 20", h(2, 20), 5, 0, {wr(0x44, 4, 5u << 22)}},
      {&inTimer, "index 22", h(22, 1), 1, kErrIndexOutOfRange, {}},
      {&inTimer, "index 0x1FFFFFF field 31", h(0x1FFFFFF, 31), 1, kErrIndexOutOfRange, {}},
      {&inTimer, "reserved field 4", h(2, 4), 1, kErrIndexOutOfRange, {}},
      {&inTimer, "value too wide", h(2, 20), 32, kErrValueTooLarge, {}},
      {&inTimer, "read-only register", h(1, 2), 1, kErrRegisterNotWritable, {}},
      {&services, "index 0x1FFFFFF field 31", h(0x1FFFFFF, 31), 1, kErrIndexOutOfRange, {}},
      {&triggers, "register 97 field 5", 0x28000061, 3, 0, {wr(0x100, 2, 3u << 13)}},
      {&triggers, "index 101", h(101, 1), 1, kErrIndexOutOfRange, {}},
      {&triggers, "index 0x1FFFFFF field 31", h(0x1FFFFFF, 31), 1, kErrIndexOutOfRange, {}},
  };
  for (const tRow& row : rows) {
    SCOPED_TRACE(std::string(row.pick->name) + ": " + row.what);
    tRig rig;
    tStatus2 status;
    row.pick->of(rig)->writeField(row.handle, row.value, status);
    EXPECT_EQ(status.getCode(), row.code);
    EXPECT_EQ(nMapTest::takeLog(row.pick->window(rig)), row.log);
  }
}

// During routing set-up the PFI line configuration (selects 41..56, drive
// enables 26) is left alone, whatever the field; every other register is
// written, and after set-up the selects are too.
TEST(TriggersRoutable, SetupSkipsThePfiLineConfiguration) {
  tRig rig;
  tTriggersRoutable& routable = rig.triggersRoutable;
  EXPECT_FALSE(routable.setupInProgress());
  routable.beginRoutingSetup();
  tStatus2 status;
  for (uint32_t id = 41; id <= 56; ++id) {
    for (uint32_t field = 0; field <= 2; ++field) routable.writeField(h(id, field), 1, status);
  }
  for (uint32_t field = 0; field <= 2; ++field) routable.writeField(h(26, field), 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.triggersBus.take(), tLog{});
  routable.writeField(h(40, 1), 1, status);
  routable.writeField(h(57, 1), 1, status);
  routable.writeField(h(27, 2), 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.triggersBus.take(), (tLog{wr(0xB8, 2, 0x1), wr(0xCA, 2, 0x1), wr(0xA6, 2, 0x100)}));
  routable.endRoutingSetup();
  routable.writeField(0x08000029, 3, status);
  routable.writeField(h(26, 1), 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.triggersBus.take(), (tLog{wr(0xBA, 1, 0x3), wr(0xA4, 2, 0x1)}));
}

// With PFI line 0 expired, no field of its select (register 41) is written;
// line 1's select is. Once the expiry is cleared, line 0's is written again.
TEST(TriggersRoutable, ExpiredLineRefusedUntilCleared) {
  tRig rig;
  tTriggersRoutable& routable = rig.triggersRoutable;
  iWatchdogExpiryTarget& target = routable;
  tStatus2 status;
  target.setExpiryMasks(0x0001, 0x0001, status);
  target.expire(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(routable.watchdogExpired());
  EXPECT_EQ(routable.watchdogLines(), 0x0001u);

  for (uint32_t field = 0; field <= 2; ++field) {
    SCOPED_TRACE(field);
    tStatus2 refused;
    routable.writeField(h(41, field), 1, refused);
    EXPECT_EQ(refused.getCode(), kErrRouteOnWatchdogLine);
    EXPECT_NE(descriptionOf(refused).find(guidText(kDevice)), std::string::npos) << descriptionOf(refused);
  }
  routable.writeField(0x0800002A, 3, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.triggersBus.take(), tLog{wr(0xBB, 1, 0x3)});

  // A failed status changes no flag.
  tStatus2 earlier;
  fail(earlier);
  target.clearExpiry(earlier);
  EXPECT_TRUE(routable.watchdogExpired());

  target.clearExpiry(status);
  EXPECT_FALSE(routable.watchdogExpired());
  routable.writeField(0x08000029, 3, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.triggersBus.take(), tLog{wr(0xBA, 1, 0x3)});
}

// The watchdog hardware hands the PFI port's lines of an expiry table to the
// first target of the port's extra list: the guard the driver puts there
// learns which selects to refuse.
TEST(TriggersRoutable, LearnsItsLinesFromTheWatchdogsExpiryTable) {
  tRig rig;
  nTestFakes::tRecordingExpiryTarget port0;
  nTestFakes::tRecordingExpiryTarget pfi;
  tWatchdogTargetList ports;
  tWatchdogTargetList extra;
  tWatchdogLineCounts lines;
  ASSERT_TRUE(ports.push_back(&port0) && ports.push_back(&pfi));
  ASSERT_TRUE(extra.push_back(&rig.triggersRoutable));
  ASSERT_TRUE(lines.push_back(8) && lines.push_back(16));
  // PFI 3 driven, PFI 9 tristated at expiry; PFI 4 takes no part.
  nVQKAZ000::tWatchdogExpiryEntry table[3] = {};
  table[1].participating = 0x08 | 0x10;
  table[1].driven = 0x08;
  table[2].participating = 0x02;
  table[2].tristated = 0x02;
  tStatus2 status;
  rig.hardware.applyExpiryMasks(table, 3, ports, lines, tWatchdogTargetList{}, extra, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.triggersRoutable.watchdogLines(), (1u << 3) | (1u << 9));
  EXPECT_EQ(rig.triggersRoutable.watchdogLines(), pfi.affected());

  rig.triggersRoutable.expire(status);
  for (uint32_t line : {3u, 9u}) {
    tStatus2 refused;
    rig.triggersRoutable.writeField(h(41 + line, 1), 1, refused);
    EXPECT_EQ(refused.getCode(), kErrRouteOnWatchdogLine) << line;
  }
  rig.triggersRoutable.writeField(h(41 + 4, 1), 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.triggersBus.take(), tLog{wr(0xBE, 1, 0x1)});
}

// A list stops at the first pair that fails: the pairs before it stay
// written, the ones after are not tried.
TEST(MapRoutables, WriteFieldsStopsAtTheFirstFailingPair) {
  {
    tRig rig;
    const tRoutingFieldPair pairs[] = {{h(1, 1), 1}, {h(28, 1), 1}, {h(1, 1), 2}};
    tStatus2 status;
    rig.counterRoutable.writeFields(pairs, pairs + 3, status);
    EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
    EXPECT_EQ(rig.counterBus.take(), tLog{wr(0x02, 2, 0x1)});
  }
  {
    tRig rig;
    tStatus2 status;
    rig.triggersRoutable.setExpiryMasks(0x0001, 0, status);
    rig.triggersRoutable.expire(status);
    const tRoutingFieldPair pairs[] = {{0x0800002A, 1}, {0x08000029, 1}, {0x0800002B, 1}};
    rig.triggersRoutable.writeFields(pairs, pairs + 3, status);
    EXPECT_EQ(status.getCode(), kErrRouteOnWatchdogLine);
    EXPECT_EQ(rig.triggersBus.take(), tLog{wr(0xBB, 1, 0x1)});
  }
  {
    tRig rig;
    const tRoutingFieldPair pairs[] = {{0x0800002E, 2}, {0x0800002E, 9}, {0x2000002E, 1}};
    tStatus2 status;
    rig.servicesRoutable.writeFields(pairs, pairs + 3, status);
    EXPECT_EQ(status.getCode(), kErrNotAllowed);
    EXPECT_EQ(rig.servicesBus.take(), tLog{wr(0x6C, 2, 0x2)});
    EXPECT_EQ(rig.watchdog.timerParameter(), 2u);
  }
  {
    tRig rig;
    tStatus2 status;
    rig.counterRoutable.writeFields(nullptr, nullptr, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(rig.counterBus.take(), tLog{});
  }
}

// readBack reads the block's read-back register once; on a status that
// holds an error it answers that code and touches nothing.
TEST(MapRoutables, ReadBack) {
  struct tRow {
    const char* name;
    iRoutableResource* (*of)(tRig&);
    tSimulatedBus& (*bus)(tRig&);
    uint32_t readBackOffset;
  };
  const tRow rows[] = {
      {"board services", [](tRig& r) -> iRoutableResource* { return &r.servicesRoutable; },
       [](tRig& r) -> tSimulatedBus& { return r.servicesBus; }, 0x60},
      {"counter", [](tRig& r) -> iRoutableResource* { return &r.counterRoutable; },
       [](tRig& r) -> tSimulatedBus& { return r.counterBus; }, 0x0C},
      {"in-timer", [](tRig& r) -> iRoutableResource* { return &r.inTimerRoutable; },
       [](tRig& r) -> tSimulatedBus& { return r.aiBus; }, 0x04},
      {"triggers", [](tRig& r) -> iRoutableResource* { return &r.triggersRoutable; },
       [](tRig& r) -> tSimulatedBus& { return r.triggersBus; }, 0xDC},
  };
  for (const tRow& row : rows) {
    SCOPED_TRACE(row.name);
    tRig rig;
    tSimulatedBus& bus = row.bus(rig);
    bus.window.setReadValue(row.readBackOffset, 4, 0x5A5A0001);
    tStatus2 earlier;
    fail(earlier, kErrIndexOutOfRange);
    EXPECT_EQ(row.of(rig)->readBack(earlier), static_cast<uint32_t>(kErrIndexOutOfRange));
    EXPECT_EQ(bus.take(), tLog{});
    tStatus2 status;
    EXPECT_EQ(row.of(rig)->readBack(status), 0x5A5A0001u);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(bus.take(), tLog{rd(row.readBackOffset, 4, 0x5A5A0001)});
  }
}

// ---------------------------------------------------------------------------
// The twelve routables over a bus

class tRouteBlock final : public nVQTESSP100::iInputRouteTarget {
 public:
  VQ_OBJECT_CASTS(tRouteBlock, nVQTESSP100::iInputRouteTarget)
  uint32_t entries[kRouteEntries] = {};
  uint32_t* getRouteBlock() override { return entries; }
};

class tCountingRoutable final : public iRoutableResource {
 public:
  void writeField(uint32_t, uint32_t, tStatus2&) override { ++writes; }
  void writeFields(const tRoutingFieldPair*, const tRoutingFieldPair*, tStatus2&) override {}
  uint32_t readBack(tStatus2&) override { return 0; }
  uint32_t writes = 0;
};

struct tSimulatedBoardBus {
  nPlatformHarness::tPlatformDeviceStandIn device;
  const tQTM3InstanceDescriptor* descriptors[1] = {&kQTM3InstanceDescriptor};
  tStatus2 status;
  tModulePtr<tLintelQTM3Bus> bus{
      new tLintelQTM3Bus(1, &device, tQTM3DescriptorList{descriptors, 1}, kDevice, status)};
};

uint64_t softOf(tRegisterMap* map, uint32_t id) { return map->registerById(id)->softValue(); }

TEST(BridgeRoutables, TwelveInTheRegistrarsOrder) {
  tSimulatedBoardBus board;
  ASSERT_EQ(board.status.getCode(), 0);
  tLintelQTM3Bus& bus = *board.bus;
  tRouteBlock di;
  tCountingRoutable pll;
  tBridgeRoutableSources sources;
  sources.device = kDevice;
  sources.diRoute = &di;
  sources.pll = &pll;
  tBridgeRoutables routables;
  tStatus2 status;
  routables.build(bus, sources, status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_TRUE(routables.isBuilt());
  for (uint32_t p = 0; p < kBridgeRoutableCount; ++p) EXPECT_NE(routables.at(p), nullptr) << p;
  EXPECT_EQ(routables.at(kBridgeRoutableCount), nullptr);
  EXPECT_EQ(routables.list()[10], &pll);
  EXPECT_EQ(routables.at(2), static_cast<iRoutableResource*>(routables.brdServices()));
  EXPECT_EQ(routables.at(11), static_cast<iRoutableResource*>(routables.triggers()));
  EXPECT_EQ(routables.triggerGuard()->device(), kDevice);
  EXPECT_EQ(routables.brdServices()->watchdog(), nullptr);

  // 0: the AI path, which this board lacks, refuses; 1 and 8: null routables.
  tStatus2 ai;
  routables.at(0)->writeField(0, 1, ai);
  EXPECT_EQ(ai.getCode(), kErrMissingObject);
  routables.at(1)->writeField(0, 1, status);
  routables.at(8)->writeField(0, 1, status);
  EXPECT_EQ(status.getCode(), 0);
  // 7: the correlated DI path's route block (route 4 is entry 0).
  routables.at(7)->writeField(4, 0x33, status);
  EXPECT_EQ(di.entries[0], 0x33u);
  // 2, 3..6, 9 and 11 reach their blocks' maps.
  routables.at(2)->writeField(h(46, 5), 1, status);
  for (uint8_t c = 0; c < 4; ++c) routables.at(3 + c)->writeField(h(1, 1), c, status);
  routables.at(9)->writeField(h(2, 20), 5, status);
  routables.at(11)->writeField(0x28000061, 3, status);
  routables.at(10)->writeField(0, 0, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(softOf(bus.getBrdServices(status), 46), 0x200u);
  for (uint8_t c = 0; c < 4; ++c) EXPECT_EQ(softOf(bus.getCounter(c, status), 1), c) << int{c};
  EXPECT_EQ(softOf(&bus.getAI(status)->inTimer, 2), 5u << 22);
  EXPECT_EQ(softOf(bus.getTriggers(status), 97), 3u << 13);
  EXPECT_EQ(pll.writes, 1u);

  // Built once; cleared, built again.
  routables.build(bus, sources, status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  routables.clear();
  EXPECT_FALSE(routables.isBuilt());
  EXPECT_EQ(routables.at(0), nullptr);
  tStatus2 again;
  routables.build(bus, sources, again);
  EXPECT_EQ(again.getCode(), 0);
}

// A product without the correlated DI path gets a null routable there, and
// a bus's status that already failed builds nothing.
TEST(BridgeRoutables, NullRoutablesAndFailedStatus) {
  tSimulatedBoardBus board;
  ASSERT_EQ(board.status.getCode(), 0);
  tBridgeRoutableSources sources;
  tBridgeRoutables routables;
  tStatus2 earlier;
  fail(earlier);
  routables.build(*board.bus, sources, earlier);
  EXPECT_FALSE(routables.isBuilt());
  tStatus2 status;
  routables.build(*board.bus, sources, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(routables.at(10), nullptr);
  routables.at(7)->writeField(4, 1, status);
  EXPECT_EQ(status.getCode(), 0);
}

// Every allocation of the build failing in turn: nothing is kept, nothing leaks.
TEST(BridgeRoutables, AllocationFailureSweep) {
  tSimulatedBoardBus board;
  ASSERT_EQ(board.status.getCode(), 0);
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tBridgeRoutables routables;
    tStatus2 status;
    routables.build(*board.bus, tBridgeRoutableSources{}, status);
    EXPECT_EQ(routables.isBuilt(), status.getCode() == 0);
    if (status.getCode() != 0) {
      EXPECT_EQ(status.getCode(), kErrOutOfMemory);
      EXPECT_EQ(routables.at(0), nullptr);
    }
  });
}

}  // namespace
