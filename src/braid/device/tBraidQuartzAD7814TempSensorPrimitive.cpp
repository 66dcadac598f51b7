/*
 * Fetches one raw temperature reading from the device by a remote call. attachReserver must
 * succeed before the first read, because a read borrows a transfer id from that reserver and
 * returns it before the result is judged.
 */
#include "braid/device/tBraidQuartzAD7814TempSensorPrimitive.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/client/braidReply.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

// outputs must point to the uint16_t that read hands to its tReplyReader.
void readReading(tRequestContext& context, void* outputs, tStatus2& status) {
  readReply(context, status,
            [&](tBraidDataReader& reader, tStatus2& s) { *static_cast<uint16_t*>(outputs) = reader.readU16(s); });
}

}  // namespace

tBraidQuartzAD7814TempSensorPrimitive::~tBraidQuartzAD7814TempSensorPrimitive() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tBraidQuartzAD7814TempSensorPrimitive::attachReserver(iBTIDPool* pool, tStatus2& status) {
  if (failed(status)) return;
  // A second reserver would overwrite the pointer to the first, which then could not be destroyed.
  if (pool == nullptr || _reserver != nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _reserver = makeAttachedReserver(pool, kSource, status);
}

uint32_t tBraidQuartzAD7814TempSensorPrimitive::read(uint32_t* values, uint32_t count, tStatus2& status) {
  if (!wantsReading(values, count, status, kSource, __LINE__)) return 0;
  if (_reserver == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  uint16_t reading = 0;
  {
    // The id goes back when the holder does, before the outcome is judged:
    // a failed give-back is part of this read's status.
    tAutoBTIDReserver holder(_reserver, status);
    if (!holder.held()) return 0;
    tBraidArguments<> none;
    callRemote(tRemoteObjectProxy{holder.btid(), kObjectId, _transport},
               none.request(nBraidClass::kTempSensor, kReadMethod), tReplyReader{&readReading, &reading}, status);
  }
  // On failure values is left unwritten. On success one entry is filled and 1 returned, however
  // large count is.
  if (failed(status)) return 0;
  values[0] = reading;
  return 1;
}

}  // namespace nVQTESSP100
