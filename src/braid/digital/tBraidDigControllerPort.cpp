/*
 * Turns each port operation into a request to the board's digital controller. An operation packs
 * its arguments, names a method and hands both to reservedCall with the port's reserver, object id
 * and transport. Every such call shares the caller's status, so once one step has failed the later
 * steps return without sending. The subclass decides only how a reset record maps to lines,
 * through lineStatesOf, and may use groupsOf to check the record first.
 */
#include "braid/digital/tBraidDigControllerPort.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

tBraidDigControllerPort::tBraidDigControllerPort(iMessageDispatcher* transport, iBTIDPool* pool, uint16_t objectId,
                                                 const char* source, tStatus2& status)
    : _transport(transport), _objectId(objectId), _source(source) {
  // With a status that has already failed the reserver stays null, which the destructor allows
  // for.
  if (failed(status)) return;
  _reserver = makeAttachedReserver(pool, source, status);
}

tBraidDigControllerPort::~tBraidDigControllerPort() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void* tBraidDigControllerPort::dynamicCast(tClassToken token) {
  // The cast to the interface must happen before the pointer becomes void*: with several bases its
  // address can differ from this.
  return token == classTokenOf<nVQHUQ100::iImmedDigPrim>() ? static_cast<nVQHUQ100::iImmedDigPrim*>(this) : nullptr;
}

const void* tBraidDigControllerPort::dynamicCast(tClassToken token) const {
  return const_cast<tBraidDigControllerPort*>(this)->dynamicCast(token);
}

uint32_t tBraidDigControllerPort::readLines(uint32_t mask, uint32_t* value, tStatus2& status) {
  // Cleared ahead of the status check, so even a call that arrives with a failed status leaves 0
  // behind.
  if (value != nullptr) *value = 0;
  if (failed(status)) return 0;
  if (value == nullptr) {
    setStatus(status, kErrMissingObject, _source, __LINE__);
    return 0;
  }
  // The reply lands in a local, and the caller's value is set only once the status is known to be
  // good. Levels 0xA5 under mask 0x0F give 0x05.
  uint32_t levels = 0;
  tBraidArguments<> none;
  reservedCall(_reserver, _objectId, _transport, none.request(nBraidClass::kDigController, kReadMethod),
               tReplyReader{[](tRequestContext& context, void* place, tStatus2& s) {
                              readReplyU32(context, *static_cast<uint32_t*>(place), s);
                            },
                            &levels},
               status);
  if (failed(status)) return 0;
  *value = levels & mask;
  return 1;
}

uint32_t tBraidDigControllerPort::writeLines(uint32_t mask, uint32_t value, tStatus2& status) {
  if (failed(status)) return 0;
  tBraidArguments<uint32_t, uint32_t> arguments(mask, value);
  reservedCall(_reserver, _objectId, _transport, arguments.request(nBraidClass::kDigController, kWriteMethod),
               tReplyReader{}, status);
  return failed(status) ? 0 : 1;
}

void tBraidDigControllerPort::setLineKind(uint32_t mask, int32_t kind, tStatus2& status) {
  if (failed(status)) return;
  // The cast keeps only the low byte without a range check, so a kind of 256 would go out as 0.
  tBraidArguments<uint32_t, uint8_t> arguments(mask, static_cast<uint8_t>(kind));
  reservedCall(_reserver, _objectId, _transport, arguments.request(nBraidClass::kDigController, kLineModeMethod),
               tReplyReader{}, status);
}

uint32_t tBraidDigControllerPort::resetLines(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord,
                                             tStatus2& status) {
  if (failed(status)) return 0;
  tLineStates states{};
  if (!lineStatesOf(record, useRecord, states, status)) return 0;
  // The drivers go off before the values change and on only after.
  setLineKind(states.inputs, nVQHUQ100::kLineKindInput, status);
  // With inputs 0xFFFFFFF0 and values 0x35 this sends mask 0x0F and value 0x05. When every line is
  // an input the mask is 0, and the request is still sent.
  writeLines(~states.inputs, states.values & ~states.inputs, status);
  setLineKind(~states.inputs, nVQHUQ100::kLineKindOutput, status);
  return 0;
}

const nVQHUQ100::tLineStateGroup* tBraidDigControllerPort::groupsOf(const nVQHUQ100::tLineStateRecord* record,
                                                                   uint32_t needed, tStatus2& status) const {
  // A null group array is accepted here only with a count of 0; the next check then refuses it
  // unless needed is 0 too.
  if (record == nullptr || (record->groupCount != 0 && record->groups == nullptr)) {
    setStatus(status, kErrMissingObject, _source, __LINE__);
    return nullptr;
  }
  if (record->groupCount < needed) {
    setStatus(status, kErrValueTooLarge, _source, __LINE__);
    return nullptr;
  }
  return record->groups;
}

void tBraidDigControllerPort::resyncOutputValue(tStatus2&) {}

void tBraidDigControllerPort::expire(tStatus2&) {}

// Carries no arguments and expects no reply payload, so a failure shows only in the status.
void tBraidDigControllerPort::clearExpiry(tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<> none;
  reservedCall(_reserver, _objectId, _transport, none.request(nBraidClass::kDigController, kClearExpiryMethod),
               tReplyReader{}, status);
}

void tBraidDigControllerPort::setExpiryMasks(uint32_t affected, uint32_t driven, tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<uint32_t, uint32_t> arguments(affected, driven);
  reservedCall(_reserver, _objectId, _transport, arguments.request(nBraidClass::kDigController, kExpiryMasksMethod),
               tReplyReader{}, status);
}

}  // namespace nVQTESSP100
