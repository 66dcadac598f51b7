// The board-service rigs of the task scripts: a simulated USB device (its
// flash data store over the built-in remote sample, the transport and a
// pool of transfer ids, tSimulatedUsbBoard) with one service of the board
// built over it as the board's bring-up builds it and parked where a board
// driver parks it. After each step a rig prints what the step did to its
// part: the tEEPROM operation a code ran and the bytes it read, the
// sensor's readings, the trigger's words and whether they are programmed,
// the multimeter's configuration bytes and readings.
//
//   eeprom          an eduLAB's calibration subsystem: its tEEPROM facade as tEEPROM 0
//   temperature     a Quartz USB device's calibration subsystem: its sensor as TemperatureSensor 0
//   analog-trigger  a Quartz USB device's remote analog trigger as AnalogTrigger 0
//   dmm             an eduLAB's multimeter (class 3216) as tDMM 0
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "braid/device/tBraidQTM3AnalogTriggerPrimitive.h"
#include "braiddevice/simMultimeter.h"
#include "caps/tCapsList.h"
#include "simulatedUsbBoard.h"
#include "supervisors/tBaseAnalogTriggerSupervisor.h"
#include "supervisors/tEEPROMSupervisor.h"
#include "supervisors/tES51981DMMKernelSupervisor.h"
#include "supervisors/tTemperatureSensorSupervisor.h"
#include "support/status.h"
#include "taskRigs.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "serviceRigs";
constexpr uint32_t kEduLAB = 0x6001;
constexpr uint32_t kSimulatedQuartz = 0x2073696D;  // VQ Simulated DAQ Device

const tProductCapsRecord* productOf(uint32_t id, tStatus2& status) {
  const tProductCapsRecord* product = tCapsList::findByProductId(id, tStatusRef::of(status));
  if (product != nullptr && product->eeprom == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return nullptr;
  }
  return failed(status) ? nullptr : product;
}

// The supervisor of type T a `control SUP CODE` step ran on, with its code;
// null for any other step.
template <class T>
T* controlled(nTaskHarness::tTaskHarness& harness, const nTaskHarness::tStep& step, uint32_t& code) {
  if (step.verb != "control" || step.arguments.size() < 2 ||
      !nTaskHarness::parseControlCode(step.arguments[1], code))
    return nullptr;
  return objectCast<T>(static_cast<tObject*>(harness.findSupervisor(step.arguments[0])));
}

// The tEEPROM operation each code of the EEPROM supervisor runs (its header
// lists the blocks).
struct tEEPROMOperation {
  uint32_t code;
  const char* operation;
};
constexpr tEEPROMOperation kEEPROMOperations[] = {
    {1, "none (the task is committed)"},
    {4, "none (the task is uncommitted)"},
    {255, "setActiveArea"},
    {256, "the map's active area"},
    {257, "the map's area size and address"},
    {258, "getContentValueB, getContentValueA"},
    {259, "the map's auxiliary value"},
    {260, "the map's content data"},
    {261, "openForRead"},
    {262, "openForWrite"},
    {263, "close"},
    {264, "write"},
    {265, "writeCached"},
    {266, "read"},
    {267, "readCached"},
    {268, "readCachedArray"},
    {269, "commit"},
    {270, "reload"},
    {271, "copyCalibrationArea"},
    {273, "writeField"},
    {274, "writeFieldCached"},
    {275, "readField"},
    {276, "readFieldCached"},
    {277, "writeArray"},
    {278, "writeArrayCached"},
    {279, "readArray"},
    {280, "readArrayCached"},
    {281, "writeStringCommitted"},
    {282, "writeStringCached"},
    {283, "readString"},
    {284, "readStringCached"},
    {285, "initialize"},
    {286, "the map's second auxiliary value"},
};

