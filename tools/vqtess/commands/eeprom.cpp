// eeprom dump|verify [--image FILE]: the board's calibration store, on a
// simulated board: the bridge model with the board's store behind its
// configuration port 0 (the SPI EEPROM of a bridge-EEPROM board, the serial
// flash of a flash board), holding the built-in sample image or the image
// of FILE. dump lists what a board load finds, reading only: the node
// directory, the device-specific node's cells, the regions with their CRC
// state, the flash regions with both copies and the one chosen. verify runs
// the load as the board's bring-up does (the bridge EEPROM writes the CRCs
// of a store that never had any; a firmware-updatable flash gets its
// redundant area), lists the result, and fails on any warning.
//
// get FIELD and set FIELD VALUE reach one named calibration field through
// the content map and the tEEPROM facade, as the EEPROM commands do; a set
// is committed and the field read again by a fresh store over the same
// device.
//
// On a simulated USB board the store is the device's flash data store
// (class 1287), reached through the remote store, the transport and a pool
// of transfer ids, holding the built-in remote sample (W, content with the
// node at 4, generation, CRC) or FILE's image. dump fetches and locates it
// and lists the frame, the node and the regions; verify runs the board's
// calibration subsystem (store, the map of the EEPROM kind, facade) and
// also fails when the image does not match its own CRC, which the bring-up
// does not look at. get and set go through that subsystem's map and
// facade; a set commits the whole image with the next generation.
//
// runEeprom gathers the report; printEepromReport, printRemoteReport and
// printFieldReport are the places that print it.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../command.h"
#include "numbers.h"
#include "boundedRead.h"
#include "braid/device/tBraidQTM3EEPROM.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simCalibrationDevices.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "eepromImageBuilder.h"
#include "lintelBridgeModel.h"
#include "primitives/device/tCalSubsystem.h"
#include "primitives/device/tTesselDevice.h"
#include "primitives/eeprom/tCRC.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/eeprom/tEEPROMNode.h"
#include "primitives/eeprom/tLintelQTM3EEPROM.h"
#include "primitives/eeprom/tOnyxEEPROMContentMap.h"
#include "primitives/eeprom/tQuartzEEPROMContentMap.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"
#include "qtm3/bridge/tBridgeBlock.h"
#include "qtm3/bridge/tConfigPortHelper.h"
#include "serialFlashModel.h"
#include "simulatedUsbBoard.h"
#include "spiEepromModel.h"
#include "status/tStatus2.h"

namespace nVqtess {
namespace {

// Goes with __LINE__ into the errors this command raises itself; errors of the module carry the
// source that sourceOf takes from their status.
constexpr const char* kSource = "eeprom";

// Chosen once in runEeprom from the product's bus, EEPROM kind and family. The choice then decides
// the device model, the store class, the sample image and the printer.
enum class tStoreKind { kBridgeEEPROM, kQuartzFlash, kUpdatableFlash, kRemote };

// get|set: a named calibration field. Outside input, bounded and parsed
// against the names below before the module sees it:
//   array.ID              ID 14687, 14688, 14689, 15914; VALUE hex bytes
//   string.ID             ID 14690, 14691, 14692; VALUE text (printable)
//   ai.INDEX.mode.SUB.ID  calibration field ID (15-19), AI block, sub 1-4
//   ao.INDEX.mode.ID      calibration field ID (15-19), AO block
//   field10.INDEX         the per-channel AO value
// Numbers VALUE of fields: decimal or 0x hex, at most the field's bytes.
enum class tFieldForm { kArray, kString, kField };
// For arrays and strings only id counts. For example ai.2.mode.3.15 becomes form kField, id 15,
// kind kKindAI, index 2, sub 3.
struct tFieldName {
  tFieldForm form = tFieldForm::kField;
  uint32_t id = 0;
  uint32_t kind = 0;
  uint32_t index = 0;
  // 1 to 4 as typed for an AI mode field, fixed at 1 for an AO mode field, and 0 for field10.
  uint32_t sub = 0;
};
constexpr size_t kLongestFieldName = 64;
// Two hex digits make a byte, so 64 characters are also the 32 bytes of the longest array value
// that a set accepts.
constexpr size_t kLongestValue = 64;

// The operands as typed. The name is parsed before a store is built, but the value has to wait
// until the map has given the field's size.
struct tFieldAccess {
  bool set = false;
  std::string name;
  std::string value;
};

// When the lookup fails, before stays empty and the report leaves out its line. Once a read is
// tried, before has the field's full size even if that read fails.
struct tFieldReport {
  uint32_t address = 0;
  uint32_t size = 0;
  std::vector<uint8_t> before;
  std::vector<uint8_t> after;  // after the write, commit and a reload
  // True only when opening, writing, committing and closing left the status unfailed; it is also
  // the condition for the second, fresh read.
  bool written = false;
};

// verify and access are derived from the action in run; with both false the action is dump.
struct tEepromOptions {
  bool verify = false;
  bool access = false;
  tFieldAccess field;
  std::string imagePath;
  bool trace = false;
};

// The low two bits of link are its kind and the rest is an offset; linkText decodes both.
struct tNodeEntry {
  uint32_t address;
  uint16_t link;
  uint16_t type;
};

// Serves the bridge EEPROM and the remote store. Remote regions have no CRC of their own, so both
// CRC fields are 0 there and the remote printer does not show them.
struct tBridgeRegion {
  uint32_t index;
  uint32_t start;
  uint32_t length;
  bool bad;
  uint16_t stored;
  uint16_t computed;
};

struct tFlashCopy {
  uint32_t address;
  bool valid;
  uint32_t generation;
};

// b keeps its zeros when there is one copy. loaded is the device address of the copy taken, with
// 0xFFFFFFFF for none, so it is compared with a.address to name the copy.
struct tFlashRegion {
  uint32_t kind;
  uint32_t cacheOffset;
  uint32_t length;
  bool twoCopies;
  tFlashCopy a;
  tFlashCopy b;
  uint32_t loaded;
  bool loadedFromBadCopy;
};

// One run fills the sections that belong to its kind of store, and the printers only read them.
// Sections left alone keep their defaults, so an empty vector or a false flag is what tells a
// printer to skip one.
struct tEepromReport {
  std::string board;
  std::string model;
  tStoreKind kind = tStoreKind::kBridgeEEPROM;
  uint32_t storeSize = 0;
  std::string image;  // "built-in sample" or the file
  bool verified = false;
  // The load (dump) or the bring-up (verify), as the module reported it.
  int32_t status = 0;
  std::string statusSource;
  // Taken from the EEPROM model's counter, from the number of entries in the flash's program log,
  // or from the write lines of the remote store's log, depending on the kind.
  uint32_t bytesWritten = 0;
  // The directory.
  bool directoryRead = false;
  uint32_t bankWordAddress = 0;
  uint32_t bankWord = 0;
  uint32_t root = 0;
  std::vector<tNodeEntry> nodes;
  // First the result of the walk, then, if that succeeded, the result of checking the node it
  // found.
  int32_t walkStatus = 0;
  bool nodeValid = false;
  uint32_t nodeAddress = 0;
  uint32_t nodeSize = 0;
  uint32_t cellWidth = 0;
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  // The bridge EEPROM's regions.
  std::vector<tBridgeRegion> bridgeRegions;
  uint32_t protectedStart = 0;
  bool regionsChecked = false;
  // The flash's regions.
  std::vector<tFlashRegion> flashRegions;
  uint32_t cacheSize = 0;
  // 0xFFFF in these three stands for a value that was not obtained, as the failed reads in
  // runFlash set it again.
  uint32_t field80 = 0xFFFF;
  uint32_t field81 = 0xFFFF;
  uint32_t field84 = 0xFFFF;
  std::vector<nSim::tSpiTransaction> transactions;
  tFieldReport field;
  // A USB board's store: its frame as fetched, the map the content has,
  // and what the device's flash data store saw.
  bool frameRead = false;
  int32_t frameStatus = 0;  // W refused: the store's reason
  uint32_t w = 0;
  uint32_t generation = 0;
  uint16_t storedImageCrc = 0;
  uint16_t computedImageCrc = 0;
  uint32_t generationAfter = 0;  // set: on the device after the commit
  std::string contentMap;
  std::vector<std::string> storeLog;
  uint32_t readRequests = 0;
  uint32_t writeRequests = 0;
  // The board's reply payload limit, the remote store's read chunk.
  uint32_t readChunk = 0;
};

// Writes straight into the report's vector, so a walk that breaks off half way still leaves the
// nodes it had reached. The vector has to outlive the recorder.
class tWalkRecorder final : public iNodeWalkObserver {
 public:
  explicit tWalkRecorder(std::vector<tNodeEntry>& nodes) : _nodes(nodes) {}
  void visit(uint32_t address, uint16_t link, uint16_t type) override { _nodes.push_back({address, link, type}); }

