// Fixtures of the board-service and student-device supervisor tests: the
// module's classes of those supervisors registered from their
// initializer-table lines, a simulated USB board with a transport and a
// transfer-id pool, and a task harness with the module's configurers. Leaf
// pools and what they hold are declared before the harness so they outlive
// it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "aoSupervisorTestSupport.h"
#include "moduleConfigurers.h"
#include "src/braid/device/calStorageTestSupport.h"
#include "taskHarness.h"

namespace nBoardServiceTests {

using nAOSupervisorTests::kBoard;
using nAOSupervisorTests::kBoardText;
using nAOSupervisorTests::tModuleClasses;
using nCalStorageTest::tProduct;
using nCalStorageTest::tUsbBoard;

inline std::vector<std::string> boardServiceClasses() {
  return {"nVQTESSL100::tCalPWMSupervisor",        "nVQTESSL100::tTemperatureSensorSupervisor",
          "nVQTESSL100::tCalPWMSettings",          "nVQTESSL100::tTemperatureSensorSettings",
          "nVQTESSL100::tEEPROMSupervisor",        "nVQTESSL100::tBaseEEPROMSupervisor",
          "nVQTESSL100::tEEPROMSettings",          "nVQTESSL100::tBaseAnalogTriggerSupervisor",
          "nVQTESSL100::tAnalogTriggerSettings",   "nVQTESSL100::tDMMSettings",
          "nVQTESSL100::tEduLAB_AO_DACSupervisor", "nVQTESSL100::tES51981DMMKernelSupervisor",
          "nVQTESSL100::tAORefactorDACSettings",   "nVQTESSL100::tAO_DACSupervisor"};
}

// "settings S CLASS", "set S board=... type=TYPE index=INDEX EXTRA" and
// "supervisor SUP SUPCLASS S": one supervisor of a task over a board
// resource.
inline std::string taskLines(const std::string& sup, const std::string& supervisorClass, const std::string& settings,
                             const std::string& settingsClass, const std::string& type, uint32_t index = 0,
                             const std::string& extra = "") {
  return "settings " + settings + " nVQTESSL100::" + settingsClass + "\nset " + settings + " board=" + kBoardText +
         " type=" + type + " index=" + std::to_string(index) + (extra.empty() ? "" : " " + extra) +
         "\nsupervisor " + sup + " nVQTESSL100::" + supervisorClass + " " + settings + "\n";
}

// The harness's part of every fixture; the deriving fixture declares its
// primitives and pools before it.
class tServiceHarness {
 public:
  tServiceHarness() { nTaskHarness::addModuleConfigurers(harness); }

  bool run(const std::string& script, tStatus2& status) {
    const bool ran = harness.runScript(script, status);
    if (!ran) ADD_FAILURE() << "stopped: " << harness.why() << " (" << status.getCode() << ")";
    return ran;
  }
  bool run(const std::string& script) {
    tStatus2 status;
    return run(script, status);
  }
  void park(const char* type, uint32_t index, iLeafResourcePool& pool) {
    tStatus2 status;
    harness.park(tGeneralIdentifier(kBoard, type, index), pool, status);
    EXPECT_EQ(status.getCode(), 0);
  }
  template <class T>
  T* supervisor(const std::string& name) {
    return objectCast<T>(static_cast<tObject*>(harness.findSupervisor(name)));
  }
  const std::vector<uint8_t>& lastOut() const { return harness.results().back().out; }

  tModuleClasses classes{boardServiceClasses()};
  nTaskHarness::tTaskHarness harness;
};

}  // namespace nBoardServiceTests
