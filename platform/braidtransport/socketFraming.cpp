/*
 * Turns a stream socket into whole frames and back, and packs and unpacks the bulk bodies.
 * readFrame and writeFrame go through readAll and writeAll, which loop over partial transfers, so
 * a caller gets a full frame or a failure. The bulk helpers work on a body without its kind byte,
 * as readFrame leaves it and writeFrame expects it. parseAddress must accept an address before
 * connectTo or listenOn uses it, since those cut an overlong path short without reporting it.
 * Nothing here locks: callers must keep two writers off one descriptor.
 */
#include "braidtransport/socketFraming.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace nVQBXL100::nSocket {
namespace {

// 0 when the peer closed before the first byte; -1 on error or a close in
// the middle; 1 when all bytes came.
int readAll(int fd, uint8_t* into, size_t length) {
  size_t got = 0;
  // A stream may hand over less than was asked for: 10 bytes may come as 4 and then 6, the second
  // part going to into + 4.
  while (got < length) {
    ssize_t n = ::recv(fd, into + got, length - got, 0);
    if (n == 0) return got == 0 ? 0 : -1;
    if (n < 0) {
      // A signal that interrupts the call says nothing about the connection, so the read is tried
      // again.
      if (errno == EINTR) continue;
      return -1;
    }
    got += static_cast<size_t>(n);
  }
  return 1;
}

bool writeAll(int fd, const uint8_t* from, size_t length) {
  size_t sent = 0;
  while (sent < length) {
    // With MSG_NOSIGNAL a peer that has gone shows up as an error here; otherwise SIGPIPE would by
    // default end the process.
    ssize_t n = ::send(fd, from + sent, length - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

// A stream socket of `family` connected to `where`, or -1 with errno as the
// failing call left it.
int connectSocket(int family, const sockaddr* where, socklen_t size) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, where, size) != 0) {
    // close may overwrite errno, and the caller is promised the value connect left.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

}  // namespace

void putBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void putBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
uint16_t getBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t getBE32(const uint8_t* p) {
  // The casts come before the shifts: promoted to int, a first byte of 0x80 or more would not fit
  // after a shift by 24.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

tReadOutcome readFrame(int fd, uint8_t& kind, std::vector<uint8_t>& body) {
  uint8_t header[4];
  int got = readAll(fd, header, sizeof header);
  if (got == 0) return tReadOutcome::kClosed;
  if (got < 0) return tReadOutcome::kError;
  uint32_t length = getBE32(header);
  // A length of 0 has no room for the kind, which is read from body[0] below.
  if (length == 0 || length > kMaxBody) return tReadOutcome::kMalformed;
  body.resize(length);
  // A close before the first body byte is an error too, because the header has already promised a
  // body.
  if (readAll(fd, body.data(), length) != 1) return tReadOutcome::kError;
  kind = body[0];
  // A bulk-out result arrives as length 5, kind 10 and four status bytes; the caller gets the
  // four.
  body.erase(body.begin());
  return tReadOutcome::kFrame;
}

bool writeFrame(int fd, uint8_t kind, const uint8_t* body, size_t length) {
  // The kind counts toward the limit, so the longest contents are 69999 bytes.
  if (length + 1 > kMaxBody) return false;
  // Three bytes of contents make a frame of 8: the length 0 0 0 4, the kind, then the three.
  std::vector<uint8_t> frame(5 + length);
  putBE32(frame.data(), static_cast<uint32_t>(length + 1));
  frame[4] = kind;
  if (length != 0) std::memcpy(frame.data() + 5, body, length);
  return writeAll(fd, frame.data(), frame.size());
}

bool readBulkOut(const std::vector<uint8_t>& body, tBulkOutView& view) {
  if (body.empty() || body.size() - 1 > kMaxBulkBytes) return false;
  view.endpoint = body[0];
  view.length = static_cast<uint32_t>(body.size() - 1);
  // The view borrows from body and is void once body is changed or destroyed. A body of one byte
  // gives length 0 and null.
  view.bytes = view.length != 0 ? body.data() + 1 : nullptr;
  return true;
}

bool readBulkSizeResult(const std::vector<uint8_t>& body, int32_t& status, uint32_t& size) {
  if (body.size() != 8) return false;
  status = static_cast<int32_t>(getBE32(body.data()));
  const uint32_t reported = getBE32(body.data() + 4);
  // A reported 100000 becomes 69998; smaller sizes pass unchanged.
  size = reported < kMaxBulkBytes ? reported : kMaxBulkBytes;
  return true;
}

bool readBulkOutResult(const std::vector<uint8_t>& body, int32_t& status) {
  if (body.size() != 4) return false;
  status = static_cast<int32_t>(getBE32(body.data()));
  return true;
}

bool makeBulkOut(uint8_t endpoint, const uint8_t* bytes, uint32_t length, std::vector<uint8_t>& body) {
  if (length > kMaxBulkBytes || (length != 0 && bytes == nullptr)) return false;
  // assign drops what body held before, so bytes must not point into body.
  body.assign(1, endpoint);
  if (length != 0) body.insert(body.end(), bytes, bytes + length);
  return true;
}

bool parseAddress(const std::string& text, tAddress& address, std::string& error) {
  if (text.rfind("unix:", 0) == 0) {
    address.unixSocket = true;
    address.path = text.substr(5);
    // The path needs room for its terminating zero, so one that exactly fills sun_path is refused
    // as well.
    if (address.path.empty() || address.path.size() >= sizeof(sockaddr_un{}.sun_path)) {
      error = "socket path empty or too long";
      return false;
    }
    return true;
  }
  const std::string loopback = "tcp:127.0.0.1:";
  if (text.rfind(loopback, 0) == 0) {
    std::string port = text.substr(loopback.size());
    // The tests run in this order so that stoul sees one to five digits and cannot throw. 65535
    // passes, 65536 fails, and 00080 is port 80.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(port) > 65535) {
      error = "bad port in " + text;
      return false;
    }
    address.unixSocket = false;
    address.port = static_cast<uint16_t>(std::stoul(port));
    return true;
  }
  error = "address must be unix:PATH or tcp:127.0.0.1:PORT (loopback only): " + text;
  return false;
}

std::string formatAddress(const tAddress& address) {
  return address.unixSocket ? "unix:" + address.path : "tcp:127.0.0.1:" + std::to_string(address.port);
}

int connectTo(const tAddress& address) {
  if (address.unixSocket) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    // The structure is zeroed and its last byte is not copied over, so the path ends in a zero.
    std::strncpy(where.sun_path, address.path.c_str(), sizeof where.sun_path - 1);
    return connectSocket(AF_UNIX, reinterpret_cast<sockaddr*>(&where), sizeof where);
  }
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(address.port);
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connectSocket(AF_INET, reinterpret_cast<sockaddr*>(&where), sizeof where);
}

int listenOn(tAddress& address, std::string& error) {
  int fd;
  if (address.unixSocket) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = std::strerror(errno);
      return -1;
    }
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, address.path.c_str(), sizeof where.sun_path - 1);
    // bind creates the socket file, and fails if something already exists at the path.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
      error = "bind " + address.path + ": " + std::strerror(errno);
      ::close(fd);
      return -1;
    }
  } else {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = std::strerror(errno);
      return -1;
    }
    // Lets a restarted listener take its port again while old connections on it are still in
    // TIME_WAIT.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(address.port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
      error = std::string("bind: ") + std::strerror(errno);
      ::close(fd);
      return -1;
    }
    // Asked for after bind, because port 0 is replaced by a real port there; the caller's address
    // then names the one in use.
    socklen_t size = sizeof where;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
    address.port = ntohs(where.sin_port);
  }
  if (::listen(fd, 4) != 0) {
    error = std::string("listen: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace nVQBXL100::nSocket
