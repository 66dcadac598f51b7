// Fixtures of the correlated digital I/O tests: a board bus over the bridge
// model (status-push memory bound, virtual clock, live counts checked at the
// end), the out-timer model on the DO block (its FIFO data registers 0x0C
// and 0x1C logged), the in-timer model on the DI block (its timer at DI +
// 0x30, the correlated word at DI 0x08), the DI and DO dispatchers, a
// recording PLL, and the bundle built by build(). The DIO bundle the board
// device wires it to is built by buildDIO().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "caps/tProductCapsRecord.h"
#include "inTimerModel.h"
#include "outTimerModel.h"
#include "outputUpdateClock.h"
#include "primitives/qtm3/cdio/tQTM3CDIOSubsystem.h"
#include "primitives/qtm3/dio/tQTM3DIOSubsystem.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3runtime/pll.h"
#include "src/qtm3/bridge/hwtspTestSupport.h"
#include "support/status.h"
#include "testkit/recordingHardwareObserver.h"
#include "testkit/statusProbes.h"

namespace nCDIOTest {

using namespace nHWTSPTest;
using nSim::tInTimerModel;
using nSim::tOutputUpdateClock;
using nSim::tOutTimerModel;
using nVQTESSP100::tQTM3CDIOSubsystem;
using nVQTESSP100::tQTM3DIOSubsystem;

inline constexpr uint32_t kDIBlock = 0x530;
inline constexpr uint32_t kDOBlock = 0x4AC;
inline constexpr uint32_t diRegister(uint32_t offset) { return kQtm3 + kDIBlock + offset; }
inline constexpr uint32_t doRegister(uint32_t offset) { return kQtm3 + kDOBlock + offset; }
inline constexpr uint32_t doTimerRegister(uint32_t offset) { return doRegister(0x34 + offset); }
inline constexpr uint32_t kDOSlot = nVQTESSP100::tQTM3DO_HWTSPControllerPrimitive::kStatusPushSlot;

using nTestFakes::tRecordingHardwareObserver;

class tCDIOBoard : public tBoardFixture {
 protected:
  void SetUp() override {
    tBoardFixture::SetUp();
    outTimer = std::make_unique<tOutTimerModel>(window(), tOutTimerModel::tLayout::dO(kQtm3 + kDOBlock));
    inTimer = std::make_unique<tInTimerModel>(window(), kQtm3 + kDIBlock, tInTimerModel::kDITimerBase);
    _busKind.kind = kBusKindPCIe;
    caps.bus = &_busKind;
    tStatus2 status;
    tDI* di = bus().getDI(status);
    tDO* outputs = bus().getDO(status);
    ASSERT_EQ(status.getCode(), 0);
    diDispatcher.reset(new tQTM3DIInterruptDispatcher(di, status));
    doDispatcher.reset(new tQTM3OutTimerInterruptDispatcher(&outputs->outTimer, status));
    ASSERT_EQ(status.getCode(), 0);
    outTimer->setDispatch([this](uint32_t word) {
      tStatus2 dispatch;
      doDispatcher->dispatch(word, dispatch);
    });
  }
  void TearDown() override {
    _clock.reset();
    cdio.reset();
    dio.reset();
    general.reset();
    doDispatcher.reset();
    diDispatcher.reset();
    inTimer.reset();
    outTimer.reset();
    tBoardFixture::TearDown();
  }

  void build(tStatus2& status) {
    cdio.reset();
    cdio.reset(new tQTM3CDIOSubsystem(&caps, &bus(), 4096, 64, diDispatcher.get(), doDispatcher.get(), &pll, status));
  }
  void build() {
    tStatus2 status;
    build(status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  }
  // The DIO bundle over the bus's maps, and the wiring the board device does.
  void buildDIOAndWire() {
    tStatus2 status;
    _port0.lineCount = 32;
    _pfi.lineCount = 8;
    _table[0] = &_port0;
    _table[1] = &_pfi;
    _digital = {_table, 0, 2};
    caps.dioPorts = &_digital;
    general.reset(new tQTM3GeneralInterruptDispatcher(bus().getBrdServices(status), status));
    dio.reset(new tQTM3DIOSubsystem(general.get(), bus().getDI(status), bus().getDO(status),
                                    bus().getTriggers(status), bus().getBrdServices(status), &caps, bus().deviceGuid(),
                                    1, status));
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    nVQTESSP100::wireCDIOSubsystem(*cdio, *dio, status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  }

  tOutputUpdateClock& startClock(uint64_t period = 1'000'000) {
    _clock.reset();
    _clock = std::make_unique<tOutputUpdateClock>(model(), kDOSlot, period);
    return *_clock;
  }

  tDO& doMap() {
    tStatus2 status;
    return *bus().getDO(status);
  }

  tProductCapsRecord caps{};
  nVQQTM3R100::tPLLPrimitive pll;
  std::unique_ptr<tOutTimerModel> outTimer;
  std::unique_ptr<tInTimerModel> inTimer;
  tModulePtr<tQTM3DIInterruptDispatcher> diDispatcher;
  tModulePtr<tQTM3OutTimerInterruptDispatcher> doDispatcher;
  tModulePtr<tQTM3GeneralInterruptDispatcher> general;
  tModulePtr<tQTM3DIOSubsystem> dio;
  tModulePtr<tQTM3CDIOSubsystem> cdio;

 private:
  tBusDescriptor _busKind{};
  tDigitalPortRecord _port0{};
  tDigitalPortRecord _pfi{};
  const tDigitalPortRecord* _table[3] = {};
  tDigitalPorts _digital{};
  std::unique_ptr<tOutputUpdateClock> _clock;
};

}  // namespace nCDIOTest
