/*
 * Plays a board that answers braid requests, USB control and descriptor queries and bulk-out
 * transfers from state in memory. A braid request goes through handle, which checks the framing,
 * finds class, object and method, runs the handler and lets a script alter the outcome. sendBraid
 * then logs the exchange and either emits the reply at once or parks it for the timer thread.
 * _lock covers classes, scripts, logs and USB state, _heldLock the parked replies, and _sinkLock
 * the attached sink. The functions here that need more than one take them in turn and not nested.
 */
#include "braiddevice/simBraidBoard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace nSim {
namespace {

uint64_t nowNanoseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

// --- Classes -------------------------------------------------------------------

tSimClass& tSimClass::objects(std::set<uint16_t> ids) {
  _objects = std::move(ids);
  // The last call wins: naming ids cancels an earlier anyObject, while anyObject leaves the named
  // ids stored.
  _anyObject = false;
  return *this;
}

tSimClass& tSimClass::anyObject() {
  _anyObject = true;
  return *this;
}

tSimClass& tSimClass::method(uint8_t id, tSimMethod handler) {
  _methods[id] = std::move(handler);
  return *this;
}

const tSimMethod* tSimClass::find(uint8_t methodId) const {
  auto it = _methods.find(methodId);
  // The pointer refers into the map, so it holds only while the method's entry stays there.
  return it == _methods.end() ? nullptr : &it->second;
}

// --- The board -----------------------------------------------------------------

tSimBraidBoard::tSimBraidBoard() {
  registerStandardClasses();
  registerInputFIFOClass();
  registerOutputClasses();
  registerAnalogClasses();
  setSerialNumber("01A2B3C4");
  // The timer thread starts last, once the classes and the serial number are in place.
  _timer = std::thread([this] { runTimer(); });
}

tSimBraidBoard::~tSimBraidBoard() {
  {
    // Setting the flag under the lock keeps the timer from missing the wake-up between testing
    // _stopping and starting to wait.
    std::lock_guard<std::mutex> guard(_heldLock);
    _stopping = true;
    _wake.notify_all();
  }
  _timer.join();
}

tSimClass& tSimBraidBoard::addClass(uint16_t id, const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  auto& slot = _classes[id];
  // Registering an id again destroys the earlier class, and references returned for it dangle.
  slot = std::make_unique<tSimClass>(id, name);
  return *slot;
}

void tSimBraidBoard::setSerialNumber(const std::string& ascii) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _usb.serialText.clear();
  for (char c : ascii) {
    // String descriptors hold UTF-16 with the low byte first, so each ASCII character becomes
    // itself and a zero: eight characters give 16 bytes.
    _usb.serialText.push_back(static_cast<uint8_t>(c));
    _usb.serialText.push_back(0);
  }
}

void tSimBraidBoard::script(const tSimScript& script) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _scripts.push_back(script);
}

void tSimBraidBoard::clearScripts() {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _scripts.clear();
}

// The oldest matching script wins, with kAnyId as a wildcard for object and method but not for
// class. The caller must hold _lock.
std::optional<tSimScript> tSimBraidBoard::takeScript(uint16_t classId, uint16_t objectId, uint8_t methodId) {
  for (auto it = _scripts.begin(); it != _scripts.end(); ++it) {
    if (it->classId != classId) continue;
    if (it->objectId != kAnyId && it->objectId != objectId) continue;
    if (it->methodId != kAnyId && it->methodId != methodId) continue;
    tSimScript taken = *it;
    // A script with times 3 drops to 2, then 1, and is erased on its third match. One that starts
    // at 0 is not counted down and stays until the scripts are cleared. The copy above is taken
    // first because erasing invalidates the iterator.
    if (it->times == 1)
      _scripts.erase(it);
    else if (it->times > 1)
      --it->times;
    return taken;
  }
  return std::nullopt;
}

