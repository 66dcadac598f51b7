/*
 * Supplies the four Jasper parts of the Quartz bring-up: bus, calibration, AI subsystem and analog
 * trigger. The bus has to be made first, since the other three take the Jasper map from it through
 * jasperBus(). Each step reports through its bool and the shared status.
 */
#include "primitives/jasper/tLintelJasperDevice.h"

#include "primitives/jasper/tJasperAISubsystem.h"
#include "primitives/jasper/tJasperAnalogTriggerPrimitive.h"
#include "primitives/jasper/tJasperCalSubsystem.h"
#include "support/status.h"
#include "support/statusCodes.h"

// The members the Quartz destructor does not know of go first; the rest is
// the Quartz order.
tLintelJasperDevice::~tLintelJasperDevice() = default;

bool tLintelJasperDevice::makeBoardBus(tStatus2& status) {
  // A bus whose Jasper map could not be built is deleted whole.
  tModulePtr<tLintelJasperQTM3Bus> bus = tLintelJasperQTM3Bus::create(
      simulatedFlag(), deviceContext()->platformDevice, descriptorList(), deviceGuid(), status);
  if (failed(status)) return false;
  // jasperBus() casts _bus statically; that holds because this step stores a tLintelJasperQTM3Bus
  // and nothing else.
  _bus.reset(bus.release());
  return true;
}

bool tLintelJasperDevice::makeCalibration(tStatus2& status) {
  tCalBoardServices board;
  if (!readCalBoardServices(_bus->qtm3(), board, status)) return false;
  board.quartz = _bus->quartz();
  // The Jasper map is lent: the bus keeps ownership and must outlive any use of it through board.
  board.jasper = jasperBus()->jasper();
  return holdCalibration(
      new tJasperCalSubsystem(productRecord(), deviceContext()->calibration, board, simulatedFlag(), status), status);
}

bool tLintelJasperDevice::makeAISubsystem(tStatus2& status) {
  // The dispatcher, proxy and PLL pointers are read at this moment, so the steps that fill those
  // members must have run already.
  return holdNew(_ai,
                 new nVQTESSP100::tJasperAISubsystem(productRecord(), jasperBus(), _transferSizeA, _transferSizeB,
                                                     _aiDispatcher.get(), _proxy.get(), _pll, simulatedFlag(),
                                                     status),
                 status, kSource, __LINE__);
}

bool tLintelJasperDevice::makeAnalogTrigger(tStatus2& status) {
  return holdAnalogTrigger(new nVQTESSP100::tJasperAnalogTriggerPrimitive(_sourceAdaptor1.get(), _sourceAdaptor0.get(),
                                                                          productRecord(), jasperBus(), status),
                           status);
}
