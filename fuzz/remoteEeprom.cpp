// A USB board's EEPROM image arrives from the device: fetched in chunks
// from its flash data store, framed by the image's own W, generation and
// CRC, then read through the content map of the product's kind. Over an
// arbitrary image, chunk sizes and one fault in the device's replies, this
// runs the remote store's load, the map and facade lookups and reads, a
// field write with its commit, and a whole-image write, through the real
// transport against a small device that serves the image.
//
// What must hold: every request stays inside the store, within its chunk,
// and writes only inside an update; a load that succeeds holds exactly the
// device's bytes; a commit that succeeds had a usable W and leaves the
// device with the cache, the generation one higher and a CRC that matches,
// and a W that is not usable sends nothing; an image write ends with the
// store closed and, when it succeeds, generation 2 and the state byte back
// where it was; a refused device write is reported as a storage fault.
// Nothing may read or write outside a buffer, hang, or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "braid/device/tBraidQTM3EEPROM.h"
#include "braidBoard.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "harness/clock.h"
#include "harness/faults.h"
#include "primitives/eeprom/tCRC.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/eeprom/tEduLAB_EEPROMContentMap.h"
#include "primitives/eeprom/tOnyxEEPROMContentMap.h"
#include "primitives/eeprom/tUSBJasperEEPROMContentMap.h"
#include "remoteEepromInput.h"
#include "support/status.h"
#include "support/tPhysicalValue.h"

using namespace nRemoteEepromInput;
using namespace nVQBXL100;

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

constexpr uint16_t kFlashDataStore = 1287;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void appendBE16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void appendBE32(std::vector<uint8_t>& v, uint32_t x) {
  appendBE16(v, x >> 16);
  appendBE16(v, x);
}

// The device's flash data store over the image: methods 8 (read block), 9
// and 11 (begin and end of an update), 10 (write block), 241 (state byte)
// and 242 (prepare an image write). It checks every request it is sent and
// answers at once; one reply may carry the input's fault.
class tFuzzDevice final : public nFuzzBraid::tBraidOnlyPeer {
 public:
  tFuzzDevice(std::vector<uint8_t>& image, uint32_t readChunk, uint32_t writeChunk, uint8_t faultByte)
      : _image(image),
        _readChunk(readChunk),
        _writeChunk(writeChunk),
        _faultAt(faultByte & 31),
        _fault(static_cast<uint8_t>(faultByte >> 5)) {
    switches = _fault != kFaultNoSwitch;
  }

  void attachSink(iBoardPeerSink* sink) override { _sink = sink; }

  int32_t sendBraid(const uint8_t* bytes, size_t length) override {
    // The module frames every request: a whole header, word-aligned.
    if (length < 8 || length % 4 != 0 || length - (bytes[1] & 3u) < 8) broken();
    const uint8_t* p = bytes + 8;
    const uint8_t* end = bytes + length - (bytes[1] & 3u);
    // The store talks to its own object only.
    if (be16(bytes + 4) != kFlashDataStore || be16(bytes + 6) != 0) broken();
    ++requests;
    const uint8_t method = bytes[3];
    const uint32_t index = _replies++;
    const bool faulty = _faultAt != kNoFault && index == _faultAt && _fault != kFaultNoSwitch;
    const bool refuse = faulty && _fault == kFaultRefused;
    std::vector<uint8_t> results;
    switch (method) {
      case 8: {
        if (end - p != 8) broken();
        const uint32_t address = be32(p);
        const uint32_t count = be32(p + 4);
        if (count == 0 || count > _readChunk || uint64_t{address} + count > _image.size()) broken();
        appendBE16(results, count + 2);
        results.insert(results.end(), _image.begin() + address, _image.begin() + address + count);
        break;
      }
      case 9:
        if (end != p) broken();
        if (!refuse) inUpdate = true;
        break;
      case 10: {
        if (end - p < 6) broken();
        const uint32_t address = be32(p);
        const uint32_t blockLength = be16(p + 4);
        if (blockLength < 2 || static_cast<size_t>(end - p) != 6 + (blockLength - 2)) broken();
        const uint32_t n = blockLength - 2;
        // Writes go in chunks, inside an update, inside the store.
        if (n > _writeChunk || !inUpdate || uint64_t{address} + n > _image.size()) broken();
        ++writes;
        if (refuse) {
          refusedWrite = true;
        } else {
          std::memcpy(_image.data() + address, p + 6, n);
        }
        break;
      }
      case 11:
        if (end != p) broken();
        if (!refuse) {
          inUpdate = false;
          if (prepared && switches) state ^= 1;
        }
        break;
      case 241:
        if (end != p) broken();
        results.push_back(state);
        break;
      case 242:
        if (end != p) broken();
        if (!refuse) prepared = true;
        break;
      default: broken();
    }
    if (bytes[2] == 0) return 0;  // no reply asked for
    int32_t code = refuse ? kErrRemoteFlashWriteRefused : 0;
    if (refuse) results.clear();
    if (faulty) spoil(results, code);
    std::vector<uint8_t> frame{bytes[0], bytes[1], 0, 0, 0, 0};
    if (code == 0 && !(faulty && _fault == kFaultStatusPastFrame)) {
      appendBE16(frame, 2);
    } else if (faulty && _fault == kFaultStatusPastFrame) {
      appendBE16(frame, 0x4000);
      appendBE32(frame, static_cast<uint32_t>(code));
    } else {
      appendBE16(frame, 6);
      appendBE32(frame, static_cast<uint32_t>(code));
    }
    if (code >= 0) frame.insert(frame.end(), results.begin(), results.end());
    if (_sink != nullptr) _sink->onBoardFrame(frame.data(), frame.size());
    return 0;
  }

