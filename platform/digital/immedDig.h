// Common digital module stand-in: what a task's immediate (static) digital
// I/O stands on. The resource a board driver parks a port in, the settings
// record of such a task, the masked selector the board's line reserver
// names lines with, the readable face a change-detection task samples
// through, and the supervisor base that reserves a port and serves a task's
// static reads and writes.
//
// The base supervisor's own control codes (besides the generic ones):
//   kReadLinesCode  ('dgrd')  out block >= 4 bytes: the levels of the task's
//                             lines as one u32
//   kWriteLinesCode ('dgwr')  in block >= 4 bytes: the first u32 is written
//                             to the task's lines
// A missing block gives kDigitalMissingObject, a block shorter than 4 bytes
// kDigitalNotAllowed.
#pragma once

#include <cstdint>

#include "digital/iImmedDigPrim.h"
#include "framework/identifiers.h"
#include "framework/iPrimitiveSupervisor.h"
#include "framework/reservation.h"
#include "framework/tPrimitiveSettings.h"
#include "objects/tGUID.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQHUV100 {

inline constexpr const char* kDigitalComponent = "vqhuvk";
// The codes the module raises the same way.
inline constexpr int32_t kDigitalMissingObject = -50004;
inline constexpr int32_t kDigitalNotAllowed = -50150;
inline constexpr int32_t kDigitalUnsupported = -50256;
inline constexpr int32_t kDigitalWrongClass = -89000;
inline constexpr int32_t kDigitalOutOfMemory = -50352;
// The reserved leaf holds no port.
inline constexpr int32_t kDigitalLeafWithoutResource = -88708;

// The resource-type name a board's immediate digital ports are parked
// under; the index is the port.
inline constexpr const char* kImmedDigPrimName = "ImmedDigPrim";

// Lines of one port by mask, as the board's line reserver names them; the
// second word is the reservation's flavour (1 for the accessory routes).
class tXQSGMaskedIdentifier : public tMaskedIdentifier {
 public:
  tXQSGMaskedIdentifier() = default;
  tXQSGMaskedIdentifier(uint32_t mask, uint32_t second) : tMaskedIdentifier(mask), _second(second) {}
  tXQSGMaskedIdentifier(const tXQSGMaskedIdentifier& other) = default;
  tXQSGMaskedIdentifier& operator=(const tXQSGMaskedIdentifier& other) = default;

  uint32_t getSecond() const { return _second; }

  iResourceIdentifier* cloneLink(tStatus2& status) const override;
  // The mask, then the second word.
  void writeExternal(iObjectWriter& writer, int32_t& status) const override;
  void readExternal(iObjectReader& reader, int32_t& status) override;

  VQ_OBJECT_CASTS(tXQSGMaskedIdentifier, tMaskedIdentifier)

 private:
  uint32_t _second = 0;
};

// What samples a port: `bytes` bytes of the present levels, little-endian,
// into the destination; the bytes written.
class iDigReadablePrim {
 public:
  virtual uint32_t read(uint32_t position, void* destination, uint32_t bytes, uint32_t timeoutMilliseconds,
                        tStatus2& status) = 0;

 protected:
  ~iDigReadablePrim() = default;
};

// A supervisor whose lines another task's primitive may sample.
class iDigReadablePrimSup : public virtual tObject {
 public:
  // Null with kDigitalMissingObject while nothing is reserved.
  virtual iDigReadablePrim* getReadablePrimitive(tStatus2& status) = 0;

  VQ_OBJECT_CASTS(iDigReadablePrimSup, tObject)
};

}  // namespace nVQHUV100

namespace nVQHUV110 {

using nVQHUQ100::iImmedDigPrim;

// A port parked for one task at a time. The port stays the driver's.
class tImmedDigResource : public tLeafResourcePool {
 public:
  using tResource = iImmedDigPrim;

  explicit tImmedDigResource(iImmedDigPrim* port = nullptr) : _port(port) {}
  tImmedDigResource(const tImmedDigResource&) = delete;
  tImmedDigResource& operator=(const tImmedDigResource&) = delete;

  iImmedDigPrim* getResource() const { return _port; }
  bool isEmpty() const override { return _port == nullptr; }

  VQ_OBJECT_CASTS(tImmedDigResource, tLeafResourcePool)

 protected:
  iReservationStrategy& strategy() override { return _strategy; }

 private:
  tExclusiveReservationStrategy _strategy;
  iImmedDigPrim* _port;
};

// The settings of an immediate digital task: the port's identifier and the
// task's lines. Derived records put their own fields first in the external
// form; this part follows them: the identifier, the six words in the order
// below, then the framework's base part.
class tImmedDigSettings : public tPrimitiveSettings {
 public:
  tGeneralIdentifier& identifier() { return _identifier; }
  const tGeneralIdentifier& identifier() const { return _identifier; }

  uint32_t lines = 0;  // the task's lines of the port, bit per line
  uint32_t lineKind = 0;  // nVQHUQ100::kLineKind...
  uint32_t initialValueMask = 0;
  uint32_t initialValues = 0;
  uint32_t initialStateLines = 0;
  uint32_t lineSetupDisabled = 0;

  bool isSound() const { return _identifier.isSound(); }

  VQ_OBJECT_CASTS(tImmedDigSettings, tPrimitiveSettings)

 protected:
  tImmedDigSettings() = default;
  tImmedDigSettings(const tImmedDigSettings&) = default;
  tImmedDigSettings& operator=(const tImmedDigSettings& other);

