/*
 * Brings the device up as an ordered table of steps and takes it down again in its destructor. The
 * bus step comes early because later steps draw on the bus for their registers; it also settles
 * the post-load flag, which decides whether bring-up goes on past calibration. Two hooks add the
 * board endpoint's own set-up and stop around the life of the top interrupt dispatcher.
 */
#include "primitives/beryl/tLintelBerylDevice.h"

#include "primitives/beryl/berylSelfTests.h"
#include "primitives/beryl/tBerylAnalogTriggerPrimitive.h"
#include "primitives/beryl/tBerylCalSubsystem.h"
#include "support/status.h"
#include "support/statusCodes.h"

// The order carries the dependencies: the descriptor precedes the bus that receives the descriptor
// list, the interrupts and the PLL precede the AI subsystem that is handed both, and the post-load
// check sits after calibration so that storage stays available on a board that is not ready.
const tLintelBridgeDevice::tStep<tLintelBerylDevice> tLintelBerylDevice::kSteps[] = {
    {"instance descriptor", &tLintelBerylDevice::stepDescriptor},
    {"board bus", &tLintelBerylDevice::stepBoardBus},
    {"calibration", &tLintelBerylDevice::stepCalibration},
    {"post-load flag", &tLintelBerylDevice::stepPostLoad},
    {"transfer sizes", &tLintelBerylDevice::stepTransferSizes},
    {"interrupts", &tLintelBerylDevice::stepInterrupts},
    {"PLL", &tLintelBerylDevice::stepPLL},
    {"AI subsystem", &tLintelBerylDevice::stepAISubsystem},
    {"AO", &tLintelBerylDevice::stepAO},
    {"digital I/O", &tLintelBerylDevice::stepDigitalIO},
    {"analog trigger", &tLintelBerylDevice::stepAnalogTrigger},
    {"board services 0x38", &tLintelBerylDevice::stepBoardServicesReady},
};

// Users go before what they use: the AI subsystem holds pointers to the dispatcher, the PLL and
// the bus, so it is destroyed ahead of them, and the bus goes last.
tLintelBerylDevice::~tLintelBerylDevice() {
  destroyOutputs();
  clearPostFlushStrategy();
  destroyMember(_ai, "AI subsystem");
  destroyPLLCalibrationAndInterrupts();
  destroyMember(_bus, "board bus");
}

void tLintelBerylDevice::initializeHardware(tStatus2& status) { runSteps(*this, kSteps, status); }

bool tLintelBerylDevice::stepBoardBus(tStatus2& status) {
  // The flag is passed by reference, so its value can change during this call; stepPostLoad reads
  // the outcome.
  _bus = tLintelBerylQTM3Bus::create(simulatedFlag(), deviceContext()->platformDevice, descriptorList(),
                                     deviceGuid(), _postLoadFlag, status);
  return !failed(status);
}

bool tLintelBerylDevice::stepCalibration(tStatus2& status) {
  // No calibration data is a valid configuration, so the step succeeds and bring-up continues
  // without the subsystem.
  if (!hasCalibrationData()) return true;
  tCalBoardServices board;
  if (!readCalBoardServices(_bus->qtm3(), board, status)) return false;
  // This pointer is null when the bus has no board members; the calibration subsystem then leaves
  // out the sensor.
  board.berylTemperature = _bus->boardMap();
  return holdCalibration(
      new tBerylCalSubsystem(productRecord(), deviceContext()->calibration, board, simulatedFlag(), status), status);
}

// A board that did not come up in time is left with its bus and
// calibration storage; that is no error.
bool tLintelBerylDevice::stepPostLoad(tStatus2&) { return _postLoadFlag == 0; }

bool tLintelBerylDevice::stepTransferSizes(tStatus2& status) {
  if (!readTransferSizes(_bus->qtm3(), status)) return false;
  // Set after the sizes are read, so 256 stands whatever the read stored.
  _transferSizeB = kTransferSizeB;
  return true;
}

bool tLintelBerylDevice::stepAISubsystem(tStatus2& status) {
  // Both are needed before construction: the AI capabilities of the product, and the PLL from the
  // earlier step.
  if (productRecord()->aiCaps == nullptr || _pll == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return false;
  }
  // The samples come through the composite view.
  return holdNew(_ai,
                 new nVQTESSP100::tBerylAISubsystem(productRecord(), _bus.get(), _bus->compositeView(),
                                                    _aiDispatcher.get(), _proxy.get(), _pll, simulatedFlag(), status),
                 status, kSource, __LINE__);
}

bool tLintelBerylDevice::stepAnalogTrigger(tStatus2& status) {
  if (!hasAnalogTriggerRecord()) return true;
  // The adaptors must exist first, as the trigger is built on the pointers to them.
  if (!buildSourceAdaptors(_bus->qtm3(), status)) return false;
  return holdAnalogTrigger(new nVQTESSP100::tBerylAnalogTriggerPrimitive(_sourceAdaptor1.get(), _sourceAdaptor0.get(),
                                                                         productRecord(), _bus.get(), status),
                           status);
}

void tLintelBerylDevice::afterTopDispatcherMade(tStatus2& status) {
  tQtmEndpointRegMap* endpoint = _bus->boardEndpoint();
  // Both the register map and its view are needed, the map for the writes and the view for the
  // read-back, so a missing one is reported before anything is written.
  if (endpoint == nullptr || _bus->endpointView() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  endpoint->reg2208.writeBits0to7(0x18, &status, false);
  endpoint->reg2204.setBit0(1, &status);
  if (!failed(status)) endpoint->reg2204.writeBit0(1, &status, true);
  // On PCI Express a read does not overtake earlier posted writes, so once it returns the endpoint
  // has received them.
  _bus->endpointView()->readBack(&status);
}

void tLintelBerylDevice::beforeTopDispatcherLeaves(tStatus2& status) {
  // Teardown may follow a bring-up that stopped early, so a missing bus or endpoint is passed over
  // silently here, whereas the set-up hook reports it.
  if (failed(status) || !_bus || _bus->boardEndpoint() == nullptr) return;
  _bus->boardEndpoint()->reg2204.writeBit1(1, &status, true);
  if (_bus->endpointView() != nullptr) _bus->endpointView()->readBack(&status);
  note("board endpoint stop");
}

void tLintelBerylDevice::selfTestBoardScratchRegister(tStatus2& status) {
  nBoardSelfTests::selfTestBoardScratchRegister(_bus.get(), _postLoadFlag, status);
}
