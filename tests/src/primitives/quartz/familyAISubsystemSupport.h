// Fixtures of the family AI subsystem tests: a Quartz or Jasper board bus
// with its board logic, or a Beryl board bus with its board block, each
// with the AI interrupt dispatcher, an interrupt proxy over the bus's
// controller and a PLL, and the subsystem built over them on demand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "familyAITestSupport.h"
#include "primitives/beryl/tBerylAISubsystem.h"
#include "primitives/jasper/tJasperAISubsystem.h"
#include "primitives/quartz/tQuartzAISubsystem.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3runtime/pll.h"
#include "testkit/recordingHardwareObserver.h"

namespace nFamilyAITest {

using nVQTESSP100::tBerylAISubsystem;
using nVQTESSP100::tJasperAISubsystem;
using nVQTESSP100::tQuartzAISubsystem;

// Where a QTM3 block's register lies in a bridge model's window.
inline uint32_t qtm3Offset(const tLintelQTM3Bus& bus, tBoardModel& board, tQTM3Block block, uint32_t offset) {
  return static_cast<uint32_t>(bus.blockView(block, 0)->mappedBase() -
                               static_cast<volatile uint8_t*>(board.model.window().base())) +
         offset;
}

using nTestFakes::tRecordingHardwareObserver;

// The dispatcher, proxy and PLL of one board bus.
struct tInterruptPath {
  void build(tLintelQTM3Bus& bus, iPlatformDevice& device) {
    tStatus2 status;
    dispatcher = std::make_unique<tQTM3AIInterruptDispatcher>(bus.getAI(status), status);
    proxy.reset(new tLintelInterruptProxy(bus.interruptController(), bus.bridgeBlock(), &device, 0, status));
    EXPECT_EQ(status.getCode(), 0);
  }
  std::unique_ptr<tQTM3AIInterruptDispatcher> dispatcher;
  tModulePtr<tLintelInterruptProxy> proxy;
  nVQQTM3R100::tPLLPrimitive pll;
};

// A Quartz or Jasper board and its AI subsystem.
struct tQuartzRig {
  explicit tQuartzRig(bool jasper = false, tBoardLogicModel::tOptions logic = {})
      : jasper(jasper), port(jasper, logic) {
    interruptPath.build(bus().qtm3(), port.board.model.device());
    port.logic().clearLog();
    port.board.model.window().clearLog();
  }
  ~tQuartzRig() { subsystem.reset(); }

  tLintelQuartzQTM3Bus& bus() { return jasper ? *port.jasperBus : *port.quartzBus; }
  tLintelInterruptProxy* proxy() { return withProxy ? interruptPath.proxy.get() : nullptr; }
  void build(tStatus2& status, uint32_t keepHardwareState = 0) {
    subsystem.reset();
    if (jasper) {
      subsystem.reset(new tJasperAISubsystem(&product.record, port.jasperBus.get(), 512, 8, interruptPath.dispatcher.get(),
                                             proxy(), &interruptPath.pll, keepHardwareState, status));
    } else {
      subsystem.reset(new tQuartzAISubsystem(&product.record, port.quartzBus.get(), 512, 8, interruptPath.dispatcher.get(),
                                             proxy(), &interruptPath.pll, keepHardwareState, status));
    }
  }
  // The writes of one QTM3 register on the bridge window.
  tValues qtm3Writes(tQTM3Block block, uint32_t offset) {
    return port.board.model.window().writesAt(qtm3Offset(bus().qtm3(), port.board, block, offset));
  }
  void clearLogs() {
    port.logic().clearLog();
    port.board.model.window().clearLog();
  }

  bool jasper;
  bool withProxy = true;
  tTestProduct product{tProductOptions{jasper ? fourCharacterCode("jspr") : fourCharacterCode("qrtz"), 8, 0}};
  tPortBoard port;
  tInterruptPath interruptPath;
  tModulePtr<tQuartzAISubsystem> subsystem;
};

// A Beryl board and its AI subsystem.
struct tBerylRig {
  explicit tBerylRig(const tBerylBoardModel::tOptions& options = {}) : board(options) {
    interruptPath.build(board.bus->qtm3(), board.board.model.device());
    board.board.model.window().clearLog();
  }
  ~tBerylRig() { subsystem.reset(); }

  tLintelInterruptProxy* proxy() { return withProxy ? interruptPath.proxy.get() : nullptr; }
  void build(tStatus2& status, uint32_t keepHardwareState = 0) {
    subsystem.reset();
    subsystem.reset(new tBerylAISubsystem(&product.record, board.bus.get(), board.bus->compositeView(),
                                          interruptPath.dispatcher.get(), proxy(), &interruptPath.pll, keepHardwareState, status));
  }
  tValues qtm3Writes(tQTM3Block block, uint32_t offset) {
    return board.board.model.window().writesAt(qtm3Offset(board.bus->qtm3(), board.board, block, offset));
  }

  bool withProxy = true;
  tTestProduct product{tProductOptions{fourCharacterCode("bryl"), 8, 0}};
  tBerylBoard board;
  tInterruptPath interruptPath;
  tModulePtr<tBerylAISubsystem> subsystem;
};

}  // namespace nFamilyAITest
