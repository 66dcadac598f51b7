// The board-list parser: what it accepts, each refusal with its code and
// line, the caps on outside input, and lookups over a list at the cap.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "boardList.h"
#include "caps/tCapsList.h"
#include "hostTestSupport.h"
#include "support/statusCodes.h"

using namespace nVqtess;

namespace {

// Kept exact, because model lookup takes no prefix: "VQ Simulated DAQ" finds nothing, as the
// products test below checks.
constexpr const char* kSimulated = "VQ Simulated DAQ Device";

// What one parse gives back, held together so that a test can check the flag, the boards and the
// error from a single call. `list` has boards to look at only when `ok` is true, so the tests
// assert `ok` before they index into it.
struct tParsed {
  bool ok;
  tBoardList list;
  tHostError error;
};

tParsed parse(const std::string& text, const tBoardListLimits& limits = tBoardListLimits{}) {
  tParsed result;
  // The second argument names the source and becomes the prefix of each message, which is why the
  // expected texts below start with "list:" and a line number.
  result.ok = parseBoardList(text, "list", result.list, result.error, limits);
  return result;
}

TEST(BoardList, TheBuiltInListHasTheSimulatedBoard) {
  tParsed parsed = parse(defaultBoardList());
  ASSERT_TRUE(parsed.ok) << parsed.error.what;
  ASSERT_EQ(parsed.list.size(), 1u);
  const tBoard& board = parsed.list.boards()[0];
  EXPECT_EQ(board.name, "Dev1");
  EXPECT_STREQ(board.product->modelName, kSimulated);
  EXPECT_EQ(board.serial, 0x00C0FFEEu);
  EXPECT_EQ(board.node, 1u);
}

// A board that comes up after its bridge is ready unless its list says
// it never is, or is late.
TEST(BoardList, ReadinessOfEachBoard) {
  // A leaves the setting out and D spells out the same value; both must come out ready, so the
  // default and the explicit word can't drift apart.
  tParsed parsed = parse("[A]\nmodel = PXIe-K172\n[B]\nmodel = PXIe-K151\nreadiness = never\n"
                         "[C]\nmodel = PCIe-K171\nreadiness = late\n[D]\nmodel = PCIe-K171\nreadiness = ready\n");
  ASSERT_TRUE(parsed.ok) << parsed.error.what;
  ASSERT_EQ(parsed.list.size(), 4u);
  EXPECT_EQ(parsed.list.boards()[0].readiness, tBoardReadiness::ready);
  EXPECT_EQ(parsed.list.boards()[1].readiness, tBoardReadiness::never);
  EXPECT_EQ(parsed.list.boards()[2].readiness, tBoardReadiness::late);
  EXPECT_EQ(parsed.list.boards()[3].readiness, tBoardReadiness::ready);
}

TEST(BoardList, ModelOrProductSerialNodeCommentsAndSpacing) {
  // The second record gives Dev2 a product of its own, looked up by id, while its neighbours go by
  // model. This needs a capability list of at least two records.
  const tProductCapsRecord* second = tCapsList::records()[1];
  const std::string text = "# boards\n\n[Dev1]\r\n  model=" + std::string(kSimulated) +
                           "   # trailing comment\n[ Dev2 ]\nproduct = 0x" +
                           [&] {
                             // %X prints an unsigned int, at most eight digits here, so sixteen
                             // bytes hold it with its terminating NUL.
                             char hex[16];
                             std::snprintf(hex, sizeof hex, "%X", second->productId);
                             return std::string(hex);
                           }() +
                           "\nserial = 17\nnode = 9\n[Dev3]\n\tmodel = " + kSimulated + "\n";
  tParsed parsed = parse(text);
  ASSERT_TRUE(parsed.ok) << parsed.error.what;
  ASSERT_EQ(parsed.list.size(), 3u);
  const tBoard& dev2 = parsed.list.boards()[1];
  EXPECT_EQ(dev2.name, "Dev2");
  // Compares pointers: a board refers to the capability record itself and holds no copy of it.
  EXPECT_EQ(dev2.product, second);
  EXPECT_EQ(dev2.serial, 17u);
  EXPECT_EQ(dev2.node, 9u);
  EXPECT_EQ(dev2.line, 5u);
  // Boards without a node take 1, 2, ... around the ones given.
  EXPECT_EQ(parsed.list.boards()[0].node, 1u);
  // Dev1 took 1 and Dev2 gave itself 9, so Dev3 gets the next free number, 2, and not 3 for its
  // place in the list or 10 after the given one.
  EXPECT_EQ(parsed.list.boards()[2].node, 2u);
}

// C and D claim 1 and 3 after A and B have been listed, so the automatic numbers can be settled
// only when the given ones of the whole list are known. A then takes 2, the first free number, and
// B skips 3 and takes 4. Numbering boards as they are read would give A node 1 and clash with C.
TEST(BoardList, AutomaticNodesSkipTheGivenOnesWhereverTheyStand) {
  tParsed parsed = parse(std::string("[A]\nmodel = ") + kSimulated + "\n[B]\nmodel = " + kSimulated +
                         "\n[C]\nmodel = " + kSimulated + "\nnode = 1\n[D]\nmodel = " + kSimulated + "\nnode = 3\n");
  ASSERT_TRUE(parsed.ok) << parsed.error.what;
  EXPECT_EQ(parsed.list.find("A")->node, 2u);
  EXPECT_EQ(parsed.list.find("B")->node, 4u);
  EXPECT_EQ(parsed.list.find("C")->node, 1u);
  EXPECT_EQ(parsed.list.find("D")->node, 3u);
}

// One refused list and the exact error it must give. `name` becomes part of the test's name, so it
// has to be unique and made of letters and digits. `text` is a std::string because one case holds
// a NUL byte, which would cut a C string short.
struct tRefusal {
  const char* name;
  std::string text;
  int32_t code;
  std::string message;  // the whole message: "list:LINE: what"
};

// Carries no state; it only ties the parameter type to the suite.
class BoardListRefuses : public testing::TestWithParam<tRefusal> {};

TEST_P(BoardListRefuses, WithItsCodeLineAndWhy) {
  const tRefusal& c = GetParam();
  tBoardList list;
  tHostError error;
  EXPECT_FALSE(parseBoardList(c.text, "list", list, error));
  EXPECT_EQ(error.code, c.code);
  EXPECT_EQ(error.what, c.message);
  // rfind with position 0 matches only at the very start, so this is a prefix check; the rest of
  // the source is left open and may change.
  EXPECT_EQ(error.source.rfind("vqtess:boardList:", 0), 0u) << error.source;
  // The list starts empty, so a board left behind would show here. It matters for cases such as
  // DuplicateName, where a complete board has been read before the fault turns up.
  EXPECT_TRUE(list.empty()) << "a refused list leaves the list as it was";
}

const std::string kModel = std::string("model = ") + kSimulated + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardListRefuses,
    testing::Values(
        tRefusal{"Empty", "", kErrMissingObject, "list:1: the list names no board"},
        tRefusal{"OnlyComments", "# nothing\n\n", kErrMissingObject, "list:2: the list names no board"},
        tRefusal{"SettingBeforeSection", kModel, kErrInvalidArgument, "list:1: a setting before the first [device]"},
        tRefusal{"UnclosedSection", "[Dev1\n", kErrInvalidArgument, "list:1: a section is a device name in brackets"},
        tRefusal{"EmptyName", "[  ]\n", kErrInvalidArgument, "list:1: empty device name"},
        tRefusal{"NoEquals", "[Dev1]\nmodel\n", kErrInvalidArgument, "list:2: expected key = value"},
        tRefusal{"UnknownKey", "[Dev1]\n" + kModel + "colour = red\n", kErrInvalidArgument,
                 "list:3: unknown key \"colour\""},
        tRefusal{"NoModel", "[Dev1]\nserial = 1\n[Dev2]\n" + kModel, kErrMissingObject,
                 "list:1: device Dev1 has no model or product"},
        tRefusal{"NoModelAtTheEnd", "[Dev1]\n" + kModel + "[Dev2]\n", kErrMissingObject,
                 "list:3: device Dev2 has no model or product"},
        tRefusal{"ModelAndProduct", "[Dev1]\n" + kModel + "product = 1\n", kErrInvalidArgument,
                 "list:3: model or product given twice"},
        tRefusal{"EmptyModel", "[Dev1]\nmodel =\n", kErrInvalidArgument, "list:2: empty model name"},
        tRefusal{"UnknownModel", "[Dev1]\nmodel = no such board\n", kErrUnknownProduct,
                 "list:2: device Dev1: no model \"no such board\" in the capability list"},
        tRefusal{"UnknownProduct", "[Dev1]\nproduct = 0xDEAD\n", kErrUnknownProduct,
                 "list:2: device Dev1: no product 0xDEAD in the capability list"},
        tRefusal{"ProductNotANumber", "[Dev1]\nproduct = twelve\n", kErrInvalidArgument,
                 "list:2: product is not a 32-bit number: \"twelve\""},
        tRefusal{"ProductTooWide", "[Dev1]\nproduct = 0x100000000\n", kErrInvalidArgument,
                 "list:2: product is not a 32-bit number: \"0x100000000\""},
        tRefusal{"SignedSerial", "[Dev1]\n" + kModel + "serial = -1\n", kErrInvalidArgument,
                 "list:3: serial is not a 32-bit number: \"-1\""},
        tRefusal{"UnknownReadiness", "[Dev1]\n" + kModel + "readiness = soon\n", kErrInvalidArgument,
                 "list:3: readiness is ready, never or late: \"soon\""},
        tRefusal{"NodeZero", "[Dev1]\n" + kModel + "node = 0\n", kErrInvalidArgument,
                 "list:3: node is not a non-zero 32-bit number: \"0\""},
        tRefusal{"NodeTwiceInOneBoard", "[Dev1]\n" + kModel + "node = 2\nnode = 3\n", kErrInvalidArgument,
                 "list:4: node given twice"},
        tRefusal{"DuplicateName", "[Dev1]\n" + kModel + "[Dev1]\n" + kModel, kErrInvalidArgument,
                 "list:3: device Dev1 listed twice (first on line 1)"},
        tRefusal{"DuplicateNode", "[Dev1]\n" + kModel + "node = 4\n[Dev2]\n" + kModel + "node = 4\n",
                 kErrInvalidArgument, "list:6: node 4 used twice (first on line 3)"},
        tRefusal{"NulByte", std::string("[Dev1]\nmodel = a\0b\n", 19), kErrInvalidArgument,
                 "list:2: byte 0x00 at column 10 is not text"},
        tRefusal{"ControlByte", "[Dev\x1b]\n", kErrInvalidArgument, "list:1: byte 0x1B at column 5 is not text"},
        tRefusal{"UnprintableValueIsEscaped", "[Dev1]\nmodel = caf\xc3\xa9\n", kErrUnknownProduct,
                 "list:2: device Dev1: no model \"caf\\xC3\\xA9\" in the capability list"}),
    [](const testing::TestParamInfo<tRefusal>& info) { return std::string(info.param.name); });

