// The AI rig of the task scripts.
//
// ai-timing: a simulated QTM3 AI block whose in-timer model delivers 4 scans
// of 3 channels (value 0x1000 x (channel + 1) + scan), one sample per 5 us
// of the virtual clock once the timing controller started, and the board
// services block; the AI block's input timing controller (with its FIFO,
// translator, dispatcher and event notifier) is parked as
// AITimingController 0. The polls and the sample clock run on the virtual
// clock: the same output every run, and no real waiting.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "caps/tCapsList.h"
#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"
#include "supervisors/tBaseAIScanningFrontEndSupervisor.h"

#include "harness/clock.h"
#include "inTimerModel.h"
#include "kernel/physicalMemory.h"
#include "lintelBridgeModel.h"
#include "primitives/qtm3/input/tQTM3InputHWTSPControllerPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "streamEngineModel.h"
#include "supervisors/tInputHWTSPControllerSupervisor.h"
#include "support/tDMAMemory.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/qtm3/input/tQTM3AITranslator.h"
#include "primitives/qtm3/input/tQTM3InputFIFOPrimitive.h"
#include "primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/engine/registerBus.h"
#include "qtm3runtime/pll.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "support/status.h"
#include "taskRigs.h"

namespace nVqtess {
namespace {

constexpr uint32_t kChannels = 3;
constexpr uint32_t kScans = 4;
constexpr uint32_t kAIWindow = 0x90;
constexpr uint32_t kAIReadBack = 0x04;
constexpr uint32_t kBrdWindow = 0x80;
constexpr uint64_t kSamplePeriod = 5'000;  // ns between the samples of a scan

std::vector<std::vector<uint32_t>> scanTable() {
  std::vector<std::vector<uint32_t>> table;
  for (uint32_t k = 0; k < kScans; ++k) {
    std::vector<uint32_t> row;
    for (uint32_t c = 0; c < kChannels; ++c) row.push_back(0x1000 * (c + 1) + k);
    table.push_back(row);
  }
  return table;
}

// A QTM3 AI block over register windows of its own and the board services
// block, with the input timing controller (its FIFO, translator,
// dispatcher and event notifier) over them.
struct tAIBlock {
  tAIBlock(tContext& context, tStatus2& status)
      : aiWindow(context.traffic.openWindow(kAIWindow, "ai block")),
        brdWindow(context.traffic.openWindow(kBrdWindow, "board services")),
        model(aiWindow),
        aiBus(static_cast<volatile uint8_t*>(aiWindow.base()), kAIWindow, kAIReadBack, nullptr),
        brdBus(static_cast<volatile uint8_t*>(brdWindow.base()), kBrdWindow, 0, nullptr),
        ai(&aiBus, &status),
        brd(&brdBus, &status),
        dispatcher(&ai, status),
        record{&ai, &ai.inTimer, 1, 0},
        translator(&ai, &dispatcher),
        fifo(&record, &translator, &dispatcher.inTimer()),
        controller(&brd, &record, &translator, &dispatcher, &dispatcher.inTimer(), &fifo, &pll, status),
        notifier(&controller, nullptr) {
    context.traffic.describe(aiWindow, ai);
    controller.attachEventNotifier(&notifier, status);
  }

  nSim::tSimRegisterWindow& aiWindow;
  nSim::tSimRegisterWindow& brdWindow;
  nSim::tInTimerModel model;
  tMemoryMappedRegisterBus aiBus;
  tMemoryMappedRegisterBus brdBus;
  tAI ai;
  tBrdServices brd;
  tQTM3AIInterruptDispatcher dispatcher;
  tInTimerRecord record;
  nVQTESSP100::tQTM3AITranslator translator;
  nVQTESSP100::tQTM3InputFIFOPrimitive fifo;
  nVQQTM3R100::tPLLPrimitive pll;
  nVQTESSP100::tQTM3InputTimingControllerPrimitive controller;
  nVQTESSP100::tInputHardwareEventNotifier notifier;
};

class tAITimingRig final : public tRig {
 public:
  tAITimingRig(tContext& context, tStatus2& status) : _block(context, status) {
    nPlatformHarness::tClock::setYieldStep(1'000);
    _block.model.setScanTable(scanTable(), kSamplePeriod);
  }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    harness.park(tGeneralIdentifier(kRigBoard, "AITimingController", 0), _pool, status);
  }

 private:
  nPlatformHarness::tVirtualClockScope _clock;
  tAIBlock _block;
  nVQTESSL100::tInputTimingLeafPool _pool{&_block.controller};
};

class tAIHWTSPRig final : public tRig {
 public:
  static constexpr uint32_t kCircuit = 0;
  static constexpr uint32_t kChannel = 2;
  static constexpr uint32_t kSlot = 1;

