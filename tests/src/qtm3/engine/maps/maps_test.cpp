// The QTM3 maps: their state after reset, checked against the layout the
// generator made from their descriptions, and the behaviour their users and
// the interrupt path rely on.
#include <gtest/gtest.h>

#include <memory>

#include "harness/faults.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tInTimer.h"
#include "regmaps/qtm3/tOutTimer.h"
#include "src/qtm3/engine/regmapTestSupport.h"
#include "testkit/sweep.h"

using namespace nRegmapTest;

namespace {

// ---------------------------------------------------------------------------
// The state after reset, as the blocks' tables give it: which registers are
// dirty, what their first flush writes (offset in the map's window, bytes,
// value), and that every other soft copy is 0. Written out here, not taken
// from the generated layout, so that a transcription error in a description
// shows.

struct tResetWrite {
  // One register that reset leaves dirty. The offset counts from the map's own start, so one timer
  // list serves wherever the timer is embedded. A register with no entry must come out of reset
  // clean.
  uint32_t id;
  uint32_t offset;
  uint32_t bytes;
  uint64_t value;
};

const std::vector<tResetWrite> kInTimerReset = {
    {2, 0x04, 4, 0},  {4, 0x08, 4, 0},  {7, 0x0C, 4, 0},  {9, 0x10, 4, 0},  {11, 0x14, 4, 0}, {12, 0x18, 4, 0},
    {14, 0x1C, 4, 0}, {15, 0x20, 4, 0}, {16, 0x24, 2, 0}, {17, 0x26, 2, 0}, {20, 0x34, 4, 0},
};
const std::vector<tResetWrite> kOutTimerReset = {
    {2, 0x04, 4, 0},  {4, 0x08, 4, 0},  {5, 0x0C, 4, 0},  {7, 0x10, 4, 0},  {8, 0x14, 4, 0},  {10, 0x18, 4, 0},
    {11, 0x1C, 4, 0}, {12, 0x20, 4, 0}, {13, 0x24, 2, 0}, {14, 0x26, 2, 0}, {17, 0x30, 4, 0},
};
// Two registers do not start at 0: 0x18 holds 0x0303 and 0x1A holds 0x000C. Both values must go
// out with the first flush.
const std::vector<tResetWrite> kAIReset = {
    {0, 0x00, 4, 0},  {2, 0x04, 4, 0},  {6, 0x08, 4, 0},  {7, 0x0C, 4, 0},  {8, 0x10, 4, 0},
    {9, 0x14, 2, 0},  {10, 0x16, 2, 0}, {11, 0x18, 2, 0x0303}, {12, 0x1A, 2, 0x000C}, {14, 0x1E, 2, 0},
    {15, 0x20, 1, 0}, {16, 0x21, 1, 0}, {17, 0x22, 1, 0}, {18, 0x23, 1, 0}, {19, 0x24, 1, 0},
    {20, 0x25, 1, 0}, {21, 0x26, 1, 0}, {22, 0x27, 1, 0}, {23, 0x28, 4, 0}, {24, 0x2C, 4, 0},
    {25, 0x30, 4, 0}, {26, 0x34, 4, 0},
};
// The list starts at id 26 because no register below it is dirty after reset. Among those are the
// sixteen sample words, ids 8 to 23. The values 0x0100 at 0x6A and 0x1000 at 0x6C are the two that
// are not 0.
const std::vector<tResetWrite> kAOReset = {
    {26, 0x48, 4, 0}, {27, 0x4C, 1, 0}, {28, 0x4D, 1, 0}, {29, 0x4E, 1, 0}, {30, 0x4F, 1, 0}, {31, 0x50, 1, 0},
    {32, 0x51, 1, 0}, {33, 0x52, 1, 0}, {34, 0x53, 1, 0}, {35, 0x54, 2, 0}, {36, 0x56, 2, 0}, {39, 0x5C, 4, 0},
    {40, 0x60, 4, 0}, {41, 0x64, 4, 0}, {42, 0x68, 1, 0}, {44, 0x69, 1, 0}, {45, 0x6A, 2, 0x0100},
    {46, 0x6C, 2, 0x1000},
};
// Ids do not follow the addresses here: id 7 lies at 0x28 and id 8 at 0x00. A flush goes by id, so
// that is the order expected on the bus.
const std::vector<tResetWrite> kDIReset = {
    {1, 0x10, 4, 0},  {3, 0x14, 4, 0},  {5, 0x18, 4, 0},  {7, 0x28, 4, 0},  {8, 0x00, 1, 0},  {10, 0x01, 1, 0},
    {12, 0x04, 4, 0}, {16, 0x08, 4, 0}, {17, 0x0C, 4, 0}, {18, 0x1C, 4, 0}, {19, 0x20, 4, 0},
};
const std::vector<tResetWrite> kDOReset = {
    {1, 0x00, 1, 0}, {2, 0x02, 1, 0}, {3, 0x04, 4, 0},  {4, 0x08, 4, 0},  {6, 0x10, 4, 0},
    {7, 0x14, 4, 0}, {8, 0x18, 4, 0}, {11, 0x24, 4, 0}, {12, 0x28, 4, 0}, {13, 0x2C, 4, 0},
};

// One map with the numbers to check it against. The function pointers hide its concrete class, so
// the same loops can build, attach and initialise maps of six different types.
struct tMapCase {
  const char* name;
  uint32_t registers;
  uint32_t window;
  const std::vector<tResetWrite>* reset;
  // The embedded timer, where the block holds one.
  uint32_t timerBase;
  // Null for a map that embeds no timer; timerBase has no meaning then.
  const std::vector<tResetWrite>* timerReset;
  tRegisterMap* (*make)(iRegisterBus* bus, tStatus2* status);
  tRegisterMap* (*makeUnattached)();
  void (*init)(tRegisterMap& map, tStatus2* status);
};

template <class tMap>
tRegisterMap* makeMap(iRegisterBus* bus, tStatus2* status) {
  // The caller takes ownership of the raw pointer, which may be null. The tests put it straight
  // into a tModulePtr.
  return buildMap<tMap>(*bus, status).release();
}
template <class tMap>
tRegisterMap* makeUnattachedMap() {
  return new tMap();
}
template <class tMap>
void initMap(tRegisterMap& map, tStatus2* status) {
  // The cast is unchecked, so the map must have been made by the same case that supplies this
  // function.
  static_cast<tMap&>(map).init(status);
}
template <class tMap>
tMapCase mapCase(const char* name, uint32_t registers, uint32_t window, const std::vector<tResetWrite>& reset,
                 uint32_t timerBase = 0, const std::vector<tResetWrite>* timerReset = nullptr) {
  // Only the address of the list is kept. A temporary vector passed here would leave a dangling
  // pointer, so the lists are constants at namespace scope.
  return {name,     registers, window, &reset, timerBase, timerReset, makeMap<tMap>, makeUnattachedMap<tMap>,
          initMap<tMap>};
}

// The numbers are register count, window size and, for a block, the base of its timer. A timer has
// to end inside its block's window: in tAO it starts at 0x70, is 0x36 bytes long and ends at 0xA6,
// below 0xAC.
const tMapCase kMapCases[] = {
    mapCase<tAI>("tAI", 27, 0x90, kAIReset, 0x40, &kInTimerReset),
    mapCase<tAO>("tAO", 48, 0xAC, kAOReset, 0x70, &kOutTimerReset),
    mapCase<tDI>("tDI", 20, 0x80, kDIReset, 0x30, &kInTimerReset),
    mapCase<tDO>("tDO", 15, 0x84, kDOReset, 0x34, &kOutTimerReset),
    mapCase<tInTimer>("tInTimer", 22, 0x3A, kInTimerReset),
    mapCase<tOutTimer>("tOutTimer", 19, 0x36, kOutTimerReset),
};

// One map (without what it embeds) as its reset leaves it, and what its
// first flush, a second one and a forced one write.
void expectResetState(tRegisterMap& map, const std::vector<tResetWrite>& reset, tSimulatedBus& sim) {
  // The expected log grows in id order while the registers are checked. The comparison is
  // sensitive to order, so it also proves that a flush goes by id.
  std::vector<tAccess> firstFlush;
  for (uint32_t id = 0; id < map.registerCount(); ++id) {
    SCOPED_TRACE(testing::Message() << map.layout().name << " id " << id);
    const tResetWrite* entry = nullptr;
    // The entry stays null when the list does not have this id, and the register must then be
    // clean.
    for (const tResetWrite& r : reset) entry = r.id == id ? &r : entry;
    EXPECT_EQ(map.dirtyByte(id), entry != nullptr ? 1 : 0);
    tMapRegister* reg = map.registerById(id);
    // A fatal failure leaves only this helper, and the calling test goes on with its next map.
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->id(), id);
    // Strobes and direct reads keep no soft copy, so they have no value to compare.
    if (reg->hasSoftCopy()) {
      EXPECT_EQ(reg->softValue(), entry != nullptr ? entry->value : 0);
    }
    if (entry != nullptr) {
      EXPECT_EQ(reg->offset(), entry->offset);
      EXPECT_EQ(reg->width(), entry->bytes * 8);
      // The log holds bus addresses, so the map's base is added: register 0x04 of the timer in tAI
      // is expected at 0x40 + 0x04 = 0x44.
      firstFlush.push_back(wr(map.base() + entry->offset, entry->bytes, entry->value));
    }
  }
  tStatus2 status;
  // The three flushes depend on their order. The first needs the dirty bytes from reset, the
  // second needs them cleared, and the third must write although nothing is dirty.
  map.flushAll(&status);
  EXPECT_EQ(sim.take(), firstFlush) << map.layout().name << ": the first flush writes every writable register";
  map.flushAll(&status);
  EXPECT_TRUE(sim.take().empty()) << map.layout().name << ": a second flush writes nothing";
  map.flushAll(&status, true);
  EXPECT_EQ(sim.take(), firstFlush) << map.layout().name << ": a forced flush writes them all again";
  EXPECT_EQ(status.getCode(), 0);
}

