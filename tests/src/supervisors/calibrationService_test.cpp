// The calibration PWM and temperature-sensor supervisors as a task runs
// them: code 256 reaching the PWM on the simulated USB board, the readings
// a sensor gives for each requested count (without allocating), what
// reservation a deploy leaves alone, and the release that gives back only
// what is held.
#include <gtest/gtest.h>

#include <cstring>

#include "boardServiceTestSupport.h"
#include "braid/device/tBraidCalPWMPrimitive.h"
#include "braid/device/tBraidQuartzAD7814TempSensorPrimitive.h"
#include "harness/faults.h"
#include "supervisors/tCalPWMSupervisor.h"
#include "supervisors/tTemperatureSensorSupervisor.h"

namespace nBoardServiceTests {
namespace {

using nPlatformHarness::tAllocationFaults;
using nVQTESSL100::tTemperatureSensorSupervisor;

// A sensor that writes what it is asked for and claims `extra` more.
class tBoastingSensor final : public nVQTESSP100::iTemperatureSensorPrimitive {
 public:
  VQ_OBJECT_CASTS(tBoastingSensor, iTemperatureSensorPrimitive)
  uint32_t read(uint32_t* values, uint32_t count, tStatus2& status) override {
    ++reads;
    if (failure != 0) {
      setStatus(status, failure, "tBoastingSensor", 1);
      return 0;
    }
    for (uint32_t i = 0; i < count; ++i) values[i] = 100 + i;
    return count == 0 ? 0 : count + extra;
  }
  uint32_t extra = 0;
  int32_t failure = 0;
  uint32_t reads = 0;
};

class CalibrationService : public testing::Test {
 protected:
  CalibrationService() {
    tStatus2 status;
    remoteSensor.attachReserver(usb.pool, status);
    EXPECT_EQ(status.getCode(), 0);
    h.park("CalibrationPWM", 0, pwmPool);
    h.park("TemperatureSensor", 0, sensorPool);
    h.park("TemperatureSensor", 1, remotePool);
  }
  std::string pwmTask() { return taskLines("pwm", "tCalPWMSupervisor", "ps", "tCalPWMSettings", "CalibrationPWM"); }
  std::string sensorTask(uint32_t index = 0) {
    return taskLines("temp", "tTemperatureSensorSupervisor", "ts", "tTemperatureSensorSettings", "TemperatureSensor",
                     index);
  }

  tUsbBoard usb;
  tStatus2 made;
  nVQTESSP100::tBraidCalPWMPrimitive pwm{usb.dispatcher(), usb.pool, made};
  tBoastingSensor sensor;
  nVQTESSP100::tBraidQuartzAD7814TempSensorPrimitive remoteSensor{usb.dispatcher()};
  nVQTESSL100::tCalPWMLeafPool pwmPool{&pwm};
  nVQTESSL100::tTemperatureSensorLeafPool sensorPool{&sensor};
  nVQTESSL100::tTemperatureSensorLeafPool remotePool{&remoteSensor};
  tServiceHarness h;
};

TEST_F(CalibrationService, Code256SendsTheValueToThePWMOnTheDevice) {
  ASSERT_TRUE(h.run(pwmTask() + "setup\ncontrol pwm 256 in=u32:0x12345678\nexpect 0\n"));
  const auto writes = usb.recorder.of(1283, 8);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].fields, (std::vector<uint32_t>{0x12345678}));
  ASSERT_TRUE(h.run("control pwm 256 in=u16:1\nexpect -50150\ncontrol pwm 256\nexpect -50004\n"
                    "control pwm 257 in=u32:1\nexpect -50256\nteardown\nexpectReserved 0\n"));
  EXPECT_EQ(usb.recorder.of(1283, 8).size(), 1u) << "refused codes send nothing";
}

