// Braid transport stand-in: request context and transfer, the message and
// event dispatchers, and transfer ids. The module builds and reads the
// message bytes; this side frames them, carries them to a board
// (iBoardPeer), matches replies to the waiting request, bounds every wait and
// hands events to their observers.
//
// Wire framing of this transport (the module never looks at it):
// - request byte 0: the transfer id; byte 1: a sequence tag in bits 2 to 7
//   and, in bits 0 and 1, how many zero bytes pad the message to a multiple
//   of four. The board echoes bytes 0 and 1 in its reply.
// - reply/event bytes 0 and 1: the echo (events: 0); byte 2: 0 for a reply,
//   1 for an event; bytes 3 to 5: zero. A reply continues with the status
//   block at byte 6. An event carries class id (6-7), object id (8-9),
//   event id (10-11), a signed value (12-15), all big-endian, then its
//   payload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "braidtransport/peer.h"
#include "status/tStatus2.h"

class iSync;

namespace nVQBXL100 {

inline constexpr const char* kTransportComponent = "vqbxlk";
inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// The transport's own codes.
inline constexpr int32_t kCodeReplyTimedOut = -50808;  // no reply within the bound: link lost
inline constexpr int32_t kCodeLinkCut = -50405;        // the connection to the board is gone
inline constexpr int32_t kCodeAborted = -88710;        // the transfer was aborted
inline constexpr int32_t kCodeNotAllowed = -50150;
inline constexpr int32_t kCodeMissingObject = -50004;
inline constexpr int32_t kCodeBadValue = -50005;
inline constexpr int32_t kCodeNoMemory = -52000;
// What a caller of the module reports when memory for a call cannot be had.
inline constexpr int32_t kCodeOutOfMemory = -50352;

inline constexpr uint8_t kFrameKindReply = 0;
inline constexpr uint8_t kFrameKindEvent = 1;
inline constexpr size_t kReplyHeaderBytes = 6;
inline constexpr size_t kEventHeaderBytes = 16;
inline constexpr size_t kRequestHeaderBytes = 8;

// --- Messages --------------------------------------------------------------

// A request buffer as a transfer's message source hands it out. Sealing
// zero-fills [fillOffset, messageLength - reservedCount).
class tMessage {
 public:
  tMessage() = default;
  // Over a caller's buffer (the module's benchmarks and tests): the whole
  // capacity is the message, the first `requested` bytes are the builder's.
  tMessage(uint8_t* buffer, size_t capacity, size_t requested)
      : _start(buffer), _length(capacity), _fill(requested <= capacity ? requested : capacity) {}

  uint8_t* start() const { return _start; }
  uint8_t* end() const { return _start == nullptr ? nullptr : _start + _length; }
  bool hasBuffer() const { return _start != nullptr; }
  bool isSealed() const { return _sealed; }
  void markSealed() { _sealed = true; }
  // The same bytes, writable again: what a prepared transfer that is sent
  // once more is changed through.
  tMessage unsealedView() const {
    tMessage view = *this;
    view._sealed = false;
    return view;
  }
  size_t messageLength() const { return _length; }
  size_t fillOffset() const { return _fill; }
  size_t reservedCount() const { return _reserved; }

 private:
  uint8_t* _start = nullptr;
  size_t _length = 0;
  size_t _fill = 0;
  size_t _reserved = 0;
  bool _sealed = false;
};

class iMessageSource {
 public:
  // One message per transfer, of at least `size` bytes; null when none can
  // be had. Memory that cannot be had is reported (-50352); a size out of
  // bounds or a second message is not: its caller decides what that means.
  virtual tMessage* getMessage(size_t size, tStatus2& status) = 0;

 protected:
  ~iMessageSource() = default;
};

// --- Requests --------------------------------------------------------------

class iPendingRequest {
 public:
  // Waits until the reply is in, the transfer failed or the bound ran out;
  // the outcome joins the status. The timeout is the caller's (0xFFFFFFFF:
  // the caller sets no limit); the transport bounds it by its own.
  virtual void wait(uint32_t timeout, tStatus2& status) = 0;
  // The reply bytes; {null, null} while there is none.
  virtual void reply(const uint8_t** start, const uint8_t** end) = 0;
  // For a prepared request that is sent again and again: bring the
  // request's state up to date, whether its last send is still on its way
  // (non-zero), and make a finished one ready for the next send over the
  // same message (a busy one: kCodeNotAllowed).
  virtual void updateProgress(tStatus2& status) = 0;
  virtual uint32_t isBusy() = 0;
  virtual void rearm(tStatus2& status) = 0;