// Each cap refuses what passes it with kErrValueTooLarge, and takes what is exactly at it.
TEST(BoardListCaps, LineLength) {
  tBoardListLimits limits;
  // The # counts towards the line and the newline does not: 1 + 511 is exactly 512 bytes, and the
  // list below has 513. A comment is held to the cap too, although its text is dropped.
  const std::string atCap = "[Dev1]\n" + kModel + "#" + std::string(limits.lineBytes - 1, 'x') + "\n";
  EXPECT_TRUE(parse(atCap).ok);
  tParsed over = parse("[Dev1]\n" + kModel + "#" + std::string(limits.lineBytes, 'x') + "\n");
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.error.code, kErrValueTooLarge);
  EXPECT_EQ(over.error.what, "list:3: line longer than 512 bytes");
}

TEST(BoardListCaps, NameLengthAndNoEchoOfTheLongName) {
  tBoardListLimits limits;
  const std::string name(limits.nameBytes, 'n');
  EXPECT_TRUE(parse("[" + name + "]\n" + kModel).ok);
  tParsed longName = parse("[" + name + "n]\n" + kModel);
  EXPECT_EQ(longName.error.code, kErrValueTooLarge);
  EXPECT_EQ(longName.error.what, "list:1: device name longer than 64 characters");

  // "model = " adds 8 bytes, so the line is 510 bytes long and stays under the line cap of 512. A
  // longer model would be refused for its line and never reach the name cap tested here.
  const std::string model(limits.lineBytes - 10, 'm');
  tParsed longModel = parse("[Dev1]\nmodel = " + model + "\n");
  EXPECT_EQ(longModel.error.code, kErrValueTooLarge);
  EXPECT_EQ(longModel.error.what, "list:2: model name longer than 64 characters");
}

