// The remote analog trigger and calibration PWM over the simulated board:
// the payloads each family's words give, the re-arm flag, the disable
// requests of construction, cancel and a failed program, and a call that
// can have no transfer id.
#include <gtest/gtest.h>

#include "braid/device/tBraidCalPWMPrimitive.h"
#include "braid/device/tBraidQTM3AnalogTriggerPrimitive.h"
#include "calStorageTestSupport.h"

namespace nCalStorageTest {
namespace {

using nVQTESSP100::tBaseAnalogTriggerPrimitive;
using nVQTESSP100::tBraidCalPWMPrimitive;
using nVQTESSP100::tBraidQTM3AnalogTriggerPrimitive;
using tFields = std::vector<uint32_t>;

// Drives the trigger and PWM primitives and compares the requests the board recorded with the
// expected ones. A trigger test sets words, calls program, arm or cancel, and then looks under
// 1302 for request 8 (program), 9 (disable) or 10 (arm). State 1 is idle and state 2 programmed: a
// successful program leads to 2, while cancel or a failed program leads back to 1. Constructing a
// trigger on a real device already sends a disable, so tests that count disables clear the
// recorder first.
class RemoteTrigger : public tCalStorageFixture {};

TEST_F(RemoteTrigger, ProgramSendsTheFamilysSourceAndModeCodes) {
  struct tCase {
    const char* name;
    const char* family;
    uint32_t aiChannels;
    uint32_t source, mode, valueA, valueB, channel;
    int32_t code;
    // In order: the product's settling time, value A, value B, the source code and the mode code.
    // Modes 0 to 4 become 0, 1, 2, 4 and 6.
    tFields program;  // empty: no program request
  };
  // On Quartz, source 2 sets 0x10 beside the channel, so channel 1 gives 0x11 and a source 1
  // channel of 16 would be the same as source 2 channel 0. On Jasper, bit 4 of the channel moves
  // up to bit 5: 20 is 0x14 and is sent as 0x24, which keeps 0x10 free for source 2, where the
  // channel 5 is not sent. On Onyx, source 0 is sent as 1 and source 1 as 0.
  const tCase cases[] = {
      {"Quartz source 2 channel 1", "qrtz", 0, 2, 0, 100, 200, 1, 0, {250000, 100, 200, 0x11, 0}},
      {"Quartz source 1 channel 15", "qrtz", 0, 1, 1, 0, 0, 15, 0, {250000, 0, 0, 0x0F, 1}},
      {"Quartz source 1 channel 16 reads as source 2", "qrtz", 0, 1, 0, 0, 0, 16, -50003, {}},
      {"Quartz channel beyond the board's 8", "qrtz", 8, 1, 0, 0, 0, 8, -50003, {}},
      {"Quartz source 3", "qrtz", 0, 3, 0, 0, 0, 0, -50003, {}},
      {"Jasper source 1 channel 20", "jspr", 0, 1, 2, 0, 0, 20, 0, {250000, 0, 0, 0x24, 2}},
      {"Jasper source 2", "jspr", 0, 2, 3, 0, 0, 5, 0, {250000, 0, 0, 0x10, 4}},
      {"Jasper channel 32", "jspr", 0, 1, 0, 0, 0, 32, -50003, {}},
      {"Onyx source 0", "onyx", 0, 0, 4, 0, 0, 0, 0, {250000, 0, 0, 1, 6}},
      {"Onyx source 5", "onyx", 0, 5, 0, 0, 0, 0, -50150, {}},
      {"a mode beyond 4", "onyx", 0, 1, 5, 0, 0, 0, -50150, {}},
      {"value A above 0xFFFF sends its low 16 bits",
       "onyx",
       0,
       1,
       0,
       0x12345,
       0x1FFFF,
       0,
       0,
       {250000, 0x2345, 0xFFFF, 0, 0}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The product's constructor takes an array of exactly five characters, but the table holds
    // plain pointers. The zeroed fifth element is the terminator.
    char family[5] = {};
    std::copy(c.family, c.family + 4, family);
    tProduct product(reinterpret_cast<const char(&)[5]>(family), 3, kBusKindUSB, 2048, false, c.aiChannels);
    tUsbBoard usb;
    tStatus2 status;
    tBraidQTM3AnalogTriggerPrimitive trigger(usb.dispatcher(), usb.pool, &product.context, status);
    ASSERT_EQ(status.getCode(), 0);
    // Drops the disable sent by construction; otherwise a failed program would show two of them
    // below.
    usb.recorder.calls.clear();
    trigger.setWord(tBaseAnalogTriggerPrimitive::kWordSource, c.source, status);
    trigger.setWord(tBaseAnalogTriggerPrimitive::kWordMode, c.mode, status);
    trigger.setWord(tBaseAnalogTriggerPrimitive::kWordValueA, c.valueA, status);
    trigger.setWord(tBaseAnalogTriggerPrimitive::kWordValueB, c.valueB, status);
    trigger.setWord(tBaseAnalogTriggerPrimitive::kWordChannel, c.channel, status);
    trigger.program(status);
    EXPECT_EQ(status.getCode(), c.code);
    const auto programs = usb.recorder.of(1302, 8);
    if (c.program.empty()) {
      EXPECT_TRUE(programs.empty());
      // The disable goes out although the status has already failed by then.
      EXPECT_EQ(usb.recorder.of(1302, 9).size(), 1u) << "a failed program disables the trigger";
      EXPECT_EQ(trigger.state(), 1u);
    } else {
      ASSERT_EQ(programs.size(), 1u);
      EXPECT_EQ(programs[0].fields, c.program);
      EXPECT_EQ(trigger.state(), 2u);
    }
  }
}

TEST_F(RemoteTrigger, ArmSendsTheReArmFlagByMode) {
  for (uint32_t mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    tProduct product("onyx", 3);
    tUsbBoard usb;
    tStatus2 status;
    tBraidQTM3AnalogTriggerPrimitive trigger(usb.dispatcher(), usb.pool, &product.context, status);
    trigger.setWord(tBaseAnalogTriggerPrimitive::kWordMode, mode, status);
    // Arming needs no program before it, so the flag is seen to depend on the mode word alone: 1
    // for modes 3 and 4, otherwise 0.
    trigger.arm(status);
    EXPECT_EQ(status.getCode(), 0);
    const auto arms = usb.recorder.of(1302, 10);
    ASSERT_EQ(arms.size(), 1u);
    EXPECT_EQ(arms[0].fields, (tFields{mode == 3 || mode == 4 ? 1u : 0u}));
  }
}

TEST_F(RemoteTrigger, DisableRequestsOfConstructionCancelAndTeardown) {
  for (uint32_t simulated : {0u, 1u}) {
    SCOPED_TRACE(simulated ? "simulated" : "real");
    tProduct product("qrtz", 3);
    // Has to be set before the trigger is built, since its constructor decides by it whether to
    // send the disable. The later disables, from cancel and the destructor, are expected in both
    // runs.
    product.context.simulated = simulated;
    tUsbBoard usb;
    tStatus2 status;
    {
      tBraidQTM3AnalogTriggerPrimitive trigger(usb.dispatcher(), usb.pool, &product.context, status);
      EXPECT_EQ(trigger.state(), 1u);
      EXPECT_EQ(usb.recorder.of(1302, 9).size(), simulated ? 0u : 1u) << "construction";
      usb.recorder.calls.clear();
      trigger.cancel(status);
      EXPECT_TRUE(usb.recorder.calls.empty()) << "cancel in state 1 sends nothing";
      trigger.setWord(tBaseAnalogTriggerPrimitive::kWordSource, 2, status);
      trigger.program(status);
      trigger.cancel(status);
      EXPECT_EQ(usb.recorder.of(1302, 9).size(), 1u) << "cancel of a programmed trigger";
      EXPECT_EQ(trigger.state(), 1u);
      // Programmed again so that the destructor finds state 2, and cleared afterwards so that the
      // one disable counted below is the destructor's.
      trigger.program(status);
      usb.recorder.calls.clear();
    }
    EXPECT_EQ(usb.recorder.of(1302, 9).size(), 1u) << "the destructor disables a programmed trigger";
    EXPECT_EQ(status.getCode(), 0);
  }
}

// A call that can have no transfer id is an error, never a silent success,
// and a program that was never sent does not end programmed.
TEST_F(RemoteTrigger, NoTransferIdIsThePoolsCodeAndProgramStaysIdle) {
  tProduct product("qrtz", 3);
  tUsbBoard usb;
  tStatus2 status;
  tBraidQTM3AnalogTriggerPrimitive trigger(usb.dispatcher(), usb.pool, &product.context, status);
  tBraidCalPWMPrimitive pwm(usb.dispatcher(), usb.pool, status);
  ASSERT_EQ(status.getCode(), 0);
  uint8_t taken[4];
  // Empties the pool of four only after both primitives exist, because constructing the trigger
  // needs an id for its disable.
  for (uint8_t& id : taken) ASSERT_TRUE(usb.pool->take(&id));
  usb.recorder.calls.clear();
  trigger.setWord(tBaseAnalogTriggerPrimitive::kWordSource, 2, status);
  // Three statuses, so that the failure of one call cannot be what stops the next. The code
  // expected in each is the one tUsbBoard gave the pool.
  tStatus2 program, arm, write;
  trigger.program(program);
  trigger.arm(arm);
  pwm.write(7, write);
  EXPECT_EQ(program.getCode(), -88710);
  EXPECT_EQ(arm.getCode(), -88710);
  EXPECT_EQ(write.getCode(), -88710);
  EXPECT_EQ(trigger.state(), 1u);
  // The disable that follows a failed program can have no id either, so not even that is recorded,
  // and the trigger still ends idle.
  EXPECT_TRUE(usb.recorder.calls.empty());
  for (uint8_t id : taken) usb.pool->give(id);
}

TEST_F(RemoteTrigger, PWMSendsItsValueMostSignificantByteFirst) {
  tUsbBoard usb;
  tStatus2 status;
  tBraidCalPWMPrimitive pwm(usb.dispatcher(), usb.pool, status);
  pwm.write(0x11223344, status);
  EXPECT_EQ(status.getCode(), 0);
  // Taken from the raw request, since the recorder's fields are 32-bit words and would not show
  // the order of the bytes.
  const auto requests = usb.requestsTo(1283);
  ASSERT_EQ(requests.size(), 1u);
  // Reply flag, method 8, class 1283, object 0, then the value.
  EXPECT_EQ(requests[0], (std::vector<uint8_t>{1, 8, 0x05, 0x03, 0, 0, 0x11, 0x22, 0x33, 0x44}));
  tStatus2 failedStatus;
  failedStatus.setCode(-50003, "test", "here", 1);
  pwm.write(1, failedStatus);
  // Still the one request from before: a write on a failed status sends nothing.
  EXPECT_EQ(usb.requestsTo(1283).size(), 1u);
}

}  // namespace
}  // namespace nCalStorageTest
