// The EXTN chunk and its records, from the tests' own Python writer: the records read,
// the look-ups by name, preparation and calls by id, and damage found at every count and
// offset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "extension/extension_main.h"
#include "extension/extension_records.h"
#include "extension/external_functions.h"
#include "extension/extn_fixture.h"
#include "gamedata/extension_chunk.h"
#include "gamedata/game_data_writer.h"
#include "support/output_capture.h"

namespace {

// The chunk alone in a file: "FORM", its size, then the EXTN chunk, whose body starts at
// file offset 16.
struct ExtnImage {
  // Owns the memory that Image and Body point into, so it must outlive them and not be resized
  // while they are in use.
  std::vector<uint8_t> bytes;
  GameImage Image() {
    GameImage image;
    image.data = bytes.data();
    image.length = uint32_t(bytes.size());
    return image;
  }
  // The body follows four words: the FORM tag, its size, the EXTN tag and its size.
  uint8_t* Body() { return bytes.data() + 16; }
  uint32_t BodyLength() const { return uint32_t(bytes.size() - 16); }
  // U32 and Set count from the start of the file, not of the body, as the offsets stored in the
  // records do.
  uint32_t U32(uint32_t at) const { return LoadU32(bytes.data() + at); }
  void Set(uint32_t at, uint32_t v) { StoreU32(bytes.data() + at, v); }
};

// The 16 given to the Python writer is the file offset its body will have, so the offsets it
// stores are valid from the start of the file.
ExtnImage ExtnMake(const std::string& json) {
  const std::vector<uint8_t> body = kvextn::PythonBody(json, 16);
  ExtnImage out;
  out.bytes.resize(16 + body.size());
  std::memcpy(out.bytes.data(), "FORM", 4);
  std::memcpy(out.bytes.data() + 8, "EXTN", 4);
  // The outer size covers the EXTN tag and size, 8 bytes, as well as the body.
  StoreU32(out.bytes.data() + 4, uint32_t(8 + body.size()));
  StoreU32(out.bytes.data() + 12, uint32_t(body.size()));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!body.empty()) std::memcpy(out.bytes.data() + 16, body.data(), body.size());
  return out;
}

// Loads the chunk as the walker hands it over; false when it was found damaged.
bool ExtnLoad(ExtnImage& image) {
  // The pass is begun and the chunk named before the load, so a fault found in it is reported
  // under EXTN. Success needs both a true result and a pass without faults.
  GameData_BeginPass();
  GameData_SetCurrentChunk(ChunkTag("EXTN"));
  const bool ok = Extension_Load(image.Body(), image.BodyLength(), image.Image());
  return ok && !GameData_PassFailed();
}

// A null text becomes a tilde, so that it can be told from an empty one: a null final name and an
// empty initialisation name print as "~||".
std::string ExtnText(const char* s) {
  return s ? s : "~";
}

// Every record of the table as text.
std::string ExtnDump() {
  // Writes a package as [name|text0|text1 files], a file as (name|final|init|kind functions) and a
  // function as {name|id|kind|return type|external name|argument count|types}. An empty package
  // slot prints as [-]; an empty file or function slot is a record with its defaults.
  std::string out;
  for (CExtensionPackage* p : Extension_Packages) {
    if (!p) {
      out += "[-]";
      continue;
    }
    out += "[" + ExtnText(p->GetName()) + "|" + ExtnText(p->GetText(0)) + "|" +
           ExtnText(p->GetText(1));
    for (int32_t i = 0; i < p->GetFileCount(); ++i) {
      CExtensionFile* f = p->GetFile(i);
      out += " (" + ExtnText(f->GetFileName()) + "|" + ExtnText(f->GetFinalName()) + "|" +
             ExtnText(f->GetInitName()) + "|" + std::to_string(f->GetKind());
      for (int32_t j = 0; j < f->GetFunctionCount(); ++j) {
        CExtensionFunction* fn = f->GetFunction(j);
        out += " {" + ExtnText(fn->GetName()) + "|" + std::to_string(fn->GetId()) + "|" +
               std::to_string(fn->GetKind()) + "|" + std::to_string(fn->GetReturnType()) + "|" +
               ExtnText(fn->GetExternalName()) + "|" + std::to_string(fn->GetArgumentCount()) + "|";
        // Reads one type more than the sixteen that can be set, so the dump also shows that index
        // 16 reads as 2.
        for (int32_t t = 0; t < 17; ++t) out += std::to_string(fn->GetArgumentType(t));
        out += "}";
      }
      out += ")";
    }
    out += "]";
  }
  return out;
}

