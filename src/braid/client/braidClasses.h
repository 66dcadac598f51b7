// The device-side classes of a USB board: their class ids, the method ids
// the module calls, and the calls of the framework classes. An object is
// named by class id, object id and method id; methods 0 to 7 belong to no
// class but Global_Class (method 0), every other class starts at 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "braid/client/braidCall.h"
#include "support/statusCodes.h"

namespace nBraidClass {
inline constexpr uint16_t kGlobal = 0;
inline constexpr uint16_t kSignalStreaming = 2;
inline constexpr uint16_t kBulkFPGABusLoader = 763;
inline constexpr uint16_t kEndpointManager = 764;
inline constexpr uint16_t kControl = 766;
inline constexpr uint16_t kRoutable = 1281;
inline constexpr uint16_t kWatchdog = 1282;
inline constexpr uint16_t kCalPWM = 1283;
inline constexpr uint16_t kHardwareVerification = 1286;
inline constexpr uint16_t kFlashDataStore = 1287;
inline constexpr uint16_t kTempSensor = 1288;
inline constexpr uint16_t kAIScanningFrontEnd = 1298;
inline constexpr uint16_t kAIImmediateTap = 1299;
inline constexpr uint16_t kAnalogTrigger = 1302;
inline constexpr uint16_t kAINonScanningFrontEnd = 1303;
inline constexpr uint16_t kAO_DAC = 1312;
inline constexpr uint16_t kDigController = 1328;
inline constexpr uint16_t kChangeDetection = 1329;
inline constexpr uint16_t kInputTiming = 1360;
inline constexpr uint16_t kInputFIFO = 1361;
inline constexpr uint16_t kOutputTiming = 1376;
inline constexpr uint16_t kOutputFIFO = 1377;
inline constexpr uint16_t kDMMControl = 3216;
inline constexpr uint16_t kEduLABEventSource = 3217;
inline constexpr uint16_t kEduLABPowerTaskStatus = 3218;
}  // namespace nBraidClass

// The student device's fault event (class kEduLABEventSource): its value is
// the fault's error code when negative; any other value, or another event
// of that class, is a fault without a code of its own.
inline constexpr uint16_t kEduLABFaultEvent = 0xDEAD;
inline constexpr int32_t eduLABFaultCode(uint16_t eventId, int32_t value) {
  return eventId == kEduLABFaultEvent && value < 0 ? value : kErrStudentFaultWithoutCode;
}

namespace nBraidMethod {
inline constexpr uint8_t kGlobalVersionRecord = 0;
inline constexpr uint8_t kSignalStreamingCount = 8;
inline constexpr uint8_t kSignalStreamingCountOneWay = 9;
inline constexpr uint8_t kEndpointOpen = 8;
inline constexpr uint8_t kEndpointStart = 9;
inline constexpr uint8_t kEndpointStop = 10;
inline constexpr uint8_t kEndpointClose = 11;
inline constexpr uint8_t kControlBeginAutoUpdate = 9;
inline constexpr uint8_t kControlEndpointPayloadSize = 13;
inline constexpr uint8_t kControlPrepareLink = 15;
inline constexpr uint8_t kHardwareVerificationVerify = 8;
inline constexpr uint8_t kControlDMAEndpointDescription = 19;
inline constexpr uint8_t kScanningExtraFlag = 8;
inline constexpr uint8_t kScanningEntry = 9;
inline constexpr uint8_t kScanningWords = 10;
inline constexpr uint8_t kScanningListStart = 11;
inline constexpr uint8_t kScanningFlushToken = 12;
inline constexpr uint8_t kScanningPresentToken = 13;
inline constexpr uint8_t kNonScanningTableStart = 8;
inline constexpr uint8_t kNonScanningEntries = 9;
inline constexpr uint8_t kNonScanningSelector = 10;
inline constexpr uint8_t kNonScanningMode = 11;
inline constexpr uint8_t kAO_DACConfigure = 8;
inline constexpr uint8_t kAO_DACWriteSeveral = 9;
inline constexpr uint8_t kAO_DACDisable = 10;
inline constexpr uint8_t kAO_DACFlag = 11;
inline constexpr uint8_t kRoutableSendRoutes = 9;
}  // namespace nBraidMethod

// Calls made without a reservation use fixed transfer ids.
inline constexpr uint8_t kVersionQueryBTID = 0;
inline constexpr uint8_t kAutoUpdateBTID = 0;
inline constexpr uint8_t kSignalStreamingBTID = 7;