 private:
  std::vector<tNodeEntry>& _nodes;
};

// Empty for a status without an implementation object; run then puts the host's own source in its
// place.
std::string sourceOf(const tStatus2& status) {
  const iStatus2Implementation* impl = status.getImplementation();
  return impl == nullptr ? std::string() : sourceText(impl->getComponent(), impl->getFile(), impl->getLine());
}

// The directory and the device-specific node through the store's accessor.
void readDirectory(tEEPROMAccessor& store, const tStorageProfile& profile, bool cached, tEepromReport& report) {
  // The caller must have opened the store for reading, and with cached set must also have filled
  // the cache, because the reads below go through that same accessor.
  report.directoryRead = true;
  tStatus2 status;  // the listing's own reads; the load's outcome is reported apart
  tLintelRootNode root(&store, profile, cached);
  // A chain of two reads: the word at kBankWordPointer is itself the address of the bank word,
  // which is read next. Both values are kept so that the report can show which root pointer was
  // used.
  report.bankWordAddress = root.readU32(nEEPROMNode::kBankWordPointer, status);
  report.bankWord = root.readU32(report.bankWordAddress, status);
  report.root = root.readRootPointer(status);
  // A status of its own keeps an error in the three reads above from stopping the walk.
  tStatus2 walk;
  tWalkRecorder recorder(report.nodes);
  const uint32_t address = locateDeviceSpecificNodeAddress(store, profile, cached, walk, &recorder);
  report.walkStatus = walk.getCode();
  if (failed(walk)) return;
  tStatus2 check;
  // The address alone proves little. The node object checks what lies there and reports through
  // check, and the printers say that the CRC matches on the strength of nodeValid, so the flag may
  // only be set after this test.
  tQTM3EEPROMDeviceSpecificNode node(address, &store, profile, cached, check);
  report.nodeAddress = address;
  report.walkStatus = check.getCode();
  if (failed(check)) return;
  report.nodeValid = true;
  report.nodeSize = node.nodeSize();
  report.cellWidth = node.cellWidth();
  for (uint32_t k = 0; k < node.cellCount(); ++k) {
    uint32_t id = 0;
    uint32_t value = 0;
    // A cell that cannot be read is left out, so the printed count is that of the cells read and
    // can be lower than the node's cellCount.
    if (node.readCell(k, id, value, check)) report.cells.emplace_back(id, value);
  }
}

bool readImage(const tEepromOptions& options, uint32_t size, std::vector<uint8_t>& image, tHostError& error) {
  std::string text;
  if (!readBounded(options.imagePath, size, "EEPROM image", text, error)) return false;
  // A file shorter than the store is filled up with 0xFF, the state of erased memory. A 100-byte
  // file for a 4096-byte store leaves bytes 100 to 4095 at 0xFF. The copy below relies on
  // readBounded holding the text to size bytes.
  image.assign(size, 0xFF);
  for (size_t i = 0; i < text.size(); ++i) image[i] = static_cast<uint8_t>(text[i]);
  return true;
}

// The bridge model with the port helper over it.
struct tSimulatedBoard {
  // The order matters: the device is attached first, then the bridge block is pointed at the
  // model's window, and only then is the helper built over both. The device is not owned and has
  // to outlive the board.
  explicit tSimulatedBoard(nSim::iSpiDevice* device) {
    model.attachSpiDevice(0, device);
    bridge.base = static_cast<volatile uint8_t*>(model.window().base());
    bridge.size = 0x10000;
    helper.reset(new tConfigPortHelper(bridge.base, &bridge, model.options().qtm3Offset, status));
  }
  // The helper holds pointers to the window and the bridge block, so it goes first, while both
  // still exist. Anything built over the helper must be gone before that; the callers get this by
  // declaring their store after the board.
  ~tSimulatedBoard() { helper.reset(); }
  nSim::tLintelBridgeModel model;
  tBridgeBlock bridge;
  tStatus2 status;
  tModulePtr<tConfigPortHelper> helper;
};

void runBridge(const tEepromOptions& options, const tStorageProfile& profile, const std::vector<uint8_t>& image,
               tEepromReport& report) {
  nSim::tSpiEepromModel eeprom;
  eeprom.load(image);
  tSimulatedBoard board(&eeprom);
  tStatus2 status;
  // An error from building the port helper is carried into the load's status, so it appears in the
  // report as the outcome.
  mergeStatus(status, board.status);
  tModulePtr<tLintelQTM3EEPROM> store(new tLintelQTM3EEPROM(board.helper.get(), profile, 0, status));
  if (options.verify) {
    store->locateContent(status);
  } else {
    // Location without the region verification, which may write CRCs:
    // the whole EEPROM into the cache, then the node and the region table.
    store->openForRead(status);
    store->fillCache(0, tLintelQTM3EEPROM::kSize, status);
    // Closing gets a status of its own, so an error in it neither stops the location below nor
    // shows up as the load's result.
    tStatus2 closed;
    store->close(closed);
    // The qualified name picks the base class's version in place of the one tLintelQTM3EEPROM has,
    // which verify calls above. That is what leaves the region verification, and its possible
    // writes, out of a dump.
    store->tBaseQTM3EEPROM::locateContent(status);
    if (!failed(status)) {
      // The regions are known only once the content has been located, hence the test before. The
      // checks give regionIsBad its answers for the listing further down.
      for (uint32_t region : {1u, 0u, 2u}) store->checkRegion(region, status);
    }
  }
  // Status, source and byte count are taken before the listing starts, so the listing's own reads
  // cannot change what is reported about the load.
  report.status = status.getCode();
  report.statusSource = sourceOf(status);
  report.bytesWritten = eeprom.bytesWritten();
  tStatus2 listing;
  store->openForRead(listing);
  store->fillCache(0, tLintelQTM3EEPROM::kSize, listing);
  // If the cache could not be filled, directoryRead stays false and the printer leaves out the
  // whole directory section instead of showing zeros.
  if (!failed(listing)) readDirectory(*store, profile, true, report);
  tScratchStatus closing(listing);
  store->close(closing);
  report.protectedStart = store->protectedStart();
  report.regionsChecked = store->regionsChecked();
  if (store->getDeviceSpecificNode(listing) != nullptr && profile.hasCalibration) {
    for (uint32_t r : {1u, 0u, 2u}) {
      // A new status for each region keeps a CRC error in one from carrying over to the next.
      // Within the braces the values are evaluated from left to right, so the stored CRC is read
      // before the computed one.
      tStatus2 crc;
      report.bridgeRegions.push_back({r, store->regionStart(r), store->regionLength(r), store->regionIsBad(r),
                                      store->storedCrc(r, crc), store->computedCrc(r, crc)});
    }
  }
  // Taken at the very end, so a trace shows the listing's transactions as well as those of the
  // load.
  if (options.trace) report.transactions = board.model.spiEngine().transactions();
}

void runFlash(const tEepromOptions& options, const tStorageProfile& profile, const std::vector<uint8_t>& image,
              tEepromReport& report) {
  nSim::tSerialFlashModel::tOptions flashOptions;
  flashOptions.size = profile.storeSize;
  nSim::tSerialFlashModel flash(flashOptions);
  flash.load(image);
  tSimulatedBoard board(&flash);
  // The store is given a plain pointer to one of these two, so they are declared before it and are
  // destroyed after it.
  tQuartzFlashCachingStrategy quartz;
  tFWUpdatableFlashCachingStrategy updatable;
  iFlashCachingStrategy* strategy = report.kind == tStoreKind::kUpdatableFlash
                                        ? static_cast<iFlashCachingStrategy*>(&updatable)
                                        : &quartz;
  tStatus2 status;
  mergeStatus(status, board.status);
  tModulePtr<tSST25SeriesFlashEEPROM> store(
      new tSST25SeriesFlashEEPROM(board.helper.get(), profile, 0, strategy, status));
  // Has to come before loadRegions, so that the load already sees the copies that this step may
  // write. A dump skips it, which keeps the dump from writing, and Quartz flashes have no such
  // step.
  if (options.verify && report.kind == tStoreKind::kUpdatableFlash) {
    tBaseQTM3FlashEEPROM::ensureCalibrationCopies(*store, profile, 0, status);
  }
  store->loadRegions(status);
  report.status = status.getCode();
  report.statusSource = sourceOf(status);
  report.bytesWritten = static_cast<uint32_t>(flash.programLog().size());
  report.cacheSize = store->cacheSize();
  // Fields 80 and 81 are read with separate statuses, so a failure of one leaves the other
  // readable. Neither touches the load's status, which has already been reported.
  tStatus2 fields;
  report.field80 = store->getField80(fields);
  if (failed(fields)) report.field80 = 0xFFFF;
  tStatus2 field81;
  report.field81 = store->getField81(field81);
  if (failed(field81)) report.field81 = 0xFFFF;
  report.field84 = store->field84();

  tStatus2 listing;
  store->openForRead(listing);
  // Read with cached off, unlike the bridge EEPROM, so opening the store is enough and no
  // fillCache has to come first.
  readDirectory(*store, profile, false, report);
  for (uint32_t r = 0; r < store->regionCount(); ++r) {
    const tFlashCacheRegion& region = *store->region(r);
    tFlashRegion entry{};
    entry.kind = r;
    entry.cacheOffset = region.cacheOffset;
    entry.length = region.length;
    entry.twoCopies = region.hasTwoCopies != 0;
    // Shared by the checks of both copies of this region and new for the next one. A copy that is
    // not valid still gets its generation listed.
    tStatus2 copies;
    entry.a = {region.copyA, store->isCopyValid(region.copyA, region.length, copies),
               store->generationOf(region.copyA, region.length, copies)};
    if (entry.twoCopies) {
      entry.b = {region.copyB, store->isCopyValid(region.copyB, region.length, copies),
                 store->generationOf(region.copyB, region.length, copies)};
    }
    // An address on the device, not an index: the printer compares it with copy A to tell A from
    // B.
    entry.loaded = store->loadedCopy(r);
    entry.loadedFromBadCopy = region.loadedFromBadCopy != 0;
    report.flashRegions.push_back(entry);
  }
  tScratchStatus closing(listing);
  store->close(closing);
  if (options.trace) report.transactions = board.model.spiEngine().transactions();
}


// The host's one number reading (decimal, or 0x and hex digits), at most
// `limit`; ten characters hold the longest 32-bit number.
bool parseNumber(const std::string& text, uint64_t limit, uint32_t& value) {
  uint64_t parsed = 0;
  // Both 4294967295 and 0xFFFFFFFF have ten characters. The length test comes first, so a number
  // padded with zeros to eleven characters is refused even if its value is small.
  if (text.size() > 10 || !parseBounded(text, 0, limit, parsed)) return false;
  // Nothing is lost in the cast, since the largest limit a caller passes is 0xFFFFFFFF.
  value = static_cast<uint32_t>(parsed);
  return true;
}

std::vector<std::string> splitDots(const std::string& text) {
  // Starting with one empty part makes the number of parts the number of dots plus one:
  // "ao.1.mode.16" gives four, "a..b" gives three with an empty middle, and an empty text gives
  // one.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '.') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The number of parts and the fixed words select the form, then the numbers are read. A number
// that does not parse falls through to the common refusal at the end, so name can be half filled
// when false is returned and must not be used then. Whether an ID exists is not decided here but
// by the map's lookup.
bool parseFieldName(const std::string& text, tFieldName& name, tHostError& error) {
  auto refuse = [&](const std::string& why) {
    error = hostError(kErrIndexOutOfRange, kSource, __LINE__, why);
    return false;
  };
  if (text.size() > kLongestFieldName) return refuse("the field name is longer than 64 characters");
  const std::vector<std::string> p = splitDots(text);
  const uint32_t kMax = 0xFFFF;
  if (p.size() == 2 && (p[0] == "array" || p[0] == "string")) {
    name.form = p[0] == "array" ? tFieldForm::kArray : tFieldForm::kString;
    if (parseNumber(p[1], kMax, name.id)) return true;
  } else if (p.size() == 2 && p[0] == "field10") {
    name = {tFieldForm::kField, nEEPROMContent::kField10, nEEPROMContent::kKindAO, 0, 0};
    if (parseNumber(p[1], kMax, name.index)) return true;
  } else if (p.size() == 5 && p[0] == "ai" && p[2] == "mode") {
    name.kind = nEEPROMContent::kKindAI;
    // parseNumber only has an upper limit, so the lower end of the sub range is tested separately:
    // ai.0.mode.0.15 is refused, ai.0.mode.4.15 passes.
    if (parseNumber(p[1], kMax, name.index) && parseNumber(p[3], 4, name.sub) && name.sub >= 1 &&
        parseNumber(p[4], kMax, name.id)) {
      return true;
    }
  } else if (p.size() == 4 && p[0] == "ao" && p[2] == "mode") {
    name.kind = nEEPROMContent::kKindAO;
    // An AO name has no SUB part, but the map's lookup still takes one, so it is fixed here.
    name.sub = 1;
    if (parseNumber(p[1], kMax, name.index) && parseNumber(p[3], kMax, name.id)) return true;
  }
  // The name is echoed up to 32 characters, with dots for the rest, so that a long input cannot
  // fill the message.
  return refuse("no calibration field is named \"" + (text.size() > 32 ? text.substr(0, 32) + "..." : text) + "\"");
}

// VALUE as the bytes of a field of `size` bytes (little-endian numbers).
bool parseFieldValue(const tFieldName& name, const std::string& text, uint32_t size, std::vector<uint8_t>& bytes,
                     tHostError& error) {
  auto refuse = [&](const std::string& why) {
    error = hostError(kErrValueTooLarge, kSource, __LINE__, why);
    return false;
  };
  if (text.size() > kLongestValue) return refuse("the value is longer than 64 characters");
  bytes.clear();
  if (name.form == tFieldForm::kString) {
    // A shorter text is accepted and is not padded: bytes then has the text's length, and
    // writeName passes that length on instead of the field's size.
    if (text.size() > size) return refuse("the text is longer than the field's " + std::to_string(size) + " bytes");
    for (char c : text) {
      if (c < 0x20 || c > 0x7E) return refuse("the text holds a character that is not printable");
      bytes.push_back(static_cast<uint8_t>(c));
    }
    return true;
  }
  if (name.form == tFieldForm::kArray) {
    // Hex digits are taken in pairs in the order typed, with no byte swapping. A 4-byte array
    // takes exactly eight digits, and 0A1B2C3D becomes 0A 1B 2C 3D.
    if (text.size() != 2 * size) return refuse("the array takes exactly " + std::to_string(size) + " hex bytes");
    for (size_t i = 0; i < text.size(); i += 2) {
      uint32_t byte = 0;
      // The prefix makes the common number reader take the pair as hex; without it a pair such as
      // 10 would be read as decimal ten.
      if (!parseNumber("0x" + text.substr(i, 2), 0xFF, byte)) return refuse("the array value is not hex");
      bytes.push_back(static_cast<uint8_t>(byte));
    }
    return true;
  }
  uint32_t value = 0;
  // The largest number the field can hold. A 2-byte field gives (1 << 16) - 1 = 65535, so 65536 is
  // refused, while 0x1234 is accepted and stored as 34 12.
  const uint64_t limit = size >= 4 ? 0xFFFFFFFFull : (uint64_t{1} << (8 * size)) - 1;
  if (!parseNumber(text, limit, value)) return refuse("the value does not fit the field's " + std::to_string(size) + " bytes");
  for (uint32_t i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return true;
}

// Where the name lies, through the map.
void lookupName(iEEPROMContentMap& map, const tFieldName& name, uint32_t& address, uint32_t& size, tStatus2& status) {
  // The address is only shown in the report. The size matters more: it sets the length of the read
  // buffer and the bounds for the value of a set.
  switch (name.form) {
    case tFieldForm::kArray: map.lookupArray(name.id, address, size, status); break;
    case tFieldForm::kString: map.lookupString(name.id, address, size, status); break;
    case tFieldForm::kField:
      map.lookupField(name.id, name.kind, name.index, nullptr, name.sub, address, size, 0, status);
      break;
  }
}

// The size must be the one lookupName returned. One status runs through open, read and close, so
// an error in any of them counts as a failed read.
void readName(tEEPROM& facade, const tFieldName& name, std::vector<uint8_t>& bytes, uint32_t size, tStatus2& status) {
  bytes.assign(size, 0);
  facade.openForRead(status);
  switch (name.form) {
    case tFieldForm::kArray: facade.readArray(name.id, bytes.data(), size, status); break;
    case tFieldForm::kString: facade.readString(name.id, bytes.data(), size, status); break;
    case tFieldForm::kField:
      facade.readField(name.id, name.kind, name.index, nullptr, name.sub, bytes.data(), size, status);
      break;
  }
  facade.close(status);
}

// The cached write calls are followed by a commit, which is what takes the change to the device,
// and only then by the close. The status is shared by all four steps, so the caller's written flag
// covers the commit as well as the write.
void writeName(tEEPROM& facade, const tFieldName& name, const std::vector<uint8_t>& bytes, tStatus2& status) {
  facade.openForWrite(status);
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  switch (name.form) {
    case tFieldForm::kArray: facade.writeArrayCached(name.id, bytes.data(), size, status); break;
    case tFieldForm::kString: facade.writeStringCached(name.id, bytes.data(), size, status); break;
    case tFieldForm::kField:
      facade.writeFieldCached(name.id, name.kind, name.index, nullptr, name.sub, bytes.data(), size, status);
      break;
  }
  facade.commit(status);
  facade.close(status);
}

// One store, map and facade over the board's device, located as the
// calibration subsystem does. open: a read of the field (and, on the first
// pass of a set, the write).
struct tFieldPass {
  // A reference, as the device below is a plain pointer: runFieldAccess owns both and keeps them
  // alive over the two passes.
  const tStorageProfile& profile;
  tStoreKind kind;
  nSim::iSpiDevice* device;
};

// Each call builds the board, store, map and facade anew and destroys them on return, so the
// device is the one thing that passes from one call to the next. Apart from a missing store, visit
// is called whatever the status says by then; the visitors go on with that same status.
template <class tVisit>
void withFacade(const tFieldPass& pass, tStatus2& status, tVisit&& visit) {
  tSimulatedBoard board(pass.device);
  mergeStatus(status, board.status);
  if (pass.kind == tStoreKind::kBridgeEEPROM) {
    tModulePtr<tLintelQTM3EEPROM> store(new tLintelQTM3EEPROM(board.helper.get(), pass.profile, 0, status));
    if (!store) return;
    // The full location, as in verify and not as in dump. On a store that never had CRCs it may
    // write them, so even a get can report bytes written.
    store->locateContent(status);
    tOnyxEEPROMContentMap map(store.get(), store.get(), 0, pass.profile, status, 0);
    tEEPROM facade(&map, store.get());
    facade.initialize(status);
    visit(map, facade);
    return;
  }
  // As in runFlash, the strategies are declared before the store that points to one of them.
  tQuartzFlashCachingStrategy quartz;
  tFWUpdatableFlashCachingStrategy updatable;
  iFlashCachingStrategy* strategy =
      pass.kind == tStoreKind::kUpdatableFlash ? static_cast<iFlashCachingStrategy*>(&updatable) : &quartz;
  tModulePtr<tSST25SeriesFlashEEPROM> store(
      new tSST25SeriesFlashEEPROM(board.helper.get(), pass.profile, 0, strategy, status));
  if (!store) return;
  store->loadRegions(status);
  tQuartzEEPROMContentMap map(store.get(), 0, pass.profile, status);
  tEEPROM facade(&map, store.get());
  facade.initialize(status);
  visit(map, facade);
}

// The field's lookup and read, on a set the write and commit, and after
// a write the read by a fresh store: `with` runs a visit over a store, map
// and facade over the board's device, built anew each time.
template <class tWith>
void accessField(const tEepromOptions& options, const tFieldName& name, tEepromReport& report, tHostError& refusal,
                 bool& refused, tStatus2& status, tWith&& with) {
  std::vector<uint8_t> value;
  with([&](iEEPROMContentMap& map, tEEPROM& facade) {
    lookupName(map, name, report.field.address, report.field.size, status);
    if (failed(status)) return;
    readName(facade, name, report.field.before, report.field.size, status);
    // A get ends here with the field as read. For a set, that same read gives the report its old
    // value.
    if (failed(status) || !options.field.set) return;
    // The value can only be judged now that the field's size is known. A bad one sets refused and
    // leaves status alone, so it is reported as refused input and not as a failure of the store,
    // and nothing has been written to the field.
    if (!parseFieldValue(name, options.field.value, report.field.size, value, refusal)) {
      refused = true;
      return;
    }
    writeName(facade, name, value, status);
    report.field.written = !failed(status);
  });
  if (!refused && report.field.written) {
    // The first pass has ended and its store is gone, so what is read here comes from the device
    // and not from the cache that was written. That is the proof that the commit arrived.
    with([&](iEEPROMContentMap&, tEEPROM& facade) {
      readName(facade, name, report.field.after, report.field.size, status);
    });
  }
  report.status = status.getCode();
  report.statusSource = sourceOf(status);
}

void runFieldAccess(const tEepromOptions& options, const tStorageProfile& profile, const std::vector<uint8_t>& image,
                    const tFieldName& name, tEepromReport& report, tHostError& refusal, bool& refused) {
  // Both models are built, but only the one that fits the kind gets the image and is handed on.
  // They live here, outside the passes, so the bytes a set commits are still there for the second
  // pass.
  nSim::tSpiEepromModel eeprom;
  nSim::tSerialFlashModel::tOptions flashOptions;
  flashOptions.size = profile.storeSize;
  nSim::tSerialFlashModel flash(flashOptions);
  nSim::iSpiDevice* device = &eeprom;
  if (report.kind == tStoreKind::kBridgeEEPROM) {
    eeprom.load(image);
  } else {
    flash.load(image);
    device = &flash;
  }
  const tFieldPass pass{profile, report.kind, device};
  tStatus2 status;
  accessField(options, name, report, refusal, refused, status,
              [&](auto&& visit) { withFacade(pass, status, visit); });
  // Counts over both passes, including anything written while the store was being located.
  report.bytesWritten =
      report.kind == tStoreKind::kBridgeEEPROM ? eeprom.bytesWritten() : static_cast<uint32_t>(flash.programLog().size());
}

// --- USB boards --------------------------------------------------------------------

const char* mapNameOf(uint32_t eepromKind) {
  switch (eepromKind) {
    case nEEPROMKind::kBridgeEEPROM: return "Onyx layout, read from the cache";
    case nEEPROMKind::kStudentDevice: return "student device (calibration and multimeter areas)";
    case nEEPROMKind::kUSBJasper: return "USB Jasper layout";
    // Not reached for the boards shown through runRemote, because runEeprom refuses any other kind
    // on USB before it.
    default: return "none";
  }
}

// Little-endian, whatever the host's byte order: 78 56 34 12 gives 0x12345678. The caller has to
// guarantee four readable bytes.
uint32_t u32At(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The generation of an image on the device, when its W leaves room for it.
uint32_t deviceGeneration(const std::vector<uint8_t>& image) {
  if (image.size() < tBraidQTM3EEPROM::kHeaderBytes) return 0;
  const uint32_t w = u32At(image.data());
  // W must be a nonzero multiple of 4, so the 0xFFFFFFFF of an erased image drops out here. The
  // sum is made in 64 bits because a W close to 2^32 would wrap in 32 bits and pass the size test.
  if (w == 0 || w % 4 != 0 ||
      uint64_t{w} + tBraidQTM3EEPROM::kHeaderBytes + tBraidQTM3EEPROM::kTrailerBytes > image.size())
    return 0;
  return u32At(image.data() + w + 4);
}

// What the device's flash data store saw: its log, the read and write
// requests, the bytes written.
void noteRemoteTraffic(const nSim::tSimFlashDataStore& store, tEepromReport& report) {
  report.storeLog = store.log;
  report.bytesWritten = 0;
  for (const std::string& line : store.log) {
    if (line.starts_with("read ")) ++report.readRequests;
    if (line.starts_with("write ")) {
      ++report.writeRequests;
      // The store's own log: "write ADDRESS BYTES".
      uint32_t bytes = 0;
      // The byte count is what follows the last blank: "write 4096 64" adds 64. A line whose end
      // is not a number still counts as a request but adds no bytes.
      if (parseU32(line.substr(line.rfind(' ') + 1), bytes)) report.bytesWritten += bytes;
    }
  }
}

// The frame (W, generation, CRC) and the device-specific node at 4, from
// the store's cache.
void listRemoteStore(tBraidQTM3EEPROM& store, tEepromReport& report) {
  report.frameRead = true;
  tStatus2 frame;
  // If W is refused, the generation and both CRCs stay 0 and the status's code becomes
  // frameStatus, which the printer shows in their place.
  if (store.contentLength(report.w, frame)) {
    uint8_t trailer[6] = {};
    // Both ends of the range are included, so this is six bytes. With W = 100 it reads 104 to 109:
    // the generation in 104 to 107 and the CRC in 108 and 109, low byte first.
    store.cache().read(report.w + 4, report.w + 9, trailer, tStatusRef::of(frame));
    report.generation = u32At(trailer);
    report.storedImageCrc = static_cast<uint16_t>(trailer[4] | trailer[5] << 8);
    // Covers the first W + 8 bytes, that is W itself, the content and the generation, and stops
    // just before the stored CRC.
    report.computedImageCrc = tCRC::of(store.cache(), 0, report.w + 8, frame);
  }
  report.frameStatus = frame.getCode();
  tStatus2 node;
  // The node belongs to the store, so it is used only while the store is alive. The frame's result
  // has no say here: the node is looked for even when W was refused.
  const tQTM3EEPROMDeviceSpecificNode* found = store.getDeviceSpecificNode(node);
  report.walkStatus = node.getCode();
  if (found == nullptr || failed(node)) return;
  report.nodeValid = true;
  report.nodeAddress = found->address();
  report.nodeSize = found->nodeSize();
  report.cellWidth = found->cellWidth();
  for (uint32_t k = 0; k < found->cellCount(); ++k) {
    uint32_t id = 0;
    uint32_t value = 0;
    if (found->readCell(k, id, value, node)) report.cells.emplace_back(id, value);
  }
  if (!store.profile().hasCalibration) return;
  for (uint32_t r : {1u, 0u, 2u})
    report.bridgeRegions.push_back({r, store.regionStart(r), store.regionLength(r), store.regionIsBad(r), 0, 0});
}

// dump: the store alone, located (its whole image fetched, the node at 4
// read); verify: the calibration subsystem's bring-up over it. Neither
// writes.
void runRemote(const tEepromOptions& options, const tProductCapsRecord& product, const tStorageProfile& profile,
               const std::vector<uint8_t>& image, tEepromReport& report) {
  tSimulatedUsbBoard board(image);
  tStatus2 status;
  mergeStatus(status, board.status);
  // One of these two holders owns the store and the plain pointer below only refers to it. Both
  // are declared after the board, so they are destroyed before the dispatcher and the pool they
  // work with.
  tModulePtr<tBraidQTM3EEPROM> own;
  std::unique_ptr<tRemoteBringUp> bringUp;
  tBraidQTM3EEPROM* store = nullptr;
  if (options.verify) {
    bringUp = std::make_unique<tRemoteBringUp>(board, product, status);
    // Without a subsystem, store stays null and no frame is listed; the report then has just the
    // status and the traffic.
    if (bringUp->subsystem) {
      store = bringUp->subsystem->remoteStore();
      report.contentMap = bringUp->subsystem->contentMap() != nullptr ? mapNameOf(product.eeprom->kind) : "none";
    }
  } else {
    own.reset(new tBraidQTM3EEPROM(board.dispatcher(), board.pool, profile, 0, board.maxRequestPayload,
                                   board.maxReplyPayload, status));
    store = own.get();
    // The dump's load: a store on its own, with no map or facade over it, which is why a dump
    // prints no content map line.
    if (store != nullptr) store->locateContent(status);
  }
  report.status = status.getCode();
  report.statusSource = sourceOf(status);
  if (store != nullptr) listRemoteStore(*store, report);
  report.readChunk = board.maxReplyPayload;
  noteRemoteTraffic(board.store, report);
}

void runRemoteFieldAccess(const tEepromOptions& options, const tProductCapsRecord& product,
                          const std::vector<uint8_t>& image, const tFieldName& name, tEepromReport& report,
                          tHostError& refusal, bool& refused) {
  tSimulatedUsbBoard board(image);
  tStatus2 status;
  mergeStatus(status, board.status);
  // Read from the device's image directly and not through a store, so the number is what is really
  // there before the first pass. The same reading after the passes shows whether a commit moved it
  // on.
  report.generation = deviceGeneration(board.store.image());
  accessField(options, name, report, refusal, refused, status, [&](auto&& visit) {
    tRemoteBringUp bringUp(board, product, status);
    // A bring-up that produced no facade skips the visit. written then stays false, so there is no
    // second pass, and the reason is in the status.
    if (!bringUp.subsystem || bringUp.subsystem->facade() == nullptr) return;
    visit(*bringUp.subsystem->contentMap(), *bringUp.subsystem->facade());
  });
  report.generationAfter = deviceGeneration(board.store.image());
  report.readChunk = board.maxReplyPayload;
  noteRemoteTraffic(board.store, report);
}

// When refused comes back true, only refusal counts and the report may be half filled. A board
// without a suitable store gives a failed outcome, while a bad file, field name or value gives a
// refused one.
tEepromReport runEeprom(const tEepromOptions& options, const tBoard& board, tOutcome& refusal, bool& refused) {
  tEepromReport report;
  refused = false;
  report.board = board.name;
  // Falls back to a question mark because the name goes into messages below, including the one for
  // a board with no product record.
  report.model = board.product != nullptr && board.product->modelName != nullptr ? board.product->modelName : "?";
  report.verified = options.verify;
  const tProductCapsRecord* product = board.product;
  if (product == nullptr || product->eeprom == nullptr) {
    refused = true;
    refusal = tOutcome::failed(hostError(kErrUnsupported, kSource, __LINE__,
                                         "board " + board.name + " (" + report.model + ") has no EEPROM"));
    return report;
  }
  const uint32_t kind = product->eeprom->kind;
  // The bus is asked before the kind, because the kind alone does not decide: a USB board with
  // kBridgeEEPROM is accepted here and still has a remote store.
  if (product->busKind() == kBusKindUSB) {
    if (kind != nEEPROMKind::kBridgeEEPROM && kind != nEEPROMKind::kStudentDevice && kind != nEEPROMKind::kUSBJasper) {
      refused = true;
      refusal = tOutcome::failed(hostError(kErrUnsupported, kSource, __LINE__,
                                           "EEPROM kind " + std::to_string(kind) + " is not a USB board's store"));
      return report;
    }
    report.kind = tStoreKind::kRemote;
  } else if (kind == 3) {
    report.kind = tStoreKind::kBridgeEEPROM;
  } else if (kind == 4 || kind == 10) {
    // The two families named here get the firmware-updatable caching, and with it the extra
    // copying step of verify. Other boards with these kinds get Quartz caching.
    report.kind = product->familyIs("grnt") || product->familyIs("bryl") ? tStoreKind::kUpdatableFlash
                                                                         : tStoreKind::kQuartzFlash;
  } else {
    refused = true;
    refusal = tOutcome::failed(hostError(kErrUnsupported, kSource, __LINE__,
                                         "EEPROM kind " + std::to_string(kind) + " is not a bridge-board store"));
    return report;
  }
  // The sample layout is used for an image from FILE as well. It is not worked out from the file,
  // which is why the reports print the layout they assumed.
  const tStorageProfile profile = storageProfileOf(*product, &kSampleLayout);
  report.storeSize = report.kind == tStoreKind::kBridgeEEPROM ? tLintelQTM3EEPROM::kSize : profile.storeSize;
  // Tested before an image of that size is made or read.
  if (report.storeSize == 0) {
    refused = true;
    refusal = tOutcome::failed(hostError(kErrUnsupported, kSource, __LINE__,
                                         "board " + board.name + " (" + report.model + ") has a store of no bytes"));
    return report;
  }

  std::vector<uint8_t> image;
  if (!options.imagePath.empty()) {
    tHostError error;
    if (!readImage(options, report.storeSize, image, error)) {
      refused = true;
      refusal = tOutcome::refused(error);
      return report;
    }
    report.image = options.imagePath;
  } else if (report.kind == tStoreKind::kBridgeEEPROM) {
    image = nSim::nSampleImages::bridgeEeprom().bytes();
    report.image = "built-in sample";
  } else if (report.kind == tStoreKind::kRemote) {
    image = remoteSampleImage(report.storeSize, kind == nEEPROMKind::kStudentDevice);
    report.image = "built-in sample";
  } else {
    nSim::nSampleImages::tFlashLayout layout;
    layout.flashSize = report.storeSize;
    image = nSim::nSampleImages::serialFlash(layout).bytes();
    report.image = "built-in sample";
  }
  // The bridge EEPROM's size comes from its class and not from the product's profile, so the copy
  // takes over the size that the image was made with.
  tStorageProfile storeProfile = profile;
  storeProfile.storeSize = report.storeSize;
  if (options.access) {
    tFieldName name;
    tHostError error;
    // The one flag and the one error serve both stages: a bad name is caught here before a store
    // exists, and a bad value comes back from the access call through the same two variables.
    bool badInput = !parseFieldName(options.field.name, name, error);
    if (!badInput && report.kind == tStoreKind::kRemote) {
      runRemoteFieldAccess(options, *product, image, name, report, error, badInput);
    } else if (!badInput) {
      runFieldAccess(options, storeProfile, image, name, report, error, badInput);
    }
    if (badInput) {
      refused = true;
      refusal = tOutcome::refused(error);
    }
  } else if (report.kind == tStoreKind::kRemote) {
    runRemote(options, *product, storeProfile, image, report);
  } else if (report.kind == tStoreKind::kBridgeEEPROM) {
    runBridge(options, storeProfile, image, report);
  } else {
    runFlash(options, storeProfile, image, report);
  }
  return report;
}

// Bits 0 and 1 select the kind and the other bits are the offset. 0x0000 gives "end", 0x0040 gives
// "to 64", 0x0042 gives "relative +64", and kinds 1 and 3 are invalid. The text is in the caller's
// buffer, which is returned so that the call can stand among the print arguments.
const char* linkText(uint16_t link, char* buffer, size_t size) {
  switch (link & 3) {
    case 0:
      if ((link & 0xFFFC) == 0) {
        std::snprintf(buffer, size, "end");
      } else {
        std::snprintf(buffer, size, "to %u", link & 0xFFFCu);
      }
      break;
    case 2: std::snprintf(buffer, size, "relative +%u", link & 0xFFFCu); break;
    default: std::snprintf(buffer, size, "kind %u (invalid)", link & 3u); break;
  }
  return buffer;
}

// Text stops at the first zero byte, which drops the padding of a short string, and shows a
// question mark for what cannot be printed. Hex shows every byte, so 00 0A becomes 000A.
std::string bytesText(const std::vector<uint8_t>& bytes, bool text) {
  std::string out;
  char hex[4];
  for (uint8_t b : bytes) {
    if (text) {
      if (b == 0) break;
      out += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '?';
    } else {
      std::snprintf(hex, sizeof hex, "%02X", b);
      out += hex;
    }
  }
  return text ? "\"" + out + "\"" : out;
}

void printFieldReport(const tEepromReport& r, const tEepromOptions& options, FILE* out) {
  // The report does not keep the parsed name, so the form is told from the same prefix that
  // parseFieldName accepts for strings.
  const bool text = options.field.name.starts_with("string.");
  std::fprintf(out, "eeprom %s %s: board %s (%s), at 0x%08X, %u bytes\n", options.field.set ? "set" : "get",
               options.field.name.c_str(), r.board.c_str(), r.model.c_str(), r.field.address, r.field.size);
  if (!r.field.before.empty()) std::fprintf(out, "  stored        %s\n", bytesText(r.field.before, text).c_str());
  if (r.field.written) {
    std::fprintf(out, "  after reload  %s\n", bytesText(r.field.after, text).c_str());
  }
  if (r.kind == tStoreKind::kRemote && r.field.written) {
    std::fprintf(out, "  generation    %u -> %u on the device, %u write requests\n", r.generation, r.generationAfter,
                 r.writeRequests);
  }
  std::fprintf(out, "%s: status %d, %u bytes written\n", options.field.set ? "set" : "get", r.status, r.bytesWritten);
}

// A USB board's store: the frame, the node at 4, the regions, and what
// the device's flash data store saw.
void printRemoteReport(const tEepromReport& r, bool trace, FILE* out) {
  std::fprintf(out, "eeprom %s: board %s (%s), remote store of %u bytes in the device's flash data store, %s image\n",
               r.verified ? "verify" : "dump", r.board.c_str(), r.model.c_str(), r.storeSize, r.image.c_str());
  std::fprintf(out, "  calibration layout: %u AI blocks, %u bytes after them, table of %u bytes\n",
               kSampleLayout.aiCalibrationBlocks, kSampleLayout.bytesAfterAIBlocks, kSampleLayout.tableLength);
  std::fprintf(out, "  fetched      %u read requests of at most %u bytes\n", r.readRequests, r.readChunk);
  // False when the bring-up gave no store; the header, the traffic and the final status are still
  // printed then.
  if (r.frameRead) {
    if (r.frameStatus != 0) {
      std::fprintf(out, "  frame        W = 0x%08X refused: status %d\n", r.w, r.frameStatus);
    } else {
      std::fprintf(out, "  frame        W = %u, generation %u, CRC stored 0x%04X computed 0x%04X: %s\n", r.w,
                   r.generation, r.storedImageCrc, r.computedImageCrc,
                   r.storedImageCrc == r.computedImageCrc ? "ok" : "mismatch");
    }
    if (r.nodeValid) {
      std::fprintf(out, "  device node  at %u: %u bytes, %u-byte cells, CRC matches, %zu cells\n", r.nodeAddress,
                   r.nodeSize, r.cellWidth, r.cells.size());
      for (const auto& [id, value] : r.cells) std::fprintf(out, "    field %-5u = 0x%X\n", id, value);
    } else {
      // A missing node can go with a walk status of 0, and the load's status is then the better
      // explanation.
      std::fprintf(out, "  device node  none at 4: status %d\n", r.walkStatus != 0 ? r.walkStatus : r.status);
    }
  }
  if (!r.bridgeRegions.empty()) std::fprintf(out, "  regions      no CRCs of their own: the image's covers them\n");
  for (const tBridgeRegion& g : r.bridgeRegions) {
    if (g.bad) {
      std::fprintf(out, "    region %u  data at %u, %u bytes: past the store (bad)\n", g.index, g.start, g.length);
    } else {
      std::fprintf(out, "    region %u  data at %u, %u bytes%s\n", g.index, g.start, g.length,
                   g.length == 0xFFFF ? " (erased)" : "");
    }
  }
  if (!r.contentMap.empty()) std::fprintf(out, "  content map  %s\n", r.contentMap.c_str());
  if (trace) {
    std::fprintf(out, "  flash data store  %zu requests\n", r.storeLog.size());
    for (const std::string& line : r.storeLog) std::fprintf(out, "    %s\n", line.c_str());
  }
  std::fprintf(out, "%s: status %d, %u bytes written\n", r.verified ? "bring-up" : "load", r.status, r.bytesWritten);
}

// verify on a USB board also holds the image to its own frame: the bring-up
// reads the content without looking at the image's CRC.
bool remoteFrameIsBad(const tEepromReport& r) {
  return r.kind == tStoreKind::kRemote && r.frameRead &&
         (r.frameStatus != 0 || r.storedImageCrc != r.computedImageCrc);
}

void printEepromReport(const tEepromReport& r, FILE* out) {
  const char* store = r.kind == tStoreKind::kBridgeEEPROM ? "bridge EEPROM" : "serial flash";
  const char* caching = r.kind == tStoreKind::kBridgeEEPROM  ? ""
                        : r.kind == tStoreKind::kQuartzFlash ? " (Quartz caching)"
                                                             : " (firmware-updatable caching)";
  std::fprintf(out, "eeprom %s: board %s (%s), %s of %u bytes%s on configuration port 0, %s image\n",
               r.verified ? "verify" : "dump", r.board.c_str(), r.model.c_str(), store, r.storeSize, caching,
               r.image.c_str());
  std::fprintf(out, "  calibration layout: %u AI blocks, %u bytes after them, table of %u bytes\n",
               kSampleLayout.aiCalibrationBlocks, kSampleLayout.bytesAfterAIBlocks, kSampleLayout.tableLength);
  if (r.directoryRead) {
    // Bit 0 of the bank word selects the slot of the root pointer: an even word means offset 16,
    // an odd one 20.
    std::fprintf(out, "  directory    bank word at %u = 0x%08X, root pointer %u (from %u)\n", r.bankWordAddress,
                 r.bankWord, r.root, 16 + 4 * (r.bankWord & 1));
    for (const tNodeEntry& n : r.nodes) {
      char link[48];
      std::fprintf(out, "    node %-6u link 0x%04X (%s), type %u%s\n", n.address, n.link,
                   linkText(n.link, link, sizeof link), n.type, n.type == 1 ? ", device-specific" : "");
    }
    if (r.nodeValid) {
      std::fprintf(out, "  device node  at %u: %u bytes, %u-byte cells, CRC matches, %zu cells\n", r.nodeAddress,
                   r.nodeSize, r.cellWidth, r.cells.size());
      for (const auto& [id, value] : r.cells) std::fprintf(out, "    field %-5u = 0x%X\n", id, value);
    } else {
      std::fprintf(out, "  device node  not found: status %d\n", r.walkStatus);
    }
  }
  if (!r.bridgeRegions.empty()) {
    std::fprintf(out, "  regions      protected from %u; reads %s\n", r.protectedStart,
                 r.regionsChecked ? "check their CRCs" : "do not check their CRCs");
    for (const tBridgeRegion& g : r.bridgeRegions) {
      if (g.bad) {
        std::fprintf(out, "    region %u  data at %u, %u bytes: its CRC would lie past the store (bad)\n", g.index,
                     g.start, g.length);
        continue;
      }
      // The order of the tests counts. An erased length makes the CRCs meaningless, so it comes
      // first, and a stored 0xFFFF is called blank before it is compared, even if the computed CRC
      // happens to be 0xFFFF too.
      const char* state = g.length == 0xFFFF ? "erased" : g.stored == 0xFFFF ? "blank" : g.stored == g.computed ? "ok" : "mismatch";
      std::fprintf(out, "    region %u  data at %u, %u bytes, CRC stored 0x%04X computed 0x%04X: %s\n", g.index,
                   g.start, g.length, g.stored, g.computed, state);
    }
  }
  if (!r.flashRegions.empty() || r.cacheSize != 0) {
    std::fprintf(out, "  layout       field 80 = 0x%X, field 81 = 0x%X, field 84 = 0x%X\n", r.field80, r.field81,
                 r.field84);
    std::fprintf(out, "  regions      cache of %u bytes\n", r.cacheSize);
    for (const tFlashRegion& f : r.flashRegions) {
      std::fprintf(out, "    kind %u  cache %5u, %5u bytes, copy A 0x%06X %s gen %u", f.kind, f.cacheOffset, f.length,
                   f.a.address, f.a.valid ? "valid" : "bad  ", f.a.generation);
      if (f.twoCopies) {
        std::fprintf(out, ", copy B 0x%06X %s gen %u", f.b.address, f.b.valid ? "valid" : "bad  ", f.b.generation);
      }
      // The value for none is tested before the addresses; whatever is neither that nor copy A's
      // address is taken as copy B.
      const char* chosen = f.loaded == 0xFFFFFFFF ? "none"
                           : f.loaded == f.a.address ? "A"
                                                     : "B";
      std::fprintf(out, " -> %s%s\n", chosen, f.loadedFromBadCopy ? " (bad, loaded as it is)" : "");
    }
  }
  if (!r.transactions.empty()) {
    std::fprintf(out, "  SPI          %zu transactions\n", r.transactions.size());
    for (const nSim::tSpiTransaction& t : r.transactions) {
      std::fprintf(out, "    %s 0x%02X  %2u address bits 0x%06X  %s 0x%02X\n", t.write ? "W" : "R", t.command,
                   t.addressBits, t.address, t.write ? "data" : "reply", t.write ? t.data : t.reply);
    }
  }
  std::fprintf(out, "%s: status %d, %u bytes written\n", r.verified ? "bring-up" : "load", r.status, r.bytesWritten);
}

// The options object is filled by the command line parser and completed in run, which turns it
// into a report through runEeprom, prints that report and then derives the outcome from it.
class tEepromCommand final : public tCommand {
 public:
  const char* name() const override { return "eeprom"; }
  const char* description() const override {
    return "the board's calibration store on a simulated board (bridge EEPROM, serial flash, or a USB board's "
           "remote store): dump lists the node directory, the regions and the chosen flash copies (a USB board's "
           "frame and node); verify runs the board's load and fails on any warning; get and set read and write "
           "a named calibration field through the module's EEPROM facade and show it again after a reload";
  }
  void addOptions(CLI::App& command) override {
    command.add_option("ACTION", _action, "dump, verify, get FIELD or set FIELD VALUE")
        ->required()
        ->check(CLI::IsMember({"dump", "verify", "get", "set"}));
    // FIELD and VALUE are optional for the parser, since how many are needed depends on the
    // action; run does the counting.
    command.add_option("FIELD", _options.field.name,
                       "get/set: array.ID, string.ID, ai.INDEX.mode.SUB.ID, ao.INDEX.mode.ID or field10.INDEX");
    command.add_option("VALUE", _options.field.value, "set: the value (number, text or hex bytes)");
    command.add_option("--image", _options.imagePath,
                       "the image to put in the store instead of the built-in sample (at most the store's size)");
  }
  tOutcome run(tContext& context) override {
    _options.verify = _action == "verify";
    _options.access = _action == "get" || _action == "set";
    _options.field.set = _action == "set";
    // An operand the action does not take is refused, never ignored.
    const size_t operands = (_options.field.name.empty() ? 0 : 1) + (_options.field.value.empty() ? 0 : 1);
    const size_t takes = _action == "set" ? 2 : _action == "get" ? 1 : 0;
    // The message quotes the first operand that is too many: VALUE for a get with two operands,
    // FIELD for a dump or verify with any.
    if (operands > takes) {
      return tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                         _action + " takes " +
                                             (takes == 0 ? std::string("no operand") : takes == 1 ? "FIELD only" : "FIELD and VALUE only") +
                                             ": " + quoteText(operands == 2 && takes == 1 ? _options.field.value : _options.field.name) +
                                             " is one too many"));
    }
    if (_options.access && (_options.field.name.empty() || (_options.field.set && _options.field.value.empty()))) {
      return tOutcome::refused(hostError(kErrNotAllowed, kSource, __LINE__,
                                         _options.field.set ? "set takes FIELD and VALUE" : "get takes FIELD"));
    }
    _options.trace = context.trace;
    context.tracePrinted = context.trace;
    tOutcome refusal = tOutcome::done();
    bool refused = false;
    const tEepromReport report = runEeprom(_options, *context.board, refusal, refused);
    if (refused) return refusal;
    if (_options.access) {
      printFieldReport(report, _options, stdout);
      // Only a negative status is a failure for get and set. A warning, which is positive, appears
      // in the printed status line and the command still succeeds.
      if (report.status >= 0) return tOutcome::done();
      tHostError error;
      error.code = report.status;
      error.source = report.statusSource;
      error.what = "the field " + _options.field.name + " of board " + context.board->name + " could not be " +
                   (_options.field.set ? "written" : "read");
      return tOutcome::failed(std::move(error));
    }
    if (report.kind == tStoreKind::kRemote) {
      printRemoteReport(report, _options.trace, stdout);
    } else {
      printEepromReport(report, stdout);
    }
    // Negative codes are errors and positive ones warnings. A dump fails on errors only, so it can
    // still list a store that has something wrong with it, while verify accepts nothing but 0.
    const bool bad = report.status < 0 || (_options.verify && report.status != 0);
    // Looked at only after a bring-up without complaint, so an error from the load itself is
    // reported in preference to a bad frame.
    if (!bad && _options.verify && remoteFrameIsBad(report)) {
      // The digits argument sets the width, filled with zeros: 0x1F with 4 digits prints as
      // 0x001F. Twelve characters are enough for the prefix, eight digits and the terminator.
      const auto hex = [](uint32_t value, int digits) {
        char text[12];
        std::snprintf(text, sizeof text, "0x%0*X", digits, value);
        return std::string(text);
      };
      // A refused W has to be told first, because the CRCs were never read in that case and both
      // are 0.
      if (report.frameStatus != 0) {
        return tOutcome::failed(hostError(report.frameStatus, kSource, __LINE__,
                                          "the image of board " + context.board->name +
                                              " has no usable frame: W = " + hex(report.w, 8)));
      }
      return tOutcome::failed(hostError(kErrStorageInvalid, kSource, __LINE__,
                                        "the image of board " + context.board->name + " does not match its CRC: stored " +
                                            hex(report.storedImageCrc, 4) + ", computed " +
                                            hex(report.computedImageCrc, 4)));
    }
    if (!bad) return tOutcome::done();
    tHostError error;
    error.code = report.status;
    // A status without a source would leave the user with no place to look, so the host's own is
    // given instead.
    error.source = report.statusSource.empty() ? sourceText(kHostComponent, kSource, __LINE__) : report.statusSource;
    error.what = "the store of board " + context.board->name + (report.status < 0 ? " did not load" : " is not clean");
    return tOutcome::failed(std::move(error));
  }

 private:
  std::string _action;
  tEepromOptions _options;
};

// Must stay above the registration: objects in one source file are constructed in the order they
// are written, and the registration takes a reference to this one.
tEepromCommand gEepromCommand;
tCommandRegistration gRegistration(gEepromCommand);

}  // namespace
}  // namespace nVqtess