TEST(BoardListCaps, BoardCount) {
  tBoardListLimits limits;
  limits.boards = 3;
  std::string text;
  for (int i = 0; i < 3; ++i) text += "[D" + std::to_string(i) + "]\n" + kModel;
  EXPECT_TRUE(parse(text, limits).ok);
  tParsed over = parse(text + "[D3]\n" + kModel, limits);
  EXPECT_EQ(over.error.code, kErrValueTooLarge);
  EXPECT_EQ(over.error.what, "list:7: more than 3 boards");
}

TEST(BoardListCaps, ListSize) {
  tBoardListLimits limits;
  limits.fileBytes = 64;
  const std::string text = "[Dev1]\n" + kModel;
  // Pads with empty lines, which change the size but not the boards. The text must be shorter than
  // the cap, or the unsigned subtraction would wrap.
  const std::string padded = text + std::string(limits.fileBytes - text.size(), '\n');
  EXPECT_TRUE(parse(padded, limits).ok);
  tParsed over = parse(padded + "\n", limits);
  EXPECT_EQ(over.error.code, kErrValueTooLarge);
  EXPECT_EQ(over.error.what, "list:1: the list is larger than 64 bytes");
}

// A list at the board cap: every board is found by its name, with its own
// product, node and line, and names that are not listed are not found.
TEST(BoardListCaps, LookupOverAListAtTheCap) {
  tBoardListLimits limits;
  const auto& records = tCapsList::records();
  std::string text;
  for (size_t i = 0; i < limits.boards; ++i) {
    // Products repeat in turn when there are more boards than records, so neighbours differ
    // wherever the list has two or more, and a lookup that returns the wrong board is likely to
    // show.
    text += "[Board" + std::to_string(i) + "]\nmodel = " + records[i % records.size()]->modelName + "\n";
  }
  // Makes sure the board cap is reached before the size cap; with longer model names the parse
  // would otherwise fail for the wrong reason.
  ASSERT_LE(text.size(), limits.fileBytes);
  tParsed parsed = parse(text);
  ASSERT_TRUE(parsed.ok) << parsed.error.what;
  ASSERT_EQ(parsed.list.size(), limits.boards);
  for (size_t i = 0; i < limits.boards; ++i) {
    const tBoard* board = parsed.list.find("Board" + std::to_string(i));
    ASSERT_NE(board, nullptr) << i;
    EXPECT_EQ(board->product, records[i % records.size()]) << i;
    EXPECT_EQ(board->node, i + 1) << i;
    EXPECT_EQ(board->line, 2 * i + 1) << i;
  }
  EXPECT_EQ(parsed.list.find("Board" + std::to_string(limits.boards)), nullptr);
  EXPECT_EQ(parsed.list.find("board0"), nullptr) << "names are exact";
  EXPECT_EQ(parsed.list.find(""), nullptr);
}

