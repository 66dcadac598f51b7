// The software-timed (immediate) analog-input read of a USB board. It is an
// immediate input transfer like the local one, so the supervisors drive it
// the same way, but its samples come from the device's immediate tap (class
// 1299, object 2): every read is a run of requests, each answered with a
// block of big-endian samples that land byte-reversed in the caller's
// buffer.
//
// A configuration that leaves no room for one sample in a reply (a maximum
// reply size below 2 + bytes per sample) is refused at commit and at read,
// before anything is sent: such a read could never make progress.
//
// Threads: the stream's thread runs read and the other operations; abort and
// the hardware-event notification come from other threads while a read
// waits. They only store the (atomic) abort flag and code and ask the
// transport to end the transfer id the read holds; the read looks at the flag
// before each pass and after it took its transfer id, so an abort is never
// lost between two passes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "braidtransport/transport.h"
#include "objects/tGUID.h"
#include "primitives/input/tBaseInputImmediateTransferPrimitive.h"
#include "support/moduleNew.h"
#include "support/tEfficientTimer.h"

namespace nVQTESSP100 {

// What the building subsystem knows of the board when it makes the
// transfer.
struct tBraidImmediateTransferConstruction {
  tGUID device;
  // Non-zero: the tap is already open; method 8 is not sent.
  uint32_t flags = 0;
};

// The read loop of one transfer: the passes, their requests, the deadline and
// the copy into the caller's buffer.
class tBraidInputReadStrategy final : public tModuleObject {
 public:
  static constexpr const char* kSource = "tBraidInputReadStrategy";
  static constexpr uint16_t kClassId = 1299;
  static constexpr uint8_t kReadMethod = 11;
  static constexpr uint8_t kReadTail = 3;
  static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

  tBraidInputReadStrategy(nVQBXL100::iMessageDispatcher* messages, nVQBXL100::iBTIDReserver* reserver,
                          uint16_t objectId, const tGUID& device)
      : _messages(messages), _reserver(reserver), _objectId(objectId), _device(device) {}

  // Up to `scans` whole scans of `samplesPerScan` samples of `bytesPerSample`
  // bytes into `buffer` (at least scans x P x B bytes, which the caller
  // checked), asking for at most `mostPerReply` samples per request and
  // giving up at `timeout` milliseconds (kNoLimit: never). Returns the whole
  // scans read; the samples of a partial scan are in the buffer but not
  // counted. Ends early (without an error of its own) when `abortFlag` is
  // set; a pass that cannot have a transfer id ends it with the pool's code.
  uint32_t read(uint8_t* buffer, uint32_t scans, uint32_t samplesPerScan, uint32_t bytesPerSample,
                uint32_t mostPerReply, uint32_t timeout, const std::atomic<uint32_t>* abortFlag, tStatus2& status);

  // One reply of method 11, from its status block on: the board's status is
  // merged; then a u16 that is not used and the samples as a byte block,
  // which must be whole samples and no more than `asked`; they are written
  // byte-reversed to `destination` (room for `asked` samples). Returns the
  // samples taken. A block that is not all there: kErrBraidBufferOverflow; more
  // samples than asked or a part of one: kErrValueTooLarge; nothing is written
  // then.
  static uint32_t takeSamples(const uint8_t* reply, const uint8_t* replyEnd, uint32_t asked, uint32_t bytesPerSample,
                              uint8_t* destination, tStatus2& status);
  // Each sample's bytes in the opposite order (the device is big-endian).
  static void reverseSamples(const uint8_t* from, uint8_t* to, size_t samples, uint32_t bytesPerSample);

  const tGUID& device() const { return _device; }
  uint16_t objectId() const { return _objectId; }

 private:
  // One request of method 11 under the held transfer id; the samples go to
  // `destination`. Returns the samples that came.
  uint32_t request(uint8_t btid, uint32_t wholeScans, uint32_t partial, uint32_t timeLeft, uint32_t most,
                   uint32_t asked, uint32_t bytesPerSample, uint8_t* destination, tStatus2& status);
  void raiseTimedOut(tStatus2& status, uint32_t line);

