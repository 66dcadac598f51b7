// The verbs that are named now and run later: each says so and exits with
// 3. Giving every future verb its name, operands and one line of purpose
// here keeps the command line stable while the pieces behind them arrive;
// a verb that gains an implementation moves into a file of its own and
// leaves this table.
#include <array>
#include <string>
#include <vector>

#include "../command.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "reserved";

struct tReservedVerb {
  const char* name;
  const char* description;
  const char* operand;  // null: none; else its name, taken one or more times
};

// None today: every named verb runs.
constexpr std::array<tReservedVerb, 0> kReservedVerbs{};

class tReservedCommand final : public tCommand {
 public:
  explicit tReservedCommand(const tReservedVerb& verb)
      : _verb(verb), _description(std::string(verb.description) + " (not available yet)") {}
  const char* name() const override { return _verb.name; }
  const char* description() const override { return _description.c_str(); }

  void addOptions(CLI::App& command) override {
    if (_verb.operand != nullptr) command.add_option(_verb.operand, _operands, "(not available yet)")->required();
  }

  tOutcome run(tContext& context) override {
    return tOutcome::notYet(kSource, __LINE__,
                            std::string(_verb.name) + " is not available yet: nothing in this build runs it (board " +
                                context.board->name + ")");
  }

 private:
  const tReservedVerb& _verb;
  std::string _description;
  std::vector<std::string> _operands;
};

struct tReservedVerbs {
  tReservedVerbs() {
    for (const tReservedVerb& verb : kReservedVerbs) {
      commands.emplace_back(verb);
    }
    for (tReservedCommand& command : commands) tCommandRegistration registration(command);
  }
  std::vector<tReservedCommand> commands;
};

tReservedVerbs gReservedVerbs;

}  // namespace
}  // namespace nVqtess
