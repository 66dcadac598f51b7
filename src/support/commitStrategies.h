// Writers that a memory cache commits through, and two that wrap another
// writer: one that accepts only the complete image, one that cuts a write
// into chunks of a fixed size (a device store takes only so much at once).
#pragma once

#include <cstdint>

#include "support/moduleNew.h"
#include "support/tStatusRecord.h"

class iMemoryCommitStrategy {
 public:
  virtual ~iMemoryCommitStrategy() = default;
  // Writes [begin, end), which belongs at the byte offset of the device
  // memory and numbers size bytes.
  virtual void commit(const uint8_t* begin, const uint8_t* end, uint32_t offset, uint32_t size,
                      const tStatusRef& status) = 0;
};

// Passes on only a write of the whole memory: offset 0, the complete size.
class tDelegatingCompleteMemoryValidatingCommitStrategy : public iMemoryCommitStrategy, public tModuleObject {
 public:
  // The inner writer is not owned and must outlive this one.
  tDelegatingCompleteMemoryValidatingCommitStrategy(iMemoryCommitStrategy* inner, uint32_t completeSize,
                                                    const tStatusRef& status);
  ~tDelegatingCompleteMemoryValidatingCommitStrategy() override;

  void commit(const uint8_t* begin, const uint8_t* end, uint32_t offset, uint32_t size,
              const tStatusRef& status) override;

 private:
  iMemoryCommitStrategy* _inner;
  uint32_t _completeSize;
};

// Hands the inner writer consecutive chunks of at most the chunk size.
class tFixedSizeRechunkingMemoryCommitStrategy : public iMemoryCommitStrategy, public tModuleObject {
 public:
  tFixedSizeRechunkingMemoryCommitStrategy(iMemoryCommitStrategy* inner, uint32_t chunkSize,
                                           const tStatusRef& status);
  ~tFixedSizeRechunkingMemoryCommitStrategy() override;

  void commit(const uint8_t* begin, const uint8_t* end, uint32_t offset, uint32_t size,
              const tStatusRef& status) override;

 private:
  iMemoryCommitStrategy* _inner;
  uint32_t _chunkSize;
};
