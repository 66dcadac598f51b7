/*
 * Brings up and tears down the hardware objects that a bridge-board device needs, one step per
 * method. Most steps return a bool and report through a shared tStatus2, so a derived device can
 * chain them and stop at the first failure. Data runs forward through members: pushed descriptors
 * feed the bus, the bridge block yields the transfer sizes, the interrupt dispatchers go to the
 * PLL and the subsystems, and the PLL and calibration facade go to AO. The steps must therefore
 * run in that order. Teardown removes the users of an object before the object itself, and each
 * step tolerates slots that were left empty.
 */
#include "primitives/device/tLintelBridgeDevice.h"

#include "primitives/device/boardSelfTests.h"
#include "primitives/device/tAnalogTriggerSourceAdaptor.h"
#include "primitives/device/tBaseAnalogTriggerPrimitive.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/qtm3/ai/tQTM3AISubsystem.h"
#include "primitives/qtm3/ao/tQTM3MultiAO_DACPrimitive.h"
#include "primitives/qtm3/cdio/tQTM3CDIOSubsystem.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "primitives/qtm3/dio/tQTM3DIOSubsystem.h"
#include "qtm3/bridge/tBridgeBlock.h"
#include "qtm3runtime/pllFactory.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tBusInterface.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "support/status.h"
#include "support/statusCodes.h"

using namespace nLintelDevice;
using nVQQTM3R100::tPLLPrimitiveFactory;

namespace {
constexpr const char* kSource = "tLintelBridgeDevice";
}  // namespace

namespace nLintelDevice {

// The four-bit field is an exponent, so the result is a power of two from 1 to 32768. For example,
// 0x00005000 holds 5 in bits 12 to 15 and gives 32.
uint32_t transferSizeA(uint32_t register0C) { return uint32_t{1} << ((register0C >> 12) & 0xF); }
// Same scheme with the exponent in bits 16 to 19: 0x00070000 holds 7 and gives 128. The largest
// result, 1 << 15 = 32768, still fits the 16-bit return type, so the cast loses nothing.
uint16_t transferSizeB(uint32_t register10) { return static_cast<uint16_t>(1u << ((register10 >> 16) & 0xF)); }

// A result of 0 is ambiguous: it stands for a null map, a failed read or a word that matches
// neither constant. Only the first two set an error, so callers must check the status before using
// the number.
uint32_t readQTM3Revision(tBrdServices* services, tStatus2& status) {
  if (services == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  const uint32_t word = services->reg60R.readField(&status);
  if (failed(status)) return 0;
  if (word == kRevisionWord2) return 2;
  if (word == kRevisionWord1) return 1;
  return 0;
}

}  // namespace nLintelDevice

tLintelBridgeDevice::tLintelBridgeDevice(uint32_t nodeId, const tGUID& deviceGuid, tTesselDeviceContext* context,
                                         tStatus2& status)
    : tTesselDevice(nodeId, deviceGuid, context, status) {}

// Runs none of the teardown steps. A derived destructor has to call them, both to write the
// interrupts-off strobe and hand the PLL back to its factory, and because
// beforeTopDispatcherLeaves reaches an override only while the derived part still exists.
tLintelBridgeDevice::~tLintelBridgeDevice() = default;

void tLintelBridgeDevice::selfTestRegisters(tStatus2& status) { nBoardSelfTests::selfTestRegisters(qtm3Bus(), status); }

// Stores the address, not a copy, so the descriptor must outlive this device's use of the list.
// Push every descriptor before building the bus: descriptorList() takes a pointer and a count at
// the time of the call, and a later push is not in that count.
bool tLintelBridgeDevice::pushDescriptor(const tQTM3InstanceDescriptor& descriptor, tStatus2& status) {
  if (!_descriptors.push_back(&descriptor) || _descriptors.failed()) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return false;
  }
  return true;
}

bool tLintelBridgeDevice::buildPlainQTM3Bus(tModulePtr<tLintelQTM3Bus>& slot, const char* source, tStatus2& status) {
  return holdNew(slot,
                 new tLintelQTM3Bus(simulatedFlag(), deviceContext()->platformDevice, descriptorList(), deviceGuid(),
                                    status),
                 status, source, __LINE__);
}