TEST(QTM3Maps, ResetStateIsTheBlockTables) {
  for (const tMapCase& c : kMapCases) {
    SCOPED_TRACE(c.name);
    // The window has exactly the map's size, which shows that this much is enough.
    tSimulatedBus sim(c.window);
    tStatus2 status;
    tModulePtr<tRegisterMap> map(c.make(&sim.bus, &status));
    ASSERT_TRUE(map);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_STREQ(map->layout().name, c.name);
    EXPECT_EQ(map->registerCount(), c.registers);
    EXPECT_EQ(map->layout().windowSize, c.window);
    EXPECT_TRUE(sim.take().empty()) << "building a map touches no hardware";
    ASSERT_EQ(map->embeddedCount(), c.timerReset != nullptr ? 1u : 0u);
    if (c.timerReset != nullptr) {
      tRegisterMap& timer = *map->embedded(0);
      EXPECT_EQ(timer.base(), c.timerBase);
      EXPECT_EQ(timer.bus(), &sim.bus) << "the timer uses its block's bus";
      // Timer and block are checked one after the other on the same log. Each call expects only
      // its own map's writes, so a block whose flush also wrote its timer would fail here.
      expectResetState(timer, *c.timerReset, sim);
    }
    expectResetState(*map, *c.reset, sim);
  }
}

