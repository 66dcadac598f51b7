/*
 * Brings an Onyx board up by running a fixed table of steps and takes it down in the destructor.
 * The steps share the members they fill, above all _bus, which the later ones dereference.
 */
#include "primitives/onyx/tLintelOnyxDevice.h"

#include "primitives/onyx/tOnyxAnalogTriggerPrimitive.h"
#include "primitives/onyx/tOnyxCalSubsystem.h"
#include "support/status.h"
#include "support/statusCodes.h"

// The order follows the dependencies: the descriptor is pushed before the bus is built from it,
// and the bus comes before the steps that use it.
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

// Explicit calls let the bus go last. Plain member destruction would delete _ai and _bus before
// the base class's members, which include parts built on that bus.
tLintelOnyxDevice::~tLintelOnyxDevice() {
  destroyOutputs();
  destroyMember(_ai, "AI subsystem");
  destroyPLLCalibrationAndInterrupts();
  destroyMember(_bus, "board bus");
}

void tLintelOnyxDevice::initializeHardware(tStatus2& status) { runSteps(*this, kSteps, status); }

bool tLintelOnyxDevice::stepCalibration(tStatus2& status) {
  // Missing calibration data counts as success, so the bring-up goes on without a calibration
  // subsystem.
  if (!hasCalibrationData()) return true;
  tCalBoardServices board;
  if (!readCalBoardServices(*_bus, board, status)) return false;
  return holdCalibration(
      new tOnyxCalSubsystem(productRecord(), deviceContext()->calibration, board, simulatedFlag(), status), status);
}

bool tLintelOnyxDevice::stepAnalogTrigger(tStatus2& status) {
  if (!hasAnalogTriggerRecord()) return true;
  // The adaptors come first because the trigger is given raw pointers to them.
  if (!buildSourceAdaptors(*_bus, status)) return false;
  return holdAnalogTrigger(new nVQTESSP100::tOnyxAnalogTriggerPrimitive(
                               _sourceAdaptor1.get(), _sourceAdaptor0.get(), productRecord()->aiCaps->analogTrigger,
                               _bus.get(), status),
                           status);
}