// Path of the library the tests call into, set by the build. It is pasted into the JSON unescaped,
// so it must hold no quote or backslash.
const std::string kExtnLib = KV_TEST_EXTLIB;

// The package table and the call slots are global, so each test has to leave them empty for the
// next.
class ExtensionChunkTest : public ::testing::Test {
 protected:
  // Preparing after the packages are freed rebuilds the call slots from an empty table; freeing
  // alone would leave the slots of the last test in place.
  void TearDown() override {
    Extension_FreePackages();
    Extension_Prepare();
  }
};

// A slot index of -2 means the id has no slot at all. The call then returns false and leaves the
// result as it was, which the text "kept" shows.
TEST_F(ExtensionChunkTest, AnEmptyChunkGivesAnEmptyTableAndEveryStepDoesNothing) {
  ExtnImage image = ExtnMake(R"({"packages": []})");
  ASSERT_TRUE(ExtnLoad(image));
  EXPECT_TRUE(Extension_Packages.empty());
  EXPECT_EQ(Extension_FindFunctionId("anything"), -1);
  EXPECT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_HighestId(), 0);
  EXPECT_EQ(Extension_SlotIndex(0), -2);
  RValue result("kept");
  EXPECT_FALSE(Extension_CallFunction(0, 0, nullptr, &result));
  EXPECT_STREQ(RValue_GetString(&result), "kept");
  EXPECT_TRUE(Extension_CallInitFunctions());
  EXPECT_TRUE(Extension_CallFinalFunctions());
}

// A game file without the chunk, loaded after one with it, has no packages.
TEST_F(ExtensionChunkTest, APreparationWithoutTheChunkInItsWalkDropsTheEarlierPackages) {
  ExtnImage image = ExtnMake(R"({"packages": [{"name": "p", "files": [
    {"name": "/nonexistent/a.so", "functions": [{"name": "f", "id": 0, "ext": "f"}]}]}]})");
  ASSERT_TRUE(ExtnLoad(image));
  // The library does not exist, so preparation reports a load failure; the capture keeps that out
  // of the test's output.
  kvtest::OutputCapture quiet;
  // The first preparation follows a load and keeps its packages. The second has no load before it,
  // which stands for a game file without the chunk, and empties the table and the slots.
  Extension_Prepare();
  EXPECT_EQ(Extension_FindFunctionId("f"), 0);
  Extension_Prepare();
  EXPECT_TRUE(Extension_Packages.empty());
  EXPECT_EQ(Extension_FindFunctionId("f"), -1);
  EXPECT_EQ(Extension_SlotIndex(0), -2);
}

// Types that are not given read as 2, so [1, 2, 7] prints as 127 and fourteen 2s. A null function
// has id -1, kind 0, return type 2 and argument count -1. Negative file and function counts are
// read as none, but the argument count -3 is kept as it stands.
TEST_F(ExtensionChunkTest, EveryFieldIsReadAndEmptySlotsStayEmpty) {
  ExtnImage image = ExtnMake(R"({"packages": [
    {"name": "pkg", "text0": "first", "text1": null, "files": [
      {"name": "a.so", "final": "bye", "init": "hello", "kind": 4, "functions": [
        {"name": "f", "id": 3, "kind": 12, "ret": 1, "ext": "f_ext", "types": [1, 2, 7]},
        null,
        {"name": "g", "id": -2, "kind": 11, "ret": 5, "ext": "g_ext", "argc": -3, "types": []}]},
      null,
      {"name": "b.so", "final": null, "init": "", "kind": 2, "function_count": -1}]},
    null,
    {"name": "neg", "text0": null, "text1": "x", "file_count": -4}]})");
  ASSERT_TRUE(ExtnLoad(image));
  EXPECT_EQ(ExtnDump(),
            "[pkg|first|~ (a.so|bye|hello|4 {f|3|12|1|f_ext|3|12722222222222222}"
            " {~|-1|0|2|~|-1|22222222222222222} {g|-2|11|5|g_ext|-3|22222222222222222})"
            " (~|~|~|0) (b.so|~||2)][-][neg|~|x]");
  // Names are compared with their case, so F does not find f.
  EXPECT_EQ(Extension_FindFunctionId("f"), 3);
  EXPECT_EQ(Extension_FindFunctionId("F"), -1);
  // Found only with a negative id: that id.
  EXPECT_EQ(Extension_FindFunctionId("g"), -2);
}

