// The immediate AO write as a task runs it: the AO DAC supervisor reserves
// the channels, the transfer supervisor makes its primitive by factory name
// and links the channel array, and each value reaches its channel's data
// register in buffer order.
#include <gtest/gtest.h>

#include "aoSupervisorTestSupport.h"
#include "primitives/qtm3/ao/tQTM3AO_DACPrimitive.h"
#include "src/primitives/qtm3/ao/aoDacTestSupport.h"

namespace nAOSupervisorTests {
namespace {

using nAODacTest::aoData;
using nAODacTest::tQTM3Blocks;
using nMapTest::tAccess;
using nMapTest::wr;

// Uses register-backed channels on simulated blocks in place of journaling doubles, so the whole
// path from the task script to the register access is covered.
TEST(AOWrite, ThreeSamplesOfTwoChannelsReachTheDataRegistersInBufferOrder) {
  tQTM3Blocks blocks;
  tStatus2 status;
  nVQTESSP100::tQTM3AO_DACPrimitive c0(blocks.ao.get(), blocks.ai.get(), 0, 0, 0, status);
  nVQTESSP100::tQTM3AO_DACPrimitive c1(blocks.ao.get(), blocks.ai.get(), 1, 0, 0, status);
  ASSERT_EQ(status.getCode(), 0);
  // Declared ahead of the harness scope because the parked pools must outlive the harness.
  std::vector<std::unique_ptr<nVQTESSL100::tAO_DACLeafPool>> pools;
  tModuleClasses classes(allAOClasses());
  {
    nTaskHarness::tTaskHarness harness;
    nTaskHarness::addModuleConfigurers(harness);
    parkChannels(harness, pools, {&c0, &c1}, status);
    ASSERT_TRUE(harness.runScript(aoTaskHead(2, kPlainFactory) + "setup\n", status)) << harness.why();
    auto* xfer = objectCast<nVQTESSL100::tAOImmedTransferSupervisor>(
        static_cast<tObject*>(harness.findSupervisor("xfer")));
    ASSERT_NE(xfer, nullptr);
    ASSERT_NE(xfer->getPrimitive(), nullptr);
    // Discards the accesses recorded during construction and setup, so the next take returns those
    // of the write alone.
    blocks.take();

    // Stride 2: the values sit back to back as 16-bit codes.
    const int16_t buffer[6] = {0x100, 0x101, 0x200, 0x201, -3, 0x7FFF};
    EXPECT_EQ(xfer->getPrimitive()->write(3, 0, buffer, 0, status), 3u);
    EXPECT_EQ(status.getCode(), 0);
    // Three samples of two channels give six 4-byte writes, alternating between the channels. The
    // code -3 is sign-extended to 0xFFFFFFFD, while 0x7FFF keeps its value.
    EXPECT_EQ(blocks.take(), (std::vector<tAccess>{wr(aoData(0), 4, 0x100), wr(aoData(1), 4, 0x101),
                                                   wr(aoData(0), 4, 0x200), wr(aoData(1), 4, 0x201),
                                                   wr(aoData(0), 4, 0xFFFFFFFD), wr(aoData(1), 4, 0x7FFF)}));
    ASSERT_TRUE(harness.runScript("teardown\nexpectReserved 0\n", status)) << harness.why();
  }
}

class AOTask : public tAOTaskFixture {};

// The fifth value in each journal line is s4, which the script head sets to the channel number
// plus one; the others are defaults. The transfer primitive must hold the very array the DAC
// supervisor built, not a copy, and teardown has to clear both the array and the primitive.
TEST_F(AOTask, SetupReservesEveryChannelInOrderAndHandsEachItsSettings) {
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory) + "setup\nexpectReserved 2\n"));
  EXPECT_EQ(journal, (tJournal{"ch0.setSettings 0,0,1,0,1,7", "ch1.setSettings 0,0,1,0,2,7"}));
  nVQTESSL100::tPointerArray* array = dac()->getChannelArray();
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->count, 2u);
  EXPECT_EQ(array->items[0], &ch0);
  EXPECT_EQ(array->items[1], &ch1);
  auto* primitive = static_cast<nVQTESSL100::tAOImmedTransferPrimitiveBase*>(transfer()->getPrimitive());
  EXPECT_EQ(primitive->getChannelArray(), array);
  EXPECT_EQ(primitive->getStride(), 2u);
  ASSERT_TRUE(run("teardown\nexpectReserved 0\n"));
  EXPECT_EQ(dac()->getChannelArray(), nullptr);
  EXPECT_EQ(transfer()->getPrimitive(), nullptr);
}

// ch1 fails its commit, so it is not uncommitted, and ch2 is not reached at all. Only ch0 had
// committed and needs undoing. The supervisor stays in state 40 and reports ch1's code.
TEST_F(AOTask, CommitFailingOnTheSecondOfThreeChannelsUndoesOnlyTheFirst) {
  ch1.failOn("commit", -200077);
  ASSERT_TRUE(run(aoTaskHead(3, kPlainFactory) + "setup\n"));
  journal.clear();
  ASSERT_TRUE(run("control dac commit\nexpect -200077\nexpectState dac 40\n"));
  EXPECT_EQ(journal, (tJournal{"ch0.commit", "ch1.commit", "ch0.uncommit"}));
}

