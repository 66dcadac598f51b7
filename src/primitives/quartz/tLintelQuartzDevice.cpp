/*
 * Brings a bridge board up through an ordered table of steps and takes it down in dependency
 * order. The first steps make the board bus, and the later ones draw the bus, its register map or
 * its QTM3 part from it. The steps that differ within the family check their conditions and then
 * call a virtual make method, so a derived device replaces the object and keeps the checks.
 * Results are kept in members that later steps read, which makes the table order part of the
 * contract.
 */
#include "primitives/quartz/tLintelQuartzDevice.h"

#include "primitives/quartz/quartzSelfTests.h"
#include "primitives/quartz/tQuartzAnalogTriggerPrimitive.h"
#include "primitives/quartz/tQuartzCalSubsystem.h"
#include "qtm3runtime/pllFactory.h"
#include "support/status.h"
#include "support/statusCodes.h"

using nVQQTM3R100::tPLLPrimitiveFactory;

// The order carries dependencies: the board bus takes the descriptor list, AI needs the PLL and
// the transfer sizes, and the post-flush strategy needs both the PLL and the AI FIFO. Moving a
// step above one it depends on would hand it a null or unset member.
const tLintelBridgeDevice::tStep<tLintelQuartzDevice> tLintelQuartzDevice::kSteps[] = {
    {"instance descriptor", &tLintelQuartzDevice::stepDescriptor},
    {"board bus", &tLintelQuartzDevice::stepBoardBus},
    {"transfer sizes", &tLintelQuartzDevice::stepTransferSizes},
    {"interrupts", &tLintelQuartzDevice::stepInterrupts},
    {"calibration", &tLintelQuartzDevice::stepCalibration},
    {"PLL", &tLintelQuartzDevice::stepPLL},
    {"AI subsystem", &tLintelQuartzDevice::stepAISubsystem},
    {"post-flush strategy", &tLintelQuartzDevice::stepPostFlushStrategy},
    {"AO", &tLintelQuartzDevice::stepAO},
    {"digital I/O", &tLintelQuartzDevice::stepDigitalIO},
    {"analog trigger", &tLintelQuartzDevice::stepAnalogTrigger},
    {"board services 0x38", &tLintelQuartzDevice::stepBoardServicesReady},
};

// No hardware step is started in this body: the make methods are virtual, and a derived override
// cannot be reached until the derived object exists.
tLintelQuartzDevice::tLintelQuartzDevice(uint32_t nodeId, const tGUID& deviceGuid, tTesselDeviceContext* context,
                                         tStatus2& status)
    : tLintelBridgeDevice(nodeId, deviceGuid, context, status) {}

// Teardown is explicit because this class's own members would otherwise go before those of the
// base, leaving the PLL and the interrupt path to outlive the bus they work on. The strategy is
// detached before it is deleted, since the PLL was given a plain pointer to it, and it goes before
// the AI subsystem whose FIFO it points to. The bus goes last.
tLintelQuartzDevice::~tLintelQuartzDevice() {
  destroyOutputs();
  clearPostFlushStrategy();
  destroyMember(_postFlush, "post-flush strategy");
  // Its destructor also takes its handler off the interrupt proxy.
  destroyMember(_ai, "AI subsystem");
  destroyPLLCalibrationAndInterrupts();
  destroyMember(_bus, "board bus");
}

void tLintelQuartzDevice::initializeHardware(tStatus2& status) { runSteps(*this, kSteps, status); }

bool tLintelQuartzDevice::stepDescriptor(tStatus2& status) { return pushDescriptor(kQTM3InstanceDescriptor, status); }

bool tLintelQuartzDevice::stepBoardBus(tStatus2& status) { return makeBoardBus(status); }

bool tLintelQuartzDevice::makeBoardBus(tStatus2& status) {
  _bus = tLintelQuartzQTM3Bus::create(simulatedFlag(), deviceContext()->platformDevice, descriptorList(),
                                      deviceGuid(), status);
  return !failed(status);
}