  nVQBXL100::iMessageDispatcher* _messages;
  nVQBXL100::iBTIDReserver* _reserver;
  uint16_t _objectId;
  tGUID _device;
  tEfficientTimer _deadline;
};

class tBraidInputImmediateTransferPrimitive final : public tModuleObject, public tBaseInputImmediateTransferPrimitive {
 public:
  VQ_OBJECT_CASTS(tBraidInputImmediateTransferPrimitive, tBaseInputImmediateTransferPrimitive)
  using tModuleObject::operator new;
  using tModuleObject::operator delete;

  static constexpr const char* kSource = "tBraidInputImmediateTransferPrimitive";
  static constexpr const char* kRegisteredName =
      "tBraidInputImmediateTransferPrimitive<nVQBXL::nVQTESSELAPI::tAIImmediateTap>";
  static constexpr uint16_t kClassId = tBraidInputReadStrategy::kClassId;
  static constexpr uint16_t kObjectId = 2;
  enum : uint8_t { kOpenMethod = 8, kArmMethod = 9, kCommitMethod = 14 };

  // The broker's instance and the one the module builds at load: no device,
  // zero GUID; every remote step refuses with kErrMissingObject.
  tBraidInputImmediateTransferPrimitive() = default;
  // None of the pointers is owned. Makes the transfer's reserver and attaches
  // it to the pool, sends method 8 unless the record says not to, then
  // builds the read strategy; a step that fails ends the construction.
  tBraidInputImmediateTransferPrimitive(nVQBXL100::iMessageDispatcher* messages, nVQBXL100::iBTIDPool* pool,
                                        uint16_t maxReplySize, const tBraidImmediateTransferConstruction& record,
                                        uint64_t unused, tStatus2& status);
  ~tBraidInputImmediateTransferPrimitive() override;
  tBraidInputImmediateTransferPrimitive(const tBraidInputImmediateTransferPrimitive&) = delete;
  tBraidInputImmediateTransferPrimitive& operator=(const tBraidInputImmediateTransferPrimitive&) = delete;

  // The scans read. A buffer too small for `count` scans, or a reply size
  // with no room for a sample: kErrValueTooLarge before anything is sent. A
  // failed read stops, disarms, clears and re-arms the reader.
  uint32_t read(uint32_t count, uint32_t timeout, void* buffer, size_t bufferBytes, iStreamScheduler* scheduler,
                tStatus2& status) override;
  // The base's commit, a fresh abort state on the reserver, then method 14
  // with the bytes per sample.
  void commit(tStatus2& status) override;
  // Method 9 with the samples per scan.
  void arm(tStatus2& status) override;
  // Sets the abort flag and ends the transfer a read is waiting on.
  void abort(tStatus2& status) override;

  // Only records the code and sets the abort flag; the read ends at its next
  // pass or when its reply comes.
  void onHardwareEvent(int32_t code) override;

  // Samples one reply may carry: (maximum reply size - 2) / bytes per sample;
  // 0 when there is no room for one (or no sample size).
  uint32_t samplesPerReply() const;

  uint16_t maxReplySize() const { return _maxReplySize; }
  uint16_t objectId() const { return _objectId; }
  const tGUID& device() const { return _device; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }
  const tBraidInputReadStrategy* readStrategy() const { return _strategy.get(); }

 private:
  // One call of a method with at most one u32 argument under a transfer id.
  void call(uint8_t methodId, const uint32_t* argument, tStatus2& status);
  // kErrValueTooLarge when no sample fits a reply.
  bool checkReplyRoom(tStatus2& status, uint32_t line) const;

  nVQBXL100::iMessageDispatcher* _messages = nullptr;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  uint16_t _maxReplySize = 0;
  uint16_t _objectId = kObjectId;
  tGUID _device;
  tModulePtr<tBraidInputReadStrategy> _strategy;
};

}  // namespace nVQTESSP100