  uint32_t requests = 0;
  uint32_t writes = 0;
  bool inUpdate = false;
  bool prepared = false;
  bool switches = true;
  bool refusedWrite = false;
  uint8_t state = 0;

 private:
  void spoil(std::vector<uint8_t>& results, int32_t& code) const {
    switch (_fault) {
      // A byte block (a read's results) keeps its length word right, so the
      // block itself is one byte short or long; other results just lose or
      // gain a byte.
      case kFaultShort:
        if (!results.empty()) results.pop_back();
        if (results.size() >= 2) setLength(results, be16(results.data()) - 1);
        break;
      case kFaultLong:
        results.push_back(0xAA);
        if (results.size() >= 3) setLength(results, be16(results.data()) + 1);
        break;
      case kFaultLengthPastFrame:
        if (results.size() >= 2) results[0] = static_cast<uint8_t>(results[0] + 1);
        break;
      case kFaultLengthBelowItself:
        if (results.size() >= 2) {
          results[0] = 0;
          results[1] = 1;
        }
        break;
      case kFaultWarning: code = 0x00030001; break;
      default: break;
    }
  }

  static void setLength(std::vector<uint8_t>& results, uint32_t length) {
    results[0] = static_cast<uint8_t>(length >> 8);
    results[1] = static_cast<uint8_t>(length);
  }

  std::vector<uint8_t>& _image;
  uint32_t _readChunk;
  uint32_t _writeChunk;
  uint32_t _faultAt;
  uint8_t _fault;
  uint32_t _replies = 0;
  iBoardPeerSink* _sink = nullptr;
};

// W leaves room for the generation and the CRC inside the store.
bool usableW(uint32_t w, size_t size) { return w != 0 && w % 4 == 0 && uint64_t{w} + 10 <= size; }

uint16_t crcOf(const std::vector<uint8_t>& image, uint32_t w) {
  tStatus2 status;
  return tCRC::of(image.data(), image.data() + w + 8, status);
}

// The device's image carries the frame a commit gives it.
void mustBeSealed(const std::vector<uint8_t>& image, uint32_t w, uint32_t generation) {
  if (!usableW(w, image.size()) || le32(image.data()) != w) broken();
  if (le32(image.data() + w + 4) != generation) broken();
  if ((image[w + 8] | image[w + 9] << 8) != crcOf(image, w)) broken();
}

std::vector<uint8_t> cacheOf(const tBraidQTM3EEPROM& store) {
  std::vector<uint8_t> bytes(store.size());
  tStatus2 status;
  store.cache().read(0, store.size() - 1, bytes.data(), tStatusRef::of(status));
  if (failed(status)) broken();
  return bytes;
}

