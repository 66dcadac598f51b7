#include "support/commitStrategies.h"

namespace {

// Each strategy's fixed report source and lines: the EEPROM code keeps the
// records it reports into.
constexpr const char* kValidatingFile = "tDelegatingCompleteMemoryValidatingCommitStrategy";
constexpr uint32_t kValidatingNoInnerLine = 55;
constexpr uint32_t kValidatingZeroSizeLine = 65;
constexpr uint32_t kValidatingOffsetLine = 97;
constexpr uint32_t kValidatingSizeLine = 108;
constexpr const char* kRechunkingFile = "tFixedSizeRechunkingMemoryCommitStrategy";
constexpr uint32_t kRechunkingNoInnerLine = 53;
// A zero chunk size and a write past 4 GiB share the line.
constexpr uint32_t kRechunkingSizeLine = 63;

// Shared by both constructors and by commit: a strategy built without a
// writer refuses every commit instead of following a null pointer.
bool checkConstruction(iMemoryCommitStrategy* inner, uint32_t size, const tStatusRef& status, const char* file,
                       uint32_t nullLine, uint32_t zeroLine) {
  if (failed(status)) return false;
  if (inner == nullptr) setStatus(status, kErrMissingObject, file, nullLine);
  if (size == 0) setStatus(status, kErrValueTooLarge, file, zeroLine);
  return !failed(status);
}

}  // namespace

tDelegatingCompleteMemoryValidatingCommitStrategy::tDelegatingCompleteMemoryValidatingCommitStrategy(
    iMemoryCommitStrategy* inner, uint32_t completeSize, const tStatusRef& status)
    : _inner(inner), _completeSize(completeSize) {
  checkConstruction(_inner, _completeSize, status, kValidatingFile, kValidatingNoInnerLine, kValidatingZeroSizeLine);
}

tDelegatingCompleteMemoryValidatingCommitStrategy::~tDelegatingCompleteMemoryValidatingCommitStrategy() {
  _inner = nullptr;
}

void tDelegatingCompleteMemoryValidatingCommitStrategy::commit(const uint8_t* begin, const uint8_t* end,
                                                               uint32_t offset, uint32_t size,
                                                               const tStatusRef& status) {
  if (!checkConstruction(_inner, _completeSize, status, kValidatingFile, kValidatingNoInnerLine,
                         kValidatingZeroSizeLine))
    return;
  if (offset != 0) {
    setStatus(status, kErrRangeOutsideStorage, kValidatingFile, kValidatingOffsetLine);
    return;
  }
  if (size != _completeSize) {
    setStatus(status, kErrValueTooLarge, kValidatingFile, kValidatingSizeLine);
    return;
  }
  _inner->commit(begin, end, 0, size, status);
}

tFixedSizeRechunkingMemoryCommitStrategy::tFixedSizeRechunkingMemoryCommitStrategy(iMemoryCommitStrategy* inner,
                                                                                   uint32_t chunkSize,
                                                                                   const tStatusRef& status)
    : _inner(inner), _chunkSize(chunkSize) {
  checkConstruction(_inner, _chunkSize, status, kRechunkingFile, kRechunkingNoInnerLine, kRechunkingSizeLine);
}

tFixedSizeRechunkingMemoryCommitStrategy::~tFixedSizeRechunkingMemoryCommitStrategy() { _inner = nullptr; }

void tFixedSizeRechunkingMemoryCommitStrategy::commit(const uint8_t* begin, const uint8_t* end, uint32_t offset,
                                                      uint32_t size, const tStatusRef& status) {
  if (!checkConstruction(_inner, _chunkSize, status, kRechunkingFile, kRechunkingNoInnerLine, kRechunkingSizeLine))
    return;
  const uint8_t* position = begin;
  uint64_t running = offset;
  const uint64_t stop = static_cast<uint64_t>(offset) + size;
  // Device offsets are 32 bits: a chunk past 4 GiB would wrap to the start.
  if (stop > UINT64_C(0x100000000)) {
    setStatus(status, kErrValueTooLarge, kRechunkingFile, kRechunkingSizeLine);
    return;
  }
  while (!failed(status) && position < end && running < stop) {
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
