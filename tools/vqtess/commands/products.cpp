// products: the capability list, one product a line.
#include <cstdio>
#include <string>

#include "../command.h"
#include "caps/tCapsList.h"

namespace nVqtess {
namespace {

std::string fourCharacters(uint32_t tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>((tag >> shift) & 0xFF));
  return text;
}

class tProductsCommand final : public tCommand {
 public:
  const char* name() const override { return "products"; }
  const char* description() const override { return "list the products of the capability list"; }

  tOutcome run(tContext&) override {
    std::printf("%-30s %-6s %-4s %-10s %-6s %-8s %s\n", "model", "family", "bus", "product", "EEPROM", "size",
                "registrar");
    for (const tProductCapsRecord* record : tCapsList::records()) {
      const tEEPROMDescriptor* eeprom = record->eeprom;
      std::printf("%-30s %-6s %-4s 0x%08X %-6s %-8s %s\n", record->modelName,
                  fourCharacters(record->familyTag).c_str(), busKindName(record->busKind()), record->productId,
                  eeprom != nullptr ? std::to_string(eeprom->kind).c_str() : "-",
                  eeprom != nullptr ? std::to_string(eeprom->size).c_str() : "-",
                  record->routing != nullptr && record->routing->registrarClass != nullptr
                      ? record->routing->registrarClass
                      : "-");
    }
    std::printf("%zu products\n", tCapsList::records().size());
    return tOutcome::done();
  }
};

tProductsCommand gProductsCommand;
tCommandRegistration gRegistration(gProductsCommand);

}  // namespace
}  // namespace nVqtess
