// The single-point settings record's external form (a round trip, a form
// that ends before its list does, a count the bytes cannot back) and how
// setSettings and commit take its write mode.
#include <gtest/gtest.h>

#include "externalForm.h"
#include "src/primitives/qtm3/ao/aoHwtspTestSupport.h"

namespace nAOHWTSPTest {
namespace {

using nTaskHarness::tByteFormReader;
using nTaskHarness::tByteFormWriter;

// The five scalars differ from each other and the channels are out of order, so a swapped field or
// a sorted list would show in the round trip's comparison.
tOutputHWTSPSettingsData sampleSettings() {
  tOutputHWTSPSettingsData s;
  s.field0 = 7;
  s.lateLimit = 12;
  s.allowLate = 1;
  s.field3 = -3;
  s.writeMode = 2;
  for (uint32_t c : {3u, 0u, 15u}) s.channels.push_back(c);
  return s;
}

std::vector<uint8_t> formOf(const tOutputHWTSPSettingsData& s) {
  tByteFormWriter writer;
  int32_t status = 0;
  s.writeExternal(writer, status);
  EXPECT_EQ(status, 0);
  return writer.bytes();
}

TEST(OutputHWTSPSettings, ReadsBackWhatItWrote) {
  const tOutputHWTSPSettingsData written = sampleSettings();
  const std::vector<uint8_t> form = formOf(written);
  // 24 bytes of fields and count plus 12 of elements make 36; the count fills bytes 20 to 23, so
  // its low byte is at 23.
  EXPECT_EQ(form.size(), 4u * 6 + 4 * 3) << "five fields, the count, three elements";
  EXPECT_EQ(form[23], 3u) << "the count, big-endian, after the five fields";
  tOutputHWTSPSettingsData read;
  tByteFormReader reader(form);
  int32_t status = 0;
  read.readExternal(reader, status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(read == written);
  EXPECT_EQ(reader.bytesLeft(), 0u);
}

TEST(OutputHWTSPSettings, AFormThatEndsEarlyKeepsOnlyTheElementsItHad) {
  struct tCase {
    const char* name;
    size_t cut;           // bytes dropped from the end
    uint32_t countPatch;  // 0: the count as written
    size_t elements;
  };
  // The whole form is 36 bytes. Cutting 4 leaves 8 bytes of elements, which are two; cutting 2
  // leaves 10, which are still two whole ones, and the half is not kept. The patched count asks
  // for 0x40000000 elements where three exist, so three are read before the bytes run out.
  const tCase cases[] = {
      {"last element cut", 4, 0, 2},
      {"half an element", 2, 0, 2},
      {"a count far beyond the bytes", 0, 0x40000000u, 3},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> form = formOf(sampleSettings());
    form.resize(form.size() - c.cut);
    if (c.countPatch != 0) {
      // The count goes in big-endian at byte 20: for 0x40000000 the first pass shifts by 24 and
      // stores 0x40, the others store 0.
      for (int i = 0; i < 4; ++i) form[20 + i] = static_cast<uint8_t>(c.countPatch >> (24 - 8 * i));
    }
    tOutputHWTSPSettingsData read;
    tByteFormReader reader(form);
    int32_t status = 0;
    read.readExternal(reader, status);
    EXPECT_LT(status, 0) << "the reader's error reaches the caller";
    EXPECT_EQ(read.channels.size(), c.elements);
    EXPECT_LE(read.channels.capacity(), 64u) << "no allocation on the count's word";
    // A short form is the reader's error, carried by the status; the list's own failure state
    // stays clear.
    EXPECT_FALSE(read.failed());
  }
}

TEST(OutputHWTSPSettings, AFailedListIsReportedBeforeAnythingMoves) {
  tOutputHWTSPSettingsData s = sampleSettings();
  // No allocator can meet this request, so the list enters its failed state, which writeExternal
  // has to notice before it puts out the first scalar.
  s.channels.reserve(SIZE_MAX);
  ASSERT_TRUE(s.failed());
  tByteFormWriter writer;
  int32_t status = 0;
  s.writeExternal(writer, status);
  EXPECT_EQ(status, kErrOutOfMemory);
  EXPECT_TRUE(writer.bytes().empty());
}

class tWriteMode : public tAOBoard {};

TEST_F(tWriteMode, MapsTheRecordsModesToTheBridgesAndRefusesOthers) {
  build(2);
  struct tCase {
    int32_t writeMode;
    int32_t settingsCode;
    uint32_t bridgeMode;
    int32_t commitCode;
  };
  const tCase cases[] = {
      {0, 0, nOutputHWTSP::kWaitEvent, 0},
      {1, 0, nOutputHWTSP::kWaitSpin, 0},
      {2, 0, nOutputHWTSP::kWaitYield, 0},
      {3, 0, 3, kErrIndexOutOfRange},
      {4, kErrUnsupported, nOutputHWTSP::kWaitYield, kErrIndexOutOfRange},
      {-1, kErrUnsupported, nOutputHWTSP::kWaitYield, kErrIndexOutOfRange},
  };
  // Each case follows the one before: a refused mode leaves the last one.
  uint32_t previous = nOutputHWTSP::kWaitYield;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.writeMode);
    tOutputHWTSPSettingsData s;
    s.writeMode = c.writeMode;
    s.channels.push_back(0);
    tStatus2 status;
    hwtsp().setSettings(s, status);
    EXPECT_EQ(status.getCode(), c.settingsCode);
    if (c.settingsCode != 0) {
      EXPECT_EQ(fileOf(status), tQTM3OutputHWTSPControllerPrimitive::kSource);
      EXPECT_EQ(status.getImplementation()->getLine(), tQTM3OutputHWTSPControllerPrimitive::kWriteModeLine);
      // The row before these accepted mode 3, so previous is 3 here, and the bridge must still
      // hold it after 4 and after -1. That also shows that the cleanup between rows leaves the
      // wait mode alone.
      EXPECT_EQ(hwtsp().bridgeController()->waitMode(), previous);
      continue;
    }
    EXPECT_EQ(hwtsp().bridgeController()->waitMode(), c.bridgeMode);
    previous = c.bridgeMode;
    hwtsp().commit(status);
    EXPECT_EQ(status.getCode(), c.commitCode);
    if (c.commitCode == 0) {
      EXPECT_EQ(hwtsp().timingController()->getEventNotifier() != nullptr, true);
    }
    // After mode 3 the status still carries the commit's error, so cleanup gets a fresh one;
    // otherwise the check for 0 below could not tell how cleanup itself went.
    hwtsp().cleanup(fresh(status));
    EXPECT_EQ(status.getCode(), 0);
  }
}

TEST_F(tWriteMode, ACommitRefusedByTheBridgeAttachesNothingButDropsThePendingCode) {
  build(2);
  tOutputHWTSPSettingsData s;
  s.writeMode = 3;
  tStatus2 status;
  hwtsp().setSettings(s, status);
  // Mode 3 passes setSettings and is refused only by commit. A pending code is planted between the
  // two, so the 0 read afterwards can only come from the refused commit clearing it.
  hwtsp().hardwareEventObserver().onHardwareEvent(-5);
  ASSERT_EQ(hwtsp().pendingCode(), -5);
  hwtsp().commit(status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(hwtsp().pendingCode(), 0);
  auto* notifier = bundle->timingController()->eventNotifier();
  EXPECT_FALSE(notifier->isAttached());
}

}  // namespace
}  // namespace nAOHWTSPTest
