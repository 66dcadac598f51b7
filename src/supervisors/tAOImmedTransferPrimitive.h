// The immediate AO transfer primitives: what the stream module writes a
// software-timed AO task's samples through. The buffer holds sampleCount
// samples of N channels interleaved, value k of channel c at
// buffer + (k * N + c) * stride.
//
// - tAOImmedTransferPrimitive hands each value to its channel's writeSample:
//   on a bridge board one register store per value, no allocation.
// - tPolyWriteAOImmedTransferPrimitive (USB boards, whose channels refuse
//   single writes) collects all channels' values of one sample and sends
//   them in one remote request through the last channel.
//
// Both return the number of complete samples; the status carries the first
// error. The channel array is the AO DAC supervisor's (borrowed); a write
// before it is handed over fails with kErrMissingObject, and a write over
// an empty one writes nothing and returns 0.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "primitives/ao/iAO_DACPrimitive.h"
#include "status/tStatus2.h"
#include "stream/streams.h"
#include "supervisors/tAO_DACSupervisor.h"
#include "support/tVector.h"

namespace nVQTESSL100 {

// The four primitive words of the transfer settings: stride, bank-update
// flag, bank-update suppress flag, the Garnet update mask.
inline constexpr uint32_t kAOTransferWordCount = 4;
using tAOTransferWords = uint32_t[kAOTransferWordCount];

// The object whose update runs after each sample when the bank-update flag
// asks for it.
class iAOBankUpdate {
 public:
  virtual void update(tStatus2& status) = 0;

 protected:
  ~iAOBankUpdate() = default;
};

// A channel primitive of a remote board as the poly-write transfer reaches
// it (by class token; it has no registered name).
class iPolyWriteAO_DACPrimitive : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iPolyWriteAO_DACPrimitive, tObject)
  // Appends the channel's value (its sample bytes, low byte first, in one
  // u32) and its remote object id; a failed append fails the list.
  virtual void collect(const void* value, tVector<uint32_t>& values, tVector<uint16_t>& ids, tStatus2& status) = 0;
  // One request with the values and the ids; the reply's status is merged.
  virtual void send(const tVector<uint32_t>& values, const tVector<uint16_t>& ids, tStatus2& status) = 0;
};

class iAOImmedTransferPrimitive : public iOutputStream {
 public:
  VQ_OBJECT_CASTS(iAOImmedTransferPrimitive, iOutputStream)
  // The second and fourth arguments are the stream module's; not read.
  virtual uint32_t write(uint32_t sampleCount, uint32_t second, const void* buffer, uint32_t fourth,
                         tStatus2& status) = 0;
  // The stream's other transfer direction.
  virtual uint32_t read(uint32_t sampleCount, uint32_t second, void* buffer, uint32_t fourth, tStatus2& status) = 0;
  virtual void setSettings(const tAOTransferWords& words, tStatus2& status) = 0;
  virtual void commit(tStatus2& status) = 0;
  virtual void arm(tStatus2& status) = 0;
  virtual void start(tStatus2& status) = 0;
  virtual void stop(tStatus2& status) = 0;
  virtual void disarm(tStatus2& status) = 0;
  virtual void uncommit(tStatus2& status) = 0;
  virtual void setBankObject(iAOBankUpdate* object) = 0;
  virtual void setBankPrimitive(tObject* bankPrimitive, tStatus2& status) = 0;
  // Null clears it.
  virtual void setChannelArray(tPointerArray* channels, tStatus2& status) = 0;
};

// What both plain primitives share: the words, the borrowed channel array
// and bank object, and the refusals.
class tAOImmedTransferPrimitiveBase : public iAOImmedTransferPrimitive {
 public:
  VQ_OBJECT_CASTS(tAOImmedTransferPrimitiveBase, iAOImmedTransferPrimitive)

