/*
 * Carries an FPGA image to a USB board. Two remote calls mark the begin and the end of the
 * download, while streamBitstream moves the bytes between them over a bulk stream. It works only
 * through the stream interfaces; the implementation here wraps a pipe of the link's stream manager
 * in a tStream, which lends out one transfer buffer at a time. The stream and its buffer are given
 * back on success and on error alike.
 */
#include "braid/client/bulkFPGADownload.h"

#include <cstring>

#include "braid/client/braidClasses.h"
#include "support/moduleNew.h"
#include "support/status.h"

namespace {

constexpr const char* kSource = "braid/bulkFPGADownload";
constexpr uint8_t kBeginMethod = 8;
constexpr uint8_t kEndMethod = 9;

}  // namespace

// The selector sent here is the constant streamBitstream opens its stream with, so the board is
// told of the same stream that carries the bytes.
void tBulkFPGABusLoader::beginDownload(const tRemoteObjectProxy& proxy, uint32_t length, tStatus2& status) {
  callMethod(proxy, nBraidClass::kBulkFPGABusLoader, kBeginMethod, status, length, kEndpointSelector);
}

void tBulkFPGABusLoader::endDownload(const tRemoteObjectProxy& proxy, tStatus2& status) {
  callMethod(proxy, nBraidClass::kBulkFPGABusLoader, kEndMethod, status);
}

// Keeps the record of the buffer on loan, which the pipe needs to take it back. Deleting the
// object does not release that buffer, so the user returns it before closing the stream.
class tStreamManagerBulkStreams::tStream final : public iBraidBulkStream, public tModuleObject {
 public:
  explicit tStream(nVQYOQZ100::iUSBStream* pipe) : pipe(pipe) {}

  uint32_t getBufferSize(tStatus2& status) override { return failed(status) ? 0 : pipe->getBufferSize(status); }
  // One buffer at a time: the download fills and submits one chunk after
  // another.
  uint8_t* getBuffer(uint32_t size, tStatus2& status) override {
    if (failed(status)) return nullptr;
    // A second loan would overwrite the only record of the first, which could then not be
    // released.
    if (_buffer.data != nullptr) return setStatus(status, kErrNotAllowed, kSource, __LINE__), nullptr;
    _buffer = pipe->allocateBuffer(size, status);
    // A buffer shorter than asked for would be overrun by the chunk.
    if (_buffer.data != nullptr && _buffer.length < size) {
      tScratchStatus released(status);
      pipe->releaseBuffer(_buffer, released);
      // Clearing the record makes this call return null and lets a later getBuffer try again.
      _buffer = nVQYOQZ100::tUSBTransferBuffer{};
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    }
    return _buffer.data;
  }
  void releaseBuffer(uint8_t* buffer, tStatus2& status) override {
    // Only the pointer on loan is accepted; null, a foreign pointer or a second release does
    // nothing.
    if (buffer == nullptr || buffer != _buffer.data) return;
    pipe->releaseBuffer(_buffer, status);
    _buffer = nVQYOQZ100::tUSBTransferBuffer{};
  }
  void submit(const uint8_t* buffer, uint32_t length, tStatus2& status) override {
    if (failed(status)) return;
    const uint32_t moved = pipe->transfer(nVQYOQZ100::tTransferParameterUSBBulk{buffer, length}, status);
    // A chunk the pipe took only part of would leave a hole in the image.
    if (!failed(status) && moved != length) setStatus(status, kErrNotAllowed, kSource, __LINE__);
  }

  nVQYOQZ100::iUSBStream* pipe;

 private:
  nVQYOQZ100::tUSBTransferBuffer _buffer;
};

iBraidBulkStream* tStreamManagerBulkStreams::openBulkStream(uint32_t kind, uint32_t selector, tStatus2& status) {
  if (failed(status)) return nullptr;
  if (_manager == nullptr) return setStatus(status, kErrMissingObject, kSource, __LINE__), nullptr;
  nVQYOQZ100::iUSBStream* pipe = _manager->openStream(nVQYOQZ100::tBulkStreamParameterUSB{kind, selector}, status);
  if (pipe == nullptr) return nullptr;
  auto* stream = new tStream(pipe);
  if (stream == nullptr) {
    // Nobody else holds the pipe yet, so it is closed here when no wrapper could be made for it.
    tScratchStatus closed(status);
    _manager->closeStream(pipe, closed);
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  }
  return stream;
}

// The stream must come from openBulkStream of this class, since the cast is unchecked. The wrapper
// is deleted even if closing the pipe fails, so the pointer is dead after this call.
void tStreamManagerBulkStreams::closeBulkStream(iBraidBulkStream* stream, tStatus2& status) {
  auto* own = static_cast<tStream*>(stream);
  if (own == nullptr) return;
  if (_manager != nullptr) _manager->closeStream(own->pipe, status);
  delete own;
}

void streamBitstream(iBraidBulkStreams* streams, const uint8_t* bytes, uint32_t length, tStatus2& status) {
  if (failed(status)) return;
  if (streams == nullptr) return void(setStatus(status, kErrUnsupported, kSource, __LINE__));
  if (bytes == nullptr && length != 0) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  iBraidBulkStream* stream =
      streams->openBulkStream(tBulkFPGABusLoader::kStreamKind, tBulkFPGABusLoader::kEndpointSelector, status);
  if (stream == nullptr) {
    // A null stream without a code must still become an error, or the caller would take the
    // download as done.
    if (!failed(status)) setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  uint8_t* buffer = nullptr;
  const uint32_t size = stream->getBufferSize(status);
  if (!failed(status) && size == 0 && length != 0) setStatus(status, kErrNotAllowed, kSource, __LINE__);
  // An empty image needs no buffer: the loop is skipped and the stream is only opened and closed.
  if (!failed(status) && length != 0) {
    buffer = stream->getBuffer(size, status);
    if (buffer == nullptr && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  }
  uint32_t done = 0;
  while (!failed(status) && done < length) {
    // With length 10000 and size 4096 the chunks are 4096, 4096 and 1808. Comparing the remainder,
    // not done + size, avoids a 32-bit wrap for lengths near the limit.
    const uint32_t chunk = length - done < size ? length - done : size;
    std::memcpy(buffer, bytes + done, chunk);
    stream->submit(buffer, chunk, status);
    done += chunk;
  }
  // The buffer belongs to the stream, so it goes back before the stream is closed.
  if (buffer != nullptr) {
    tScratchStatus released(status);
    stream->releaseBuffer(buffer, released);
  }
  tScratchStatus closed(status);
  streams->closeBulkStream(stream, closed);
}
