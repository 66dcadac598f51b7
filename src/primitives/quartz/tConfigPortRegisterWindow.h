// The register window of configuration port 1, through which the Quartz and
// Jasper maps reach the board logic: the bus holder of those maps. Building
// it takes the port, maps a window of the port at or above bridge offset
// 0x11000 and sets the port's SPI transfer formats up for the board logic.
//
// On a simulated board no port is taken and the window has no bus: the maps
// then read 0xCC and their writes go nowhere. A window whose bring-up
// failed half-way holds what it took, and gives back exactly that.
#pragma once

#include <cstdint>

#include "qtm3/engine/registerMap.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

class tConfigPortHelper;
class tLintelConfigPortSPI;

class tConfigPortRegisterWindow final : public iRegisterBusHolder, public tModuleObject {
 public:
  static constexpr const char* kSource = "tConfigPortRegisterWindow";
  static constexpr uint8_t kPort = 1;
  static constexpr uint32_t kWindowBytes = 100;
  static constexpr uint32_t kLowestBridgeOffset = 0x11000;

  // Nothing taken on a status that holds an error or on a simulated board;
  // a missing manager on a board that is not simulated: kErrMissingObject.
  tConfigPortRegisterWindow(tConfigPortHelper* manager, uint32_t simulated, tStatus2& status);
  ~tConfigPortRegisterWindow();
  tConfigPortRegisterWindow(const tConfigPortRegisterWindow&) = delete;
  tConfigPortRegisterWindow& operator=(const tConfigPortRegisterWindow&) = delete;

  // iRegisterBusHolder
  iRegisterBus* holderBus() override { return _windowBus; }
  bool holderIsSimulated() override { return _simulated != 0; }

  tLintelConfigPortSPI* spi() const { return _spi; }
  iRegisterBus* windowBus() const { return _windowBus; }
  tConfigPortHelper* manager() const { return _manager; }

 private:
  void programTransferFormats(tStatus2& status);

  tLintelConfigPortSPI* _spi = nullptr;  // the manager's
  iRegisterBus* _windowBus = nullptr;    // the manager's
  tConfigPortHelper* _manager;
  uint32_t _simulated;
  // What this window took, and so gives back.
  bool _acquired = false;
};
