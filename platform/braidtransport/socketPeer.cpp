/*
 * Runs the host's end of a socket to a board in another process. Callers' threads write frames
 * under writeLock, while one reader thread per connection passes Braid frames to the sink and
 * hands any other expected frame to the caller waiting in exchange. exchange lets one request
 * through at a time and sleeps on answerLock's condition until the answer, the loss of the link or
 * the time bound. When the reader ends it marks the link lost, which holds until reconnect starts
 * a new one. callLock is taken before writeLock or answerLock, and those two are not held together
 * here.
 */
#include "braidtransport/socketPeer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "braidtransport/socketFraming.h"
#include "braidtransport/transport.h"
#include "hob/memory.h"

namespace nVQBXL100 {

using namespace nSocket;

// Shared by the callers and the reader thread, so it may be freed only after the reader has been
// joined.
struct tSocketBoardPeer::tState {
  // -1 when there is no connection. Atomic because cut reads it without a lock while
  // closeConnection may be swapping it out.
  std::atomic<int> fd{-1};
  tAddress address;
  // The longest wait for one answer, in milliseconds, or kWaitForever.
  uint32_t bound = 0;
  std::thread reader;

  std::mutex sinkLock;  // held while the sink is called
  iBoardPeerSink* sink = nullptr;

  // Keeps a frame in one piece: a large one may take several sends, and another thread's bytes
  // must not fall between them.
  std::mutex writeLock;
  std::mutex callLock;  // one control or descriptor request at a time

