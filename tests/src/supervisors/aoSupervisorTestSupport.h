// Doubles and fixtures of the AO supervisor tests: AO channels that journal
// every call (and can be told to fail one), remote channels that record what
// the poly-write transfer collects and sends, the module's classes
// registered with the broker from their initializer-table lines, and a task
// harness with channels parked as a board driver parks them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/identifiers.h"
#include "moduleConfigurers.h"
#include "objects/tClass.h"
#include "primitives/ao/iAO_DACPrimitive.h"
#include "registry/initializerTable.h"
#include "supervisors/tAOImmedTransferPrimitive.h"
#include "supervisors/tAOImmedTransferSupervisor.h"
#include "supervisors/tAO_DACSupervisor.h"
#include "taskHarness.h"
#include "testkit/moduleClasses.h"

namespace nAOSupervisorTests {

using nVQTESSP100::iAO_DACPrimitive;
using nVQTESSP100::tAO_DACSettings;
using tJournal = std::vector<std::string>;

// "<name>.<operation>[ argument]" for every call, in one journal.
class tJournalingChannel : public iAO_DACPrimitive {
 public:
  VQ_OBJECT_CASTS(tJournalingChannel, iAO_DACPrimitive)
  tJournalingChannel(std::string name, tJournal& journal) : _name(std::move(name)), _journal(journal) {}

  void failOn(const std::string& operation, int32_t code) { _codes[operation] = code; }

  void setSettings(const tAO_DACSettings& v, tStatus2& s) override {
    std::string text;
    for (uint32_t i = 0; i < nVQTESSP100::kAO_DACSettingCount; ++i)
      text += (i ? "," : "") + std::to_string(static_cast<int32_t>(v[i]));
    call("setSettings", s, text);
  }
  void commit(tStatus2& s) override { call("commit", s); }
  void arm(tStatus2& s) override { call("arm", s); }
  void start(tStatus2& s) override { call("start", s); }
  void stop(tStatus2& s) override { call("stop", s); }
  void disarm(tStatus2& s) override { call("disarm", s); }
  void uncommit(tStatus2& s) override { call("uncommit", s); }
  void requestCancel(tStatus2& s) override { call("requestCancel", s); }
  bool writeSample(const void* value, tStatus2& s) override {
    return call("write", s, std::to_string(*static_cast<const int16_t*>(value)));
  }
  void setBlockFlag(uint8_t value, tStatus2& s) override { call("setBlockFlag", s, std::to_string(value)); }

  const std::string& name() const { return _name; }

 protected:
  bool call(const std::string& operation, tStatus2& s, const std::string& argument = "") {
    if (failed(s)) return false;
    _journal.push_back(_name + "." + operation + (argument.empty() ? "" : " " + argument));
    auto it = _codes.find(operation);
    if (it == _codes.end()) return true;
    setStatus(s, it->second, _name.c_str(), 1);
    return it->second >= 0;
  }

  std::string _name;
  tJournal& _journal;
  std::map<std::string, int32_t> _codes;
};

// A remote channel: single writes refused, collect and send recorded.
class tRecordingPolyChannel final : public tJournalingChannel, public nVQTESSL100::iPolyWriteAO_DACPrimitive {
 public:
  VQ_OBJECT_CASTS(tRecordingPolyChannel, tJournalingChannel, nVQTESSL100::iPolyWriteAO_DACPrimitive)
  tRecordingPolyChannel(std::string name, uint16_t objectID, tJournal& journal)
      : tJournalingChannel(std::move(name), journal), _objectID(objectID) {}

  bool writeSample(const void*, tStatus2& s) override {
    setStatus(s, kErrUnsupported, "tRecordingPolyChannel", 1);
    return false;
  }
  void collect(const void* value, tVector<uint32_t>& values, tVector<uint16_t>& ids, tStatus2& s) override {
    if (!call("collect", s)) return;
    const uint16_t sample = *static_cast<const uint16_t*>(value);
    if (failCollectAppend) {
      ids.push_back(_objectID);  // the value list is left one short, as a failed growth leaves it
      return;
    }
    values.push_back(sample);
    ids.push_back(_objectID);
  }
  void send(const tVector<uint32_t>& values, const tVector<uint16_t>& ids, tStatus2& s) override {
    std::string text;
    for (uint32_t v : values) text += " v" + std::to_string(v);
    for (uint16_t id : ids) text += " id" + std::to_string(id);
    call("send", s, text.empty() ? "" : text.substr(1));
    ++sends;
    if (sends == failSendAt) setStatus(s, kRemoteFailure, "tRecordingPolyChannel", 2);
  }

  static constexpr int32_t kRemoteFailure = kErrBraidBufferOverflow;
  bool failCollectAppend = false;
  uint32_t failSendAt = 0;  // 1-based; 0 never
  uint32_t sends = 0;

 private:
  uint16_t _objectID;
};

using nTestKit::tModuleClasses;

inline const tGUID kBoard{{0x11111111, 0x22222222, 0x33333333, 0x44444444}};
inline const char* const kBoardText = "11111111222222223333333344444444";
inline const char* const kDACSettings = "nVQTESSL100::tAORefactorDACSettings";
inline const char* const kTransferSettings = "nVQTESSL100::tAOImmedTransferSettings";
inline const char* const kMappedSettings = "nVQTESSL100::tAORefactorMemoryMappedSettings";
inline const char* const kDACSupervisor = "nVQTESSL100::tAO_DACSupervisor";
inline const char* const kTransferSupervisor = "nVQTESSL100::tAOImmedTransferSupervisor";
inline const char* const kPlainFactory = "nVQTESSL100::tAOImmedTransferPrimitiveFactory";
inline const char* const kPolyFactory = "nVQTESSL100::tPolyWriteAOImmedTransferPrimitiveFactory";
inline const char* const kPlainPrimitive = "nVQTESSL100::tAOImmedTransferPrimitive";
inline const char* const kPolyPrimitive = "nVQTESSL100::tPolyWriteAOImmedTransferPrimitive";

std::vector<std::string> allAOClasses();

// Parks `channels` as AO_DAC 0..n-1 of the board (pools outlive the harness).
void parkChannels(nTaskHarness::tTaskHarness& harness, std::vector<std::unique_ptr<nVQTESSL100::tAO_DACLeafPool>>& pools,
                  const std::vector<iAO_DACPrimitive*>& channels, tStatus2& status);

// The script head of an AO write task with `channels` channels (AO_DAC 0..),
// a transfer with the given factory and extra transfer settings.
std::string aoTaskHead(uint32_t channels, const std::string& factory, const std::string& transferExtra = "");

// A harness with the module's AO classes, their configurers and
// three journaling channels parked as AO_DAC 0, 1, 2.
class tAOTaskFixture : public testing::Test {
 protected:
  tAOTaskFixture();

  bool run(const std::string& script, tStatus2& status);
  bool run(const std::string& script) {
    tStatus2 status;
    return run(script, status);
  }
  nVQTESSL100::tAO_DACSupervisor* dac(const std::string& name = "dac");
  nVQTESSL100::tAOImmedTransferSupervisor* transfer(const std::string& name = "xfer");

  tJournal journal;
  tJournalingChannel ch0{"ch0", journal};
  tJournalingChannel ch1{"ch1", journal};
  tJournalingChannel ch2{"ch2", journal};
  std::vector<std::unique_ptr<nVQTESSL100::tAO_DACLeafPool>> pools;
  tModuleClasses classes{allAOClasses()};
  nTaskHarness::tTaskHarness harness;
};

}  // namespace nAOSupervisorTests
