// The two transfer loops on their own, over channel arrays built by hand,
// and the external forms of the AO settings records.
#include <gtest/gtest.h>

#include "aoSupervisorTestSupport.h"
#include "externalForm.h"
#include "harness/faults.h"
#include "supervisors/tAOImmedTransferSettings.h"
#include "supervisors/tAO_DACSettings.h"
#include "testkit/sweep.h"

namespace nAOSupervisorTests {
namespace {

using nVQTESSL100::tAOImmedTransferPrimitive;
using nVQTESSL100::tPointerArray;
using nVQTESSL100::tPolyWriteAOImmedTransferPrimitive;

// A hand-built channel array, standing in for the one a DAC supervisor makes. It owns the array
// but not the channels, so both must live through the write that uses them.
struct tArray {
  explicit tArray(const std::vector<iAO_DACPrimitive*>& channels) {
    tStatus2 status;
    // A list of no channels still creates an array with a count of zero, which the loops treat
    // differently from having no array.
    array.reset(tPointerArray::create(channels.size(), status));
    for (size_t i = 0; i < channels.size(); ++i) array->items[i] = channels[i];
  }
  tModulePtr<tPointerArray> array;
};

class AOTransferLoop : public testing::Test {
 protected:
  void SetUp() override {
    // The first word is the stride: 2 bytes from one value to the next, matching the int16_t
    // buffer. The expected values 10, 11, 20 and so on depend on it.
    const uint32_t words[4] = {2, 0, 0, 0};
    plain.setSettings(words, status);
    poly.setSettings(words, status);
  }
  tStatus2 status;
  tJournal journal;
  tAOImmedTransferPrimitive plain;
  tPolyWriteAOImmedTransferPrimitive poly;
  // Three samples for two channels, interleaved: 10 and 11 are the first sample, 20 and 21 the
  // second, 30 and 31 the third.
  const int16_t buffer[6] = {10, 11, 20, 21, 30, 31};
};

// Channel a takes 10, then b is handed 11 and fails. The first sample is therefore incomplete and
// the count is 0, although one channel was written. The journal shows b's call because the double
// records a call before it sets the failure code, and it shows no 20, so the second sample was not
// begun.
TEST_F(AOTransferLoop, AFailingWriteStopsTheLoopAndTheSampleIsNotCounted) {
  tJournalingChannel a("a", journal), b("b", journal);
  tArray channels({&a, &b});
  plain.setChannelArray(channels.array.get(), status);
  b.failOn("write", -200300);
  EXPECT_EQ(plain.write(3, 0, buffer, 0, status), 0u);
  EXPECT_EQ(status.getCode(), -200300);
  EXPECT_EQ(journal, (tJournal{"a.write 10", "b.write 11"}));
}

// One row for both loops: whether an array is set, how many channels it has, how many samples are
// asked for, and the status both must give.
struct tEdge {
  const char* name;
  bool withArray;
  uint32_t channels;
  uint32_t samples;
  int32_t code;
};

// A missing array is an error (-50004), while an empty array or zero samples succeeds. In each row
// the count is 0 and no channel is called.
TEST_F(AOTransferLoop, NothingToWriteThroughOrNoArrayYet) {
  tJournalingChannel a("a", journal);
  tRecordingPolyChannel p("p", 7, journal);
  for (const tEdge& e : {tEdge{"no array (write before linkResource)", false, 0, 3, -50004},
                         tEdge{"an empty array", true, 0, 3, 0}, tEdge{"no samples", true, 1, 0, 0}}) {
    SCOPED_TRACE(e.name);
    tArray plainChannels(e.channels ? std::vector<iAO_DACPrimitive*>{&a} : std::vector<iAO_DACPrimitive*>{});
    tArray polyChannels(e.channels ? std::vector<iAO_DACPrimitive*>{&p} : std::vector<iAO_DACPrimitive*>{});
    plain.setChannelArray(e.withArray ? plainChannels.array.get() : nullptr, status);
    poly.setChannelArray(e.withArray ? polyChannels.array.get() : nullptr, status);
    // Each write starts from its own clean status, so the first row's -50004 can't carry over into
    // the other loop or the next row.
    tStatus2 s1, s2;
    EXPECT_EQ(plain.write(e.samples, 0, buffer, 0, s1), 0u);
    EXPECT_EQ(poly.write(e.samples, 0, buffer, 0, s2), 0u);
    EXPECT_EQ(s1.getCode(), e.code);
    EXPECT_EQ(s2.getCode(), e.code);
    EXPECT_TRUE(journal.empty());
  }
}

// For each sample every channel adds its value and id, and then the last channel sends for all of
// them, which is why p0 sends nothing here. The second request holds just v20 and v21, so the
// lists start empty again for each sample.
TEST_F(AOTransferLoop, PolyWriteSendsOneRequestPerSampleWithEveryChannelInOrder) {
  tRecordingPolyChannel p0("p0", 5, journal), p1("p1", 9, journal);
  tArray channels({&p0, &p1});
  poly.setChannelArray(channels.array.get(), status);
  EXPECT_EQ(poly.write(3, 0, buffer, 0, status), 3u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(journal, (tJournal{"p0.collect", "p1.collect", "p1.send v10 v11 id5 id9", "p0.collect", "p1.collect",
                               "p1.send v20 v21 id5 id9", "p0.collect", "p1.collect", "p1.send v30 v31 id5 id9"}));
}

// The first request goes out and counts, the second fails and does not. Two sends in total show
// that the loop stopped there and left the third sample alone.
TEST_F(AOTransferLoop, PolyWriteCountsOnlySamplesWhoseRequestWentOut) {
  tRecordingPolyChannel p0("p0", 5, journal);
  tArray channels({&p0});
  poly.setChannelArray(channels.array.get(), status);
  p0.failSendAt = 2;
  EXPECT_EQ(poly.write(3, 0, buffer, 0, status), 1u);
  EXPECT_EQ(status.getCode(), tRecordingPolyChannel::kRemoteFailure);
  EXPECT_EQ(p0.sends, 2u);
}

// p1 adds its id but no value, leaving one value against two ids, and it leaves the status at
// success. The loop itself has to notice the shortfall and report -50352, since sending would pair
// values with the wrong channels or leave one out.
TEST_F(AOTransferLoop, PolyWriteSendsNothingWhenAListFellShort) {
  tRecordingPolyChannel p0("p0", 5, journal), p1("p1", 9, journal);
  tArray channels({&p0, &p1});
  poly.setChannelArray(channels.array.get(), status);
  p1.failCollectAppend = true;
  EXPECT_EQ(poly.write(3, 0, buffer, 0, status), 0u);
  EXPECT_EQ(status.getCode(), -50352);
  EXPECT_EQ(p1.sends, 0u);
}

// The local channel is second, yet not even p0.collect is in the journal. The interface of every
// channel is thus checked before the first one collects, and no request is left half built.
TEST_F(AOTransferLoop, PolyWriteRefusesAChannelWithoutTheRemoteInterfaceBeforeSending) {
  tRecordingPolyChannel p0("p0", 5, journal);
  tJournalingChannel local("local", journal);
  tArray channels({&p0, &local});
  poly.setChannelArray(channels.array.get(), status);
  EXPECT_EQ(poly.write(3, 0, buffer, 0, status), 0u);
  EXPECT_EQ(status.getCode(), -89000);
  EXPECT_TRUE(journal.empty());
}

// An immediate transfer refuses reading, the state steps and a bank primitive. Passing a null bank
// primitive is accepted with status 0, so a caller without a bank may make the call
// unconditionally.
TEST_F(AOTransferLoop, TheRefusedOperations) {
  struct tCase {
    const char* name;
    void (*call)(tAOImmedTransferPrimitive&, tStatus2&);
    int32_t code;
  };
  // The lambdas capture nothing, so they convert to the plain function pointers the rows hold.
  const tCase cases[] = {
      {"read", [](tAOImmedTransferPrimitive& p, tStatus2& s) { p.read(1, 0, nullptr, 0, s); }, -200454},
      {"commit", [](tAOImmedTransferPrimitive& p, tStatus2& s) { p.commit(s); }, -50256},
      {"arm", [](tAOImmedTransferPrimitive& p, tStatus2& s) { p.arm(s); }, -50256},
      {"start", [](tAOImmedTransferPrimitive& p, tStatus2& s) { p.start(s); }, -50256},
      {"stop", [](tAOImmedTransferPrimitive& p, tStatus2& s) { p.stop(s); }, -50256},
      {"disarm", [](tAOImmedTransferPrimitive& p, tStatus2& s) { p.disarm(s); }, -50256},
      {"uncommit", [](tAOImmedTransferPrimitive& p, tStatus2& s) { p.uncommit(s); }, -50256},
      {"a bank primitive", [](tAOImmedTransferPrimitive& p, tStatus2& s) { p.setBankPrimitive(&p, s); }, -50256},
      {"no bank primitive", [](tAOImmedTransferPrimitive& p, tStatus2& s) { p.setBankPrimitive(nullptr, s); }, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh status for each row keeps one refusal from deciding the next row's code.
    tStatus2 s;
    c.call(plain, s);
    EXPECT_EQ(s.getCode(), c.code);
  }
}

// ---- external forms

template <class tRecord>
void roundTrip(const tRecord& from, tRecord& to, std::vector<uint8_t>& bytes) {
  // A fatal assertion below returns from this helper only, and the calling test goes on to its own
  // checks.
  nTaskHarness::tByteFormWriter writer;
  int32_t code = 0;
  from.writeExternal(writer, code);
  ASSERT_EQ(code, 0);
  bytes = writer.bytes();
  nTaskHarness::tByteFormReader reader(bytes);
  to.readExternal(reader, code);
  ASSERT_EQ(code, 0);
  // Leftover bytes would mean that the reader skipped something the writer put out.
  EXPECT_EQ(reader.bytesLeft(), 0u);
}

TEST(AOSettingsForm, ACountOfZeroRoundTripsAsCountPeersAndBase) {
  nVQTESSL100::tAORefactorDACSettings empty, back;
  // The target starts with two entries, so the final count of 0 shows that reading replaces old
  // contents and does not add to them.
  ASSERT_TRUE(back.setEntryCount(2));
  std::vector<uint8_t> bytes;
  roundTrip(empty, back, bytes);
  tStatus2 s;
  EXPECT_EQ(back.getEntryCount(s), 0u);
  // count, three peer ids, the runtime primitive id.
  EXPECT_EQ(bytes.size(), 5u * 4u);
}

TEST(AOSettingsForm, EntriesRoundTripWithTheirIdentifiers) {
  nVQTESSL100::tAORefactorDACSettings from, back;
  ASSERT_TRUE(from.setEntryCount(2));
  tStatus2 s;
  // Entry 1 gets values that need all 32 bits or a sign, while entry 0 stays untouched so that its
  // defaults, such as s2=1 and s5=7, are checked too.
  from.entry(1).s0 = 0xFFFFFFFE;
  from.entry(1).s5 = -3;
  from.entry(1).identifier = tGeneralIdentifier(kBoard, "AO_DAC", 6);
  from.setPeerID(2, 77);
  std::vector<uint8_t> bytes;
  roundTrip(from, back, bytes);
  ASSERT_EQ(back.getEntryCount(s), 2u);
  EXPECT_EQ(back.getEntry(0, s)->s2, 1);
  EXPECT_EQ(back.getEntry(0, s)->s5, 7);
  EXPECT_EQ(back.getEntry(1, s)->s0, 0xFFFFFFFEu);
  EXPECT_EQ(back.getEntry(1, s)->s5, -3);
  EXPECT_TRUE(back.getEntry(1, s)->identifier.equalTo(&from.entry(1).identifier));
  EXPECT_EQ(back.getPeerID(2), 77u);
  // Index 2 is one past the last entry. This comes last because it puts -50003 into the status the
  // earlier lookups share.
  EXPECT_EQ(back.getEntry(2, s), nullptr);
  EXPECT_EQ(s.getCode(), -50003);
}

TEST(AOSettingsForm, AHostileEntryCountIsRefusedBeforeAnythingGrows) {
  // These four bytes are the entry count alone, a huge number with no entry data behind it.
  const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x7F};
  nTaskHarness::tByteFormReader reader(bytes);
  nVQTESSL100::tAORefactorDACSettings record;
  int32_t code = 0;
  record.readExternal(reader, code);
  EXPECT_EQ(code, -50005);
}

TEST(AOSettingsForm, TransferSettingsRoundTripEveryField) {
  nVQTESSL100::tAOImmedTransferSettings from, back;
  from.stride = 4;
  from.bankUpdate = 1;
  from.updateMask = 0xBEEF;
  from.dacSupervisorID = 3;
  from.noSoftwareAction = 1;
  from.bankSupervisorID = 9;
  from.setFactoryName(kPolyFactory);
  std::vector<uint8_t> bytes;
  roundTrip(from, back, bytes);
  EXPECT_EQ(back.stride, 4u);
  EXPECT_EQ(back.bankUpdate, 1u);
  EXPECT_EQ(back.updateMask, 0xBEEF);
  EXPECT_EQ(back.dacSupervisorID, 3u);
  // spare6 was not assigned above, so this is its default making the trip.
  EXPECT_EQ(back.spare6, 0xFFFFFFFFu);
  EXPECT_STREQ(back.getFactoryName(), kPolyFactory);
  EXPECT_EQ(back.noSoftwareAction, 1u);
  EXPECT_EQ(back.bankSupervisorID, 9u);
}

TEST(AOSettingsForm, MemoryMappedSettingsRoundTripWithAnEmptyAndAFullList) {
  nVQTESSL100::tAORefactorMemoryMappedSettings from, back;
  std::vector<uint8_t> bytes;
  roundTrip(from, back, bytes);
  EXPECT_EQ(back.word0, 0xFFFFFFFFu);
  EXPECT_TRUE(back.words().empty());
  from.half = 0x1234;
  from.word3 = 8;
  ASSERT_TRUE(from.addWord(5));
  ASSERT_TRUE(from.addWord(6));
  // The same target is read a second time, now going from an empty list to two words.
  roundTrip(from, back, bytes);
  EXPECT_EQ(back.half, 0x1234);
  EXPECT_EQ(back.word3, 8u);
  ASSERT_EQ(back.words().size(), 2u);
  EXPECT_EQ(back.words()[1], 6u);
}

// ---- a whole write task with memory failing

TEST(AOTaskSweep, SetupWriteAndTeardownFailCleanlyAtEveryAllocation) {
  // The classes are registered once, outside the swept function, so the sweep does not fail their
  // registration.
  tModuleClasses classes(allAOClasses());
  auto once = [&](const nTestSupport::tSweepRun&) {
    tJournal journal;
    tJournalingChannel a("a", journal), b("b", journal);
    // Pools on the stack: a leaf pool is a broker object, whose own
    // allocation the sweep would fail.
    nVQTESSL100::tAO_DACLeafPool poolA(&a), poolB(&b);
    nVQTESSL100::tAO_DACLeafPool* pools[] = {&poolA, &poolB};
    {
      // The harness lives in an inner scope: it is gone before the pools are checked below, and
      // the pools outlive it.
      nTaskHarness::tTaskHarness harness;
      nTaskHarness::addModuleConfigurers(harness);
      tStatus2 status;
      harness.park(tGeneralIdentifier(kBoard, "AO_DAC", 0), poolA, status);
      harness.park(tGeneralIdentifier(kBoard, "AO_DAC", 1), poolB, status);
      // Kept before the script reuses the status, to tell a failure to park from a failure of the
      // task.
      const int32_t parked = status.getCode();
      const bool ran =
          harness.runScript(aoTaskHead(2, kPlainFactory) + "setup\ncontrol dac commit\ncontrol xfer stop\n", status);
      // A driver that could not park its channels is the stand-in's
      // concern; the task then has nothing to reserve.
      if (!ran && parked == 0) {
        EXPECT_TRUE(status.getCode() == -50352 || status.getCode() == -52000)
            << status.getCode() << " parked " << parked << ": " << harness.why();
      }
      // Teardown gets a clean status, so an error from the script can't keep it from running.
      // Wherever setup broke off, no reservation and no announced source may remain.
      tStatus2 down;
      harness.teardown(down);
      EXPECT_EQ(harness.pool().reservationCount(), 0u);
      EXPECT_EQ(harness.facade().actions().sources(1), 0);
    }
    // Asks the pools themselves, independently of the harness's own count of reservations.
    for (auto* pool : pools) EXPECT_FALSE(pool->getStrategy().isReserved());
  };
  // The lower bound makes sure the sweep really got into the task; a run that ended at once would
  // otherwise pass unnoticed.
  EXPECT_GT(nTestSupport::sweepAllocationFailures(once), 10u);
  EXPECT_GT(nTestSupport::sweepStickyAllocationFailures(once), 10u);
}

}  // namespace
}  // namespace nAOSupervisorTests