// A USB device of the product with its calibration subsystem brought up
// over the built-in remote sample, as the board's load builds it, and one
// part of that subsystem parked as resource `type` 0.
template <class tPart, class tPool>
class tCalibratedPartRig : public tRig {
 public:
  tCalibratedPartRig(uint32_t productId, bool student, const char* type, tPart* (tCalSubsystem::*part)() const,
                     tStatus2& status)
      : _product(productOf(productId, status)), _type(type) {
    if (_product == nullptr) return;
    _board = std::make_unique<tSimulatedUsbBoard>(remoteSampleImage(_product->eeprom->size, student));
    mergeStatus(status, _board->status);
    if (failed(status)) return;
    _bringUp = std::make_unique<tRemoteBringUp>(*_board, *_product, status);
    if (!failed(status) && !_bringUp->subsystem) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    tPart* found = (_bringUp->subsystem.get()->*part)();
    if (found == nullptr) setStatus(status, kErrMissingObject, kSource, __LINE__);
    _pool.setResource(found);
  }
  ~tCalibratedPartRig() override {
    _bringUp.reset();
    _board.reset();
  }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    harness.park(tGeneralIdentifier(kRigBoard, _type, 0), _pool, status);
  }

 private:
  const tProductCapsRecord* _product;
  const char* _type;
  std::unique_ptr<tSimulatedUsbBoard> _board;
  std::unique_ptr<tRemoteBringUp> _bringUp;
  tPool _pool;
};

class tEEPROMRig final : public tCalibratedPartRig<tEEPROM, nVQTESSL100::tEEPROMLeafPool> {
 public:
  explicit tEEPROMRig(tStatus2& status)
      : tCalibratedPartRig(kEduLAB, true, "tEEPROM", &tCalSubsystem::facade, status) {}
  std::string afterStep(nTaskHarness::tTaskHarness& harness, const nTaskHarness::tStep& step,
                        const nTaskHarness::tStepResult& result) override {
    uint32_t code = 0;
    if (controlled<nVQTESSL100::tBaseEEPROMSupervisor>(harness, step, code) == nullptr) return {};
    const char* operation = nullptr;
    for (const tEEPROMOperation& row : kEEPROMOperations)
      if (row.code == code) operation = row.operation;
    std::string text = "       tEEPROM: ";
    if (operation == nullptr) {
      text += "none (no such code)\n";
    } else {
      text += std::string(operation) + (result.code == 0 ? "" : " (the code failed)") + "\n";
    }
    if (!result.out.empty()) text += "       read " + hexBytes(result.out) + "\n";
    return text;
  }
};

class tTemperatureRig final
    : public tCalibratedPartRig<nVQTESSP100::iTemperatureSensorPrimitive, nVQTESSL100::tTemperatureSensorLeafPool> {
 public:
  explicit tTemperatureRig(tStatus2& status)
      : tCalibratedPartRig(kSimulatedQuartz, false, "TemperatureSensor", &tCalSubsystem::sensor, status) {}
  // Code 256's out block: the count read, then each reading (u32 each).
  std::string afterStep(nTaskHarness::tTaskHarness& harness, const nTaskHarness::tStep& step,
                        const nTaskHarness::tStepResult& result) override {
    uint32_t code = 0;
    if (controlled<nVQTESSL100::tTemperatureSensorSupervisor>(harness, step, code) == nullptr ||
        result.out.size() < 4)
      return {};
    auto u32At = [&](size_t at) {
      return static_cast<uint32_t>(result.out[at] | result.out[at + 1] << 8 | result.out[at + 2] << 16 |
                                   uint32_t{result.out[at + 3]} << 24);
    };
    const uint32_t count = u32At(0);
    std::string text = "       " + std::to_string(count) + " reading(s):";
    for (uint32_t k = 0; k < count && 4 + 4 * (size_t{k} + 1) <= result.out.size(); ++k) {
      char value[32];
      std::snprintf(value, sizeof value, " 0x%04" PRIX32 " (%" PRIu32 ")", u32At(4 + 4 * size_t{k}),
                    u32At(4 + 4 * size_t{k}));
      text += value;
    }
    return text + "\n";
  }
};