std::vector<uint8_t> tSimBraidBoard::replyFrame(const std::vector<uint8_t>& request, int32_t status,
                                                const std::vector<uint8_t>& extraStatus,
                                                const std::vector<uint8_t>& results) const {
  // The request's first two bytes are echoed, with zero standing in for one that a short request
  // lacks.
  std::vector<uint8_t> frame{request.size() > 0 ? request[0] : uint8_t{0}, request.size() > 1 ? request[1] : uint8_t{0},
                             0, 0, 0, 0};
  // The block length counts its own two bytes, so plain success is just 2. The long form is 6 plus
  // the extra status bytes: three of them give 9. Results follow the block and are not counted in
  // it.
  if (status == 0 && extraStatus.empty() && !_longSuccessBlock) {
    appendBE16(frame, 2);
  } else {
    appendBE16(frame, static_cast<uint16_t>(6 + extraStatus.size()));
    appendBE32(frame, static_cast<uint32_t>(status));
    frame.insert(frame.end(), extraStatus.begin(), extraStatus.end());
  }
  // Results go with success and with warnings; an error carries none.
  if (status >= 0) frame.insert(frame.end(), results.begin(), results.end());
  return frame;
}

tSimBraidBoard::tOutcome tSimBraidBoard::handle(const std::vector<uint8_t>& request, std::string& note) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  tOutcome outcome;
  char text[160];
  if (request.size() < 8) {
    note = "short header";
    // The reply flag is honoured if the request is long enough to hold it; a shorter one gets no
    // reply.
    outcome.send = request.size() >= 3 && request[2] != 0;
    outcome.reply = replyFrame(request, kSimBadFraming, {}, {});
    return outcome;
  }
  uint8_t replyRequested = request[2];
  uint8_t methodId = request[3];
  uint16_t classId = be16(&request[4]);
  uint16_t objectId = be16(&request[6]);
  // The low two bits of the second byte give the number of padding bytes, 0 to 3. A six-byte
  // payload makes 8 + 6 = 14 bytes, so two zero bytes bring the request to 16.
  size_t pad = request[1] & 3u;
  std::snprintf(text, sizeof text, "class %u object %u method %u", classId, objectId, methodId);
  note = text;
  outcome.send = replyRequested != 0;
  bool padIsZero = std::all_of(request.end() - static_cast<std::ptrdiff_t>(std::min(pad, request.size())),
                               request.end(), [](uint8_t b) { return b == 0; });
  if (request.size() % 4 != 0 || request.size() - pad < 8 || !padIsZero) {
    note += ": bad framing";
    outcome.reply = replyFrame(request, kSimBadFraming, {}, {});
    return outcome;
  }

  // Taken before the lookups, so a request for an unknown class still uses up a matching script,
  // while a badly framed one does not.
  std::optional<tSimScript> script = takeScript(classId, objectId, methodId);
  tPayloadDecoder in(request.data() + 8, request.size() - pad - 8);
  tResultWriter out;
  int32_t status = 0;
  auto found = _classes.find(classId);
  if (found == _classes.end()) {
    status = kSimUnknownClass;
    note += ": no such class";
  } else if (!found->second->hasObject(objectId)) {
    status = kSimUnknownObject;
    note += ": no such object";
  } else if (const tSimMethod* method = found->second->find(methodId); method == nullptr) {
    status = kSimUnknownMethod;
    note += ": no such method";
  } else {
    // The handler runs with _lock held; the lock is recursive, so the handler can call back into
    // the board on the same thread.
    tSimCall call{classId, objectId, methodId, in, out, *this, replyRequested != 0};
    status = (*method)(call);
    // The payload must be consumed exactly. Bytes left over replace even a successful status, but
    // whatever the handler has already changed stays changed.
    if (!in.finished()) {
      status = kSimMalformedPayload;
      note += ": malformed payload (" + (in.failed() ? in.why() : std::string("bytes left over")) + ")";
    }
  }

  std::vector<uint8_t> extra;
  if (script) {
    switch (script->action) {
      case tSimScript::tAction::kStatus:
        // The handler has already run, so a scripted failure alters only what the host is told.
        // Results written by the handler still go out if the scripted status is zero or a warning.
        status = script->status;
        extra = script->extraStatusBytes;
        note += ": scripted status " + std::to_string(status);
        break;
      case tSimScript::tAction::kDelay:
        outcome.delayMilliseconds = script->delayMilliseconds;
        note += script->delayMilliseconds == kHoldUntilReleased ? ": held" : ": delayed";
        break;
      case tSimScript::tAction::kDrop:
        outcome.send = false;
        note += ": dropped";
        break;
      case tSimScript::tAction::kRawReply:
        // Everything after the six-byte reply header comes from the script, without a status block
        // or results. The reply is still sent only if the request asked for one.
        outcome.reply = {request[0], request[1], 0, 0, 0, 0};
        outcome.reply.insert(outcome.reply.end(), script->rawBytes.begin(), script->rawBytes.end());
        note += ": raw reply";
        return outcome;
    }
  }
  if (status != 0 && !script) note += ": status " + std::to_string(status);
  outcome.reply = replyFrame(request, status, extra, out.bytes());
  if (!outcome.send && replyRequested == 0) note += ": one-way";
  return outcome;
}