// A map that does not fit its bus's window is refused, its timer with it,
// and nothing is accessed; a window of exactly the map's size serves.
TEST(QTM3Maps, EveryMapNeedsItsWholeWindow) {
  for (const tMapCase& c : kMapCases) {
    SCOPED_TRACE(c.name);
    // One byte too few: tAI, for example, gets 0x8F of the 0x90 it needs.
    tSimulatedBus sim(c.window - 1);
    tStatus2 status;
    tModulePtr<tRegisterMap> map(c.make(&sim.bus, &status));
    // The object exists even when it is refused. The error is in the status, and a null bus marks
    // the map as unusable.
    ASSERT_TRUE(map);
    EXPECT_EQ(status.getCode(), kErrValueTooLarge);
    EXPECT_EQ(map->bus(), nullptr);
    for (uint32_t e = 0; e < map->embeddedCount(); ++e) EXPECT_EQ(map->embedded(e)->bus(), nullptr);
    // Even a forced flush must do nothing on a map without a bus, and it is called here with no
    // status to report to.
    map->flushAll(nullptr, true);
    EXPECT_TRUE(sim.take().empty());
  }
}

TEST(QTM3Maps, AnEmbeddedTimerStaysWithItsBlock) {
  tSimulatedBus sim(0x90);
  tSimulatedBus other(0x90);
  tStatus2 status;
  tAI ai(&sim.bus, &status);
  tStatus2 moved;
  // The timer's place is fixed by its block, so a move to another bus is refused. The write below
  // proves that the refusal changed nothing: it still lands on the first bus, at 0x40 + 0x38 =
  // 0x78.
  ai.inTimer.attach(other.bus, 0, &moved);
  EXPECT_EQ(moved.getCode(), kErrNotAllowed);
  ai.inTimer.writeConfigStrobe(16, &status);
  EXPECT_EQ(sim.take(), std::vector<tAccess>{wr(0x78, 2, 0x10)});
  EXPECT_TRUE(other.take().empty());
  ai.init(&status);
  EXPECT_EQ(status.getCode(), 0) << "initialising the block again attaches its timer where it is";
}

