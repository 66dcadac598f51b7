// Static-digital module stand-in: the identifier a port-0 task reserves its
// lines under, the shared resource a board driver parks a port in (many
// tasks, each on lines of its own), and the face of a board's programmable
// power-up line states.
#pragma once

#include <cstdint>

#include "digital/immedDig.h"
#include "framework/identifiers.h"
#include "framework/reservation.h"
#include "objects/tGUID.h"
#include "status/tStatus2.h"

namespace nVQKAZ000 {

// A port and lines of it. It is a masked selector, so the shared resource's
// masked strategy reads the lines from it; the port is carried along.
class tStaticDigitalIdentifier : public tMaskedIdentifier {
 public:
  static constexpr uint32_t kNoPort = 0xFFFFFFFF;

  tStaticDigitalIdentifier() = default;
  tStaticDigitalIdentifier(uint32_t port, uint32_t lines) : tMaskedIdentifier(lines), _port(port) {}
  tStaticDigitalIdentifier(const tStaticDigitalIdentifier& other) = default;
  tStaticDigitalIdentifier& operator=(const tStaticDigitalIdentifier& other) = default;

  uint32_t getPort() const { return _port; }
  void setPort(uint32_t port) { _port = port; }
  uint32_t getLineMask() const { return getMask(); }
  void setLineMask(uint32_t lines) { setMask(lines); }

  // Port and lines.
  bool equalTo(const iResourceIdentifier* other) const override;
  uint32_t getHashCode() const override { return _port * 31u + getMask(); }
  iResourceIdentifier* cloneLink(tStatus2& status) const override;
  // The port, then the lines.
  void writeExternal(iObjectWriter& writer, int32_t& status) const override;
  void readExternal(iObjectReader& reader, int32_t& status) override;

  VQ_OBJECT_CASTS(tStaticDigitalIdentifier, tMaskedIdentifier)

 private:
  uint32_t _port = kNoPort;
};

// A port shared by lines: each reservation names its lines (a masked
// selector), overlapping lines are busy, and a release gives back only
// lines its owner's reservation took.
//
// A board driver that also parks the port in a pool of its own hands both
// one strategy (which outlives the resource), so one set of lines spans
// both ways of reserving the port.
class tSharedImmedDigResource : public nVQHUV110::tImmedDigResource {
 public:
  explicit tSharedImmedDigResource(nVQHUQ100::iImmedDigPrim* port = nullptr,
                                   tMaskedReservationStrategy* shared = nullptr)
      : tImmedDigResource(port), _shared(shared) {}

  const tMaskedReservationStrategy& getStrategy() const { return _shared != nullptr ? *_shared : _strategy; }

  VQ_OBJECT_CASTS(tSharedImmedDigResource, nVQHUV110::tImmedDigResource)

 protected:
  iReservationStrategy& strategy() override { return _shared != nullptr ? *_shared : _strategy; }

 private:
  tMaskedReservationStrategy _strategy;
  tMaskedReservationStrategy* _shared;
};

// One port's power-up states.
struct tProgPowerupRecord {
  uint32_t present;        // non-zero: the record carries states
  uint32_t undrivenLines;  // bit set: the line is not driven at power-up
  uint32_t outputLevels;   // the level of each driven line
};
static_assert(sizeof(tProgPowerupRecord) == 12);

class iProgPowerupPrim {
 public:
  virtual ~iProgPowerupPrim() = default;
  // Stores the states of every present record of the `count` given.
  virtual void setPowerupStates(const tProgPowerupRecord* records, uint32_t count, tStatus2& status) = 0;
  // The stored states, as the primitive's own records; count := how many.
  virtual const tProgPowerupRecord* getPowerupStates(uint32_t* count, tStatus2& status) = 0;
};

// The resource-type name a board's power-up primitive is parked under.
inline constexpr const char* kProgPowerupPrimName = "ProgPowerupPrim";

// A board's power-up primitive, parked for one user at a time (the
// primitive stays the driver's).
class tProgPowerupResource : public tLeafResourcePool {
 public:
  using tResource = iProgPowerupPrim;

  explicit tProgPowerupResource(iProgPowerupPrim* primitive = nullptr) : _primitive(primitive) {}
  tProgPowerupResource(const tProgPowerupResource&) = delete;
  tProgPowerupResource& operator=(const tProgPowerupResource&) = delete;

  iProgPowerupPrim* getResource() const { return _primitive; }
  bool isEmpty() const override { return _primitive == nullptr; }

  VQ_OBJECT_CASTS(tProgPowerupResource, tLeafResourcePool)

 protected:
  iReservationStrategy& strategy() override { return _strategy; }

 private:
  tExclusiveReservationStrategy _strategy;
  iProgPowerupPrim* _primitive;
};

}  // namespace nVQKAZ000

namespace nVQKAZ000 {

// The resource-type names of a board's watchdog and its interrupt handler.
inline constexpr const char* kWatchdogInterruptHandlerName = "WatchdogInterruptHandler";
inline constexpr const char* kWatchdogPrimName = "WatchdogPrim";

// The line-mask strategy of one static digital port, with the five values
// the board driver describes the port by (what they mean is this module's:
// the port, its width, and three flags) and the device they belong to.
class tStaticDigitalMaskedReservationStrategy final : public tMaskedReservationStrategy {
 public:
  tStaticDigitalMaskedReservationStrategy(const tGUID& device, uint32_t port, uint32_t lineCount, uint32_t first,
                                          uint32_t second, uint32_t third)
      : _device(device), _values{port, lineCount, first, second, third} {}

  const tGUID& device() const { return _device; }
  // The five values in the order given.
  const uint32_t* values() const { return _values; }
  bool anyLineReserved() const { return getReservedMask() != 0; }

 private:
  tGUID _device;
  uint32_t _values[5];
};

}  // namespace nVQKAZ000
