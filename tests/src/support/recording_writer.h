// A commit-strategy double that records every call and can refuse one, and
// the status details the tests of this folder check.
#pragma once

#include <cstdint>
#include <vector>

#include "support/commitStrategies.h"
#include "support/status.h"
#include "testkit/statusProbes.h"

struct tWriteCall {
  uint32_t offset;
  uint32_t size;
  std::vector<uint8_t> bytes;
  bool operator==(const tWriteCall&) const = default;
};

class tRecordingWriter : public iMemoryCommitStrategy {
 public:
  // The failing call (1-based; 0: none) raises the code after recording.
  explicit tRecordingWriter(uint32_t failAt = 0, int32_t code = -50012) : _failAt(failAt), _code(code) {}

  void commit(const uint8_t* begin, const uint8_t* end, uint32_t offset, uint32_t size,
              const tStatusRef& status) override {
    calls.push_back({offset, size, std::vector<uint8_t>(begin, end)});
    if (calls.size() == _failAt) setStatus(status, _code, "tRecordingWriter", 1);
  }

  std::vector<tWriteCall> calls;

 private:
  uint32_t _failAt;
  int32_t _code;
};

using nTestStatus::fileOf;
using nTestStatus::lineOf;
