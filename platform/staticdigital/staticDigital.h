// Static-digital module stand-in: the identifier a port-0 task reserves its
// lines under, the shared resource a board driver parks a port in (many
// tasks, each on lines of its own), and the face of a board's programmable
// power-up line states.
#pragma once

#include <cstdint>

#include "digital/immedDig.h"
#include "framework/identifiers.h"
#include "framework/reservation.h"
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
class tSharedImmedDigResource : public nVQHUV110::tImmedDigResource {
 public:
  explicit tSharedImmedDigResource(nVQHUQ100::iImmedDigPrim* port = nullptr) : tImmedDigResource(port) {}

  const tMaskedReservationStrategy& getStrategy() const { return _strategy; }

  VQ_OBJECT_CASTS(tSharedImmedDigResource, nVQHUV110::tImmedDigResource)

 protected:
  iReservationStrategy& strategy() override { return _strategy; }

 private:
  tMaskedReservationStrategy _strategy;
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