  void writeBaseExternal(iObjectWriter& writer, int32_t& status) const;
  void readBaseExternal(iObjectReader& reader, int32_t& status);

 private:
  tGeneralIdentifier _identifier;
};

// The supervisor base: reserves the port named by the settings' identifier
// (with whatever selector a derived class chains after it) and serves the
// task's lines. It keeps the task's progress in its own word: 1 idle, 2
// reserved, 3 committed.
class tImmedDigSup : public iPrimitiveSupervisor, public nVQHUV100::iDigReadablePrimSup {
 public:
  static constexpr uint32_t kReadLinesCode = 0x64677264;   // 'dgrd'
  static constexpr uint32_t kWriteLinesCode = 0x64677772;  // 'dgwr'

  static constexpr uint32_t kProgressIdle = 1;
  static constexpr uint32_t kProgressReserved = 2;
  static constexpr uint32_t kProgressCommitted = 3;

  ~tImmedDigSup() override;

  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& status) override;
  // Settings of another class: kDigitalWrongClass. Output kinds (1, 7)
  // drive all the task's lines, input kinds none.
  void deploy(const iPrimitiveSettings& settings, tStatus2& status) override;
  void link(iPrimitiveSupervisorMap& supervisors, tStatus2& status) override;
  // kDigitalNotAllowed while a port is held; a leaf of another class
  // kDigitalWrongClass, one without a port kDigitalLeafWithoutResource (the
  // leaf given back either way).
  void reserveResource(tStatus2& status) override;
  void linkResource(tStatus2& status) override;
  void unlinkResource(tStatus2& status) override;
  // Gives back only a reservation this supervisor holds, under the chain it
  // was made with (a deploy since may have changed the settings).
  void releaseResource(tStatus2& status) override;
  void unlink(tStatus2& status) override;
  // 1 commit: unless line set-up is disabled, the task's lines take the
  // line kind, and for output kinds the initial-state lines their initial
  // values; progress 3. 4 uncommit: progress 2. 2, 3, 4100, 4101: nothing.
  // The read and write codes above; any other kDigitalUnsupported.
  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override;
  void requestCancel(tStatus2& status) override;
  void commitCancel(tStatus2& status) override;

  iImmedDigPrim* getImmedDigPrimPtr() const { return _primitive; }
  nVQHUV100::iDigReadablePrim* getReadablePrimitive(tStatus2& status) override;

  uint32_t getProgress() const { return _progress; }
  uint32_t getDrivenLines() const { return _drivenLines; }
  uint32_t getLineMask() const { return _lineMask; }
  uint32_t getLineKind() const { return _lineKind; }
  const tGUID& getDeviceGUID() const { return _deviceGUID; }
  // The chain the held reservation was made under (null while none is).
  const iResourceIdentifier* getReservedIdentifier() const { return _reservedWith; }

  VQ_OBJECT_CASTS(tImmedDigSup, iPrimitiveSupervisor, nVQHUV100::iDigReadablePrimSup)

 protected:
  tImmedDigSup();
  tImmedDigSup(const tImmedDigSup&) = delete;
  tImmedDigSup& operator=(const tImmedDigSup&) = delete;

  // The leaf the resource identifier's chain names, held on behalf of the
  // facade under a copy of the chain; null with the status set.
  iLeafResourcePool* reserveLeaf(tStatus2& status);
  // Gives the held leaf back (a scratch status merged into the caller's;
  // runs whatever the status holds) and forgets the port.
  void releaseLeaf(tStatus2& status);
  // A task's write: to the port here; derived classes route some kinds
  // elsewhere.
  virtual void writeTaskLines(uint32_t mask, uint32_t value, tStatus2& status);
  // The commit of code 1.
  virtual void commitLines(tStatus2& status);
  static bool isOutputKind(uint32_t kind);
  // The first u32 of an in block, read raw (little-endian, the byte order
  // the framework's blocks hold values in): a missing block
  // kDigitalMissingObject, one shorter than 4 bytes kDigitalNotAllowed.
  static bool blockWord(const iControlParameterBlock* in, uint32_t& word, tStatus2& status);

  uint32_t _progress = kProgressIdle;
  iImmedDigPrim* _primitive = nullptr;
  // Derived classes chain their selector after it.
  tGeneralIdentifier _resourceIdentifier;
  tGUID _deviceGUID;
  iRuntimeFacade* _facade = nullptr;
  uint32_t _initialValueMask = 0;
  uint32_t _initialValues = 0;
  uint32_t _initialStateLines = 0;
  uint32_t _lineKind = 0;
  uint32_t _lineMask = 0;
  uint32_t _drivenLines = 0;
  uint32_t _lineSetupDisabled = 0;

 private:
  class tLineReader final : public nVQHUV100::iDigReadablePrim {
   public:
    explicit tLineReader(tImmedDigSup& owner) : _owner(owner) {}
    uint32_t read(uint32_t position, void* destination, uint32_t bytes, uint32_t timeoutMilliseconds,
                  tStatus2& status) override;

   private:
    tImmedDigSup& _owner;
  };

  tLineReader _reader{*this};
  iResourceIdentifier* _reservedWith = nullptr;
  iRuntimeFacade* _reservedFor = nullptr;
};

}  // namespace nVQHUV110

namespace nVQHUV100 {
// The resource-type names of a board's accessory-control primitives.
inline constexpr const char* kHWTimingControllerName = "HWTimingController";
inline constexpr const char* kSWTimingControllerName = "SWTimingController";
inline constexpr const char* kXQSGCommRoutingPrimName = "XQSGCommRoutingPrim";
}  // namespace nVQHUV100