// The first error, -200011, is the one reported. The journaling channel records nothing when it is
// handed a failed status, so seeing ch1 and ch2 in the journal shows that ch0's error was kept
// away from their calls. The state still goes back to 40.
TEST_F(AOTask, UncommitAfterAFailureStillReachesEveryLaterChannel) {
  ch0.failOn("uncommit", -200011);
  ch1.failOn("uncommit", -200022);
  ASSERT_TRUE(run(aoTaskHead(3, kPlainFactory) + "setup\ncontrol dac commit\n"));
  journal.clear();
  ASSERT_TRUE(run("control dac uncommit\nexpect -200011\nexpectState dac 40\n"));
  EXPECT_EQ(journal, (tJournal{"ch0.uncommit", "ch1.uncommit", "ch2.uncommit"}));
}

// Code 257 sets the flag to 1 and 258 sets it to 0, on channel 0 alone. Before a reservation there
// is no channel to act on and the answer is -50004. Neither code moves the supervisor out of state
// 30.
TEST_F(AOTask, TheBlockFlagCodesTouchOnlyChannelZeroAndNeedAChannel) {
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory) + "initialize dac\ncontrol dac 257\nexpect -50004\n"));
  EXPECT_TRUE(journal.empty());
  ASSERT_TRUE(run("link dac\nreserve dac\n"));
  journal.clear();
  ASSERT_TRUE(run("control dac 257\ncontrol dac 258\nexpectState dac 30\n"));
  EXPECT_EQ(journal, (tJournal{"ch0.setBlockFlag 1", "ch0.setBlockFlag 0"}));
}

// 259 is the first code after the two block flag codes. All three refusals leave the state at 40
// and the journal empty.
TEST_F(AOTask, CodesTheDACSupervisorDoesNotEnableAreRefusedBeforeAnyChannelActs) {
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory) + "setup\n"));
  journal.clear();
  ASSERT_TRUE(run("control dac start\nexpect -50256\ncontrol dac arm\nexpect -50256\ncontrol dac 259\nexpect "
                  "-50256\nexpectState dac 40\n"));
  EXPECT_TRUE(journal.empty());
}

TEST_F(AOTask, WithoutABankCommitAndUncommitAreRefusedWithoutReachingThePrimitive) {
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory) + "setup\n"));
  for (const char* code : {"commit", "uncommit", "start", "arm", "disarm"}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(run(std::string("control xfer ") + code + "\nexpect -50256\n"));
    EXPECT_EQ(transfer()->getState(), 40u);
    // The refusal is the supervisor's own: the primitive's would name it.
    const std::string& source = harness.results().back().source;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(source.rfind("vqtesslk:tAOImmedTransferSupervisor", 0), 0u) << source;
  }
}

// The source count goes to 1 with setup and back to 0 with teardown. Stop writes exactly one done
// event and leaves the state at 40.
TEST_F(AOTask, StopWritesTheDoneEventAndTheSourceIsAnnouncedWhileReserved) {
  auto& actions = harness.facade().actions();
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory) + "setup\n"));
  EXPECT_EQ(actions.sources(1), 1);
  ASSERT_TRUE(run("control xfer stop\n"));
  EXPECT_EQ(transfer()->getState(), 40u);
  EXPECT_EQ(actions.isDoneEvents(), 1u);
  ASSERT_TRUE(run("teardown\n"));
  EXPECT_EQ(actions.sources(1), 0);
}

// Stop is still accepted here; it just writes no event, and no source is announced at setup.
TEST_F(AOTask, WithNoSoftwareActionTheStreamIsNeverTouched) {
  auto& actions = harness.facade().actions();
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory, "noAction=1") + "setup\n"));
  EXPECT_EQ(actions.sources(1), 0);
  ASSERT_TRUE(run("control xfer stop\nteardown\n"));
  EXPECT_EQ(actions.isDoneEvents(), 0u);
  EXPECT_EQ(actions.sources(1), 0);
}

TEST_F(AOTask, ATaskWithoutAnActionStreamCannotInitializeTheTransfer) {
  // Services are withdrawn before the script runs, because initializing the transfer is the step
  // that needs the action stream. The expect line consumes the -89000, so the script itself still
  // succeeds.
  harness.facade().offerServices(false);
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory) + "initialize xfer\nexpect -89000\n"));
}

// The factory name is resolved when the transfer is reserved, not at initialize or link, so the
// earlier steps pass. After -88300 the source count must be back at 0.
TEST_F(AOTask, AnUnknownFactoryLeavesNoPrimitiveAndWithdrawsTheSource) {
  ASSERT_TRUE(run(aoTaskHead(2, "nVQTESSL100::tNoSuchFactory") + "initialize dac\ninitialize xfer\nlink dac\nlink "
                                                                    "xfer\nreserve xfer\nexpect -88300\n"));
  EXPECT_EQ(transfer()->getPrimitive(), nullptr);
  EXPECT_EQ(harness.facade().actions().sources(1), 0);
}

