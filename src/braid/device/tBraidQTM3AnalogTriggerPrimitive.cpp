/*
 * Drives the analog trigger on the device by remote calls. program turns the trigger words into
 * source and mode codes and sends them, arm starts the trigger with a re-arm flag, and disarm,
 * cancel and the destructor send the disable request. State 2 records that the device may hold a
 * programmed trigger, state 1 that it was told to drop it; cancel and the destructor act only in
 * state 2. The calls go through one reserver, which lives as long as the object.
 */
#include "braid/device/tBraidQTM3AnalogTriggerPrimitive.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/device/tBraidCalPWMPrimitive.h"
#include "primitives/quartz/tQuartzAnalogTriggerPrimitive.h"
#include "primitives/translators/analogTriggerEnumTranslators.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

const tProductCapsRecord* productOf(const tTesselDeviceContext* context) {
  return context != nullptr ? context->product : nullptr;
}

// The chain of capability records may end early; program then sends a settling time of 0.
uint32_t settlingOf(const tProductCapsRecord* product) {
  if (product == nullptr || product->aiCaps == nullptr || product->aiCaps->analogTrigger == nullptr) return 0;
  return product->aiCaps->analogTrigger->settlingMicroseconds;
}

}  // namespace

tBraidQTM3AnalogTriggerPrimitive::tBraidQTM3AnalogTriggerPrimitive(iMessageDispatcher* transport, iBTIDPool* pool,
                                                                   const tTesselDeviceContext* context,
                                                                   tStatus2& status)
    : _transport(transport), _context(context) {
  if (failed(status)) return;
  _reserver = makeAttachedReserver(pool, kSource, status);
  if (failed(status)) return;
  // A real board may still hold a trigger from before this object existed, so it is disabled
  // first.
  if (_context == nullptr || _context->simulated == 0) disable(status);
  _state.setState1();
}

tBraidQTM3AnalogTriggerPrimitive::~tBraidQTM3AnalogTriggerPrimitive() {
  // The disable request needs the reserver, so it comes before the reserver is destroyed.
  if (_state.isState2()) {
    tStatus2 dropped;  // nobody is left to hear whether the device agreed
    disable(dropped);
    _state.setState1();
  }
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tBraidQTM3AnalogTriggerPrimitive::disable(tStatus2& status) {
  tBraidArguments<> none;
  reservedCall(_reserver, kObjectId, _transport, none.request(nBraidClass::kAnalogTrigger, kMethodDisable),
               tReplyReader{}, status);
}

uint8_t tBraidQTM3AnalogTriggerPrimitive::sourceCode(tStatus2& status) const {
  if (failed(status)) return 0;
  const tProductCapsRecord* product = productOf(_context);
  const uint32_t source = _words[kWordSource];
  const uint32_t channel = _words[kWordChannel];
  if (product != nullptr && product->familyIs("qrtz")) {
    // Only these two sources have a Quartz code; another would otherwise be sent as a plain
    // channel.
    if (source != 1 && source != 2) {
      setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
      return 0;
    }
    if (!analogTriggerChannelInReach(channel, kQuartzChannelReach, product, status, kSource, __LINE__)) return 0;
    // Channel 5 gives 0x05 for source 1 and 0x15 for source 2.
    return static_cast<uint8_t>(source == 2 ? (channel | 0x10) : channel);
  }
  if (product != nullptr && product->familyIs("jspr")) {
    tQuartzTriggerSelection selection{};
    if (!quartzTriggerSelection(source, channel, false, kJasperChannelReach, product, selection, status, kSource,
                                __LINE__))
      return 0;
    // Select 1 with channel 3 in its group gives 1 << 3 | 3, which is 11.
    return static_cast<uint8_t>(selection.select << 3 | selection.channelInGroup);
  }
  // For the other families the code depends on the source alone; the channel word is not looked
  // at.
  const int32_t code = translateAnalogTriggerFieldB(source, tStatusRef::of(status));
  return failed(status) ? 0 : static_cast<uint8_t>(code);
}

void tBraidQTM3AnalogTriggerPrimitive::program(tStatus2& status) {
  if (failed(status)) return;
  // Both codes are worked out before anything is sent. An error in either skips the call but still
  // runs on to the disable request below.
  const uint8_t source = sourceCode(status);
  const uint32_t mode = translateAnalogTriggerFieldA(_words[kWordMode], tStatusRef::of(status));
  if (!failed(status)) {
    // The argument order and widths are the payload layout. Both values keep their low 16 bits, so
    // 0x12345 goes out as 0x2345.
    tBraidArguments<uint32_t, uint16_t, uint16_t, uint8_t, uint8_t> arguments(
        settlingOf(productOf(_context)), static_cast<uint16_t>(_words[kWordValueA] & 0xFFFF),
        static_cast<uint16_t>(_words[kWordValueB] & 0xFFFF), source, static_cast<uint8_t>(mode));
    reservedCall(_reserver, kObjectId, _transport, arguments.request(nBraidClass::kAnalogTrigger, kMethodProgram),
                 tReplyReader{}, status);
  }
  _state.setState2();
  if (failed(status)) {
    // The device must not keep a half-programmed trigger armed.
    tStatus2 own;
    // The caller's status already holds the error, so the request runs on a fresh one and its
    // outcome does not replace the cause.
    disable(own);
    _state.setState1();
  }
}

void tBraidQTM3AnalogTriggerPrimitive::arm(tStatus2& status) {
  if (failed(status)) return;
  // The mode is read from the words at this moment, not from what program sent, so changing the
  // word in between changes the flag.
  const uint32_t mode = _words[kWordMode];
  const uint8_t rearm = mode == 3 || mode == 4 ? 1 : 0;
  tBraidArguments<uint8_t> arguments(rearm);
  reservedCall(_reserver, kObjectId, _transport, arguments.request(nBraidClass::kAnalogTrigger, kMethodArm),
               tReplyReader{}, status);
}

// Sends the request in whatever state the trigger is, unlike cancel, and ends in state 1 even if
// the request fails.
void tBraidQTM3AnalogTriggerPrimitive::disarm(tStatus2& status) {
  if (failed(status)) return;
  disable(status);
  _state.setState1();
}

void tBraidQTM3AnalogTriggerPrimitive::cancel(tStatus2& status) {
  if (failed(status) || !_state.isState2()) return;
  disable(status);
  _state.setState1();
}

}  // namespace nVQTESSP100
