// Settings records on the settings frame: clone, assignment and the
// external form in its fixed order, with the record of the remote
// calibration manager as the module's own example.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "externalForm.h"
#include "harness/faults.h"
#include "supervisors/tRemotingCalibrationManagerSettings.h"
#include "testkit/supervisorFixture.h"
#include "testkit/sweep.h"

namespace nSupervisorTests {
namespace {

using nPlatformHarness::tAllocationFaults;
using nTaskHarness::tByteFormReader;
using nTaskHarness::tByteFormWriter;
using nVQTESSL100::tRemotingCalibrationManagerSettings;
using tBytes = std::vector<uint8_t>;

class CalibrationSettings : public testing::Test {
 protected:
  static tBytes form(const iExternalizable& record, int32_t& code) {
    tByteFormWriter writer;
    record.writeExternal(writer, code);
    return writer.bytes();
  }
  static void fill(tRemotingCalibrationManagerSettings& r) {
    r.setValue(0x01020304);
    r.setDevice(kBoard);
    static const char kName[] = "cal\0bank";  // counted: the NUL is part of it
    r.setName(kName, sizeof(kName) - 1);
    r.setRuntimePrimitiveID(17);
  }
  static void expectFilled(const tRemotingCalibrationManagerSettings& r) {
    EXPECT_EQ(r.getValue(), 0x01020304u);
    EXPECT_EQ(r.getDevice(), kBoard);
    ASSERT_EQ(r.getNameLength(), 8u);
    EXPECT_EQ(std::memcmp(r.getName(), "cal\0bank", 8), 0);
    EXPECT_EQ(r.getRuntimePrimitiveID(), 17u);
  }
  // A name whose storage failed.
  static void failName(tRemotingCalibrationManagerSettings& r) {
    tAllocationFaults::failNth(1);
    r.setName("x", 1);
    tAllocationFaults::disarm();
    ASSERT_FALSE(r.isSound());
  }