constexpr tPhysicalValueRange kRanges[] = {
    {{0, 0, 5}, {2, 3, 5}},    // 0 to 2000 ohms
    {{-10, 0, 1}, {10, 0, 1}}, // -10 to +10 V
    {{-5, 0, 1}, {5, 0, 1}},   // no multimeter range
};

// Every lookup the map answers, and a read of what it names through the
// facade (which refuses what lies outside the store).
void readThroughMap(iEEPROMContentMap& map, tEEPROM& facade) {
  uint8_t buffer[256];
  tStatus2 open;
  facade.openForRead(open);
  for (uint32_t area : {nEEPROMContent::kArea14693, nEEPROMContent::kArea14694}) {
    tStatus2 active;
    facade.setActiveArea(area, active);
    for (uint32_t kind : {nEEPROMContent::kKindAI, nEEPROMContent::kKindAO, 4u}) {
      for (uint32_t id = 15; id <= 19; ++id) {
        for (const tPhysicalValueRange* range : {static_cast<const tPhysicalValueRange*>(nullptr), &kRanges[0],
                                                 &kRanges[1], &kRanges[2]}) {
          for (uint32_t index : {0u, 1u, 7u}) {
            tStatus2 status;
            uint32_t address = 0;
            uint32_t size = 0;
            map.lookupField(id, kind, index, range, 1, address, size, 0, status);
            if (failed(status) || size > sizeof buffer) continue;
            facade.readFieldCached(id, kind, index, range, 1, buffer, size, status);
          }
        }
      }
    }
  }
  for (uint32_t id : {nEEPROMContent::kArray14687, nEEPROMContent::kArray14688, nEEPROMContent::kArray14689,
                      nEEPROMContent::kArray15914}) {
    tStatus2 status;
    uint32_t address = 0;
    uint32_t size = 0;
    map.lookupArray(id, address, size, status);
    if (!failed(status) && size <= sizeof buffer) facade.readArrayCached(id, buffer, size, status);
  }
  for (uint32_t id : {nEEPROMContent::kString14690, nEEPROMContent::kString14691, nEEPROMContent::kString14692}) {
    tStatus2 status;
    uint32_t address = 0;
    uint32_t size = 0;
    map.lookupString(id, address, size, status);
    if (!failed(status) && size <= sizeof buffer) facade.readStringCached(id, buffer, size, status);
  }
  tStatus2 closing;
  facade.close(closing);
}

// One field (or, without a map, one content byte) changed and committed.
void writeAndCommit(tBraidQTM3EEPROM& store, iEEPROMContentMap* map, tEEPROM* facade, tStatus2& status) {
  uint32_t address = 4;
  uint32_t size = 1;
  if (map != nullptr) {
    tStatus2 lookup;
    map->lookupField(15, nEEPROMContent::kKindAI, 0, &kRanges[1], 1, address, size, 0, lookup);
    if (failed(lookup) || size == 0 || size > 8) {
      address = 4;
      size = 1;
      map = nullptr;
    }
  }
  uint8_t value[8] = {0x5A, 0xA5, 0x3C, 0xC3, 0x0F, 0xF0, 0x99, 0x66};
  if (map != nullptr) {
    facade->openForWrite(status);
    facade->writeFieldCached(15, nEEPROMContent::kKindAI, 0, &kRanges[1], 1, value, size, status);
    facade->commit(status);
    tScratchStatus closing(status);
    facade->close(closing);
  } else {
    store.openForWrite(status);
    store.writeCached(address, size, value, kByteOrderAsStored, status);
    store.commit(status);
    tScratchStatus closing(status);
    store.close(closing);
  }
}

