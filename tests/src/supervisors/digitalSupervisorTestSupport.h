// Fixtures of the digital supervisor tests: a recording port 0, PFI port
// and write redirector parked as a board driver parks them (through the
// task harness's digital resources), and the settings of a port-0 task.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "digital/immedDig.h"
#include "digitalResources.h"
#include "status/tStatus2Description.h"
#include "supervisors/tQTM3CDIOImmedDigSettings.h"
#include "taskHarness.h"
#include "testkit/digitalFakes.h"

namespace nDigitalSupervisorTests {

using nTestFakes::tCalls;
using nTestFakes::tRecordingPort;
using nTestFakes::tRecordingRedirector;

inline const tGUID kBoard{{0x00C0FFEE, 0x12345678, 0x9ABCDEF0, 0x00000001}};
inline const char* const kBoardText = "{00C0FFEE-1234-5678-9ABC-DEF000000001}";

// Report item N of a status's description, "" when none.
inline std::string reportItem(const tStatus2& status, uint32_t item) {
  const iStatus2Implementation* impl = status.getImplementation();
  if (impl == nullptr || impl->getDescription() == nullptr) return "";
  const std::string text = impl->getDescription();
  const std::string key = std::to_string(item) + "=";
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return text.substr(at, text.find(';', at) - at);
}

class tDigitalTask : public testing::Test {
 protected:
  void SetUp() override {
    tStatus2 status;
    resources.parkIn(harness, status);
    ASSERT_EQ(status.getCode(), 0);
    settings.identifier() = tGeneralIdentifier(kBoard, nVQHUV100::kImmedDigPrimName, 0);
  }
  // The task's lines of port 0, in the base part and the identifier's.
  void lines(uint32_t mask) {
    settings.lines = mask;
    settings.lineMask = mask;
  }
  tCalls take() {
    tCalls taken;
    taken.swap(calls);
    return taken;
  }

  tCalls calls;
  tRecordingPort port{"port", calls};
  tRecordingPort pfi{"pfi", calls};
  tRecordingRedirector redirector{"redirector", calls};
  nTaskHarness::tDigitalResources resources{nTaskHarness::tDigitalParts{kBoard, &port, &pfi, &redirector}};
  nTaskHarness::tTaskHarness harness;
  nVQTESSL100::tQTM3CDIOImmedDigSettings settings;
};

}  // namespace nDigitalSupervisorTests
