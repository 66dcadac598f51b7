// The frames a board behind a local socket sends its host (and the host the
// board), as arbitrary bytes on the connection. Reads frames until the
// connection ends or a frame is refused.
//
// What must hold: every frame read has a body of 1 to kMaxBody bytes and is
// exactly the bytes that came (its length word, kind and contents, written
// back, are the input from where the frame began); reading stops at a length
// beyond the bound without reading its body; nothing reads past a buffer.
// Each body is also read as the bulk frames are (whatever its kind): a
// bulk-out transfer is read only from a body that holds its endpoint, its
// bytes are the body's rest and made again give the same body; a size or
// status result is read only from a body of exactly its size, and the size
// read is never more than one frame carries.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "braidtransport/socketFraming.h"

using namespace nVQBXL100::nSocket;

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

void checkBulkReaders(const std::vector<uint8_t>& body) {
  tBulkOutView view;
  const bool isTransfer = readBulkOut(body, view);
  if (isTransfer != !body.empty()) broken();
  if (isTransfer) {
    if (view.endpoint != body[0] || view.length != body.size() - 1) broken();
    if ((view.bytes == nullptr) != (view.length == 0)) broken();
    std::vector<uint8_t> again;
    if (!makeBulkOut(view.endpoint, view.bytes, view.length, again) || again != body) broken();
  }
  int32_t status = 0;
  uint32_t size = 0;
  const bool isSize = readBulkSizeResult(body, status, size);
  if (isSize != (body.size() == 8) || (isSize && size > kMaxBulkBytes)) broken();
  if (readBulkOutResult(body, status) != (body.size() == 4)) broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A connected pair of stream sockets, as the framing reads from (a pipe
  // would refuse its receive calls); its buffer holds the whole input
  // (larger than any input the fuzzer makes here), so the write never
  // blocks.
  if (size > 60000) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  const int room = 1 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  size_t written = 0;
  while (written < size) {
    ssize_t n = write(fds[1], data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fds[1]);

  size_t at = 0;
  uint8_t kind = 0;
  std::vector<uint8_t> body;
  for (;;) {
    tReadOutcome outcome = readFrame(fds[0], kind, body);
    if (outcome != tReadOutcome::kFrame) {
      if (outcome == tReadOutcome::kMalformed) {
        if (written - at < 4) broken();
        const uint32_t length = getBE32(data + at);
        if (length != 0 && length <= kMaxBody + 0u) broken();
      }
      break;
    }
    if (body.size() + 1 > kMaxBody || at + 5 + body.size() > written) broken();
    if (getBE32(data + at) != body.size() + 1 || data[at + 4] != kind) broken();
    if (!body.empty() && std::memcmp(data + at + 5, body.data(), body.size()) != 0) broken();
    checkBulkReaders(body);
    at += 5 + body.size();
  }
  close(fds[0]);
  return 0;
}