// Must run before the AI and CDIO builds, which pass both sizes on. The block has to span at least
// 0x10 + 4 = 20 bytes, because the last 32-bit read starts at 0x10; that also covers the read at
// 0x0C. On failure both members keep their previous values.
bool tLintelBridgeDevice::readTransferSizes(tLintelQTM3Bus& bus, tStatus2& status) {
  const tBridgeBlock* bridge = bus.bridgeBlock();
  // The registers are read straight from the mapped bridge block; a bus
  // without one has nothing to read them from.
  if (bridge == nullptr || bridge->base == nullptr || bridge->size < kTransferSizeBRegister + 4) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  // The namespace qualifier is required: inside the class the getters of the same name hide the
  // free functions.
  _transferSizeA = nLintelDevice::transferSizeA(nBridgeRegisters::read32(*bridge, kTransferSizeARegister));
  _transferSizeB = nLintelDevice::transferSizeB(nBridgeRegisters::read32(*bridge, kTransferSizeBRegister));
  return true;
}

namespace {
// A block dispatcher made with `new`: kept when it was made, its
// construction left no error and its table entry took it.
template <class T>
bool holdDispatcher(tModulePtr<T>& slot, T* made, tQTM3InterruptDispatcher& top, uint32_t entry, tStatus2& status,
                    uint32_t line) {
  // The table entry is set first so that holdNew judges construction and registration by one
  // status. An object that is null or failed to construct is not offered to the table. The line
  // comes from the caller, so an error points at the dispatcher concerned.
  if (made != nullptr && !failed(status)) top.setBlockDispatcher(entry, made, status);
  return holdNew(slot, made, status, kSource, line);
}
}  // namespace

bool tLintelBridgeDevice::setUpInterrupts(tLintelQTM3Bus& bus, uint32_t counters, tStatus2& status) {
  if (failed(status)) return false;
  // Counter i lands at table entry 2 + i: a fifth would take the DI entry's
  // place and a count from a descriptor could run past the table.
  if (counters > kMaxCounters) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return false;
  }
  // Recorded before anything is built, so that tearDownInterrupts can still write the off strobe
  // after a set-up that stopped halfway.
  _interruptBus = &bus;
  if (!holdNew(_proxy,
               new tLintelInterruptProxy(bus.interruptController(), bus.bridgeBlock(),
                                         deviceContext()->platformDevice, simulatedFlag(), status),
               status, kSource, __LINE__))
    return false;
  if (!holdNew(_top, new tQTM3InterruptDispatcher(bus.getEndpoint(status), status), status, kSource, __LINE__))
    return false;
  // The hook runs while the top dispatcher exists but is not yet attached to the proxy. An error
  // it leaves ends the set-up before the attachment.
  afterTopDispatcherMade(status);
  if (failed(status)) return false;
  _proxy->addHandler(_top.get(), 0, status);
  if (failed(status)) return false;

  // The block dispatchers are registered by fixed entry number, so the entry constants, not the
  // order of these calls, decide where each one sits in the table.
  if (!holdDispatcher(_aiDispatcher, new tQTM3AIInterruptDispatcher(bus.getAI(status), status), *_top, kEntryAI,
                      status, __LINE__))
    return false;
  if (!holdDispatcher(_diDispatcher, new tQTM3DIInterruptDispatcher(bus.getDI(status), status), *_top, kEntryDI,
                      status, __LINE__))
    return false;
  tOutTimerRecord* aoTimer = bus.getAOOutTimer(status);
  // Checked here rather than left to holdDispatcher, because the next statement dereferences the
  // timer record.
  if (failed(status)) return false;
  if (!holdDispatcher(_aoDispatcher, new tQTM3OutTimerInterruptDispatcher(aoTimer->timer, status), *_top, kEntryAO,
                      status, __LINE__))
    return false;
  tOutTimerRecord* doTimer = bus.getDOOutTimer(status);
  if (failed(status)) return false;
  if (!holdDispatcher(_doDispatcher, new tQTM3OutTimerInterruptDispatcher(doTimer->timer, status), *_top, kEntryDO,
                      status, __LINE__))
    return false;
  _counterCount = counters;
  // With four counters the entries are 2, 3, 4 and 5, ending just below the DI entry at 6.
  for (uint32_t i = 0; i < counters; ++i) {
    tCounter* counter = bus.getCounter(static_cast<uint8_t>(i), status);
    if (!holdDispatcher(_counters[i], new tQTM3CounterInterruptDispatcher(counter, status), *_top,
                        kEntryFirstCounter + i, status, __LINE__))
      return false;
  }
  if (!holdDispatcher(_general, new tQTM3GeneralInterruptDispatcher(bus.getBrdServices(status), status), *_top,
                      kEntryGeneral, status, __LINE__))
    return false;
  // The sources are switched on last, when the proxy, the top dispatcher and all block dispatchers
  // are in place to receive an interrupt.
  tBusInterface* busInterface = bus.getBusInterface(status);
  if (failed(status)) return false;
  busInterface->reg78W.write(kInterruptsOn, &status);
  return !failed(status);
}