// Covers records made without a chunk: their defaults, their bounds, and what growing and
// shrinking do to those already there.
TEST_F(ExtensionChunkTest, TheCountSettersMakeAndDropRecords) {
  CExtensionPackage package;
  EXPECT_EQ(std::strncmp(package.GetName(), "temp", 4), 0);
  // Skips the four letters of "temp" to read the number of the default name, which lies between 0
  // and 998.
  const int n = std::atoi(package.GetName() + 4);
  EXPECT_TRUE(n >= 0 && n <= 998) << package.GetName();
  package.SetFileCount(3);
  ASSERT_EQ(package.GetFileCount(), 3);
  // An index equal to the count or below zero gives null.
  EXPECT_EQ(package.GetFile(3), nullptr);
  EXPECT_EQ(package.GetFile(-1), nullptr);
  CExtensionFile* first = package.GetFile(0);
  first->SetFunctionCount(2);
  CExtensionFunction* f = first->GetFunction(1);
  EXPECT_EQ(f->GetArgumentCount(), -1);
  EXPECT_EQ(f->GetReturnType(), 2);
  EXPECT_EQ(f->GetKind(), 0);
  EXPECT_EQ(f->GetName(), nullptr);
  // Index 15 is the last that can be set; setting 16 is ignored and it still reads as 2.
  f->SetArgumentType(15, 1);
  f->SetArgumentType(16, 1);
  EXPECT_EQ(f->GetArgumentType(15), 1);
  EXPECT_EQ(f->GetArgumentType(16), 2);
  package.SetFileCount(1);
  EXPECT_EQ(package.GetFileCount(), 1);
  // Shrinking keeps the records below the new count at their addresses, so the pointer taken
  // earlier can still be used on the next line.
  EXPECT_EQ(package.GetFile(0), first);
  // A negative count is taken as 0 and drops the records.
  first->SetFunctionCount(-5);
  EXPECT_EQ(first->GetFunctionCount(), 0);
  package.SetFileCount(-1);
  EXPECT_EQ(package.GetFileCount(), 0);
}

// Order decides between equal names: files in their order, then packages in theirs. For "neg" the
// first package offers only -5, so the search goes on and returns 6; for "late" its 8 is usable
// and the 9 in the second package is never reached.
TEST_F(ExtensionChunkTest, TheFirstFunctionOfANameIsFound) {
  ExtnImage image = ExtnMake(R"({"packages": [
    {"name": "one", "files": [
      {"name": "a.so", "functions": [{"name": "dup", "id": 1}, {"name": "dup", "id": 2}]},
      {"name": "b.so", "functions": [{"name": "dup", "id": 3}, {"name": "neg", "id": -5},
                                     {"name": "late", "id": 8}]}]},
    {"name": "two", "files": [
      {"name": "c.so", "functions": [{"name": "neg", "id": 6}, {"name": "late", "id": 9}]}]}]})");
  ASSERT_TRUE(ExtnLoad(image));
  EXPECT_EQ(Extension_Packages[0]->FindFunction("dup")->GetId(), 1);
  EXPECT_EQ(Extension_Packages[0]->FindFunction("Dup"), nullptr);
  EXPECT_EQ(Extension_FindFunctionId("dup"), 1);
  // The first package's function has no usable id: the next package answers.
  EXPECT_EQ(Extension_FindFunctionId("neg"), 6);
  EXPECT_EQ(Extension_FindFunctionId("late"), 8);
}

