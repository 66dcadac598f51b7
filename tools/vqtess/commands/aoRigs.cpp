// The AO rigs of the task scripts.
//
// ao-dac: two QTM3 AO DAC channels over a simulated AO block window, parked
// as AO_DAC 0 and 1; after the script it prints the DAC writes the task made.
//
// ao-generation: a simulated QTM3 AO block (out-timer model: a 64-sample
// FIFO that each update of 1 us drains by one sample per channel-order
// entry) with its output timing controller and FIFO, parked as AOTiming 0.
// The update clock runs on the virtual clock, which the FIFO writes' polls
// move on; after the script it prints what the updates put out.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

#include "caps/tProductCapsRecord.h"
#include "harness/clock.h"
#include "outTimerModel.h"
#include "primitives/qtm3/ao/tQTM3AOTranslator.h"
#include "primitives/qtm3/ao/tQTM3AO_DACPrimitive.h"
#include "primitives/qtm3/ao/tQTM3AO_FIFOPrimitive.h"
#include "primitives/qtm3/output/tQTM3OutputTimingControllerPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/engine/registerBus.h"
#include "qtm3runtime/pll.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tBusInterface.h"
#include "garnetBoard.h"
#include "supervisors/tAOBankSupervisor.h"
#include "supervisors/tAO_DACSupervisor.h"
#include "supervisors/tOutputHWTSPControllerSupervisor.h"
#include "supervisors/tOutputTimingControllerSupervisor.h"
#include "support/status.h"
#include "taskRigs.h"

namespace nVqtess {
namespace {

constexpr uint32_t kAOReadBack = 0x58;

// The QTM3 AO block has 16 DAC registers; a board's record gives how many
// channels it has.
constexpr uint32_t kMostDacChannels = 16;

class tAODacRig final : public tRig {
 public:
  tAODacRig(tContext& context, tStatus2& status)
      : _window(context.traffic.openWindow(tAO::kWindowSize, "ao block")),
        _bus(static_cast<volatile uint8_t*>(_window.base()), tAO::kWindowSize, kAOReadBack, nullptr),
        _ao(&_bus, &status) {
    context.traffic.describe(_window, _ao);
    const tAOCaps* caps = context.board != nullptr && context.board->product != nullptr ? context.board->product->aoCaps
                                                                                        : nullptr;
    const uint32_t channels = std::min(caps == nullptr ? 2u : caps->channelCount, kMostDacChannels);
    for (uint32_t c = 0; c < channels && !failed(status); ++c) {
      _channels.push_back(std::make_unique<nVQTESSP100::tQTM3AO_DACPrimitive>(&_ao, nullptr, c, 0, 0, status));
      _pools.push_back(std::make_unique<nVQTESSL100::tAO_DACLeafPool>(_channels.back().get()));
    }
  }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    for (size_t c = 0; c < _pools.size(); ++c)
      harness.park(tGeneralIdentifier(kRigBoard, "AO_DAC", static_cast<uint32_t>(c)), *_pools[c], status);
    _window.clearLog();
  }
  void report() override {
    for (const auto& access : _window.writes()) {
      if (access.offset < 4 * kMostDacChannels && access.width == 4)
        std::printf("  AO DAC[%u] <- 0x%08" PRIX64 "\n", access.offset / 4, access.value);
    }
  }

 private:
  nSim::tSimRegisterWindow& _window;
  tMemoryMappedRegisterBus _bus;
  tAO _ao;
  std::vector<std::unique_ptr<nVQTESSP100::tQTM3AO_DACPrimitive>> _channels;
  std::vector<std::unique_ptr<nVQTESSL100::tAO_DACLeafPool>> _pools;
};

constexpr uint32_t kBusInterfaceBlock = 0x000;
constexpr uint32_t kBusInterfaceReadBack = 0x70;
constexpr uint32_t kAOBlock = 0x400;
constexpr uint32_t kWindowSize = 0x500;

class tAOGenerationRig final : public tRig {
 public:
  tAOGenerationRig(tContext& context, tStatus2& status)
      : _window(context.traffic.openWindow(kWindowSize, "ao block and bus interface")),
        _model(_window, nSim::tOutTimerModel::tLayout::ao(kAOBlock)),
        _aoBus(static_cast<volatile uint8_t*>(_window.base()) + kAOBlock, 0xAC, kAOReadBack, nullptr),
        _interfaceBus(static_cast<volatile uint8_t*>(_window.base()) + kBusInterfaceBlock, 0x88,
                      kBusInterfaceReadBack, nullptr),
        _ao(&_aoBus, &status),
        _busInterface(&_interfaceBus, &status) {
    nPlatformHarness::tClock::setYieldStep(1'000);
    // The board's bus decides the controller's bus; the simulated board
    // stands for a PCIe board.
    const tBoard* board = context.board;
    _busDescriptor.kind = board != nullptr && boardBus(*board) == tBoardBus::kBridge ? board->product->busKind()
                                                                                      : kBusKindPCIe;
    _caps.bus = &_busDescriptor;
    _record = {&_ao, &_ao.outTimer, 0, 0, 0, 0};
    if (failed(status)) return;
    _dispatcher.reset(new tQTM3OutTimerInterruptDispatcher(&_ao.outTimer, status));
    _translator.reset(new nVQTESSP100::tQTM3AOTranslator(&_record, status));
    _fifo.reset(new nVQTESSP100::tQTM3AO_FIFOPrimitive(&_record, _translator.get(), _dispatcher.get(), status));
    _controller.reset(new nVQTESSP100::tQTM3OutputTimingControllerPrimitive(
        &_caps, &_record, _translator.get(), _fifo.get(), &kRigBoard, &_busInterface, &_pll, status));
    if (failed(status)) return;
    _controller->initialize(_dispatcher.get(), status);
    _pool.setResource(_controller.get());
    // The updates follow the virtual clock; the model only moves its own
    // state there (no event is dispatched: the rig gives it no dispatch).
    nPlatformHarness::tClock::setAdvanceObserver(&tAOGenerationRig::observeClock, this);
  }
  ~tAOGenerationRig() override {
    nPlatformHarness::tClock::setAdvanceObserver(nullptr, nullptr);
    // The controller goes before the FIFO, as the AO bundle deletes them.
    _controller.reset();
    _fifo.reset();
  }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    harness.park(tGeneralIdentifier(kRigBoard, "AOTiming", 0), _pool, status);
  }
  void report() override { reportOutTimer(_model); }

