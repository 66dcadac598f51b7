// regs BLOCK: one register block's map as it stands after reset, register by
// register and field by field; "regs list" names the blocks.
#include <cstdio>
#include <string>

#include "../command.h"
#include "regdump.h"

namespace nVqtess {
namespace {

class tRegsCommand final : public tCommand {
 public:
  const char* name() const override { return "regs"; }
  const char* description() const override {
    return "print a register block's map after reset, field by field (BLOCK \"list\" names the blocks)";
  }

  void addOptions(CLI::App& command) override {
    command.add_option("BLOCK", _block, "the block, by name or map class (case does not matter)")->required();
  }

  int run(tContext&) override {
    if (_block == "list") {
      for (size_t i = 0; i < registerMapBlockCount(); ++i) std::printf("%s\n", registerMapBlockName(i));
      return 0;
    }
    const int result = printRegisterMap(_block.c_str(), stdout);
    if (result == 1) std::fprintf(stderr, "vqtess: no register block \"%s\" (vqtess regs list)\n", _block.c_str());
    if (result == 2) std::fprintf(stderr, "vqtess: the map of block \"%s\" could not be built\n", _block.c_str());
    return result;
  }

 private:
  std::string _block;
};

tRegsCommand gRegsCommand;
tCommandRegistration gRegistration(gRegsCommand);

}  // namespace
}  // namespace nVqtess
