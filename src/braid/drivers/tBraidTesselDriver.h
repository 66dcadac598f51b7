// The driver of the USB boards (bus kind 4: the USB models of the board
// families, the student device and the simulated device). The framework
// creates it by the name "nVQTESSL100::tBraidTesselDriver".
//
// On the base's life cycle it adds the board's link (stream manager, the
// two dispatchers, the pool of transfer ids 1 to 6 and the data endpoints
// the device describes), the power-suspend observer that lets the machine
// suspend only while nothing of the board is reserved, and a held hardware
// failure: a bring-up that fails does not fail the load; its code is parked
// under the board's GUID and every reservation of the board reports it.
#pragma once

#include <cstdint>

#include "braid/drivers/tBraidBoardHardware.h"
#include "braid/drivers/tBraidBoardLink.h"
#include "braid/transport/iBraidStreamManager.h"
#include "braid/transport/tUSB_DMAEndpointInfo.h"
#include "drivers/tTesselDriver.h"
#include "hob/deviceTree.h"
#include "support/moduleNew.h"

namespace nVQTESSL100 {

class tBraidTesselDriver : public nVQHOB170::nDeviceEvents::iObserverConfirmPowerSuspend,
                           public tTesselDriver,
                           public iBraidFailureHolder {
 public:
  static constexpr const char* kRegisteredName = "nVQTESSL100::tBraidTesselDriver";
  static constexpr const char* kSource = "tBraidTesselDriver";
  // The transfer ids of the board's calls, and what a call reports when
  // none of them is free.
  static constexpr uint8_t kTransferIds[] = {1, 2, 3, 4, 5, 6};
  static constexpr int32_t kNoFreeTransferId = kErrBraidNoTransferId;

  tBraidTesselDriver() = default;
  ~tBraidTesselDriver() override;
  tBraidTesselDriver(const tBraidTesselDriver&) = delete;
  tBraidTesselDriver& operator=(const tBraidTesselDriver&) = delete;

  // The board's own commands (tBraidTesselDriverControl.cpp): the restart
  // with its link check (1), the held failure's report (16, 37), the
  // device's automatic update (23), the raw Braid call (25), the raw USB
  // control transfer (26), the hardware-failed flag (32) and the whole
  // EEPROM image (54); every other code is the base's.
  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override;

  // The base's initialize; then the product must name a USB bus (no
  // record or bus descriptor, or another bus: kErrNotAllowed); then, with
  // a device tree, the power-suspend registration and the link.
  void initialize(const tGUID& identifier, uint32_t deviceNodeId, tStatus2& status) override;

  // Opens the link: a simulated node's stream manager or a USB one, the
  // transfer-id pool, the endpoint records. A link already open is closed
  // first; on a failure nothing of it stays open.
  void createTransport(tStatus2& status);
  // Closes it: endpoint records, transfer-id pool, stream manager. Whatever
  // borrowed the link (the board's hardware) must be gone first.
  void closeTransport();

  // Parks a record of the code under the board's GUID; a record held
  // before goes first. Nothing on a failed status.
  void holdHardwareFailure(int32_t code, tStatus2& status) override;
  // Takes the record out again. A zero device GUID gives kErrNullDeviceGUID;
  // a failure to take it out of the resource pool is not reported, and
  // nothing else of the caller's status changes.
  void dropHardwareFailure(tStatus2& status);

  // True exactly while nothing of the board is reserved. A code the
  // platform passes along is recorded and dropped.
  bool confirmPowerSuspend(uint32_t state, uint32_t reason, const int32_t* code) override;

  // The board's hardware, tBraidBoardHardware's over the link.
  void createHardware(tStatus2& status) override;
  void populateResources(tStatus2& status) override;
  void releaseResources(tStatus2* status) override;
  void shutdownDevice(tStatus2* status) override;
  void setupRouting(tStatus2& status) override;

  // What the board's hardware and the driver commands borrow.
  tBraidBoardLink link() const;
  nVQYAWQT100::iStreamAndLockFactory* streamManager() const { return _streamManager.get(); }
  uint32_t hardwareFailed() const { return _hardware.hardwareFailed() ? 1 : 0; }
  const tBraidBoardHardware& hardware() const { return _hardware; }
  const tDriverLoadFailureResourcePool* hardwareFailurePool() const { return _hardwareFailurePool; }
  const nVQHOB170::nDeviceEvents::tPowerSuspendRegistration& powerSuspendRegistration() const {
    return _powerSuspend;
  }

  VQ_OBJECT_CASTS(tBraidTesselDriver, tTesselDriver)

 protected:
  // The held failure's code into the status by the module's rule; nothing
  // without one.
  void reportHardwareFailure(tStatus2& status) const;

 private:
  using tCommand = void (tBraidTesselDriver::*)(iControlParameterBlock* in, iControlParameterBlock* out,
                                                tStatus2& status);
  struct tCommandRow {
    uint32_t code;
    tCommand run;
  };
  static const tCommandRow kCommands[];

  void commandRestartOverLink(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandHeldFailure(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandAutoUpdate(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status);
  void commandRawBraidCall(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  void commandRawControlTransfer(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status);
  void commandHardwareFailed(iControlParameterBlock*, iControlParameterBlock* out, tStatus2& status);
  void commandWriteEEPROMImage(iControlParameterBlock* in, iControlParameterBlock*, tStatus2& status);

  // Takes the held record out of the resource pool (a failure there is
  // dropped) and deletes it.
  void forgetHardwareFailure();
  void unregisterPowerSuspend();

  tModulePtr<nVQTESSP100::iBraidStreamManager> _streamManager;
  nVQBXL100::iBTIDPool* _transferIds = nullptr;
  tModulePtr<nVQTESSP100::tUSB_DMAEndpointInfo> _endpointInfo;
  nVQHOB170::nDeviceEvents::tPowerSuspendRegistration _powerSuspend;
  iDeviceTree* _powerSuspendTree = nullptr;  // the tree the registration is with
  // A port reset failed: the next restart resets the port again.
  bool _portResetPending = false;
  tDriverLoadFailureResourcePool* _hardwareFailurePool = nullptr;
  // Declared last: it goes first, before the link it borrows.
  tBraidBoardHardware _hardware{*this, *this};
};

}  // namespace nVQTESSL100
