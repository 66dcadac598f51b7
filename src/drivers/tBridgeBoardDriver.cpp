/*
 * Brings up a bridge board's device, wraps its hardware blocks as reservable resources and files
 * them by stage in one part list. createHardware builds the stages, populateResources parks the
 * parts and registers the routing, and releaseResources and shutdownDevice undo the two in turn.
 * The family description supplies the window records, hooks and flags that differ between boards.
 * One status runs through the build, and a failed one makes the later stages return early. Parts
 * point into the device and its bus, so they have to go before the device does.
 */
#include "drivers/tBridgeBoardDriver.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "caps/tProductCapsRecord.h"
#include "digital/immedDig.h"
#include "drivers/bridgeDriverPools.h"
#include "drivers/driverResourceNames.h"
#include "framework/identifiers.h"
#include "objects/tClass.h"
#include "primitives/device/tBaseAnalogTriggerPrimitive.h"
#include "primitives/device/tCalSubsystem.h"
#include "primitives/garnet/ao/tGarnetMultiAO_DACPrimitive.h"
#include "primitives/onyx/tOnyxProgPowerupPrimitive.h"
#include "primitives/qtm3/ao/tMultiAO_DACPrimitive.h"
#include "primitives/qtm3/cdio/tQTM3CDIOSubsystem.h"
#include "primitives/qtm3/dio/tQTM3ChangeDetectionPrimitive.h"
#include "primitives/qtm3/dio/tQTM3DIOSubsystem.h"
#include "primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tTriggers.h"
#include "routing/terminalPool.h"
#include "staticdigital/staticDigital.h"
#include "supervisors/tAOBankSupervisor.h"
#include "supervisors/tAO_DACSupervisor.h"
#include "supervisors/tBaseAIScanningFrontEndSupervisor.h"
#include "supervisors/tBaseAnalogTriggerSupervisor.h"
#include "supervisors/tCDIOImmedDigSupervisor.h"
#include "supervisors/tCalPWMSupervisor.h"
#include "supervisors/tEEPROMSupervisor.h"
#include "supervisors/tInputHWTSPControllerSupervisor.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "supervisors/tOutputHWTSPControllerSupervisor.h"
#include "supervisors/tOutputTimingControllerSupervisor.h"
#include "supervisors/tQTM3ChangeDetectionSupervisor.h"
#include "supervisors/tQTM3PFIDigSupervisor.h"
#include "supervisors/tTemperatureSensorSupervisor.h"
#include "support/status.h"