void run(const uint8_t* header, const std::vector<uint8_t>& input) {
  std::vector<uint8_t> image = input;
  const uint32_t readChunk = (header[1] | header[2] << 8) % 4097u;
  const uint32_t writeChunk = (header[3] | header[4] << 8) % 4097u;
  tFuzzDevice device(image, readChunk, writeChunk, header[5]);
  tStatus2 setup;
  tBraidTransport* transport = tBraidTransport::create(device, tTransportParameters{}, setup);
  iBTIDPool* pool = tBTIDPoolFactory::create(setup);
  const uint8_t ids[] = {1, 2};
  if (pool != nullptr) pool->initialize(ids, 2, kErrBraidNoTransferId, setup);
  if (transport == nullptr || pool == nullptr || failed(setup)) {
    if (pool != nullptr) tBTIDPoolFactory::destroy(pool);
    if (transport != nullptr) tBraidTransport::destroy(transport);
    return;
  }

  tStorageProfile profile;
  profile.busKind = kBusKindUSB;
  profile.storeSize = static_cast<uint32_t>(image.size());
  profile.hasCalibration = true;
  profile.calibration = {header[6] % 9u, 98, 46};
  {
    tStatus2 status;
    tModulePtr<tBraidQTM3EEPROM> store(
        new tBraidQTM3EEPROM(&transport->messageDispatcher(), pool, profile, 0, writeChunk, readChunk, status));
    if (!store) broken();
    // A chunk of 0 would never finish a transfer.
    if ((readChunk == 0 || writeChunk == 0) && !failed(status)) broken();
    if (failed(status)) {
      store.reset();
      tBTIDPoolFactory::destroy(pool);
      tBraidTransport::destroy(transport);
      return;
    }
    store->locateContent(status);
    if (store->openMode() != nEEPROMOpenMode::kClosed) broken();
    // What arrived is the device's, byte for byte.
    if (!failed(status) && cacheOf(*store) != image) broken();

    tModulePtr<iEEPROMContentMap> map;
    tModulePtr<tEEPROM> facade;
    if (!failed(status)) {
      switch (header[0] & 3) {
        case kMapOnyx: map.reset(new tOnyxEEPROMContentMap(store.get(), store.get(), 0, profile, status, 1)); break;
        case kMapStudent: map.reset(new tEduLAB_EEPROMContentMap(store.get(), store.get(), 0, profile, status)); break;
        case kMapUSBJasper:
          map.reset(new tUSBJasperEEPROMContentMap(store.get(), store.get(), 0, profile, status));
          break;
        default: break;
      }
      if (map && !failed(status)) {
        facade.reset(new tEEPROM(map.get(), store.get()));
        if (facade) facade->initialize(status);
        if (facade && !failed(status)) readThroughMap(*map, *facade);
      }
    }

    if ((header[0] & kCommit) != 0 && !failed(status)) {
      const uint32_t w = le32(image.data());
      const uint32_t generation = usableW(w, image.size()) ? le32(image.data() + w + 4) : 0;
      const uint32_t requestsBefore = device.requests;
      tStatus2 commit;
      writeAndCommit(*store, facade ? map.get() : nullptr, facade.get(), commit);
      if (!usableW(w, image.size()) && (!failed(commit) || device.requests != requestsBefore)) broken();
      if (!failed(commit)) {
        if (cacheOf(*store) != image) broken();  // the whole cache went to the device
        mustBeSealed(image, w, generation + 1);
      }
      if (device.refusedWrite && commit.getCode() != kErrStorageInvalid) broken();
    }

    if ((header[0] & kWriteImage) != 0) {
      const uint32_t w = le32(input.data());
      const uint8_t stateBefore = device.state;
      const uint32_t requestsBefore = device.requests;
      tStatus2 write;
      store->writeImage(input.data(), input.size(), write);
      if (store->openMode() != nEEPROMOpenMode::kClosed) broken();
      if (!usableW(w, input.size()) && (!failed(write) || device.requests != requestsBefore)) broken();
      if (!failed(write)) {
        if (std::memcmp(image.data(), input.data(), w + 4) != 0) broken();
        mustBeSealed(image, w, 2);
        if (device.state != stateBefore) broken();
      }
    }
    facade.reset();
    map.reset();
  }
  tBTIDPoolFactory::destroy(pool);
  tBraidTransport::destroy(transport);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  nPlatformHarness::tVirtualClockScope virtualClock;  // a reply that never comes ends at once
  const size_t bodySize = size - kHeaderBytes;
  const size_t length = bodySize < kSmallestStore ? kSmallestStore : (bodySize > kLargestStore ? kLargestStore : bodySize);
  std::vector<uint8_t> image(length, 0xFF);
  std::memcpy(image.data(), data + kHeaderBytes, bodySize < length ? bodySize : length);
  run(data, image);
  if (nPlatformHarness::tAllocationFaults::liveTotal() < 0) std::abort();
  return 0;
}
