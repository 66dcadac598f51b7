/*
 * Builds memory images for tests by poking little-endian fields into a byte buffer of fixed size.
 * The put functions are the base; nodes, regions and copies are laid out on top of them, each with
 * a CRC taken after its content is known. The nSampleImages functions combine these into whole
 * images: a device node lists cells of id and address, and the blocks are then written at those
 * addresses. Later writes overwrite earlier ones, so the order of calls matters wherever fields
 * overlap or a CRC covers them.
 */
#include "eepromImageBuilder.h"

namespace nSim {

// Works bit by bit from the top, with polynomial 0x8005 and start value 0xFFFF. Each data byte is
// followed by a zero byte, so the result differs from a CRC over the data alone. The single byte
// 0xFF gives 0xFF00 after its own eight shifts and 0x0202 after the zero byte; empty data gives
// 0xFFFF.
uint16_t tEepromImageBuilder::crc16(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFF;
  auto shiftIn = [&crc](uint8_t byte) {
    crc ^= uint32_t{byte} << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x8005) & 0xFFFF : (crc << 1) & 0xFFFF;
  };
  for (size_t i = 0; i < size; ++i) {
    shiftIn(data[i]);
    shiftIn(0);
  }
  return static_cast<uint16_t>(crc);
}

tEepromImageBuilder& tEepromImageBuilder::put8(uint64_t address, uint8_t value) {
  // Writes past the end are dropped without a sign and the image does not grow. The wider puts end
  // up here, so a field across the end is stored in part.
  if (address < _bytes.size()) _bytes[address] = value;
  return *this;
}

tEepromImageBuilder& tEepromImageBuilder::put16(uint64_t address, uint16_t value) {
  // Low byte first: 0x1234 at address 10 stores 0x34 at 10 and 0x12 at 11.
  put8(address, static_cast<uint8_t>(value));
  return put8(address + 1, static_cast<uint8_t>(value >> 8));
}

tEepromImageBuilder& tEepromImageBuilder::put32(uint64_t address, uint32_t value) {
  put16(address, static_cast<uint16_t>(value));
  return put16(address + 2, static_cast<uint16_t>(value >> 16));
}

tEepromImageBuilder& tEepromImageBuilder::putBytes(uint64_t address, const std::vector<uint8_t>& data) {
  for (size_t i = 0; i < data.size(); ++i) put8(address + i, data[i]);
  return *this;
}

uint16_t tEepromImageBuilder::get16(uint64_t address) const {
  // Bytes beyond the image read as 0, so a field across the end keeps its low part.
  auto at = [this](uint64_t a) -> uint32_t { return a < _bytes.size() ? _bytes[a] : 0; };
  return static_cast<uint16_t>(at(address) | (at(address + 1) << 8));
}

uint32_t tEepromImageBuilder::get32(uint64_t address) const {
  return get16(address) | (uint32_t{get16(address + 2)} << 16);
}

tEepromImageBuilder& tEepromImageBuilder::header(uint32_t bankWordAddress, uint32_t bankWord, uint32_t root0,
                                                 uint32_t root1) {
  put32(12, bankWordAddress);
  put32(16, root0);
  put32(20, root1);
  // Written last, so the bank word wins if its address falls on one of the header fields.
  return put32(bankWordAddress, bankWord);
}

tEepromImageBuilder& tEepromImageBuilder::node(uint32_t address, uint16_t link, uint16_t type) {
  put16(address, link);
  return put16(uint64_t{address} + 2, type);
}

uint32_t tEepromImageBuilder::deviceNode(uint32_t address, uint16_t link, uint32_t format, const tCells& cells) {
  // Format 4 has cells of two 32-bit fields, 8 bytes each; other formats use two 16-bit fields, 4
  // bytes each, and drop the upper half of a larger id or value.
  const uint32_t width = format == 4 ? 4 : 2;
  const uint32_t size = deviceNodeSize(format, cells.size());
  node(address, link, 1);
  // The size counts from offset 4, which is why the CRC goes to size + 4. It has to match the cell
  // width chosen above: a smaller one would put the CRC on top of the last cells.
  put32(uint64_t{address} + 4, size);
  put32(uint64_t{address} + 8, format);
  uint64_t at = uint64_t{address} + 12;
  for (const auto& [id, value] : cells) {
    if (width == 4) {
      put32(at, id);
      put32(at + 4, value);
    } else {
      put16(at, static_cast<uint16_t>(id));
      put16(at + 2, static_cast<uint16_t>(value));
    }
    at += 2 * width;
  }
  // The CRC covers the format field and the cells, not the link, type or size. It is taken from
  // the image, so it can only run after the cells are written.
  std::vector<uint8_t> covered;
  for (uint64_t a = uint64_t{address} + 8; a < uint64_t{address} + size + 4; ++a) {
    covered.push_back(a < _bytes.size() ? _bytes[a] : 0);
  }
  put16(uint64_t{address} + size + 4, crc16(covered));
  // The first address after the two CRC bytes, where a further block can follow.
  return address + size + 6;
}

