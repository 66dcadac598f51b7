#include "primitives/onyx/tLintelOnyxDevice.h"

#include "primitives/onyx/tOnyxAnalogTriggerPrimitive.h"
#include "support/status.h"
#include "support/statusCodes.h"

const tLintelBridgeDevice::tStep<tLintelOnyxDevice> tLintelOnyxDevice::kSteps[] = {
    {"instance descriptor", &tLintelOnyxDevice::stepDescriptor},
    {"board bus", &tLintelOnyxDevice::stepBoardBus},
    {"transfer sizes", &tLintelOnyxDevice::stepTransferSizes},
    {"interrupts", &tLintelOnyxDevice::stepInterrupts},
    {"calibration", &tLintelOnyxDevice::stepCalibration},
    {"PLL", &tLintelOnyxDevice::stepPLL},
    {"AI subsystem", &tLintelOnyxDevice::stepAISubsystem},
    {"AO", &tLintelOnyxDevice::stepAO},
    {"digital I/O", &tLintelOnyxDevice::stepDigitalIO},
    {"analog trigger", &tLintelOnyxDevice::stepAnalogTrigger},
    {"board services 0x38", &tLintelOnyxDevice::stepBoardServicesReady},
};

tLintelOnyxDevice::~tLintelOnyxDevice() {
  destroyAnalogTrigger();
  destroyDigitalIO();
  destroyAO();
  if (_ai) {
    note("AI subsystem");
    _ai.reset();
  }
  destroyPLL();
  destroyCalibration();
  {
    tStatus2 dropped;
    tearDownInterrupts(dropped);
  }
  if (_bus) {
    note("board bus");
    _bus.reset();
  }
}

void tLintelOnyxDevice::initializeHardware(tStatus2& status) { runSteps(*this, kSteps, status); }

bool tLintelOnyxDevice::stepBoardBus(tStatus2& status) {
  tModulePtr<tLintelQTM3Bus> bus(
      new tLintelQTM3Bus(simulatedFlag(), deviceContext()->platformDevice, descriptorList(), deviceGuid(), status));
  if (!bus) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return false;
  _bus = static_cast<tModulePtr<tLintelQTM3Bus>&&>(bus);
  return true;
}

bool tLintelOnyxDevice::stepInterrupts(tStatus2& status) {
  const uint32_t counters = _descriptors[0]->blocks[static_cast<uint32_t>(tQTM3Block::counters)].count;
  return setUpInterrupts(*_bus, counters, status);
}

bool tLintelOnyxDevice::stepCalibration(tStatus2& status) {
  if (!hasCalibrationData()) return true;
  tCalBoardServices board;
  board.portHelper = _bus->configPortHelper();
  board.brdServices = _bus->getBrdServices(status);
  if (failed(status)) return false;
  return holdCalibration(
      new tOnyxCalSubsystem(productRecord(), deviceContext()->calibration, board, simulatedFlag(), status), status);
}

bool tLintelOnyxDevice::stepAISubsystem(tStatus2& status) {
  if (productRecord()->aiCaps == nullptr) return true;
  tModulePtr<nVQTESSP100::tQTM3AISubsystem> ai(new nVQTESSP100::tQTM3AISubsystem(
      productRecord(), _bus.get(), _transferSizeA, _transferSizeB, _aiDispatcher.get(), _pll, status));
  if (!ai) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return false;
  _ai = static_cast<tModulePtr<nVQTESSP100::tQTM3AISubsystem>&&>(ai);
  return true;
}

bool tLintelOnyxDevice::stepAnalogTrigger(tStatus2& status) {
  if (!hasAnalogTriggerRecord()) return true;
  if (!buildSourceAdaptors(*_bus, status)) return false;
  return holdAnalogTrigger(new nVQTESSP100::tOnyxAnalogTriggerPrimitive(
                               _sourceAdaptor1, _sourceAdaptor0, productRecord()->aiCaps->analogTrigger, _bus.get(),
                               status),
                           status);
}