// Needs at least one pushed descriptor, since element 0 is read directly. The count it names is
// still limited to four by setUpInterrupts.
bool tLintelBridgeDevice::setUpInterruptsByDescriptor(tLintelQTM3Bus& bus, tStatus2& status) {
  const uint32_t counters = _descriptors[0]->blocks[static_cast<uint32_t>(tQTM3Block::counters)].count;
  return setUpInterrupts(bus, counters, status);
}

// Works on a partial set-up as well as a complete one. The sources are switched off before any
// dispatcher goes, then the block dispatchers leave in the reverse of their set-up order, followed
// by the top dispatcher and the proxy.
void tLintelBridgeDevice::tearDownInterrupts(tStatus2& status) {
  if (_interruptBus != nullptr) {
    // A fresh status lets the off strobe go out even when the caller's status already holds an
    // error; the outcome is merged back afterwards.
    tStatus2 local;
    tBusInterface* busInterface = _interruptBus->getBusInterface(local);
    if (busInterface != nullptr) {
      busInterface->reg78W.write(kInterruptsOff, &local);
      note("interrupts off");
    }
    mergeStatus(status, local);
  }
  // Each block dispatcher leaves the top dispatcher's table before it goes:
  // the top dispatcher may still be in the proxy's list.
  auto drop = [&](auto& slot, uint32_t entry, const char* member) {
    if (!slot) return;
    if (_top) {
      // An error from clearing the entry is dropped, because the dispatcher is deleted either way.
      tStatus2 dropped;
      _top->setBlockDispatcher(entry, nullptr, dropped);
    }
    destroyMember(slot, member);
  };
  drop(_general, kEntryGeneral, "general dispatcher");
  // Visits slots 3, 2, 1, 0, which are entries 5 down to 2. The test decrements after comparing,
  // so the unsigned index stays in range inside the body. All four slots are visited whatever
  // _counterCount says, and drop skips empty ones.
  for (uint32_t i = kMaxCounters; i-- > 0;) drop(_counters[i], kEntryFirstCounter + i, "counter dispatcher");
  _counterCount = 0;
  drop(_doDispatcher, kEntryDO, "DO dispatcher");
  drop(_aoDispatcher, kEntryAO, "AO dispatcher");
  drop(_diDispatcher, kEntryDI, "DI dispatcher");
  drop(_aiDispatcher, kEntryAI, "AI dispatcher");
  // Called even when no top dispatcher was made, so an override must cope with _top being null.
  beforeTopDispatcherLeaves(status);
  // The proxy holds a plain pointer to the top dispatcher, so it has to be removed from the list
  // before it is deleted below.
  if (_proxy && _top) {
    tStatus2 dropped;
    _proxy->removeHandler(_top.get(), dropped);
    note("top dispatcher leaves the proxy");
  }
  destroyMember(_top, "top dispatcher");
  destroyMember(_proxy, "interrupt proxy");
  _interruptBus = nullptr;
}

// Run this after setUpInterrupts, which creates the general dispatcher passed here. Bus kinds
// other than PCIe and PXIe are refused before anything is made.
bool tLintelBridgeDevice::createPLL(tLintelQTM3Bus& bus, tStatus2& status) {
  if (failed(status)) return false;
  const uint32_t kind = productRecord()->busKind();
  if (kind != kBusKindPCIe && kind != kBusKindPXIe) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return false;
  }
  nVQQTM3R100::tPLLPrimitiveParameterPCIUniversal parameters;
  parameters.generalDispatcher = _general.get();
  parameters.triggers = bus.getTriggers(status);
  if (failed(status)) return false;
  parameters.bridgeWindow = bus.bridgeBlock();
  parameters.pcie = kind == kBusKindPCIe ? 1 : 0;
  parameters.simulated = simulatedFlag();
  // A revision word that is not recognised arrives as 0 without an error, and creation goes on
  // with that value; only a failed read stops here.
  parameters.revision = readQTM3Revision(bus.getBrdServices(status), status);
  if (failed(status)) return false;
  nVQQTM3R100::iPLLPrimitive* pll = tPLLPrimitiveFactory::createPLLPrimitive(parameters, status);
  if (failed(status)) {
    // The factory's partial result is released under a separate status, so the error that caused
    // the failure stays in the caller's status. _pll is left untouched.
    tStatus2 dropped;
    tPLLPrimitiveFactory::destroyPLLPrimitive(pll, dropped);
    return false;
  }
  _pll = pll;
  return true;
}

