// The host's download of an FPGA bitstream to a USB board: the device's bulk
// FPGA loader (class 763, object 0) is told the length (method 8) and the
// end (method 9), and in between the bytes go out in chunks on a bulk
// stream of the board's link.
#pragma once

#include <cstdint>

#include "braid/client/braidCall.h"
#include "dmacoordination/streamAndLockFactory.h"
#include "status/tStatus2.h"

// A bulk stream to the board as the link's stream manager hands it out.
class iBraidBulkStream {
 public:
  // The most bytes one submission carries.
  virtual uint32_t getBufferSize(tStatus2& status) = 0;
  // A buffer of `size` bytes for submissions; null (and a code) when none.
  virtual uint8_t* getBuffer(uint32_t size, tStatus2& status) = 0;
  virtual void releaseBuffer(uint8_t* buffer, tStatus2& status) = 0;
  // The first `length` bytes of the buffer go to the board.
  virtual void submit(const uint8_t* buffer, uint32_t length, tStatus2& status) = 0;

 protected:
  ~iBraidBulkStream() = default;
};

// The link's opening and closing of bulk streams. A link to a simulated
// device has none: its open refuses with kErrUnsupported.
class iBraidBulkStreams {
 public:
  // Null (and a code) when the stream cannot be opened.
  virtual iBraidBulkStream* openBulkStream(uint32_t kind, uint32_t selector, tStatus2& status) = 0;
  virtual void closeBulkStream(iBraidBulkStream* stream, tStatus2& status) = 0;

 protected:
  ~iBraidBulkStreams() = default;
};

// The bulk streams of a link's stream manager (the platform's stream and
// lock factory), opened and closed through it with the stream parameter
// {1, 4}. A stream manager that opens none (a simulated device's) refuses
// with its own code. An opened stream is the platform's bulk pipe out of the
// host: its buffer size, its transfer buffers and its bulk transfers, one
// to one.
class tStreamManagerBulkStreams final : public iBraidBulkStreams {
 public:
  explicit tStreamManagerBulkStreams(nVQYAWQT100::iStreamAndLockFactory* manager) : _manager(manager) {}

  iBraidBulkStream* openBulkStream(uint32_t kind, uint32_t selector, tStatus2& status) override;
  void closeBulkStream(iBraidBulkStream* stream, tStatus2& status) override;

 private:
  class tStream;
  nVQYAWQT100::iStreamAndLockFactory* _manager;
};

struct tBulkFPGABusLoader {
  // The bulk stream the bitstream travels on, and the selector method 8
  // names it by.
  static constexpr uint32_t kStreamKind = 1;
  static constexpr uint8_t kEndpointSelector = 4;

  // Method 8: u32 image length, u8 the endpoint selector. Status only.
  static void beginDownload(const tRemoteObjectProxy& proxy, uint32_t length, tStatus2& status);
  // Method 9, no payload. Status only.
  static void endDownload(const tRemoteObjectProxy& proxy, tStatus2& status);
};

// The bitstream's bytes on a bulk stream of kind 1, selector 4, in chunks of
// the stream's buffer size; nothing once the status holds an error. Without
// a way to open streams: kErrUnsupported. A stream whose buffer size is 0
// cannot carry a byte: kErrNotAllowed while bytes remain, never an endless
// loop. An error after a chunk ends the loop; the buffer goes back and the
// stream is closed in every case, on statuses of their own merged into the
// caller's.
void streamBitstream(iBraidBulkStreams* streams, const uint8_t* bytes, uint32_t length, tStatus2& status);
