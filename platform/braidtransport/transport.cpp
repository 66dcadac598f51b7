/*
 * Carries requests to a board, matches the replies to them by transfer id and tag, and hands board
 * events to subscribed observers. A request passes through enqueue, which stamps and lists it,
 * send, the pending request's wait, and complete, which unlists and frees it. Replies, events and
 * the loss of the link come in through onBoardFrame and onLinkLost on whatever thread the peer
 * calls from. The pending list, tags and link state share one lock, while subscriptions have two
 * of their own. Transfer ids come from a separate pool, through reservers that hold at most one id
 * at a time.
 */
#include "braidtransport/transport.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "hob/memory.h"
#include "hob/sync.h"

namespace nVQBXL100 {
namespace {

constexpr const char* kSource = "braid/transport";
// Larger requests than this are refused by the message source; the
// transport's own frame bound is checked again at enqueue.
constexpr size_t kMaxRequestBytes = size_t{1} << 20;

// Callers pass their own __LINE__, so the status tells which check refused.
void raise(tStatus2& status, int32_t code, uint32_t line) {
  status.setCode(code, kTransportComponent, kSource, line);
}

template <class T, class... Args>
T* make(Args&&... args) {
  // Null without memory, with nothing reported: the callers choose the code. What is made here
  // must go back through unmake with the same type.
  void* block = _memNewUsingCRT(sizeof(T), kMemNonPaged);
  return block == nullptr ? nullptr : ::new (block) T(static_cast<Args&&>(args)...);
}

template <class T>
void unmake(T* object) {
  if (object == nullptr) return;
  object->~T();
  _memDelete(object);
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

// --- Context and transfer ----------------------------------------------------

tRequestContext::tRequestContext(uint8_t btid, tStatus2&, uint32_t timeout) : _btid(btid), _timeout(timeout) {}

// Owns the one buffer of a transfer, so the message lives exactly as long as the transfer does.
class tRequestTransfer::tSource final : public iMessageSource {
 public:
  ~tSource() { _memDelete(_buffer); }

  tMessage* getMessage(size_t size, tStatus2& status) override {
    // A second request for a message, or a size out of range, gives null and leaves the status
    // alone.
    if (status.isFatal() || _buffer != nullptr) return nullptr;
    if (size < kRequestHeaderBytes || size > kMaxRequestBytes) return nullptr;
    // Messages travel in whole words: the tail is the builder's to zero.
    size_t capacity = (size + 3) & ~size_t{3};
    // The capacity is the size rounded up to a multiple of 4: 13 gives 16, and 16 stays 16.
    _buffer = static_cast<uint8_t*>(_memNewUsingCRT(capacity, kMemNonPaged));
    if (_buffer == nullptr) {
      // Memory that cannot be had is the transport's to report: the caller
      // would take a silent null for a refused size.
      raise(status, kCodeOutOfMemory, __LINE__);
      return nullptr;
    }
    // Not zeroed: an unsealed tail shows up at the board.
    std::memset(_buffer, 0xCC, capacity);
    _message = tMessage(_buffer, capacity, size);
    return &_message;
  }

  // Null until getMessage has made a buffer; enqueue refuses such a transfer.
  tMessage* message() { return _buffer == nullptr ? nullptr : &_message; }

 private:
  uint8_t* _buffer = nullptr;
  tMessage _message;
};

tRequestTransfer::tRequestTransfer(tRequestContext& context, tStatus2& status) : _context(context) {
  if (status.isFatal()) return;
  // May stay null without memory. The getters allow for that, so the transfer then simply has no
  // message.
  _source = make<tSource>();
}

tRequestTransfer::~tRequestTransfer() { unmake(_source); }

iMessageSource* tRequestTransfer::getMessageSource() const { return _source; }

tMessage* tRequestTransfer::getMessage() const { return _source == nullptr ? nullptr : _source->message(); }

tMessage tRequestTransfer::freshMessageView() const {
  tMessage* message = getMessage();
  // Returned by value, and empty when there is no message, so callers need no null test.
  return message == nullptr ? tMessage() : message->unsealedView();
}

// --- Event subscriptions -------------------------------------------------------

tEventSubscription::tEventSubscription() : _contents(make<tContents>()) {}

tEventSubscription::tEventSubscription(iEventObserver* observer, uint16_t kind, uint16_t classId,
                                       uint16_t objectId, uint16_t eventId, tStatus2& status,
                                       uint32_t flag) {
  // On this path, as without memory, the contents stay null; add and remove then report
  // kCodeMissingObject.
  if (status.isFatal()) return;
  _contents = make<tContents>();
  if (_contents == nullptr) {
    raise(status, kCodeOutOfMemory, __LINE__);
    return;
  }
  *_contents = tContents{observer, kind, classId, objectId, eventId, flag};
}

tEventSubscription::~tEventSubscription() { unmake(_contents); }

// The gate in front of the setters. It is also where a default-constructed subscription that got
// no memory first reports it, as that constructor has no status.
bool tEventSubscription::settable(tStatus2& status) {
  if (status.isFatal()) return false;
  if (_contents == nullptr) {
    raise(status, kCodeOutOfMemory, __LINE__);
    return false;
  }
  return true;
}

void tEventSubscription::setObserver(iEventObserver* observer, tStatus2& status) {
  // Changes this object alone. add has copied the contents, so remove must be given the values
  // that were set at the time of add.
  if (settable(status)) _contents->observer = observer;
}
void tEventSubscription::setKind(uint16_t kind, tStatus2& status) {
  if (settable(status)) _contents->kind = kind;
}
void tEventSubscription::setClassID(uint16_t classId, tStatus2& status) {
  if (settable(status)) _contents->classId = classId;
}
void tEventSubscription::setObjectID(uint16_t objectId, tStatus2& status) {
  if (settable(status)) _contents->objectId = objectId;
}
void tEventSubscription::setEventID(uint16_t eventId, tStatus2& status) {
  if (settable(status)) _contents->eventId = eventId;
}
void tEventSubscription::setFlag(uint32_t flag, tStatus2& status) {
  if (settable(status)) _contents->flag = flag;
}

// --- Transfer ids ----------------------------------------------------------------

namespace {

// Hands out ids from a fixed table, the first free one in table order. The lock makes it usable by
// several reservers.
class tPool final : public iBTIDPool {
 public:
  void initialize(const uint8_t* ids, uint32_t count, int32_t unavailableCode, tStatus2& status) override {
    if (status.isFatal()) return;
    std::lock_guard<std::mutex> guard(_lock);
    // Can succeed once. The checks come before any change, so a refused attempt leaves the pool
    // empty and may be repeated.
    if (_count != 0) return raise(status, kCodeNotAllowed, __LINE__);
    if (ids == nullptr || count == 0 || count > 256) return raise(status, kCodeBadValue, __LINE__);
    // A repeated id would let two holders have the same one: 1, 2, 1 is refused at the third
    // entry.
    bool seen[256] = {};
    for (uint32_t i = 0; i < count; ++i) {
      if (seen[ids[i]]) return raise(status, kCodeBadValue, __LINE__);
      seen[ids[i]] = true;
    }
    for (uint32_t i = 0; i < count; ++i) {
      _ids[i] = ids[i];
      _used[i] = false;
    }
    _count = count;
    _code = unavailableCode;
  }

  uint32_t freeCount() const override {
    std::lock_guard<std::mutex> guard(_lock);
    uint32_t n = 0;
    // Agrees with take: nothing counts as free while the pool is made to look exhausted.
    if (noFreeId.load()) return 0;
    for (uint32_t i = 0; i < _count; ++i) n += _used[i] ? 0 : 1;
    return n;
  }

  bool take(uint8_t* id) override {
    std::lock_guard<std::mutex> guard(_lock);
    // On false, here or below, the caller's id is left as it was.
    if (noFreeId.load()) return false;
    for (uint32_t i = 0; i < _count; ++i) {
      if (!_used[i]) {
        _used[i] = true;
        *id = _ids[i];
        return true;
      }
    }
    return false;
  }

  void give(uint8_t id) override {
    std::lock_guard<std::mutex> guard(_lock);
    // An id the pool does not have changes nothing. Who holds the id is not checked, so only its
    // holder may give it back.
    for (uint32_t i = 0; i < _count; ++i)
      if (_ids[i] == id) _used[i] = false;
  }

  int32_t unavailableCode() const override { return _code; }

  // Makes take fail as if all ids were in use. Ids already out stay out and can still be given
  // back.
  std::atomic<bool> noFreeId{false};

 private:
  mutable std::mutex _lock;
  // Parallel to _used: entry i of both belongs to the same id, and the first _count entries are
  // valid.
  uint8_t _ids[256] = {};
  bool _used[256] = {};
  uint32_t _count = 0;
  int32_t _code = 0;
};

// Holds at most one id of one pool. Its own lock is taken before the pool's, and the pool does not
// call back.
class tReserver final : public iBTIDReserver {
 public:
  // A held id goes back here, so the pool must outlive its reservers.
  ~tReserver() override {
    std::lock_guard<std::mutex> guard(_lock);
    giveBack();
  }

  void attach(iBTIDPool* pool, tStatus2& status) override {
    if (status.isFatal()) return;
    if (pool == nullptr) return raise(status, kCodeMissingObject, __LINE__);
    std::lock_guard<std::mutex> guard(_lock);
    // The pool is fixed once attached: a held id must return to the pool it came from.
    if (_pool != nullptr) return raise(status, kCodeNotAllowed, __LINE__);
    _pool = pool;
  }

  uint32_t reserve(uint32_t abortable, tStatus2& status) override {
    if (status.isFatal()) return 0;
    std::lock_guard<std::mutex> guard(_lock);
    if (_pool == nullptr) {
      raise(status, kCodeMissingObject, __LINE__);
      return 0;
    }
    // take comes last, so an aborted or already holding reserver draws no id that nobody would
    // give back.
    if (_aborted || _held || !_pool->take(&_id)) {
      // A pool with code 0 makes this a quiet refusal: the caller sees the result 0 and an
      // unchanged status.
      if (_pool->unavailableCode() != 0) raise(status, _pool->unavailableCode(), __LINE__);
      return 0;
    }
    _held = true;
    _abortable = abortable != 0;
    return 1;
  }

  void release(tStatus2&) override {
    // The status is ignored, so an id also comes back after a failed call.
    std::lock_guard<std::mutex> guard(_lock);
    giveBack();
  }

  uint32_t hasAbortable(tStatus2& status) override {
    if (status.isFatal()) return 0;
    std::lock_guard<std::mutex> guard(_lock);
    return _held && _abortable ? 1 : 0;
  }

  void releaseAbortable(tStatus2&) override {
    std::lock_guard<std::mutex> guard(_lock);
    // The aborted call may have ended and given its id back already; the
    // reserver is aborted all the same.
    if (_held && _abortable) giveBack();
    // Outlasts the release: reserve refuses until reset is called.
    _aborted = true;
  }

  void reset(tStatus2&) override {
    std::lock_guard<std::mutex> guard(_lock);
    // Lifts the abort only; an id still held stays held.
    _aborted = false;
  }

  uint32_t currentBTID(tStatus2&) override {
    std::lock_guard<std::mutex> guard(_lock);
    // 0xFF stands for no id held.
    return _held ? _id : 0xFFu;
  }

 private:
  void giveBack() {
    // Needs the lock. A second call finds nothing held and does nothing, so release after an abort
    // is no error.
    if (_held && _pool != nullptr) _pool->give(_id);
    _held = false;
    _abortable = false;
  }

  std::mutex _lock;
  iBTIDPool* _pool = nullptr;
  uint8_t _id = 0;
  bool _held = false;
  bool _abortable = false;
  // Set by releaseAbortable even when nothing was held, and cleared by reset.
  bool _aborted = false;
};

}  // namespace

iBTIDPool* tBTIDPoolFactory::create(tStatus2& status) {
  if (status.isFatal()) return nullptr;
  // Has no ids until initialize succeeds, so take fails before that.
  tPool* pool = make<tPool>();
  if (pool == nullptr) raise(status, kCodeNoMemory, __LINE__);
  return pool;
}

// The cast holds only for pools made by create above.
void tBTIDPoolFactory::destroy(iBTIDPool* pool) { unmake(static_cast<tPool*>(pool)); }

void tBTIDPoolFactory::setNoFreeId(iBTIDPool* pool, bool on) {
  if (pool != nullptr) static_cast<tPool*>(pool)->noFreeId.store(on);
}

iBTIDReserver* tBTIDReserverFactory::create(tStatus2& status) {
  if (status.isFatal()) return nullptr;
  tReserver* reserver = make<tReserver>();
  if (reserver == nullptr) raise(status, kCodeNoMemory, __LINE__);
  return reserver;
}

void tBTIDReserverFactory::destroy(iBTIDReserver* reserver) { unmake(static_cast<tReserver*>(reserver)); }

// --- The transport -----------------------------------------------------------------

class tBraidTransport::tPending final : public iPendingRequest {
 public:
  // Keeps references to the transport's state and to the caller's context, so both must outlive
  // this object. enqueue opens the event afterwards.
  tPending(tState& state, const tTransportParameters& parameters, tRequestContext& context, uint8_t tag)
      : _state(state), _parameters(parameters), context(context), btid(context.getBTID()), tag(tag) {}
  ~tPending() {
    syncClose(event);
    _memDelete(replyBytes);
  }

  void wait(uint32_t timeout, tStatus2& status) override;
  void reply(const uint8_t** start, const uint8_t** end) override;
  void updateProgress(tStatus2&) override {}  // the state is kept current as frames arrive
  uint32_t isBusy() override;
  void rearm(tStatus2& status) override;

  // Under the state's lock.
  void finish(int32_t outcome) {
    // The first outcome wins. A reply, a timeout, an abort and a lost link may race, and the later
    // ones must not change what the waiter is told.
    if (done) return;
    done = true;
    code = outcome;
    event->signal();
  }

  tState& _state;
  const tTransportParameters& _parameters;
  tRequestContext& context;
  uint8_t btid;
  // Six bits of sequence above two bits of padding count.
  uint8_t tag;
  iSync* event = nullptr;
  bool done = false;
  int32_t code = 0;
  // An owned copy of the whole reply frame with its header; null until one is accepted.
  uint8_t* replyBytes = nullptr;
  size_t replyLength = 0;
  bool sent = false;        // the board has the request: a reply may come
  bool sendCalled = false;  // a send was made since the last enqueue or re-arm
  bool inFlight = false;    // the peer is taking the bytes now
  bool lateReplied = false;  // its reply came after the call had ended
  tPending* next = nullptr;
};

// One subscription as the dispatcher keeps it, in the order added.
struct tSubscriptionNode {
  tEventSubscription::tContents contents;
  // Counts up from 1 in the order added, so 0 can stand for before the first.
  uint64_t serial = 0;
  tSubscriptionNode* next = nullptr;
};

struct tBraidTransport::tState {
  std::mutex lock;  // the pending list and the link state
  // Newest first. Entries are owned by the list until complete or the destructor takes them off.
  tPending* pending = nullptr;
  // Not cleared again in this transport: after a loss, sends fail with lostCode.
  bool lost = false;
  int32_t lostCode = 0;
  // Per transfer id: the next tag to try, and the tags of calls that ended
  // without their reply while the board had the request. Such a tag is not
  // handed out again until that reply came (and was dropped), so a reply
  // the board held back can never be taken for a later call's.
  uint8_t nextTag[256] = {};
  // Bit n stands for sequence n, so 64 bits cover the six-bit range.
  uint64_t unanswered[256] = {};
  std::atomic<uint64_t> discarded{0};
  std::atomic<uint64_t> delivered{0};
  // Held while events are delivered, so remove can wait for a delivery on
  // another thread; recursive, so an observer may subscribe or unsubscribe.
  std::recursive_mutex delivery;
  std::mutex subscriptionLock;
  tSubscriptionNode* subscriptions = nullptr;
  uint64_t subscriptionSerial = 0;

  // Requests are known by the address of their context. Like the two helpers below, it needs the
  // lock held.
  tPending* find(const tRequestContext& context) {
    for (tPending* p = pending; p != nullptr; p = p->next)
      if (&p->context == &context) return p;
    return nullptr;
  }
  // A tag of the id that no listed call holds and no unanswered call
  // left behind; false when all 64 are taken.
  bool takeTag(uint8_t btid, uint8_t* tag) {
    for (uint32_t tries = 0; tries < 64; ++tries) {
      const uint8_t candidate = nextTag[btid];
      // Wraps from 63 to 0. The step is taken even if the candidate is refused, so a freed
      // sequence is reused as late as possible.
      nextTag[btid] = static_cast<uint8_t>((candidate + 1) & 0x3F);
      if (unanswered[btid] >> candidate & 1u) continue;
      bool listed = false;
      for (tPending* p = pending; p != nullptr && !listed; p = p->next)
        listed = p->btid == btid && p->tag >> 2 == candidate;
      if (listed) continue;
      *tag = candidate;
      return true;
    }
    return false;
  }
  tPending* unlink(const tRequestContext& context) {
    // Walks the links rather than the entries, so the head comes off like any other.
    for (tPending** link = &pending; *link != nullptr; link = &(*link)->next) {
      if (&(*link)->context == &context) {
        tPending* found = *link;
        *link = found->next;
        return found;
      }
    }
    return nullptr;
  }
};

void tBraidTransport::tPending::wait(uint32_t timeout, tStatus2& status) {
  if (status.isFatal()) return;
  {
    // A prepared request that was never sent has nothing to wait for.
    std::lock_guard<std::mutex> guard(_state.lock);
    if (!sendCalled && !done) {
      finish(0);
      return;
    }
  }
  uint32_t bound = _parameters.replyBoundMilliseconds;
  // The caller can shorten the transport's bound but not extend it: 5000 and 1000 give 1000, and
  // so do 1000 and 5000.
  if (timeout < bound) bound = timeout;
  // Waits without the lock, which a reply needs in order to finish the call. The result is not
  // looked at: the outcome read below under the lock decides, so a reply that just beats the
  // timeout still counts.
  event->wait(bound);
  int32_t outcome;
  {
    std::lock_guard<std::mutex> guard(_state.lock);
    // A reply that comes after this is a late one and is dropped.
    finish(kCodeReplyTimedOut);
    outcome = code;
  }
  if (outcome != 0) raise(status, outcome, __LINE__);
}

uint32_t tBraidTransport::tPending::isBusy() {
  std::lock_guard<std::mutex> guard(_state.lock);
  // inFlight counts even for a finished call, because the peer may still be reading the message's
  // bytes.
  return inFlight || (sent && !done) ? 1 : 0;
}

void tBraidTransport::tPending::rearm(tStatus2& status) {
  if (status.isFatal()) return;
  std::lock_guard<std::mutex> guard(_state.lock);
  // Re-arming now would wipe the marks of a call still in progress.
  if (inFlight || (sent && !done)) return raise(status, kCodeNotAllowed, __LINE__);
  done = false;
  code = 0;
  sent = false;
  sendCalled = false;
  lateReplied = false;
  // Pointers handed out by reply are void from here on.
  _memDelete(replyBytes);
  replyBytes = nullptr;
  replyLength = 0;
  event->reset();
}

void tBraidTransport::tPending::reply(const uint8_t** start, const uint8_t** end) {
  // The range stays valid until rearm or complete. Both ends are null without a reply.
  std::lock_guard<std::mutex> guard(_state.lock);
  *start = replyBytes;
  *end = replyBytes == nullptr ? nullptr : replyBytes + replyLength;
}

tBraidTransport::tBraidTransport(iBoardPeer& peer, const tTransportParameters& parameters, tState* state)
    : _peer(peer), _parameters(parameters), _state(state) {}

tBraidTransport::~tBraidTransport() {
  // Comes first, because a frame delivered during the teardown would use the state being freed.
  // The peer must therefore still exist.
  _peer.attachSink(nullptr);
  // Requests still listed belong to callers that never completed them.
  while (_state->pending != nullptr) {
    tPending* p = _state->pending;
    _state->pending = p->next;
    // The context belongs to the caller and would otherwise point at freed memory.
    p->context.setPendingRequest(nullptr);
    unmake(p);
  }
  while (_state->subscriptions != nullptr) {
    tSubscriptionNode* node = _state->subscriptions;
    _state->subscriptions = node->next;
    unmake(node);
  }
  unmake(_state);
}

tBraidTransport* tBraidTransport::create(iBoardPeer& peer, const tTransportParameters& parameters,
                                         tStatus2& status) {
  if (status.isFatal()) return nullptr;
  tState* state = make<tState>();
  if (state == nullptr) {
    raise(status, kCodeNoMemory, __LINE__);
    return nullptr;
  }
  void* block = _memNewUsingCRT(sizeof(tBraidTransport), kMemNonPaged);
  if (block == nullptr) {
    unmake(state);
    raise(status, kCodeNoMemory, __LINE__);
    return nullptr;
  }
  tBraidTransport* transport = ::new (block) tBraidTransport(peer, parameters, state);
  // Attached last: from here the peer may call in, and the transport has to be complete.
  peer.attachSink(transport);
  return transport;
}

void tBraidTransport::destroy(tBraidTransport* transport) {
  if (transport == nullptr) return;
  transport->~tBraidTransport();
  _memDelete(transport);
}

void tBraidTransport::enqueue(tRequestTransfer& transfer, tStatus2& status) {
  if (status.isFatal()) return;
  tMessage* message = transfer.getMessage();
  tRequestContext& context = transfer.getContext();
  // One request per context at a time: find and unlink tell requests apart by context.
  if (message == nullptr || !message->hasBuffer() || !message->isSealed() || context.getPendingRequest() != nullptr)
    return raise(status, kCodeNotAllowed, __LINE__);
  size_t length = message->messageLength();
  // The zero bytes that fill the last word: filled to 22 and sealed at 24 gives 2. A fill offset
  // past the length wraps to a huge number and fails the test below.
  size_t pad = length - message->fillOffset();
  if (length < kRequestHeaderBytes || pad > 3 || length > _parameters.maxFrameBytes)
    return raise(status, kCodeBadValue, __LINE__);

  uint8_t sequence = 0;
  {
    std::lock_guard<std::mutex> guard(_state->lock);
    // Every tag of the id belongs to a call whose reply never came: the
    // board is not answering on it.
    if (!_state->takeTag(context.getBTID(), &sequence)) return raise(status, kCodeReplyTimedOut, __LINE__);
  }
  // Sequence 5 with padding 2 gives 5 * 4 + 2 = 22.
  uint8_t tag = static_cast<uint8_t>(sequence << 2 | pad);
  tPending* pending = make<tPending>(*_state, _parameters, context, tag);
  if (pending == nullptr) return raise(status, kCodeNoMemory, __LINE__);
  int32_t code = 0;
  pending->event = syncOpen(tSyncParameters{1, 2, 12, 0}, &code);
  if (pending->event == nullptr) {
    unmake(pending);
    return raise(status, kCodeNoMemory, __LINE__);
  }
  // The board repeats these two bytes in its reply, and onBoardFrame finds the call by them. They
  // are written once nothing more can fail.
  message->start()[0] = context.getBTID();
  message->start()[1] = tag;
  {
    std::lock_guard<std::mutex> guard(_state->lock);
    pending->next = _state->pending;
    _state->pending = pending;
  }
  context.setPendingRequest(pending);
}

void tBraidTransport::send(tRequestTransfer& transfer, tStatus2& status) {
  if (status.isFatal()) return;
  tMessage* message = transfer.getMessage();
  int32_t outcome = 0;
  {
    std::lock_guard<std::mutex> guard(_state->lock);
    // One send per enqueue or re-arm; a second is refused, since both would carry the same tag.
    tPending* pending = _state->find(transfer.getContext());
    if (pending == nullptr || message == nullptr) return raise(status, kCodeNotAllowed, __LINE__);
    if (pending->sendCalled) return raise(status, kCodeNotAllowed, __LINE__);
    pending->sendCalled = true;
    if (_state->lost) {
      // The call ends at once with the link's code, so a later wait does not sit out its bound.
      pending->finish(_state->lostCode);
      outcome = _state->lostCode;
    } else if (message->start()[2] == 0) {
      // One-way: nobody waits for a reply.
      pending->finish(0);
    } else {
      // Set before the peer gets the bytes: onBoardFrame ignores calls not marked sent, and the
      // reply may come before sendBraid returns.
      pending->sent = true;
    }
  }
  if (outcome != 0) return raise(status, outcome, __LINE__);
  {
    std::lock_guard<std::mutex> guard(_state->lock);
    // Looked up again after each gap in the lock, because another thread may have completed and
    // freed the request in between.
    if (tPending* pending = _state->find(transfer.getContext())) pending->inFlight = true;
  }
  // Not under the lock: an in-process board answers from inside this call.
  outcome = _peer.sendBraid(message->start(), message->messageLength());
  {
    std::lock_guard<std::mutex> guard(_state->lock);
    if (tPending* pending = _state->find(transfer.getContext())) pending->inFlight = false;
  }
  if (outcome != 0) {
    std::lock_guard<std::mutex> guard(_state->lock);
    if (tPending* pending = _state->find(transfer.getContext())) {
      // It never reached the board: no reply will come for its tag.
      if (pending->replyBytes == nullptr) pending->sent = false;
      // Has no effect on a call that already has an outcome, such as a one-way request; the caller
      // still gets the failure through the status.
      pending->finish(outcome);
    }
    raise(status, outcome, __LINE__);
  }
}

// The status is not consulted, so a request is also cleaned up after a failed send or wait.
void tBraidTransport::complete(tRequestTransfer& transfer, tStatus2&) {
  tPending* pending;
  {
    std::lock_guard<std::mutex> guard(_state->lock);
    pending = _state->unlink(transfer.getContext());
    // The board still owes a reply, so the sequence is set aside: tag 22 sets bit 5 for its id.
    // One-way and unsent requests have sent false and leave no mark.
    if (pending != nullptr && pending->sent && pending->replyBytes == nullptr && !pending->lateReplied)
      _state->unanswered[pending->btid] |= uint64_t{1} << (pending->tag >> 2);
  }
  // Completing twice, or without an enqueue, does nothing.
  if (pending == nullptr) return;
  transfer.getContext().setPendingRequest(nullptr);
  unmake(pending);
}

void tBraidTransport::abort(uint8_t btid, tStatus2& status, uint32_t) {
  if (status.isFatal()) return;
  std::lock_guard<std::mutex> guard(_state->lock);
  // The requests are ended but stay listed; their callers still have to call complete.
  for (tPending* p = _state->pending; p != nullptr; p = p->next)
    if (p->btid == btid) p->finish(kCodeAborted);
}

void tBraidTransport::onBoardFrame(const uint8_t* bytes, size_t length) {
  // The header bytes are read below, so the length is tested first.
  if (bytes == nullptr || length < kReplyHeaderBytes || length > _parameters.maxFrameBytes) {
    _state->discarded.fetch_add(1);
    return;
  }
  if (bytes[2] == kFrameKindEvent) return deliverEvent(bytes, length);
  if (bytes[2] != kFrameKindReply) {
    _state->discarded.fetch_add(1);
    return;
  }
  std::lock_guard<std::mutex> guard(_state->lock);
  tPending* match = nullptr;
  for (tPending* p = _state->pending; p != nullptr; p = p->next) {
    if (p->btid == bytes[0] && p->tag == bytes[1] && p->sent) {
      match = p;
      break;
    }
  }
  if (match == nullptr || match->done) {
    // Late (its call ended, listed or not), duplicate, or for no call at
    // all: dropped. A late one frees its tag again.
    if (match != nullptr && match->replyBytes == nullptr) match->lateReplied = true;
    // The tag's top six bits are at most 63, so the shift stays in range. Clearing a bit that was
    // not set changes nothing.
    if (match == nullptr) _state->unanswered[bytes[0]] &= ~(uint64_t{1} << (bytes[1] >> 2));
    _state->discarded.fetch_add(1);
    return;
  }
  // Copied because the bytes are the peer's; the socket peer reuses its buffer for the next frame.
  match->replyBytes = static_cast<uint8_t*>(_memNewUsingCRT(length, kMemNonPaged));
  // Ends the call now, so its waiter learns the reason instead of running into the timeout.
  if (match->replyBytes == nullptr) return match->finish(kCodeNoMemory);
  std::memcpy(match->replyBytes, bytes, length);
  match->replyLength = length;
  match->finish(0);
}

void tBraidTransport::onLinkLost(int32_t code) {
  std::lock_guard<std::mutex> guard(_state->lock);
  _state->lost = true;
  // A code of 0 would make send and wait report success on a dead link.
  _state->lostCode = code != 0 ? code : kCodeLinkCut;
  // Calls that already have an outcome keep it.
  for (tPending* p = _state->pending; p != nullptr; p = p->next) p->finish(_state->lostCode);
}

void tBraidTransport::deliverEvent(const uint8_t* bytes, size_t length) {
  if (length < kEventHeaderBytes) {
    _state->discarded.fetch_add(1);
    return;
  }
  uint16_t classId = be16(bytes + 6);
  uint16_t objectId = be16(bytes + 8);
  uint16_t eventId = be16(bytes + 10);
  int32_t value = static_cast<int32_t>(be32(bytes + 12));

  // Held across all the observers' calls, so two events are not delivered at the same time.
  std::lock_guard<std::recursive_mutex> delivering(_state->delivery);
  // The subscriptions present now, in the order added, each looked up again
  // before its call: an observer before it may have unsubscribed it, and
  // one added during the delivery waits for the next event.
  uint64_t last;
  uint64_t after = 0;
  {
    std::lock_guard<std::mutex> guard(_state->subscriptionLock);
    // With serials 1 to 3 present, last is 3. If observer 1 removes 2 and adds a fourth, the
    // search goes on to 3 and then stops, since 4 is beyond last.
    last = _state->subscriptionSerial;
  }
  for (;;) {
    tEventSubscription::tContents s;
    {
      // Held for the search alone: an observer that adds or removes takes this lock itself, and it
      // is not recursive.
      std::lock_guard<std::mutex> guard(_state->subscriptionLock);
      const tSubscriptionNode* found = nullptr;
      for (const tSubscriptionNode* n = _state->subscriptions; n != nullptr; n = n->next) {
        const auto& c = n->contents;
        if (n->serial > after && n->serial <= last && c.classId == classId && c.objectId == objectId &&
            c.eventId == eventId && (found == nullptr || n->serial < found->serial))
          found = n;
      }
      if (found == nullptr) break;
      // A copy, because the observer may remove its own subscription and so free the node during
      // the call.
      s = found->contents;
      after = found->serial;
    }
    // A fresh status for each call, so one observer's failure does not reach the next; it is not
    // passed on either.
    tStatus2 local;
    // Not null, since add refuses subscriptions without an observer. The payload range is empty
    // when the frame is just a header.
    s.observer->onDeviceEvent(classId, objectId, eventId, value, bytes + kEventHeaderBytes, bytes + length, local);
    _state->delivered.fetch_add(1);
  }
}

void tBraidTransport::add(const tEventSubscription& subscription, tStatus2& status) {
  if (status.isFatal()) return;
  const auto* contents = subscription.contents();
  if (contents == nullptr || contents->observer == nullptr) return raise(status, kCodeMissingObject, __LINE__);
  // Equal subscriptions are not merged: one added twice is called twice per event.
  tSubscriptionNode* node = make<tSubscriptionNode>();
  if (node == nullptr) return raise(status, kCodeNoMemory, __LINE__);
  node->contents = *contents;
  std::lock_guard<std::mutex> guard(_state->subscriptionLock);
  // Numbered and appended under one lock, so the list order and the serials agree. The delivery
  // lock is not taken, so adding does not wait for a running event.
  node->serial = ++_state->subscriptionSerial;
  tSubscriptionNode** link = &_state->subscriptions;
  while (*link != nullptr) link = &(*link)->next;
  *link = node;
}

void tBraidTransport::remove(const tEventSubscription& subscription, tStatus2& status) {
  // A failed status does not stop a removal, so observers can be taken off during error handling.
  const auto* contents = subscription.contents();
  if (contents == nullptr) return raise(status, kCodeMissingObject, __LINE__);
  // Waits for a delivery on another thread, so the observer is not still being called for this
  // subscription on return. The caller must not hold a lock that an observer needs.
  std::lock_guard<std::recursive_mutex> delivering(_state->delivery);
  tSubscriptionNode* found = nullptr;
  {
    std::lock_guard<std::mutex> guard(_state->subscriptionLock);
    for (tSubscriptionNode** link = &_state->subscriptions; *link != nullptr; link = &(*link)->next) {
      // Takes off the first equal one; a subscription added twice must be removed twice.
      if ((*link)->contents == *contents) {
        found = *link;
        *link = found->next;
        break;
      }
    }
  }
  // Without a match this gets null and does nothing, so an unknown subscription is no error.
  unmake(found);
}

// Counts frames of wrong size or kind, events too short for their header, and replies that no
// waiting call took.
uint64_t tBraidTransport::discardedFrames() const { return _state->discarded.load(); }
uint64_t tBraidTransport::deliveredEvents() const { return _state->delivered.load(); }
bool tBraidTransport::linkLost() const {
  std::lock_guard<std::mutex> guard(_state->lock);
  return _state->lost;
}

}  // namespace nVQBXL100
