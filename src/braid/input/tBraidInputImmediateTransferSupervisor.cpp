/*
 * Gives the base supervisor a holder that reserves the remote transfer, then lets initialize
 * supply the facade and identifier that the reservation needs.
 */
#include "braid/input/tBraidInputImmediateTransferSupervisor.h"

namespace nVQTESSL100 {

tBraidInputImmediateTransferSupervisor::tBraidInputImmediateTransferSupervisor() { setHolder(&_holder); }

tBraidInputImmediateTransferSupervisor::~tBraidInputImmediateTransferSupervisor() {
  tStatus2 dropped;
  // A destructor has no caller to report to, so the status is dropped. The base outlives _holder,
  // hence the cleared pointer.
  _holder.destroy(dropped);
  setHolder(nullptr);
}

void tBraidInputImmediateTransferSupervisor::initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade,
                                                        tStatus2& status) {
  if (failed(status)) return;
  tBaseInputImmediateTransferSupervisor::initialize(settings, facade, status);
  _tracker.setEnabled4100(true, status);
  if (failed(status)) return;
  _holder.reserver.setFacade(facade);
  _holder.reserver.setIdentifier(&_settings.getIdentifier());
}

}  // namespace nVQTESSL100
