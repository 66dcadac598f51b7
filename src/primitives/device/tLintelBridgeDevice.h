// What the five bridge-board devices (Quartz, Jasper, Onyx, Garnet, Beryl)
// share: the instance-descriptor list handed to the QTM3 bus, the two
// transfer sizes the bridge reports, the interrupt path (proxy, top
// dispatcher and the block dispatchers in their table entries), the
// calibration subsystem, the PLL, and the steps that build AO, the digital
// bundles, the analog trigger's source adaptors and the final 0x1FF into
// board services 0x38. Each family runs its bring-up as an ordered list of
// such steps and tears down, in its own order, what the steps built.
//
// A failing step deletes only what it was building and ends the bring-up;
// what earlier steps built stays for the family's destructor, which runs
// each teardown step only for what exists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/device/tCalSubsystem.h"
#include "primitives/device/tTesselDevice.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "support/moduleNew.h"
#include "support/tVector.h"

class tBrdServices;
namespace nVQTESSP100 {
class tMultiAO_DACPrimitive;
class tQTM3AISubsystem;
class tQTM3CDIOSubsystem;
class tQTM3DIOSubsystem;
}

// Told of each member as a device deletes it (and of the two register
// writes of its teardown), so that the teardown order can be checked.
class iDeviceTeardownObserver {
 public:
  virtual void deleting(const char* member) = 0;

 protected:
  ~iDeviceTeardownObserver() = default;
};

namespace nLintelDevice {
// The bridge registers the two transfer sizes come from.
inline constexpr uint32_t kTransferSizeARegister = 0x0C;  // bits 12..15
inline constexpr uint32_t kTransferSizeBRegister = 0x10;  // bits 16..19
// The bus-interface strobe: every source on at the end of the set-up,
// every source off first thing in the teardown.
inline constexpr uint32_t kInterruptsOn = 0x7FF;
inline constexpr uint32_t kInterruptsOff = 0x07FF0000;
// Board services 0x38, the bring-up's last write.
inline constexpr uint32_t kBoardServicesReady = 0x1FF;
// The top dispatcher's table: counter i at entry 2 + i, which leaves room
// for four before the DI entry.
inline constexpr uint32_t kMaxCounters = 4;
inline constexpr uint32_t kEntryAI = 0;
inline constexpr uint32_t kEntryAO = 1;
inline constexpr uint32_t kEntryFirstCounter = 2;
inline constexpr uint32_t kEntryDI = 6;
inline constexpr uint32_t kEntryDO = 7;
inline constexpr uint32_t kEntryGeneral = 10;
// The QTM3 revision words the PLL tells apart.
inline constexpr uint32_t kRevisionWord2 = 0x08050501;
inline constexpr uint32_t kRevisionWord1 = 0x08050509;

uint32_t transferSizeA(uint32_t register0C);
uint16_t transferSizeB(uint32_t register10);
// 2, 1 or 0 by board services 0x60; a missing map: kErrMissingObject and 0.
uint32_t readQTM3Revision(tBrdServices* services, tStatus2& status);
}  // namespace nLintelDevice

class tLintelBridgeDevice : public tTesselDevice {
 public:
  tLintelBridgeDevice(uint32_t nodeId, const tGUID& deviceGuid, tTesselDeviceContext* context, tStatus2& status);
  ~tLintelBridgeDevice() override;

  bool isSupportedBusKind(uint32_t kind) const override { return isBridgeBusKind(kind); }

  // What the drivers read after a successful bring-up.
  const tQTM3DescriptorList descriptorList() const {
    return {_descriptors.begin(), static_cast<uint32_t>(_descriptors.size())};
  }
  uint32_t transferSizeA() const { return _transferSizeA; }
  uint16_t transferSizeB() const { return _transferSizeB; }
  tLintelInterruptProxy* interruptProxy() const { return _proxy.get(); }
  tQTM3InterruptDispatcher* topDispatcher() const { return _top.get(); }
  tQTM3AIInterruptDispatcher* aiDispatcher() const { return _aiDispatcher.get(); }
  tQTM3DIInterruptDispatcher* diDispatcher() const { return _diDispatcher.get(); }
  tQTM3OutTimerInterruptDispatcher* aoDispatcher() const { return _aoDispatcher.get(); }
  tQTM3OutTimerInterruptDispatcher* doDispatcher() const { return _doDispatcher.get(); }
  tQTM3CounterInterruptDispatcher* counterDispatcher(uint32_t i) const {
    return i < nLintelDevice::kMaxCounters ? _counters[i].get() : nullptr;
  }
  uint32_t counterDispatcherCount() const { return _counterCount; }
  tQTM3GeneralInterruptDispatcher* generalDispatcher() const { return _general.get(); }
  tCalSubsystem* calibrationSubsystem() const { return _calibration.get(); }
  // The AO slot's bundle by its own kind (the slot holds it through what
  // the USB boards' bundle answers too): the drivers also pool its
  // single-point controller.
  nVQTESSP100::tMultiAO_DACPrimitive* aoReference() const { return _aoReference; }
  // The digital bundles by their own kind: a bridge device builds only the
  // local ones, and its drivers hand their parts to the static-digital pools.
  nVQTESSP100::tQTM3DIOSubsystem* localDIOSubsystem() const;
  nVQTESSP100::tQTM3CDIOSubsystem* localCDIOSubsystem() const;

  // The QTM3 bus of the board, inside the family's board bus; null before
  // the bus step or after it failed.
  virtual tLintelQTM3Bus* qtm3Bus() const = 0;