class tAnalogTriggerRig final : public tRig {
 public:
  // The trigger reads nothing of the store: a blank one.
  explicit tAnalogTriggerRig(tStatus2& status) : _board(std::vector<uint8_t>(64, 0xFF)) {
    _context.product = productOf(kSimulatedQuartz, status);
    mergeStatus(status, _board.status);
    if (failed(status)) return;
    _trigger.reset(new nVQTESSP100::tBraidQTM3AnalogTriggerPrimitive(_board.dispatcher(), _board.pool, &_context,
                                                                     status));
    if (!_trigger && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (!failed(status)) _pool.setResource(_trigger.get());
  }
  ~tAnalogTriggerRig() override { _trigger.reset(); }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    harness.park(tGeneralIdentifier(kRigBoard, "AnalogTrigger", 0), _pool, status);
  }
  // The requests the step sent the device's trigger (class 1302: method 8
  // programs, 9 disables, 10 arms), then the words and the state whenever
  // either changed.
  std::string afterStep(nTaskHarness::tTaskHarness&, const nTaskHarness::tStep&,
                        const nTaskHarness::tStepResult&) override {
    std::string text;
    for (; _calls < _board.recorder.calls.size(); ++_calls) {
      const nSim::tSimCalibrationRecorder::tCall& call = _board.recorder.calls[_calls];
      if (call.classId != kTriggerClass) continue;
      text += "       sent to the trigger: method " + std::to_string(call.methodId);
      for (uint32_t field : call.fields) text += " " + std::to_string(field);
      text += "\n";
    }
    std::vector<uint32_t> now;
    for (uint32_t w = 0; w < nVQTESSP100::tBaseAnalogTriggerPrimitive::kWordCount; ++w)
      now.push_back(_trigger->word(w));
    now.push_back(_trigger->state());
    if (now == _shown) return text;
    _shown = now;
    text += "       trigger words";
    for (size_t w = 0; w + 1 < now.size(); ++w) text += " " + std::to_string(now[w]);
    const uint32_t state = now.back();
    text += "; state " + std::to_string(state) +
            (state == nVQTESSP100::tBaseAnalogTriggerPrimitive::kStateIdle         ? " (dirty: not programmed)"
             : state == nVQTESSP100::tBaseAnalogTriggerPrimitive::kStateProgrammed ? " (programmed)"
                                                                                   : "") +
            "\n";
    return text;
  }

 private:
  tSimulatedUsbBoard _board;
  tTesselDeviceContext _context;
  tModulePtr<nVQTESSP100::tBraidQTM3AnalogTriggerPrimitive> _trigger;
  static constexpr uint16_t kTriggerClass = 1302;
  nVQTESSL100::tAnalogTriggerLeafPool _pool;
  std::vector<uint32_t> _shown;
  size_t _calls = 0;
};

class tDMMRig final : public tRig {
 public:
  // The multimeter reads nothing of the store: a blank one.
  explicit tDMMRig(tStatus2& status) : _board(std::vector<uint8_t>(64, 0xFF)), _meter(_board.device) {
    mergeStatus(status, _board.status);
    if (failed(status)) return;
    _dmm.reset(new nVQTESSL100::tEduLAB_DMM(_board.dispatcher(), _board.pool, status));
    if (!_dmm && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (!failed(status)) _pool.setResource(_dmm.get());
  }
  ~tDMMRig() override { _dmm.reset(); }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    harness.park(tGeneralIdentifier(kRigBoard, "tDMM", 0), _pool, status);
  }
  std::string afterStep(nTaskHarness::tTaskHarness& harness, const nTaskHarness::tStep& step,
                        const nTaskHarness::tStepResult& result) override {
    std::string text;
    for (; _configurations < _meter.configurations.size(); ++_configurations)
      text += "       configuration bytes sent: " + hexBytes(_meter.configurations[_configurations]) + "\n";
    uint32_t code = 0;
    if (controlled<nVQTESSL100::tES51981DMMKernelSupervisor>(harness, step, code) != nullptr &&
        (!result.out.empty() || code == nVQTESSL100::tES51981DMMKernelSupervisor::kRead))
      text += "       reading (" + std::to_string(result.out.size()) + " bytes): " + hexBytes(result.out) + "\n";
    return text;
  }

 private:
  tSimulatedUsbBoard _board;
  nSim::tSimMultimeter _meter;
  tModulePtr<nVQTESSL100::tEduLAB_DMM> _dmm;
  nVQTESSL100::tDMMLeafPool _pool;
  size_t _configurations = 0;
};

template <class tKind>
std::unique_ptr<tRig> made(tStatus2& status) {
  auto rig = std::make_unique<tKind>(status);
  return failed(status) ? nullptr : std::move(rig);
}

}  // namespace

std::unique_ptr<tRig> makeEEPROMRig(tContext&, tStatus2& status) { return made<tEEPROMRig>(status); }
std::unique_ptr<tRig> makeTemperatureRig(tContext&, tStatus2& status) { return made<tTemperatureRig>(status); }
std::unique_ptr<tRig> makeAnalogTriggerRig(tContext&, tStatus2& status) { return made<tAnalogTriggerRig>(status); }
std::unique_ptr<tRig> makeDMMRig(tContext&, tStatus2& status) { return made<tDMMRig>(status); }

}  // namespace nVqtess