// The first fifteen types are 2 and the last five are 1. The count of 20 survives the load, index
// 15 holds the sixteenth type, 1, and index 16 reads as 2 although the file has a 1 there.
TEST_F(ExtensionChunkTest, AnArgumentCountOfTwentyIsKeptAndItsDefinitionRefused) {
  ExtnImage image = ExtnMake(R"({"packages": [{"name": "p", "files": [{"name": ")" + kExtnLib +
                             R"(", "functions": [{"name": "wide", "id": 0, "ext": "kvt_sum16",
       "types": [2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1]}]}]}]})");
  ASSERT_TRUE(ExtnLoad(image));
  CExtensionFunction* f = Extension_Packages[0]->FindFunction("wide");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetArgumentCount(), 20);
  EXPECT_EQ(f->GetArgumentType(15), 1);
  EXPECT_EQ(f->GetArgumentType(16), 2);
  kvtest::OutputCapture output;
  // The global console points at a local object until it is restored. No assertion that returns
  // early may stand in between, or the pointer would outlive the capture.
  tagIConsole* debug = DebugConsole;
  DebugConsole = &output;
  Extension_Prepare();
  DebugConsole = debug;
  EXPECT_NE(output.text.find("ERROR :: DLL_Define :: function kvt_sum16 has too many parameters "
                             "(limit 16) - has 20\n"),
            std::string::npos)
      << output.text;
  // Here -1 means that the id has a slot but no usable function, unlike the -2 of an id without a
  // slot.
  EXPECT_EQ(Extension_SlotIndex(0), -1);
  RValue result("kept");
  // A call to such a slot counts as handled: it returns true and replaces the result with the
  // number 0.
  EXPECT_TRUE(Extension_CallFunction(0, 0, nullptr, &result));
  EXPECT_EQ(result.Kind(), KIND_NUMBER);
  EXPECT_EQ(result.val, 0);
}

// Loading keeps the maker's package, so its function is found at first; preparation removes it.
// The highest id then falls from 12 to 7, as the ids of the removed package no longer count.
TEST_F(ExtensionChunkTest, PreparationDropsTheMakersPackageAndLaterIdsTakeTheSlot) {
  ExtnImage image = ExtnMake(R"({"packages": [
    {"name": "VexoGames", "files": [{"name": ")" +
                             kExtnLib +
                             R"(", "init": "kvt_answer_init",
      "functions": [{"name": "maker", "id": 12, "ext": "kvt_answer"}]}]},
    {"name": "game", "files": [{"name": ")" +
                             kExtnLib + R"(", "functions": [
      {"name": "answer", "id": 7, "ext": "kvt_answer"},
      {"name": "add", "id": 7, "ext": "kvt_add", "types": [2, 2]},
      {"name": "skipped", "id": -1, "ext": "kvt_answer"}]}]}]})");
  ASSERT_TRUE(ExtnLoad(image));
  EXPECT_EQ(Extension_FindFunctionId("maker"), 12);
  ASSERT_TRUE(Extension_Prepare());
  // The place is set to null rather than erased, so the other packages keep their indices and code
  // walking the table has to expect null.
  EXPECT_EQ(Extension_Packages[0], nullptr);
  EXPECT_EQ(Extension_FindFunctionId("maker"), -1);
  EXPECT_EQ(Extension_HighestId(), 7);
  // Its file's initialisation function is not run either.
  EXPECT_TRUE(Extension_CallInitFunctions());
  // 40 + 2 gives 42 through kvt_add, which was defined after kvt_answer under the same id 7.
  RValue args[2] = {RValue(40), RValue(2)};
  RValue result;
  EXPECT_TRUE(Extension_CallFunction(7, 2, args, &result));
  EXPECT_EQ(result.val, 42);
  // The slot belongs to the two-argument function defined last.
  EXPECT_TRUE(Extension_CallFunction(7, 0, nullptr, &result));
  EXPECT_EQ(result.val, 0);
  // The ids just outside the range 0 to 7 are refused and leave the result untouched.
  for (int32_t id : {-1, 8}) {
    RValue kept("kept");
    EXPECT_FALSE(Extension_CallFunction(id, 0, nullptr, &kept)) << id;
    EXPECT_STREQ(RValue_GetString(&kept), "kept");
  }
  // An id inside the range but without a function is refused as well.
  EXPECT_FALSE(Extension_CallFunction(3, 0, nullptr, &result));
}

