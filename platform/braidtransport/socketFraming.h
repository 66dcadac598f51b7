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
//   kind 7 host -> board  bulk-out size query: endpoint
//   kind 8 board -> host  bulk-out size: status (4), the most bytes one
//                         transfer carries (4)
//   kind 9 host -> board  bulk-out transfer: endpoint, then the bytes (at
//                         most kMaxBulkBytes)
//   kind 10 board -> host bulk-out result: status (4)
//   kind 11 host -> board link fault the simulated board is to play (one
//                         of tLinkFault); no answer: the link goes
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
inline constexpr uint8_t kBulkSizeRequest = 7;
inline constexpr uint8_t kBulkSizeResult = 8;
inline constexpr uint8_t kBulkOutRequest = 9;
inline constexpr uint8_t kBulkOutResult = 10;
inline constexpr uint8_t kLinkFaultRequest = 11;

// What a host may ask the simulated board behind the socket to befall its
// link: the connection cut (the board keeps its state), or a reboot (the
// board comes back fresh on the same address).
enum class tLinkFault : uint8_t { kCut = 1, kReboot = 2 };

// A body is never longer than this (a request or reply of the largest
// message the transport carries, with room for its header).
inline constexpr uint32_t kMaxBody = 70000;
// The most bytes one bulk-out frame carries: the body less its kind and
// endpoint.
inline constexpr uint32_t kMaxBulkBytes = kMaxBody - 2;

enum class tReadOutcome { kFrame, kClosed, kMalformed, kError };

// Reads one whole frame. kMalformed: an empty body or one longer than
// kMaxBody (nothing of it is read; the connection is not to be trusted
// further).
tReadOutcome readFrame(int fd, uint8_t& kind, std::vector<uint8_t>& body);
// Writes one whole frame; false when the connection failed.
bool writeFrame(int fd, uint8_t kind, const uint8_t* body, size_t length);

// The bulk frames' contents, each read only when its body has exactly the
// size its kind gives (false otherwise, nothing read).
struct tBulkOutView {
  uint8_t endpoint = 0;
  const uint8_t* bytes = nullptr;  // into the body; null when there are none
  uint32_t length = 0;
};
// Kind 9: the endpoint, then at most kMaxBulkBytes bytes.
bool readBulkOut(const std::vector<uint8_t>& body, tBulkOutView& view);
// Kind 8: the status and the size, which is never more than kMaxBulkBytes
// (a board that could take more still gets at most one frame's worth).
bool readBulkSizeResult(const std::vector<uint8_t>& body, int32_t& status, uint32_t& size);
// Kind 10: the status.
bool readBulkOutResult(const std::vector<uint8_t>& body, int32_t& status);
// Kind 9's body; false (nothing made) for more than kMaxBulkBytes bytes or
// bytes to send from nowhere.
bool makeBulkOut(uint8_t endpoint, const uint8_t* bytes, uint32_t length, std::vector<uint8_t>& body);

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
