// A simulated USB board that answers Braid requests, USB control transfers
// and descriptor requests: an object table keyed by (class, object) with a
// handler per method, plus the board's USB side. It is an iBoardPeer, so the
// transport talks to it in this process exactly as it talks to a board
// behind a socket (sim/braiddevice/simBoardSocketServer.h serves this same object).
//
// Requests are decoded strictly (sim/braiddevice/simPayloadCodec.h): a payload of
// the wrong shape is answered with kSimMalformedPayload and the handler's
// results are dropped, so an encoding fault cannot pass for a good call.
// A test can script the board's status for a method, delay, hold or drop a
// reply, answer raw bytes of its choice, and fire events. Every exchange is
// logged with its exact bytes.
//
// Adding a class is one registration: addClass(id, name) and a handler per
// method (see simBraidStandardClasses.cpp for Global_Class and tControl).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "braiddevice/simAnalogClasses.h"
#include "braiddevice/simBraidInputFIFO.h"
#include "braiddevice/simOutputClasses.h"
#include "braiddevice/simPayloadCodec.h"
#include "braidtransport/peer.h"

namespace nSim {

// The board's own codes for requests it cannot serve.
inline constexpr int32_t kSimMalformedPayload = -225300;  // arguments do not match the method's encodings
inline constexpr int32_t kSimUnknownClass = -225301;
inline constexpr int32_t kSimUnknownObject = -225302;
inline constexpr int32_t kSimUnknownMethod = -225303;
inline constexpr int32_t kSimBadFraming = -225304;    // short header, padding not zero or not word-aligned
inline constexpr int32_t kSimControlStall = -50401;   // a control or descriptor request the board refuses
inline constexpr int32_t kSimLinkCut = -50405;        // the link is gone (the transport's own code for it)

inline constexpr int32_t kAnyId = -1;
inline constexpr uint32_t kHoldUntilReleased = 0xFFFFFFFFu;

class tSimBraidBoard;

// One request as a handler sees it.
struct tSimCall {
  uint16_t classId;
  uint16_t objectId;
  uint8_t methodId;
  tPayloadDecoder& in;
  tResultWriter& out;
  tSimBraidBoard& board;
  bool replyRequested = true;  // false: a one-way message, its answer goes nowhere
};
// Returns the board's status for the call (0: success; the results in
// `out` are sent only then, or with a warning).
using tSimMethod = std::function<int32_t(tSimCall& call)>;

class tSimClass {
 public:
  tSimClass(uint16_t id, std::string name) : _id(id), _name(std::move(name)) {}
  // Which objects exist (default: object 0 only).
  tSimClass& objects(std::set<uint16_t> ids);
  tSimClass& anyObject();
  tSimClass& method(uint8_t id, tSimMethod handler);

  uint16_t id() const { return _id; }
  const std::string& name() const { return _name; }
  bool hasObject(uint16_t objectId) const { return _anyObject || _objects.count(objectId) != 0; }
  const tSimMethod* find(uint8_t methodId) const;

 private:
  uint16_t _id;
  std::string _name;
  std::set<uint16_t> _objects{0};
  bool _anyObject = false;
  std::map<uint8_t, tSimMethod> _methods;
};

// What the board does with the next matching request(s).
struct tSimScript {
  uint16_t classId = 0;
  int32_t objectId = kAnyId;
  int32_t methodId = kAnyId;
  uint32_t times = 1;  // 0: every matching request from now on

  enum class tAction { kStatus, kDelay, kDrop, kRawReply };
  tAction action = tAction::kStatus;
  int32_t status = 0;                     // kStatus: the board's status instead of the handler's
  std::vector<uint8_t> extraStatusBytes;  // kStatus: bytes the status block carries behind the status
  uint32_t delayMilliseconds = 0;         // kDelay (kHoldUntilReleased: until releaseHeld)
  std::vector<uint8_t> rawBytes;          // kRawReply: the reply's bytes from byte 6 on