// Building a map, in one step or two (construction, attach, init), under
// every allocation failure: whatever fails, the map works or is not there,
// and each run ends with nothing allocated.
TEST(QTM3Maps, AllocationFailuresLeaveNothingBehind) {
  for (const tMapCase& c : kMapCases) {
    SCOPED_TRACE(c.name);
    tSimulatedBus sim(c.window);
    // Both ways end in the same state but allocate at different points, so each gets a sweep of
    // its own.
    for (bool twoSteps : {false, true}) {
      SCOPED_TRACE(twoSteps ? "construct, attach, init" : "construct over the bus");
      nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
        tStatus2 status;
        // An unattached map has no bus and reports no status. Its first possible error comes from
        // attach.
        tModulePtr<tRegisterMap> map(twoSteps ? c.makeUnattached() : c.make(&sim.bus, &status));
        if (!map) return;
        if (twoSteps) {
          // One status runs through both steps, so a failure in attach is still there when init
          // has returned.
          map->attach(sim.bus, 0, &status);
          c.init(*map, &status);
        }
        if (nPlatformHarness::tAllocationFaults::fired()) {
          EXPECT_EQ(status.getCode(), kErrOutOfMemory) << "a sync object that cannot be opened fails the map";
          return;
        }
        EXPECT_EQ(status.getCode(), 0);
        // Emptying the log first makes the count below cover the forced flush alone.
        sim.take();
        map->flushAll(&status, true);
        // The count is that of the map's own list. A block's embedded timer adds nothing to it.
        EXPECT_EQ(sim.take().size(), c.reset->size());
      });
    }
  }
}

class AOBlock : public tMapFixture<tAO> {
 protected:
  // 0x58 is the offset that readBack reads in this block, as the last test of the fixture shows.
  AOBlock() : tMapFixture(0x58) {}
  tAO& ao = map;
};

TEST_F(AOBlock, DacSamplesAreOneStoreOfTheSignExtendedCode) {
  int16_t sample = -1;
  // Going through int32_t extends the sign, so the sample -1 becomes 0xFFFFFFFF and fills the
  // whole word. Element 3 lies at 3 * 4 = 0x0C and element 15 at 0x3C.
  ao.regArray0x00W[3].write(static_cast<uint32_t>(int32_t{sample}), &status);
  ao.regArray0x00W[15].writeField(1, 0x00007FFF, &status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x0C, 4, 0xFFFFFFFF), wr(0x3C, 4, 0x7FFF)}));
  // Element 15 is id 23, so the array starts at id 8.
  EXPECT_EQ(&ao.regArray0x00W[15], ao.registerById(23));
  tStatus2 local;
  // A strobe has no soft copy to take a field from. The getter answers a fixed pattern together
  // with an error and does not touch the bus.
  EXPECT_EQ(ao.regArray0x00W[3].getField(0, &local), 0xDEADBEEFu);
  EXPECT_EQ(local.getCode(), -50009);
  EXPECT_EQ(fileOf(local), "tao");
}

