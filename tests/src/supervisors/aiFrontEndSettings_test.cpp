// The settings of the AI scanning front end's supervisor: its external form
// (the channel list, the identifier, three words, the runtime id) read back
// whole, refused whole when cut, and the record created by its registered
// name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aiSupervisorTestSupport.h"
#include "externalForm.h"
#include "harness/faults.h"
#include "supervisors/tAIScanningFrontEndSettings.h"

namespace nAISupervisorTests {
namespace {

using nPlatformHarness::tAllocationFaults;
using nTaskHarness::tByteFormReader;
using nTaskHarness::tByteFormWriter;
using nVQTESSL100::tAIScanningFrontEndSettings;
using nVQTESSP100::tAIChannelRecord;
using tBytes = std::vector<uint8_t>;

tBytes formOf(const tAIScanningFrontEndSettings& record, int32_t& code) {
  tByteFormWriter writer;
  record.writeExternal(writer, code);
  return writer.bytes();
}

// `channels` records, each different in every field kind the form holds
// (the extra words included), and every field of the record beside them.
void fill(tAIScanningFrontEndSettings& record, uint32_t channels) {
  for (uint32_t c = 0; c < channels; ++c) {
    tAIChannelRecord channel;
    channel.flagA = c & 1;
    channel.range = {{-static_cast<int32_t>(c + 1), -3, 1}, {static_cast<int32_t>(c + 1), -3, 1}};
    channel.firstInput = static_cast<int32_t>(c);
    channel.secondInput = 274;
    channel.field12 = -static_cast<int32_t>(c);
    channel.value17 = {static_cast<int32_t>(c * 7), 2, 3};
    for (uint32_t w = 0; w < c % 3; ++w) ASSERT_TRUE(channel.extraWords.push_back(0xA0000000u + w));
    ASSERT_TRUE(record.channelList.append(channel));
  }
  record.channelList.listField1 = -2;
  record.channelList.postProgramDelay = 40;
  record.channelList.appendUnusedChannel = 1;
  record.identifier = tGeneralIdentifier(kBoard, "AIScanningFrontEnd", 2);
  record.controlEnabled = 1;
  record.secondWord = 5;
  record.thirdWord = 6;
  record.setRuntimePrimitiveID(9);
}

class AIFrontEndSettings : public testing::Test {
 protected:
  tModuleClasses classes{{tAIScanningFrontEndSettings::kRegisteredName}};
};

TEST_F(AIFrontEndSettings, ADefaultRecordReadsBackAsTheDefaults) {
  tAIScanningFrontEndSettings record;
  int32_t code = 0;
  const tBytes bytes = formOf(record, code);
  ASSERT_EQ(code, 0);
  tAIScanningFrontEndSettings read;
  fill(read, 2);
  tByteFormReader reader(bytes);
  read.readExternal(reader, code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(reader.bytesLeft(), 0u);
  EXPECT_TRUE(read.channelList.empty());
  EXPECT_EQ(read.channelList.postProgramDelay, 0u);
  EXPECT_EQ(read.controlEnabled, 0u);
  EXPECT_EQ(read.secondWord, 1u);
  EXPECT_EQ(read.thirdWord, 0xFFFFFFFFu);
  EXPECT_EQ(read.getRuntimePrimitiveID(), nVQWEG100::kNoRuntimePrimitiveID);
  // The runtime id comes last.
  EXPECT_EQ((tBytes(bytes.end() - 4, bytes.end())), (tBytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(AIFrontEndSettings, TheFormRoundTripsEveryListLength) {
  for (uint32_t channels : {0u, 1u, 64u}) {
    SCOPED_TRACE(channels);
    tAIScanningFrontEndSettings record;
    fill(record, channels);
    int32_t code = 0;
    const tBytes bytes = formOf(record, code);
    ASSERT_EQ(code, 0);
    // The list's count leads the form.
    EXPECT_EQ((tBytes(bytes.begin(), bytes.begin() + 4)), (tBytes{0, 0, 0, static_cast<uint8_t>(channels)}));
    tAIScanningFrontEndSettings read;
    tByteFormReader reader(bytes);
    read.readExternal(reader, code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(reader.bytesLeft(), 0u);
    ASSERT_EQ(read.channelList.size(), channels);
    if (channels > 2) {
      EXPECT_EQ(read.channelList[2].extraWords.size(), 2u);
      EXPECT_EQ(read.channelList[2].range.high.mantissa, 3);
      EXPECT_EQ(read.channelList[2].value17.unit, 3u);
    }
    EXPECT_TRUE(read.identifier.equalTo(&record.identifier));
    EXPECT_EQ(read.secondWord, 5u);
    EXPECT_EQ(read.getRuntimePrimitiveID(), 9u);
    EXPECT_EQ(formOf(read, code), bytes);
  }
}

// The form is outside input: a cut anywhere is refused and the record keeps
// what it held, and a count that claims more records than the form holds
// allocates no more than a few ahead.
TEST_F(AIFrontEndSettings, ACutFormIsRefusedAndChangesNothing) {
  tAIScanningFrontEndSettings source;
  fill(source, 3);
  int32_t code = 0;
  const tBytes bytes = formOf(source, code);
  ASSERT_EQ(code, 0);
  tAIScanningFrontEndSettings target;
  fill(target, 1);
  target.controlEnabled = 0;
  const tBytes before = formOf(target, code);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    tByteFormReader reader(bytes.data(), cut);
    int32_t readCode = 0;
    target.readExternal(reader, readCode);
    ASSERT_EQ(readCode, kErrValueTooLarge) << "cut at " << cut;
    ASSERT_EQ(formOf(target, code), before) << "cut at " << cut;
  }
  tBytes corrupt = bytes;
  corrupt[0] = 0x7F;  // the record count: far beyond the form
  const int64_t live = tAllocationFaults::liveTotal();
  tByteFormReader reader(corrupt);
  int32_t readCode = 0;
  target.readExternal(reader, readCode);
  EXPECT_EQ(readCode, kErrValueTooLarge);
  EXPECT_EQ(formOf(target, code), before);
  EXPECT_EQ(tAllocationFaults::liveTotal(), live);
}

TEST_F(AIFrontEndSettings, ARecordWhoseListFailedWritesReadsAndClonesNothing) {
  tAIScanningFrontEndSettings record;
  fill(record, 1);
  tAllocationFaults::failNth(1);
  EXPECT_FALSE(record.channelList.append(tAIChannelRecord()));
  tAllocationFaults::disarm();
  ASSERT_FALSE(record.isSound());
  int32_t code = 0;
  EXPECT_EQ(formOf(record, code), tBytes{});
  EXPECT_EQ(code, kErrOutOfMemory);
  code = 0;
  EXPECT_EQ(record.clone(code), nullptr);
  EXPECT_EQ(code, kErrOutOfMemory);
  code = 0;
  tByteFormReader reader(tBytes(64, 0));
  record.readExternal(reader, code);
  EXPECT_EQ(code, kErrOutOfMemory);
  EXPECT_EQ(reader.bytesLeft(), 64u);
  // A failed list is no copy source either.
  tAIScanningFrontEndSettings copy;
  copy = record;
  EXPECT_FALSE(copy.isSound());
}

TEST_F(AIFrontEndSettings, TheRegisteredNameMakesTheRecordAndItsClones) {
  int32_t code = 0;
  tClass* record = tClass::forName(tAIScanningFrontEndSettings::kRegisteredName, code);
  ASSERT_NE(record, nullptr);
  tObject* made = record->newInstance(code);
  ASSERT_EQ(code, 0);
  auto* settings = objectCast<tAIScanningFrontEndSettings>(made);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->thirdWord, 0xFFFFFFFFu);
  fill(*settings, 2);
  tAIScanningFrontEndSettings& same = *settings;  // self-assignment, through a reference the compiler allows
  *settings = same;
  tObject* cloned = settings->clone(code);
  ASSERT_NE(cloned, nullptr);
  auto* copy = objectCast<tAIScanningFrontEndSettings>(cloned);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(formOf(*copy, code), formOf(*settings, code));
  EXPECT_EQ(code, 0);
  record->deleteInstance(cloned, code);
  record->deleteInstance(made, code);
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace nAISupervisorTests
