// The analog-trigger supervisor over the USB board's remote trigger on the
// simulated device (a Quartz record with the analog-trigger record as the
// product list gives it: 250000 us to settle, terminals APFI0 and APFI1):
// the words a deploy pushes while the trigger is reserved, the three codes
// and their states, commitCancel, and the record's external form.
#include <gtest/gtest.h>

#include <algorithm>

#include "boardServiceTestSupport.h"
#include "braid/device/tBraidQTM3AnalogTriggerPrimitive.h"
#include "externalForm.h"
#include "supervisors/tBaseAnalogTriggerSupervisor.h"

namespace nBoardServiceTests {
namespace {

using nVQTESSL100::tAnalogTriggerSettings;
using nVQTESSL100::tBaseAnalogTriggerSupervisor;
using tFields = std::vector<uint32_t>;

constexpr const char* kTerminals[] = {"APFI0", "APFI1", nullptr};

class AnalogTriggerSupervisor : public testing::Test {
 protected:
  AnalogTriggerSupervisor() {
    product.trigger.terminals = kTerminals;
    EXPECT_EQ(made.getCode(), 0);
    h.park("AnalogTrigger", 0, pool);
    usb.recorder.calls.clear();
  }
  std::string task(const std::string& words) {
    return taskLines("at", "tBaseAnalogTriggerSupervisor", "as", "tAnalogTriggerSettings", "AnalogTrigger", 0, words);
  }
  tBaseAnalogTriggerSupervisor* at() { return h.supervisor<tBaseAnalogTriggerSupervisor>("at"); }
  tFields words() const {
    tFields w;
    for (uint32_t i = 0; i < 6; ++i) w.push_back(trigger.word(i));
    return w;
  }

  tProduct product{"qrtz", 4};
  tUsbBoard usb;
  tStatus2 made;
  nVQTESSP100::tBraidQTM3AnalogTriggerPrimitive trigger{usb.dispatcher(), usb.pool, &product.context, made};
  nVQTESSL100::tAnalogTriggerLeafPool pool{&trigger};
  tServiceHarness h;
};

TEST_F(AnalogTriggerSupervisor, ReservingAndDeployingPushTheSixWords) {
  ASSERT_TRUE(h.run(task("w0=1 w1=0 w2=100 w3=200 w4=3 w5=9") + "setup\n"));
  EXPECT_EQ(words(), (tFields{1, 0, 100, 200, 3, 9}));
  EXPECT_EQ(trigger.state(), 1u);
  ASSERT_TRUE(h.run("control at 1\n"));
  EXPECT_EQ(at()->getState(), 5u);
  EXPECT_EQ(trigger.state(), 2u);
  // A deploy while reserved: the new words at once, the trigger no longer
  // programmed, the next program sends them.
  ASSERT_TRUE(h.run("set as w0=2 w1=1 w2=7 w3=8 w4=4 w5=0\ndeploy at\n"));
  EXPECT_EQ(words(), (tFields{2, 1, 7, 8, 4, 0}));
  EXPECT_EQ(trigger.state(), 1u) << "the words are new: not programmed";
  ASSERT_TRUE(h.run("control at 1\n"));
  const auto programs = usb.recorder.of(1302, 8);
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0].fields, (tFields{250000, 100, 200, 3, 0}));
  EXPECT_EQ(programs[1].fields, (tFields{250000, 7, 8, 0x14, 1}));
}

TEST_F(AnalogTriggerSupervisor, CodesAndTheirStates) {
  ASSERT_TRUE(h.run(task("w0=1 w4=2") + "initialize at\nlink at\ncontrol at 1\nexpect -50004\n"
                    "reserve at\nlinkResource at\ncontrol at 1\ncontrol at 4100\n"
                    "control at 2\nexpect -50256\ncontrol at 4101\nexpect -50256\n"));
  EXPECT_EQ(at()->getState(), 5u);
  EXPECT_EQ(usb.recorder.of(1302, 10).size(), 1u) << "arm";
  // A program that fails (source 3 is none of the Quartz family's) keeps
  // the state; code 4 still brings it back to 4.
  ASSERT_TRUE(h.run("set as w0=3\ndeploy at\ncontrol at 1\nexpect -50003\n"));
  EXPECT_EQ(at()->getState(), 5u);
  ASSERT_TRUE(h.run("control at 4\n"));
  EXPECT_EQ(at()->getState(), 4u);
}

TEST_F(AnalogTriggerSupervisor, CommitCancelCancelsOnlyAProgrammedTask) {
  ASSERT_TRUE(h.run(task("w0=1") + "setup\ncontrol at 1\n"));
  usb.recorder.calls.clear();
  ASSERT_TRUE(h.run("commitCancel at\n"));
  EXPECT_EQ(at()->getState(), 4u);
  EXPECT_EQ(usb.recorder.of(1302, 9).size(), 1u) << "cancel disables the trigger once";
  EXPECT_EQ(trigger.state(), 1u);
  ASSERT_TRUE(h.run("commitCancel at\n"));
  EXPECT_EQ(at()->getState(), 4u);
  EXPECT_EQ(usb.recorder.calls.size(), 1u) << "in state 4 nothing is called";
  ASSERT_TRUE(h.run("teardown\nexpectReserved 0\n"));
}

TEST(AnalogTriggerSettings, WordFiveGoesBeforeWordFourAndBothComeBack) {
  tAnalogTriggerSettings settings;
  for (uint32_t i = 0; i < 6; ++i) settings.words[i] = 0x11111111 * (i + 1);
  settings.values[2] = 7;
  nTaskHarness::tByteFormWriter writer;
  int32_t status = 0;
  settings.writeExternal(writer, status);
  ASSERT_EQ(status, 0);
  const std::vector<uint8_t> bytes = writer.bytes();
  auto at = [&](uint32_t word) {
    const uint8_t b[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                          static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    return std::search(bytes.begin(), bytes.end(), b, b + 4) - bytes.begin();
  };
  EXPECT_EQ(at(0x66666666), 16) << "word 5 is the fifth value";
  EXPECT_EQ(at(0x55555555), 20) << "word 4 the sixth";
  tAnalogTriggerSettings back;
  nTaskHarness::tByteFormReader reader(bytes);
  back.readExternal(reader, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(reader.bytesLeft(), 0u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(back.words[i], settings.words[i]) << i;
  EXPECT_EQ(back.values[2], 7u);
  EXPECT_EQ(back.values[3], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace nBoardServiceTests