// Compares record pointers, so it also proves that models and ids are unique: of two records
// sharing one, a lookup could return only one and the other would fail here.
TEST(BoardListProducts, EveryRecordIsFoundByItsModelAndItsId) {
  for (const tProductCapsRecord* record : tCapsList::records()) {
    EXPECT_EQ(findProductByModel(record->modelName), record) << record->modelName;
    EXPECT_EQ(findProductById(record->productId), record) << record->modelName;
  }
  EXPECT_EQ(findProductByModel("VQ Simulated DAQ"), nullptr) << "a prefix is not a model";
}

// Reading: the bounded reader stops at the cap, also on a file that never ends.
TEST(BoardListFile, DevZeroIsRefusedAtTheCap) {
  tBoardList list;
  tHostError error;
  // This device gets as far as being read, unlike the pipe and the directory below, so only the
  // byte cap ends the call. The message has a path but no line, since the refusal is about the
  // file and not its text.
  EXPECT_FALSE(readBoardList("/dev/zero", list, error));
  EXPECT_EQ(error.code, kErrValueTooLarge);
  EXPECT_EQ(error.what, "/dev/zero: the board list is larger than 1048576 bytes");
}

TEST(BoardListFile, AFileAtTheCapIsReadOnePastItIsNot) {
  nHostTest::tTempDir dir;
  tBoardListLimits limits;
  limits.fileBytes = 4096;
  const std::string text = "[Dev1]\n" + kModel;
  const std::string atCap = dir.write("at.txt", text + std::string(limits.fileBytes - text.size(), '\n'));
  // One newline more than the file at the cap, 4097 bytes against 4096. Both hold the same valid
  // board, so size alone decides.
  const std::string over = dir.write("over.txt", text + std::string(limits.fileBytes - text.size() + 1, '\n'));
  tBoardList list;
  tHostError error;
  EXPECT_TRUE(readBoardList(atCap, list, error, limits)) << error.what;
  EXPECT_FALSE(readBoardList(over, list, error, limits));
  EXPECT_EQ(error.code, kErrValueTooLarge);
  EXPECT_EQ(error.what, over + ": the board list is larger than 4096 bytes");
}

