// The bulk FPGA loader of a simulated USB board (tBulkFPGABusLoader, class
// 763, object 0) and the bulk stream its bitstream arrives on. Method 8
// starts a download (u32 declared length, u8 endpoint selector), method 9
// ends it; the bytes come in between as chunks on the bulk stream of kind 1,
// selector 4, whose buffer size the test sets (0 included, a stream that
// cannot carry anything). The FPGA counts as loaded when a download ended
// with exactly its declared length received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "braiddevice/simBraidBoard.h"

namespace nSim {

// The board's codes for bulk traffic it does not take.
inline constexpr int32_t kSimNoSuchBulkStream = -225310;  // a stream other than {1, 4}
inline constexpr int32_t kSimNoDownloadStarted = -225311; // bytes before method 8

class tSimFPGALoader final : private iSimBulkOutPipe {
 public:
  static constexpr uint16_t kClass = 763;
  enum : uint8_t { kStartMethod = 8, kEndMethod = 9 };
  static constexpr uint32_t kStreamKind = 1;
  static constexpr uint32_t kStreamSelector = 4;

  // Registers class 763 on the board, which must outlive it.
  // The board's bulk pipe out of the host at endpoint 0x04 (selector 4)
  // hands its transfers to receive while the loader lives.
  explicit tSimFPGALoader(tSimBraidBoard& board);
  ~tSimFPGALoader();
  tSimFPGALoader(const tSimFPGALoader&) = delete;
  tSimFPGALoader& operator=(const tSimFPGALoader&) = delete;

  // The bulk stream's side: whether the board has the stream, and one chunk
  // arriving on it (0, or the board's refusal; a scripted failure ends the
  // chunk and every later one with its code).
  bool hasStream(uint32_t kind, uint32_t selector) const {
    return kind == kStreamKind && selector == kStreamSelector;
  }
  int32_t receive(const uint8_t* bytes, size_t length);
  // The chunk numbered `chunk` (0 the first of a download) and every later
  // one fail with `code`.
  void failFromChunk(uint32_t chunk, int32_t code) {
    _failChunk = chunk;
    _failCode = code;
  }
  // Back to a board that never saw a download (a reboot).
  void reset();

  uint32_t bufferSize = 64;
  uint32_t declaredLength = 0;
  uint8_t selector = 0;
  uint32_t starts = 0;
  uint32_t ends = 0;
  bool downloading = false;
  bool loaded = false;
  std::vector<uint8_t> received;
  std::vector<size_t> chunks;  // the length of each chunk taken

 private:
  uint32_t transferSize() const override { return bufferSize; }
  int32_t take(const uint8_t* bytes, size_t length) override { return receive(bytes, length); }

  tSimBraidBoard& _board;
  uint32_t _failChunk = UINT32_MAX;
  int32_t _failCode = 0;
};

}  // namespace nSim
