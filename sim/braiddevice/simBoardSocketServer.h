// Serves a simulated board over a local socket (a Unix socket in a temporary
// directory, or a TCP port on 127.0.0.1), speaking the frames of
// platform/braidtransport/socketFraming.h. The host side is nVQBXL100::tSocketBoardPeer.
// One connection at a time; a client that sends a malformed frame (a length
// out of bounds, an unknown kind, a body of the wrong size) is disconnected.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "braiddevice/simBraidBoard.h"
#include "braidtransport/peer.h"

namespace nSim {

class tSimBoardSocketServer final : private nVQBXL100::iBoardPeerSink {
 public:
  explicit tSimBoardSocketServer(tSimBraidBoard& board) : _board(board) {}
  ~tSimBoardSocketServer();
  tSimBoardSocketServer(const tSimBoardSocketServer&) = delete;
  tSimBoardSocketServer& operator=(const tSimBoardSocketServer&) = delete;

  // Listens and serves on a thread of its own. The address is "unix:PATH"
  // or "tcp:127.0.0.1:PORT" (port 0 picks a free one).
  bool start(const std::string& address, std::string& error);
  // The address clients connect to (with the port picked).
  std::string address() const { return _address; }
  void stop();
  // Cuts the present connection, as a pulled cable would.
  void dropConnection();
  // Takes no new host from now on (a board going down for a reboot must
  // not be reached again before it is back); stop still ends the server.
  void stopAccepting();

  // What a host's link-fault frame asks for (nSocket::tLinkFault's values,
  // any other value included: the handler decides). Without a handler the
  // frame is refused as malformed.
  void setFaultHandler(std::function<void(uint8_t)> handler) { _faultHandler = std::move(handler); }

  // One line per connection event and malformed frame.
  void setLog(std::function<void(const std::string&)> log) { _logLine = std::move(log); }
  uint64_t malformedFrames() const { return _malformed.load(); }
  uint64_t connections() const { return _connections.load(); }

 private:
  void serve();
  void serveConnection(int fd);
  // Each answers one request frame; false ends the connection.
  bool answerControl(int fd, const std::vector<uint8_t>& body);
  bool answerDescriptor(int fd, const std::vector<uint8_t>& body);
  bool answerBulkSize(int fd, const std::vector<uint8_t>& body);
  bool answerBulkOut(int fd, const std::vector<uint8_t>& body);
  bool refuse(const std::string& why);
  bool answer(int fd, uint8_t kind, const std::vector<uint8_t>& bytes);
  void onBoardFrame(const uint8_t* bytes, size_t length) override;
  void onLinkLost(int32_t) override {}
  void note(const std::string& line);

  tSimBraidBoard& _board;
  std::string _address;
  std::string _unixPath;
  int _listenFd = -1;
  std::atomic<int> _connectionFd{-1};
  std::mutex _writeLock;
  std::thread _thread;
  std::atomic<bool> _stopping{false};
  std::atomic<uint64_t> _malformed{0};
  std::atomic<uint64_t> _connections{0};
  std::function<void(const std::string&)> _logLine;
  std::function<void(uint8_t)> _faultHandler;
};

}  // namespace nSim
