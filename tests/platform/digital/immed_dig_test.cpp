// The common digital module's supervisor base: it reserves the port its
// settings name, gives back only a reservation it holds (under the chain it
// reserved with, whatever a later deploy changed), serves the task's reads
// and writes, and commits the task's lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "digital/immedDig.h"
#include "framework/tResourcePool.h"
#include "staticdigital/staticDigital.h"
#include "testkit/digitalFakes.h"

namespace {

using namespace nVQHUV100;
using nTestFakes::tCalls;
using nTestFakes::tRecordingPort;
using nVQHUV110::tImmedDigResource;
using nVQHUV110::tImmedDigSettings;
using nVQHUV110::tImmedDigSup;

// The pool entries and the settings both use this board, so a lookup can differ only by index.
const tGUID kBoard{{9, 8, 7, 6}};

// Settings reduced to the base fields. clone gives null, so a test has to hand this very object to
// the supervisor rather than a copy.
class tSettings final : public tImmedDigSettings {
 public:
  tObject* clone(int32_t&) const override { return nullptr; }
  void writeExternal(iObjectWriter& writer, int32_t& status) const override { writeBaseExternal(writer, status); }
  void readExternal(iObjectReader& reader, int32_t& status) override { readBaseExternal(reader, status); }
};

class tSupervisor final : public tImmedDigSup {};

// Stands for a task. The pool tells holders apart by the address of their facade, so two instances
// are two tasks even though neither offers a service.
class tOwner final : public iRuntimeFacade {
 public:
  tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
};

class ImmedDigSup : public testing::Test {
 protected:
  void SetUp() override {
    nPlatformHarness::setFrameworkResourcePool(&pool);
    tStatus2 status;
    pool.addResource(tGeneralIdentifier(kBoard, kImmedDigPrimName, 0), &port0Pool, status);
    pool.addResource(tGeneralIdentifier(kBoard, kImmedDigPrimName, 1), &emptyPool, status);
    ASSERT_EQ(status.getCode(), 0);
    settings.identifier() = tGeneralIdentifier(kBoard, kImmedDigPrimName, 0);
    settings.lines = 0x0F;
    settings.lineKind = 1;
  }
  // The harness holds a bare pointer to the fixture's pool, so it is cleared before the members
  // are destroyed.
  void TearDown() override { nPlatformHarness::setFrameworkResourcePool(nullptr); }

