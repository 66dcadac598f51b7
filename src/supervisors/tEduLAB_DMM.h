// The student device's multimeter as a task reserves it: every operation is
// one request to the device's multimeter control object (tDMMControl,
// class 3216, object 0), under a transfer id of the multimeter's own
// reserver.
//
//   method  payload                        reply                 sent by
//   8       none                           status block          construction
//   9       u8, u8: the low bytes of the   status block          commit
//           two configuration values
//   10      u32, u32: the read's arguments status block, then    read
//                                          a byte block, the
//                                          chip's 11 bytes
//
// A reading block shorter than 11 bytes is kErrBraidBufferOverflow and the
// caller's buffer is not touched; a longer one is cut to 11. The read holds
// its transfer id abortably, so abort (from another thread) ends a read
// that waits. arm, start, stop and disarm are kErrUnsupported; uncommit does
// nothing.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQTESSL100 {

class tEduLAB_DMM : public virtual tObject {
 public:
  static constexpr const char* kSource = "tEduLAB_DMM";
  static constexpr uint16_t kObjectId = 0;
  static constexpr uint8_t kMethodOpen = 8;
  static constexpr uint8_t kMethodConfigure = 9;
  static constexpr uint8_t kMethodRead = 10;
  static constexpr uint32_t kReadingBytes = 11;

  // No dispatcher: kErrNotAllowed and nothing more. Otherwise the reserver
  // is made and attached to the pool, and method 8 is sent.
  tEduLAB_DMM(nVQBXL100::iMessageDispatcher* dispatcher, nVQBXL100::iBTIDPool* pool, tStatus2& status);
  ~tEduLAB_DMM() override;
  tEduLAB_DMM(const tEduLAB_DMM&) = delete;
  tEduLAB_DMM& operator=(const tEduLAB_DMM&) = delete;

  // Keeps the two configuration values; the device hears of them at commit.
  virtual void setConfiguration(const uint32_t (&values)[2], tStatus2& status);
  virtual void commit(tStatus2& status);
  virtual void arm(tStatus2& status);
  virtual void start(tStatus2& status);
  virtual void stop(tStatus2& status);
  virtual void disarm(tStatus2& status);
  virtual void uncommit(tStatus2& status);
  virtual void abort(tStatus2& status);
  // Method 10 with (a, b); true once the 11 bytes are in the buffer.
  virtual bool read(uint32_t a, uint32_t b, uint8_t (&reading)[kReadingBytes], tStatus2& status);
  // Not offered: kErrDMMOperationUnsupported.
  virtual void unsupported(tStatus2& status);

  const uint32_t* configuration() const { return _configuration; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

  VQ_OBJECT_CASTS(tEduLAB_DMM, tObject)

 private:
  nVQBXL100::iMessageDispatcher* _dispatcher = nullptr;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  uint32_t _configuration[2] = {};
};

}  // namespace nVQTESSL100