TEST_F(AOBlock, StrobesCheckTheirFields) {
  ao.reg40.writeField(1, 15, &status, false);
  ao.reg6E.writeField(1, 0xABC, &status, false);
  // The named writer cuts its value to the field without an error, so 0xFABC goes out as 0xABC.
  // writeField refuses a value that does not fit, as 0x1000 shows below.
  ao.reg6E.writeBits0To11(0xFABC, &status);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x40, 4, 0xF), wr(0x6E, 2, 0x0ABC), wr(0x6E, 2, 0x0ABC)}));
  for (auto [field, value] : {std::pair<uint32_t, uint32_t>{1, 16}}) {
    tStatus2 local;
    ao.reg40.writeField(field, value, &local, false);
    EXPECT_EQ(local.getCode(), -50005);
  }
  tStatus2 a, b;
  ao.reg6E.writeField(1, 0x1000, &a, false);
  // Field 0 is the whole 16-bit register, so 0x10000 is the first value too large for it.
  ao.reg6E.writeField(0, 0x10000, &b, false);
  EXPECT_EQ(a.getCode(), -50005);
  EXPECT_EQ(b.getCode(), -50005);
  EXPECT_TRUE(take().empty());
}

TEST_F(AOBlock, ConfigurationBytesWriteOnlyWhenChangedForcedOrDirty) {
  ao.regArray0x4C[2].write(0, &status, false);  // dirty from reset: written
  ao.regArray0x4C[2].write(0, &status, false);  // clean and unchanged: nothing
  // Setting bit 6 makes the byte 0x40 and dirty, which is why the plain flush writes it. The same
  // value then goes out again only because the last write is forced.
  ao.regArray0x4C[2].setBit6(1, &status);
  ao.regArray0x4C[2].flush(&status, false);
  ao.regArray0x4C[2].write(0x40, &status, true);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x4E, 1, 0), wr(0x4E, 1, 0x40), wr(0x4E, 1, 0x40)}));
  tStatus2 a, b, c;
  // The first and third calls name ids these registers do not have and fail even with 0. The
  // second names a valid field that is too narrow for 64.
  ao.reg48.setField(8, 0, &a);
  ao.reg48.setField(4, 64, &b);
  ao.reg54.setField(5, 0, &c);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(b.getCode(), -50005);
  EXPECT_EQ(c.getCode(), -50003);
  tStatus2 d;
  // The block has 48 registers, so 48 is the first id out of range. The error comes from the map,
  // and its file name keeps the mixed case that register errors lack.
  ao.isDirty(48, &d);
  EXPECT_EQ(d.getCode(), -50003);
  EXPECT_EQ(fileOf(d), "tAO");
}

TEST_F(AOBlock, TheOutputTimerSitsAt0x70AndItsPulseBitGoesOutOnce) {
  // A strobe writes even when its bit is 0, which puts a plain 0 at 0x70.
  ao.outTimer.strobeCommandBit23(0, &status);
  ao.outTimer.writeConfigStrobe(2, &status);
  // Bit 18 is field 8 of the register at 0x70 + 0x20 = 0x90. It goes out with the next flush and
  // then drops from the soft copy, so the forced flush after it writes 0.
  ao.outTimer.reg20.setBit18(1, &status);
  ao.outTimer.reg20.flush(&status, false);
  EXPECT_EQ(ao.outTimer.reg20.getField(8, &status), 0u);
  EXPECT_EQ(ao.outTimer.dirtyByte(12), 0);
  ao.outTimer.reg20.flush(&status, true);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x70, 4, 0), wr(0xA4, 2, 2), wr(0x90, 4, 1u << 18), wr(0x90, 4, 0)}));
  tStatus2 local;
  // A refused getter answers all ones in the register's own width, here 16 bits. An 8-bit register
  // gives 0xFF.
  EXPECT_EQ(ao.outTimer.reg26.getField(2, &local), 0xFFFFu);
  EXPECT_EQ(local.getCode(), -50003);
  EXPECT_EQ(fileOf(local), "touttimer");
}

