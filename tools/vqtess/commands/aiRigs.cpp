// The AI rig of the task scripts.
//
// ai-timing: a simulated QTM3 AI block whose in-timer model delivers 4 scans
// of 3 channels (value 0x1000 x (channel + 1) + scan), one sample per 5 us
// of the virtual clock once the timing controller started, and the board
// services block; the AI block's input timing controller (with its FIFO,
// translator, dispatcher and event notifier) is parked as
// AITimingController 0. The polls and the sample clock run on the virtual
// clock: the same output every run, and no real waiting.
#include <memory>
#include <vector>

#include "harness/clock.h"
#include "inTimerModel.h"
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

class tAITimingRig final : public tRig {
 public:
  tAITimingRig(tContext& context, tStatus2& status)
      : _aiWindow(context.traffic.openWindow(kAIWindow, "ai block")),
        _brdWindow(context.traffic.openWindow(kBrdWindow, "board services")),
        _model(_aiWindow),
        _aiBus(static_cast<volatile uint8_t*>(_aiWindow.base()), kAIWindow, kAIReadBack, nullptr),
        _brdBus(static_cast<volatile uint8_t*>(_brdWindow.base()), kBrdWindow, 0, nullptr),
        _ai(&_aiBus, &status),
        _brd(&_brdBus, &status),
        _dispatcher(&_ai, status),
        _record{&_ai, &_ai.inTimer, 1, 0},
        _translator(&_ai, &_dispatcher),
        _fifo(&_record, &_translator, &_dispatcher.inTimer()),
        _controller(&_brd, &_record, &_translator, &_dispatcher, &_dispatcher.inTimer(), &_fifo, &_pll, status),
        _notifier(&_controller, nullptr) {
    nPlatformHarness::tClock::setYieldStep(1'000);
    _model.setScanTable(scanTable(), kSamplePeriod);
    context.traffic.describe(_aiWindow, _ai);
    _controller.attachEventNotifier(&_notifier, status);
  }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    harness.park(tGeneralIdentifier(kRigBoard, "AITimingController", 0), _pool, status);
  }

 private:
  nPlatformHarness::tVirtualClockScope _clock;
  nSim::tSimRegisterWindow& _aiWindow;
  nSim::tSimRegisterWindow& _brdWindow;
  nSim::tInTimerModel _model;
  tMemoryMappedRegisterBus _aiBus;
  tMemoryMappedRegisterBus _brdBus;
  tAI _ai;
  tBrdServices _brd;
  tQTM3AIInterruptDispatcher _dispatcher;
  tInTimerRecord _record;
  nVQTESSP100::tQTM3AITranslator _translator;
  nVQTESSP100::tQTM3InputFIFOPrimitive _fifo;
  nVQQTM3R100::tPLLPrimitive _pll;
  nVQTESSP100::tQTM3InputTimingControllerPrimitive _controller;
  nVQTESSP100::tInputHardwareEventNotifier _notifier;
  nVQTESSL100::tInputTimingLeafPool _pool{&_controller};
};

}  // namespace

std::unique_ptr<tRig> makeAITimingRig(tContext& context, tStatus2& status) {
  auto rig = std::make_unique<tAITimingRig>(context, status);
  return failed(status) ? nullptr : std::move(rig);
}

}  // namespace nVqtess
