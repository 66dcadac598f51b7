#include "support/commitStrategies.h"

namespace {

constexpr const char* kValidatingFile = "tDelegatingCompleteMemoryValidatingCommitStrategy";
constexpr const char* kRechunkingFile = "tFixedSizeRechunkingMemoryCommitStrategy";

// Shared by both constructors and by commit: a strategy built without a
// writer refuses every commit instead of following a null pointer.
bool checkConstruction(iMemoryCommitStrategy* inner, uint32_t size, const tStatusRef& status, const char* file,
                       uint32_t nullLine, uint32_t zeroLine) {
  if (status.isError()) return false;
  if (inner == nullptr) setStatus(status, -50004, file, nullLine);
  if (size == 0) setStatus(status, -50005, file, zeroLine);
  return status.isNotError();
}

}  // namespace

tDelegatingCompleteMemoryValidatingCommitStrategy::tDelegatingCompleteMemoryValidatingCommitStrategy(
    iMemoryCommitStrategy* inner, uint32_t completeSize, const tStatusRef& status)
    : _inner(inner), _completeSize(completeSize) {
  checkConstruction(_inner, _completeSize, status, kValidatingFile, 55, 65);
}

tDelegatingCompleteMemoryValidatingCommitStrategy::~tDelegatingCompleteMemoryValidatingCommitStrategy() {
  _inner = nullptr;
}

void tDelegatingCompleteMemoryValidatingCommitStrategy::commit(const uint8_t* begin, const uint8_t* end,
                                                               uint32_t offset, uint32_t size,
                                                               const tStatusRef& status) {
  if (!checkConstruction(_inner, _completeSize, status, kValidatingFile, 55, 65)) return;
  if (offset != 0) {
    setStatus(status, -50007, kValidatingFile, 97);
    return;
  }
  if (size != _completeSize) {
    setStatus(status, -50005, kValidatingFile, 108);
    return;
  }
  _inner->commit(begin, end, 0, size, status);
}

tFixedSizeRechunkingMemoryCommitStrategy::tFixedSizeRechunkingMemoryCommitStrategy(iMemoryCommitStrategy* inner,
                                                                                   uint32_t chunkSize,
                                                                                   const tStatusRef& status)
    : _inner(inner), _chunkSize(chunkSize) {
  checkConstruction(_inner, _chunkSize, status, kRechunkingFile, 53, 63);
}

tFixedSizeRechunkingMemoryCommitStrategy::~tFixedSizeRechunkingMemoryCommitStrategy() { _inner = nullptr; }

void tFixedSizeRechunkingMemoryCommitStrategy::commit(const uint8_t* begin, const uint8_t* end, uint32_t offset,
                                                      uint32_t size, const tStatusRef& status) {
  if (!checkConstruction(_inner, _chunkSize, status, kRechunkingFile, 53, 63)) return;
  const uint8_t* position = begin;
  uint64_t running = offset;
  const uint64_t stop = static_cast<uint64_t>(offset) + size;
  // Device offsets are 32 bits: a chunk past 4 GiB would wrap to the start.
  if (stop > UINT64_C(0x100000000)) {
    setStatus(status, -50005, kRechunkingFile, 63);
    return;
  }
  while (status.isNotError() && position < end && running < stop) {
    uint64_t chunk = _chunkSize;
    if (chunk > stop - running) chunk = stop - running;
    // A size that claims more than the range holds must not make the inner
    // writer read past its end.
    if (chunk > static_cast<uint64_t>(end - position)) chunk = static_cast<uint64_t>(end - position);
    _inner->commit(position, position + chunk, static_cast<uint32_t>(running), static_cast<uint32_t>(chunk), status);
    position += chunk;
    running += chunk;
  }
}
