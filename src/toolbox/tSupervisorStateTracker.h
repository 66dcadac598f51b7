// Where a supervisor stands in the framework's lifecycle, and which generic
// control codes its configuration enables. Each lifecycle step is announced
// by a code; steps that build up move the state only when they succeeded,
// steps that tear down move it whatever happened. Raises no status itself.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

class tSupervisorStateTracker {
 public:
  // Generic control codes, paired as do and undo: commit/uncommit,
  // start/stop, arm/disarm.
  static constexpr uint32_t kCommit = 1;
  static constexpr uint32_t kStart = 2;
  static constexpr uint32_t kStop = 3;
  static constexpr uint32_t kUncommit = 4;
  static constexpr uint32_t kArm = 4100;
  static constexpr uint32_t kDisarm = 4101;
  // Pseudo-codes of the other lifecycle steps.
  static constexpr uint32_t kInitialize = 4096;
  static constexpr uint32_t kLink = 4097;
  static constexpr uint32_t kReserveResource = 4098;
  static constexpr uint32_t kLinkResource = 4099;
  static constexpr uint32_t kUnlinkResource = 4102;
  static constexpr uint32_t kReleaseResource = 4103;
  static constexpr uint32_t kUnlink = 4104;
  static constexpr uint32_t kCommitCancel = 4105;

  // States: 0 not initialized, 10 initialized, 20 linked, 30 reserved,
  // 40 resource linked and idle, 50 committed, 60 armed, 70 started.
  static constexpr uint32_t kStateNew = 0;
  static constexpr uint32_t kStateInitialized = 10;
  static constexpr uint32_t kStateLinked = 20;
  static constexpr uint32_t kStateReserved = 30;
  static constexpr uint32_t kStateIdle = 40;
  static constexpr uint32_t kStateCommitted = 50;
  static constexpr uint32_t kStateArmed = 60;
  static constexpr uint32_t kStateStarted = 70;

  // Enable bits, one per generic code.
  static constexpr uint32_t kEnable1 = 0x01;
  static constexpr uint32_t kEnable4100 = 0x02;
  static constexpr uint32_t kEnable2 = 0x04;
  static constexpr uint32_t kEnable3 = 0x08;
  static constexpr uint32_t kEnable4101 = 0x10;
  static constexpr uint32_t kEnable4 = 0x20;

  tSupervisorStateTracker() = default;
  virtual ~tSupervisorStateTracker() = default;

  // Nothing to do before a step here; a derived tracker may look ahead.
  virtual void preStep(uint32_t code, tStatus2& status);
  virtual void postStep(uint32_t code, tStatus2& status);

  virtual bool isEnabled1() const { return (_flags & kEnable1) != 0; }
  virtual bool isEnabled4100() const { return (_flags & kEnable4100) != 0; }
  virtual bool isEnabled2() const { return (_flags & kEnable2) != 0; }
  virtual bool isEnabled3() const { return (_flags & kEnable3) != 0; }
  virtual bool isEnabled4101() const { return (_flags & kEnable4101) != 0; }
  virtual bool isEnabled4() const { return (_flags & kEnable4) != 0; }
  // False for every code that is not one of the six generic ones.
  virtual bool isCodeEnabled(uint32_t code) const;
  virtual uint32_t getState() const { return _state; }

  virtual void setEnabled1(bool enabled, tStatus2& status) { setFlag(kEnable1, enabled, status); }
  virtual void setEnabled4100(bool enabled, tStatus2& status) { setFlag(kEnable4100, enabled, status); }
  virtual void setEnabled2(bool enabled, tStatus2& status) { setFlag(kEnable2, enabled, status); }
  virtual void setEnabled3(bool enabled, tStatus2& status) { setFlag(kEnable3, enabled, status); }
  virtual void setEnabled4101(bool enabled, tStatus2& status) { setFlag(kEnable4101, enabled, status); }
  virtual void setEnabled4(bool enabled, tStatus2& status) { setFlag(kEnable4, enabled, status); }

  uint32_t getFlags() const { return _flags; }

 private:
  void setFlag(uint32_t mask, bool enabled, tStatus2& status);

  uint32_t _state = kStateNew;
  uint32_t _flags = 0;
};
