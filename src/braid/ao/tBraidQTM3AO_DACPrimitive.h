// One AO channel of a USB board: the DAC object of the channel's number on
// the device (tAO_DAC, class 1312). Its six settings become one
// configuration request at commit; disable and the channel's flag are
// requests of their own. It writes no single value: an immediate write goes
// through the poly-write transfer, which collects every channel's value and
// object id for one sample and has one channel send them all in one
// request.
//
// The student device's channel (tEduLAB_AO_DACPrimitive) takes only modes
// 0 and 5, which it hands to the device as they are.
//
// Every call is made under a transfer id of the channel's own reserver, held
// for that call only; no free id is the pool's code (kErrBraidNoTransferId)
// and nothing is sent. The send holds an abortable id, so abortWrite from
// another thread ends a send the device does not answer. No lock of its own:
// one task owns a channel.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/ao/iAO_DACPrimitive.h"
#include "supervisors/tAOImmedTransferPrimitive.h"

namespace nVQTESSP100 {

class tBraidQTM3AO_DACPrimitive : public iAO_DACPrimitive, public nVQTESSL100::iPolyWriteAO_DACPrimitive {
 public:
  VQ_OBJECT_CASTS(tBraidQTM3AO_DACPrimitive, iAO_DACPrimitive, nVQTESSL100::iPolyWriteAO_DACPrimitive)

  static constexpr const char* kSource = "tBraidQTM3AO_DACPrimitive";
  // The widest sample a value of the write request holds.
  static constexpr uint32_t kLargestSampleBytes = 4;

  // The dispatcher, pool and product record are the device's, not owned.
  // Makes the channel's reserver and attaches it to the pool. A product
  // whose AO samples are wider than a request's value is refused
  // (kErrNotAllowed): its values could not be sent whole.
  tBraidQTM3AO_DACPrimitive(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                            const tProductCapsRecord* product, uint32_t channel, tStatus2& status);
  ~tBraidQTM3AO_DACPrimitive() override;
  tBraidQTM3AO_DACPrimitive(const tBraidQTM3AO_DACPrimitive&) = delete;
  tBraidQTM3AO_DACPrimitive& operator=(const tBraidQTM3AO_DACPrimitive&) = delete;

  // iAO_DACPrimitive
  void setSettings(const tAO_DACSettings& settings, tStatus2& status) override;
  // Method 8 with the codes of settings 2, 3, 5 and 6, the AO capability
  // byte and the coupling flag; a setting without a code sends nothing. A
  // failure disables the channel (on a status of its own).
  void commit(tStatus2& status) override;
  // The device's DAC has no arm, start, stop or disarm: kErrUnsupported.
  void arm(tStatus2& status) override;
  void start(tStatus2& status) override;
  void stop(tStatus2& status) override;
  void disarm(tStatus2& status) override;
  // Method 10: the channel switched off.
  void uncommit(tStatus2& status) override;
  // Aborts a send in flight on this channel's reserver.
  void requestCancel(tStatus2& status) override;
  // kErrUnsupported: single values are not written.
  bool writeSample(const void* value, tStatus2& status) override;
  // Method 11 with the byte.
  void setBlockFlag(uint8_t value, tStatus2& status) override;

  // iPolyWriteAO_DACPrimitive
  // The first sample-width bytes at value, low byte first, and the
  // channel's object id; a failed append fails the vector (the caller's to
  // report).
  void collect(const void* value, tVector<uint32_t>& values, tVector<uint16_t>& ids, tStatus2& status) override;
  // Method 9 on object 0 with both vectors, under an abortable id. A failed
  // vector is kErrOutOfMemory; vectors of different lengths
  // kErrInvalidArgument; nothing is sent then.
  void send(const tVector<uint32_t>& values, const tVector<uint16_t>& ids, tStatus2& status) override;

  // The code of the mode setting (settings value 5) for this channel.
  virtual uint8_t modeCode(tStatus2& status) const;

  const tAO_DACSettings& getSettings() const { return _settings; }
  uint32_t getChannel() const { return _channel; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 protected:
  // The six configuration bytes; false (the status set) when a setting has
  // no code.
  bool configuration(uint8_t (&bytes)[6], tStatus2& status) const;

  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  const tProductCapsRecord* _product;
  uint32_t _channel;
  uint32_t _sampleBytes = 0;
  tAO_DACSettings _settings = {0, 0, 1, 0, 0, 7};
};

class tEduLAB_AO_DACPrimitive final : public tBraidQTM3AO_DACPrimitive {
 public:
  VQ_OBJECT_CASTS(tEduLAB_AO_DACPrimitive, tBraidQTM3AO_DACPrimitive)

  using tBraidQTM3AO_DACPrimitive::tBraidQTM3AO_DACPrimitive;

  // Mode 0 gives 0, mode 5 gives 5; any other: kErrAOModeRefused.
  uint8_t modeCode(tStatus2& status) const override;
};

}  // namespace nVQTESSP100