  static tSimScript boardStatus(uint16_t classId, int32_t status, std::vector<uint8_t> extra = {}) {
    tSimScript s;
    s.classId = classId;
    s.status = status;
    s.extraStatusBytes = std::move(extra);
    return s;
  }
  static tSimScript delay(uint16_t classId, uint32_t milliseconds) {
    tSimScript s;
    s.classId = classId;
    s.action = tAction::kDelay;
    s.delayMilliseconds = milliseconds;
    return s;
  }
  static tSimScript hold(uint16_t classId) { return delay(classId, kHoldUntilReleased); }
  static tSimScript drop(uint16_t classId) {
    tSimScript s;
    s.classId = classId;
    s.action = tAction::kDrop;
    return s;
  }
  static tSimScript rawReply(uint16_t classId, std::vector<uint8_t> fromByte6) {
    tSimScript s;
    s.classId = classId;
    s.action = tAction::kRawReply;
    s.rawBytes = std::move(fromByte6);
    return s;
  }
  tSimScript& onObject(uint16_t id) {
    objectId = id;
    return *this;
  }
  tSimScript& onMethod(uint8_t id) {
    methodId = id;
    return *this;
  }
  tSimScript& repeat(uint32_t count) {
    times = count;
    return *this;
  }
};

struct tSimExchange {
  std::vector<uint8_t> request;
  std::vector<uint8_t> reply;  // empty when none went (one-way, dropped, held)
  std::string note;            // what the board made of it
};

struct tSimControlExchange {
  nVQBXL100::tUsbSetupPacket setup;
  std::vector<uint8_t> data;  // what went out (host-to-device) or came back
  int32_t status;
};

// The board's state for the two framework classes.
struct tSimGlobalClassState {
  uint16_t first = 1;
  uint16_t second = 0;
  uint32_t current = 0x1901C005;
  uint32_t oldestCompatible = 0x1901C005;
  std::vector<uint8_t> trailer{'s', 'i', 'm'};
};

struct tSimControlState {
  uint32_t autoUpdatesBegun = 0;
  uint32_t lastDescriptionArgument = 0;
  // Method 19's five arrays, one element per data endpoint: a u32 value,
  // then the endpoint ids, the USB interface numbers, the alternate setting
  // for a non-zero open mode and the one for open mode 0 (the board's
  // interfaces, in tSimUsbState, have them).
  std::vector<uint32_t> endpointWords{0x81, 0x02};
  std::vector<uint16_t> endpointA{1, 2};
  std::vector<uint16_t> endpointB{1, 2};
  std::vector<uint16_t> endpointC{2, 2};
  std::vector<uint16_t> endpointD{1, 1};
  // Method 13: the frame size of each endpoint by its address (an address
  // not listed answers kSimUnknownObject), and the byte behind it.
  std::map<uint8_t, uint16_t> endpointFrameSizes{{0x03, 512}, {0x81, 512}};
  uint8_t endpointFrameTail = 0;
  std::vector<uint8_t> frameSizeQueries;
  // Method 15: how often it was asked, and the board's answer.
  uint32_t linkPreparations = 0;
  int32_t linkPreparationStatus = 0;
};

// The board's check of its own hardware (tHardwareVerification, class
// 1286): method 8 answers kSimVerificationPending for the first `pending`
// requests, then success.
inline constexpr int32_t kSimVerificationPending = -225270;
struct tSimVerificationState {
  uint32_t pending = 0;
  uint32_t requests = 0;
};

// The board temperature sensor (tTempSensor, class 1288): method 8 answers
// the raw reading as a u16.
struct tSimTempSensorState {
  uint16_t reading = 0x0C80;
  uint32_t readings = 0;
};

// The board's USB side.
struct tSimUsbState {
  uint16_t vendorId = 0x3923;
  uint16_t productId = 0x7272;
  uint8_t serialIndex = 3;                 // 0: the board has no serial-number string
  std::vector<uint8_t> serialText;         // UTF-16LE, as the descriptor carries it
  // Vendor requests: what a device-to-host request answers, by request
  // code; host-to-device data is kept under its request code too, so a
  // write can be read back.
  std::map<uint8_t, std::vector<uint8_t>> vendorAnswers;
  std::map<uint8_t, int32_t> failingRequests;  // request code -> status
  std::set<uint8_t> refusedStrings;            // string descriptors the board stalls
  // Interface number -> its alternate settings; a set-interface request
  // for any other pair is stalled. Selections are in the control log.
  std::map<uint8_t, std::set<uint8_t>> interfaces{{1, {0, 1, 2}}, {2, {0, 1, 2}}};
};

// The board end of a bulk pipe out of the host: the most bytes one
// transfer may carry, and one transfer arriving (0 or the board's code).
class iSimBulkOutPipe {
 public:
  virtual uint32_t transferSize() const = 0;
  virtual int32_t take(const uint8_t* bytes, size_t length) = 0;

 protected:
  ~iSimBulkOutPipe() = default;
};

// The board's code for a bulk pipe out of the host it does not have.
inline constexpr int32_t kSimNoSuchBulkPipe = -225312;

class tSimBraidBoard final : public nVQBXL100::iBoardPeer {
 public:
  // With Global_Class, tControl, tHardwareVerification and tTempSensor registered over the state
  // below.
  tSimBraidBoard();
  ~tSimBraidBoard();
  tSimBraidBoard(const tSimBraidBoard&) = delete;
  tSimBraidBoard& operator=(const tSimBraidBoard&) = delete;

  // Registers a class (replacing one of the same id) and returns it for its
  // objects and methods.
  tSimClass& addClass(uint16_t id, const std::string& name);