bool tLintelBridgeDevice::hasCalibrationData() const {
  return productRecord()->eeprom != nullptr && deviceContext()->calibration != nullptr;
}

// The port helper is filled in even when fetching the board services fails, so use the structure
// only after a true result.
bool tLintelBridgeDevice::readCalBoardServices(tLintelQTM3Bus& bus, tCalBoardServices& board, tStatus2& status) {
  board.portHelper = bus.configPortHelper();
  board.brdServices = bus.getBrdServices(status);
  return !failed(status);
}

bool tLintelBridgeDevice::buildQTM3AISubsystem(tLintelQTM3Bus& bus, tModulePtr<nVQTESSP100::tQTM3AISubsystem>& slot,
                                               const char* source, tStatus2& status) {
  // True with an empty slot is a normal outcome here; callers must test the slot itself before
  // using the subsystem.
  if (productRecord()->aiCaps == nullptr) return true;
  return holdNew(slot,
                 new nVQTESSP100::tQTM3AISubsystem(productRecord(), &bus, _transferSizeA, _transferSizeB,
                                                   _aiDispatcher.get(), _pll, status),
                 status, source, __LINE__);
}

bool tLintelBridgeDevice::holdCalibration(tCalSubsystem* subsystem, tStatus2& status) {
  return holdNew(_calibration, subsystem, status, kSource, __LINE__);
}

