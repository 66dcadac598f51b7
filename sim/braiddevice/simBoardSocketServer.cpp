/*
 * Accepts one host at a time on a listening socket, turns each frame it reads into a call on the
 * simulated board and writes the board's answer back as a frame. A single thread accepts, reads
 * and dispatches, so requests are handled in arrival order. Braid replies and events take another
 * route: they come back through onBoardFrame on whichever thread the board emits from. Both routes
 * write under _writeLock, which keeps their frames from interleaving. Stopping shuts the sockets
 * down first, to wake the blocking calls, and then joins the thread.
 */
#include "braiddevice/simBoardSocketServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "braidtransport/socketFraming.h"

namespace nSim {

using namespace nVQBXL100::nSocket;

tSimBoardSocketServer::~tSimBoardSocketServer() { stop(); }

void tSimBoardSocketServer::note(const std::string& line) {
  if (_logLine) _logLine(line);
}

bool tSimBoardSocketServer::start(const std::string& text, std::string& error) {
  tAddress address;
  if (!parseAddress(text, address, error)) return false;
  _listenFd = listenOn(address, error);
  if (_listenFd < 0) return false;
  // The path is kept only once listening has succeeded, so stopAccepting has nothing to unlink
  // after a failed start.
  if (address.unixSocket) _unixPath = address.path;
  _address = formatAddress(address);
  _thread = std::thread([this] { serve(); });
  return true;
}

void tSimBoardSocketServer::stop() {
  // Without a running thread there is nothing to undo, so a second stop, or the destructor's after
  // an explicit one, returns here. The listening descriptor is closed only after the join because
  // the serving thread still uses it until then.
  if (!_thread.joinable()) return;
  _stopping = true;
  stopAccepting();
  dropConnection();
  _thread.join();
  ::close(_listenFd);
  _listenFd = -1;
}

void tSimBoardSocketServer::stopAccepting() {
  // Shutdown makes a blocked accept4 return with an error while the descriptor number stays
  // reserved; serve then leaves its loop.
  if (_listenFd >= 0) ::shutdown(_listenFd, SHUT_RDWR);
  if (!_unixPath.empty()) ::unlink(_unixPath.c_str());
}

void tSimBoardSocketServer::dropConnection() {
  int fd = _connectionFd.load();
  // The descriptor is not closed here: the shutdown ends the pending read, serveConnection
  // returns, and serve closes it.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void tSimBoardSocketServer::serve() {
  while (!_stopping) {
    int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Only an interrupted accept is retried; another error ends the serving thread.
      if (_stopping || errno != EINTR) break;
      continue;
    }
    ++_connections;
    note("host connected");
    // The descriptor is published before the sink is attached, so a frame emitted straight after
    // attaching finds its connection. The way out runs in reverse: detaching waits for a board
    // frame being written, and only then is the descriptor withdrawn and closed.
    _connectionFd = fd;
    _board.attachSink(this);
    serveConnection(fd);
    _board.attachSink(nullptr);
    _connectionFd = -1;
    ::close(fd);
    note("host disconnected");
  }
}

void tSimBoardSocketServer::serveConnection(int fd) {
  std::vector<uint8_t> body;
  uint8_t kind = 0;
  for (;;) {
    tReadOutcome outcome = readFrame(fd, kind, body);
    if (outcome == tReadOutcome::kMalformed) {
      refuse("malformed frame length; connection closed");
      return;
    }
    // A read that ends without a frame for another reason closes the connection quietly and does
    // not count as malformed.
    if (outcome != tReadOutcome::kFrame) return;
    bool goOn = true;
    switch (kind) {
      case kBraidMessage:
        // The returned status is dropped. A reply may arrive through onBoardFrame before this call
        // returns, so _writeLock must not be held here.
        _board.sendBraid(body.data(), body.size());
        break;
      case kControlRequest:
        goOn = answerControl(fd, body);
        break;
      case kDescriptorRequest:
        goOn = answerDescriptor(fd, body);
        break;
      case kBulkSizeRequest:
        goOn = answerBulkSize(fd, body);
        break;
      case kBulkOutRequest:
        goOn = answerBulkOut(fd, body);
        break;
      case kLinkFaultRequest:
        if (body.size() != 1 || !_faultHandler) {
          goOn = refuse("link fault the board cannot play; connection closed");
          break;
        }
        note(body[0] == static_cast<uint8_t>(tLinkFault::kCut)      ? std::string("link cut asked by the host")
             : body[0] == static_cast<uint8_t>(tLinkFault::kReboot) ? std::string("reboot asked by the host")
                                                                     : "link fault " + std::to_string(body[0]) +
                                                                           " asked by the host");
        // The handler runs on the serving thread, so it must not call stop, which joins that
        // thread.
        _faultHandler(body[0]);
        break;
      default:
        goOn = refuse("unknown frame kind " + std::to_string(kind) + "; connection closed");
        break;
    }
    if (!goOn) return;
  }
}

// Returns false so that a caller can pass the result straight on and end the connection.
bool tSimBoardSocketServer::refuse(const std::string& why) {
  ++_malformed;
  note(why);
  return false;
}

