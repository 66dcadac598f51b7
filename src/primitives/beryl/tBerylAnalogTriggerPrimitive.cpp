/*
 * Programs which signal feeds the board's analog trigger and waits until the board has taken the
 * selection. The constructor checks its parts before it lets the base finish; programSelection
 * then writes the code, and afterSettling polls for completion.
 */
#include "primitives/beryl/tBerylAnalogTriggerPrimitive.h"

#include "hob/time.h"
#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

namespace nVQTESSP100 {

tBerylAnalogTriggerPrimitive::tBerylAnalogTriggerPrimitive(tAnalogTriggerSourceAdaptor* adaptor1,
                                                           tAnalogTriggerSourceAdaptor* adaptor0,
                                                           const tProductCapsRecord* product,
                                                           tLintelBerylQTM3Bus* bus, tStatus2& status)
    : tBoardAnalogTriggerPrimitive(adaptor1, adaptor0, bus != nullptr ? bus->qtm3().getTriggers(status) : nullptr),
      _product(product),
      _board(bus != nullptr ? bus->boardMap() : nullptr) {
  if (failed(status)) return;
  // Because _board is already initialized and the class is final, this virtual call runs the
  // override here and tests the board map along with the base's parts. The later steps dereference
  // _board without a check and rely on this.
  if (!usable() || recordOf(product) == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  finishConstruction(recordOf(product), status);
}

void tBerylAnalogTriggerPrimitive::programSelection(tStatus2& status) {
  if (failed(status)) return;
  uint32_t code = 0;
  switch (_words[kWordSource]) {
    case 1:
      // The reach check comes before the code is formed, as the field has four bits: channel 7
      // gives code 7, while channel 8 would select source 2.
      if (!analogTriggerChannelInReach(_words[kWordChannel], kChannelReach, _product, status, kSource, __LINE__)) return;
      code = _words[kWordChannel];
      break;
    case 2: code = kSource2Code; break;
    default: setStatus(status, kErrIndexOutOfRange, kSource, __LINE__); return;
  }
  tBerylSyeoRegMap& syeo = _board->berylSyeoRegMap;
  syeo.reg0C.setBits0to3(code, &status);
  syeo.reg0C.flush(&status, false);
}

void tBerylAnalogTriggerPrimitive::afterSettling(tStatus2& status) {
  if (failed(status)) return;
  // Running out of time is reported as kErrHardwareTimeout, the code handed to the timer here.
  tHardwarePollingTimer wait(kSelectionLimitSeconds, kTimerSeconds, &status, kErrHardwareTimeout);
  tBerylSyeoRegMap& syeo = _board->berylSyeoRegMap;
  // A failed status reads all ones: the loop then ends on the status.
  wait.waitUntil([&] { return syeo.reg0CR.readBit8(&status) == 0; });
}

}  // namespace nVQTESSP100