 protected:
  ~iPendingRequest() = default;
};

class tRequestContext {
 public:
  tRequestContext(uint8_t btid, tStatus2& status, uint32_t timeout);
  ~tRequestContext() = default;
  tRequestContext(const tRequestContext&) = delete;
  tRequestContext& operator=(const tRequestContext&) = delete;

  uint8_t getBTID() const { return _btid; }
  uint32_t getTimeout() const { return _timeout; }
  // Null until a dispatcher enqueued the request, and again after complete.
  iPendingRequest* getPendingRequest() const { return _pending; }
  // For dispatchers.
  void setPendingRequest(iPendingRequest* pending) { _pending = pending; }

 private:
  uint8_t _btid;
  uint32_t _timeout;
  iPendingRequest* _pending = nullptr;
};

class tRequestTransfer {
 public:
  // With an error in the status, or no memory, the transfer has no message
  // source (and reports nothing).
  tRequestTransfer(tRequestContext& context, tStatus2& status);
  ~tRequestTransfer();
  tRequestTransfer(const tRequestTransfer&) = delete;
  tRequestTransfer& operator=(const tRequestTransfer&) = delete;

  tRequestContext& getContext() const { return _context; }
  iMessageSource* getMessageSource() const;
  // The message the source handed out, or null.
  tMessage* getMessage() const;
  // A writable view of that message (no buffer when there is none).
  tMessage freshMessageView() const;

 private:
  class tSource;
  tRequestContext& _context;
  tSource* _source = nullptr;
};

// --- Dispatchers -------------------------------------------------------------

class iMessageDispatcher {
 public:
  // Each does nothing when the status holds an error, except complete,
  // which always tidies up.
  virtual void enqueue(tRequestTransfer& transfer, tStatus2& status) = 0;
  virtual void send(tRequestTransfer& transfer, tStatus2& status) = 0;
  virtual void complete(tRequestTransfer& transfer, tStatus2& status) = 0;
  // Ends every outstanding transfer of the id with kCodeAborted.
  virtual void abort(uint8_t btid, tStatus2& status, uint32_t flags) = 0;

 protected:
  ~iMessageDispatcher() = default;
};

class iEventObserver {
 public:
  // The payload is the event's bytes behind its header, big-endian fields.
  // Returns 1.
  virtual uint32_t onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                                 const uint8_t* payload, const uint8_t* payloadEnd, tStatus2& status) = 0;

 protected:
  ~iEventObserver() = default;
};

// Which events reach which observer. Copyable contents behind an
// implementation object; the dispatcher keeps its own copy, so a caller may
// destroy its own right after add or remove.
class tEventSubscription {
 public:
  tEventSubscription();
  tEventSubscription(iEventObserver* observer, uint16_t kind, uint16_t classId, uint16_t objectId,
                     uint16_t eventId, tStatus2& status, uint32_t flag);
  ~tEventSubscription();
  tEventSubscription(const tEventSubscription&) = delete;
  tEventSubscription& operator=(const tEventSubscription&) = delete;

  // Each setter: kErrOutOfMemory when there is no implementation behind it.
  void setObserver(iEventObserver* observer, tStatus2& status);
  // The subscription kind; the module's remote objects pass 4096. Kept and
  // matched, not interpreted.
  void setKind(uint16_t kind, tStatus2& status);
  void setClassID(uint16_t classId, tStatus2& status);
  void setObjectID(uint16_t objectId, tStatus2& status);
  void setEventID(uint16_t eventId, tStatus2& status);
  void setFlag(uint32_t flag, tStatus2& status);

  struct tContents {
    iEventObserver* observer = nullptr;
    uint16_t kind = 0;
    uint16_t classId = 0;
    uint16_t objectId = 0;
    uint16_t eventId = 0;
    uint32_t flag = 0;
    bool operator==(const tContents&) const = default;
  };
  // Null when there is no implementation behind it.
  const tContents* contents() const { return _contents; }

 private:
  bool settable(tStatus2& status);
  tContents* _contents = nullptr;
};