 private:
  static void observeClock(void* context, uint64_t) { static_cast<tAOGenerationRig*>(context)->_model.sync(); }

  nPlatformHarness::tVirtualClockScope _clock;
  nSim::tSimRegisterWindow& _window;
  nSim::tOutTimerModel _model;
  tMemoryMappedRegisterBus _aoBus;
  tMemoryMappedRegisterBus _interfaceBus;
  tAO _ao;
  tBusInterface _busInterface;
  tOutTimerRecord _record{};
  tBusDescriptor _busDescriptor{};
  tProductCapsRecord _caps{};
  nVQQTM3R100::tPLLPrimitive _pll;
  tModulePtr<tQTM3OutTimerInterruptDispatcher> _dispatcher;
  tModulePtr<nVQTESSP100::tQTM3AOTranslator> _translator;
  std::unique_ptr<nVQTESSP100::tQTM3AO_FIFOPrimitive> _fifo;
  std::unique_ptr<nVQTESSP100::tQTM3OutputTimingControllerPrimitive> _controller;
  nVQTESSL100::tOutputTimingLeafPool _pool;
};

// garnet: a simulated Garnet board (bridge bus, status-push memory, the
// Garnet model acknowledging bank updates in slot 0 and single-point updates
// in slot 1): its eight channels parked as AO_DAC 0..7, its two banks as
// AOBank 0 and 1, its single-point controller as
// OutputHWTSPControllerPrimitive 0. The clock is virtual; one board tick is
// 1 us.
class tGarnetRig final : public tRig {
 public:
  explicit tGarnetRig(tStatus2& status) : _board(status) {
    if (failed(status)) return;
    for (uint32_t c = 0; c < kGarnetChannels && !failed(status); ++c) {
      _channels.push_back(std::make_unique<nVQTESSL100::tAO_DACLeafPool>(_board.bundle->getDAC(c, status)));
    }
    for (uint32_t b = 0; b < _board.bundle->bankCount(); ++b)
      _banks.push_back(std::make_unique<nVQTESSL100::tAOBankLeafPool>(_board.bundle->bank(b)));
    _hwtsp.setResource(_board.bundle->hwtspController());
  }
  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) override {
    for (size_t c = 0; c < _channels.size(); ++c)
      harness.park(tGeneralIdentifier(kRigBoard, "AO_DAC", static_cast<uint32_t>(c)), *_channels[c], status);
    for (size_t b = 0; b < _banks.size(); ++b)
      harness.park(tGeneralIdentifier(kRigBoard, "AOBank", static_cast<uint32_t>(b)), *_banks[b], status);
    harness.park(tGeneralIdentifier(kRigBoard, "OutputHWTSPControllerPrimitive", 0), _hwtsp, status);
  }
  void report() override {
    std::printf("  the Garnet board acknowledged %u bank update(s) and took %u single-point update(s)\n",
                _board.garnet->bankAcks(), _board.garnet->toggles());
    for (uint32_t c = 0; c < kGarnetChannels; ++c)
      std::printf("%s%d", c == 0 ? "  channel registers:" : " ",
                  static_cast<int16_t>(_board.garnet->channelValue(c)));
    std::printf("\n");
  }

 private:
  nPlatformHarness::tVirtualClockScope _clock;
  tGarnetBoard _board;
  std::vector<std::unique_ptr<nVQTESSL100::tAO_DACLeafPool>> _channels;
  std::vector<std::unique_ptr<nVQTESSL100::tAOBankLeafPool>> _banks;
  nVQTESSL100::tOutputHWTSPLeafPool _hwtsp;
};

}  // namespace

void reportOutTimer(const nSim::tOutTimerModel& timer) {
  std::printf("  the out-timer is %s; the updates put out %zu samples, %zu still in the FIFO",
              timer.running() ? "running" : timer.armed() ? "armed" : "stopped", timer.putOut().size(), timer.queued());
  for (size_t i = 0; i < timer.putOut().size() && i < 32; ++i)
    std::printf("%s%d", i == 0 ? ": " : " ", static_cast<int16_t>(timer.putOut()[i]));
  std::printf("%s\n", timer.putOut().size() > 32 ? " ..." : "");
}

std::unique_ptr<tRig> makeGarnetRig(tContext&, tStatus2& status) {
  auto rig = std::make_unique<tGarnetRig>(status);
  return failed(status) ? nullptr : std::move(rig);
}

std::unique_ptr<tRig> makeAODacRig(tContext& context, tStatus2& status) {
  auto rig = std::make_unique<tAODacRig>(context, status);
  return failed(status) ? nullptr : std::move(rig);
}

std::unique_ptr<tRig> makeAOGenerationRig(tContext& context, tStatus2& status) {
  auto rig = std::make_unique<tAOGenerationRig>(context, status);
  return failed(status) ? nullptr : std::move(rig);
}

}  // namespace nVqtess
