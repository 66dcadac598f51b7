/*
 * Claims the interrupt when the board's pending bit is set, passing the event on before
 * acknowledging it.
 */
#include "primitives/quartz/tQuartzAIInterruptHandler.h"

#include "support/status.h"

namespace nVQTESSP100 {

bool tQuartzAIInterruptHandler::attached() const {
  if (_board == nullptr) return false;
  iRegisterBusHolder* holder = _board->busHolder();
  // When the map has a holder, the holder alone decides; the map's own bus pointer counts just for
  // a map without one.
  if (holder != nullptr) return holder->holderBus() != nullptr && !holder->holderIsSimulated();
  return _board->bus() != nullptr;
}

bool tQuartzAIInterruptHandler::handle(tStatus2& status) {
  if (failed(status) || !attached()) return false;
  const uint32_t pending = _board->readReg1ABit0(&status);
  if (failed(status) || pending == 0) return false;
  if (_notifier != nullptr) _notifier->fifoSink().onEvent();
  _board->writeReg1A(kAcknowledge, &status);
  return true;
}

}  // namespace nVQTESSP100