// A direct route for callers that want the reply bytes: it ignores a cut link and a scripted
// delay, logs nothing and emits nothing. An empty result means no reply is due.
std::vector<uint8_t> tSimBraidBoard::answer(const std::vector<uint8_t>& request) {
  std::string note;
  tOutcome outcome = handle(request, note);
  return outcome.send ? outcome.reply : std::vector<uint8_t>{};
}

void tSimBraidBoard::log(tSimExchange exchange) {
  std::function<void(const tSimExchange&)> observer;
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _log.push_back(exchange);
    // The observer is copied out so that it is called after this lock is released.
    observer = _observer;
  }
  if (observer) observer(exchange);
}

void tSimBraidBoard::emit(const std::vector<uint8_t>& frame) {
  // The lock is held through the callback, so once attachSink has returned, no other thread is
  // still inside the previous sink.
  std::lock_guard<std::recursive_mutex> guard(_sinkLock);
  if (_sink != nullptr) _sink->onBoardFrame(frame.data(), frame.size());
}

void tSimBraidBoard::attachSink(nVQBXL100::iBoardPeerSink* sink) {
  std::lock_guard<std::recursive_mutex> guard(_sinkLock);
  _sink = sink;
}

int32_t tSimBraidBoard::sendBraid(const uint8_t* bytes, size_t length) {
  // A request on a cut link is neither run nor logged.
  if (linkCut()) return kSimLinkCut;
  std::vector<uint8_t> request(bytes, bytes + length);
  std::string note;
  tOutcome outcome = handle(request, note);
  bool now = outcome.send && outcome.delayMilliseconds == 0;
  // Logged before the reply is emitted, so a host that has its reply will find the exchange in the
  // log. A delayed or dropped reply is logged as empty.
  log(tSimExchange{request, now ? outcome.reply : std::vector<uint8_t>{}, note});
  if (now) {
    emit(outcome.reply);
  } else if (outcome.send) {
    std::lock_guard<std::mutex> guard(_heldLock);
    // UINT64_MAX marks a reply the timer does not release; it waits for releaseHeld. Otherwise
    // milliseconds become nanoseconds: 250 gives 250,000,000 added to the present time.
    uint64_t due = outcome.delayMilliseconds == kHoldUntilReleased
                       ? UINT64_MAX
                       : nowNanoseconds() + uint64_t{outcome.delayMilliseconds} * 1'000'000;
    _held.push_back(tHeld{outcome.reply, due});
    // The timer may be sleeping toward a later deadline, so it is woken to work out the nearest
    // one again.
    _wake.notify_all();
  }
  return 0;
}

