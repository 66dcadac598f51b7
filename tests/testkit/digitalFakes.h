// Recording doubles of a static digital port and of a write redirector:
// every call lands in one shared journal as "<name>.<operation> 0x<mask>
// <argument>", the port answers reads from its `levels`, and any operation
// can be made to fail with a code. What the supervisors of the digital
// tasks hand the port and the redirector, in order, is then one list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "digital/iImmedDigPrim.h"
#include "braid/digital/tBraidSoftwareCachedImmedDigPrimitive.h"
#include "digital/iXQSGPrims.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "primitives/qtm3/cdio/tQTM3CDIOImmedDigPrimitive.h"
#include "status/tStatus2.h"
#include "support/status.h"

namespace nTestFakes {

using tCalls = std::vector<std::string>;

inline std::string hexText(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

class tCallRecorder {
 public:
  tCallRecorder(std::string name, tCalls& calls) : _name(std::move(name)), _calls(calls) {}
  void failOn(const std::string& operation, int32_t code) { _codes[operation] = code; }
  uint32_t callsOnFailedStatus = 0;

 protected:
  // Records the call; false when it must not act (a failed status, or a
  // failure the test asked for).
  bool record(const std::string& operation, const std::string& arguments, tStatus2& status) {
    if (status.isFatal()) {
      ++callsOnFailedStatus;
      return false;
    }
    _calls.push_back(_name + "." + operation + (arguments.empty() ? "" : " " + arguments));
    auto it = _codes.find(operation);
    if (it == _codes.end()) return true;
    status.setCode(it->second, "fake", _name.c_str(), 1);
    return false;
  }

 private:
  std::string _name;
  tCalls& _calls;
  std::map<std::string, int32_t> _codes;
};

class tRecordingPort final : public tCallRecorder, public nVQHUQ100::iImmedDigPrim {
 public:
  tRecordingPort(std::string name, tCalls& calls) : tCallRecorder(std::move(name), calls) {}

  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override {
    if (!record("readLines", hexText(mask), status)) return 0;
    *value = levels & mask;
    return 1;
  }
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override {
    if (!record("writeLines", hexText(mask) + " " + hexText(value), status)) return 0;
    levels = (levels & ~mask) | (value & mask);
    return 1;
  }
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override {
    record("setLineKind", hexText(mask) + " " + std::to_string(kind), status);
  }
  void* dynamicCast(tClassToken token) override {
    return token == classTokenOf<nVQHUQ100::iImmedDigPrim>() ? static_cast<nVQHUQ100::iImmedDigPrim*>(this)
                                                               : nullptr;
  }
  const void* dynamicCast(tClassToken token) const override {
    return const_cast<tRecordingPort*>(this)->dynamicCast(token);
  }
  uint32_t resetLines(const nVQHUQ100::tLineStateRecord*, uint32_t, tStatus2& status) override {
    record("resetLines", "", status);
    return 0;
  }
  void setCorrelatedFormat(uint32_t width, uint32_t lane, int32_t kind, tStatus2& status) override {
    record("setCorrelatedFormat", std::to_string(width) + " " + std::to_string(lane) + " " + std::to_string(kind),
           status);
  }
  void resetCorrelatedOutput(tStatus2& status) override { record("resetCorrelatedOutput", "", status); }
  void resyncOutputValue(tStatus2& status) override { record("resyncOutputValue", "", status); }

  uint32_t levels = 0;
};

class tRecordingRedirector final : public tCallRecorder, public nVQTESSP100::iImmedDigWriteRedirector {
 public:
  tRecordingRedirector(std::string name, tCalls& calls) : tCallRecorder(std::move(name), calls) {}

  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override {
    if (!record("readLines", hexText(mask), status)) return 0;
    *value = 0;
    return 1;
  }
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override {
    return record("writeLines", hexText(mask) + " " + hexText(value), status) ? 4 : 0;
  }
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override {
    record("setLineKind", hexText(mask) + " " + std::to_string(kind), status);
  }
  void attachPrimitive(nVQHUQ100::iImmedDigPrim* primitive, tStatus2& status) override {
    attached = primitive;
    record("attachPrimitive", "", status);
  }

  nVQHUQ100::iImmedDigPrim* attached = nullptr;
};

// A reserver that records what it was asked and can refuse one mask.
class tRecordingLineReserver final : public nVQHUQ100::iDigitalLineReserver {
 public:
  void reserve(uint32_t mask, tStatus2& status) override {
    if (failed(status)) return;
    if (mask == refuse) {
      setStatus(status, refusalCode, "reserver", 1);
      return;
    }
    calls.push_back("reserve " + hex(mask));
  }
  void release(uint32_t mask, tStatus2& status) override {
    if (failed(status)) return;
    calls.push_back("release " + hex(mask));
  }
  static std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
  }
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }
  uint32_t refuse = 0;
  int32_t refusalCode = -50100;
  std::vector<std::string> calls;
};

// The framework's digital reader as the change-detection supervisor sets
// it on a USB board: one sample from the two software-cached lines, port
// 0's bytes lowest first, then the PFI's, as many as the sample has.
class tCachedLinesReader final : public nVQTESSP100::iChangeSampleReader {
 public:
  tCachedLinesReader(nVQTESSP100::tBraidSoftwareCachedImmedDigPrimitive& port0,
                     nVQTESSP100::tBraidSoftwareCachedImmedDigPrimitive& pfi)
      : _port0(port0), _pfi(pfi) {}
  uint32_t read(uint32_t, void* destination, uint32_t bytes, uint32_t, tStatus2& status) override {
    if (failed(status)) return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint64_t word = uint64_t{_pfi.cachedValue()} << 32 | _port0.cachedValue();
    for (uint32_t k = 0; k < bytes; ++k) out[k] = k < 8 ? static_cast<uint8_t>(word >> (8 * k)) : 0;
    return bytes;
  }

 private:
  nVQTESSP100::tBraidSoftwareCachedImmedDigPrimitive& _port0;
  nVQTESSP100::tBraidSoftwareCachedImmedDigPrimitive& _pfi;
};

}  // namespace nTestFakes