  explicit tAIHWTSPRig(tContext& context, tStatus2& status) : _block(context, status) {
    if (failed(status)) return;
    nPlatformHarness::tPhysicalMemory::resetPlacement();
    _model = std::make_unique<nSim::tLintelBridgeModel>();
    const tQTM3InstanceDescriptor* descriptors[] = {&kQTM3InstanceDescriptor};
    _bus.reset(new tLintelQTM3Bus(0, &_model->device(), tQTM3DescriptorList{descriptors, 1}, kRigBoard, status));
    if (!_bus) {
      setStatus(status, kErrOutOfMemory, "aiRigs", __LINE__);
      return;
    }
    // The board's interrupt reaches the bus's interrupt controller, as the
    // platform's interrupt service does (the DMA channel's end is one).
    _model->device().connectInterrupt(
        [](void* c) { return static_cast<tLintelInterruptController*>(c)->claim(); },
        [](void* c) { static_cast<tLintelInterruptController*>(c)->service(); }, _bus->interruptController());
    _connected = true;
    tStatusPushMemoryManager* manager = _bus->getStatusPushMemoryManager(status);
    tStreamCircuitRegMap* circuit = _bus->getStreamCircuit(kCircuit, status);
    tLintelDMAChannel* channel = _bus->getDMAChannel(kChannel, status);
    if (failed(status)) return;
    _pushMemory.allocate(manager->totalBytes(), tStatusRef::of(status));
    manager->attachMemory(&_pushMemory, status);
    _primitive.reset(new nVQTESSP100::tQTM3InputHWTSPControllerPrimitive(
        manager, kSlot, circuit, channel, 512, 8, &_block.controller, &_block.controller, &_resolver,
        &_bus->dmaAllocator(),
        status));
    if (!_primitive && !failed(status)) setStatus(status, kErrOutOfMemory, "aiRigs", __LINE__);
    if (failed(status)) return;
    nSim::tStreamEngineModel::tOptions options;
    options.circuit = kCircuit;
    options.slot = kSlot;
    options.sampleBytes = 4;
    options.slotSize = 2;
    options.periodNanoseconds = 1'000'000;
    _engine = std::make_unique<nSim::tStreamEngineModel>(*_model, options);
    _pool.setResource(_primitive.get());
  }
  ~tAIHWTSPRig() override {
    if (_connected) _model->device().disconnectInterrupt();
    _engine.reset();
    _primitive.reset();
    _bus.reset();
  }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    harness.park(tGeneralIdentifier(kRigBoard, "InputHWTSPControllerPrimitive", 0), _pool, status);
  }

 private:
  nPlatformHarness::tVirtualClockScope _clock;
  tAIBlock _block;
  tQTM3AI_HWTSPErrorResolver _resolver;
  std::unique_ptr<nSim::tLintelBridgeModel> _model;
  tModulePtr<tLintelQTM3Bus> _bus;
  tQTM3PageList _pushMemory;
  tModulePtr<nVQTESSP100::tQTM3InputHWTSPControllerPrimitive> _primitive;
  std::unique_ptr<nSim::tStreamEngineModel> _engine;
  nVQTESSL100::tInputHWTSPLeafPool _pool;
  bool _connected = false;
};

// ai-scan: a PCIe-K101's AI block as its driver builds it: the scanning
// front end attached to the block's in-timer record (the product record
// gives its ranges) beside the input timing controller. The in-timer model
// holds 8 scans, two runs of 4. After each step the rig prints the
// configuration-FIFO words the step wrote, decoded: the range code in bits
// 11..9, the channel in bits 3..0.
class tAIScanRig final : public tRig {
 public:
  static constexpr uint32_t kProduct = 0x7101C4C4;  // PCIe-K101
  static constexpr uint32_t kConfigFIFO = 0x1E;

  tAIScanRig(tContext& context, tStatus2& status) : _block(context, status) {
    nPlatformHarness::tClock::setYieldStep(1'000);
    std::vector<std::vector<uint32_t>> table = scanTable();
    for (uint32_t k = 0; k < kScans; ++k) {
      std::vector<uint32_t> row;
      for (uint32_t c = 0; c < kChannels; ++c) row.push_back(0x1000 * (c + 1) + 0x10 + k);
      table.push_back(row);
    }
    _block.model.setScanTable(table, kSamplePeriod);
    const tProductCapsRecord* product = tCapsList::findByProductId(kProduct, tStatusRef::of(status));
    if (failed(status)) return;
    _frontEnd.attachToAIBlock(product->aiFrontEnd(), &_block.record, status);
  }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    harness.park(tGeneralIdentifier(kRigBoard, "AIScanningFrontEnd", 0), _frontEndPool, status);
    harness.park(tGeneralIdentifier(kRigBoard, "AITimingController", 0), _timingPool, status);
  }
  std::string afterStep(nTaskHarness::tTaskHarness&, const nTaskHarness::tStep&,
                        const nTaskHarness::tStepResult&) override {
    const std::vector<uint64_t> words = _block.aiWindow.writesAt(kConfigFIFO);
    std::string text;
    for (size_t k = _seen; k < words.size(); ++k) {
      char line[96];
      std::snprintf(line, sizeof line, "       configuration FIFO 0x%04X: channel %u, range code %u\n",
                    static_cast<unsigned>(words[k] & 0xFFFF), static_cast<unsigned>(words[k] & 0xF),
                    static_cast<unsigned>((words[k] >> 9) & 0x7));
      text += line;
    }
    _seen = words.size();
    return text;
  }

 private:
  nPlatformHarness::tVirtualClockScope _clock;
  tAIBlock _block;
  nVQTESSP100::tOnyxAIScanningFrontEndPrimitive _frontEnd;
  nVQTESSL100::tAIFrontEndLeafPool _frontEndPool{&_frontEnd};
  nVQTESSL100::tInputTimingLeafPool _timingPool{&_block.controller};
  size_t _seen = 0;
};

}  // namespace

std::unique_ptr<tRig> makeAIScanRig(tContext& context, tStatus2& status) {
  auto rig = std::make_unique<tAIScanRig>(context, status);
  return failed(status) ? nullptr : std::move(rig);
}

std::unique_ptr<tRig> makeAIHWTSPRig(tContext& context, tStatus2& status) {
  auto rig = std::make_unique<tAIHWTSPRig>(context, status);
  return failed(status) ? nullptr : std::move(rig);
}

std::unique_ptr<tRig> makeAITimingRig(tContext& context, tStatus2& status) {
  auto rig = std::make_unique<tAITimingRig>(context, status);
  return failed(status) ? nullptr : std::move(rig);
}

}  // namespace nVqtess