void tSimBraidBoard::cutLink() {
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    // The flag goes up before the held replies are cleared, so later requests are already refused
    // when the sink hears of the loss.
    _linkCut = true;
  }
  {
    // What the board held back never comes.
    std::lock_guard<std::mutex> guard(_heldLock);
    _held.clear();
  }
  std::lock_guard<std::recursive_mutex> guard(_sinkLock);
  if (_sink != nullptr) _sink->onLinkLost(kSimLinkCut);
}

void tSimBraidBoard::resetPort() {
  {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _linkCut = false;
    // A reset also forgets pending scripts and held replies; classes, logs and USB state are kept.
    _scripts.clear();
    ++_portResets;
  }
  std::lock_guard<std::mutex> guard(_heldLock);
  _held.clear();
}

bool tSimBraidBoard::linkCut() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _linkCut;
}

uint32_t tSimBraidBoard::portResets() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _portResets;
}

void tSimBraidBoard::releaseHeld() {
  std::vector<tHeld> held;
  {
    std::lock_guard<std::mutex> guard(_heldLock);
    // Swapping the list out lets the frames be emitted without _heldLock. Replies with an ordinary
    // delay that is not yet over are released as well.
    held.swap(_held);
  }
  for (const tHeld& h : held) emit(h.reply);
}

void tSimBraidBoard::runTimer() {
  std::unique_lock<std::mutex> guard(_heldLock);
  while (!_stopping) {
    uint64_t now = nowNanoseconds();
    uint64_t next = UINT64_MAX;
    std::vector<std::vector<uint8_t>> due;
    // Each pass collects the replies that are due and finds the nearest deadline among the rest.
    for (auto it = _held.begin(); it != _held.end();) {
      if (it->dueNanoseconds <= now) {
        due.push_back(std::move(it->reply));
        it = _held.erase(it);
      } else {
        next = std::min(next, it->dueNanoseconds);
        ++it;
      }
    }
    if (!due.empty()) {
      guard.unlock();
      for (const auto& frame : due) emit(frame);
      guard.lock();
      // Replies may have been added or removed while the lock was released, so the list is scanned
      // again instead of sleeping on an outdated deadline.
      continue;
    }
    // No finite deadline means that nothing is held, or only replies awaiting releaseHeld. These
    // need an open-ended wait, since the distance to UINT64_MAX would not fit a signed nanosecond
    // count.
    if (next == UINT64_MAX)
      _wake.wait(guard);
    else
      _wake.wait_for(guard, std::chrono::nanoseconds(next - now));
  }
}

void tSimBraidBoard::fireEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                               const std::vector<uint8_t>& payload) {
  // The third byte is 1 in an event and 0 in a reply. Class, object, event and value bring the
  // header to 16 bytes before the payload.
  std::vector<uint8_t> frame{0, 0, 1, 0, 0, 0};
  appendBE16(frame, classId);
  appendBE16(frame, objectId);
  appendBE16(frame, eventId);
  appendBE32(frame, static_cast<uint32_t>(value));
  frame.insert(frame.end(), payload.begin(), payload.end());
  log(tSimExchange{{}, frame, "event " + std::to_string(eventId) + " of class " + std::to_string(classId)});
  emit(frame);
}

std::vector<tSimExchange> tSimBraidBoard::exchanges() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _log;
}

std::vector<tSimControlExchange> tSimBraidBoard::controlExchanges() const {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  return _controlLog;
}

void tSimBraidBoard::clearLog() {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _log.clear();
  _controlLog.clear();
}

void tSimBraidBoard::setObserver(std::function<void(const tSimExchange&)> observer) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  _observer = std::move(observer);
}

// --- USB side ---------------------------------------------------------------------