bool tSimBoardSocketServer::answer(int fd, uint8_t kind, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> guard(_writeLock);
  return writeFrame(fd, kind, bytes.data(), bytes.size());
}

bool tSimBoardSocketServer::answerControl(int fd, const std::vector<uint8_t>& body) {
  if (body.size() < 8) return refuse("control request of the wrong size; connection closed");
  nVQBXL100::tUsbSetupPacket setup;
  setup.requestType = body[0];
  setup.request = body[1];
  setup.value = getBE16(&body[2]);
  setup.index = getBE16(&body[4]);
  setup.length = getBE16(&body[6]);
  bool toDevice = (setup.requestType & 0x80) == 0;
  // A write carries its data after the eight setup bytes, a read carries none. With length 4, type
  // 0x40 needs a body of 12 bytes and type 0xC0 one of exactly 8.
  if (body.size() != 8u + (toDevice ? setup.length : 0u))
    return refuse("control request of the wrong size; connection closed");
  std::vector<uint8_t> data(toDevice ? body.begin() + 8 : body.end(), body.end());
  // A read starts with an empty buffer, grown here to give the board room for the length asked.
  if (!toDevice) data.resize(setup.length);
  uint32_t moved = 0;
  int32_t code = _board.controlTransfer(setup, data.data(), &moved);
  // The board's count, never more than the data it was given room for.
  if (moved > setup.length) moved = setup.length;
  char line[128];
  std::snprintf(line, sizeof line, "control type 0x%02X request 0x%02X value 0x%04X index 0x%04X length %u: status %d, %u bytes",
                setup.requestType, setup.request, setup.value, setup.index, setup.length, static_cast<int>(code),
                moved);
  note(line);
  std::vector<uint8_t> result(8);
  putBE32(&result[0], static_cast<uint32_t>(code));
  putBE32(&result[4], moved);
  // Only the bytes moved are sent, so a read that moved nothing answers with the bare eight bytes
  // of status and count.
  if (!toDevice) result.insert(result.end(), data.begin(), data.begin() + moved);
  return answer(fd, kControlResult, result);
}

bool tSimBoardSocketServer::answerDescriptor(int fd, const std::vector<uint8_t>& body) {
  if (body.size() != 6) return refuse("descriptor request of the wrong size; connection closed");
  // The 16-bit field bounds the buffer at 65535 bytes.
  uint16_t capacity = getBE16(&body[4]);
  std::vector<uint8_t> bytes(capacity);
  uint32_t length = 0;
  int32_t code = _board.getDescriptor(body[0], body[1], getBE16(&body[2]), bytes.data(), capacity, &length);
  if (length > capacity) length = capacity;
  char line[96];
  std::snprintf(line, sizeof line, "descriptor type %u index %u: status %d, %u bytes", body[0], body[1],
                static_cast<int>(code), length);
  note(line);
  std::vector<uint8_t> result(4);
  putBE32(&result[0], static_cast<uint32_t>(code));
  // No separate length is written: the descriptor's size is what the frame holds beyond the four
  // status bytes.
  result.insert(result.end(), bytes.begin(), bytes.begin() + length);
  return answer(fd, kDescriptorResult, result);
}

bool tSimBoardSocketServer::answerBulkSize(int fd, const std::vector<uint8_t>& body) {
  if (body.size() != 1) return refuse("bulk-out size query of the wrong size; connection closed");
  uint32_t size = 0;
  const int32_t code = _board.bulkOutSize(body[0], &size);
  char line[96];
  std::snprintf(line, sizeof line, "bulk-out size endpoint 0x%02X: status %d, %u bytes", body[0],
                static_cast<int>(code), size);
  note(line);
  std::vector<uint8_t> result(8);
  putBE32(&result[0], static_cast<uint32_t>(code));
  // The size is sent with a failing status too, so the result has the same eight-byte shape either
  // way.
  putBE32(&result[4], size);
  return answer(fd, kBulkSizeResult, result);
}

bool tSimBoardSocketServer::answerBulkOut(int fd, const std::vector<uint8_t>& body) {
  tBulkOutView transfer;
  if (!readBulkOut(body, transfer)) return refuse("bulk-out transfer without its endpoint; connection closed");
  const int32_t code = _board.bulkOut(transfer.endpoint, transfer.bytes, transfer.length);
  char line[96];
  std::snprintf(line, sizeof line, "bulk out endpoint 0x%02X: %u bytes, status %d", transfer.endpoint,
                transfer.length, static_cast<int>(code));
  note(line);
  std::vector<uint8_t> result(4);
  putBE32(&result[0], static_cast<uint32_t>(code));
  return answer(fd, kBulkOutResult, result);
}

void tSimBoardSocketServer::onBoardFrame(const uint8_t* bytes, size_t length) {
  // Runs on the serving thread for immediate replies and on the board's timer thread for delayed
  // ones. A frame that finds no connection is discarded, not queued for the next host.
  int fd = _connectionFd.load();
  if (fd < 0) return;
  std::lock_guard<std::mutex> guard(_writeLock);
  writeFrame(fd, kBraidFrame, bytes, length);
}

}  // namespace nSim