  // Declaration order matters from here on: the port is built with a reference to calls, and
  // port0Pool with the address of the port.
  tCalls calls;
  tRecordingPort port{"port", calls};
  tImmedDigResource port0Pool{&port};
  tImmedDigResource emptyPool;
  tResourcePool pool;
  tSettings settings;
  tOwner owner;
};

TEST_F(ImmedDigSup, GivesBackUnderTheChainItReservedWith) {
  tSupervisor sup;
  tStatus2 status;
  sup.initialize(settings, &owner, status);
  sup.reserveResource(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(sup.getProgress(), tImmedDigSup::kProgressReserved);
  // Index 1 is a real entry that nobody has reserved. A release that followed the newly deployed
  // settings would go there, and the reservation on index 0 would stay counted. A clean status
  // together with a count of 0 shows that the chain used for reserving was kept.
  settings.identifier().setIndex(1);
  sup.deploy(settings, status);
  sup.releaseResource(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(pool.reservationCount(), 0u);
  EXPECT_EQ(sup.getImmedDigPrimPtr(), nullptr);
}

TEST_F(ImmedDigSup, ReleasesNothingItDoesNotHold) {
  tOwner other;
  tStatus2 status;
  tGeneralIdentifier port0(kBoard, kImmedDigPrimName, 0);
  // Another task takes the port first, directly through the pool, so the supervisor's own attempt
  // has to come back busy.
  pool.reserveResource(port0, &other, status);
  tSupervisor sup;
  sup.initialize(settings, &owner, status);
  sup.reserveResource(status);
  EXPECT_EQ(status.getCode(), nVQWEG100::kFrameworkResourceBusy);
  // The first status already carries the busy error, so a fresh one is needed to see that
  // releasing without a reservation is quiet and not an error.
  tStatus2 release;
  sup.releaseResource(release);
  EXPECT_EQ(release.getCode(), 0);
  EXPECT_EQ(pool.reservationCount(&other), 1u) << "the other task keeps its port";
}

// The pool finds the entry, but its leaf has no port to offer. The supervisor must then undo what
// it took, or the count would stay at 1 after a failed reserve.
TEST_F(ImmedDigSup, RefusesALeafWithoutAPort) {
  settings.identifier().setIndex(1);
  tSupervisor sup;
  tStatus2 status;
  sup.initialize(settings, &owner, status);
  sup.reserveResource(status);
  EXPECT_EQ(status.getCode(), kDigitalLeafWithoutResource);
  EXPECT_EQ(pool.reservationCount(), 0u);
}

// A port a driver shares out by lines: each task takes its own lines, one
// that wants a line already held is refused, and each gives back its own.
TEST_F(ImmedDigSup, ReservesAPortSharedByLinesByItsLines) {
  tMaskedReservationStrategy lines;
  nVQKAZ000::tSharedImmedDigResource shared(&port, &lines);
  tStatus2 status;
  pool.addResource(tGeneralIdentifier(kBoard, kImmedDigPrimName, 2), &shared, status);
  settings.identifier().setIndex(2);
  struct tTask {
    uint32_t lines;
    int32_t code;
  };
  const tTask tasks[] = {{0x0F, 0}, {0xF0, 0}, {0x18, nVQWEG100::kFrameworkResourceBusy}};
  tOwner owners[3];
  tSupervisor sups[3];
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // One settings object serves all three supervisors in turn. By the time the first one
    // releases, it reads 0x18, so that supervisor can only give back 0x0F if it kept its own
    // lines.
    settings.lines = tasks[k].lines;
    tStatus2 reserved;
    sups[k].initialize(settings, &owners[k], reserved);
    sups[k].reserveResource(reserved);
    EXPECT_EQ(reserved.getCode(), tasks[k].code);
  }
  // 0x0F and 0xF0 make 0xFF; the refused task must leave no trace in the mask.
  EXPECT_EQ(lines.getReservedMask(), 0xFFu);
  EXPECT_EQ(sups[1].getImmedDigPrimPtr(), &port);
  tStatus2 released;
  sups[0].releaseResource(released);
  EXPECT_EQ(released.getCode(), 0);
  EXPECT_EQ(lines.getReservedMask(), 0xF0u) << "the other task keeps its lines";
  sups[1].releaseResource(released);
  EXPECT_EQ(lines.getReservedMask(), 0u);
}

TEST_F(ImmedDigSup, CommitReadAndWrite) {
  settings.initialStateLines = 0x03;
  settings.initialValues = 0x01;
  tSupervisor sup;
  tStatus2 status;
  sup.initialize(settings, &owner, status);
  sup.reserveResource(status);
  sup.control(1, nullptr, nullptr, status);
  EXPECT_EQ(sup.getProgress(), tImmedDigSup::kProgressCommitted);
  tControlParameterBlock in, out, shortBlock;
  // The lines travel as a 32-bit value with the low byte first, so these bytes mean 0x0000000A.
  // The length is passed explicitly because the literal contains zero bytes.
  ASSERT_TRUE(in.assign(reinterpret_cast<const uint8_t*>("\x0A\x00\x00\x00"), 4));
  ASSERT_TRUE(out.resize(4));
  ASSERT_TRUE(shortBlock.resize(2));
  sup.control(tImmedDigSup::kWriteLinesCode, &in, nullptr, status);
  sup.control(tImmedDigSup::kReadLinesCode, nullptr, &out, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(out.getData()[0], 0x0A);
  // Commit sets the line kind for the whole mask before it writes the initial states, and that
  // write is limited to 0x3. The task's own write then covers all its lines, 0xF, and the read
  // uses the same mask.
  EXPECT_EQ(calls, (tCalls{"port.setLineKind 0xF 1", "port.writeLines 0x3 0x1", "port.writeLines 0xF 0xA",
                           "port.readLines 0xF"}));
  // Two bytes cannot hold the 32-bit line value. Each refusal gets its own status, so an earlier
  // error cannot pass for the expected one.
  tStatus2 refused;
  sup.control(tImmedDigSup::kWriteLinesCode, &shortBlock, nullptr, refused);
  EXPECT_EQ(refused.getCode(), kDigitalNotAllowed);
  tStatus2 unknown;
  sup.control(999, nullptr, nullptr, unknown);
  EXPECT_EQ(unknown.getCode(), kDigitalUnsupported);
  sup.releaseResource(status);
}

TEST(XQSGMaskedIdentifier, IsAMaskedSelectorThatClonesWhole) {
  tXQSGMaskedIdentifier lines(0x17, 1);
  tStatus2 status;
  iResourceIdentifier* copy = lines.cloneLink(status);
  // The copy is known only through its interface, so the cast checks its real class. A clone made
  // by the base class would lose the second value and fail here.
  auto* typed = objectCast<tXQSGMaskedIdentifier>(static_cast<tObject*>(copy));
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getMask(), 0x17u);
  EXPECT_EQ(typed->getSecond(), 1u);
  // The derived class must also pass as a plain mask, so code that looks for a tMaskedIdentifier
  // accepts it too.
  EXPECT_NE(objectCast<tMaskedIdentifier>(static_cast<tObject*>(copy)), nullptr);
  delete copy;
}

}  // namespace