  // kErrAOTransferReadRefused.
  uint32_t read(uint32_t, uint32_t, void*, uint32_t, tStatus2& status) override;
  void setSettings(const tAOTransferWords& words, tStatus2& status) override;
  // The control steps and the bank primitive: kErrUnsupported.
  void commit(tStatus2& status) override { refuse(status, __LINE__); }
  void arm(tStatus2& status) override { refuse(status, __LINE__); }
  void start(tStatus2& status) override { refuse(status, __LINE__); }
  void stop(tStatus2& status) override { refuse(status, __LINE__); }
  void disarm(tStatus2& status) override { refuse(status, __LINE__); }
  void uncommit(tStatus2& status) override { refuse(status, __LINE__); }
  void setBankObject(iAOBankUpdate* object) override { _bank = object; }
  // Taking a bank primitive is refused; letting go of none is not.
  void setBankPrimitive(tObject* bank, tStatus2& status) override {
    if (bank != nullptr) refuse(status, __LINE__);
  }
  void setChannelArray(tPointerArray* channels, tStatus2& status) override;

  uint32_t getStride() const { return _words[0]; }
  const tPointerArray* getChannelArray() const { return _channels; }

 protected:
  tAOImmedTransferPrimitiveBase() = default;
  // Null array: kErrMissingObject. False when there is nothing to do.
  bool ready(uint32_t sampleCount, const void* buffer, tStatus2& status) const;
  bool bankUpdateAsked() const { return _words[1] != 0 && _words[2] == 0 && _bank != nullptr; }

  tAOTransferWords _words = {0, 0, 0, 0};
  tPointerArray* _channels = nullptr;
  iAOBankUpdate* _bank = nullptr;

 private:
  static void refuse(tStatus2& status, uint32_t line);
};

class tAOImmedTransferPrimitive final : public tAOImmedTransferPrimitiveBase {
 public:
  VQ_OBJECT_CASTS(tAOImmedTransferPrimitive, tAOImmedTransferPrimitiveBase)
  uint32_t write(uint32_t sampleCount, uint32_t second, const void* buffer, uint32_t fourth,
                 tStatus2& status) override;
};

class tPolyWriteAOImmedTransferPrimitive final : public tAOImmedTransferPrimitiveBase {
 public:
  VQ_OBJECT_CASTS(tPolyWriteAOImmedTransferPrimitive, tAOImmedTransferPrimitiveBase)
  // A channel without the poly-write interface: kErrWrongClass before
  // anything is sent. A list that cannot grow: kErrOutOfMemory. A sample
  // counts once its request went out without an error.
  uint32_t write(uint32_t sampleCount, uint32_t second, const void* buffer, uint32_t fourth,
                 tStatus2& status) override;
};

class iAOImmedTransferPrimitiveFactory : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iAOImmedTransferPrimitiveFactory, tObject)
  virtual iAOImmedTransferPrimitive* createPrimitive(tStatus2& status) = 0;
  // Deletes it (a null one too) and nulls the pointer.
  virtual void destroyPrimitive(iAOImmedTransferPrimitive*& primitive) = 0;
};

template <class tPrimitive>
class tAOImmedTransferPrimitiveFactoryOf : public iAOImmedTransferPrimitiveFactory {
 public:
  VQ_OBJECT_CASTS(tAOImmedTransferPrimitiveFactoryOf, iAOImmedTransferPrimitiveFactory)
  iAOImmedTransferPrimitive* createPrimitive(tStatus2& status) override {
    if (failed(status)) return nullptr;
    auto* made = new tPrimitive;
    if (made == nullptr) setStatus(status, kErrOutOfMemory, "tAOImmedTransferPrimitiveFactory", __LINE__);
    return made;
  }
  void destroyPrimitive(iAOImmedTransferPrimitive*& primitive) override {
    delete primitive;
    primitive = nullptr;
  }
};

class tAOImmedTransferPrimitiveFactory final
    : public tAOImmedTransferPrimitiveFactoryOf<tAOImmedTransferPrimitive> {
 public:
  VQ_OBJECT_CASTS(tAOImmedTransferPrimitiveFactory, tAOImmedTransferPrimitiveFactoryOf<tAOImmedTransferPrimitive>)
};

class tPolyWriteAOImmedTransferPrimitiveFactory final
    : public tAOImmedTransferPrimitiveFactoryOf<tPolyWriteAOImmedTransferPrimitive> {
 public:
  VQ_OBJECT_CASTS(tPolyWriteAOImmedTransferPrimitiveFactory,
                  tAOImmedTransferPrimitiveFactoryOf<tPolyWriteAOImmedTransferPrimitive>)
};

}  // namespace nVQTESSL100
