// Builds board images from data, so that every EEPROM and flash case of the
// tests (and the host program's sample board) is made from what it means:
// the directory (header, bank word, nodes, the device-specific node with
// its cells and CRC), the bridge EEPROM's CRC-protected regions, and flash
// copies with their generations and CRCs. Values are stored little-endian.
//
// The CRC here is a second, bitwise transcription of the boards' CRC-16
// (polynomial 0x8005, MSB first, preset 0xFFFF, a zero byte after every
// data byte), not the module's table, so an image cannot agree with the
// module for the wrong reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace nSim {

class tEepromImageBuilder {
 public:
  using tCells = std::vector<std::pair<uint32_t, uint32_t>>;

  explicit tEepromImageBuilder(uint32_t size, uint8_t fill = 0xFF) : _bytes(size, fill) {}

  static uint16_t crc16(const uint8_t* data, size_t size);
  static uint16_t crc16(const std::vector<uint8_t>& data) { return crc16(data.data(), data.size()); }

  std::vector<uint8_t>& bytes() { return _bytes; }
  const std::vector<uint8_t>& bytes() const { return _bytes; }
  uint32_t size() const { return static_cast<uint32_t>(_bytes.size()); }

  // Writes past the image are dropped, so a test can describe an image
  // that points outside itself.
  tEepromImageBuilder& put8(uint64_t address, uint8_t value);
  tEepromImageBuilder& put16(uint64_t address, uint16_t value);
  tEepromImageBuilder& put32(uint64_t address, uint32_t value);
  tEepromImageBuilder& putBytes(uint64_t address, const std::vector<uint8_t>& data);
  uint16_t get16(uint64_t address) const;
  uint32_t get32(uint64_t address) const;

  // The header: bank-word pointer at 12, the bank word there, the root
  // pointers at 16 and 20.
  tEepromImageBuilder& header(uint32_t bankWordAddress, uint32_t bankWord, uint32_t root0, uint32_t root1);
  // A node header: link (kind in bits 0-1) and type.
  tEepromImageBuilder& node(uint32_t address, uint16_t link, uint16_t type);
  static uint16_t absoluteLink(uint32_t target) { return static_cast<uint16_t>(target & 0xFFFC); }
  static uint16_t relativeLink(uint32_t step) { return static_cast<uint16_t>((step & 0xFFFC) | 2); }
  // A device-specific node of format 3 (2-byte cells) or 4 (4-byte cells)
  // with a right CRC; returns the address after its CRC.
  uint32_t deviceNode(uint32_t address, uint16_t link, uint32_t format, const tCells& cells);
  // The node's size word S (bytes from address + 4 to the end of its cells).
  static uint32_t deviceNodeSize(uint32_t format, size_t cellCount) {
    return 8 + static_cast<uint32_t>(cellCount) * (format == 4 ? 8 : 4);
  }

  // A bridge-EEPROM region at its node field's address: u16 length, data,
  // u16 CRC of the data (or the bytes given as the stored CRC).
  tEepromImageBuilder& region(uint32_t fieldAddress, const std::vector<uint8_t>& data);
  tEepromImageBuilder& regionWithCrc(uint32_t fieldAddress, const std::vector<uint8_t>& data, uint16_t storedCrc);

  // A flash copy: u16 length word, data, u32 generation, u16 CRC over data
  // and generation (broken when validCrc is false).
  tEepromImageBuilder& copy(uint32_t address, const std::vector<uint8_t>& data, uint32_t generation,
                            bool validCrc = true);
  // What a copy's CRC covers.
  static std::vector<uint8_t> copyPayload(const std::vector<uint8_t>& data, uint32_t generation);

  // The remote store's frame around content that is already in place: W at
  // 0, the generation at W + 4, the CRC-16 of [0, W + 8) at W + 8 (broken
  // when validCrc is false). Content starts at 4.
  tEepromImageBuilder& remoteFrame(uint32_t w, uint32_t generation, bool validCrc = true);

  // Data of a given length, byte i = seed + i.
  static std::vector<uint8_t> pattern(size_t length, uint8_t seed);