bool tLintelBridgeDevice::buildAO(tLintelQTM3Bus& bus, tStatus2& status) {
  // Tested before the calibration check, so a product without AO needs no calibration subsystem to
  // pass this step.
  if (productRecord()->aoCaps == nullptr) return true;
  // The bundle reads each channel's initial code through the calibration
  // facade; without it there is nothing to start the channels from.
  if (!_calibration || _calibration->facade() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  auto* ao = new nVQTESSP100::tQTM3MultiAO_DACPrimitive(productRecord(), &bus, _aoDispatcher.get(),
                                                        _calibration->facade(), _pll, status);
  if (!holdNew(_ao, ao, status, kSource, __LINE__)) return false;
  // Set only once the slot has taken the bundle. holdNew deletes a failed one, and an earlier
  // assignment would leave this plain pointer dangling.
  _aoReference = ao;
  return true;
}

// Needs the interrupt dispatchers, the PLL and the transfer sizes from earlier steps. A product
// without DIO ports skips everything, CDIO included; one with ports but no CDIO record stops
// successfully after change detection.
bool tLintelBridgeDevice::buildDigitalIO(tLintelQTM3Bus& bus, tStatus2& status) {
  if (productRecord()->dioPorts == nullptr) return true;
  // The bundles by their own kind, for the wiring; the slots hold them.
  nVQTESSP100::tQTM3DIOSubsystem* dio = nullptr;
  {
    tDI* di = bus.getDI(status);
    tDO* outputs = bus.getDO(status);
    tTriggers* triggers = bus.getTriggers(status);
    tBrdServices* services = bus.getBrdServices(status);
    if (failed(status)) return false;
    dio = new nVQTESSP100::tQTM3DIOSubsystem(_general.get(), di, outputs, triggers, services, productRecord(),
                                             deviceGuid(), simulatedFlag(), status);
    if (!holdNew(_dio, dio, status, kSource, __LINE__)) return false;
  }
  {
    tDI* di = bus.getDI(status);
    if (failed(status)) return false;
    if (!holdNew(_changeDetection,
                 new nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive(di, _diDispatcher.get(), status), status,
                 kSource, __LINE__))
      return false;
  }
  if (productRecord()->cdioCaps == nullptr) return true;
  auto* cdio = new nVQTESSP100::tQTM3CDIOSubsystem(productRecord(), &bus, _transferSizeA, _transferSizeB,
                                                   _diDispatcher.get(), _doDispatcher.get(), _pll, status);
  if (!holdNew(_cdio, cdio, status, kSource, __LINE__)) return false;
  // A failed link ends the bring-up; both bundles stay for the destructor.
  nVQTESSP100::wireCDIOSubsystem(*cdio, *dio, status);
  return !failed(status);
}

// static_cast makes no run-time check. It holds because buildDigitalIO fills the slot with exactly
// this class; an empty slot gives null.
nVQTESSP100::tQTM3DIOSubsystem* tLintelBridgeDevice::localDIOSubsystem() const {
  return static_cast<nVQTESSP100::tQTM3DIOSubsystem*>(dioSubsystem());
}

nVQTESSP100::tQTM3CDIOSubsystem* tLintelBridgeDevice::localCDIOSubsystem() const {
  return static_cast<nVQTESSP100::tQTM3CDIOSubsystem*>(cdioSubsystem());
}

bool tLintelBridgeDevice::hasAnalogTriggerRecord() const {
  return productRecord()->aiCaps != nullptr && productRecord()->aiCaps->analogTrigger != nullptr;
}

bool tLintelBridgeDevice::buildSourceAdaptors(tLintelQTM3Bus& bus, tStatus2& status) {
  tBrdServices* services = bus.getBrdServices(status);
  if (failed(status)) return false;
  // The second adaptor is attempted only if the first was kept. If the second fails, the first
  // stays in its slot until destroyAnalogTrigger.
  return holdNew(_sourceAdaptor0, new tAnalogTriggerSourceAdaptor(services, 0), status, kSource, __LINE__) &&
         holdNew(_sourceAdaptor1, new tAnalogTriggerSourceAdaptor(services, 1), status, kSource, __LINE__);
}

bool tLintelBridgeDevice::holdAnalogTrigger(nVQTESSP100::tBaseAnalogTriggerPrimitive* trigger, tStatus2& status) {
  return holdNew(_analogTrigger, trigger, status, kSource, __LINE__);
}

bool tLintelBridgeDevice::writeBoardServicesReady(tLintelQTM3Bus& bus, tStatus2& status) {
  tBrdServices* services = bus.getBrdServices(status);
  if (failed(status)) return false;
  services->reg38.writeField(0, kBoardServicesReady, &status, false);
  return !failed(status);
}

// The trigger goes before the adaptors, and each slot is skipped if it is empty, so this also
// serves a device that built only the adaptors.
void tLintelBridgeDevice::destroyAnalogTrigger() {
  destroyMember(_analogTrigger, "analog trigger");
  destroyMember(_sourceAdaptor1, "source adaptor 1");
  destroyMember(_sourceAdaptor0, "source adaptor 0");
}

void tLintelBridgeDevice::destroyDigitalIO() {
  destroyMember(_changeDetection, "change detection");
  destroyMember(_dio, "DIO subsystem");
  destroyMember(_cdio, "CDIO subsystem");
}

void tLintelBridgeDevice::destroyAO() {
  destroyMember(_ao, "AO");
  // Cleared together with the slot, since it points at the same object and does not own it.
  _aoReference = nullptr;
}

// The PLL is a plain pointer that belongs to the factory's destroy call, so destroyMember cannot
// be used. Nulling it makes a second call harmless.
void tLintelBridgeDevice::destroyPLL() {
  if (_pll == nullptr) return;
  note("PLL");
  tStatus2 dropped;  // a teardown step: nobody to report to
  tPLLPrimitiveFactory::destroyPLLPrimitive(_pll, dropped);
  _pll = nullptr;
}

// Has to come before destroyPLL: once _pll is null this returns without doing anything.
void tLintelBridgeDevice::clearPostFlushStrategy() {
  if (_pll == nullptr) return;
  tStatus2 dropped;
  tPLLPrimitiveFactory::setPostFlushStrategy(_pll, nullptr, dropped);
}

// The PLL was created with a pointer to the general dispatcher, so it goes before
// tearDownInterrupts deletes that dispatcher. Errors are dropped because the method has no status
// to return them in.
void tLintelBridgeDevice::destroyPLLCalibrationAndInterrupts() {
  destroyPLL();
  destroyCalibration();
  tStatus2 dropped;
  tearDownInterrupts(dropped);
}

void tLintelBridgeDevice::destroyCalibration() { destroyMember(_calibration, "calibration subsystem"); }