TEST_F(CalibrationService, ReadingsForEachRequestedCount) {
  sensor.extra = 3;  // the double claims more than it was asked for
  constexpr uint32_t kCap = tTemperatureSensorSupervisor::kMaxReadings;
  struct tCase {
    uint32_t n;
    int32_t code;
    uint32_t answered;  // M as written
  };
  const tCase cases[] = {
      {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {kCap, 0, kCap}, {kCap + 1, -50150, 0}, {0xFFFFFFFF, -50150, 0},
  };
  ASSERT_TRUE(h.run(sensorTask() + "setup\n"));
  auto* temp = h.supervisor<tTemperatureSensorSupervisor>("temp");
  ASSERT_NE(temp, nullptr);
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.n);
    tControlParameterBlock in, out;
    ASSERT_TRUE(in.assign(reinterpret_cast<const uint8_t*>(&c.n), 4));
    ASSERT_TRUE(out.resize(4 + 4 * kCap));
    const uint32_t readsBefore = sensor.reads;
    tStatus2 status;
    tAllocationFaults::failFrom(1);
    temp->control(256, &in, &out, status);
    const uint64_t allocations = tAllocationFaults::attempts();
    tAllocationFaults::disarm();
    // (A refusal's status record is the status module's allocation.)
    if (c.code == 0) {
      EXPECT_EQ(allocations, 0u) << "a request takes no allocation";
    }
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(sensor.reads - readsBefore, c.code == 0 ? 1u : 0u);
    if (c.code != 0) {
      EXPECT_EQ(out.writePosition(), 0u);
      continue;
    }
    ASSERT_EQ(out.writePosition(), 4u + 4 * c.answered) << "M is never taken beyond N";
    uint32_t m = 0;
    std::memcpy(&m, out.getData(), 4);
    EXPECT_EQ(m, c.answered);
    for (uint32_t i = 0; i < c.answered; ++i) {
      uint32_t v = 0;
      std::memcpy(&v, out.getData() + 4 + 4 * i, 4);
      EXPECT_EQ(v, 100 + i);
    }
  }
}

TEST_F(CalibrationService, ASingleReadingFromTheSimulatedDevice) {
  usb.board.tempSensor().reading = 0x0C81;
  ASSERT_TRUE(h.run(sensorTask(1) + "setup\ncontrol temp 256 in=u32:1 out=8\nexpectOut u32:1,u32:0x0C81\n"
                    "control temp 256 in=u32:1 out=7\nexpect -50150\ncontrol temp 257 in=u32:1 out=8\n"
                    "expect -50256\ncontrol temp 256 in=u32:1\nexpect -50004\n"));
}

TEST_F(CalibrationService, AFailedReadStillAnswersItsCountAndReportsTheSensorsError) {
  sensor.failure = -200123;
  ASSERT_TRUE(h.run(sensorTask() + "setup\ncontrol temp 256 in=u32:1 out=8\nexpect -200123\nexpectOut u32:0\n"));
}

TEST_F(CalibrationService, DeployDoesNotChangeWhatIsReserved) {
  // The record says sensor 0 at initialize; deploying one for sensor 1
  // copies it, but the reservation stays the one of initialize.
  ASSERT_TRUE(h.run(sensorTask() + "initialize temp\nset ts index=1\ndeploy temp\nlink temp\nreserve temp\n"));
  auto* temp = h.supervisor<tTemperatureSensorSupervisor>("temp");
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->getResource(), &sensor);
  EXPECT_EQ(temp->getSettings().identifier.getIndex(), 1u);
  EXPECT_EQ(temp->getState(), 3u);
}

TEST_F(CalibrationService, ReleaseGivesBackOnlyWhatIsHeldWhateverTheStatus) {
  ASSERT_TRUE(h.run(sensorTask() + "initialize temp\nlink temp\n"));
  auto* temp = h.supervisor<tTemperatureSensorSupervisor>("temp");
  ASSERT_NE(temp, nullptr);
  // Nothing held: nothing given back, no error of the pool's.
  tStatus2 clean;
  temp->releaseResource(clean);
  EXPECT_EQ(clean.getCode(), 0);
  EXPECT_EQ(temp->getState(), 2u);
  ASSERT_TRUE(h.run("reserve temp\nexpectReserved 1\n"));
  // Handed an error: the reservation still goes back, the error stays.
  tStatus2 failing;
  failing.setCode(-200999, "test", "test", 1);
  temp->releaseResource(failing);
  EXPECT_EQ(failing.getCode(), -200999);
  EXPECT_EQ(temp->getResource(), nullptr);
  EXPECT_EQ(temp->getState(), 2u);
  EXPECT_FALSE(sensorPool.getStrategy().isReserved());
  EXPECT_EQ(h.harness.pool().reservationCount(), 0u);
}

TEST_F(CalibrationService, ALeafPoolOfAnotherTypeIsGivenBack) {
  // The PWM supervisor pointed at the sensor's pool.
  ASSERT_TRUE(h.run(taskLines("pwm", "tCalPWMSupervisor", "ps", "tCalPWMSettings", "TemperatureSensor") +
                    "initialize pwm\nlink pwm\nreserve pwm\nexpect -89000\nexpectReserved 0\n"));
  EXPECT_FALSE(sensorPool.getStrategy().isReserved());
  EXPECT_EQ(h.supervisor<nVQTESSL100::tCalPWMSupervisor>("pwm")->getState(), 2u);
}

}  // namespace
}  // namespace nBoardServiceTests