tEepromImageBuilder& tEepromImageBuilder::region(uint32_t fieldAddress, const std::vector<uint8_t>& data) {
  return regionWithCrc(fieldAddress, data, crc16(data));
}

tEepromImageBuilder& tEepromImageBuilder::regionWithCrc(uint32_t fieldAddress, const std::vector<uint8_t>& data,
                                                        uint16_t storedCrc) {
  // The length counts the data alone and the CRC does not cover it. With 30 bytes at address 100,
  // the data starts at 102 and the CRC at 132. The length field is 16 bits wide, so longer data
  // would wrap it.
  put16(fieldAddress, static_cast<uint16_t>(data.size()));
  putBytes(uint64_t{fieldAddress} + 2, data);
  return put16(uint64_t{fieldAddress} + 2 + data.size(), storedCrc);
}

std::vector<uint8_t> tEepromImageBuilder::copyPayload(const std::vector<uint8_t>& data, uint32_t generation) {
  std::vector<uint8_t> payload = data;
  // The generation follows the data low byte first: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(generation >> (8 * i)));
  return payload;
}

tEepromImageBuilder& tEepromImageBuilder::copy(uint32_t address, const std::vector<uint8_t>& data,
                                               uint32_t generation, bool validCrc) {
  const std::vector<uint8_t> payload = copyPayload(data, generation);
  // The length leaves out the four generation bytes although the CRC covers them. A copy of 30
  // data bytes therefore takes 38 bytes in all.
  put16(address, static_cast<uint16_t>(data.size()));
  putBytes(uint64_t{address} + 2, payload);
  const uint16_t crc = crc16(payload);
  // The XOR with a nonzero constant ensures that the stored value differs from the right CRC.
  return put16(uint64_t{address} + 2 + payload.size(), validCrc ? crc : static_cast<uint16_t>(crc ^ 0x5A5A));
}

std::vector<uint8_t> tEepromImageBuilder::pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> data(length);
  // Wraps at 256: seed 0xFE gives FE, FF, 00, 01.
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(seed + i);
  return data;
}

tEepromImageBuilder& tEepromImageBuilder::remoteFrame(uint32_t w, uint32_t generation, bool validCrc) {
  put32(0, w);
  put32(uint64_t{w} + 4, generation);
  // The CRC runs from address 0 through the generation: with w 0x100 the generation is at 0x104
  // and the CRC at 0x108. Anything below that must be written before this call, or the CRC no
  // longer fits.
  const uint64_t covered = uint64_t{w} + 8;
  // crc16 reads the buffer directly, without the bounds check of the put functions, so a frame
  // longer than the image gets no CRC.
  if (covered <= _bytes.size()) {
    uint16_t crc = crc16(_bytes.data(), static_cast<size_t>(covered));
    if (!validCrc) crc ^= 0x5A5A;
    put16(covered, crc);
  }
  return *this;
}