// Two views of 0x58: the FIFO port (a strobe) and the read-back register.
TEST_F(AOBlock, TheViewsOf0x58AreIndependent) {
  sim.window.setReadValue(0x58, 4, 0x55);
  ao.reg58W.write(0x1234, &status);
  ao.reg58R.refresh(&status);
  EXPECT_EQ(ao.reg58R.softCopy(), 0x55u);
  // readBack makes a bus read of its own instead of using the soft copy just refreshed, so the log
  // shows two reads of 0x58.
  EXPECT_EQ(ao.readBack(&status), 0x55u);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x58, 4, 0x1234), rd(0x58, 4, 0x55), rd(0x58, 4, 0x55)}));
}

class AIBlock : public tMapFixture<tAI> {
 protected:
  AIBlock() : tMapFixture(0x04) {}
  tAI& ai = map;
};

TEST_F(AIBlock, FieldsStrobesAndDirectReads) {
  tStatus2 a;
  ai.reg00W.setField(24, 1, &a);
  EXPECT_EQ(a.getCode(), -50003);
  // Field 25 is the top bit, so setting it gives 0x80000000. Id 24 just before it is refused.
  ai.reg00W.setField(25, 1, &status);
  EXPECT_EQ(ai.reg00W.softCopy(), 0x80000000u);
  for (uint32_t field : {8u, 11u}) {
    tStatus2 local;
    ai.reg2C.setField(field, 0, &local);
    EXPECT_EQ(local.getCode(), -50003);
  }
  tStatus2 b;
  ai.reg1C.writeField(1, 0x1000, &b, false);
  EXPECT_EQ(b.getCode(), -50005);
  ai.reg1C.writeField(1, 0xFFF, &status, false);
  sim.window.setReadValue(0x08, 4, 0xA5A55A5A);
  // A direct read keeps no soft copy, so each readField costs one bus access. That is also why
  // getField fails on this register below.
  EXPECT_EQ(ai.reg08R.readField(1, &status), 0xA5A55A5Au);
  EXPECT_EQ(ai.reg08R.readField(0, &status), 0xA5A55A5Au);
  // This is a 16-bit view of the same address: it makes a two-byte access and returns the low half
  // of the planted word.
  EXPECT_EQ(ai.reg08R16.read16(&status), 0x5A5A);
  EXPECT_EQ(sim.window.log(),
            (std::vector<tAccess>{wr(0x1C, 2, 0x0FFF), rd(0x08, 4, 0xA5A55A5A), rd(0x08, 4, 0xA5A55A5A),
                                  rd(0x08, 2, 0x5A5A)}));
  tStatus2 c;
  EXPECT_EQ(ai.reg08R.getField(1, &c), 0xDEADBEEFu);
  EXPECT_EQ(c.getCode(), -50009);
}

TEST_F(AIBlock, DirtyBytesByHandleAndTheCouplingBits) {
  tStatus2 a;
  EXPECT_EQ(ai.isDirty(27, &a), 0);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(fileOf(a), "tAI");
  // The handle ends in 0x0E, which is id 14. That register has been dirty since reset, hence the
  // 1.
  EXPECT_EQ(ai.isDirty(0xFE00000Eu, &status), 1) << "bits 25..31 of a handle are ignored: id 14 (0x1E)";
  ai.flushAll(&status);
  sim.window.clearLog();
  ai.regArray20[7].writeBit0(1, &status);  // coupling bit of AO channel 3
  // Reset left 0x0303 in this register. Setting 0 replaces both fields at once, and the flush
  // sends the 0.
  ai.reg18.set(0, &status);
  ai.reg18.flush(&status, false);
  EXPECT_EQ(sim.window.log(), (std::vector<tAccess>{wr(0x27, 1, 1), wr(0x18, 2, 0)}));
  EXPECT_EQ(ai.regArray20[7].id(), 22u);
}