namespace nVQTESSL100 {

using namespace nVQQTM3R100;
using tStage = tBridgeStage;

namespace {

// The resource-type names only the bridge boards park.
constexpr const char* kInputSinglePointName = "InputHWTSPControllerPrimitive";
constexpr const char* kOutputSinglePointName = "OutputHWTSPControllerPrimitive";
constexpr const char* kAOBankName = "AOBank";
constexpr const char* kAOWindowName = "AOMappedIO";
constexpr const char* kDOWindowName = "DOMappedIO";

// The index sequence the PFI line resource continues after port 0 and
// the PFI port.
constexpr uint32_t kPFILineIndex = 2;
// The PFI lines the trigger reserver takes terminals for.
constexpr uint32_t kPFILines = 16;

// What a pool is, by its reservation state, for listings.
template <class tPool>
const char* poolKind() {
  // The types named outright are matched first, because the last branch asks the pool for
  // getStrategy() and would not compile for a pool without one.
  if constexpr (std::is_same_v<tPool, nVQKAZ000::tSharedImmedDigResource>) {
    return "shared port";
  } else if constexpr (std::is_same_v<tPool, nVQHUV110::tImmedDigResource>) {
    return "port";
  } else if constexpr (std::is_same_v<tPool, nVQKAZ000::tProgPowerupResource>) {
    return "power-up";
  } else {
    using tStrategy = std::remove_cvref_t<decltype(std::declval<const tPool&>().getStrategy())>;
    // A strategy not listed here also reads "exclusive". counted() compares that very text, so a
    // change of wording here has to be made there too.
    if constexpr (std::is_same_v<tStrategy, tUnrestrictedReservationStrategy>) return "unrestricted";
    else if constexpr (std::is_same_v<tStrategy, nVQKAZ000::tStaticDigitalMaskedReservationStrategy>) return "masked";
    else if constexpr (std::is_same_v<tStrategy, tEEPROMAccessReservationStrategy>) return "EEPROM";
    else return "exclusive";
  }
}

// The port array ends with a null entry and carries no count. Walking up from entry 0 keeps a
// large index from reading past the end: with two ports, p = 2 and p = 5 both stop at entry 2 and
// give null.
const tDigitalPortRecord* portRecord(const tDigitalPorts* ports, uint32_t p) {
  if (ports == nullptr || ports->ports == nullptr) return nullptr;
  for (uint32_t i = 0; i <= p; ++i)
    if (ports->ports[i] == nullptr) return nullptr;
  return ports->ports[p];
}

// A missing list and an index past its end both give null. Callers pass that null on, so a pool or
// port resource is still made, over no primitive.
nVQHUQ100::iImmedDigPrim* portAt(const nVQTESSP100::tImmedDigPortList* list, uint32_t index) {
  return list != nullptr && index < list->size() ? (*list)[index] : nullptr;
}

// The lines of a group no stored record covers: inputs, value 0.
constexpr nVQHUQ100::tLineStateGroup kUndrivenGroup{1, 0xFFFFFFFFu, 0};

// The states stored for the ports reach their lines: record 0 the port-0
// lines, the `records - 1` after it the PFI lines (one record a byte of
// PFI lines; the PFI port reads two, so a board with one stored PFI record
// leaves its upper PFI lines inputs). A power-up record is a line-state
// group word for word; port 0's lines past the port's width, which its
// record does not cover, stay inputs. The use-record value each port is
// given is the number of records it takes. A primitive that answers fewer
// records than the ports take gives kErrMissingObject and no line changes.
void applyStoredPowerupStates(nVQTESSP100::tOnyxProgPowerupPrimitive& powerup, uint32_t records,
                              nVQHUQ100::iImmedDigPrim* port0, nVQHUQ100::iImmedDigPrim* pfi, const char* source,
                              tStatus2& status) {
  // Starts at 0, so that an answer which leaves the count unset is refused below as too short.
  uint32_t count = 0;
  const nVQKAZ000::tProgPowerupRecord* stored = powerup.getPowerupStates(&count, status);
  if (failed(status)) return;
  constexpr uint32_t kMostRecords = 3;
  // The bound on records also protects the groups array, which has room for three. The whole check
  // comes before the first resetLines, so a refusal leaves both ports as they were.
  if (stored == nullptr || records == 0 || records > kMostRecords || count < records) {
    setStatus(status, kErrMissingObject, source, __LINE__);
    return;
  }
  // The PFI record below spans groups 1 and 2 whatever the number of stored records. With records
  // = 2, group 2 keeps this undriven value, and its lines stay inputs.
  nVQHUQ100::tLineStateGroup groups[kMostRecords] = {kUndrivenGroup, kUndrivenGroup, kUndrivenGroup};
  for (uint32_t r = 0; r < records; ++r) groups[r] = {stored[r].present, stored[r].undrivenLines, stored[r].outputLevels};
  // port0Width() is used as a mask of the lines the port has. A mask of 0xFF, for example, adds
  // 0xFFFFFF00 to the inputs, whatever the stored record says about those lines.
  groups[0].inputMask |= ~powerup.port0Width();
  const nVQHUQ100::tLineStateRecord port0Record{&groups[0], 1};
  const nVQHUQ100::tLineStateRecord pfiRecord{&groups[1], kMostRecords - 1};
  if (port0 != nullptr) port0->resetLines(&port0Record, 1, status);
  // With records = 1 there is nothing stored for the PFI port, so it is left untouched; with 2 or
  // 3 it is told 1 or 2.
  if (pfi != nullptr && records > 1) pfi->resetLines(&pfiRecord, records - 1, status);
}

}  // namespace

tBridgeBoardDriver::tBridgeBoardDriver(const tBridgeFamilyDescription& family) : _family(family) {}

tBridgeBoardDriver::~tBridgeBoardDriver() {
  // The base's teardown rule: whatever is built goes, once, whether or not
  // the driver was stopped (a failed recreate leaves hardware behind).
  tearDownHardware();
  _pushPages.release();
}

// Refuses a board this driver cannot run: a part container that could not be set up, a failed base
// initialization, no caps record, or a bus that is not one of the bridge kinds. The create stages
// read productRecord() without a null check and rely on this one.
void tBridgeBoardDriver::initialize(const tGUID& identifier, uint32_t deviceNodeId, tStatus2& status) {
  if (_parts.containerFailed()) {
    setStatus(status, kErrOutOfMemory, _family.source, __LINE__);
    return;
  }
  tTesselDriver::initialize(identifier, deviceNodeId, status);
  if (failed(status)) return;
  const tProductCapsRecord* product = productRecord();
  if (product == nullptr || product->bus == nullptr || !tTesselDevice::isBridgeBusKind(product->busKind())) {
    setStatus(status, kErrNotAllowed, _family.source, __LINE__);
  }
}

// The mapped window as an integer, so that record offsets can be added to it. Without a bus it is
// 0, and an address formed from it is then no more than the offset.
uint64_t tBridgeBoardDriver::windowBase() const {
  return _bus != nullptr ? reinterpret_cast<uintptr_t>(_bus->mappedWindow()) : 0;
}

// Decides both whether createDigitalStage builds the timing pools and reservers and whether
// releaseResources detaches the reservers, so both sides have to keep asking this same question.
bool tBridgeBoardDriver::hasDIOHardwareTiming() const {
  const tProductCapsRecord* product = productRecord();
  return product != nullptr && product->dioPorts != nullptr && product->dioPorts->flags != 0;
}

// Serves the stages as their entry guard as well: null comes back on a failed status, and also
// when the device has no descriptor, with the status then set. A caller therefore needs to test
// the pointer alone. Entry 0 is the one used, whatever the length of the list.
const tQTM3InstanceDescriptor* tBridgeBoardDriver::descriptor(tStatus2& status) const {
  if (failed(status)) return nullptr;
  const tQTM3DescriptorList list = _device->descriptorList();
  if (list.count == 0 || list.entries == nullptr || list.entries[0] == nullptr) {
    setStatus(status, kErrMissingObject, _family.source, __LINE__);
    return nullptr;
  }
  return list.entries[0];
}

// --- Parts -----------------------------------------------------------------------

void tBridgeBoardDriver::counted(tAccountedLeafPool* pool) {
  // Works on the part kept last, so the call has to wrap keepPool directly. If another part were
  // kept in between, the pool would still count its reservations, but its label would not change.
  tPart* last = _parts.last();
  if (pool == nullptr || last == nullptr) return;
  pool->countReservationsIn(&reservationCount());
  if (last->leaf == pool)
    last->kind = std::strcmp(last->kind, "exclusive") == 0 ? "counted exclusive" : "counted masked";
}

// Builds a pool over the given arguments and files it under stage, name and index, with the label
// poolKind() derives from its type. The arguments are forwarded as they came, so a strategy passed
// by reference is not copied on the way through here.
template <class tPool, class... tArgs>
tPool* tBridgeBoardDriver::keepPool(tStage stage, const char* name, uint32_t index, tStatus2& status,
                                    tArgs&&... args) {
  return _parts.template keepPool<tPool>(stage, name, index, poolKind<tPool>(), status,
                                         static_cast<tArgs&&>(args)...);
}

// Turns a window record into a mapped window, which the caller must then file in the part list.
// The offset is base + w[1] + w[3] * index: with base 0, w[1] = 0x100, w[3] = 0x40 and index 2,
// the window starts 0x180 into the board window. Word 0 takes no part.
iLeafResourcePool* tBridgeBoardDriver::createMappedIOWindow(const tWindowRecord& record, uint32_t base,
                                                            uint32_t index, tStatus2& status) {
  if (failed(status)) return nullptr;
  const uint32_t* w = record.words;
  // The runtime counts the offset in 32 bits, the stride product too.
  const uint32_t offset = base + w[1] + w[3] * index;
  iMappedIOResource* window =
      tMappedIOResourceFactory::create(windowBase() + offset, w[2], w[5], w[6], w[7], w[4], record.flag, status);
  return failed(status) ? nullptr : window;
}

// Two indices are at work: index is the number the window is parked under, recordIndex the
// multiplier of the record's stride. A base of 0 stands for the descriptor's qtm3Offset, so a
// window that really counts from 0 cannot be asked for here. The descriptor is required even when
// a base is given.
void tBridgeBoardDriver::keepWindow(tStage stage, const char* name, uint32_t index, const tWindowRecord& record,
                                    uint32_t recordIndex, tStatus2& status, uint32_t base) {
  const tQTM3InstanceDescriptor* d = descriptor(status);
  if (d == nullptr) return;
  iLeafResourcePool* window =
      createMappedIOWindow(record, base != 0 ? base : d->qtm3Offset, recordIndex, status);
  if (window == nullptr) return;
  _parts.keep(tPart{stage, name, index, "window", window, nullptr,
                    &destroyPartResource<iMappedIOResource, &tMappedIOResourceFactory::destroy, tPart>},
              status);
}

// Sorts a stream into one of three kinds: AI and DI are inputs (kind 0), AO and DO outputs (kind
// 4), and any other number counts as a counter (kind 2). The second word repeats the endpoint word
// for inputs, and is counterWord for counters and outputWord for outputs. Both flags are 0 for
// outputs and set for the other two kinds.
void tBridgeBoardDriver::describeStream(uint32_t stream, uint16_t endpointWord, uint16_t counterWord,
                                        uint16_t outputWord, tStreamDescription& description) {
  const bool output = stream == kAOStream || stream == kDOStream;
  const bool counter = stream != kAIStream && stream != kDIStream && !output;
  description = tStreamDescription{};
  description.stream = static_cast<uint8_t>(stream);
  description.streamWide = stream;
  description.endpointWord = endpointWord;
  description.secondWord = output ? outputWord : counter ? counterWord : endpointWord;
  description.firstFlag = output ? 0 : 1;
  description.secondFlag = output ? 0 : 0xFFFFFFFFu;
  description.kind = output ? 4 : counter ? 2 : 0;
}

// Gathers what a stream's kernel transfer needs and files the result under the stream number.
// ownCircuit has three cases: null takes the circuit from the bus, a pointer to a circuit uses
// that one, and a pointer to a null circuit passes null on without falling back to the bus.
void tBridgeBoardDriver::keepKernelTransfer(tStage stage, uint32_t stream, iHardwareEventNotifier* notifier,
                                            tStatus2& status, tStreamCircuitRegMap* const* ownCircuit) {
  if (failed(status)) return;
  // The device's endpoint words: the two transfer sizes the bridge reports.
  const uint16_t endpointWord = _device->transferSizeB();
  const tProductCapsRecord* product = productRecord();
  uint16_t outputWord = 0;
  if (product != nullptr && product->bus != nullptr && product->bus->defaultEndpoints != nullptr &&
      product->bus->defaultEndpoints[0] != nullptr) {
    outputWord = product->bus->defaultEndpoints[0]->id;
  }
  tStreamDescription description;
  describeStream(stream, endpointWord, 0, outputWord, description);
  // A circuit of the board's own is its stream 0 of one.
  if (ownCircuit != nullptr) description.stream = 0;
  // Errors from the channel and circuit lookups go into this local status and are not reported.
  // The factory is handed whatever pointer came back, or null when the stream number is beyond
  // what the bus has.
  tStatus2 probe;
  tLINTELKernelTransferResourceParameter parameter;
  parameter.reservationCount = &reservationCount();
  // The channel follows the board-wide stream number even for a circuit of the board's own;
  // description.stream alone was set to 0 for that case.
  parameter.dmaChannel = stream < _bus->dmaChannelCount() ? _bus->getDMAChannel(stream, probe) : nullptr;
  if (ownCircuit != nullptr) {
    parameter.streamCircuit = *ownCircuit;
  } else {
    parameter.streamCircuit = stream < _bus->blockCount(tQTM3Block::streamCircuits)
                                  ? _bus->getStreamCircuit(static_cast<uint8_t>(stream), probe)
                                  : nullptr;
  }
  parameter.description = &description;
  parameter.endpointId = _device->transferSizeA();
  parameter.notifier = notifier;
  iKernelTransferResource* transfer = tKernelTransferResourceFactory::createKernelTransferResource(parameter, status);
  if (failed(status)) return;
  _parts.keep(tPart{stage, kKernelTransferResourceName, stream, "kernel transfer", transfer, nullptr,
                    &destroyPartResource<iKernelTransferResource,
                                         &tKernelTransferResourceFactory::destroyKernelTransferResource, tPart>},
              status);
}

// --- Hardware creation -------------------------------------------------------------

void tBridgeBoardDriver::createHardware(tStatus2& status) {
  if (failed(status)) return;
  tLintelBridgeDevice* made = _family.bringUpDevice(deviceNodeId(), identifier(), &deviceContext(), productRecord(),
                                                    *hardwareNotReadyFlag(), status);
  // Nothing of a board whose bring-up failed stays: holding it deletes it.
  if (!holdNew(_device, made, status, _family.source, __LINE__)) return;
  // Borrowed from the device, so it is valid for as long as _device is held; shutdownDevice clears
  // it just before the device goes.
  _bus = _device->qtm3Bus();
  if (_bus == nullptr) {
    setStatus(status, kErrMissingObject, _family.source, __LINE__);
    return;
  }
  // A board whose load failure is on record keeps only its device and bus.
  if (loadFailurePool() != nullptr) return;
  const tProductCapsRecord* product = productRecord();
  // A board of such a family whose hardware did not come up keeps only its
  // EEPROM reachable.
  const bool ready = !(_family.eepromOnlyWhenNotReady && hardwareNotReady());
  if (ready) {
    // shutdownDevice releases the stages in the reverse of this order, so a stage added here needs
    // its place in that list too.
    createMappedIOStage(status);
    createAIStage(status);
    // A family with banked outputs takes this branch even when the board's record has no AO. The
    // banked stage then refuses with kErrNotAllowed, whereas other families without AO simply skip
    // the stage.
    if (_family.bankedAO != nullptr) {
      createBankedAOStage(*_family.bankedAO, status);
    } else if (product->aoCaps != nullptr) {
      createAOStage(status);
    }
    createCounterStage(status);
    createFilterStage(status);
    createDigitalStage(status);
  }
  // Stands outside the ready test, because the EEPROM has to stay reachable on a board that did
  // not come up.
  if (product->eeprom != nullptr) createEEPROMStage(status);
  if (ready) createRoutablesStage(status);
  if (failed(status) || !ready) return;
  // Connected last, when the parts and routables are in place; shutdownDevice takes it down before
  // any of them. A board that is not ready has returned above and gets no interrupts.
  tLintelInterruptProxy* proxy = _device->interruptProxy();
  if (proxy == nullptr) {
    setStatus(status, kErrMissingObject, _family.source, __LINE__);
    return;
  }
  proxy->connect(status);
}

void tBridgeBoardDriver::createMappedIOStage(tStatus2& status) {
  if (failed(status)) return;
  tStatusPushMemoryManager* manager = _bus->getStatusPushMemoryManager(status);
  if (failed(status)) return;
  // The size comes from the manager itself, so the pages have to be allocated before they are
  // attached to it. They stay owned by _pushPages.
  _pushPages.allocate(manager->totalBytes(), tStatusRef::of(status));
  manager->attachMemory(&_pushPages, status);
  const tProductCapsRecord* product = productRecord();
  if (product->aiCaps != nullptr && product->aiCaps->analogTrigger != nullptr)
    keepPool<tAnalogTriggerLeafPool>(tStage::mappedIO, kAnalogTriggerName, 0, status, _device->analogTrigger());
  if (failed(status)) return;
  // The QTM3 window's record counts from the board window.
  iLeafResourcePool* window = createMappedIOWindow(_family.qtm3Window, 0, 0, status);
  // Filed by hand, because keepWindow would read the base of 0 as a request for the descriptor's
  // offset.
  if (window != nullptr) {
    _parts.keep(tPart{tStage::mappedIO, kDMAMappedIO, 0, "window", window, nullptr,
                      &destroyPartResource<iMappedIOResource, &tMappedIOResourceFactory::destroy, tPart>},
                status);
  }
  // The sensor pool is left out altogether when the family does not ask for it or the board has no
  // sensor. Most other pools are made over a null primitive instead.
  tCalSubsystem* calibration = _device->calibrationSubsystem();
  if (_family.temperatureSensorPool && calibration != nullptr && calibration->sensor() != nullptr)
    keepPool<tTemperatureSensorLeafPool>(tStage::mappedIO, kTemperatureSensorName, 0, status, calibration->sensor());
}

void tBridgeBoardDriver::createAIStage(tStatus2& status) {
  if (descriptor(status) == nullptr) return;
  const tBridgeAIParts ai = _family.aiParts(*_device);
  keepPool<tAIFrontEndLeafPool>(tStage::ai, kAIFrontEndName, 0, status, ai.frontEnd);
  keepPool<tInputTimingLeafPool>(tStage::ai, kAITimingName, 0, status, ai.timingController);
  tStreamCircuitRegMap* circuit = nullptr;
  // A family that names a circuit of its own must deliver it: null is an error here, not a reason
  // to use the bus's circuit.
  if (_family.aiStreamCircuit != nullptr) {
    circuit = _family.aiStreamCircuit(*_device);
    if (circuit == nullptr) {
      setStatus(status, kErrMissingObject, _family.source, __LINE__);
      return;
    }
  }
  // The address is passed on only when there is a circuit, since any non-null pointer tells
  // keepKernelTransfer not to ask the bus.
  keepKernelTransfer(tStage::ai, kAIStream, ai.notifier, status, circuit != nullptr ? &circuit : nullptr);
  if (_family.aiSinglePoint)
    keepPool<tInputHWTSPLeafPool>(tStage::ai, kInputSinglePointName, 0, status, ai.singlePoint);
  keepWindow(tStage::ai, kSubsystemWithStreamCircuitMappedIO, kAIStream, _family.aiCircuit, 0, status,
             _family.aiCircuitBase);
}

// Reads aoCaps without a check: createHardware calls this stage only for a record that has one. A
// missing AO primitive is no error, and the pools are then made over null.
void tBridgeBoardDriver::createAOStage(tStatus2& status) {
  if (descriptor(status) == nullptr) return;
  nVQTESSP100::tMultiAO_DACPrimitive* ao = _device->aoReference();
  keepAOPools(ao, productRecord()->aoCaps->channelCount, nullptr, status);
  keepWindow(tStage::ao, kAOWindowName, 0, _family.aoBlock, 0, status);
  keepWindow(tStage::ao, kSubsystemWithStreamCircuitMappedIO, kAOStream, _family.aoCircuit, 0, status);
}

// The part of the output stage that plain and banked boards share: a pool per channel, the timing
// controller, the kernel transfer and the single-point controller. The channel number comes from
// the caps record, not from the primitive.
void tBridgeBoardDriver::keepAOPools(nVQTESSP100::tMultiAO_DACPrimitive* ao, uint32_t channels,
                                     tStreamCircuitRegMap* const* ownCircuit, tStatus2& status) {
  for (uint32_t c = 0; c < channels && !failed(status); ++c) {
    // A bundle with fewer channels than the record names leaves the rest
    // of the pools empty.
    tStatus2 own;
    // The lookup has its own status, so a missing channel does not stop the loop. If getDAC
    // answers for channels 0 and 1 of 4, pools 2 and 3 are still made, holding null.
    nVQTESSP100::iAO_DACPrimitive* dac = ao != nullptr ? ao->getDAC(c, own) : nullptr;
    keepPool<tAO_DACLeafPool>(tStage::ao, kAODACName, c, status, failed(own) ? nullptr : dac);
  }
  keepPool<tOutputTimingLeafPool>(tStage::ao, kAOTimingName, 0, status,
                                  ao != nullptr ? ao->getTimingController() : nullptr);
  keepKernelTransfer(tStage::ao, kAOStream, ao != nullptr ? ao->getHardwareEventNotifier() : nullptr, status,
                     ownCircuit);
  keepPool<tOutputHWTSPLeafPool>(tStage::ao, kOutputSinglePointName, 0, status,
                                 ao != nullptr ? ao->getHWTSPController() : nullptr);
}

void tBridgeBoardDriver::createBankedAOStage(const tBankedAODescription& banked, tStatus2& status) {
  // The readiness flag is asked again here because createHardware stops for it only in families
  // marked eepromOnlyWhenNotReady; for the others this stage just builds nothing.
  if (failed(status) || *hardwareNotReadyFlag() != 0) return;
  if (descriptor(status) == nullptr) return;
  // The bank count divides by a record value: a record without AO, or
  // without channels per bank, names no banks the board could have.
  const tAOCaps* caps = productRecord()->aoCaps;
  if (caps == nullptr || caps->channelsPerBank == 0) {
    setStatus(status, kErrNotAllowed, _family.source, __LINE__);
    return;
  }
  const uint32_t channels = caps->channelCount;
  // Whole banks only: 32 channels at 16 a bank give 2. Channels beyond the last whole bank add no
  // bank pool but still get their DAC pools below.
  const uint32_t banks = channels / caps->channelsPerBank;
  nVQTESSP100::tGarnetMultiAO_DACPrimitive* ao = banked.bundle(*_device);
  // A bundle that built fewer banks than the record names would leave
  // pools over banks that are not there.
  if (ao != nullptr && ao->bankCount() < banks) {
    setStatus(status, kErrNotAllowed, _family.source, __LINE__);
    return;
  }
  for (uint32_t j = 0; j < banks && !failed(status); ++j)
    keepPool<tAOBankLeafPool>(tStage::ao, kAOBankName, j, status, ao != nullptr ? ao->bank(j) : nullptr);
  // Without a bundle the circuit stays null, and its address is passed all the same. The transfer
  // then has no circuit and does not take the bus's.
  tStreamCircuitRegMap* circuit = ao != nullptr ? banked.streamCircuit(*_device) : nullptr;
  keepAOPools(ao, channels, &circuit, status);
  // One window under both AO window names: the second row parks it and
  // never destroys it.
  iLeafResourcePool* window = createMappedIOWindow(banked.dataWindow, 0, 0, status);
  if (window == nullptr) return;
  _parts.keep(tPart{tStage::ao, kAOWindowName, 0, "window", window, nullptr,
                    &destroyPartResource<iMappedIOResource, &tMappedIOResourceFactory::destroy, tPart>},
              status);
  // The row that owns the window has to be in the list before a second row borrows it. The
  // borrowed row has no destroy function, so the window is destroyed once.
  if (failed(status)) return;
  _parts.keep(tPart{tStage::ao, kSubsystemWithStreamCircuitMappedIO, kAOStream, "window", window, nullptr, nullptr},
                     status);
}

void tBridgeBoardDriver::createCounterStage(tStatus2& status) {
  const tQTM3InstanceDescriptor* d = descriptor(status);
  if (d == nullptr) return;
  // The number of counters comes from the instance descriptor, not from the caps record.
  const uint32_t count = d->blocks[static_cast<uint32_t>(tQTM3Block::counters)].count;
  if (count == 0) {
    setStatus(status, kErrNoCounters, _family.source, __LINE__);
    return;
  }
  // The routables and the interrupt path have room for this many.
  if (count > nLintelDevice::kMaxCounters) {
    setStatus(status, kErrNotAllowed, _family.source, __LINE__);
    return;
  }
  _counterCount = count;
  for (uint32_t i = 0; i < count && !failed(status); ++i) {
    tCounterResourceParameterLintelPCIe parameter;
    parameter.counterIndex = i;
    // A failed lookup is caught a few lines down, after the parameter is filled and before the
    // factory sees it.
    parameter.counter = _bus->getCounter(static_cast<uint8_t>(i), status);
    parameter.pll = _device->pll();
    parameter.endpointWords[0] = static_cast<uint16_t>(_device->transferSizeA());
    parameter.endpointWords[1] = _device->transferSizeB();
    parameter.reservationCount = &reservationCount();
    parameter.bus = _bus;
    if (failed(status)) return;
    iCounterResource* counter = tCounterResourceFactory::createCounterResource(parameter, status);
    if (failed(status)) return;
    _parts.keep(tPart{tStage::counters, kCounterResource, i, "counter", counter, nullptr,
                      &destroyPartResource<iCounterResource, &tCounterResourceFactory::destroyCounterResource, tPart>},
                status);
    // Counter i owns stream i + 1, while its window steps by i. Counter 2 therefore parks its
    // transfer and its window under index 3, with the window two strides past the record's start.
    // Counters pass no event notifier.
    keepKernelTransfer(tStage::counters, i + 1, nullptr, status);
    keepWindow(tStage::counters, kSubsystemWithStreamCircuitMappedIO, i + 1, _family.counterCircuit, i, status);
  }
  tTriggers* triggers = _bus->getTriggers(status);
  if (failed(status)) return;
  // One FREQ OUT resource serves the whole board, so it is built after the counter loop. It is
  // given the PLL pointer even when that is null.
  tFREQOUTResourceParameterPCIUniversal freqOut{&reservationCount(), _device->pll(), triggers};
  iFREQOUTResource* resource = tFREQOUTResourceFactory::createFREQOUTResource(freqOut, status);
  if (failed(status)) return;
  _parts.keep(tPart{tStage::counters, kFREQOUTResource, 0, "FREQ OUT", resource, nullptr,
                    &destroyPartResource<iFREQOUTResource, &tFREQOUTResourceFactory::destroyFREQOUTResource, tPart>},
              status);
  // Without a PLL there is no PLL pool at all, rather than an empty one.
  if (_device->pll() != nullptr) keepPool<tPLLLeafPool>(tStage::counters, kPLLResource, 0, status, _device->pll());
}

void tBridgeBoardDriver::createFilterStage(tStatus2& status) {
  if (failed(status)) return;
  tTriggers* triggers = _bus->getTriggers(status);
  if (failed(status)) return;
  // The DI block is looked up with a separate status because lacking it is allowed: the stage then
  // ends without an error and makes neither filter resource. The triggers block above has no such
  // leave, and a failure there fails the stage.
  tStatus2 probe;
  tDI* di = _bus->blockCount(tQTM3Block::di) != 0 ? _bus->getDI(probe) : nullptr;
  if (di == nullptr) return;
  iDigitalInputFilterLineResource* diFilter = tDigitalInputFilterLineResourceFactory::createFilterResource(
      tDigitalInputFilterLineResourceParameterPCIUniversal{&reservationCount(), di}, status);
  if (failed(status)) return;
  _parts.keep(tPart{tStage::filters, kDigitalInputFilterLineResource, 0, "filter line", diFilter, nullptr,
                    &destroyPartResource<iDigitalInputFilterLineResource,
                                         &tDigitalInputFilterLineResourceFactory::destroy, tPart>},
              status);
  if (failed(status)) return;
  iTriggerFilterLineResource* triggerFilter = tTriggerFilterLineResourceFactory::createFilterResource(
      tTriggerFilterLineResourceParameterPCIUniversal{&reservationCount(), triggers}, status);
  if (failed(status)) return;
  _parts.keep(tPart{tStage::filters, kTriggerFilterLineResource, 0, "filter line", triggerFilter, nullptr,
                    &destroyPartResource<iTriggerFilterLineResource, &tTriggerFilterLineResourceFactory::destroy, tPart>},
              status);
}

void tBridgeBoardDriver::createDigitalStage(tStatus2& status) {
  using nVQKAZ000::tStaticDigitalMaskedReservationStrategy;
  using nVQKAZ000::tSharedImmedDigResource;
  if (descriptor(status) == nullptr) return;
  const tProductCapsRecord* product = productRecord();
  // Either subsystem may be null. Most of the pools below are made regardless, over a null
  // primitive, so the parked names do not depend on what the device built.
  nVQTESSP100::tQTM3DIOSubsystem* dio = _device->localDIOSubsystem();
  nVQTESSP100::tQTM3CDIOSubsystem* cdio = _device->localCDIOSubsystem();
  const tGUID& guid = identifier();
  constexpr tStage kStage = tStage::digital;

  // The caps record decides whether this pool exists, and the subsystem decides only whether it
  // holds a port.
  if (product->cdioCaps != nullptr) {
    keepPool<tWriteRedirectorLeafPool>(kStage, kWriteRedirectorTypeName, 0, status,
                                       cdio != nullptr ? cdio->immediatePort() : nullptr);
  }
  keepPool<tChangeDetectionLeafPool>(kStage, kChangeDetectionName, 0, status, _device->changeDetection());

  // A port: its masked strategy, the module's pool over it (parked under
  // poolName when there is one) and the shared resource the digital tasks
  // reserve lines of.
  const nVQTESSP100::tImmedDigPortList* ports = dio != nullptr ? &dio->getImmedDigPorts() : nullptr;
  const nVQTESSP100::tImmedDigPortList* latched = dio != nullptr ? &dio->getLatchedDigPorts() : nullptr;
  // The five values go to the strategy in order, and the first is also the index the strategy and
  // an unnamed pool are filed under. Port 0 gets the pool type and name of its own; any other port
  // gets the PFI pool type without a name.
  auto addPort = [&](nVQHUQ100::iImmedDigPrim* port, const uint32_t (&values)[5], bool portZero, const char* sharedName,
                     uint32_t sharedIndex) {
    if (failed(status)) return;
    auto* strategy = moduleNew<tStaticDigitalMaskedReservationStrategy>(guid, values[0], values[1], values[2],
                                                                        values[3], values[4]);
    if (strategy == nullptr) {
      setStatus(status, kErrOutOfMemory, _family.source, __LINE__);
      return;
    }
    // Kept before the shared resource that is given its pointer, so that the part list, which
    // destroys later parts first, removes the strategy last.
    _parts.keep(tPart{kStage, nullptr, values[0], "strategy", nullptr, strategy,
                      &deletePartObject<tStaticDigitalMaskedReservationStrategy, tPart>},
                status);
    if (failed(status)) return;
    if (portZero) {
      counted(keepPool<tImmedDigLeafPool>(kStage, kPortZeroPoolName, 0, status, *strategy, port));
    } else {
      counted(keepPool<tPFIImmedDigLeafPool>(kStage, nullptr, values[0], status, *strategy, port));
    }
    keepPool<tSharedImmedDigResource>(kStage, sharedName, sharedIndex, status, port, strategy);
  };
  addPort(portAt(ports, 0), {0, 32, 1, 0, 0}, true, nVQHUV100::kImmedDigPrimName, 0);
  addPort(portAt(ports, 1), {1, 8, 2, 1, 0}, false, nVQHUV100::kImmedDigPrimName, 1);
  // The caps record sets the number of turns, up to its null entry, and a latched list that is
  // shorter gives null ports. Port 0 passes {0, 0, 0, 1, 1} and port 1 passes {1, 1, 0, 1, 1}.
  for (uint32_t p = 0; portRecord(product->dioPorts, p) != nullptr && !failed(status); ++p)
    addPort(portAt(latched, p), {p, p != 0 ? 1u : 0u, 0, 1, 1}, false, kLatchedName, p);

  if (hasDIOHardwareTiming()) {
    keepPool<tHWTimingLeafPool>(kStage, nVQHUV100::kHWTimingControllerName, kPFILineIndex, status,
                                dio != nullptr ? dio->getHWTimingController() : nullptr);
    keepPool<tSWTimingLeafPool>(kStage, nVQHUV100::kSWTimingControllerName, kPFILineIndex, status,
                                dio != nullptr ? dio->getSWTimingController() : nullptr);
    // Shares its name with the shared ports 0 and 1 above, so index 2 is the next one free.
    keepPool<nVQHUV110::tImmedDigResource>(kStage, nVQHUV100::kImmedDigPrimName, kPFILineIndex, status,
                                           dio != nullptr ? dio->getPFIHelper() : nullptr);
    keepPool<tCommRoutingLeafPool>(kStage, nVQHUV100::kXQSGCommRoutingPrimName, kPFILineIndex, status,
                                   dio != nullptr ? dio->getCommRouting() : nullptr);
    if (!failed(status)) {
      auto* lines = moduleNew<tImmedDigLineReserver>(guid);
      if (lines != nullptr)
        _parts.keep(
            tPart{kStage, nullptr, 0, "reserver", nullptr, lines, &deletePartObject<tImmedDigLineReserver, tPart>},
            status);
      auto* pfi = moduleNew<tQTM3PFIDigReserver>(guid, nullptr, kPFILines);
      if (pfi != nullptr)
        _parts.keep(
            tPart{kStage, nullptr, 1, "reserver", nullptr, pfi, &deletePartObject<tQTM3PFIDigReserver, tPart>},
            status);
      // Asked after both were offered to the list, so that if just one allocation failed, the
      // object that was made already has an owner.
      if (lines == nullptr || pfi == nullptr) setStatus(status, kErrOutOfMemory, _family.source, __LINE__);
      // The two members are set together or not at all. populateResources tests _lineReserver
      // alone and then uses both.
      if (!failed(status)) {
        _lineReserver = lines;
        _pfiReserver = pfi;
      }
    }
  }

  // The two watchdog pools add to the driver's reservation count, as the port pools do, and stand
  // over null when the board has no DIO subsystem.
  counted(keepPool<tWatchdogInterruptHandlerLeafPool>(kStage, nVQKAZ000::kWatchdogInterruptHandlerName, 0, status,
                                                      dio != nullptr ? dio->getWatchdogInterruptHandler() : nullptr));
  counted(keepPool<tWatchdogLeafPool>(kStage, nVQKAZ000::kWatchdogPrimName, 0, status,
                                      dio != nullptr ? dio->getWatchdog() : nullptr));

  keepPool<tInputTimingLeafPool>(kStage, kCDITimingName, 0, status,
                                 cdio != nullptr ? cdio->cdiTimingController() : nullptr);
  keepKernelTransfer(kStage, kDIStream, cdio != nullptr ? cdio->cdiNotifier() : nullptr, status);
  // The AI controller is filed under this same name with index 0, so the digital one takes 1; the
  // output controller below follows the same numbering.
  keepPool<tInputHWTSPLeafPool>(kStage, kInputSinglePointName, 1, status,
                                cdio != nullptr ? cdio->diSinglePointController() : nullptr);
  keepPool<tOutputTimingLeafPool>(kStage, kCDOTimingName, 0, status,
                                  cdio != nullptr ? cdio->cdoTimingController() : nullptr);
  keepKernelTransfer(kStage, kDOStream, nullptr, status);
  keepPool<tOutputHWTSPLeafPool>(kStage, kOutputSinglePointName, 1, status,
                                 cdio != nullptr ? cdio->doSinglePointController() : nullptr);

  // A family's own rule for the number of records goes first. Without one, two PFI ports give 3
  // records, one for port 0 and two for the PFI lines, and any other number gives 0, which skips
  // the power-up primitive entirely.
  const uint32_t pfiPorts = product->dioPorts != nullptr ? product->dioPorts->pfiPortCount : 0;
  const uint32_t powerupRecords =
      _family.powerupRecords != nullptr ? _family.powerupRecords(pfiPorts) : pfiPorts == 2 ? 3 : 0;
  if (powerupRecords != 0 && !failed(status)) {
    tCalSubsystem* calibration = _device->calibrationSubsystem();
    auto* powerup = moduleNew<nVQTESSP100::tOnyxProgPowerupPrimitive>(
        calibration != nullptr ? calibration->facade() : nullptr, product);
    if (powerup == nullptr) {
      setStatus(status, kErrOutOfMemory, _family.source, __LINE__);
      return;
    }
    // The row's index is the number of records the ports take.
    _parts.keep(tPart{kStage, nullptr, powerupRecords, "power-up primitive", nullptr, powerup,
                      &deletePartObject<nVQTESSP100::tOnyxProgPowerupPrimitive, tPart>},
                status);
    keepPool<nVQKAZ000::tProgPowerupResource>(kStage, nVQKAZ000::kProgPowerupPrimName, 0, status, powerup);
    // A failure here leaves the primitive and its pool in the part list,
    // which destroys the pool before the primitive it points at.
    if (!failed(status))
      applyStoredPowerupStates(*powerup, powerupRecords, portAt(ports, 0), portAt(ports, 1), _family.source, status);
  }

  keepWindow(kStage, kSubsystemWithStreamCircuitMappedIO, kDIStream, _family.diCircuit, 0, status);
  keepWindow(kStage, kDOWindowName, 0, _family.doBlock, 0, status);
  keepWindow(kStage, kSubsystemWithStreamCircuitMappedIO, kDOStream, _family.doCircuit, 0, status);
}

void tBridgeBoardDriver::createEEPROMStage(tStatus2& status) {
  if (failed(status)) return;
  tCalSubsystem* calibration = _device->calibrationSubsystem();
  // Without a calibration subsystem the EEPROM pool is still made, over null, so both names of
  // this stage are filed whenever the stage runs.
  keepPool<tEEPROMLeafPool>(tStage::eeprom, kEEPROMName, 0, status,
                            calibration != nullptr ? calibration->facade() : nullptr);
  // The bridge boards' calibration storage has no PWM of its own: the pool
  // is there, empty, so a task that asks for one hears so.
  keepPool<tCalPWMLeafPool>(tStage::eeprom, kCalibrationPWMName, 0, status, nullptr);
}

// Collects the primitives the routables have to inform, builds the routables over the bus, and
// links the watchdog to the triggers guard. Sources that are missing stay null.
void tBridgeBoardDriver::createRoutablesStage(tStatus2& status) {
  if (failed(status)) return;
  const tProductCapsRecord* product = productRecord();
  const tBridgeAIParts ai = _family.aiParts(*_device);
  nVQTESSP100::tMultiAO_DACPrimitive* ao = _device->aoReference();
  nVQTESSP100::tQTM3DIOSubsystem* dio = _device->localDIOSubsystem();
  // Gated by the caps record, unlike in createDigitalStage: without cdioCaps neither digital
  // timing controller becomes a source, even if the device has the subsystem.
  nVQTESSP100::tQTM3CDIOSubsystem* cdio = product->cdioCaps != nullptr ? _device->localCDIOSubsystem() : nullptr;
  tBridgeRoutableSources sources;
  sources.device = identifier();
  sources.aiRoute = ai.timingController;
  sources.aoTiming = product->aoCaps != nullptr && ao != nullptr ? ao->getTimingController() : nullptr;
  sources.watchdog = dio != nullptr ? dio->getWatchdog() : nullptr;
  sources.diRoute = cdio != nullptr ? cdio->cdiTimingController() : nullptr;
  sources.doTiming = cdio != nullptr ? cdio->cdoTimingController() : nullptr;
  _routables.build(*_bus, sources, status);
  // The routables are complete at this point. The rest concerns the watchdog alone, so a board
  // without a DIO subsystem ends here without an error.
  if (failed(status) || dio == nullptr) return;
  // An expiring watchdog marks the triggers routable, so routes over the
  // PFI lines learn of it.
  tWatchdogTargetList targets;
  targets.push_back(_routables.triggerGuard());
  // push_back reports nothing itself; a failed allocation shows in the list's failed() and has to
  // be asked for before the list is used.
  if (targets.failed()) {
    setStatus(status, kErrOutOfMemory, _family.source, __LINE__);
    return;
  }
  dio->setPFIWatchdogExpiryTargets(targets, status);
}

// --- Population and routing ------------------------------------------------------------

iTesselRoutableRegistrar* tBridgeBoardDriver::createRoutableRegistrar(const char* className, tStatus2& status) {
  // Makes the registrar through the class broker from its registered name. The caller owns the
  // result and gives it back through deleteRoutableRegistrar.
  if (failed(status)) return nullptr;
  int32_t code = 0;
  tClass* record = tClass::forName(className, code);
  tObject* object = record != nullptr ? record->newInstance(code) : nullptr;
  if (object == nullptr) {
    // A negative code from the broker is passed on as it is. A null object without one, including
    // a name that found no class, is reported as kErrOutOfMemory.
    setStatus(status, code < 0 ? code : kErrOutOfMemory, "tBridgeBoardDriver", __LINE__);
    return nullptr;
  }
  auto* registrar = objectCast<iTesselRoutableRegistrar>(object);
  if (registrar == nullptr) {
    // The object goes back to the class that made it. The code of that deletion is dropped, so
    // that the caller sees kErrWrongClass.
    int32_t dropped = 0;
    record->deleteInstance(object, dropped);
    setStatus(status, kErrWrongClass, "tBridgeBoardDriver", __LINE__);
  }
  return registrar;
}

void tBridgeBoardDriver::deleteRoutableRegistrar(iTesselRoutableRegistrar* registrar, tStatus2& status) {
  // The status is not tested on entry, so the registrar goes even after a failed unregistration.
  // The fresh code used below keeps that earlier failure out of the deletion.
  if (registrar == nullptr) return;
  int32_t lookup = 0;
  const tClass* record = registrar->getClass(lookup);
  if (record == nullptr) {
    // A registrar whose class left the broker still goes.
    delete registrar;
    return;
  }
  int32_t code = 0;
  record->deleteInstance(registrar, code);
  if (code < 0) setStatus(status, code, "tBridgeBoardDriver", __LINE__);
}

void tBridgeBoardDriver::populateResources(tStatus2& status) {
  if (failed(status)) return;
  if (resourcePool() != nullptr) {
    // Set before the parking starts, so that releaseResources also removes what a parking that
    // failed halfway left in the pool.
    _populated = true;
    parkParts(_parts, *resourcePool(), identifier(), status, _family.source);
  }
  if (failed(status)) return;
  // A set line reserver implies a set trigger reserver, because createDigitalStage stores them as
  // a pair. Boards without hardware-timed DIO have neither and skip this.
  if (_lineReserver != nullptr && _device->dioSubsystem() != nullptr) {
    nVQHUQ100::iXQSGCommRoutingPrim* routing = _device->dioSubsystem()->getCommRouting();
    if (routing != nullptr) {
      routing->setLineReserver(_lineReserver, status);
      routing->setTriggerReserver(_pfiReserver, status);
    }
  }
  const tProductCapsRecord* product = productRecord();
  // A product that names no registrar class has no routing to set up, and the population ends here
  // with a good status.
  if (failed(status) || product->routing == nullptr || product->routing->registrarClass == nullptr) return;
  // Stored before the routing is set up, so that releaseResources still finds the registrar to
  // unregister and delete if setupRouting fails.
  _registrar = createRoutableRegistrar(product->routing->registrarClass, status);
  if (_registrar != nullptr) setupRouting(status);
}

void tBridgeBoardDriver::setupRouting(tStatus2& status) {
  tTerminalSetNames names;
  buildTerminalSetNames(*this, names, status);
  // The registrar gets a bare pointer to the names, so the null marks their end. Appending first
  // and asking failed() afterwards covers this push along with the earlier ones.
  names.push_back(nullptr);
  if (!failed(status) && names.failed()) setStatus(status, kErrOutOfMemory, _family.source, __LINE__);
  if (failed(status)) return;
  // Routing needs the device, the registrar and the built routables together. Without the last,
  // the fixed positions read below would have nothing behind them.
  if (!_device || _registrar == nullptr || !_routables.isBuilt()) {
    setStatus(status, kErrNotAllowed, _family.source, __LINE__);
    return;
  }
  iDevice* node = deviceNode();
  if (node == nullptr) {
    setStatus(status, kErrMissingObject, _family.source, __LINE__);
    return;
  }
  iRoutableResource* const* list = _routables.list();
  tRegistrarRoutables routables;
  // The positions are a contract with _routables.build: 0 AI, 1 AO, 2 board services, 3 to 6
  // counters, then DI, DO, the input timer, the PLL and the triggers up to 11. The counters span
  // must therefore stay four long while DI sits at 7.
  routables.aiInput = list[0];
  routables.aoOutput = list[1];
  routables.brdServices = list[2];
  routables.counters = std::span<iRoutableResource* const>(list + 3, kBridgeCounterRoutables);
  routables.diInput = list[7];
  routables.doOutput = list[8];
  routables.inTimer = list[9];
  routables.pll = list[10];
  routables.triggers = list[11];
  tTriggerRouteGuard* guard = _routables.triggerGuard();
  // Registration runs between the begin and end calls. The end call does not depend on the status,
  // so a failed registration does not leave the guard in its setup state.
  guard->beginRoutingSetup();
  _registrar->registerRouting(identifier(), *node, routables, names.begin(), status);
  guard->endRoutingSetup();
  const char* nonRoutable = nullptr;
  // PCIe and PXIe boards each have one terminal, by name, that routes may not use; for other bus
  // kinds nothing is marked.
  switch (productRecord()->busKind()) {
    case kBusKindPCIe: nonRoutable = "InternalTriggerA7"; break;
    case kBusKindPXIe: nonRoutable = "CIBL7"; break;
    default: break;
  }
  if (nonRoutable != nullptr) tPoolOfRoutingPools::makeTerminalNonRoutable(identifier(), nonRoutable, 0, L"", status);
}

// --- Release and shutdown -------------------------------------------------------------------

void tBridgeBoardDriver::releaseResources(tStatus2* status) {
  // With a caller's status an error from one step is carried into the next. With null, the local
  // status is cleared between steps, so each starts fresh.
  tStatus2 own;
  tStatus2& s = status != nullptr ? *status : own;
  // Without the caller's status every step runs and nothing is reported.
  auto step = [&] {
    if (status == nullptr) own.clear();
  };
  if (_populated && resourcePool() != nullptr) {
    // Removes whatever is parked under the board's GUID in one call. The flag is cleared whatever
    // the outcome, so a second release does not try again.
    resourcePool()->removeResource(tGUIDIdentifier(identifier()), s);
    _populated = false;
  }
  step();
  if (_registrar != nullptr) {
    // Unregistering needs the registrar, so deletion comes second. The pointer is cleared even if
    // either call failed, which keeps a later release from using it again.
    _registrar->unregisterRouting(identifier(), s);
    deleteRoutableRegistrar(_registrar, s);
    _registrar = nullptr;
  }
  step();
  if (_device && hasDIOHardwareTiming() && _device->dioSubsystem() != nullptr) {
    nVQHUQ100::iXQSGCommRoutingPrim* routing = _device->dioSubsystem()->getCommRouting();
    if (routing != nullptr) {
      // Both detach calls get a fresh status, so an earlier failure in s does not keep them from
      // being asked; the outcome is merged afterwards. The reservers are parts that shutdownDevice
      // deletes, so the routing primitive must have let go of them by then.
      tStatus2 detach;
      routing->setLineReserver(nullptr, detach);
      routing->setTriggerReserver(nullptr, detach);
      mergeStatus(s, detach);
    }
  }
  step();
}

void tBridgeBoardDriver::shutdownDevice(tStatus2* status) {
  tStatus2 own;
  tStatus2& s = status != nullptr ? *status : own;
  // Nothing may stay parked or registered over what goes now.
  if (_populated || _registrar != nullptr) releaseResources(nullptr);
  // Interrupts first: no interrupt may reach what the later steps delete.
  if (_device) {
    tLintelInterruptProxy* proxy = _device->interruptProxy();
    if (proxy != nullptr) {
      // A separate status lets the disconnect run even when s came in failed. The teardown goes on
      // whatever the result.
      tStatus2 disconnect;
      proxy->disconnect(disconnect);
      mergeStatus(s, disconnect);
    } else {
      // A missing proxy is recorded as an error but does not stop the teardown, since the parts
      // and the device still have to go.
      tStatus2 missing;
      setStatus(missing, kErrMissingObject, _family.source, __LINE__);
      mergeStatus(s, missing);
    }
    // The watchdog forgets the triggers routable before it goes.
    if (_device->dioSubsystem() != nullptr && _routables.isBuilt()) {
      // An empty list replaces the one holding the triggers guard. The guard belongs to
      // _routables, so this has to happen before the clear below.
      tWatchdogTargetList none;
      tStatus2 forget;
      _device->dioSubsystem()->setPFIWatchdogExpiryTargets(none, forget);
      mergeStatus(s, forget);
    }
  }
  _routables.clear();
  // From here the stages go in the reverse of the order createHardware built them in, so a part is
  // gone before those of an earlier stage that it may use.
  _parts.releaseStage(tStage::eeprom, s);
  for (tStage stage : {tStage::digital, tStage::filters, tStage::counters, tStage::ao, tStage::ai, tStage::mappedIO})
    _parts.releaseStage(stage, s);
  // Catches whatever the stage releases left in the list.
  _parts.clear();
  _counterCount = 0;
  // The reservers were parts and went with the digital stage, so these pointers must not outlive
  // it.
  _lineReserver = nullptr;
  _pfiReserver = nullptr;
  // The registers are touched last, while the bus still exists, and only if nothing has failed so
  // far, including an error the caller brought in.
  if (_bus != nullptr && !failed(s)) {
    syncStaticOutputs(*_bus, s);
    tBrdServices* services = failed(s) ? nullptr : _bus->getBrdServices(s);
    if (services != nullptr) services->reg64W.writeBit0(1, &s);
  }
  // The bus belongs to the device, so the pointer is dropped before the device is.
  _bus = nullptr;
  _device.reset();
  // The memory goes after the device: its primitives may still touch the
  // status-push slots while they go down.
  _pushPages.release();
}

void tBridgeBoardDriver::syncStaticOutputs(tLintelQTM3Bus& bus, tStatus2& status) {
  if (failed(status)) return;
  // The blocks are counted before any is fetched, so a bus that lacks one gives kErrNotAllowed and
  // no register is written.
  if (bus.blockCount(tQTM3Block::dO) == 0 || bus.blockCount(tQTM3Block::di) == 0 ||
      bus.blockCount(tQTM3Block::triggers) == 0) {
    setStatus(status, kErrNotAllowed, "tBridgeBoardDriver", __LINE__);
    return;
  }
  tDO* outputs = bus.getDO(status);
  tDI* inputs = bus.getDI(status);
  tTriggers* triggers = bus.getTriggers(status);
  if (failed(status)) return;
  // A line driven high that reads low is turned off.
  const uint32_t present = inputs->reg00R.read(&status);
  if (failed(status)) return;
  // The last written value is combined with what the pins read: a copy of 0b1100 and pins of
  // 0b0110 give 0b0100. A driven line that reads low is cleared, but a line that merely reads high
  // is not turned on. A failed read has returned above, so its value cannot clear anything.
  outputs->reg08.write(outputs->reg08.softCopy() & present, &status, true);
  const uint16_t pfi = triggers->regE0R.read(&status);
  if (failed(status)) return;
  const uint16_t old = triggers->regA4.softCopy();
  const uint16_t settled = static_cast<uint16_t>(old & pfi);
  // The last argument says whether the value changed. An old value of 0x0031 with pins of 0x0030
  // settles at 0x0030, so it is true; when each driven line reads high, it is false.
  triggers->regA4.write(settled, &status, settled != old);
}

// Rebuilds nothing: the family's self test runs on the device that is already there, and this
// method leaves the parts, routables and registrations alone. Without a device it gives
// kErrNotAllowed.
void tBridgeBoardDriver::reinitializeDevice(tStatus2& status) {
  if (failed(status)) return;
  if (!_device) {
    setStatus(status, kErrNotAllowed, _family.source, __LINE__);
    return;
  }
  _family.selfTest(*_device, status);
}

}  // namespace nVQTESSL100