TEST(BoardListFile, AMissingFileSaysSo) {
  nHostTest::tTempDir dir;
  tBoardList list;
  tHostError error;
  EXPECT_FALSE(readBoardList(dir.path() + "/none.txt", list, error));
  EXPECT_EQ(error.code, kErrSystemError);
  EXPECT_EQ(error.what, dir.path() + "/none.txt: the board list cannot be opened (No such file or directory)");
  // The directory exists, so this is an invalid argument and not the system error a missing file
  // gives; callers can tell the two apart by code.
  EXPECT_FALSE(readBoardList(dir.path(), list, error)) << "a directory is no list";
  EXPECT_EQ(error.code, kErrInvalidArgument);
  EXPECT_EQ(error.what, dir.path() + ": the board list is not a regular file");
}

// A named pipe nobody writes to is refused at once, not waited on; an empty
// path names nothing.
TEST(BoardListFile, APipeOrAnEmptyPathIsRefusedWithoutWaiting) {
  nHostTest::tTempDir dir;
  const std::string pipe = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  tBoardList list;
  tHostError error;
  // Opening a pipe for reading normally blocks until a writer comes, so a reader that did this
  // before checking the file type would hang the test here instead of failing it.
  EXPECT_FALSE(readBoardList(pipe, list, error));
  EXPECT_EQ(error.code, kErrInvalidArgument);
  EXPECT_EQ(error.what, pipe + ": the board list is not a regular file");
  EXPECT_FALSE(readBoardList("", list, error));
  EXPECT_EQ(error.code, kErrInvalidArgument);
}

// A path is outside text too: shown escaped, never breaking the line.
TEST(BoardListFile, APathWithControlBytesIsShownEscaped) {
  tBoardList list;
  tHostError error;
  // The path holds an escape sequence that clears a terminal and a newline that would split the
  // message in two. Both control bytes must come out as \x and two hex digits, with the printable
  // characters around them unchanged.
  EXPECT_FALSE(readBoardList("/nonexistent/a\x1B[2J\nb", list, error));
  EXPECT_EQ(error.what, "/nonexistent/a\\x1B[2J\\x0Ab: the board list cannot be opened (No such file or directory)");
}

}  // namespace
