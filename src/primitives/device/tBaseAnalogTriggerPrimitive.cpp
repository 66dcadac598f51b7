#include "primitives/device/tBaseAnalogTriggerPrimitive.h"

#include "primitives/ai/aiFrontEndDescriptor.h"
#include "primitives/translators/analogTriggerEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

tBaseAnalogTriggerPrimitive::tBaseAnalogTriggerPrimitive() {
  _state.setState0();
  _state.setState5();
}

void tBaseAnalogTriggerPrimitive::setWord(uint32_t index, uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  if (index >= kWordCount) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  _words[index] = value;
  _state.setState1();
}

void tBaseAnalogTriggerPrimitive::setWords(const uint32_t (&words)[kWordCount], tStatus2& status) {
  if (failed(status)) return;
  for (uint32_t i = 0; i < kWordCount; ++i) _words[i] = words[i];
  // A trigger whose construction failed stays refused.
  if (!_state.isState5()) _state.setState1();
}

// ---------------------------------------------------------------------------

tBoardAnalogTriggerPrimitive::~tBoardAnalogTriggerPrimitive() {
  // A family with quiet steps of its own runs them in its destructor and
  // leaves state 1; what is left here is the adaptors.
  if (_state.isState2() && usable()) {
    tStatus2 own;
    zeroAdaptors(own);
    _state.setState1();
  }
}

void tBoardAnalogTriggerPrimitive::finishConstruction(const tAnalogTriggerCaps* record, tStatus2& status) {
  if (failed(status)) return;
  _settling.setTimeout(record->settlingMicroseconds, kTimerMicroseconds, &status);
  quiet(status);
  _state.setState1();
}

void tBoardAnalogTriggerPrimitive::zeroAdaptors(tStatus2& status) {
  _adaptor1->setSource(0, status);
  _adaptor0->setSource(0, status);
}

bool analogTriggerChannelInReach(uint32_t channel, uint32_t reach, const tProductCapsRecord* product,
                                 tStatus2& status, const char* source, uint32_t line) {
  uint32_t limit = reach;
  const uint32_t boardChannels =
      nAIFrontEndDescriptor::channelCount(product != nullptr ? product->aiFrontEnd() : nullptr);
  if (boardChannels != 0 && boardChannels < limit) limit = boardChannels;
  if (channel < limit) return true;
  setStatus(status, kErrIndexOutOfRange, source, line);
  return false;
}

bool tBoardAnalogTriggerPrimitive::refuses(tStatus2& status, uint32_t line) {
  // A construction that failed left the trigger in state 5 with whatever it
  // lacked: it programs nothing from then on.
  if (!_state.isState5() && usable()) return false;
  setStatus(status, kErrMissingObject, kSource, line);
  return true;
}

void tBoardAnalogTriggerPrimitive::program(tStatus2& status) {
  if (failed(status) || refuses(status, __LINE__)) return;
  // The two values are 16-bit registers: a wider word would arrive cut to
  // a level nobody asked for.
  if (_words[kWordValueA] > 0xFFFF || _words[kWordValueB] > 0xFFFF) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
  }

  programSelection(status);

  tStatus2* s = &status;
  if (!failed(status)) {
    const uint32_t code = translateAnalogTriggerFieldA(_words[kWordMode], tStatusRef::of(status));
    _triggers->regA0.setBits0to2(code, s);
    _triggers->regA0.flush(s, false);
    _triggers->readBack(s);
  }
  _adaptor1->setSource(static_cast<uint16_t>(_words[kWordValueA]), status);
  _adaptor0->setSource(static_cast<uint16_t>(_words[kWordValueB]), status);

  // The full settling time, whatever changed.
  _settling.start(s);
  _settling.waitSleeping(s);
  _settling.reset();

  afterSettling(status);

  _state.setState2();
  if (failed(status)) {
    tStatus2 own;
    quiet(own);
    _state.setState1();
  }
}

void tBoardAnalogTriggerPrimitive::arm(tStatus2& status) {
  if (failed(status)) return;
  const uint32_t mode = _words[kWordMode];
  if (mode != 3 && mode != 4) return;
  if (refuses(status, __LINE__)) return;
  // The pulse bit drops from the soft copy after every write, so setting it
  // makes the register dirty each time.
  _triggers->regA0.setBit5(1, &status);
  _triggers->regA0.flush(&status, false);
  _triggers->readBack(&status);
}

void tBoardAnalogTriggerPrimitive::disarm(tStatus2& status) {
  if (failed(status) || refuses(status, __LINE__)) return;
  zeroAdaptors(status);
  _state.setState1();
}

void tBoardAnalogTriggerPrimitive::cancel(tStatus2& status) {
  if (failed(status) || !_state.isState2()) return;
  if (usable()) {
    tStatus2 own;
    quiet(own);
  }
  _state.setState1();
}

}  // namespace nVQTESSP100