  // State of the standard classes and the USB side; change it between calls.
  tSimGlobalClassState& global() { return _global; }
  tSimControlState& control() { return _control; }
  tSimTempSensorState& tempSensor() { return _tempSensor; }
  tSimVerificationState& verification() { return _verification; }
  tSimInputFIFOState& inputFIFO() { return _inputFIFO; }
  // The input FIFO class also serves these objects (simBraidInputFIFO.cpp).
  void addInputFIFOObjects(const std::set<uint16_t>& objectIds);
  tSimOutputState& output() { return _output; }
  tSimAnalogState& analog() { return _analog; }
  tSimUsbState& usb() { return _usb; }
  void setSerialNumber(const std::string& ascii);  // stored as UTF-16LE
  // Success answered as a 6-byte status block (status 0) instead of the
  // 2-byte one.
  void setLongSuccessBlock(bool on) { _longSuccessBlock = on; }

  void script(const tSimScript& script);
  void clearScripts();

  // The USB link as a pulled cable or a wedged port leaves it: the host's
  // transport hears the link is lost (kErrCancelled, -50405) and every later
  // request is refused with that code, until the port is reset. A reset
  // brings the link back: scripts and held replies are forgotten, and the
  // next transport finds the board answering.
  void cutLink();
  void resetPort();
  bool linkCut() const;
  uint32_t portResets() const;
  // Held (and delayed) replies go out now.
  void releaseHeld();
  void fireEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                 const std::vector<uint8_t>& payload = {});

  std::vector<tSimExchange> exchanges() const;
  std::vector<tSimControlExchange> controlExchanges() const;
  void clearLog();
  // Called for every exchange as it is logged (a program watching traffic).
  void setObserver(std::function<void(const tSimExchange&)> observer);

  // The reply a request frame gets, without sending it anywhere (seeds and
  // tests of the board alone); empty for none.
  std::vector<uint8_t> answer(const std::vector<uint8_t>& request);

  // The pipe's board end for the endpoint address (null detaches); it must
  // stay until detached.
  void attachBulkOut(uint8_t endpoint, iSimBulkOutPipe* pipe);

  // iBoardPeer
  void attachSink(nVQBXL100::iBoardPeerSink* sink) override;
  int32_t sendBraid(const uint8_t* bytes, size_t length) override;
  int32_t controlTransfer(const nVQBXL100::tUsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) override;
  int32_t getDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer, uint32_t capacity,
                        uint32_t* length) override;
  int32_t bulkOutSize(uint8_t endpoint, uint32_t* size) override;
  int32_t bulkOut(uint8_t endpoint, const uint8_t* bytes, uint32_t length) override;

 private:
  struct tOutcome {
    std::vector<uint8_t> reply;
    bool send = false;
    uint32_t delayMilliseconds = 0;
  };
  struct tHeld {
    std::vector<uint8_t> reply;
    uint64_t dueNanoseconds;  // UINT64_MAX: until released
  };

  tOutcome handle(const std::vector<uint8_t>& request, std::string& note);
  std::vector<uint8_t> replyFrame(const std::vector<uint8_t>& request, int32_t status,
                                  const std::vector<uint8_t>& extraStatus, const std::vector<uint8_t>& results) const;
  std::optional<tSimScript> takeScript(uint16_t classId, uint16_t objectId, uint8_t methodId);
  void emit(const std::vector<uint8_t>& frame);
  void log(tSimExchange exchange);
  void runTimer();

  void registerStandardClasses();
  void registerInputFIFOClass();
  void registerOutputClasses();
  void registerAnalogClasses();

  // Classes, scripts, state and logs. Recursive: a handler may fire an
  // event, whose observer may call the board again on the same thread.
  mutable std::recursive_mutex _lock;
  std::map<uint16_t, std::unique_ptr<tSimClass>> _classes;
  std::vector<tSimScript> _scripts;
  tSimGlobalClassState _global;
  tSimControlState _control;
  tSimTempSensorState _tempSensor;
  tSimVerificationState _verification;
  tSimInputFIFOState _inputFIFO;
  tSimOutputState _output;
  tSimAnalogState _analog;
  tSimUsbState _usb;
  std::map<uint8_t, iSimBulkOutPipe*> _bulkOut;
  bool _longSuccessBlock = false;
  bool _linkCut = false;
  uint32_t _portResets = 0;
  std::vector<tSimExchange> _log;
  std::vector<tSimControlExchange> _controlLog;
  std::function<void(const tSimExchange&)> _observer;

  std::recursive_mutex _sinkLock;  // held while the sink is called
  nVQBXL100::iBoardPeerSink* _sink = nullptr;

  std::mutex _heldLock;
  std::vector<tHeld> _held;
  bool _stopping = false;
  std::thread _timer;
  std::condition_variable _wake;
};

}  // namespace nSim