namespace nSampleImages {

tEepromImageBuilder bridgeEeprom(uint32_t initialCodeEntries) {
  tEepromImageBuilder image(2048, 0xFF);
  // Root 1 holds 32, the address of the first node; the device node sits 16 bytes after it, at 48.
  image.header(24, 1, 0x7F0, 32);
  image.node(32, tEepromImageBuilder::relativeLink(16), 2);
  tEepromImageBuilder::tCells cells = {{16, 0x400}, {17, 0x440}, {64, kBridgeRegion1Field}, {66, kBridgeRegion0Field},
                                       {68, kBridgeRegion2Field}, {48, 0x480}};
  // Cell 48 is in the list from the start, so 0 and 1 give the same image. With 3, cells 49 and 50
  // are added for 0x484 and 0x488; above 4 nothing more is added.
  for (uint32_t entry = 1; entry < initialCodeEntries && entry < 4; ++entry) cells.push_back({48 + entry, 0x480 + 4 * entry});
  image.deviceNode(48, 0, 3, cells);
  image.region(kBridgeRegion1Field, tEepromImageBuilder::pattern(kBridgeRegion1Length, 0x10));
  image.region(kBridgeRegion0Field, tEepromImageBuilder::pattern(kBridgeRegion0Length, 0x40));
  image.region(kBridgeRegion2Field, tEepromImageBuilder::pattern(kBridgeRegion2Length, 'A'));
  return image;
}

// The copies lie in slots one stride apart, A and B of a kind side by side: kind 2 has slots 4 and
// 5. The table has a single copy in slot 6, after the three pairs. A stride must hold the data
// plus 8 bytes, or the next copy overwrites the end.
uint32_t flashCopyA(const tFlashLayout& layout, uint32_t kind) { return layout.copyBase + 2 * kind * layout.stride; }
uint32_t flashCopyB(const tFlashLayout& layout, uint32_t kind) { return flashCopyA(layout, kind) + layout.stride; }
uint32_t flashTableCopy(const tFlashLayout& layout) { return layout.copyBase + 6 * layout.stride; }

std::vector<uint8_t> flashRegionData(const tFlashLayout& layout, uint32_t kind, bool copyB) {
  const uint32_t lengths[] = {layout.areaLength, layout.areaLength, 30, layout.tableLength};
  // Each kind and copy gets its own seed, such as 0x40 for kind 1 copy A and 0x41 for copy B, so a
  // test can tell which copy was read. A kind above 3 gives empty data.
  const auto seed = static_cast<uint8_t>(0x20 * (kind + 1) + (copyB ? 1 : 0));
  return tEepromImageBuilder::pattern(kind < 4 ? lengths[kind] : 0, seed);
}

tEepromImageBuilder serialFlash(const tFlashLayout& layout) {
  tEepromImageBuilder image(layout.flashSize, 0xFF);
  image.header(24, 0, 32, 0);
  tEepromImageBuilder::tCells cells = {
      {64, flashCopyA(layout, 0)}, {65, flashCopyB(layout, 0)}, {66, flashCopyA(layout, 1)},
      {67, flashCopyB(layout, 1)}, {68, flashCopyA(layout, 2)}, {69, flashCopyB(layout, 2)},
      {15, flashTableCopy(layout)}, {80, 0x8080},                {81, 0x8181},
      {84, 0x8484},
  };
  // A cell is listed only when the address differs from 0xE000 or 0xF000; the block itself is
  // written at the layout's address either way.
  if (layout.redundantA != 0xE000) cells.push_back({82, layout.redundantA});
  if (layout.redundantB != 0xF000) cells.push_back({83, layout.redundantB});
  image.deviceNode(32, 0, layout.cellFormat, cells);
  for (uint32_t kind = 0; kind < 3; ++kind) {
    // A and B take their generations from the layout, so a test can make either copy the newer
    // one.
    image.copy(flashCopyA(layout, kind), flashRegionData(layout, kind, false), layout.generationA);
    image.copy(flashCopyB(layout, kind), flashRegionData(layout, kind, true), layout.generationB);
  }
  image.copy(flashTableCopy(layout), flashRegionData(layout, 3, false), 1);
  const std::vector<uint8_t> redundant = {0x41, 0x55, 0x02, 0x00, 0x01, 0x00, 0x56,
                                          0x53, 0x04, 0x00, 0x00, 0xC0, 0x00, 0x01};
  image.copy(layout.redundantA, redundant, 1);
  image.copy(layout.redundantB, redundant, 1);
  return image;
}

tEepromImageBuilder remoteImage(const tRemoteLayout& layout) {
  tEepromImageBuilder image(layout.storeSize, 0xFF);
  tEepromImageBuilder::tCells cells = {
      {16, 0x390}, {17, 0x398}, {64, kRemoteRegion1Field}, {66, kRemoteRegion0Field}, {68, kRemoteRegion2Field},
      {48, kRemoteField10}, {49, kRemoteField10 + 4}, {50, kRemoteField10 + 8}, {51, kRemoteField10 + 12},
  };
  if (layout.student) {
    cells.push_back({51983, kRemoteMultimeter14693Field});
    cells.push_back({51981, kRemoteMultimeter14694Field});
  }
  // Starts at 4 because remoteFrame puts w into the first four bytes. Format 3 stores ids in 16
  // bits, which still holds 51983.
  image.deviceNode(4, 0, 3, cells);
  image.region(kRemoteRegion1Field, tEepromImageBuilder::pattern(kRemoteRegionLength, 0x20));
  image.region(kRemoteRegion0Field, tEepromImageBuilder::pattern(kRemoteRegionLength, 0x40));
  image.region(kRemoteRegion2Field, tEepromImageBuilder::pattern(kRemoteStringsLength, 0x60));
  if (layout.student) {
    // These sizes must follow the region calls: field + 2 is the start of a region's data, and
    // region() would put its pattern over them.
    image.put16(kRemoteMultimeter14693Field + 18, layout.multimeterAreaSize);
    image.put16(kRemoteMultimeter14694Field + 18, layout.multimeterAreaSize);
    image.put16(kRemoteRegion0Field + 2, layout.calibrationAreaSize);
    image.put16(kRemoteRegion1Field + 2, layout.calibrationAreaSize);
  }
  // Comes last because its CRC covers the content from address 0 up to the end of the generation.
  image.remoteFrame(layout.w, layout.generation);
  return image;
}

}  // namespace nSampleImages

}  // namespace nSim
