// The device of a Garnet board on PCI Express or PXI Express. A Garnet
// board carries its own board logic, endpoint and stream circuit in the
// board window, 0x38000 above the bridge, and may come up after the
// bridge: the device builds the QTM3 bus first, waits for the board (on a
// board that is not simulated), keeps the outcome in the driver's post-load
// flag and in its own readiness flag, and then brings the board up. A
// board that did not come up in time still gets its interrupt path,
// calibration storage, PLL, AI and digital I/O, but no board maps, no
// status-push memory and no AO. There is no analog trigger on Garnet.
#pragma once

#include <cstdint>

#include "primitives/device/tLintelBridgeDevice.h"
#include "primitives/qtm3/ai/tQTM3AISubsystem.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/boardmaps/tGarnet.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "regmaps/qtm3/tStreamCircuitRegMap.h"
#include "support/tDMAMemory.h"
#include "support/tVector.h"

namespace nVQTESSP100 {
class tGarnetMultiAO_DACPrimitive;
}

namespace nGarnetBoard {
inline constexpr uint32_t kBoardWindowOffset = 0x38000;
inline constexpr uint32_t kBoardWindowSize = 0x8000;
inline constexpr uint32_t kBoardWindowReadBack = 0x1C;
inline constexpr uint32_t kStreamOffset = 0x4000;
inline constexpr uint32_t kStreamSize = 0x1000;
inline constexpr uint32_t kStreamReadBack = 0x800;
}  // namespace nGarnetBoard

class tLintelGarnetDevice : public tLintelBridgeDevice {
 public:
  static constexpr const char* kSource = "tLintelGarnetDevice";

  tLintelGarnetDevice(uint32_t nodeId, const tGUID& deviceGuid, tTesselDeviceContext* context, tStatus2& status)
      : tLintelBridgeDevice(nodeId, deviceGuid, context, status) {}
  ~tLintelGarnetDevice() override;

  // Replaces tTesselDevice::initialize: the bus, the ready wait into the
  // driver's post-load flag (0 ready, 1 timed out; a simulated board keeps
  // the caller's value), then the bring-up. A bus kind other than 7 or 8:
  // kErrNotAllowed, nothing built.
  void initialize(uint32_t& postLoadFlag, tStatus2& status);
  void waitForBoardReady(uint32_t& postLoadFlag, tStatus2& status);

  tLintelQTM3Bus* qtm3Bus() const override { return _bus.get(); }
  tMemoryMappedRegisterBus* streamView() const { return _streamView.get(); }
  tStreamCircuitRegMap* boardStreamCircuit() const { return _stream.get(); }
  tMemoryMappedRegisterBus* boardWindowView() const { return _boardView.get(); }
  tGarnet* garnet() const { return _garnet.get(); }
  tStatusPushMemoryManager* statusPushManager() const { return _statusPush.get(); }
  tQtmEndpointRegMap* boardEndpoint() const { return _endpoint.get(); }
  const tQTM3PageList& statusPushPages() const { return _pages; }
  nVQTESSP100::tQTM3AISubsystem* aiSubsystem() const { return _ai.get(); }
  // The Garnet AO bundle; the base AO slot holds it too (and owns it).
  nVQTESSP100::tGarnetMultiAO_DACPrimitive* garnetAO() const { return _garnetAO; }
  uint32_t readinessFlag() const { return _readiness; }
  uint32_t boardWindowOffset() const { return _boardWindowOffset; }
  uint32_t streamOffset() const { return _streamOffset; }

 protected:
  // Reached through initialize (flag); without the bus it built: -50004.
  void initializeHardware(tStatus2& status) override;
  virtual const tQTM3InstanceDescriptor& instanceDescriptor() const { return kQTM3InstanceDescriptor; }

  bool stepBoardViews(tStatus2& status);
  bool stepTransferSizes(tStatus2& status) { return readTransferSizes(*_bus, status); }
  bool stepInterrupts(tStatus2& status) { return setUpInterruptsByDescriptor(*_bus, status); }
  bool stepCalibration(tStatus2& status);
  bool stepPLL(tStatus2& status) { return createPLL(*_bus, status); }
  bool stepAISubsystem(tStatus2& status) { return buildQTM3AISubsystem(*_bus, _ai, kSource, status); }
  bool stepStatusPush(tStatus2& status);
  bool stepAO(tStatus2& status);
  bool stepDigitalIO(tStatus2& status) { return buildDigitalIO(*_bus, status); }
  bool stepBoardServicesReady(tStatus2& status) { return writeBoardServicesReady(*_bus, status); }

  void tearDownStatusPush(tStatus2& status);

  tModulePtr<tLintelQTM3Bus> _bus;
  tModulePtr<tMemoryMappedRegisterBus> _streamView;
  tModulePtr<tStreamCircuitRegMap> _stream;
  tModulePtr<tMemoryMappedRegisterBus> _boardView;
  tModulePtr<tGarnet> _garnet;
  tModulePtr<tStatusPushMemoryManager> _statusPush;
  tModulePtr<tQtmEndpointRegMap> _endpoint;
  tQTM3PageList _pages;
  tModulePtr<nVQTESSP100::tQTM3AISubsystem> _ai;
  nVQTESSP100::tGarnetMultiAO_DACPrimitive* _garnetAO = nullptr;
  tVector<void*> _extra0;
  tVector<void*> _extra1;
  tVector<void*> _extra2;
  uint32_t _boardWindowOffset = nGarnetBoard::kBoardWindowOffset;
  uint32_t _streamOffset = nGarnetBoard::kStreamOffset;
  uint32_t _readiness = 0;

 private:
  static const tStep<tLintelGarnetDevice> kSteps[];
};