// The call table holds the ids that have functions, however large the highest is; an id
// whose function index (500000 + id) would not fit is damage.
TEST_F(ExtensionChunkTest, ALargeIdIsCalledWithoutATableUpToIt) {
  // 500000 + 2147483647 exceeds the largest signed 32-bit value, so the load fails.
  ExtnImage image =
      ExtnMake(R"({"packages": [{"name": "p", "files": [{"name": ")" + kExtnLib +
               R"(", "functions": [{"name": "far", "id": 2147483647, "ext": "kvt_answer"},
       {"name": "near", "id": 2, "ext": "kvt_answer"}]}]}]})");
  {
    kvtest::OutputCapture quiet;
    EXPECT_FALSE(ExtnLoad(image));
  }
  // 2146983647 is the largest id accepted: adding 500000 gives exactly 2147483647.
  image = ExtnMake(R"({"packages": [{"name": "p", "files": [{"name": ")" + kExtnLib +
                   R"(", "functions": [{"name": "far", "id": 2146983647, "ext": "kvt_answer"},
       {"name": "near", "id": 2, "ext": "kvt_answer"}]}]}]})");
  ASSERT_TRUE(ExtnLoad(image));
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_HighestId(), 2146983647);
  RValue result;
  EXPECT_TRUE(Extension_CallFunction(2146983647, 0, nullptr, &result));
  EXPECT_EQ(result.val, 42);
  EXPECT_TRUE(Extension_CallFunction(2, 0, nullptr, &result));
  // 1000 lies between the two defined ids, so being below the highest is not enough to be
  // callable.
  EXPECT_FALSE(Extension_CallFunction(1000, 0, nullptr, &result));
}

// The library is tried again for each function instead of once for the file, hence three messages.
// The ids still get slots, so calling them returns true with the number 0.
TEST_F(ExtensionChunkTest, AFileThatIsNoLibraryGivesALoadFailurePerFunction) {
  ExtnImage image = ExtnMake(R"({"packages": [{"name": "scripts", "files": [
    {"name": "/nonexistent/helpers.kvl", "kind": 2, "functions": [
      {"name": "a", "id": 0, "ext": "a"}, {"name": "b", "id": 1, "ext": "b"},
      {"name": "c", "id": 2, "ext": "c"}]}]}]})");
  ASSERT_TRUE(ExtnLoad(image));
  kvtest::OutputCapture output;
  tagIConsole* debug = DebugConsole;
  DebugConsole = &output;
  Extension_Prepare();
  DebugConsole = debug;
  size_t count = 0;
  // Each search resumes one character after the last match, which keeps the loop from finding the
  // same message twice.
  for (size_t at = 0; (at = output.text.find("LoadLibraryW /nonexistent/helpers.kvl failed with "
                                             "error code ",
                                             at)) != std::string::npos;
       ++at)
    ++count;
  EXPECT_EQ(count, 3u) << output.text;
  for (int32_t id = 0; id < 3; ++id) {
    RValue result("x");
    EXPECT_TRUE(Extension_CallFunction(id, 0, nullptr, &result));
    EXPECT_EQ(result.Kind(), KIND_NUMBER);
    EXPECT_EQ(result.val, 0);
  }
}

