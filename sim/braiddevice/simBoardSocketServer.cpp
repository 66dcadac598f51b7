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
  if (address.unixSocket) _unixPath = address.path;
  _address = formatAddress(address);
  _thread = std::thread([this] { serve(); });
  return true;
}

void tSimBoardSocketServer::stop() {
  if (!_thread.joinable()) return;
  _stopping = true;
  ::shutdown(_listenFd, SHUT_RDWR);
  dropConnection();
  _thread.join();
  ::close(_listenFd);
  _listenFd = -1;
  if (!_unixPath.empty()) ::unlink(_unixPath.c_str());
}

void tSimBoardSocketServer::dropConnection() {
  int fd = _connectionFd.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void tSimBoardSocketServer::serve() {
  while (!_stopping) {
    int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (_stopping || errno != EINTR) break;
      continue;
    }
    ++_connections;
    note("host connected");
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
      ++_malformed;
      note("malformed frame length; connection closed");
      return;
    }
    if (outcome != tReadOutcome::kFrame) return;
    if (kind == kBraidMessage) {
      _board.sendBraid(body.data(), body.size());
    } else if (kind == kControlRequest && body.size() >= 8) {
      nVQBXL100::tUsbSetupPacket setup;
      setup.requestType = body[0];
      setup.request = body[1];
      setup.value = getBE16(&body[2]);
      setup.index = getBE16(&body[4]);
      setup.length = getBE16(&body[6]);
      bool toDevice = (setup.requestType & 0x80) == 0;
      if (body.size() != 8u + (toDevice ? setup.length : 0u)) {
        ++_malformed;
        note("control request of the wrong size; connection closed");
        return;
      }
      std::vector<uint8_t> data(toDevice ? body.begin() + 8 : body.end(), body.end());
      if (!toDevice) data.resize(setup.length);
      uint32_t moved = 0;
      int32_t code = _board.controlTransfer(setup, data.data(), &moved);
      char line[128];
      std::snprintf(line, sizeof line, "control type 0x%02X request 0x%02X value 0x%04X index 0x%04X length %u: status %d, %u bytes",
                    setup.requestType, setup.request, setup.value, setup.index, setup.length, static_cast<int>(code),
                    moved);
      note(line);
      std::vector<uint8_t> answer(8);
      putBE32(&answer[0], static_cast<uint32_t>(code));
      putBE32(&answer[4], moved);
      if (!toDevice) answer.insert(answer.end(), data.begin(), data.begin() + moved);
      std::lock_guard<std::mutex> guard(_writeLock);
      if (!writeFrame(fd, kControlResult, answer.data(), answer.size())) return;
    } else if (kind == kDescriptorRequest && body.size() == 6) {
      uint16_t capacity = getBE16(&body[4]);
      std::vector<uint8_t> bytes(capacity);
      uint32_t length = 0;
      int32_t code = _board.getDescriptor(body[0], body[1], getBE16(&body[2]), bytes.data(), capacity, &length);
      char line[96];
      std::snprintf(line, sizeof line, "descriptor type %u index %u: status %d, %u bytes", body[0], body[1],
                    static_cast<int>(code), length);
      note(line);
      std::vector<uint8_t> answer(4);
      putBE32(&answer[0], static_cast<uint32_t>(code));
      answer.insert(answer.end(), bytes.begin(), bytes.begin() + length);
      std::lock_guard<std::mutex> guard(_writeLock);
      if (!writeFrame(fd, kDescriptorResult, answer.data(), answer.size())) return;
    } else {
      ++_malformed;
      note("unknown frame kind " + std::to_string(kind) + "; connection closed");
      return;
    }
  }
}

void tSimBoardSocketServer::onBoardFrame(const uint8_t* bytes, size_t length) {
  int fd = _connectionFd.load();
  if (fd < 0) return;
  std::lock_guard<std::mutex> guard(_writeLock);
  writeFrame(fd, kBraidFrame, bytes, length);
}

}  // namespace nSim