TEST(InputTimer, OffsetsFollowTheHolder) {
  tSimulatedBus sim(0x90);
  tStatus2 status;
  tAI ai(&sim.bus, &status);
  // Both blocks sit on the same bus at base 0, so only the place of each timer tells the accesses
  // apart. Interrupt control at 0x2C is 0x40 + 0x2C = 0x6C for tAI and 0x30 + 0x2C = 0x5C for tDI.
  tDI di(&sim.bus, &status);
  ai.inTimer.writeInterruptControl(0x80, &status);  // enabling source 15
  di.inTimer.writeInterruptControl(0x00400100, &status);
  di.inTimer.acknowledgeInterruptBit22(1, &status);
  // Field 6 of this strobe is bit 5, so the value 1 is written as 0x20 at the timer's base, 0x40.
  ai.inTimer.reg00.writeField(6, 1, &status, false);
  ai.inTimer.writeConfigStrobe(16, &status);
  EXPECT_EQ(sim.window.log(), (std::vector<tAccess>{wr(0x6C, 4, 0x80), wr(0x5C, 4, 0x00400100), wr(0x5C, 4, 1u << 22),
                                                    wr(0x40, 4, 0x20), wr(0x78, 2, 0x10)}));
  sim.window.clearLog();
  tStatus2 a, b, c;
  ai.inTimer.reg00.writeField(6, 2, &a, false);
  ai.inTimer.reg38.writeField(0, 0x10000, &b, false);
  EXPECT_EQ(ai.inTimer.reg00.getField(0, &c), 0xDEADBEEFu);
  EXPECT_EQ(a.getCode(), -50005);
  EXPECT_EQ(b.getCode(), -50005);
  EXPECT_EQ(c.getCode(), -50009);
  // These ids fall between valid fields of the register. The value 0 would fit anywhere, so only
  // the id can cause the refusal.
  for (uint32_t field : {4u, 10u, 14u, 17u, 19u, 21u}) {
    tStatus2 local;
    ai.inTimer.reg04.setField(field, 0, &local);
    EXPECT_EQ(local.getCode(), -50003) << "field " << field;
  }
  sim.window.setReadValue(0x54, 2, 0xBEEF);
  ai.inTimer.status14.refresh(&status);
  EXPECT_EQ(ai.inTimer.status14.softCopy(), 0xBEEF);
  tStatus2 held;
  fail(held);
  // With an error already held, refresh makes no bus access and fills the soft copy with ones. The
  // log below has a single read of 0x54, the one made before the failure.
  ai.inTimer.status14.refresh(&held);
  EXPECT_EQ(ai.inTimer.status14.softCopy(), 0xFFFF);
  // Routing writes by handle: 0x08000002 is field 1 (bit 0) of 0x04.
  ai.inTimer.writeField(0x08000002, 1, &status);
  EXPECT_EQ(sim.window.log(), (std::vector<tAccess>{rd(0x54, 2, 0xBEEF), wr(0x44, 4, 1)}));
  EXPECT_EQ(status.getCode(), 0);
}

class DIBlock : public tMapFixture<tDI> {
 protected:
  // The whole QTM3 register space, with the DI window at its place.
  DIBlock() : tMapFixture(0x04, 0x600, 0x530) {}
  // With the block at 0x530, its register 0x24 appears in the log at 0x554. The input timer's 0x2C
  // appears at 0x530 + 0x30 + 0x2C = 0x58C.
  tDI& di = map;
};

TEST_F(DIBlock, InterruptStrobesWriteExactlyTheirWords) {
  di.reg24.write(0x21, &status);      // enable source 0 with its acknowledge
  di.reg24.write(0x82, &status);      // enable source 1
  di.strobeReg24Bit4(1, &status);     // disable source 0
  di.strobeReg24Bit6(1, &status);     // disable source 1
  di.reg24.writeBit0(1, &status);     // acknowledge source 0
  di.reg24.writeBit1(1, &status);     // acknowledge source 1
  di.reg24.writeBit0(0, &status);     // a 0 still makes one write
  di.inTimer.writeInterruptControl(0x10000010, &status);  // input-timer source 13
  std::vector<tAccess> expected;
  // One write per call in the order of the calls, with no bits carried over: 0x21 is bits 5 and 0,
  // 0x82 is bits 7 and 1, and each later word holds only the bit its call names.
  for (uint64_t word : {0x21, 0x82, 0x10, 0x40, 0x01, 0x02, 0x00}) expected.push_back(wr(0x554, 4, word));
  expected.push_back(wr(0x58C, 4, 0x10000010));
  EXPECT_EQ(sim.window.log(), expected);
  tStatus2 a, b;
  di.reg24.writeField(5, 2, &a, false);
  di.reg24.writeField(3, 1, &b, false);
  EXPECT_EQ(a.getCode(), -50005);
  EXPECT_EQ(b.getCode(), -50003);
}