 private:
  std::vector<uint8_t> _bytes;
};

// The sample boards of the host program and the seeds of the fuzz target.
namespace nSampleImages {

// A bridge EEPROM: header with the bank word at 24 (bit 0 set, so the root
// pointer at 20 is used), a node of type 2 at 32 linked relatively to the
// device-specific node at 48 (format 3); regions 1, 0 and 2 at 0x100,
// 0x200 and 0x300 with right CRCs. Field 10's first `initialCodeEntries`
// entries (fields 48 on, one per AO channel, 1 to 4) lie at 0x480 on.
inline constexpr uint32_t kBridgeRegion1Field = 0x100;
inline constexpr uint32_t kBridgeRegion0Field = 0x200;
inline constexpr uint32_t kBridgeRegion2Field = 0x300;
inline constexpr uint32_t kBridgeRegion1Length = 0x80;
inline constexpr uint32_t kBridgeRegion0Length = 0xC0;
inline constexpr uint32_t kBridgeRegion2Length = 30;
tEepromImageBuilder bridgeEeprom(uint32_t initialCodeEntries = 1);

// A serial flash laid out for calibration areas of `areaLength` bytes and a
// table of `tableLength`. The copies of region kind k (0, 1, 2) lie at
// copyBase + 2k x stride (copy A) and one stride on (copy B), each in a
// sector of its own, both valid, with generations generationA and
// generationB; the table's single copy at copyBase + 6 x stride; the
// redundant area's two copies (the default record, generation 1) at
// redundantA and redundantB, which the node names in fields 82 and 83
// unless they are the defaults 0xE000 and 0xF000. Fields 80, 81 and 84
// hold 0x8080, 0x8181 and 0x8484.
struct tFlashLayout {
  uint32_t flashSize = 1024 * 1024;
  uint32_t areaLength = 1106;
  uint32_t tableLength = 46;
  uint32_t generationA = 5;
  uint32_t generationB = 7;
  uint32_t copyBase = 0x10000;
  uint32_t stride = 0x1000;
  uint32_t redundantA = 0xE000;
  uint32_t redundantB = 0xF000;
  uint32_t cellFormat = 4;
};
uint32_t flashCopyA(const tFlashLayout& layout, uint32_t kind);
uint32_t flashCopyB(const tFlashLayout& layout, uint32_t kind);
uint32_t flashTableCopy(const tFlashLayout& layout);
// The data bytes of a region kind in the sample (copy A and B differ).
std::vector<uint8_t> flashRegionData(const tFlashLayout& layout, uint32_t kind, bool copyB);
tEepromImageBuilder serialFlash(const tFlashLayout& layout = tFlashLayout{});

// The image of a USB board's flash data store: the device-specific node at
// 4 (format 3), the three regions at the node's fields 64, 66 and 68 as on
// the bridge EEPROM, field 10's entries (48 to 51) and the indexed bases
// (16, 17); with `student`, the multimeter areas' fields 51983 and 51981,
// each area's u16 size at field + 18, and the calibration areas' sizes at
// the first data bytes of regions 0 and 1 (field + 2). The remote frame
// around it with the given W and generation.
struct tRemoteLayout {
  uint32_t storeSize = 2048;
  uint32_t w = 1536;
  uint32_t generation = 7;
  bool student = false;
  uint16_t multimeterAreaSize = 232;
  uint16_t calibrationAreaSize = 0x70;
};
inline constexpr uint32_t kRemoteRegion1Field = 0x100;
inline constexpr uint32_t kRemoteRegion0Field = 0x200;
inline constexpr uint32_t kRemoteRegion2Field = 0x300;
inline constexpr uint32_t kRemoteRegionLength = 0x80;
inline constexpr uint32_t kRemoteStringsLength = 30;
inline constexpr uint32_t kRemoteMultimeter14693Field = 0x400;
inline constexpr uint32_t kRemoteMultimeter14694Field = 0x500;
inline constexpr uint32_t kRemoteField10 = 0x380;
tEepromImageBuilder remoteImage(const tRemoteLayout& layout = tRemoteLayout{});

}  // namespace nSampleImages

}  // namespace nSim
