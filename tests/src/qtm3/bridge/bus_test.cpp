// The QTM3 bus: bring-up in the module's simulated mode and over the bridge
// model, block placement, accessors, the identity check, the checks of what
// the bridge reports, and teardown.
#include <gtest/gtest.h>

#include "busTestSupport.h"
#include "qtm3/bridge/tConfigPortHelper.h"
#include "qtm3/bridge/tLintelDMAChannel.h"
#include "qtm3/bridge/tLintelInterruptController.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tBusInterface.h"
#include "regmaps/qtm3/tCounter.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tGenericTimer.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "regmaps/qtm3/tStreamCircuitRegMap.h"
#include "regmaps/qtm3/tTriggers.h"

namespace nBusTest {
namespace {

using tBusBringUp = tBusFixture;

// ---------------------------------------------------------------------------
// The module's simulated mode

TEST_F(tBusBringUp, SimulatedBoardWritesItsIdentityAndDecodesItsChannels) {
  // The configuration word and the channel count belong together: the hex digit in bits 20 to 23
  // is the base-2 logarithm of the count, 3 for 8 channels and 4 for 16.
  struct tCase {
    const char* name;
    tDescriptors descriptors;
    uint32_t configuration;
    uint32_t channels;
  };
  const tCase cases[] = {
      {"one instance", oneInstance(), 0x50389030u, 8},
      {"two instances", twoInstances(), 0x50489030u, 16},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    nPlatformHarness::tPlatformDeviceStandIn device;
    tStatus2 status;
    auto bus = bringUp(1, device, c.descriptors, status);
    // Stops here on a failed bring-up, since the lines below use the mapped window and the parts
    // built on it without further checks.
    ASSERT_EQ(status.getCode(), 0);
    volatile uint8_t* bridge = bus->mappedWindow();
    EXPECT_EQ(read32(bridge, 0x00), 0xC0107AD0u);
    EXPECT_EQ(read32(bridge, 0x0C), c.configuration);
    EXPECT_EQ(read32(bridge, 0x10), 0x02090004u);
    EXPECT_EQ(read32(bridge, 0x04), 0x08022918u);
    // The offset of the first channel block. The loop below finds the channels from 0x2000 upwards
    // in steps of 0x100, so the last of 16 sits at 0x2F00 and ends at 0x3000, well inside the
    // 0x10000 bytes of the bridge block.
    EXPECT_EQ(read32(bridge, 0x1C), 0x2000u);
    EXPECT_EQ(bus->bridgeBlock()->size, 0x10000u);
    // The QTM3 part starts at 0x20000 and is 0x20000 bytes long for this descriptor, which gives a
    // window of 0x40000.
    EXPECT_EQ(bus->windowSize(), 0x40000u);
    // In simulated mode the reported physical address is simply the address of the mapped window;
    // over the bridge model it is the one the device reports.
    EXPECT_EQ(bus->physicalAddress(), reinterpret_cast<uintptr_t>(bridge));
    EXPECT_EQ(bus->qtm3Base(), bridge + 0x20000);
    ASSERT_EQ(bus->dmaChannelCount(), c.channels);
    for (uint32_t i = 0; i < c.channels; ++i) {
      tLintelDMAChannel* channel = bus->getDMAChannel(i, status);
      ASSERT_NE(channel, nullptr);
      EXPECT_EQ(channel->registers(), bridge + 0x2000 + 0x100 * i) << "channel " << i;
      EXPECT_EQ(channel->blockSize(), 0x100u);
      EXPECT_EQ(channel->getIndex(), i);
      // Left as bring-up leaves it: sources 2, stopped.
      EXPECT_EQ(read32(channel->registers(), 0x54), 2u);
      EXPECT_EQ(read32(channel->registers(), 0x58), 2u);
    }
    EXPECT_EQ(read32(bridge, 0xA4), 0x8000E000u);
    ASSERT_NE(bus->interruptController(), nullptr);
    EXPECT_EQ(bus->interruptController()->channelCount(), c.channels);
    EXPECT_TRUE(bus->interruptController()->unit().isProgrammed());
    EXPECT_EQ(bus->statusPushManagerCount(), c.descriptors.count);
    tStatusPushMemoryManager* manager = bus->getStatusPushMemoryManager(status);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->slotCount(), 11u);
    EXPECT_EQ(manager->wordsPerSlot(), 8u);
    EXPECT_EQ(manager->slotStride(), 16u);
    // Follows from the geometry above: 11 slots, 16 words from one slot to the next, 4 bytes a
    // word, so 11 * 16 * 4 = 704. The stride counts, not the 8 words a slot uses.
    EXPECT_EQ(manager->totalBytes(), 704u);
    ASSERT_NE(bus->configPortHelper(), nullptr);
    EXPECT_EQ(bus->configPortHelper()->portCount(), 0u) << "a simulated bridge reports no port";
    EXPECT_EQ(bus->configPortHelper()->pageCount(), 432u);
    ASSERT_NE(bus->bridgeMutexRecord(), nullptr);
    EXPECT_TRUE(bus->bridgeMutexRecord()->hasMutex());
    // The GUID that bringUp passes to the constructor.
    EXPECT_EQ(bus->deviceGuid(), (tGUID{{1, 2, 3, 4}}));
    EXPECT_EQ(status.getCode(), 0);
  }
}

TEST_F(tBusBringUp, SimulatedStreamCircuitsTakeTheirValueAndTheSecondInstanceRepeatsTheFirst) {
  // One preset for each of the eight stream circuits of an instance, in circuit order.
  const uint32_t values[8] = {0x1FFE, 0x3FC, 0x3FC, 0x3FC, 0x3FC, 0x3FF, 0x3FFE, 0x1FFF};
  nPlatformHarness::tPlatformDeviceStandIn device;
  tStatus2 status;
  auto bus = bringUp(1, device, twoInstances(), status);
  ASSERT_EQ(status.getCode(), 0);
  // Guards the loop below, which dereferences the view of each of the 16 circuits without a null
  // check.
  ASSERT_EQ(bus->blockCount(tQTM3Block::streamCircuits), 16u);
  for (uint32_t n = 0; n < 16; ++n) {
    volatile uint8_t* window = bus->blockView(tQTM3Block::streamCircuits, n)->mappedBase();
    // Circuits 8 to 15 belong to the second instance, so circuit 9 is expected to hold the value
    // of circuit 1, 0x3FC.
    EXPECT_EQ(read32(window, 0x814), values[n % 8]) << "circuit " << n;
  }
}

// ---------------------------------------------------------------------------
// Placement

TEST_F(tBusBringUp, EveryBlockSitsWhereTheDescriptorPutsIt) {
  // One row per block kind. The base counts from the start of the QTM3 part, the stride is the
  // distance between instances of a kind, and the read-back offset counts from the start of the
  // block's own window.
  struct tPlacement {
    tQTM3Block block;
    uint32_t count;
    uint32_t base;
    uint32_t size;
    uint32_t stride;
    uint32_t readBack;
  };
  // The descriptor table, transcribed.
  const tPlacement table[] = {
      {tQTM3Block::ai, 1, 0x270, 0x90, 0, 0x4},
      {tQTM3Block::ao, 1, 0x400, 0xAC, 0, 0x58},
      {tQTM3Block::brdServices, 1, 0x0, 0x7D, 0, 0x60},
      {tQTM3Block::busInterface, 1, 0x0, 0x88, 0, 0x70},
      {tQTM3Block::counters, 4, 0x300, 0x40, 0x40, 0xC},
      {tQTM3Block::di, 1, 0x530, 0x80, 0, 0x4},
      {tQTM3Block::dO, 1, 0x4AC, 0x84, 0, 0x0},
      {tQTM3Block::endpoint, 1, 0x0, 0x2838, 0, 0x2200},
      {tQTM3Block::genericTimers, 0, 0, 0, 0, 0},
      {tQTM3Block::streamCircuits, 8, 0x4000, 0x1000, 0x2000, 0x800},
      {tQTM3Block::triggers, 1, 0x0, 0x107, 0, 0xDC},
  };
  // Both descriptors must place their blocks alike; of the values checked here only the size of
  // the QTM3 part differs.
  for (const tQTM3InstanceDescriptor* d : {&kQTM3InstanceDescriptor, &kQTM3InstanceDescriptorBeryl}) {
    SCOPED_TRACE(d == &kQTM3InstanceDescriptor ? "built-in descriptor" : "Beryl descriptor");
    EXPECT_EQ(d->qtm3Offset, 0x20000u);
    EXPECT_EQ(d->qtm3Size, d == &kQTM3InstanceDescriptor ? 0x20000u : 0x40000u);
    nPlatformHarness::tPlatformDeviceStandIn device;
    tStatus2 status;
    auto bus = bringUp(1, device, oneInstance(*d), status);
    ASSERT_EQ(status.getCode(), 0);
    for (const tPlacement& p : table) {
      SCOPED_TRACE(qtm3BlockName(p.block));
      ASSERT_EQ(bus->blockCount(p.block), p.count);
      for (uint32_t j = 0; j < p.count; ++j) {
        tMemoryMappedRegisterBus* view = bus->blockView(p.block, j);
        ASSERT_NE(view, nullptr);
        // Counter 2, for example, must sit at 0x300 + 0x40 * 2 = 0x380, and stream circuit 7 at
        // 0x4000 + 0x2000 * 7 = 0x12000.
        EXPECT_EQ(view->mappedBase() - bus->qtm3Base(), p.base + p.stride * j) << "instance " << j;
        EXPECT_EQ(view->windowSize(), p.size);
        EXPECT_EQ(view->readBackOffset(), p.readBack);
        tRegisterMap* map = bus->blockMap(p.block, j);
        ASSERT_NE(map, nullptr);
        // The register map has to work through the view of its own block and index; a mix-up here
        // would send its accesses to another block's registers.
        EXPECT_EQ(map->bus(), view);
        EXPECT_TRUE(map->initialized());
      }
      // One past the last instance gives null. For the generic timers, whose count is 0, the loop
      // above does not run and this asks for index 0.
      EXPECT_EQ(bus->blockView(p.block, p.count), nullptr);
    }
  }
}

TEST_F(tBusBringUp, TimerRecordsPointAtTheEmbeddedTimers) {
  nPlatformHarness::tPlatformDeviceStandIn device;
  tStatus2 status;
  auto bus = bringUp(1, device, oneInstance(), status);
  ASSERT_EQ(status.getCode(), 0);
  tInTimerRecord* ai = bus->getAIInTimer(status);
  tInTimerRecord* di = bus->getDIInTimer(status);
  tOutTimerRecord* ao = bus->getAOOutTimer(status);
  tOutTimerRecord* dO = bus->getDOOutTimer(status);
  // The four records are dereferenced below, so a missing one ends the test here.
  ASSERT_TRUE(ai && di && ao && dO);
  EXPECT_EQ(ai->map, bus->getAI(status));
  // The address itself is compared: the record refers to the timer inside the AI map and holds no
  // copy, so it is usable only as long as that map exists.
  EXPECT_EQ(ai->timer, &bus->getAI(status)->inTimer);
  // The AI record carries 1 and the DI record 0, although both are of the same record type.
  EXPECT_EQ(ai->blockFlag, 1u);
  EXPECT_EQ(di->timer, &bus->getDI(status)->inTimer);
  EXPECT_EQ(di->blockFlag, 0u);
  EXPECT_EQ(ao->timer, &bus->getAO(status)->outTimer);
  EXPECT_EQ(dO->timer, &bus->getDO(status)->outTimer);
  // Joined with OR, the four fields give 0 only if all of them are 0, as they must be straight
  // after bring-up.
  EXPECT_EQ(ao->startFlag1 | ao->startFlag2 | ao->startFlag3 | ao->useCount, 0u);
  EXPECT_EQ(status.getCode(), 0);
}

// ---------------------------------------------------------------------------
// Accessors

// A descriptor whose only block is the endpoint: every other kind is absent.
tQTM3InstanceDescriptor endpointOnly() {
  // Works on a copy, so the shared built-in descriptor stays as it is for the other tests.
  tQTM3InstanceDescriptor d = kQTM3InstanceDescriptor;
  // Only the counts are cleared. The placement values stay, which shows that the count alone
  // decides whether a block exists.
  for (tQTM3BlockEntry& e : d.blocks) e.count = 0;
  d.blocks[static_cast<uint32_t>(tQTM3Block::endpoint)].count = 1;
  return d;
}

TEST_F(tBusBringUp, AccessorsOnAbsentBlocksReportNotAllowed) {
  const tQTM3InstanceDescriptor d = endpointOnly();
  nPlatformHarness::tPlatformDeviceStandIn device;
  // Kept apart from the statuses of the accessor calls, so that each of those starts without an
  // error.
  tStatus2 built;
  auto bus = bringUp(1, device, oneInstance(d), built);
  ASSERT_EQ(built.getCode(), 0);
  // The accessors return different pointer types. Lambdas without captures turn into plain
  // function pointers, and returning void* lets them all share one table.
  struct tAccessor {
    const char* name;
    void* (*get)(tLintelQTM3Bus&, tStatus2&);
  };
  const tAccessor accessors[] = {
      {"getAI", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getAI(s); }},
      {"getAO", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getAO(s); }},
      {"getBrdServices", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getBrdServices(s); }},
      {"getBusInterface", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getBusInterface(s); }},
      {"getDI", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getDI(s); }},
      {"getDO", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getDO(s); }},
      {"getTriggers", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getTriggers(s); }},
      {"getAIInTimer", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getAIInTimer(s); }},
      {"getDIInTimer", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getDIInTimer(s); }},
      {"getAOOutTimer", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getAOOutTimer(s); }},
      {"getDOOutTimer", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getDOOutTimer(s); }},
      {"getDI by index", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getDI(0, s); }},
      {"getCounter 0", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getCounter(0, s); }},
      {"getStreamCircuit 0", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getStreamCircuit(0, s); }},
      {"getGenericTimer 0", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getGenericTimer(0, s); }},
  };
  for (const tAccessor& a : accessors) {
    SCOPED_TRACE(a.name);
    tStatus2 status;
    EXPECT_EQ(a.get(*bus, status), nullptr);
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_EQ(fileOf(status), "tLintelQTM3Bus");
    // Second round with an error already present: the accessor must still return null, but its own
    // -50150 must not cover the earlier code.
    tStatus2 earlier;
    fail(earlier, -50004);
    EXPECT_EQ(a.get(*bus, earlier), nullptr);
    EXPECT_EQ(earlier.getCode(), -50004) << "an error already there stays";
  }
  // Shows that the refusals above come from the missing blocks and not from a bus that is unusable
  // as a whole: the endpoint and the status push manager are there.
  tStatus2 status;
  EXPECT_NE(bus->getEndpoint(status), nullptr);
  EXPECT_NE(bus->getStatusPushMemoryManager(status), nullptr);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tBusBringUp, IndexedAccessorsStopAtTheLastInstance) {
  nPlatformHarness::tPlatformDeviceStandIn device;
  tStatus2 built;
  auto bus = bringUp(1, device, oneInstance(), built);
  ASSERT_EQ(built.getCode(), 0);
  for (uint8_t i = 0; i < 4; ++i) {
    tStatus2 status;
    // The typed accessor has to hand out the very object that the general lookup by kind and index
    // finds.
    EXPECT_EQ(bus->getCounter(i, status), bus->blockMap(tQTM3Block::counters, i));
    EXPECT_EQ(status.getCode(), 0);
  }
  struct tBeyond {
    const char* name;
    void* (*get)(tLintelQTM3Bus&, tStatus2&);
  };
  // The first index past the end for 4 counters, 8 stream circuits and 8 channels. The last entry
  // covers a bounds check that adds to the index first, since 0xFFFFFFFF + 1 wraps to 0 in 32
  // bits.
  const tBeyond beyond[] = {
      {"counter 4", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getCounter(4, s); }},
      {"stream circuit 8", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getStreamCircuit(8, s); }},
      {"DMA channel 8", [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getDMAChannel(8, s); }},
      {"DMA channel 0xFFFFFFFF",
       [](tLintelQTM3Bus& b, tStatus2& s) -> void* { return b.getDMAChannel(0xFFFFFFFFu, s); }},
  };
  for (const tBeyond& b : beyond) {
    SCOPED_TRACE(b.name);
    tStatus2 status;
    EXPECT_EQ(b.get(*bus, status), nullptr);
    EXPECT_EQ(status.getCode(), -50150);
  }
}

