// The frames a board behind a local socket sends its host (and the host the
// board), as arbitrary bytes on the connection. Reads frames until the
// connection ends or a frame is refused.
//
// What must hold: every frame read has a body of 1 to kMaxBody bytes and is
// exactly the bytes that came (its length word, kind and contents, written
// back, are the input from where the frame began); reading stops at a length
// beyond the bound without reading its body; nothing reads past a buffer.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "braidtransport/socketFraming.h"

using namespace nVQBXL100::nSocket;

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A pipe holds the whole input (its buffer is larger than any input the
  // fuzzer makes here), so the write never blocks.
  if (size > 60000) return 0;
  int fds[2];
  if (pipe(fds) != 0) return 0;
  fcntl(fds[1], F_SETPIPE_SZ, 65536);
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
    at += 5 + body.size();
  }
  close(fds[0]);
  return 0;
}
