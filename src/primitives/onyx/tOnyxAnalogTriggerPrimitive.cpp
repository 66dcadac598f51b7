/*
 * Selects the analog trigger source in trigger register 0xA0 and parks it when the trigger is
 * idle. programSelection and quiet both change bits 8..9 in the register object and then flush it.
 * disarm and the destructor go through quiet before they set state 1.
 */
#include "primitives/onyx/tOnyxAnalogTriggerPrimitive.h"

#include "primitives/translators/analogTriggerEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

tOnyxAnalogTriggerPrimitive::tOnyxAnalogTriggerPrimitive(tAnalogTriggerSourceAdaptor* adaptor1,
                                                         tAnalogTriggerSourceAdaptor* adaptor0,
                                                         const tAnalogTriggerCaps* record, tLintelQTM3Bus* bus,
                                                         tStatus2& status)
    : tBoardAnalogTriggerPrimitive(adaptor1, adaptor0, bus != nullptr ? bus->getTriggers(status) : nullptr) {
  if (failed(status)) return;
  // A null bus yields a null trigger map without an error, so it is caught here.
  if (!usable() || record == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  finishConstruction(record, status);
}

tOnyxAnalogTriggerPrimitive::~tOnyxAnalogTriggerPrimitive() {
  if (_state.isState2() && usable()) {
    // A destructor has no caller to report to, so errors from the quiet steps end in this local
    // status.
    tStatus2 own;
    quiet(own);
    _state.setState1();
  }
}

void tOnyxAnalogTriggerPrimitive::quiet(tStatus2& status) {
  _triggers->regA0.setBits8to9(kQuietSource, &status);
  _triggers->regA0.flush(&status, false);
  _triggers->readBack(&status);
  zeroAdaptors(status);
}

void tOnyxAnalogTriggerPrimitive::disarm(tStatus2& status) {
  if (failed(status) || refuses(status, __LINE__)) return;
  quiet(status);
  _state.setState1();
}

void tOnyxAnalogTriggerPrimitive::programSelection(tStatus2& status) {
  if (failed(status)) return;
  const auto code = static_cast<uint32_t>(translateAnalogTriggerFieldB(_words[kWordSource], tStatusRef::of(status)));
  _triggers->regA0.setBits8to9(code, &status);
  // The flush is not forced: choosing the source already held causes no write.
  _triggers->regA0.flush(&status, false);
}

}  // namespace nVQTESSP100
