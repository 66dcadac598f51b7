// The frames a board served over a local socket and its host exchange. Both
// ends treat the other as outside input: every length is bounded and
// checked before anything is read into memory.
//
// A frame is a 4-byte big-endian body length, then the body: one kind byte
// and its contents.
//   kind 1 host -> board  Braid message: the message bytes
//   kind 2 board -> host  Braid reply or event: the frame bytes
//   kind 3 host -> board  control transfer: request type, request, value (2),
//                         index (2), length (2), then the data when the
//                         transfer is host-to-device
//   kind 4 board -> host  control result: status (4), bytes moved (4), then
//                         the data when the transfer is device-to-host
//   kind 5 host -> board  descriptor: type, index, language (2), capacity (2)
//   kind 6 board -> host  descriptor result: status (4), then the bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nVQBXL100::nSocket {

inline constexpr uint8_t kBraidMessage = 1;
inline constexpr uint8_t kBraidFrame = 2;
inline constexpr uint8_t kControlRequest = 3;
inline constexpr uint8_t kControlResult = 4;
inline constexpr uint8_t kDescriptorRequest = 5;
inline constexpr uint8_t kDescriptorResult = 6;

// A body is never longer than this (a request or reply of the largest
// message the transport carries, with room for its header).
inline constexpr uint32_t kMaxBody = 70000;

enum class tReadOutcome { kFrame, kClosed, kMalformed, kError };

// Reads one whole frame. kMalformed: an empty body or one longer than
// kMaxBody (nothing of it is read; the connection is not to be trusted
// further).
tReadOutcome readFrame(int fd, uint8_t& kind, std::vector<uint8_t>& body);
// Writes one whole frame; false when the connection failed.
bool writeFrame(int fd, uint8_t kind, const uint8_t* body, size_t length);

// Addresses: "unix:PATH" or "tcp:127.0.0.1:PORT" (loopback only; port 0
// when listening picks a free one). False with a message for anything else.
struct tAddress {
  bool unixSocket = true;
  std::string path;
  uint16_t port = 0;
};
bool parseAddress(const std::string& text, tAddress& address, std::string& error);
std::string formatAddress(const tAddress& address);

// A connected socket, or -1 with errno set.
int connectTo(const tAddress& address);
// A listening socket; for TCP with port 0, `address.port` gets the port.
int listenOn(tAddress& address, std::string& error);

void putBE16(uint8_t* p, uint16_t v);
void putBE32(uint8_t* p, uint32_t v);
uint16_t getBE16(const uint8_t* p);
uint32_t getBE32(const uint8_t* p);

}  // namespace nVQBXL100::nSocket