// The catalogue, for listings and the pass-through: every class the module
// calls and the method ids it uses on it.
struct tBraidClassEntry {
  uint16_t classId;
  const char* name;
  const uint8_t* methods;
  uint8_t methodCount;
};
const tBraidClassEntry* braidClassCatalogue(size_t* count);
// Null for an id the module does not call.
const tBraidClassEntry* findBraidClass(uint16_t classId);

struct tBraidVersionRecord {
  uint16_t first = 0;
  uint16_t second = 0;
  uint32_t current = 0;
  uint32_t oldestCompatible = 0;
};

struct Global_Class {
  // Method 0: u16, u16, u32 current version, u32 oldest compatible version
  // and a byte block (the two u16 and the block are the device's own and
  // are not used). A proxy without transport is kErrMissingObject.
  static void getVersionRecord(const tRemoteObjectProxy& proxy, uint16_t& first, uint16_t& second, uint32_t& current,
                               uint32_t& oldestCompatible, tByteVector& trailer, tStatus2& status);
  static void getVersionRecord(const tRemoteObjectProxy& proxy, tBraidVersionRecord& record, tStatus2& status);
  // Whether the device's firmware must be updated to serve the expected
  // version: false at once for expected 0 or an error in the status;
  // otherwise false when the device's current version is the expected one,
  // or newer and still compatible with it, true when it is older or no
  // longer compatible. False whenever the query failed.
  static bool isUpdateRequired(nVQBXL100::iMessageDispatcher* transport, uint32_t expectedVersion, tStatus2& status);
};

struct tControl {
  // Method 9 on object 0 under the fixed id; kErrMissingObject without
  // transport.
  static void beginAutoUpdate(nVQBXL100::iMessageDispatcher* transport, tStatus2& status);
  // Method 19 (u32 0): one u32 array and four u16 arrays. Whether they
  // agree in length is the caller's to check.
  // Method 13 (u8 endpoint address): the largest frame the endpoint
  // carries, as u16, and a u8 the module does not use.
  static uint16_t getEndpointPayloadSize(const tRemoteObjectProxy& proxy, uint8_t endpointAddress, tStatus2& status);
  // Method 15, no payload; status only. What the device does with it is
  // its own.
  static void prepareLink(const tRemoteObjectProxy& proxy, tStatus2& status);
  static void getDMAEndpointDescription(const tRemoteObjectProxy& proxy, tU32Vector& first, tU16Vector& second,
                                        tU16Vector& third, tU16Vector& fourth, tU16Vector& fifth, tStatus2& status);
};

// The device's check of its own hardware (class 1286), method 8: status
// only; kErrHardwareVerificationPending while the device is not ready.
struct tHardwareVerification {
  static void verify(const tRemoteObjectProxy& proxy, tStatus2& status);
};

struct tAO_DAC {
  // Method 9 on object 0: a u32 array of values, then a u16 array of the
  // DAC object ids, element i of one belonging to element i of the other
  // (arrays of different lengths: kErrInvalidArgument, nothing sent).
  using tWriteSeveralArguments = tBraidArguments<tU32ArrayArgument, tU16ArrayArgument>;
  static tWriteSeveralArguments writeSeveralArguments(const tU32Vector& values, const tU16Vector& objectIds) {
    return tWriteSeveralArguments(arrayOf(values), arrayOf(objectIds));
  }
  static void writeSeveral(const tRemoteObjectProxy& proxy, const tU32Vector& values, const tU16Vector& objectIds,
                           tStatus2& status);
  // Under a transfer id of the reserver; an abortable one lets another
  // thread cut a blocked send short (tAutoBTIDAborter).
  static void writeSeveral(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport,
                           const tU32Vector& values, const tU16Vector& objectIds, tStatus2& status,
                           bool abortable = false);

  // Method 8 on the DAC of `channel`: the six configuration bytes in the
  // order the device takes them (codes of settings 2, 3, 5 and 6, the
  // product's AO capability byte, the coupling flag).
  static constexpr size_t kConfigurationBytes = 6;
  static void configure(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport,
                        uint16_t channel, const uint8_t (&bytes)[kConfigurationBytes], tStatus2& status);
  // Method 10 on the DAC of `channel`: switched off.
  static void disable(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport, uint16_t channel,
                      tStatus2& status);
  // Method 11 on the DAC of `channel`: the channel's flag byte.
  static void setFlag(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport, uint16_t channel,
                      uint8_t flag, tStatus2& status);
};

