// The remote AO channel and bundle against the simulated board: the codes of
// the configuration request, the refusals, the collected write sent as one
// request, and what the bundle builds.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "braid/ao/tBraidMultiAO_DACPrimitive.h"
#include "braid/ao/tBraidQTM3AO_DACPrimitive.h"
#include "harness/faults.h"
#include "src/braid/ai/remoteAnalogRig.h"

namespace {

using namespace nVQTESSP100;
using nRemoteAnalogTest::tRig;
using tLines = std::vector<std::string>;

// The class number under which the tests look up a channel's requests; the object number beside it
// is the channel's own.
constexpr uint16_t kDAC = 1312;

// Both kinds come back as the base class, so a test drives them through the same calls. The
// channel is returned even when its construction failed, and the caller has to look at status.
std::unique_ptr<tBraidQTM3AO_DACPrimitive> makeDAC(tRig& rig, uint32_t channel, bool student, tStatus2& status) {
  if (student)
    return std::unique_ptr<tBraidQTM3AO_DACPrimitive>(
        new tEduLAB_AO_DACPrimitive(rig.messages(), rig.pool, &rig.caps, channel, status));
  return std::unique_ptr<tBraidQTM3AO_DACPrimitive>(
      new tBraidQTM3AO_DACPrimitive(rig.messages(), rig.pool, &rig.caps, channel, status));
}

TEST(RemoteAODAC, AFreshChannelCommitsItsDefaultsToItsOwnObject) {
  tRig rig;
  tStatus2 status;
  std::unique_ptr<tBraidQTM3AO_DACPrimitive> dac = makeDAC(rig, 2, false, status);
  dac->commit(status);
  ASSERT_EQ(status.getCode(), 0);
  // The bytes are those that second 0, third 1, mode 0 and source 7 give in the table below, so
  // these are the settings a fresh channel starts from. Channel 2 shows that the object number
  // follows the channel.
  EXPECT_EQ(rig.requestsTo(kDAC, 2), (tLines{"method 8: 00 01 00 00 5A 00"})) << "the capability byte is the product's";
  EXPECT_EQ(rig.requestCount(), 1u);
  EXPECT_TRUE(rig.board.analog().dacs[2].enabled);
}

// Settings {0, value 2, value 3, 0, value 5, value 6} on a channel: the
// configuration request's four codes and flag, or the refusal (and then only
// the disable goes out).
TEST(RemoteAODAC, EverySettingHasItsCodeOrItsRefusal) {
  // A row with null bytes expects a refusal. The named values land at positions 1, 2, 4 and 5 of
  // the settings; positions 0 and 3 stay 0.
  struct tCase {
    const char* name;
    uint32_t second, third, mode, source, channel;
    bool student;
    int32_t code;
    const char* bytes;  // codes 2, 3, 5, 6, capability, flag
  };
  // Mode 9 depends on the channel: it gives code 4 on channel 0 and 5 on channel 3, and is refused
  // on channel 1. Mode 6 on channel 1 gives 00 01 01 00 5A 01, where the third byte is the mode's
  // code and the last the flag. The student device sends mode 5 unchanged and sets the flag too,
  // but leaves it 0 for mode 0.
  const tCase cases[] = {
      {"value 2 = 2 gives 1", 2, 1, 0, 7, 0, false, 0, "01 01 00 00 5A 00"},
      {"value 2 = 3 is refused", 3, 1, 0, 7, 0, false, -50150, nullptr},
      {"value 3 = 0 gives 0", 0, 0, 0, 7, 0, false, 0, "00 00 00 00 5A 00"},
      {"value 3 = 2 is refused", 0, 2, 0, 7, 0, false, -50150, nullptr},
      {"mode 3 gives 2", 0, 1, 3, 7, 0, false, 0, "00 01 02 00 5A 00"},
      {"mode 6 gives 1 and the coupling flag", 0, 1, 6, 7, 1, false, 0, "00 01 01 00 5A 01"},
      {"mode 9 on channel 0 gives 4", 0, 1, 9, 7, 0, false, 0, "00 01 04 00 5A 00"},
      {"mode 9 on channel 3 gives 5", 0, 1, 9, 7, 3, false, 0, "00 01 05 00 5A 00"},
      {"mode 9 on channel 1 names itself", 0, 1, 9, 7, 1, false, -200153, nullptr},
      {"mode 2 is refused", 0, 1, 2, 7, 0, false, -200153, nullptr},
      {"mode 12 is refused", 0, 1, 12, 7, 0, false, -200153, nullptr},
      {"source 4 gives 3", 0, 1, 0, 4, 2, false, 0, "00 01 00 03 5A 00"},
      {"source 11 on channel 2 gives 6", 0, 1, 0, 11, 2, false, 0, "00 01 00 06 5A 00"},
      {"source 0 names none", 0, 1, 0, 0, 0, false, -200269, nullptr},
      {"source 5 is refused", 0, 1, 0, 5, 0, false, -200268, nullptr},
      {"source 2 is no source", 0, 1, 0, 2, 0, false, -224604, nullptr},
      {"source 10 on channel 2 names itself", 0, 1, 0, 10, 2, false, -224604, nullptr},
      {"the student device takes mode 5 as it is", 0, 1, 5, 7, 0, true, 0, "00 01 05 00 5A 01"},
      {"the student device takes mode 0", 0, 1, 0, 7, 1, true, 0, "00 01 00 00 5A 00"},
      {"the student device refuses mode 1", 0, 1, 1, 7, 0, true, -200153, nullptr},
  };
  for (const tCase& c : cases) {
    // A fresh board for each row, because the expected lines are the channel's whole request log.
    tRig rig;
    tStatus2 status;
    std::unique_ptr<tBraidQTM3AO_DACPrimitive> dac = makeDAC(rig, c.channel, c.student, status);
    const tAO_DACSettings settings = {0, c.second, c.third, 0, c.mode, c.source};
    dac->setSettings(settings, status);
    // The status is not looked at between the two calls, so a refusal by either shows in the final
    // code. With a refusal the commit sends method 10, the disable, in place of the configuration.
    dac->commit(status);
    EXPECT_EQ(status.getCode(), c.code) << c.name;
    const tLines expected = c.bytes != nullptr ? tLines{std::string("method 8: ") + c.bytes} : tLines{"method 10:"};
    EXPECT_EQ(rig.requestsTo(kDAC, c.channel), expected) << c.name;
  }
}

TEST(RemoteAODAC, ACommitTheDeviceRefusesDisablesTheChannel) {
  tRig rig;
  // Makes the board answer the configuration request, method 8, with this error.
  rig.board.analog().statusFor(kDAC, 8, -225000);
  tStatus2 status;
  std::unique_ptr<tBraidQTM3AO_DACPrimitive> dac = makeDAC(rig, 1, false, status);
  dac->commit(status);
  EXPECT_EQ(status.getCode(), -225000);
  // The disable goes out although the status already holds the board's error, and that first code
  // is the one the caller keeps.
  EXPECT_EQ(rig.requestsTo(kDAC, 1), (tLines{"method 8: 00 01 00 00 5A 00", "method 10:"}));
  EXPECT_EQ(rig.board.analog().dacs[1].disables, 1u);
}

TEST(RemoteAODAC, SingleValuesAndTheOtherControlCodesAreRefused) {
  tRig rig;
  tStatus2 status;
  std::unique_ptr<tBraidQTM3AO_DACPrimitive> dac = makeDAC(rig, 0, false, status);
  const int16_t value = 5;
  EXPECT_FALSE(dac->writeSample(&value, status));
  EXPECT_EQ(status.getCode(), -50256);
  // The four control steps share a signature, so one loop over member pointers covers them. Each
  // gets a fresh status; otherwise the code left by the step before could pass for its own.
  for (void (tBraidQTM3AO_DACPrimitive::*step)(tStatus2&) :
       {&tBraidQTM3AO_DACPrimitive::arm, &tBraidQTM3AO_DACPrimitive::start, &tBraidQTM3AO_DACPrimitive::stop,
        &tBraidQTM3AO_DACPrimitive::disarm}) {
    tStatus2 other;
    (dac.get()->*step)(other);
    EXPECT_EQ(other.getCode(), -50256);
  }
  // The refusals are made on this side, without asking the board.
  EXPECT_EQ(rig.requestCount(), 0u);
}

TEST(RemoteAODAC, CollectedValuesGoInOneRequestByteForByte) {
  tRig rig;
  tStatus2 status;
  std::unique_ptr<tBraidQTM3AO_DACPrimitive> first = makeDAC(rig, 0, false, status);
  std::unique_ptr<tBraidQTM3AO_DACPrimitive> second = makeDAC(rig, 1, false, status);
  // Both channels append to the same two vectors, where a value and the id at the same index
  // belong together.
  tVector<uint32_t> values;
  tVector<uint16_t> ids;
  // Samples are read low byte first: 34 12 becomes 0x1234 and FF 0F becomes 0x0FFF.
  const uint8_t a[2] = {0x34, 0x12}, b[2] = {0xFF, 0x0F};
  first->collect(a, values, ids, status);
  second->collect(b, values, ids, status);
  ASSERT_EQ(rig.requestCount(), 0u) << "collecting sends nothing";
  // Channel 1 does the sending, yet the request is found under object 0, the first channel
  // collected. One send covers the values of both.
  second->send(values, ids, status);
  ASSERT_EQ(status.getCode(), 0);
  // Each array is led by a length in bytes that counts its own two bytes. 00 0A is 2 + 2 * 4 for
  // the values 00 00 12 34 and 00 00 0F FF; 00 06 is 2 + 2 * 2 for the ids 0 and 1. Numbers go
  // high byte first, the reverse of the samples.
  EXPECT_EQ(rig.requestsTo(kDAC, 0),
            (tLines{"method 9: 00 00 00 0A 00 00 12 34 00 00 0F FF 00 06 00 00 00 01"}));
  EXPECT_EQ(rig.board.analog().dacs[0].lastValue, 0x1234u);
  EXPECT_EQ(rig.board.analog().dacs[1].lastValue, 0x0FFFu);
}

TEST(RemoteAODAC, ASendThatCannotGoWholeGoesNotAtAll) {
  struct tCase {
    const char* name;
    bool noFreeId;
    bool failedVector;
    int32_t code;
  };
  const tCase cases[] = {
      {"no free transfer id", true, false, -88710},
      {"a vector that failed to grow", false, true, -50352},
  };
  for (const tCase& c : cases) {
    tRig rig;
    tStatus2 status;
    std::unique_ptr<tBraidQTM3AO_DACPrimitive> dac = makeDAC(rig, 0, false, status);
    tVector<uint32_t> values;
    tVector<uint16_t> ids;
    const uint8_t sample[2] = {1, 0};
    // The value's append is the collect's one allocation.
    if (c.failedVector) nPlatformHarness::tAllocationFaults::failNth(1);
    dac->collect(sample, values, ids, status);
    // Disarmed before the send, so the fault can hit the collect alone and the send has all the
    // memory it asks for.
    nPlatformHarness::tAllocationFaults::disarm();
    // Set after the collect, so the shortage of ids meets the send and nothing else.
    nVQBXL100::tBTIDPoolFactory::setNoFreeId(rig.pool, c.noFreeId);
    dac->send(values, ids, status);
    // Put back before the channel and the rig are torn down at the end of the pass, so that they
    // meet an ordinary pool.
    nVQBXL100::tBTIDPoolFactory::setNoFreeId(rig.pool, false);
    EXPECT_EQ(status.getCode(), c.code) << c.name;
    EXPECT_EQ(rig.requestCount(), 0u) << c.name;
  }
}

TEST(RemoteAODAC, ASampleWiderThanARequestValueIsRefusedWhenTheChannelIsBuilt) {
  for (uint32_t width : {0u, 1u, 4u, 5u, 8u}) {
    tRig rig;
    // Must be set before the channel is built, since the width is checked during construction.
    rig.ao.sampleBytes = width;
    tStatus2 status;
    std::unique_ptr<tBraidQTM3AO_DACPrimitive> dac = makeDAC(rig, 0, false, status);
    // A request value is a uint32_t, so 4 bytes is the widest sample that fits; 5 and 8 are
    // refused.
    EXPECT_EQ(status.getCode(), width > 4 ? -50150 : 0) << width;
    if (width > 4) continue;
    // The first `width` bytes, low byte first; nothing read beyond them.
    const uint8_t sample[4] = {0x11, 0x22, 0x33, 0x44};
    tVector<uint32_t> values;
    tVector<uint16_t> ids;
    dac->collect(sample, values, ids, status);
    // Width 4 takes 11 22 33 44 as 0x44332211, width 1 stops at 0x11, and width 0 gives 0. The
    // final 0 of the chain is not reached, as 0, 1 and 4 are the widths that get this far.
    const uint32_t expected = width == 0 ? 0 : width == 1 ? 0x11 : width == 4 ? 0x44332211 : 0;
    EXPECT_EQ(values[0], expected) << width;
  }
}

TEST(RemoteAODAC, AbortWriteFromAnotherThreadEndsASendTheDeviceHolds) {
  tRig rig;
  tStatus2 status;
  std::unique_ptr<tBraidQTM3AO_DACPrimitive> dac = makeDAC(rig, 0, false, status);
  // The board keeps back its answer to method 9, which leaves the send waiting until something
  // else ends it.
  rig.board.script(nSim::tSimScript::hold(kDAC).onMethod(9));
  std::mutex lock;
  std::condition_variable arrived;
  bool held = false;
  rig.board.setObserver([&](const nSim::tSimExchange& e) {
    // Byte 3 of a request is its method number: two transport bytes and one more come before it.
    // The size test keeps the index within shorter messages.
    if (e.request.size() > 3 && e.request[3] == 9) {
      std::lock_guard<std::mutex> guard(lock);
      held = true;
      arrived.notify_all();
    }
  });
  tVector<uint32_t> values;
  tVector<uint16_t> ids;
  const uint8_t sample[2] = {7, 0};
  dac->collect(sample, values, ids, status);
  // The sending thread has a status of its own, so the two threads do not write to the same one.
  tStatus2 sendStatus;
  std::thread sender([&] { dac->send(values, ids, sendStatus); });
  {
    std::unique_lock<std::mutex> guard(lock);
    // The cancel has to meet a send that is already under way, so the test waits until the request
    // has reached the board. The predicate covers a notification that came before the wait began,
    // and a spurious wakeup.
    arrived.wait(guard, [&] { return held; });
  }
  tStatus2 abortStatus;
  dac->requestCancel(abortStatus);
  // Joined before the held answer is released, so it is the cancel that ends the send. If the
  // cancel did nothing, the test would hang here.
  sender.join();
  // The observer refers to locals of this test, so it is taken off the board before they go.
  rig.board.setObserver(nullptr);
  rig.board.releaseHeld();
  EXPECT_EQ(abortStatus.getCode(), 0);
  EXPECT_LT(sendStatus.getCode(), 0) << "the send ended with an error, not as written";
  EXPECT_EQ(rig.pool->freeCount(), 3u) << "the send's id came back";
}

// --- The bundle --------------------------------------------------------------------

TEST(RemoteAOBundle, OneChannelPerAOChannelThenFIFOAndTimingAndTheInitialRequests) {
  // A skip other than 0 tells the bundle not to send its initial requests.
  struct tCase {
    const char* name;
    bool student;
    uint32_t skip;
  };
  const tCase cases[] = {{"a board", false, 0}, {"the student device", true, 0}, {"initial requests skipped", false, 1}};
  const tStudentBlock studentBlock{};
  for (const tCase& c : cases) {
    tRig rig;
    if (c.student) rig.caps.studentBlock = &studentBlock;
    tStatus2 status;
    const tGUID guid{{1, 2, 3, 4}};
    tBraidMultiAO_DACPrimitive bundle(&rig.caps, &guid, rig.messages(), rig.events(), rig.pool, c.skip, nullptr,
                                      status);
    ASSERT_EQ(status.getCode(), 0) << c.name;
    ASSERT_EQ(bundle.channelCount(), 4u) << c.name;
    for (uint32_t i = 0; i < 4; ++i) {
      tObject* channel = bundle.getChannel(i, status);
      EXPECT_EQ(objectCast<tEduLAB_AO_DACPrimitive>(channel) != nullptr, c.student) << c.name;
      // The cast to the base class must succeed for the student device too, because its channel
      // class derives from it. The number checks that the index and the channel agree.
      EXPECT_EQ(objectCast<tBraidQTM3AO_DACPrimitive>(channel)->getChannel(), i) << c.name;
    }
    ASSERT_NE(bundle.getOutputFIFO(), nullptr) << c.name;
    ASSERT_NE(bundle.getTimingController(), nullptr) << c.name;
    // As the device's AO slot reads it: the driver's kernel transfer
    // subscribes with the timing controller's notifier.
    const iMultiAO_DACPrimitive& slot = bundle;
    EXPECT_NE(slot.getHardwareEventNotifier(), nullptr) << c.name;
    EXPECT_EQ(slot.getHardwareEventNotifier(), bundle.getRemoteTimingController()->getEventNotifier()) << c.name;
    // Without the skip, two requests are expected here: method 8 to class 1376 and method 11 to
    // channel 0.
    const tLines initial = c.skip != 0 ? tLines{} : tLines{"method 8: 01 00"};
    EXPECT_EQ(rig.requestsTo(1376), initial) << c.name;
    const tLines flag = c.skip != 0 ? tLines{} : tLines{"method 11: 00"};
    EXPECT_EQ(rig.requestsTo(kDAC, 0), flag) << c.name;
    // Index 4 is one past the last of four channels. It comes last in the pass because it leaves
    // an error in the status the earlier checks rely on.
    bundle.getChannel(4, status);
    EXPECT_EQ(status.getCode(), -50150) << c.name;
  }
}

TEST(RemoteAOBundle, AProductWithoutAOGivesAnEmptyBundle) {
  tRig rig;
  // Null AO capabilities count as a product with no channels, not as an error: the status stays 0.
  rig.caps.aoCaps = nullptr;
  tStatus2 status;
  tBraidMultiAO_DACPrimitive bundle(&rig.caps, nullptr, rig.messages(), rig.events(), rig.pool, 0, nullptr, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(bundle.channelCount(), 0u);
  EXPECT_EQ(bundle.getTimingController(), nullptr);
  // With no channels even index 0 is out of range, and gives the same code as index 4 does on a
  // board with four.
  bundle.getChannel(0, status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(rig.requestCount(), 0u);
}

TEST(RemoteAOBundle, AChannelThatCannotBeBuiltEndsTheBundle) {
  tRig rig;
  // Six bytes do not fit a four-byte request value, so building a channel fails.
  rig.ao.sampleBytes = 6;
  tStatus2 status;
  tBraidMultiAO_DACPrimitive bundle(&rig.caps, nullptr, rig.messages(), rig.events(), rig.pool, 0, nullptr, status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(bundle.getOutputFIFO(), nullptr);
  EXPECT_EQ(bundle.getTimingController(), nullptr);
  // The skip argument is 0, so the initial requests were asked for; the failed channel ends the
  // construction before they are sent.
  EXPECT_EQ(rig.requestCount(), 0u);
}

}  // namespace