TEST_F(DIBlock, ReadersSettersAndTheSplitViewsOf0x10) {
  tStatus2 held;
  fail(held);
  // A failed status turns the read into all ones in the soft copy, so the bit answers 1 although
  // the bus was not read.
  EXPECT_EQ(di.reg10R.readBit0(&held), 1u);
  EXPECT_EQ(di.reg10R.softCopy(), 0xFFFFFFFFu);
  EXPECT_EQ(di.reg10R.getField(1, &held), 0xFFFFFFFFu);
  // The setter keeps only the two bits of its field: 6 is binary 110 and leaves 2.
  di.reg04W.setBits14To15(6, &status);
  EXPECT_EQ(di.reg04W.getField(4, &status), 2u);
  // The read-only view takes the value in its soft copy but does not become dirty, so flushAll has
  // nothing to write for it. An explicit flush is refused.
  di.reg10R.setField(1, 1, &status);
  EXPECT_EQ(di.dirtyByte(0), 0);
  tStatus2 a;
  di.reg10R.flush(&a, false);
  EXPECT_EQ(a.getCode(), -50012);
  // 0x530 + 0x10 is 0x540. The read-only view takes its bit from the planted 3 while the writable
  // view keeps the 0xF0F0 written to it, so neither soft copy disturbs the other.
  sim.window.setReadValue(0x540, 4, 0x3);
  di.reg10W.write(0xF0F0, &status, false);
  EXPECT_EQ(di.reg10R.readBit1(&status), 1u);
  EXPECT_EQ(di.reg10W.softCopy(), 0xF0F0u);
  tStatus2 b;
  EXPECT_EQ(di.reg01.getField(1, &b), 0xFFu);
  EXPECT_EQ(b.getCode(), -50003);
  EXPECT_EQ(tDI::tReg0C::fieldMask(12, &status), 0x80000000u);
  EXPECT_EQ(tDI::tReg0C::fieldShift(12, &status), 31u);
}

using DOBlock = tMapFixture<tDO>;

TEST_F(DOBlock, WholeWritesHandlesAndLookups) {
  // Flushing first leaves the map clean, so the next write of an unchanged value can be seen to do
  // nothing.
  map.flushAll(&status);
  sim.window.clearLog();
  map.reg08.write(0, &status, false);  // the value it holds, clean: nothing
  map.reg08.write(0, &status, true);
  // The low part of the handle, 0x0C, is id 12, the register at 0x28. The handle refused further
  // down has id 15, one past the last register.
  map.setField(0x0800000C, 3, &status);  // field 1 of 0x28, soft copy only
  EXPECT_EQ(map.reg28.softCopy(), 3u);
  map.reg28.flush(&status, false);
  // The value is cut to twelve bits, so 0xFFFF goes out as 0xFFF in a two-byte write.
  map.reg30.writeBits0To11(0xFFFF, &status);
  map.outTimer.writeCommand(0x1, &status);
  EXPECT_EQ(sim.window.log(), (std::vector<tAccess>{wr(0x08, 4, 0), wr(0x28, 4, 3), wr(0x30, 2, 0xFFF), wr(0x34, 4, 1)}));
  tStatus2 a, b;
  map.setField(0x0800000F, 1, &a);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(tDO::tReg14::fieldMask(4, &status), 0x3000u);
  EXPECT_EQ(tDO::tReg14::fieldMask(6, &b), 0xFFFFFFFFu);
  EXPECT_EQ(b.getCode(), -50003);
  // The timer's base and its register's offset are both 0x34, which puts the strobe at 0x68.
  EXPECT_EQ(map.outTimer.reg34.offset() + map.outTimer.base(), 0x68u);
}

}  // namespace