  tTestClasses classes;
};

TEST_F(CalibrationSettings, ADefaultRecordsFormIsItsFieldsThenTheRuntimeId) {
  tRemotingCalibrationManagerSettings record;
  int32_t code = 0;
  const tBytes bytes = form(record, code);
  ASSERT_EQ(code, 0);
  tBytes expected(4 + 16 + 8, 0);
  expected.insert(expected.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(bytes, expected);
}

TEST_F(CalibrationSettings, AWrittenRecordReadsBackWithEveryField) {
  tRemotingCalibrationManagerSettings record;
  fill(record);
  int32_t code = 0;
  const tBytes bytes = form(record, code);
  ASSERT_EQ(code, 0);
  // value, GUID, name count and characters, runtime id
  ASSERT_EQ(bytes.size(), 4u + 16 + 8 + 8 + 4);
  EXPECT_EQ((tBytes(bytes.begin(), bytes.begin() + 4)), (tBytes{1, 2, 3, 4}));
  EXPECT_EQ((tBytes(bytes.end() - 4, bytes.end())), (tBytes{0, 0, 0, 17}));
  tRemotingCalibrationManagerSettings read;
  tByteFormReader reader(bytes);
  read.readExternal(reader, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(reader.bytesLeft(), 0u);
  expectFilled(read);
}

// The form is outside input: every cut is refused, and a count that claims
// more characters than the bytes hold never drives an allocation.
TEST_F(CalibrationSettings, AShortOrCorruptFormIsRefused) {
  tRemotingCalibrationManagerSettings record;
  fill(record);
  int32_t code = 0;
  const tBytes bytes = form(record, code);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    tRemotingCalibrationManagerSettings read;
    tByteFormReader reader(bytes.data(), cut);
    int32_t readCode = 0;
    read.readExternal(reader, readCode);
    EXPECT_EQ(readCode, kErrValueTooLarge) << "cut at " << cut;
  }
  tBytes corrupt = bytes;
  corrupt[20] = 0x7F;  // the name's count: far beyond the form
  const int64_t before = tAllocationFaults::liveTotal();
  tRemotingCalibrationManagerSettings read;
  tByteFormReader reader(corrupt);
  int32_t readCode = 0;
  read.readExternal(reader, readCode);
  EXPECT_EQ(readCode, kErrValueTooLarge);
  EXPECT_EQ(tAllocationFaults::liveTotal(), before);
}

TEST_F(CalibrationSettings, ARecordWhoseContainerFailedWritesReadsAndClonesNothing) {
  tRemotingCalibrationManagerSettings record;
  fill(record);
  failName(record);
  int32_t code = 0;
  EXPECT_EQ(form(record, code), tBytes{});
  EXPECT_EQ(code, kErrOutOfMemory);
  code = 0;
  EXPECT_EQ(record.clone(code), nullptr);
  EXPECT_EQ(code, kErrOutOfMemory);
  tByteFormReader reader(tBytes(64, 0));
  code = 0;
  record.readExternal(reader, code);
  EXPECT_EQ(code, kErrOutOfMemory);
  EXPECT_EQ(reader.bytesLeft(), 64u);
}

TEST_F(CalibrationSettings, CloneMakesAnIndependentRecordOfTheSameClass) {
  tRemotingCalibrationManagerSettings record;
  fill(record);
  int32_t code = 0;
  tObject* made = record.clone(code);
  ASSERT_NE(made, nullptr);
  auto* copy = objectCast<tRemotingCalibrationManagerSettings>(made);
  ASSERT_NE(copy, nullptr);
  expectFilled(*copy);
  record.setValue(5);
  EXPECT_EQ(copy->getValue(), 0x01020304u);
  int32_t dropped = 0;
  copy->getClass(code)->deleteInstance(made, dropped);
}

TEST_F(CalibrationSettings, CloneWithMemoryFailingLeaksNothing) {
  tRemotingCalibrationManagerSettings record;
  fill(record);
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    int32_t code = 0;
    tObject* made = record.clone(code);
    if (made == nullptr) {
      EXPECT_LT(code, 0);
      EXPECT_TRUE(tAllocationFaults::fired());
      return;
    }
    EXPECT_EQ(code, 0);
    expectFilled(*objectCast<tRemotingCalibrationManagerSettings>(made));
    int32_t dropped = 0;
    made->getClass(dropped)->deleteInstance(made, dropped);
  });
}

// The class record makes objects of another class: refused, and the object
// made is given back.
TEST_F(CalibrationSettings, ACloneOfAnotherClassIsMinus89000AndDeleted) {
  tMisregisteredSettings record;
  const int64_t before = tAllocationFaults::liveTotal();
  int32_t code = 0;
  EXPECT_EQ(record.clone(code), nullptr);
  EXPECT_EQ(code, kErrWrongClass);
  EXPECT_EQ(tAllocationFaults::liveTotal(), before);
}

TEST_F(CalibrationSettings, AssignmentCopiesEveryFieldAndTheRuntimeId) {
  tRemotingCalibrationManagerSettings record;
  fill(record);
  tRemotingCalibrationManagerSettings other;
  other = record;
  expectFilled(other);
  tRemotingCalibrationManagerSettings& same = other;  // self-assignment, through a reference the compiler allows
  other = same;
  expectFilled(other);
  tRemotingCalibrationManagerSettings copied(record);
  expectFilled(copied);
}

// The test record (an identifier, three words, a label) through the
// harness: `form` reads it from its external form; trailing bytes are
// refused as well as missing ones.
TEST_F(tTaskFixture, TheHarnessReadsARecordFromItsExternalForm) {
  tTestSettings source;
  source.identifier = tGeneralIdentifier(kBoard, "FrontEnd", 0);
  source.enables = kAllCodes;
  source.configuration = 4;
  source.peer = 3;
  source.label.assign("ai", 2);
  tByteFormWriter writer;
  int32_t code = 0;
  source.writeExternal(writer, code);
  ASSERT_EQ(code, 0);
  std::string hex;
  for (uint8_t b : writer.bytes()) {
    static const char kDigits[] = "0123456789abcdef";
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0xF]);
  }
  // Longer than a script word: handed to the harness as a built step.
  ASSERT_TRUE(run("settings s nVQTESTS::tTestSettings\n"));
  tStatus2 status;
  ASSERT_TRUE(harness.run({{"form", {"s", hex}, 0}}, status)) << harness.why();
  auto* read = objectCast<tTestSettings>(static_cast<tObject*>(harness.findSettings("s")));
  EXPECT_TRUE(read->identifier.equalTo(&source.identifier));
  EXPECT_EQ(read->enables, kAllCodes);
  EXPECT_EQ(read->configuration, 4u);
  EXPECT_EQ(read->peer, 3u);
  EXPECT_STREQ(read->label.c_str(), "ai");
  EXPECT_TRUE(harness.run({{"form", {"s", hex + "00"}, 0}, {"expect", {"-50005"}, 0}}, status)) << harness.why();
  EXPECT_TRUE(harness.run({{"form", {"s", hex.substr(0, hex.size() - 2)}, 0}, {"expect", {"-50005"}, 0}}, status))
      << harness.why();
  EXPECT_TRUE(harness.run({{"form", {"s", "0g"}, 0}, {"expect", {"-50000"}, 0}}, status)) << harness.why();
}

}  // namespace
}  // namespace nSupervisorTests