// This name belongs to a registered class that is no factory. The failure is therefore one of
// type, -89000, and not the -88300 of a name that can't be found.
TEST_F(AOTask, AFactoryNameOfAnotherClassIsRefusedAndTheInstanceDeleted) {
  ASSERT_TRUE(run(aoTaskHead(2, kDACSettings) + "initialize dac\ninitialize xfer\nlink dac\nlink xfer\nreserve "
                                                "xfer\nexpect -89000\n"));
  EXPECT_EQ(transfer()->getPrimitive(), nullptr);
}

// The two records are swapped: the DAC supervisor gets the transfer's settings and the transfer
// supervisor gets the DAC's.
TEST_F(AOTask, DeployWithAnotherSettingsClassIsRefused) {
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory) + "initialize dac\ninitialize xfer\ndeploy dac ts\nexpect "
                                                 "-89000\ndeploy xfer ds\nexpect -89000\n"));
}

// Initialize makes three reservers from the first settings. The later deploy cuts them to one
// before anything is reserved, so only ch0 is taken and the channel array has a single item.
TEST_F(AOTask, ADeployWithFewerEntriesShrinksTheReservers) {
  ASSERT_TRUE(run(aoTaskHead(3, kPlainFactory) + "initialize dac\n"));
  EXPECT_EQ(dac()->reserverCount(), 3u);
  EXPECT_EQ(dac()->multiReserverSize(), 3u);
  ASSERT_TRUE(run("set ds channels=1\ndeploy dac\nlink dac\nreserve dac\nexpectReserved 1\n"));
  EXPECT_EQ(dac()->reserverCount(), 1u);
  EXPECT_EQ(dac()->multiReserverSize(), 1u);
  ASSERT_EQ(dac()->getChannelArray()->count, 1u);
  EXPECT_EQ(dac()->getChannelArray()->items[0], &ch0);
}

// A new s4 for channel 1 is accepted, and both channels are handed their settings again, the
// unchanged ch0 included. Changing an index or the number of channels gives -50150. The second
// refused script first restores the index, so the count alone causes that refusal. The empty
// journal shows that neither refused deploy passed on settings.
TEST_F(AOTask, WhileReservedADeployMayChangeSettingsButNotTheChannels) {
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory) + "setup\n"));
  journal.clear();
  ASSERT_TRUE(run("set ds 1.s4=9\ndeploy dac\n"));
  EXPECT_EQ(journal, (tJournal{"ch0.setSettings 0,0,1,0,1,7", "ch1.setSettings 0,0,1,0,9,7"}));
  journal.clear();
  ASSERT_TRUE(run("set ds 1.index=2\ndeploy dac\nexpect -50150\n"
                  "set ds 1.index=1 channels=1\ndeploy dac\nexpect -50150\nexpectReserved 2\n"));
  EXPECT_TRUE(journal.empty());
  ASSERT_EQ(dac()->getChannelArray()->count, 2u);
  // The channels go back to the pools they came from.
  ASSERT_TRUE(run("teardown\nexpectReserved 0\n"));
  for (auto& pool : pools) EXPECT_FALSE(pool->getStrategy().isReserved());
}

// The fixture parks indexes 0 to 2, so index 7 has no pool and the third reservation fails with
// -88700. The entries for channels 0 and 1 must not stay reserved.
TEST_F(AOTask, AFailedReservationLeavesNothingReservedAndNoChannelArray) {
  ASSERT_TRUE(run(aoTaskHead(3, kPlainFactory) + "set ds 2.index=7\ninitialize dac\nlink dac\nreserve dac\nexpect "
                                                 "-88700\nexpectReserved 0\n"));
  EXPECT_EQ(dac()->getChannelArray(), nullptr);
}

// State 40 is the one before commit, so a cancelled commit ends where a plain uncommit would.
TEST_F(AOTask, CommitCancelWhileCommittedUncommitsEveryChannel) {
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory) + "setup\ncontrol dac commit\n"));
  journal.clear();
  ASSERT_TRUE(run("commitCancel dac\nexpectState dac 40\n"));
  EXPECT_EQ(journal, (tJournal{"ch0.uncommit", "ch1.uncommit"}));
}

// The request goes to the channels in array order, and it needs no commit first.
TEST_F(AOTask, RequestCancelReachesEveryReservedChannel) {
  ASSERT_TRUE(run(aoTaskHead(2, kPlainFactory) + "setup\n"));
  journal.clear();
  ASSERT_TRUE(run("requestCancel dac\n"));
  EXPECT_EQ(journal, (tJournal{"ch0.requestCancel", "ch1.requestCancel"}));
}

}  // namespace
}  // namespace nAOSupervisorTests