  // The register self-test of every family: walking bits through board
  // services 0x04.
  void selfTestRegisters(tStatus2& status);

  void setTeardownObserver(iDeviceTeardownObserver* observer) { _observer = observer; }

 protected:
  // Steps shared by the families. Those that build an object of the
  // family's own report its failures under the family's `source`.
  bool pushDescriptor(const tQTM3InstanceDescriptor& descriptor, tStatus2& status);
  // A plain QTM3 bus over the descriptor list (the boards without a board
  // map of their own).
  bool buildPlainQTM3Bus(tModulePtr<tLintelQTM3Bus>& slot, const char* source, tStatus2& status);
  bool readTransferSizes(tLintelQTM3Bus& bus, tStatus2& status);
  // The Quartz set-up with `counters` counter dispatchers (refused above
  // four: kErrNotAllowed, nothing built).
  bool setUpInterrupts(tLintelQTM3Bus& bus, uint32_t counters, tStatus2& status);
  // As many counter dispatchers as the first instance descriptor's
  // counter entry names.
  bool setUpInterruptsByDescriptor(tLintelQTM3Bus& bus, tStatus2& status);
  void tearDownInterrupts(tStatus2& status);
  // The Beryl additions around the top dispatcher; nothing elsewhere.
  virtual void afterTopDispatcherMade(tStatus2&) {}
  virtual void beforeTopDispatcherLeaves(tStatus2&) {}
  // The PLL from the bus kind, the first trigger map, the bridge window and
  // the revision; a failure releases what the factory made.
  bool createPLL(tLintelQTM3Bus& bus, tStatus2& status);
  // Keeps a calibration subsystem whose construction left no error; else
  // deletes it.
  bool holdCalibration(tCalSubsystem* subsystem, tStatus2& status);
  bool hasCalibrationData() const;
  // The board services every calibration subsystem reads through: the
  // configuration-port helper and board services of `bus`.
  bool readCalBoardServices(tLintelQTM3Bus& bus, tCalBoardServices& board, tStatus2& status);
  // The generic QTM3 AI subsystem; a product without AI is no error.
  bool buildQTM3AISubsystem(tLintelQTM3Bus& bus, tModulePtr<nVQTESSP100::tQTM3AISubsystem>& slot,
                            const char* source, tStatus2& status);
  // The QTM3 AO bundle; AO without a calibration subsystem to read its
  // initial codes from: -50004.
  bool buildAO(tLintelQTM3Bus& bus, tStatus2& status);
  // DIO subsystem, change detection and (with the record's correlated-DIO
  // capabilities) the correlated digital bundle with its links.
  bool buildDigitalIO(tLintelQTM3Bus& bus, tStatus2& status);
  // Both source adaptors over the board-services map; false without them.
  bool buildSourceAdaptors(tLintelQTM3Bus& bus, tStatus2& status);
  bool hasAnalogTriggerRecord() const;
  // Keeps a trigger whose construction left no error; else deletes it.
  bool holdAnalogTrigger(nVQTESSP100::tBaseAnalogTriggerPrimitive* trigger, tStatus2& status);
  bool writeBoardServicesReady(tLintelQTM3Bus& bus, tStatus2& status);

  // Teardown steps, each only for what exists.
  void destroyAnalogTrigger();
  void destroyDigitalIO();
  void destroyAO();
  void destroyPLL();
  void destroyCalibration();
  // What every family takes down first, in this order: the analog trigger
  // with its adaptors, the digital I/O, AO.
  void destroyOutputs() {
    destroyAnalogTrigger();
    destroyDigitalIO();
    destroyAO();
  }
  // The families that hand the PLL a post-flush strategy take it back
  // before the strategy goes.
  void clearPostFlushStrategy();
  // What every family takes down last before its bus, in this order: the
  // PLL, calibration, the interrupt path.
  void destroyPLLCalibrationAndInterrupts();
  // Deletes what the slot holds, telling the observer first.
  template <class T>
  void destroyMember(tModulePtr<T>& member, const char* name) {
    if (!member) return;
    note(name);
    member.reset();
  }
  void note(const char* member) {
    if (_observer != nullptr) _observer->deleting(member);
  }

 protected:
  tVector<const tQTM3InstanceDescriptor*> _descriptors;
  uint32_t _transferSizeA = 0;
  uint16_t _transferSizeB = 0;
  tModulePtr<tCalSubsystem> _calibration;
  nVQTESSP100::tMultiAO_DACPrimitive* _aoReference = nullptr;
  tModulePtr<tLintelInterruptProxy> _proxy;
  tModulePtr<tQTM3InterruptDispatcher> _top;
  tModulePtr<tQTM3AIInterruptDispatcher> _aiDispatcher;
  tModulePtr<tQTM3DIInterruptDispatcher> _diDispatcher;
  tModulePtr<tQTM3OutTimerInterruptDispatcher> _aoDispatcher;
  tModulePtr<tQTM3OutTimerInterruptDispatcher> _doDispatcher;
  tModulePtr<tQTM3CounterInterruptDispatcher> _counters[nLintelDevice::kMaxCounters];
  uint32_t _counterCount = 0;
  tModulePtr<tQTM3GeneralInterruptDispatcher> _general;
  // The bus the interrupt path was set up on, for its teardown.
  tLintelQTM3Bus* _interruptBus = nullptr;
  iDeviceTeardownObserver* _observer = nullptr;
};