class iEventDispatcher {
 public:
  virtual void add(const tEventSubscription& subscription, tStatus2& status) = 0;
  // After remove returns, the observer is not called again for it.
  virtual void remove(const tEventSubscription& subscription, tStatus2& status) = 0;

 protected:
  ~iEventDispatcher() = default;
};

// --- Transfer ids ------------------------------------------------------------

class iBTIDPool {
 public:
  // The ids the pool hands out and the code a reservation reports when none
  // is free (or its reserver was aborted). Once.
  virtual void initialize(const uint8_t* ids, uint32_t count, int32_t unavailableCode, tStatus2& status) = 0;
  virtual uint32_t freeCount() const = 0;
  // For reservers: take a free id (false when none), give one back, and the
  // code a refused reservation reports.
  virtual bool take(uint8_t* id) = 0;
  virtual void give(uint8_t id) = 0;
  virtual int32_t unavailableCode() const = 0;

 protected:
  ~iBTIDPool() = default;
};

class iBTIDReserver {
 public:
  virtual void attach(iBTIDPool* pool, tStatus2& status) = 0;
  // Non-zero when an id is now held. A reserver holds one id at a time; a
  // reservation that cannot be had reports the pool's code.
  virtual uint32_t reserve(uint32_t abortable, tStatus2& status) = 0;
  virtual void release(tStatus2& status) = 0;
  virtual uint32_t hasAbortable(tStatus2& status) = 0;
  // Gives the abortable reservation back (if the aborted call has not done
  // so already) and leaves the reserver aborted: further reservations
  // report the pool's code until reset.
  virtual void releaseAbortable(tStatus2& status) = 0;
  virtual void reset(tStatus2& status) = 0;
  // The held id in the low byte (0xFF when none).
  virtual uint32_t currentBTID(tStatus2& status) = 0;
  virtual ~iBTIDReserver() = default;
};

struct tBTIDPoolFactory {
  static iBTIDPool* create(tStatus2& status);
  // Test control: while on, the pool hands out no id (and counts none free),
  // as a pool whose ids are all taken by other callers.
  static void setNoFreeId(iBTIDPool* pool, bool on);
  // Every reserver attached to the pool must be gone first.
  static void destroy(iBTIDPool* pool);
};

struct tBTIDReserverFactory {
  static iBTIDReserver* create(tStatus2& status);
  static void destroy(iBTIDReserver* reserver);
};

// --- The transport -----------------------------------------------------------

struct tTransportParameters {
  // How long a reply may take before the link is taken as lost.
  uint32_t replyBoundMilliseconds = 2000;
  // Longer frames from the board are dropped.
  size_t maxFrameBytes = 70000;
};

// One board's message and event dispatcher over its peer.
class tBraidTransport final : public iMessageDispatcher, public iEventDispatcher, private iBoardPeerSink {
 public:
  // Null (and kErrSupportAllocationFailed) when it cannot be made.
  static tBraidTransport* create(iBoardPeer& peer, const tTransportParameters& parameters, tStatus2& status);
  static void destroy(tBraidTransport* transport);

  void enqueue(tRequestTransfer& transfer, tStatus2& status) override;
  void send(tRequestTransfer& transfer, tStatus2& status) override;
  void complete(tRequestTransfer& transfer, tStatus2& status) override;
  void abort(uint8_t btid, tStatus2& status, uint32_t flags) override;

  void add(const tEventSubscription& subscription, tStatus2& status) override;
  void remove(const tEventSubscription& subscription, tStatus2& status) override;

  iMessageDispatcher& messageDispatcher() { return *this; }
  iEventDispatcher& eventDispatcher() { return *this; }
  // The board the transport speaks to.
  iBoardPeer& peer() const { return _peer; }

  // Frames from the board that matched nothing (late replies, unknown
  // kinds, malformed) and events delivered.
  uint64_t discardedFrames() const;
  uint64_t deliveredEvents() const;
  bool linkLost() const;

 private:
  struct tState;
  class tPending;
  tBraidTransport(iBoardPeer& peer, const tTransportParameters& parameters, tState* state);
  ~tBraidTransport();

  void onBoardFrame(const uint8_t* bytes, size_t length) override;
  void onLinkLost(int32_t code) override;
  void deliverEvent(const uint8_t* bytes, size_t length);

  iBoardPeer& _peer;
  tTransportParameters _parameters;
  tState* _state;
};

}  // namespace nVQBXL100
