// The PFI lines of a QTM3 board are static digital lines and routable
// trigger terminals at once: before a task drives or reads them statically
// their terminals are taken out of routing, and they are given back when
// the task ends.
//
// tQTM3PFIDigReserver takes and gives back PFI terminals by line mask
// (line i is "PFI<i>", or "PFI<table[i]>" with a terminal index table; only
// bits 0 to 15 count). tQTM3DigLineReserver takes and gives back port-0
// lines by mask in the resource pool, outside any task (the comm routing
// primitive's line reserver; the drivers know it as tImmedDigLineReserver).
// Neither keeps reservation state: routing and the pool remember.
#pragma once

#include <cstdint>

#include "digital/iXQSGPrims.h"
#include "digital/immedDig.h"
#include "objects/tGUID.h"
#include "status/tStatus2.h"

namespace nVQTESSL100 {

class tQTM3PFIDigReserver : public nVQHUQ100::iDigitalLineReserver {
 public:
  static constexpr uint32_t kMaxLines = 16;
  static constexpr uint32_t kTerminalItem = 2;

  // The table (indexed by line, kMaxLines entries) stays the caller's; null
  // maps line i to terminal i.
  tQTM3PFIDigReserver(const tGUID& device, const uint32_t* terminalIndexTable, uint32_t lineCount);
  virtual ~tQTM3PFIDigReserver() = default;

  // Rising line order, stopping at the first refusal: then the status is
  // kErrPFITerminalReserved naming the device (item 1) and the terminal
  // (item 2), and the terminals taken before are given back.
  void reserve(uint32_t lines, tStatus2& status) override;
  // Every line's terminal, each with a status of its own merged into the
  // caller's, so one refusal does not keep the others taken. Runs whatever
  // the status holds.
  void release(uint32_t lines, tStatus2& status) override;

  // "PFI<n>" into the buffer (16 bytes).
  void terminalName(uint32_t line, char (&name)[16]) const;

 private:
  tGUID _device;
  const uint32_t* _table;
  uint32_t _lineCount;
};

class tQTM3DigLineReserver : public nVQHUQ100::iDigitalLineReserver {
 public:
  explicit tQTM3DigLineReserver(const tGUID& device) : _device(device) {}
  virtual ~tQTM3DigLineReserver() = default;

  // The board's port 0 (device, kImmedDigPrimName, 0) with the lines as an
  // XQSG masked selector, on behalf of no task.
  void reserve(uint32_t lines, tStatus2& status) override;
  void release(uint32_t lines, tStatus2& status) override;

 private:
  tGUID _device;
};

// The name the drivers' pieces use for the port-0 line reserver.
using tImmedDigLineReserver = tQTM3DigLineReserver;

// The static task of the PFI port: the base reserves the PFI port; this
// class takes the terminals of the task's lines, unless the task only reads
// them with line set-up disabled (kind 0). It gives back exactly the
// terminals it took.
class tQTM3PFIDigSupervisor : public nVQHUV110::tImmedDigSup {
 public:
  tQTM3PFIDigSupervisor() = default;
  ~tQTM3PFIDigSupervisor() override;

  // A terminal that cannot be taken gives kErrPFITerminalReserved, with
  // the port given back again.
  void reserveResource(tStatus2& status) override;
  // The port and the terminals taken, each with a status of its own.
  void releaseResource(tStatus2& status) override;

  uint32_t getTerminalsTaken() const { return _terminalsTaken; }

  VQ_OBJECT_CASTS(tQTM3PFIDigSupervisor, nVQHUV110::tImmedDigSup)

 private:
  bool takesTerminals() const;

  uint32_t _terminalsTaken = 0;
};

}  // namespace nVQTESSL100