// ---------------------------------------------------------------------------
// Over the bridge model

TEST_F(tBusBringUp, ModelBoardComesUpThroughTheRealPaths) {
  tModel::tOptions options;
  // 12 slots of 4 words differ from the 11 slots of 8 words in simulated mode, so the checks
  // further down can tell that the geometry was read from the bridge.
  options.slotCount = 12;
  options.wordsPerSlot = 4;
  tModel model(options);
  tStatus2 status;
  auto bus = bringUp(0, model.device(), oneInstance(), status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(bus->physicalAddress(), options.physicalAddress);
  EXPECT_EQ(bus->mappedWindow(), model.window().base());
  EXPECT_EQ(bus->bridgeBlock()->size, 0x10000u);
  EXPECT_EQ(model.device().barResourcesHeld(), 1);
  EXPECT_EQ(model.window().writesAt(0x00).size(), 0u) << "a real board's identity is not written";

  // Each channel is reset, in channel order, then the DMA control bits.
  tLog log = model.window().log();
  for (uint32_t i = 0; i < 8; ++i) {
    uint32_t at = 0x2000 + 0x100 * i;
    // Comparing the full list fixes the order and also fails on any extra write: 1 goes to this
    // register first, then 2, which is the value it keeps.
    EXPECT_EQ(writesAt(log, at + 0x54), (std::vector<uint64_t>{1, 2})) << "channel " << i;
    EXPECT_EQ(writesAt(log, at + 0x58), (std::vector<uint64_t>{2})) << "channel " << i;
  }
  EXPECT_EQ(writesAt(log, 0xA4), (std::vector<uint64_t>{0x8000E000u}));

  // The interrupt unit points the bridge at its push block.
  EXPECT_TRUE(model.pushProgrammed());
  // The register is written 0 before it gets its working value 0x11840, and teardown sets it back
  // to 0.
  EXPECT_EQ(writesAt(log, 0x3B4), (std::vector<uint64_t>{0, 0x11840}));
  EXPECT_EQ(model.pushAddress(), bus->interruptController()->unit().pushDeviceAddress());
  // Shifting by 12 turns the address into a frame number for 4 KiB pages. The frame must still be
  // held, because the bridge writes to that address for as long as it is programmed.
  EXPECT_TRUE(tPhysicalMemory::isFrameLive(model.pushAddress() >> 12));

  // Geometry and ports as the bridge reports them.
  EXPECT_EQ(bus->getStatusPushMemoryManager(status)->slotCount(), 12u);
  // 12 slots with a stride of 8 words, twice the 4 words in use, at 4 bytes a word: 384 bytes.
  EXPECT_EQ(bus->getStatusPushMemoryManager(status)->totalBytes(), 12u * 8 * 4);
  // Offsets in the log count from the start of the whole window, so 0x20000 for the QTM3 part is
  // added to the register's own 0x2004.
  EXPECT_EQ(writesAt(log, 0x20000 + 0x2004), (std::vector<uint64_t>{2})) << "pushing stopped at construction";
  EXPECT_EQ(bus->configPortHelper()->portCount(), 2u);
  EXPECT_EQ(writesAt(log, 0x20000 + 0x4000 + 0x814).size(), 0u) << "only a simulated board's circuits are preset";

  // From here on the log holds only what teardown does. The model must outlive the bus, since the
  // destructor still writes to its registers.
  model.window().clearLog();
  bus.reset();
  EXPECT_EQ(model.device().barResourcesHeld(), 0);
  // Teardown order: the port-0 registers first, the interrupt unit last.
  tLog down = model.window().writes();
  // The checks below index the first four writes and the last two, and with at least six writes
  // these cannot be the same ones.
  ASSERT_GE(down.size(), 6u);
  EXPECT_EQ(down[0].offset, 0x580u);
  EXPECT_EQ(down[3].offset, 0x58Cu);
  EXPECT_EQ(down[down.size() - 2], wr(0x3B4, 4, 0));
  // The very last write. The register that was given 0x11840 at bring-up is cleared just before
  // it.
  EXPECT_EQ(down.back(), wr(0x5C, 4, 0x40000000));
}

TEST_F(tBusBringUp, WrongIdentityStopsBeforeAnythingElseIsBuilt) {
  // All ones is what reads of an absent PCI device commonly return; 0 is the other blank answer,
  // and 0xC0107AD1 differs from the expected identity in a single bit, so the comparison must
  // cover the whole word.
  for (uint32_t identity : {0xFFFFFFFFu, 0u, 0xC0107AD1u}) {
    SCOPED_TRACE(testing::Message() << std::hex << identity);
    tModel::tOptions options;
    options.identity = identity;
    tModel model(options);
    tStatus2 status;
    auto bus = bringUp(0, model.device(), oneInstance(), status);
    EXPECT_EQ(status.getCode(), -50152);
    EXPECT_EQ(fileOf(status), "tlintelqtm3bus");
    // A failed bring-up still leaves a bus object, with the failure reported in the status alone.
    // Its parts must read as absent, as null pointers and zero counts.
    EXPECT_EQ(bus->interruptController(), nullptr);
    EXPECT_EQ(bus->dmaChannelCount(), 0u);
    EXPECT_EQ(bus->blockCount(tQTM3Block::ai), 0u);
    EXPECT_EQ(bus->configPortHelper(), nullptr);
    EXPECT_EQ(bus->statusPushManagerCount(), 0u);
    EXPECT_TRUE(model.window().writes().empty()) << "nothing written to a bridge that did not answer";
    // After a wrong identity the BAR resource is checked only once the bus is gone, so the
    // destructor of a half-built bus has to cope with what was acquired.
    bus.reset();
    EXPECT_EQ(model.device().barResourcesHeld(), 0);
  }
}

TEST_F(tBusBringUp, MisreportedChannelBlocksAreRefusedBeforeAnyChannelIsWritten) {
  // What the model reports in place of sound values. The last field is a base-2 logarithm: 16
  // stands for a bridge block of 0x10000 bytes.
  struct tCase {
    const char* name;
    uint32_t configuration;
    uint32_t firstBlock;
    uint32_t blockSizeLog;
  };
  // Bits 20 to 23 of the configuration give the logarithm of the channel count, bits 16 to 19 that
  // of the channel block size. Eight channels of 0x100 bytes from 0xFF00 would end at 0x10700,
  // past 0x10000. The digit F means 32768 channels, and a size digit of 4 means 16 bytes, too few
  // for the register at 0x58. With a logarithm of 12 the bridge block is 0x1000 bytes and ends
  // before the first channel at 0x2000.
  const tCase cases[] = {
      {"first block beyond the bridge block", 0x50389030u, 0x10000, 16},
      {"last block reaches past the bridge block", 0x50389030u, 0xFF00, 16},
      {"32768 channels", 0x50F89030u, 0x2000, 16},
      {"blocks too small for the registers", 0x50349030u, 0x2000, 16},
      {"first block not aligned", 0x50389030u, 0x2004, 16},
      {"all ones", 0xFFFFFFFFu, 0xFFFFFFFFu, 16},
      {"bridge block smaller than its channels", 0x50389030u, 0x2000, 12},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tModel::tOptions options;
    options.configuration = c.configuration;
    options.firstChannelBlock = c.firstBlock;
    options.blockSizeLog = c.blockSizeLog;
    tModel model(options);
    tStatus2 status;
    auto bus = bringUp(0, model.device(), oneInstance(), status);
    EXPECT_EQ(status.getCode(), -50152);
    EXPECT_EQ(bus->dmaChannelCount(), 0u);
    EXPECT_EQ(bus->interruptController(), nullptr);
    // The values are checked as a whole before the first channel is touched, so even the cases
    // where only the last channel is out of range leave no write behind.
    EXPECT_TRUE(model.window().writes().empty());
  }
}

TEST_F(tBusBringUp, FailuresBeforeTheBridgeIsReached) {
  {
    SCOPED_TRACE("no descriptor");
    tModel model;
    tStatus2 status;
    tDescriptors none{{nullptr}, 0};
    auto bus = bringUp(0, model.device(), none, status);
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_EQ(model.device().barResourcesHeld(), 0);
    // The count takes in reads too, so the bridge was not even asked for its identity.
    EXPECT_EQ(model.window().accessCount(), 0u);
  }
  {
    SCOPED_TRACE("null first descriptor");
    tModel model;
    tStatus2 status;
    // Here the list claims one entry but the pointer is null, which a check of the count alone
    // would miss.
    tDescriptors nullFirst{{nullptr}, 1};
    auto bus = bringUp(0, model.device(), nullFirst, status);
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_EQ(model.window().accessCount(), 0u);
  }
  {
    SCOPED_TRACE("no BAR resource");
    tModel model;
    model.device().setBarAvailable(false);
    tStatus2 status;
    auto bus = bringUp(0, model.device(), oneInstance(), status);
    EXPECT_EQ(status.getCode(), -50352);
    EXPECT_EQ(bus->mappedWindow(), nullptr);
    EXPECT_EQ(model.window().accessCount(), 0u);
  }
  {
    SCOPED_TRACE("window not mappable");
    tModel model;
    tStatus2 status;
    // Fails the first allocation under the mapping tag, so the BAR resource is already acquired
    // when the mapping goes wrong.
    tAllocationFaults::failNth(1, nPlatformHarness::kIoSpaceMappingTag);
    auto bus = bringUp(0, model.device(), oneInstance(), status);
    tAllocationFaults::disarm();
    EXPECT_EQ(status.getCode(), -52000) << "the mapping's code, not -50352 over it";
    EXPECT_EQ(fileOf(status), "memoryMap/mapDeviceMemoryWindowToProcess");
    // The bus object still exists at this point, so the release comes from the failing bring-up
    // itself and not from the destructor.
    EXPECT_EQ(model.device().barResourcesHeld(), 0) << "resource released at once";
    EXPECT_EQ(bus->physicalAddress(), 0u);
    EXPECT_EQ(model.window().accessCount(), 0u);
  }
  {
    SCOPED_TRACE("address query fails");
    tModel model;
    model.device().failAddressQuery(-50301);
    tStatus2 status;
    auto bus = bringUp(0, model.device(), oneInstance(), status);
    // The code from the device query comes through unchanged, and the resource is given back while
    // the bus still exists.
    EXPECT_EQ(status.getCode(), -50301);
    EXPECT_EQ(model.device().barResourcesHeld(), 0);
  }
  {
    SCOPED_TRACE("status already failed");
    tModel model;
    tStatus2 status;
    // Bring-up must respect an error it is handed. The code matches the one for a missing
    // descriptor, so the untouched device and window below are what show that nothing was
    // attempted.
    fail(status);
    auto bus = bringUp(0, model.device(), oneInstance(), status);
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_EQ(model.device().barResourcesHeld(), 0);
    EXPECT_EQ(model.window().accessCount(), 0u);
  }
}

TEST_F(tBusBringUp, ABlockOutsideTheMappedWindowIsRefused) {
  struct tCase {
    const char* name;
    tQTM3Block block;
    uint32_t base;
    uint32_t stride;
    uint32_t readBack;
  };
  // Stream circuit 7 would start at 0x12000 + 0x2000 * 7 = 0x20000, exactly where the QTM3 part
  // ends, while circuit 6 still fits. The AI window is 0x90 bytes, so a read-back offset of 0x90
  // is the first one outside. For DI, 0xFFFFFFF0 plus the size 0x80 wraps to 0x70 in 32 bits and
  // would look like a small, valid end.
  const tCase cases[] = {
      {"last stream circuit past the QTM3 window", tQTM3Block::streamCircuits, 0x12000, 0x2000, 0x800},
      {"read-back register past the block's window", tQTM3Block::ai, 0x270, 0, 0x90},
      {"base at the top of the offsets", tQTM3Block::di, 0xFFFFFFF0u, 0, 0x4},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tQTM3InstanceDescriptor d = kQTM3InstanceDescriptor;
    tQTM3BlockEntry& e = d.blocks[static_cast<uint32_t>(c.block)];
    e.base = c.base;
    e.stride = c.stride;
    e.readBackOffset = c.readBack;
    nPlatformHarness::tPlatformDeviceStandIn device;
    tStatus2 status;
    auto bus = bringUp(1, device, oneInstance(d), status);
    EXPECT_EQ(status.getCode(), -50005);
    // Compares two bools. The stream circuits fail only at their last instance, so the view of
    // instance 0 already exists; the other two blocks are refused at instance 0 and have none.
    EXPECT_EQ(bus->blockView(c.block, 0) == nullptr, c.block != tQTM3Block::streamCircuits);
    EXPECT_EQ(bus->configPortHelper(), nullptr) << "bring-up stopped there";
  }
}

TEST_F(tBusBringUp, ClaimModeFollowsTheDevicesInterruptQuery) {
  // The device's answer is either 0 or has bit 25 set, and that bit selects claim mode 1.
  for (uint32_t answer : {0u, 1u << 25}) {
    tModel::tOptions options;
    options.interruptQuery = answer;
    tModel model(options);
    tStatus2 status;
    auto bus = bringUp(0, model.device(), oneInstance(), status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(bus->interruptController()->unit().claimMode(), answer != 0 ? 1 : 0);
    // Unshared: claimed without a look at the bridge.
    model.window().clearLog();
    EXPECT_EQ(bus->interruptController()->claim(), answer != 0);
    // In mode 0 the claim takes one look at the bridge, finds nothing pending and returns false;
    // in mode 1 it returns true with no access.
    EXPECT_EQ(model.window().accessCount(), answer != 0 ? 0u : 1u);
  }
}

}  // namespace
}  // namespace nBusTest