// Each count and offset set so that what it describes ends one byte (or one word) past
// the end: the load fails naming the chunk and keeps no packages.
TEST_F(ExtensionChunkTest, EveryCountAndOffsetPastTheEndFailsTheLoad) {
  // One package, one file and one function are enough, as each kind of count and offset then
  // occurs once and can be damaged alone.
  const std::string json = R"({"packages": [{"name": "p", "text0": "t0", "text1": "t1",
    "files": [{"name": "f.so", "final": "fin", "init": "ini", "functions": [
      {"name": "fn", "id": 0, "ext": "ext", "types": [2, 1]}]}]}]})";
  // File offsets of the records, from the body's own lists.
  struct Places {
    uint32_t package, file, function;
  };
  // Follows the first entry of each list. The package count is at file offset 16 and the first
  // package offset at 20. A package has its file offsets from byte 16, a file has its function
  // offsets from byte 20.
  auto places = [](const ExtnImage& im) {
    Places p{};
    p.package = im.U32(20);
    p.file = im.U32(p.package + 16);
    p.function = im.U32(p.file + 20);
    return p;
  };
  // The damage functions get the file's length as end, which is also the first offset outside it.
  // A package takes 16 bytes before its list, a file 20 and a function 24, so offsets of end - 15,
  // end - 19 and end - 23 make each one run a single byte over. The function id becomes
  // 2146983648, one above the largest accepted.
  struct Case {
    const char* what;
    std::function<void(ExtnImage&, const Places&, uint32_t end)> damage;
  } cases[] = {
      {"package count",
       [](ExtnImage& im, const Places&, uint32_t) { im.Set(16, (im.BodyLength() - 4) / 4 + 1); }},
      {"package offset", [](ExtnImage& im, const Places&, uint32_t end) { im.Set(20, end - 15); }},
      {"package name",
       [](ExtnImage& im, const Places& p, uint32_t end) { im.Set(p.package, end); }},
      {"package text0",
       [](ExtnImage& im, const Places& p, uint32_t end) { im.Set(p.package + 4, end); }},
      {"package text1",
       [](ExtnImage& im, const Places& p, uint32_t end) { im.Set(p.package + 8, end); }},
      {"file count",
       [](ExtnImage& im, const Places& p, uint32_t end) {
         // The division gives the number of whole offset words that fit between the list's start
         // and the end; one more cannot fit.
         im.Set(p.package + 12, (end - (p.package + 16)) / 4 + 1);
       }},
      {"file offset",
       [](ExtnImage& im, const Places& p, uint32_t end) { im.Set(p.package + 16, end - 19); }},
      {"file name", [](ExtnImage& im, const Places& p, uint32_t end) { im.Set(p.file, end); }},
      {"final name", [](ExtnImage& im, const Places& p, uint32_t end) { im.Set(p.file + 4, end); }},
      {"init name", [](ExtnImage& im, const Places& p, uint32_t end) { im.Set(p.file + 8, end); }},
      {"function count", [](ExtnImage& im, const Places& p,
                            uint32_t end) { im.Set(p.file + 16, (end - (p.file + 20)) / 4 + 1); }},
      {"function offset",
       [](ExtnImage& im, const Places& p, uint32_t end) { im.Set(p.file + 20, end - 23); }},
      {"function name",
       [](ExtnImage& im, const Places& p, uint32_t end) { im.Set(p.function, end); }},
      {"external name",
       [](ExtnImage& im, const Places& p, uint32_t end) { im.Set(p.function + 16, end); }},
      // An id whose function index would not fit.
      {"function id", [](ExtnImage& im, const Places& p,
                         uint32_t) { im.Set(p.function + 4, 0x7FFFFFFF - 499999); }},
      {"argument count",
       [](ExtnImage& im, const Places& p, uint32_t end) {
         // The types follow the 24 fixed bytes, one word each, so the same reckoning applies to
         // them.
         im.Set(p.function + 20, (end - (p.function + 24)) / 4 + 1);
       }},
      // A text whose terminator would lie past the end.
      {"unterminated text",
       [](ExtnImage& im, const Places& p, uint32_t end) {
         // The name starts on the last byte, inside the file, and that byte is no longer a zero,
         // so reading it would run past the end.
         im.bytes.back() = 'x';
         im.Set(p.function + 16, end - 1);
       }},
  };
  {
    // Loads the undamaged image first, so that a failure below can only come from the damage.
    ExtnImage whole = ExtnMake(json);
    ASSERT_TRUE(ExtnLoad(whole));
    ASSERT_EQ(Extension_Packages.size(), 1u);
    ASSERT_EQ(Extension_FindFunctionId("fn"), 0);
  }
  for (const Case& c : cases) {
    // Each case starts from a fresh image, and its places are read before the damage, while the
    // offsets are still good.
    ExtnImage image = ExtnMake(json);
    c.damage(image, places(image), uint32_t(image.bytes.size()));
    kvtest::OutputCapture quiet;
    EXPECT_FALSE(ExtnLoad(image)) << c.what;
    // The fault text has to name the chunk; a bare failure would not tell which part of the game
    // file is bad.
    EXPECT_NE(std::string(GameData_FirstFault()).find("EXTN"), std::string::npos)
        << c.what << ": " << GameData_FirstFault();
    EXPECT_TRUE(Extension_Packages.empty()) << c.what;
  }
}