  // Guards the fields from here down; the condition variable is used with it.
  std::mutex answerLock;
  std::condition_variable answered;
  uint8_t awaited = 0;  // the kind of answer the caller waits for, 0 none
  // Set by the reader and cleared by exchange. A second answer while it is set ends the
  // connection.
  bool haveAnswer = false;
  std::vector<uint8_t> answer;
  bool lost = false;
};

tSocketBoardPeer::tSocketBoardPeer(tState* state) : _state(state) {}

tSocketBoardPeer::~tSocketBoardPeer() {
  // Joins the reader before the state it works on is destroyed. No other thread may still be using
  // the peer.
  closeConnection();
  _state->~tState();
  _memDelete(_state);
}

// A writer holds the write lock from reading the descriptor to the end of
// its write, so the descriptor is closed only once none can still use it.
void tSocketBoardPeer::closeConnection() {
  // Taking the descriptor out first means later writers load -1 and fail.
  const int fd = _state->fd.exchange(-1);
  // Wakes a reader blocked in recv and a writer blocked in send, so that neither the join nor the
  // write lock below waits on a silent board.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  // Must not run on the reader thread, for instance from a sink callback: a thread cannot join
  // itself.
  if (_state->reader.joinable()) _state->reader.join();
  std::lock_guard<std::mutex> guard(_state->writeLock);
  if (fd >= 0) ::close(fd);
}

tSocketBoardPeer* tSocketBoardPeer::connect(const std::string& text, uint32_t boundMilliseconds, int32_t* code) {
  tAddress address;
  std::string error;
  if (!parseAddress(text, address, error)) {
    *code = kCodeBadValue;
    return nullptr;
  }
  // Both blocks are taken before the socket is opened, so a lack of memory leaves no connection to
  // undo.
  void* stateBlock = _memNewUsingCRT(sizeof(tState), kMemNonPaged);
  void* peerBlock = _memNewUsingCRT(sizeof(tSocketBoardPeer), kMemNonPaged);
  if (stateBlock == nullptr || peerBlock == nullptr) {
    _memDelete(stateBlock);
    _memDelete(peerBlock);
    *code = kCodeNoMemory;
    return nullptr;
  }
  int fd = connectTo(address);
  if (fd < 0) {
    _memDelete(stateBlock);
    _memDelete(peerBlock);
    *code = kCodeLinkCut;
    return nullptr;
  }
  tState* state = ::new (stateBlock) tState();
  state->fd = fd;
  state->address = address;
  state->bound = boundMilliseconds;
  tSocketBoardPeer* peer = ::new (peerBlock) tSocketBoardPeer(state);
  // Started last, because readBoard loads the descriptor once at its start. Frames that come
  // before attachSink are dropped.
  state->reader = std::thread(readBoard, state);
  *code = 0;
  return peer;
}

void tSocketBoardPeer::readBoard(tState* state) {
  // Kept in a local: closeConnection sets the shared value to -1 while this thread still has to
  // finish with the real one.
  const int fd = state->fd.load();
  std::vector<uint8_t> body;
  uint8_t kind = 0;
  while (readFrame(fd, kind, body) == tReadOutcome::kFrame) {
    if (kind == kBraidFrame) {
      // The sink must not make a control, descriptor or bulk request from this call: the answer
      // could come only through this same thread.
      std::lock_guard<std::mutex> guard(state->sinkLock);
      if (state->sink != nullptr) state->sink->onBoardFrame(body.data(), body.size());
      continue;
    }
    std::lock_guard<std::mutex> guard(state->answerLock);
    // An answer nobody asked for means the two ends disagree: stop
    // trusting the connection.
    if (kind != state->awaited || state->haveAnswer) break;
    // The swap avoids a copy; body gets the old buffer, which the next readFrame resizes.
    state->answer.swap(body);
    state->haveAnswer = true;
    state->answered.notify_all();
  }
  ::shutdown(fd, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> guard(state->answerLock);
    // An answer already stored stays valid, since exchange looks at haveAnswer before it gives up.
    state->lost = true;
    state->answered.notify_all();
  }
  // Reached however the connection ended, so an attached sink is also told when reconnect or the
  // destructor closes it.
  std::lock_guard<std::mutex> guard(state->sinkLock);
  if (state->sink != nullptr) state->sink->onLinkLost(kCodeLinkCut);
}

void tSocketBoardPeer::destroy(tSocketBoardPeer* peer) {
  if (peer == nullptr) return;
  peer->~tSocketBoardPeer();
  _memDelete(peer);
}

void tSocketBoardPeer::attachSink(iBoardPeerSink* sink) {
  // Waits for a running callback, so after attaching null the old sink can be destroyed. Called
  // from inside a callback, it would deadlock.
  std::lock_guard<std::mutex> guard(_state->sinkLock);
  _state->sink = sink;
}

void tSocketBoardPeer::cut() {
  const int fd = _state->fd.load();
  // The descriptor stays open: the reader sees the end and reports the loss, and closeConnection
  // closes it later.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

int32_t tSocketBoardPeer::reconnect(uint32_t withinMilliseconds) {
  // Waits for a running request to end and holds off new ones until the new connection is ready.
  std::lock_guard<std::mutex> serial(_state->callLock);
  closeConnection();
  {
    std::lock_guard<std::mutex> guard(_state->answerLock);
    _state->lost = true;
    _state->awaited = 0;
    _state->haveAnswer = false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMilliseconds);
  // One attempt is made even with a limit of 0. With 25 ms and attempts that fail at once, tries
  // fall at about 0, 10, 20 and 30 ms: the deadline is tested before each sleep.
  int fd = connectTo(_state->address);
  while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fd = connectTo(_state->address);
  }
  if (fd < 0) return kCodeLinkCut;
  // Stored before lost is cleared, because senders test lost first and load the descriptor after.
  _state->fd = fd;
  {
    std::lock_guard<std::mutex> guard(_state->answerLock);
    // Cleared before the reader starts. In the other order, a connection that ended at once could
    // be marked lost and then wrongly shown as alive.
    _state->lost = false;
  }
  _state->reader = std::thread(readBoard, _state);
  return 0;
}

bool tSocketBoardPeer::lost() const {
  std::lock_guard<std::mutex> guard(_state->answerLock);
  return _state->lost;
}

int32_t tSocketBoardPeer::sendBraid(const uint8_t* bytes, size_t length) {
  // A link that goes after this test makes the write fail, with the same code. Success means the
  // socket took the bytes, not that the board has them.
  if (lost()) return kCodeLinkCut;
  std::lock_guard<std::mutex> guard(_state->writeLock);
  return writeFrame(_state->fd.load(), kBraidMessage, bytes, length) ? 0 : kCodeLinkCut;
}

int32_t tSocketBoardPeer::askLinkFault(uint8_t fault) {
  if (lost()) return kCodeLinkCut;
  // No answer will come, so this goes around exchange and needs the write lock alone.
  std::lock_guard<std::mutex> guard(_state->writeLock);
  return writeFrame(_state->fd.load(), kLinkFaultRequest, &fault, 1) ? 0 : kCodeLinkCut;
}

int32_t tSocketBoardPeer::exchange(uint8_t kind, const uint8_t* body, size_t length, uint8_t answerKind,
                                   std::vector<uint8_t>& answer) {
  // The protocol carries no request number: an answer is matched by its kind alone, which works
  // with one request outstanding.
  std::lock_guard<std::mutex> serial(_state->callLock);
  {
    std::lock_guard<std::mutex> guard(_state->answerLock);
    if (_state->lost) return kCodeLinkCut;
    // Set before the write, since the answer may arrive before writeFrame returns and the reader
    // ends the connection on a kind not awaited.
    _state->awaited = answerKind;
    _state->haveAnswer = false;
  }
  bool written;
  {
    // Released before the wait, so Braid messages can still go out while this call waits.
    std::lock_guard<std::mutex> guard(_state->writeLock);
    written = writeFrame(_state->fd.load(), kind, body, length);
  }
  std::unique_lock<std::mutex> guard(_state->answerLock);
  if (!written) {
    _state->awaited = 0;
    return kCodeLinkCut;
  }
  // Tested before sleeping and after each wake-up, so an answer that came early is not missed.
  auto ready = [this] { return _state->haveAnswer || _state->lost; };
  if (_state->bound == kWaitForever) {
    _state->answered.wait(guard, ready);
  } else if (!_state->answered.wait_for(guard, std::chrono::milliseconds(_state->bound), ready)) {
    // The answer may still come; it is then one nobody waits for, and the
    // reader gives the connection up.
    _state->awaited = 0;
    return kCodeReplyTimedOut;
  }
  _state->awaited = 0;
  if (!_state->haveAnswer) return kCodeLinkCut;
  _state->haveAnswer = false;
  answer.swap(_state->answer);
  // Every answer starts with the board's status.
  if (answer.size() < 4) return kCodeLinkCut;
  return 0;
}

int32_t tSocketBoardPeer::controlTransfer(const tUsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
  *transferred = 0;
  // Bit 7 of the request type gives the direction: clear is host-to-device, and then the data
  // follows the 8 setup bytes.
  bool toDevice = (setup.requestType & 0x80) == 0;
  std::vector<uint8_t> body(8 + (toDevice ? setup.length : 0));
  body[0] = setup.requestType;
  body[1] = setup.request;
  putBE16(&body[2], setup.value);
  putBE16(&body[4], setup.index);
  putBE16(&body[6], setup.length);
  if (toDevice && setup.length != 0) std::memcpy(&body[8], data, setup.length);
  std::vector<uint8_t> answer;
  int32_t code = exchange(kControlRequest, body.data(), body.size(), kControlResult, answer);
  if (code != 0) return code;
  // exchange vouches for the 4 status bytes; the count needs 4 more.
  if (answer.size() < 8) return kCodeLinkCut;
  // The board's count of bytes moved, never more than were asked for or,
  // device-to-host, than arrived.
  uint32_t moved = getBE32(answer.data() + 4);
  // For a device-to-host transfer of 18 bytes, a reported 64 becomes 18, and if 10 bytes arrived,
  // 10. data must have room for setup.length bytes.
  if (moved > setup.length) moved = setup.length;
  if (!toDevice) {
    size_t arrived = answer.size() - 8;
    if (moved > arrived) moved = static_cast<uint32_t>(arrived);
    if (moved != 0) std::memcpy(data, answer.data() + 8, moved);
  }
  *transferred = moved;
  return static_cast<int32_t>(getBE32(answer.data()));
}

int32_t tSocketBoardPeer::getDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                                        uint32_t capacity, uint32_t* length) {
  *length = 0;
  uint8_t body[6];
  body[0] = type;
  body[1] = index;
  putBE16(&body[2], language);
  // The frame has 16 bits for the capacity, so larger buffers ask for 65535.
  putBE16(&body[4], static_cast<uint16_t>(capacity > 0xFFFF ? 0xFFFF : capacity));
  std::vector<uint8_t> answer;
  int32_t code = exchange(kDescriptorRequest, body, sizeof body, kDescriptorResult, answer);
  if (code != 0) return code;
  // Cannot wrap, since exchange refuses answers under 4 bytes. A 22-byte answer holds 18 bytes of
  // descriptor, of which a capacity of 9 takes 9.
  size_t bytes = answer.size() - 4;
  if (bytes > capacity) bytes = capacity;
  if (bytes != 0) std::memcpy(buffer, answer.data() + 4, bytes);
  *length = static_cast<uint32_t>(bytes);
  return static_cast<int32_t>(getBE32(answer.data()));
}

int32_t tSocketBoardPeer::bulkOutSize(uint8_t endpoint, uint32_t* size) {
  *size = 0;
  std::vector<uint8_t> answer;
  int32_t code = exchange(kBulkSizeRequest, &endpoint, 1, kBulkSizeResult, answer);
  if (code != 0) return code;
  uint32_t reported = 0;
  // code now changes from the link's result to the board's status; the size stays 0 unless that
  // status is 0.
  if (!readBulkSizeResult(answer, code, reported)) return kCodeLinkCut;
  if (code == 0) *size = reported;
  return code;
}

int32_t tSocketBoardPeer::bulkOut(uint8_t endpoint, const uint8_t* bytes, uint32_t length) {
  std::vector<uint8_t> body;
  if (!makeBulkOut(endpoint, bytes, length, body)) return kCodeBadValue;
  std::vector<uint8_t> answer;
  int32_t code = exchange(kBulkOutRequest, body.data(), body.size(), kBulkOutResult, answer);
  if (code != 0) return code;
  // The board's status if the answer has the right size; any other size counts as a broken link.
  return readBulkOutResult(answer, code) ? code : kCodeLinkCut;
}

}  // namespace nVQBXL100