bool tLintelQuartzDevice::stepTransferSizes(tStatus2& status) { return readTransferSizes(_bus->qtm3(), status); }

bool tLintelQuartzDevice::stepInterrupts(tStatus2& status) {
  return setUpInterrupts(_bus->qtm3(), nLintelDevice::kMaxCounters, status);
}

bool tLintelQuartzDevice::stepCalibration(tStatus2& status) {
  // A product without calibration data is not an error: the step succeeds and bring-up goes on
  // without calibration storage.
  if (!hasCalibrationData()) return true;
  return makeCalibration(status);
}

bool tLintelQuartzDevice::makeCalibration(tStatus2& status) {
  tCalBoardServices board;
  if (!readCalBoardServices(_bus->qtm3(), board, status)) return false;
  // The map pointer is added after the services have been read from the bridge; it is borrowed
  // from the board bus, which therefore has to outlive the calibration subsystem.
  board.quartz = _bus->quartz();
  return holdCalibration(
      new tQuartzCalSubsystem(productRecord(), deviceContext()->calibration, board, simulatedFlag(), status), status);
}

bool tLintelQuartzDevice::stepPLL(tStatus2& status) { return createPLL(_bus->qtm3(), status); }

bool tLintelQuartzDevice::stepAISubsystem(tStatus2& status) {
  // Unlike calibration and the analog trigger, AI is not skipped when the record lacks it: a
  // missing aiCaps fails the step, as does a missing PLL. Checking here, before the virtual call,
  // covers derived devices too.
  if (productRecord()->aiCaps == nullptr || _pll == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return false;
  }
  return makeAISubsystem(status);
}

bool tLintelQuartzDevice::makeAISubsystem(tStatus2& status) {
  return holdNew(_ai,
                 new nVQTESSP100::tQuartzAISubsystem(productRecord(), _bus.get(), _transferSizeA, _transferSizeB,
                                                     _aiDispatcher.get(), _proxy.get(), _pll, simulatedFlag(),
                                                     status),
                 status, kSource, __LINE__);
}

bool tLintelQuartzDevice::stepPostFlushStrategy(tStatus2& status) {
  nVQTESSP100::iInputFIFOPrimitive* fifo = aiFIFO();
  // The strategy is held by this device first and then lent to the PLL, so a failure in between
  // leaves it with an owner.
  if (!holdNew(_postFlush, new nVQTESSP100::tQuartzPLLPostFlushStrategy(simulatedFlag(), _bus->quartz(), fifo),
               status, kSource, __LINE__))
    return false;
  tPLLPrimitiveFactory::setPostFlushStrategy(_pll, _postFlush.get(), status);
  return !failed(status);
}

bool tLintelQuartzDevice::stepAO(tStatus2& status) { return buildAO(_bus->qtm3(), status); }

bool tLintelQuartzDevice::stepDigitalIO(tStatus2& status) { return buildDigitalIO(_bus->qtm3(), status); }

bool tLintelQuartzDevice::stepAnalogTrigger(tStatus2& status) {
  if (!hasAnalogTriggerRecord()) return true;
  // The adaptors must exist before the trigger is made, because makeAnalogTrigger passes both to
  // its constructor, adaptor 1 ahead of adaptor 0.
  if (!buildSourceAdaptors(_bus->qtm3(), status)) return false;
  return makeAnalogTrigger(status);
}

bool tLintelQuartzDevice::makeAnalogTrigger(tStatus2& status) {
  return holdAnalogTrigger(new nVQTESSP100::tQuartzAnalogTriggerPrimitive(_sourceAdaptor1.get(), _sourceAdaptor0.get(),
                                                                          productRecord(), _bus.get(), status),
                           status);
}

bool tLintelQuartzDevice::stepBoardServicesReady(tStatus2& status) {
  return writeBoardServicesReady(_bus->qtm3(), status);
}

void tLintelQuartzDevice::selfTestBoardRegister(tStatus2& status) {
  nBoardSelfTests::selfTestBoardRegister(_bus.get(), status);
}