// The project's own writer and the Python writer describe the same records.
TEST_F(ExtensionChunkTest, TheGameDataWriterWritesWhatThePythonWriterWrites) {
  // The null file and the null package check that both writers store empty slots alike.
  const std::string json = R"({"packages": [
    {"name": "pkg", "text0": "a", "text1": "b", "files": [
      {"name": "lib.so", "final": "fin", "init": "ini", "kind": 1, "functions": [
        {"name": "f", "id": 4, "kind": 12, "ret": 1, "ext": "f_x", "types": [1, 2]},
        {"name": "g", "id": 5, "kind": 11, "ret": 2, "ext": "g_x", "types": []}]},
      null]},
    null]})";
  const std::vector<uint8_t> python = kvextn::GameWithExtensions(json, [](auto&) {});
  gamedata::GameDataWriter w;
  // Fields left out here, such as the file's kind and the kind and return type of "g", rely on the
  // writer's defaults matching the 1, 11 and 2 spelled out in the JSON.
  gamedata::WriteExtensions(
      w, {{.name = "pkg",
           .text0 = "a",
           .text1 = "b",
           .files = {{.name = "lib.so",
                      .final = "fin",
                      .init = "ini",
                      .functions = {{.name = "f",
                                     .id = 4,
                                     .kind = 12,
                                     .returnType = 1,
                                     .externalName = "f_x",
                                     .argumentTypes = {1, 2}},
                                    {.name = "g", .id = 5, .externalName = "g_x"}}},
                     {.present = false}}},
          {.present = false}});
  const std::vector<uint8_t> own = w.Build();
  std::string dumps[2];
  int i = 0;
  // The loop variable is a copy, so its bytes last for one turn only; the dump is taken within
  // that turn.
  for (std::vector<uint8_t> file : {python, own}) {
    // The position found is that of the chunk's body, so its length is the word 4 bytes before it.
    const long at = gamedata::FindChunk(file, "EXTN");
    ASSERT_GT(at, 0);
    // The image spans the whole file, not just the chunk, because the stored offsets count from
    // the file's start.
    GameImage image;
    image.data = file.data();
    image.length = uint32_t(file.size());
    GameData_BeginPass();
    GameData_SetCurrentChunk(ChunkTag("EXTN"));
    ASSERT_TRUE(Extension_Load(file.data() + at, LoadU32(file.data() + at - 4), image));
    dumps[i++] = ExtnDump();
  }
  EXPECT_EQ(dumps[0], dumps[1]);
  // Comparing with a fixed text as well catches both dumps being wrong in the same way, for
  // instance both empty.
  EXPECT_EQ(dumps[0],
            "[pkg|a|b (lib.so|fin|ini|1 {f|4|12|1|f_x|2|12222222222222222}"
            " {g|5|11|2|g_x|0|22222222222222222}) (~|~|~|0)][-]");
}

}  // namespace
