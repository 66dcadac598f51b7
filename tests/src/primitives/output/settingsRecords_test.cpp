// The input and output settings records: their defaults, their external
// forms (field order and the operation each field goes through, written
// down here a second time from the record tables), round trips through the
// object writer and reader and through the big-endian byte codecs, and the
// output record's channel-order list with its failure flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "harness/faults.h"
#include "primitives/input/inputSettingsData.h"
#include "primitives/output/outputTimingSettingsData.h"
#include "recordingValues.h"
#include "status/tStatus2.h"
#include "support/serialization.h"
#include "support/status.h"
#include "testkit/statusProbes.h"

namespace {

using nPlatformHarness::tAllocationFaults;
using nTestStatus::fileOf;

// Sets each field of a record to a value of its own and notes, in the
// order the calls come, what its external form must carry: the test's
// transcription of the field order and of the signed or unsigned operation.
// A call whose kind does not match the field's type does not compile.
class tExpectedForm {
 public:
  std::vector<tLoggedValue> log;

  tExpectedForm& s(int32_t& field, int32_t value) {
    field = value;
    log.push_back({"i32", static_cast<uint32_t>(value)});
    return *this;
  }
  tExpectedForm& u(uint32_t& field, uint32_t value) {
    field = value;
    log.push_back({"u32", value});
    return *this;
  }
  tExpectedForm& w(uint64_t& field, uint64_t value) {
    field = value;
    log.push_back({"u64", value});
    return *this;
  }
  // A 128-bit time: four unsigned words, most significant first.
  tExpectedForm& t(tTime128& field, uint64_t high, uint64_t low) {
    field = {high, low};
    for (uint64_t word : {high >> 32, high & 0xFFFFFFFFu, low >> 32, low & 0xFFFFFFFFu}) log.push_back({"u32", word});
    return *this;
  }
  // The output record's list: a u32 count, then each element.
  tExpectedForm& list(tVector<uint32_t>& field, const std::vector<uint32_t>& words) {
    field.clear();
    log.push_back({"u32", words.size()});
    for (uint32_t word : words) {
      field.push_back(word);
      log.push_back({"u32", word});
    }
    return *this;
  }
  size_t bytes() const {
    size_t n = 0;
    for (const tLoggedValue& v : log) n += v.kind == "u64" ? 8 : 4;
    return n;
  }
};

void fillFIFO(tInputFIFOSettingsData& r, tExpectedForm& e) {
  e.s(r.fifoMode, -3).u(r.sampleSize, 2).u(r.field3, 103).u(r.field4, 104).u(r.field5, 105).u(r.field6, 106);
  e.u(r.field7, 107).w(r.field8, 0x1122334455667788u).u(r.field9, 109);
}

void fillTiming(tInputTimingSettingsData& r, tExpectedForm& e) {
  e.s(r.divideEnable, -1).s(r.auxiliaryEnable, -2).u(r.divideCount, 3).u(r.clockBFirstCount, 4);
  e.u(r.clockBReloadCount, 5).u(r.separateClockB, 6).s(r.timerBit24Enable, -7).u(r.sampleCount, 8);
  e.s(r.countMode, -9).u(r.secondCount, 10).u(r.repeatEnable, 11).u(r.clockAFirstCount, 12);
  e.u(r.clockAReloadCount, 13).u(r.startOnArm, 14).s(r.endMode, -15).u(r.countObserverArgument, 16);
  e.u(r.followPLL, 17).u(r.mirrorClockRoute, 18);
  fillFIFO(r.fifo, e);
  e.u(r.scheduleTarget, 20).u(r.schedulerActionId, 21).u(r.scheduleTargetVariant, 22).u(r.lastWord, 23);
}

void fillImmediate(tInputImmediateTransferSettingsData& r, tExpectedForm& e) {
  e.s(r.waitMode, -2).u(r.samplesPerScan, 2).u(r.bytesPerSample, 4).u(r.finite, 1);
  e.w(r.sampleLimit, 0xA1B2C3D4E5F60718u).u(r.timed, 1).t(r.interval, 0x0102030405060708u, 0x090A0B0C0D0E0F10u);
  e.u(r.extraFlag, 0).u(r.minPeriodEnable, 1).u(r.minPeriod, 0x80000000u);
}

void fillHWTSP(tInputHWTSPSettingsData& r, tExpectedForm& e) {
  e.u(r.slotBytes, 8).u(r.sampleBytes, 4).u(r.samplesPerRecord, 3).u(r.lateLimit, 7).u(r.lateCheckEnable, 1);
  e.u(r.lateAsWarning, 1).s(r.compareMode, -1).s(r.copyMode, 2).t(r.interval, 0xFFFFFFFF00000001u, 2);
  e.u(r.waitForNew, 1);
}

void fillOutput(tOutputTimingSettingsData& r, tExpectedForm& e, const std::vector<uint32_t>& words) {
  e.u(r.updateInterval, 100).u(r.firstSegmentLength, 101).u(r.segmentLength, 102).u(r.segmentCount, 103);
  e.s(r.updateClockMode, -4).s(r.startTriggerOption, -5).s(r.field6, -6).s(r.field7, -7);
  e.s(r.segmentEventMode, -8).s(r.field9, -9).u(r.initialDelay, 110).s(r.flag11, -11).s(r.flag12, -12);
  e.s(r.flag13, -13).u(r.fifoEnable, 114).u(r.fifoEventsAtStartOff, 115).s(r.fifoMode, -16).u(r.fifoFlag, 117);
  e.list(r.extraWords, words);
  e.u(r.waitIdleAtStart, 126).u(r.field27, 127).u(r.field28, 128).u(r.field29, 129);
  e.w(r.field30, 0xCAFEF00D12345678u).u(r.field32, 132).s(r.startTriggerMode, -33).u(r.pllTracking, 134);
  e.u(r.field35, 135).u(r.field36, 136).u(r.field37, 137).u(r.schedulerSupervisorID, 138);
}

// The record's bytes through the big-endian codec.
template <class tRecord>
std::vector<uint8_t> bytesOf(const tRecord& record, tStatus2& status) {
  tByteVector out;
  tArrayWriter writer(out);
  record.writeExternal(kArrayWriteVisitor, &writer, tStatusRef::of(status));
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

template <class tRecord>
void readBytes(tRecord& record, const std::vector<uint8_t>& bytes, tStatus2& status) {
  tByteArray array{bytes.data(), bytes.size(), 0};
  tArrayReader reader(array);
  record.readExternal(kArrayReadVisitor, &reader, tStatusRef::of(status));
}

// The four input records go through the same checks.
template <class tRecord>
void expectInputRecordForms(void (*fill)(tRecord&, tExpectedForm&)) {
  tRecord record;
  tExpectedForm expected;
  fill(record, expected);

  // Order and operations through the object writer.
  tRecordingValues store;
  int32_t code = 0;
  record.writeExternal(store, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(store.log, expected.log);

  // Back through the object reader, each value through its own operation.
  tRecord back;
  back.readExternal(store, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(store.readAt, store.log.size());
  EXPECT_TRUE(back == record);

  // The byte codecs: big-endian, 4 or 8 bytes a value, and back.
  tStatus2 status;
  std::vector<uint8_t> bytes = bytesOf(record, status);
  EXPECT_EQ(status.getCode(), 0);
  ASSERT_EQ(bytes.size(), expected.bytes());
  EXPECT_EQ(bytes[0], static_cast<uint8_t>(expected.log[0].value >> 24));
  tRecord fromBytes;
  readBytes(fromBytes, bytes, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(fromBytes == record);

  // A status that already holds an error: nothing is written or read.
  tRecordingValues untouched;
  int32_t failedCode = -50004;
  record.writeExternal(untouched, failedCode);
  untouched.log = store.log;
  tRecord kept;
  kept.readExternal(untouched, failedCode);
  EXPECT_EQ(failedCode, -50004);
  EXPECT_EQ(untouched.callsOnError, 0u);
  EXPECT_EQ(untouched.readAt, 0u);
  EXPECT_TRUE(kept == tRecord{});

  // A read that fails part-way: the rest of the fields are still visited
  // (each read does nothing once the status holds the error) and keep what
  // they held.
  tRecordingValues failing;
  failing.log = store.log;
  failing.failReadAt = 2;
  tRecord partial;
  int32_t partialCode = 0;
  partial.readExternal(failing, partialCode);
  EXPECT_EQ(partialCode, -50150);
  EXPECT_EQ(failing.callsOnError, store.log.size() - 3);
}

TEST(InputSettingsRecords, ExternalFormsFollowTheRecordTables) {
  {
    SCOPED_TRACE("FIFO sub-record");
    expectInputRecordForms<tInputFIFOSettingsData>(fillFIFO);
  }
  {
    SCOPED_TRACE("timing record");
    expectInputRecordForms<tInputTimingSettingsData>(fillTiming);
  }
  {
    SCOPED_TRACE("immediate-transfer record");
    expectInputRecordForms<tInputImmediateTransferSettingsData>(fillImmediate);
  }
  {
    SCOPED_TRACE("single-point record");
    expectInputRecordForms<tInputHWTSPSettingsData>(fillHWTSP);
  }
}

TEST(InputSettingsRecords, Defaults) {
  tInputTimingSettingsData timing;
  tInputTimingSettingsData expected;
  std::memset(static_cast<void*>(&expected), 0, sizeof(expected));
  expected.separateClockB = 1;
  expected.startOnArm = 1;
  expected.fifo.sampleSize = 4;
  expected.schedulerActionId = 0xFFFFFFFFu;
  EXPECT_TRUE(timing == expected);

  tInputImmediateTransferSettingsData transfer;
  EXPECT_EQ(transfer.waitMode, 1);
  EXPECT_EQ(transfer.extraFlag, 1u);
  transfer.waitMode = 0;
  transfer.extraFlag = 0;
  EXPECT_TRUE(transfer == tInputImmediateTransferSettingsData({0, 0, 0, 0, 0, 0, {}, 0, 0, 0}));

  tInputHWTSPSettingsData hwtsp;
  EXPECT_TRUE(hwtsp == tInputHWTSPSettingsData({4, 2, 1, 100, 0, 0, 1, 1, {}, 0}));
}

TEST(InputSettingsRecords, AnIntervalOfOneIsThreeZeroWordsAndAOne) {
  tInputImmediateTransferSettingsData record;
  record.interval = {0, 1};
  tRecordingValues store;
  int32_t code = 0;
  record.writeExternal(store, code);
  ASSERT_EQ(store.log.size(), 13u);
  std::vector<tLoggedValue> interval(store.log.begin() + 6, store.log.begin() + 10);
  EXPECT_EQ(interval, (std::vector<tLoggedValue>{{"u32", 0}, {"u32", 0}, {"u32", 0}, {"u32", 1}}));
}

TEST(InputSettingsRecords, AssignmentCopiesEveryFieldAndSelfAssignmentKeepsThem) {
  tInputTimingSettingsData source;
  tExpectedForm ignored;
  fillTiming(source, ignored);
  tInputTimingSettingsData target;
  target = source;
  EXPECT_TRUE(target == source);
  tInputTimingSettingsData& alias = target;
  target = alias;
  EXPECT_TRUE(target == source);
}

// ---- the output timing record

std::vector<uint32_t> wordsOf(const tVector<uint32_t>& list) { return std::vector<uint32_t>(list.begin(), list.end()); }

TEST(OutputTimingSettingsRecord, Defaults) {
  tOutputTimingSettingsData r;
  tRecordingValues store;
  int32_t code = 0;
  r.writeExternal(store, code);
  std::vector<uint64_t> values;
  for (const tLoggedValue& v : store.log) values.push_back(v.value);
  // Fields 0..17, the empty list's count, 26..29, the u64, 32..38.
  EXPECT_EQ(values, (std::vector<uint64_t>{0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0xFFFFFFFFu}));
  EXPECT_FALSE(r.failed());
}

TEST(OutputTimingSettingsRecord, ExternalFormFollowsTheRecordTable) {
  for (const std::vector<uint32_t>& words : {std::vector<uint32_t>{}, std::vector<uint32_t>{7},
                                             std::vector<uint32_t>{3, 0, 0xFFFFFFFFu, 1, 15}}) {
    SCOPED_TRACE(testing::Message() << words.size() << " list elements");
    tOutputTimingSettingsData record;
    tExpectedForm expected;
    fillOutput(record, expected, words);

    tRecordingValues store;
    int32_t code = 0;
    record.writeExternal(store, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(store.log, expected.log);

    tOutputTimingSettingsData back;
    back.extraWords.push_back(99);  // reading replaces the list
    back.readExternal(store, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(store.readAt, store.log.size());
    EXPECT_TRUE(back == record);
    EXPECT_EQ(wordsOf(back.extraWords), words);

    tStatus2 status;
    std::vector<uint8_t> bytes = bytesOf(record, status);
    ASSERT_EQ(bytes.size(), expected.bytes());
    tOutputTimingSettingsData fromBytes;
    readBytes(fromBytes, bytes, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_TRUE(fromBytes == record);
  }
}

TEST(OutputTimingSettingsRecord, AssignmentCopiesTheListAndSelfAssignmentKeepsIt) {
  tOutputTimingSettingsData source;
  tExpectedForm ignored;
  fillOutput(source, ignored, {5, 6, 7});
  tOutputTimingSettingsData target;
  fillOutput(target, ignored, {1, 2, 3, 4, 5, 6, 7, 8});
  target = source;
  EXPECT_TRUE(target == source);
  EXPECT_EQ(wordsOf(target.extraWords), (std::vector<uint32_t>{5, 6, 7}));
  EXPECT_NE(target.extraWords.begin(), source.extraWords.begin()) << "the copy has a list of its own";

  tOutputTimingSettingsData& alias = target;
  target = alias;
  EXPECT_EQ(wordsOf(target.extraWords), (std::vector<uint32_t>{5, 6, 7}));
  EXPECT_FALSE(target.failed());

  tOutputTimingSettingsData copied(source);
  EXPECT_TRUE(copied == source);
}

// A list that could not be copied, or was copied from a failed one, fails
// the record: its external forms then report kErrOutOfMemory and touch nothing.
TEST(OutputTimingSettingsRecord, AFailedListFailsEveryExternalForm) {
  tOutputTimingSettingsData source;
  tExpectedForm ignored;
  fillOutput(source, ignored, {5, 6, 7});

  tOutputTimingSettingsData target;
  tAllocationFaults::failNth(1);
  target = source;
  tAllocationFaults::disarm();
  ASSERT_TRUE(target.failed());
  EXPECT_EQ(target.updateInterval, source.updateInterval) << "the fields are copied all the same";

  tOutputTimingSettingsData second;
  second = target;
  EXPECT_TRUE(second.failed()) << "a copy of a failed list is no more complete";

  tRecordingValues store;
  int32_t code = 0;
  target.writeExternal(store, code);
  EXPECT_EQ(code, -50352);
  EXPECT_TRUE(store.log.empty());
  EXPECT_EQ(store.callsOnError, 0u);

  tStatus2 status;
  bytesOf(target, status);
  EXPECT_EQ(status.getCode(), -50352);
  EXPECT_EQ(fileOf(status), "status/stlCheckStatus");

  source.writeExternal(store, code = 0);
  int32_t readCode = 0;
  tOutputTimingSettingsData failedReader;
  failedReader = target;
  const uint32_t before = failedReader.updateInterval;
  failedReader.readExternal(store, readCode);
  EXPECT_EQ(readCode, -50352);
  EXPECT_EQ(store.readAt, 0u);
  EXPECT_EQ(failedReader.updateInterval, before);
}

// Each allocation the read makes, failed in turn: the record reports
// kErrOutOfMemory, and the fields after the list are still read from their own
// place in the stream.
TEST(OutputTimingSettingsRecord, AFailedAllocationWhileReadingEndsInOutOfMemory) {
  tOutputTimingSettingsData source;
  tExpectedForm ignored;
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 40; ++i) words.push_back(i * 3);
  fillOutput(source, ignored, words);
  tRecordingValues store;
  int32_t code = 0;
  source.writeExternal(store, code);

  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    store.readAt = 0;
    tOutputTimingSettingsData back;
    int32_t readCode = 0;
    tAllocationFaults::failNth(n);
    back.readExternal(store, readCode);
    const bool fired = tAllocationFaults::fired();
    tAllocationFaults::disarm();
    if (!fired) {
      EXPECT_EQ(readCode, 0);
      EXPECT_TRUE(back == source);
      EXPECT_GT(n, 1u);
      break;
    }
    EXPECT_EQ(readCode, -50352);
    EXPECT_TRUE(back.failed());
    EXPECT_EQ(back.schedulerSupervisorID, source.schedulerSupervisorID);
    EXPECT_EQ(back.field30, source.field30);
  }
}

// A count the bytes cannot hold: the list stops at the first short read,
// and nothing near the count is allocated.
TEST(OutputTimingSettingsRecord, ACorruptCountDoesNotDriveTheRead) {
  tOutputTimingSettingsData source;
  tStatus2 status;
  std::vector<uint8_t> bytes = bytesOf(source, status);
  // Fields 0..17 take 72 bytes; the count follows.
  ASSERT_GE(bytes.size(), 76u);
  bytes.resize(80);
  bytes[72] = bytes[73] = bytes[74] = bytes[75] = 0xFF;
  bytes[76] = 0xAB;  // one element, then the bytes end
  bytes[79] = 0xCD;

  tOutputTimingSettingsData back;
  readBytes(back, bytes, status);
  EXPECT_EQ(status.getCode(), 52012) << "short data, not a failed allocation";
  EXPECT_EQ(wordsOf(back.extraWords), (std::vector<uint32_t>{0xAB0000CDu}));
  EXPECT_LE(back.extraWords.capacity(), 1024u);
  EXPECT_FALSE(back.failed());
}

// A count that arrives with the reader's error is no count: the list is not
// walked for it.
TEST(OutputTimingSettingsRecord, ACountReadUnderAnErrorIsNotWalked) {
  tOutputTimingSettingsData source;
  tRecordingValues store;
  int32_t code = 0;
  source.writeExternal(store, code);
  store.failReadAt = 18;  // fields 0..17, then the count
  store.valueOnFailure = 0xFFFFFFFFu;
  tOutputTimingSettingsData back;
  back.readExternal(store, code);
  EXPECT_EQ(code, -50150);
  EXPECT_TRUE(back.extraWords.empty());
  EXPECT_LE(store.callsOnError, 13u) << "only the fields after the list are visited";
}

}  // namespace
