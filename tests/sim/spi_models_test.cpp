// The simulated SPI engine and its two devices are exact enough that a store
// cannot pass for the wrong reason: the engine turns only byte accesses of
// an enabled window of a port in SPI mode into transactions, in the format
// the port registers hold at that moment; the EEPROM and the flash refuse
// what the parts would not take.
#include <gtest/gtest.h>

#include "qtm3/engine/registerBus.h"
#include "src/primitives/eeprom/eepromTestSupport.h"

namespace nEepromTest {
namespace {

using nSim::tSerialFlashModel;
using nSim::tSpiEepromModel;
using nSim::tSpiTransaction;

tSpiTransaction command(bool write, uint8_t opcode, uint32_t addressBits, uint32_t address, uint32_t dataBits = 8,
                        uint8_t data = 0) {
  // Transactions built here go straight to a device model, without the engine and its port
  // registers, so a test can also send formats the part refuses. Commands without data need 0 data
  // bits where the model checks for that, as the flash does for an erase.
  tSpiTransaction t;
  t.write = write;
  t.command = opcode;
  t.addressBits = addressBits;
  t.address = address;
  t.dataBits = dataBits;
  t.data = data;
  return t;
}

class SpiEngine : public tStorageFixture {};

TEST_F(SpiEngine, AWindowByteBecomesATransactionInTheRegistersFormat) {
  tSerialFlashModel flash;
  flash.memory()[0x12345] = 0x6B;
  tBoard board(&flash);
  tStatus2 status;
  // The port is acquired before its window is mapped, and the end of the test undoes the two in
  // reverse order.
  board.ports()->acquirePort(0, status);
  iRegisterBus* window = board.ports()->mapWindow(0, 4096, status);
  ASSERT_EQ(status.getCode(), 0);
  volatile uint8_t* base = static_cast<volatile uint8_t*>(board.model().window().base());
  nBridgeRegisters::write32(base, 0x580 + 4, (8u << 24) | (24u << 16));  // read format: 24 address, 8 data bits
  nBridgeRegisters::write32(base, 0x580 + 12, 0x03u << 16);             // read command
  // The window covers only 4096 bytes, so the upper address bits come from this register: 0x12000
  // plus the offset 0x345 reaches the byte stored at 0x12345.
  board.ports()->writeWindowRegister(0x12000, status);
  EXPECT_EQ(window->read8(0x345, &status), 0x6B);
  ASSERT_EQ(board.engine().transactions().size(), 1u);
  const tSpiTransaction& t = board.engine().transactions()[0];
  EXPECT_EQ(t.command, 0x03);
  EXPECT_EQ(t.addressBits, 24u);
  EXPECT_EQ(t.address, 0x12345u);
  EXPECT_EQ(t.dataBits, 8u);
  // The refused access returns all ones and is counted, but starts no transaction on the device.
  EXPECT_EQ(window->read16(0, &status), 0xFFFF) << "a wider access is refused";
  EXPECT_EQ(board.engine().refusedAccesses(), 1u);
  // The format is taken from the register at each access, so this change affects the next read at
  // once: 16 address bits leave 0x2345 of 0x12345.
  nBridgeRegisters::write32(base, 0x580 + 4, (8u << 24) | (16u << 16));
  window->read8(0x345, &status);
  EXPECT_EQ(board.engine().transactions().back().address, 0x2345u) << "the address is cut to its bits";
  EXPECT_EQ(flash.protocolErrors(), 1u) << "and the flash sees a read it would not take";
  board.ports()->unmapWindow(0, status);
  board.ports()->releasePort(0, status);
}

TEST_F(SpiEngine, APortWithoutADeviceFloatsHighAndAnotherPortsSlotIsItsOwn) {
  tSpiEepromModel eeprom;
  tModel::tOptions options;
  tBoard board(nullptr, options);
  board.model().attachSpiDevice(1, &eeprom);
  tStatus2 status;
  board.ports()->acquirePort(0, status);
  iRegisterBus* window0 = board.ports()->mapWindow(0, 256, status);
  board.ports()->acquirePort(1, status);
  iRegisterBus* window1 = board.ports()->mapWindow(1, 256, status);
  ASSERT_EQ(status.getCode(), 0);
  volatile uint8_t* base = static_cast<volatile uint8_t*>(board.model().window().base());
  // The registers of port 1 start 0x10 after those of port 0. Only port 1 is set up here, and only
  // its device may answer: port 0 has none and reads all ones.
  nBridgeRegisters::write32(base, 0x590 + 4, 0);               // port 1 reads: no address bits
  nBridgeRegisters::write32(base, 0x590 + 12, 0x05u << 16);    // read status
  EXPECT_EQ(window0->read8(0, &status), 0xFF);
  EXPECT_EQ(window1->read8(0, &status), 0x00) << "the EEPROM on port 1 answers its status";
  EXPECT_EQ(eeprom.statusReads(), 1u);
  EXPECT_EQ(board.engine().transactions().back().port, 1);
  for (uint8_t p = 0; p < 2; ++p) {
    board.ports()->unmapWindow(p, status);
    board.ports()->releasePort(p, status);
  }
}

TEST(SpiEepromModelRules, WritesNeedWriteEnableAndWaitForTheBusyReads) {
  tSpiEepromModel::tOptions options;
  // A write keeps the part busy for two status reads. They return 0x01 and the third returns 0x00;
  // the data read attempted in between does not shorten the wait.
  options.busyPolls = 2;
  tSpiEepromModel eeprom(options);
  eeprom.transact(command(true, 0x02, 16, 5, 8, 0x11));
  EXPECT_EQ(eeprom.memory()[5], 0xFF) << "no write enable";
  eeprom.transact(command(true, 0x06, 0, 0));
  // Bit 1 of the status shows that writing is enabled. The write that follows uses it up, so the
  // later status reads show only the busy bit.
  EXPECT_EQ(eeprom.transact(command(false, 0x05, 0, 0)), 0x02);
  eeprom.transact(command(true, 0x02, 16, 5, 8, 0x11));
  EXPECT_EQ(eeprom.memory()[5], 0x11);
  EXPECT_EQ(eeprom.transact(command(false, 0x03, 16, 5)), 0xFF) << "a read while busy";
  EXPECT_EQ(eeprom.transact(command(false, 0x05, 0, 0)), 0x01);
  EXPECT_EQ(eeprom.transact(command(false, 0x05, 0, 0)), 0x01);
  EXPECT_EQ(eeprom.transact(command(false, 0x05, 0, 0)), 0x00);
  // The address 2053 is taken modulo the 2048 bytes of the part and reads byte 5 again.
  EXPECT_EQ(eeprom.transact(command(false, 0x03, 16, 5 + 2048)), 0x11) << "16 address bits wrap at 2048";
  EXPECT_EQ(eeprom.transact(command(false, 0x03, 24, 5)), 0xFF);
  // The three errors are the write without enable, the read while busy and the read with 24
  // address bits. The wrapped address is not one of them.
  EXPECT_EQ(eeprom.protocolErrors(), 3u);
}

TEST(SerialFlashModelRules, ProgrammingAndsErasingSetsAndProtectionRefuses) {
  tSerialFlashModel::tOptions options;
  // The 8192 bytes make two sectors of 4096, enough to show that an erase leaves the other one
  // alone. With no busy polls each operation is finished at once, so no status reads are needed
  // between steps.
  options.size = 8192;
  options.busyPolls = 0;
  tSerialFlashModel flash(options);
  auto writeEnable = [&] { flash.transact(command(true, 0x06, 0, 0, 0)); };
  writeEnable();
  flash.transact(command(true, 0x02, 24, 10, 8, 0x0F));
  EXPECT_EQ(flash.memory()[10], 0xFF) << "powered up protected";
  EXPECT_EQ(flash.refusedByProtection(), 1u);
  // The status register has its own enable command, 0x50, which must come directly before the
  // write 0x01. Writing 0 there lifts the protection, and programming works from then on.
  flash.transact(command(true, 0x50, 0, 0, 0));
  flash.transact(command(true, 0x01, 0, 0, 8, 0x00));
  writeEnable();
  flash.transact(command(true, 0x02, 24, 10, 8, 0x0F));
  writeEnable();
  // The byte already holds 0x0F, and programming ANDs the new value into it: 0x0F & 0xF3 = 0x03.
  // Only an erase brings bits back to 1.
  flash.transact(command(true, 0x02, 24, 10, 8, 0xF3));
  EXPECT_EQ(flash.memory()[10], 0x03) << "programming only clears bits";
  flash.transact(command(true, 0x02, 24, 11, 8, 0x00));
  EXPECT_EQ(flash.memory()[11], 0xFF) << "write enable is used up";
  writeEnable();
  // Any address inside a sector selects it: 4097 erases the one at 4096 and 5 the one at 0. The
  // log holds the sector starts, not the addresses sent.
  flash.transact(command(true, 0x20, 24, 4097, 0));
  EXPECT_EQ(flash.memory()[10], 0x03) << "only the sector of the address";
  writeEnable();
  flash.transact(command(true, 0x20, 24, 5, 0));
  EXPECT_EQ(flash.memory()[10], 0xFF);
  EXPECT_EQ(flash.eraseLog(), (std::vector<uint32_t>{4096, 0}));
  flash.transact(command(true, 0x20, 24, 5, 8));
  // The program refused by protection is counted separately and is not among these two.
  EXPECT_EQ(flash.protocolErrors(), 2u) << "a program without enable, an erase with data bits";
}

}  // namespace
}  // namespace nEepromTest
