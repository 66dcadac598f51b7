#include "braid/client/bulkFPGADownload.h"

#include <cstring>

#include "braid/client/braidClasses.h"
#include "support/status.h"

namespace {

constexpr const char* kSource = "braid/bulkFPGADownload";
constexpr uint8_t kBeginMethod = 8;
constexpr uint8_t kEndMethod = 9;

}  // namespace

void tBulkFPGABusLoader::beginDownload(const tRemoteObjectProxy& proxy, uint32_t length, tStatus2& status) {
  callMethod(proxy, nBraidClass::kBulkFPGABusLoader, kBeginMethod, status, length, kEndpointSelector);
}

void tBulkFPGABusLoader::endDownload(const tRemoteObjectProxy& proxy, tStatus2& status) {
  callMethod(proxy, nBraidClass::kBulkFPGABusLoader, kEndMethod, status);
}

void streamBitstream(iBraidBulkStreams* streams, const uint8_t* bytes, uint32_t length, tStatus2& status) {
  if (failed(status)) return;
  if (streams == nullptr) return void(setStatus(status, kErrUnsupported, kSource, __LINE__));
  if (bytes == nullptr && length != 0) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  iBraidBulkStream* stream =
      streams->openBulkStream(tBulkFPGABusLoader::kStreamKind, tBulkFPGABusLoader::kEndpointSelector, status);
  if (stream == nullptr) {
    if (!failed(status)) setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  uint8_t* buffer = nullptr;
  const uint32_t size = stream->getBufferSize(status);
  if (!failed(status) && size == 0 && length != 0) setStatus(status, kErrNotAllowed, kSource, __LINE__);
  if (!failed(status) && length != 0) {
    buffer = stream->getBuffer(size, status);
    if (buffer == nullptr && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  }
  uint32_t done = 0;
  while (!failed(status) && done < length) {
    const uint32_t chunk = length - done < size ? length - done : size;
    std::memcpy(buffer, bytes + done, chunk);
    stream->submit(buffer, chunk, status);
    done += chunk;
  }
  if (buffer != nullptr) {
    tScratchStatus released(status);
    stream->releaseBuffer(buffer, released);
  }
  tScratchStatus closed(status);
  streams->closeBulkStream(stream, closed);
}