int32_t tSimBraidBoard::controlTransfer(const nVQBXL100::tUsbSetupPacket& setup, uint8_t* data,
                                        uint32_t* transferred) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  *transferred = 0;
  if (_linkCut) return kSimLinkCut;
  bool toHost = (setup.requestType & 0x80) != 0;
  tSimControlExchange exchange{setup, {}, 0};
  // Vendor writes come as 0x40. Vendor reads come as 0x80 from the host
  // driver this board was made for, which the board honours, and as 0xC0.
  bool accepted = toHost ? (setup.requestType == 0x80 || setup.requestType == 0xC0) : setup.requestType == 0x40;
  // Looked up here but consulted only after the set-interface and request-type checks, so an entry
  // for this request number does not affect a standard set-interface.
  auto failing = _usb.failingRequests.find(setup.request);
  if (setup.requestType == nVQBXL100::kUsbStandardInterfaceRequest && setup.request == nVQBXL100::kUsbSetInterface) {
    // The standard set-interface request: no data, the setting in the
    // value, the interface in the index.
    auto found = _usb.interfaces.find(static_cast<uint8_t>(setup.index));
    // The lookup above uses only the low byte of the index, so the range checks matter: without
    // them index 0x0101 would pass for interface 1.
    const bool known = setup.length == 0 && setup.index <= 0xFF && setup.value <= 0xFF &&
                       found != _usb.interfaces.end() && found->second.count(static_cast<uint8_t>(setup.value)) != 0;
    exchange.status = known ? 0 : kSimControlStall;
  } else if (!accepted) {
    exchange.status = kSimControlStall;
  } else if (failing != _usb.failingRequests.end()) {
    exchange.status = failing->second;
  } else if (!toHost) {
    if (setup.length != 0) exchange.data.assign(data, data + setup.length);
    // What a vendor write carries becomes the answer to later reads of the same request number,
    // replacing the previous one.
    _usb.vendorAnswers[setup.request] = exchange.data;
    *transferred = setup.length;
  } else {
    auto answer = _usb.vendorAnswers.find(setup.request);
    if (answer == _usb.vendorAnswers.end()) {
      exchange.status = kSimControlStall;
    } else {
      // The shorter length wins: ten stored bytes read with length 4 give four, and read with
      // length 64 give ten.
      size_t n = std::min<size_t>(answer->second.size(), setup.length);
      if (n != 0) std::memcpy(data, answer->second.data(), n);
      exchange.data.assign(answer->second.begin(), answer->second.begin() + static_cast<std::ptrdiff_t>(n));
      *transferred = static_cast<uint32_t>(n);
    }
  }
  // Stalls and scripted failures are logged too, with their status; only a transfer on a cut link
  // returns before this.
  _controlLog.push_back(exchange);
  return exchange.status;
}

