/*
 * Turns method calls on the board's device-side classes into request messages and hands the
 * results back through the caller's references. Each call packs its arguments into a
 * tBraidArguments, asks it for the request shape with class id and method id, and passes that on
 * with a reply reader. Calls that take a tRemoteObjectProxy run under the transfer id already in
 * it through callRemote, while those that take a reserver go through reservedCall, which holds an
 * id for that one call. The request shape and the reader carry bare pointers to locals of the
 * calling function, so those locals must live until the call returns. A constant catalogue of
 * classes and method ids stands beside the calls and is not consulted by them.
 */
#include "braid/client/braidClasses.h"

using namespace nVQBXL100;

namespace {

constexpr const char* kSource = "braid/braidClasses";

// The method lists must stay arrays of uint8_t: their length is taken with sizeof, which equals
// the number of elements only while an element is one byte.
constexpr uint8_t kGlobalMethods[] = {0};
constexpr uint8_t kSignalStreamingMethods[] = {8, 9};
constexpr uint8_t kTwoMethods89[] = {8, 9};
constexpr uint8_t kEndpointManagerMethods[] = {8, 9, 10, 11};
constexpr uint8_t kControlMethods[] = {9, 13, 15, 19};
constexpr uint8_t kMethod9[] = {9};
constexpr uint8_t kWatchdogMethods[] = {8, 9, 10, 11, 12, 13, 14, 15, 17, 18};
constexpr uint8_t kMethod8[] = {8};
constexpr uint8_t kFlashDataStoreMethods[] = {8, 9, 10, 11, 241, 242};
constexpr uint8_t kMethods8To13[] = {8, 9, 10, 11, 12, 13};
constexpr uint8_t kImmediateTapMethods[] = {8, 9, 11, 14};
constexpr uint8_t kMethods8To10[] = {8, 9, 10};
constexpr uint8_t kMethods8To11[] = {8, 9, 10, 11};
constexpr uint8_t kDigControllerMethods[] = {8, 9, 10, 11, 13};
constexpr uint8_t kChangeDetectionMethods[] = {8, 9, 10, 11, 12, 13, 14};
constexpr uint8_t kInputTimingMethods[] = {8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint8_t kOutputTimingMethods[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24};

// Expands to two initializers of a catalogue entry, the pointer and the count. For
// kWatchdogMethods, ten one-byte ids, the count is 10. The argument must be the array itself,
// since sizeof of a pointer would give the pointer's size, and the cast leaves room for at most
// 255 ids.
#define VQ_METHODS(list) list, static_cast<uint8_t>(sizeof(list))
// Rows stand in ascending class id, though the lookup scans from the front and does not rely on
// it. Each id may appear once only, because a second row with the same id would never be found.
// The event source has no methods, so its list is null with count 0. Several classes share one
// list, so changing a shared list changes each of them.
constexpr tBraidClassEntry kCatalogue[] = {
    {nBraidClass::kGlobal, "Global_Class", VQ_METHODS(kGlobalMethods)},
    {nBraidClass::kSignalStreaming, "SignalStreaming", VQ_METHODS(kSignalStreamingMethods)},
    {nBraidClass::kBulkFPGABusLoader, "tBulkFPGABusLoader", VQ_METHODS(kTwoMethods89)},
    {nBraidClass::kEndpointManager, "tEndpointManager", VQ_METHODS(kEndpointManagerMethods)},
    {nBraidClass::kControl, "tControl", VQ_METHODS(kControlMethods)},
    {nBraidClass::kRoutable, "tRoutable", VQ_METHODS(kMethod9)},
    {nBraidClass::kWatchdog, "tWatchdog", VQ_METHODS(kWatchdogMethods)},
    {nBraidClass::kCalPWM, "tCalPWM", VQ_METHODS(kMethod8)},
    {nBraidClass::kHardwareVerification, "tHardwareVerification", VQ_METHODS(kMethod8)},
    {nBraidClass::kFlashDataStore, "tMutableVirtualizedFlashDataStore", VQ_METHODS(kFlashDataStoreMethods)},
    {nBraidClass::kTempSensor, "tTempSensor", VQ_METHODS(kMethod8)},
    {nBraidClass::kAIScanningFrontEnd, "tAIScanningFrontEnd", VQ_METHODS(kMethods8To13)},
    {nBraidClass::kAIImmediateTap, "tAIImmediateTap", VQ_METHODS(kImmediateTapMethods)},
    {nBraidClass::kAnalogTrigger, "tAnalogTrigger", VQ_METHODS(kMethods8To10)},
    {nBraidClass::kAINonScanningFrontEnd, "tAINonScanningFrontEnd", VQ_METHODS(kMethods8To11)},
    {nBraidClass::kAO_DAC, "tAO_DAC", VQ_METHODS(kMethods8To11)},
    {nBraidClass::kDigController, "tDigController", VQ_METHODS(kDigControllerMethods)},
    {nBraidClass::kChangeDetection, "tChangeDetection", VQ_METHODS(kChangeDetectionMethods)},
    {nBraidClass::kInputTiming, "tInputTiming", VQ_METHODS(kInputTimingMethods)},
    {nBraidClass::kInputFIFO, "tInputFIFO", VQ_METHODS(kMethods8To10)},
    {nBraidClass::kOutputTiming, "tOutputTiming", VQ_METHODS(kOutputTimingMethods)},
    {nBraidClass::kOutputFIFO, "tOutputFIFO", VQ_METHODS(kMethods8To11)},
    {nBraidClass::kDMMControl, "tDMMControl", VQ_METHODS(kMethods8To10)},
    {nBraidClass::kEduLABEventSource, "(event source)", nullptr, 0},
    {nBraidClass::kEduLABPowerTaskStatus, "tEduLABPowerTaskStatus", VQ_METHODS(kMethod9)},
};
#undef VQ_METHODS

// The places a version reply is written to. A reply reader is a plain function pointer with one
// void pointer for its outputs, so five results have to travel bundled behind a single address.
struct tVersionOutputs {
  uint16_t* first;
  uint16_t* second;
  uint32_t* current;
  uint32_t* oldest;
  tByteVector* trailer;
};

// Holds the caller's five vectors. The order of the four u16 pointers is the order in which the
// arrays are read from the reply, so swapping two of them swaps results without any error.
struct tEndpointOutputs {
  tU32Vector* first;
  tU16Vector* arrays[4];
};

}  // namespace

// The count is written unconditionally, so the pointer must not be null. The table is static and
// constant: the caller frees nothing and may keep the pointer.
const tBraidClassEntry* braidClassCatalogue(size_t* count) {
  *count = sizeof kCatalogue / sizeof kCatalogue[0];
  return kCatalogue;
}

// A linear scan over 25 rows: 1312 gives the tAO_DAC row, 765 gives null. A row that is found can
// still have a null method list (3217), so callers loop by methodCount rather than test the
// pointer.
const tBraidClassEntry* findBraidClass(uint16_t classId) {
  for (const tBraidClassEntry& entry : kCatalogue)
    if (entry.classId == classId) return &entry;
  return nullptr;
}

void Global_Class::getVersionRecord(const tRemoteObjectProxy& proxy, uint16_t& first, uint16_t& second,
                                    uint32_t& current, uint32_t& oldestCompatible, tByteVector& trailer,
                                    tStatus2& status) {
  tVersionOutputs outputs{&first, &second, &current, &oldestCompatible, &trailer};
  tReplyReader reply;
  reply.outputs = &outputs;
  // The lambda captures nothing, which is what lets it convert to the function pointer in
  // tReplyReader; everything it needs comes in through the void pointer. The cast must name the
  // very type whose address was put in outputs, as the compiler cannot check it.
  reply.read = [](tRequestContext& context, void* places, tStatus2& s) {
    auto* o = static_cast<tVersionOutputs*>(places);
    readVersionRecord(context, *o->first, *o->second, *o->current, *o->oldest, *o->trailer, s);
  };
  // No arguments: the size fold starts at 0 and adds nothing, so the payload is 0 bytes. It is a
  // named local because the request shape keeps its address.
  tBraidArguments<> none;
  callRemote(proxy, none.request(nBraidClass::kGlobal, nBraidMethod::kGlobalVersionRecord), reply, status);
}

void Global_Class::getVersionRecord(const tRemoteObjectProxy& proxy, tBraidVersionRecord& record, tStatus2& status) {
  // The reader decodes the trailing byte block in any case and needs somewhere to put it; it goes
  // when this function returns.
  tByteVector dropped;
  getVersionRecord(proxy, record.first, record.second, record.current, record.oldestCompatible, dropped, status);
}

bool Global_Class::isUpdateRequired(iMessageDispatcher* transport, uint32_t expectedVersion, tStatus2& status) {
  // Expected version 0 is settled here without any traffic to the device.
  if (expectedVersion == 0 || failed(status)) return false;
  if (transport == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  tBraidVersionRecord record;
  getVersionRecord(tRemoteObjectProxy{kVersionQueryBTID, 0, transport}, record, status);
  // False here means "not known", not "up to date". A caller that must tell the two apart has to
  // look at the status.
  if (failed(status)) return false;
  // Example with expected version 10: current 10 gives false here, whatever the oldest compatible
  // version says.
  if (record.current == expectedVersion) return false;
  // Still with expected 10: current 12 and oldest 8 gives false, current 12 and oldest 11 falls
  // through to true, and so does current 9. The oldest version counts only for a newer device; an
  // older one needs the update regardless.
  if (record.current > expectedVersion && record.oldestCompatible <= expectedVersion) return false;
  return true;
}

void tControl::beginAutoUpdate(iMessageDispatcher* transport, tStatus2& status) {
  if (failed(status)) return;
  // setStatus is cast to void so that the error can be set and the function left in one statement.
  if (transport == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  callMethod(tRemoteObjectProxy{kAutoUpdateBTID, 0, transport}, nBraidClass::kControl,
             nBraidMethod::kControlBeginAutoUpdate, status);
}

uint16_t tControl::getEndpointPayloadSize(const tRemoteObjectProxy& proxy, uint8_t endpointAddress,
                                          tStatus2& status) {
  // Starts at zero and is filled in the order of the reply, u16 first and then u8. The second
  // field exists only to take the byte that is read after the size.
  struct tOutputs {
    uint16_t size = 0;
    uint8_t unused = 0;
  } outputs;
  tReplyReader reply;
  reply.outputs = &outputs;
  reply.read = [](tRequestContext& context, void* places, tStatus2& s) {
    auto* o = static_cast<tOutputs*>(places);
    readReply(context, s, [o](tBraidDataReader& reader, tStatus2& r) {
      o->size = reader.readU16(r);
      o->unused = reader.readU8(r);
    });
  };
  // The template argument fixes the width on the wire: one u8.
  tBraidArguments<uint8_t> arguments(endpointAddress);
  callRemote(proxy, arguments.request(nBraidClass::kControl, nBraidMethod::kControlEndpointPayloadSize), reply,
             status);
  // The size may have been read before a later step, such as the transport's complete, put an
  // error in the status. Such a size is dropped, so 0 goes with every failure.
  return failed(status) ? 0 : outputs.size;
}

void tControl::prepareLink(const tRemoteObjectProxy& proxy, tStatus2& status) {
  callMethod(proxy, nBraidClass::kControl, nBraidMethod::kControlPrepareLink, status);
}

void tHardwareVerification::verify(const tRemoteObjectProxy& proxy, tStatus2& status) {
  callMethod(proxy, nBraidClass::kHardwareVerification, nBraidMethod::kHardwareVerificationVerify, status);
}

void tControl::getDMAEndpointDescription(const tRemoteObjectProxy& proxy, tU32Vector& first, tU16Vector& second,
                                         tU16Vector& third, tU16Vector& fourth, tU16Vector& fifth, tStatus2& status) {
  // The initializer order ties second to fifth to the four u16 arrays of the reply, in that order.
  tEndpointOutputs outputs{&first, {&second, &third, &fourth, &fifth}};
  tReplyReader reply;
  reply.outputs = &outputs;
  reply.read = [](tRequestContext& context, void* places, tStatus2& s) {
    auto* o = static_cast<tEndpointOutputs*>(places);
    readReply(context, s, [o](tBraidDataReader& reader, tStatus2& r) {
      reader.readU32Array(*o->first, r);
      // The arrays follow one another in the reply, so each read begins where the one before
      // ended; the u32 array has to be taken first.
      for (tU16Vector* array : o->arrays) reader.readU16Array(*array, r);
    });
  };
  // The payload is a single u32 of value 0, its width set by the template argument.
  tBraidArguments<uint32_t> arguments(0u);
  callRemote(proxy, arguments.request(nBraidClass::kControl, nBraidMethod::kControlDMAEndpointDescription), reply,
             status);
}

void tAO_DAC::writeSeveral(const tRemoteObjectProxy& proxy, const tU32Vector& values, const tU16Vector& objectIds,
                           tStatus2& status) {
  // Comes before the length check so that an error already in the status is left as it is.
  if (failed(status)) return;
  // The two arrays travel with separate counts and are paired by index, so three values with two
  // object ids would leave one value without a DAC.
  if (values.size() != objectIds.size()) return void(setStatus(status, kErrInvalidArgument, kSource, __LINE__));
  // Holds pointers into both vectors, not copies of their elements. Neither vector may be changed
  // or destroyed by another thread while the call runs.
  tWriteSeveralArguments arguments = writeSeveralArguments(values, objectIds);
  callRemote(proxy, arguments.request(nBraidClass::kAO_DAC, nBraidMethod::kAO_DACWriteSeveral), tReplyReader{}, status);
}

void tAO_DAC::writeSeveral(iBTIDReserver* reserver, iMessageDispatcher* transport, const tU32Vector& values,
                           const tU16Vector& objectIds, tStatus2& status, bool abortable) {
  // Both checks run before reservedCall, so a call that cannot be made never takes a transfer id
  // from the reserver.
  if (failed(status)) return;
  if (values.size() != objectIds.size()) return void(setStatus(status, kErrInvalidArgument, kSource, __LINE__));
  tWriteSeveralArguments arguments = writeSeveralArguments(values, objectIds);
  // The object id is 0 because the DACs are named inside the payload; the per-channel calls below
  // put the channel there instead.
  reservedCall(reserver, 0, transport, arguments.request(nBraidClass::kAO_DAC, nBraidMethod::kAO_DACWriteSeveral),
               tReplyReader{}, status, abortable);
}

// --- The AO DAC's per-channel calls and the AI front ends -----------------------

namespace {

// The deduced argument types decide the payload: a uint8_t goes out as one u8, a uint16_t as a
// u16, in the order given. An int matches none of the sizeOf overloads exactly and is ambiguous,
// so callers pass variables or casts of the exact width. Changing a parameter's type in a caller
// therefore changes the message.
template <class... tArgs>
void reservedMethod(iBTIDReserver* reserver, iMessageDispatcher* transport, uint16_t objectId, uint16_t classId,
                    uint8_t methodId, tStatus2& status, const tArgs&... args) {
  if (failed(status)) return;
  // Stays in scope until reservedCall returns, because the request shape points at it and the
  // payload is written from it during the call.
  tBraidArguments<tArgs...> arguments(args...);
  reservedCall(reserver, objectId, transport, arguments.request(classId, methodId), tReplyReader{}, status);
}

// One u32 result, kept only when the call succeeded.
void reservedTokenCall(iBTIDReserver* reserver, iMessageDispatcher* transport, uint8_t methodId, uint32_t& token,
                       tStatus2& status) {
  if (failed(status)) return;
  // The reply lands here rather than in the caller's token, since an error can still be merged
  // after the reply was read.
  uint32_t answer = 0;
  tReplyReader reply;
  reply.outputs = &answer;
  reply.read = [](tRequestContext& context, void* place, tStatus2& s) {
    readReplyU32(context, *static_cast<uint32_t*>(place), s);
  };
  tBraidArguments<> none;
  reservedCall(reserver, 0, transport, none.request(nBraidClass::kAIScanningFrontEnd, methodId), reply, status);
  // On failure the caller keeps the token it had, so a polling loop can go on comparing with its
  // last good value.
  if (!failed(status)) token = answer;
}

}  // namespace

// The array reference makes the length part of the type, so an array of another size does not
// compile. The bytes go as six separate u8 arguments, not as a byte block, and a change to
// kConfigurationBytes needs the argument list below changed with it.
void tAO_DAC::configure(iBTIDReserver* reserver, iMessageDispatcher* transport, uint16_t channel,
                        const uint8_t (&b)[kConfigurationBytes], tStatus2& status) {
  reservedMethod(reserver, transport, channel, nBraidClass::kAO_DAC, nBraidMethod::kAO_DACConfigure, status, b[0],
                 b[1], b[2], b[3], b[4], b[5]);
}

// The channel number is used directly as the object id of the DAC.
void tAO_DAC::disable(iBTIDReserver* reserver, iMessageDispatcher* transport, uint16_t channel, tStatus2& status) {
  reservedMethod(reserver, transport, channel, nBraidClass::kAO_DAC, nBraidMethod::kAO_DACDisable, status);
}

void tAO_DAC::setFlag(iBTIDReserver* reserver, iMessageDispatcher* transport, uint16_t channel, uint8_t flag,
                      tStatus2& status) {
  reservedMethod(reserver, transport, channel, nBraidClass::kAO_DAC, nBraidMethod::kAO_DACFlag, status, flag);
}

void tAIScanningFrontEnd::setExtraFlag(iBTIDReserver* reserver, iMessageDispatcher* transport, uint8_t flag,
                                       tStatus2& status) {
  reservedMethod(reserver, transport, 0, nBraidClass::kAIScanningFrontEnd, nBraidMethod::kScanningExtraFlag, status,
                 flag);
}

// Like the DAC configuration, nine separate u8 arguments with the length fixed by the type;
// kEntryBytes and the list of elements must agree.
void tAIScanningFrontEnd::writeEntry(iBTIDReserver* reserver, iMessageDispatcher* transport,
                                     const uint8_t (&b)[kEntryBytes], tStatus2& status) {
  reservedMethod(reserver, transport, 0, nBraidClass::kAIScanningFrontEnd, nBraidMethod::kScanningEntry, status, b[0],
                 b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
}

// The words are not copied before the call, so the buffer must hold count elements until it
// returns. Splitting a longer list into chunks is left to the caller.
void tAIScanningFrontEnd::writeWords(iBTIDReserver* reserver, iMessageDispatcher* transport, const uint16_t* words,
                                     size_t count, tStatus2& status) {
  reservedMethod(reserver, transport, 0, nBraidClass::kAIScanningFrontEnd, nBraidMethod::kScanningWords, status,
                 tU16ArrayArgument{words, count});
}

void tAIScanningFrontEnd::startScanList(iBTIDReserver* reserver, iMessageDispatcher* transport, tStatus2& status) {
  reservedMethod(reserver, transport, 0, nBraidClass::kAIScanningFrontEnd, nBraidMethod::kScanningListStart, status);
}

// Differs from presentToken only in the method id; both leave the token untouched on failure.
void tAIScanningFrontEnd::flushToken(iBTIDReserver* reserver, iMessageDispatcher* transport, uint32_t& token,
                                     tStatus2& status) {
  reservedTokenCall(reserver, transport, nBraidMethod::kScanningFlushToken, token, status);
}

void tAIScanningFrontEnd::presentToken(iBTIDReserver* reserver, iMessageDispatcher* transport, uint32_t& token,
                                       tStatus2& status) {
  reservedTokenCall(reserver, transport, nBraidMethod::kScanningPresentToken, token, status);
}

void tAINonScanningFrontEnd::startTable(iBTIDReserver* reserver, iMessageDispatcher* transport, tStatus2& status) {
  reservedMethod(reserver, transport, 0, nBraidClass::kAINonScanningFrontEnd, nBraidMethod::kNonScanningTableStart,
                 status);
}

// Borrows the entries for the length of the call, as writeWords does with its words.
void tAINonScanningFrontEnd::writeEntries(iBTIDReserver* reserver, iMessageDispatcher* transport,
                                          const uint16_t* entries, size_t count, tStatus2& status) {
  reservedMethod(reserver, transport, 0, nBraidClass::kAINonScanningFrontEnd, nBraidMethod::kNonScanningEntries,
                 status, tU16ArrayArgument{entries, count});
}

void tAINonScanningFrontEnd::setSelector(iBTIDReserver* reserver, iMessageDispatcher* transport, uint8_t selector,
                                         tStatus2& status) {
  reservedMethod(reserver, transport, 0, nBraidClass::kAINonScanningFrontEnd, nBraidMethod::kNonScanningSelector,
                 status, selector);
}

void tAINonScanningFrontEnd::setMode(iBTIDReserver* reserver, iMessageDispatcher* transport, uint8_t mode,
                                     tStatus2& status) {
  reservedMethod(reserver, transport, 0, nBraidClass::kAINonScanningFrontEnd, nBraidMethod::kNonScanningMode, status,
                 mode);
}

void tRoutableCall::sendRoutes(const tRemoteObjectProxy& proxy, const tU32Vector& routeIds, const tU32Vector& values,
                           tStatus2& status) {
  if (failed(status)) return;
  // Checked before anything is built: the device gets two arrays with their own counts and pairs
  // them by index, so unequal lengths have no meaning.
  if (routeIds.size() != values.size()) return void(setStatus(status, kErrInvalidArgument, kSource, __LINE__));
  // The order of the constructor arguments is the order on the wire. Both arrays have the same
  // type, so swapping them would compile and send values as route ids.
  tSendRoutesArguments arguments(arrayOf(routeIds), arrayOf(values));
  callRemote(proxy, arguments.request(nBraidClass::kRoutable, nBraidMethod::kRoutableSendRoutes), tReplyReader{},
             status);
}

void SignalStreaming::reportCount(const tRemoteObjectProxy& proxy, uint32_t count, tStatus2& status) {
  if (failed(status)) return;
  // The count must stay a uint32_t, as callMethod deduces the width of the payload from it.
  callMethod(proxy, nBraidClass::kSignalStreaming, nBraidMethod::kSignalStreamingCount, status, count);
}

// Only builds the message; enqueue and send remain with the owner of the transfer. The method id
// comes from the caller and is not checked here.
void SignalStreaming::buildOneWayCount(tRequestTransfer& transfer, uint8_t methodId, uint16_t objectId, uint32_t count,
                                       tStatus2& status) {
  tBraidArguments<uint32_t> arguments(count);
  // The last argument of request is the reply-requested flag, 0 here against the default of 1. The
  // payload is written into the message before this returns, so the local arguments may go
  // afterwards while the transfer lives on.
  buildRequest(transfer, arguments.request(nBraidClass::kSignalStreaming, methodId, 0), objectId, status);
}

namespace {
// Shared by the three calls without arguments, which differ only in their method id. It makes no
// status check of its own; the status goes to reservedCall as it came.
void endpointCall(iBTIDReserver* reserver, uint16_t endpointId, iMessageDispatcher* transport, uint8_t methodId,
                  tStatus2& status) {
  tBraidArguments<> none;
  reservedCall(reserver, endpointId, transport, none.request(nBraidClass::kEndpointManager, methodId), tReplyReader{},
               status);
}
}  // namespace

void tEndpointManagerCall::open(iBTIDReserver* reserver, uint16_t endpointId, iMessageDispatcher* transport,
                                uint8_t mode, uint8_t size, tStatus2& status) {
  // Two u8 in this order, mode and then size. Both have the same type, so a swap would go
  // unnoticed by the compiler.
  tBraidArguments<uint8_t, uint8_t> arguments(mode, size);
  reservedCall(reserver, endpointId, transport,
               arguments.request(nBraidClass::kEndpointManager, nBraidMethod::kEndpointOpen), tReplyReader{}, status);
}

void tEndpointManagerCall::start(iBTIDReserver* reserver, uint16_t endpointId, iMessageDispatcher* transport,
                                 tStatus2& status) {
  endpointCall(reserver, endpointId, transport, nBraidMethod::kEndpointStart, status);
}

void tEndpointManagerCall::stop(iBTIDReserver* reserver, uint16_t endpointId, iMessageDispatcher* transport,
                                tStatus2& status) {
  endpointCall(reserver, endpointId, transport, nBraidMethod::kEndpointStop, status);
}

// An error from the device reaches the caller's status like any other; nothing is filtered out on
// the way.
void tEndpointManagerCall::close(iBTIDReserver* reserver, uint16_t endpointId, iMessageDispatcher* transport,
                                 tStatus2& status) {
  endpointCall(reserver, endpointId, transport, nBraidMethod::kEndpointClose, status);
}