// The device's scanning front end (object 0). Every call is made under a
// transfer id of the caller's reserver, held for that call only.
struct tAIScanningFrontEnd {
  static constexpr size_t kEntryBytes = 9;
  // Method 8: whether the first channel's extra field is set.
  static void setExtraFlag(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport, uint8_t flag,
                           tStatus2& status);
  // Method 9: one scan-list entry, nine bytes in the order given.
  static void writeEntry(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport,
                         const uint8_t (&bytes)[kEntryBytes], tStatus2& status);
  // Method 10: a chunk of configuration words.
  static void writeWords(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport,
                         const uint16_t* words, size_t count, tStatus2& status);
  // Method 11: the scan list starts again.
  static void startScanList(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport,
                            tStatus2& status);
  // Methods 12 (the token after a flush) and 13 (the present token). The
  // token is written only when the call succeeded.
  static void flushToken(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport,
                         uint32_t& token, tStatus2& status);
  static void presentToken(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport,
                           uint32_t& token, tStatus2& status);
};

// The device's non-scanning front end (object 0), called as the scanning one.
struct tAINonScanningFrontEnd {
  // Method 8: a channel table follows.
  static void startTable(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport,
                         tStatus2& status);
  // Method 9: a chunk of entries (channel in the high byte, range code in
  // the low byte).
  static void writeEntries(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport,
                           const uint16_t* entries, size_t count, tStatus2& status);
  // Methods 10 and 11: the table's selector and its mode flag.
  static void setSelector(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport,
                          uint8_t selector, tStatus2& status);
  static void setMode(nVQBXL100::iBTIDReserver* reserver, nVQBXL100::iMessageDispatcher* transport, uint8_t mode,
                      tStatus2& status);
};

// The device's tRoutable objects (class 1281): the call the remote
// routables (nVQTESSL100::tRoutable, which bears the class's name) send
// their routes with.
struct tRoutableCall {
  // Method 9 on the routable's object: a u32 array of route ids, then a u32
  // array of the values to route, element i of one belonging to element i
  // of the other (arrays of different lengths: kErrInvalidArgument, nothing
  // sent). Status only.
  using tSendRoutesArguments = tBraidArguments<tU32ArrayArgument, tU32ArrayArgument>;
  static void sendRoutes(const tRemoteObjectProxy& proxy, const tU32Vector& routeIds, const tU32Vector& values,
                         tStatus2& status);
};

// The device's signal-streaming object of one endpoint (class 2, object the
// endpoint id's low byte, fixed transfer id 7): the transfer counts the data
// mover reports. Method 8 goes out as a call or one-way, method 9 only
// one-way.
struct SignalStreaming {
  // Method 8 as a call (reply requested, status read).
  static void reportCount(const tRemoteObjectProxy& proxy, uint32_t count, tStatus2& status);
  // The one-way message of method 8 or 9 with its count, built into a
  // prepared transfer (reply-requested flag 0).
  static void buildOneWayCount(nVQBXL100::tRequestTransfer& transfer, uint8_t methodId, uint16_t objectId,
                               uint32_t count, tStatus2& status);
};

// The device's endpoint managers (class 764, object the endpoint id): each
// call reserves a transfer id through the caller's reserver and answers
// with a status block only.
struct tEndpointManagerCall {
  // Method 8: the low bytes of the open mode and the open size.
  static void open(nVQBXL100::iBTIDReserver* reserver, uint16_t endpointId, nVQBXL100::iMessageDispatcher* transport,
                   uint8_t mode, uint8_t size, tStatus2& status);
  // Methods 9, 10 and 11, no arguments. A close the device answers with
  // kErrBraidEndpointUnsupported is the caller's to forgive.
  static void start(nVQBXL100::iBTIDReserver* reserver, uint16_t endpointId, nVQBXL100::iMessageDispatcher* transport,
                    tStatus2& status);
  static void stop(nVQBXL100::iBTIDReserver* reserver, uint16_t endpointId, nVQBXL100::iMessageDispatcher* transport,
                   tStatus2& status);
  static void close(nVQBXL100::iBTIDReserver* reserver, uint16_t endpointId, nVQBXL100::iMessageDispatcher* transport,
                    tStatus2& status);
};