int32_t tSimBraidBoard::getDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                                      uint32_t capacity, uint32_t* length) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  *length = 0;
  if (_linkCut) return kSimLinkCut;
  std::vector<uint8_t> bytes;
  if (type == nVQBXL100::kUsbDescriptorDevice) {
    // Multi-byte fields go low byte first, so a vendor id of 0x1234 is written as 0x34, 0x12.
    bytes = {18,
             nVQBXL100::kUsbDescriptorDevice,
             0x00,
             0x02,
             0xFF,
             0x00,
             0x00,
             64,
             static_cast<uint8_t>(_usb.vendorId),
             static_cast<uint8_t>(_usb.vendorId >> 8),
             static_cast<uint8_t>(_usb.productId),
             static_cast<uint8_t>(_usb.productId >> 8),
             0x00,
             0x01,
             1,
             2,
             _usb.serialIndex,
             1};
  } else if (type == nVQBXL100::kUsbDescriptorConfiguration && index == 0) {
    // One configuration: each interface at each of its settings with one
    // bulk endpoint (IN, numbered after the interface).
    bytes = {9, nVQBXL100::kUsbDescriptorConfiguration, 0, 0, static_cast<uint8_t>(_usb.interfaces.size()), 1, 0, 0x80, 50};
    for (const auto& [number, settings] : _usb.interfaces) {
      for (uint8_t setting : settings) {
        // Each setting adds 9 + 7 = 16 bytes. The high bit of the endpoint address means IN, so
        // interface 2 gets 0x82; the bytes 0, 2 are a packet size of 512.
        const uint8_t endpoint[] = {9, nVQBXL100::kUsbDescriptorInterface, number, setting, 1, 0xFF, 0, 0, 0,
                                    7, nVQBXL100::kUsbDescriptorEndpoint, static_cast<uint8_t>(0x80 | number), 2, 0, 2, 0};
        bytes.insert(bytes.end(), std::begin(endpoint), std::end(endpoint));
      }
    }
    // The total length was left at zero until the blocks were in place. Three settings in all give
    // 9 + 3 * 16 = 57.
    bytes[2] = static_cast<uint8_t>(bytes.size());
    bytes[3] = static_cast<uint8_t>(bytes.size() >> 8);
  } else if (type == nVQBXL100::kUsbDescriptorString && _usb.refusedStrings.count(index) != 0) {
    // Tested ahead of the other string cases, so a refused index stalls even if it is 0 or the
    // serial number's.
    return kSimControlStall;
  } else if (type == nVQBXL100::kUsbDescriptorString && index == 0) {
    // String 0 lists the supported languages, here only 0x0409, the one the serial number is
    // answered for.
    bytes = {4, nVQBXL100::kUsbDescriptorString, 0x09, 0x04};
  } else if (type == nVQBXL100::kUsbDescriptorString && index != 0 && index == _usb.serialIndex &&
             language == 0x0409) {
    // The descriptor's length is a single byte: 252 bytes of text plus the two-byte header make
    // 254. An even limit also avoids splitting a UTF-16 unit.
    size_t text = std::min<size_t>(_usb.serialText.size(), 252);
    bytes = {static_cast<uint8_t>(2 + text), nVQBXL100::kUsbDescriptorString};
    bytes.insert(bytes.end(), _usb.serialText.begin(), _usb.serialText.begin() + static_cast<std::ptrdiff_t>(text));
  } else {
    return kSimControlStall;
  }
  // A small buffer gets the first bytes and still succeeds, so a host can read nine bytes of the
  // configuration to learn its total length.
  size_t n = std::min<size_t>(bytes.size(), capacity);
  if (n != 0) std::memcpy(buffer, bytes.data(), n);
  *length = static_cast<uint32_t>(n);
  return 0;
}

void tSimBraidBoard::attachBulkOut(uint8_t endpoint, iSimBulkOutPipe* pipe) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  // The board keeps the bare pointer, so the pipe must be detached with null before it is
  // destroyed.
  if (pipe == nullptr)
    _bulkOut.erase(endpoint);
  else
    _bulkOut[endpoint] = pipe;
}

int32_t tSimBraidBoard::bulkOutSize(uint8_t endpoint, uint32_t* size) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  *size = 0;
  if (_linkCut) return kSimLinkCut;
  auto it = _bulkOut.find(endpoint);
  if (it == _bulkOut.end()) return kSimNoSuchBulkPipe;
  *size = it->second->transferSize();
  return 0;
}

int32_t tSimBraidBoard::bulkOut(uint8_t endpoint, const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::recursive_mutex> guard(_lock);
  if (_linkCut) return kSimLinkCut;
  auto it = _bulkOut.find(endpoint);
  if (it == _bulkOut.end()) return kSimNoSuchBulkPipe;
  if (length != 0 && bytes == nullptr) return kSimMalformedPayload;
  // The pipe runs with _lock held and its status is passed on unchanged. An empty transfer may
  // reach it with a null pointer.
  return it->second->take(bytes, length);
}

}  // namespace nSim
