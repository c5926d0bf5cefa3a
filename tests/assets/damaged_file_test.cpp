// Damaged game data files fail the load with a message naming the chunk; no reader
// steps outside the file (the fuzz target checks the same under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "assets/chunk_walker.h"
#include "assets/game_header.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "loader_fixture.h"

namespace {

using File = std::vector<uint8_t>;
using gamedata::FindChunk;

// Spells each word out low byte first, whatever the host's byte order, so 0x45000000 becomes the
// bytes 00 00 00 45.
std::vector<uint8_t> DamagedFileWords(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  return out;
}

// Builds the intact file that each case damages. The cases find their targets by fixed offsets, so
// the counts here are part of their numbers: a second function, for example, would move the
// code-locals count away from byte 16 of FUNC, where a case writes.
File RichFile() {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec h;
  h.configName = "Release";
  h.roomOrder = {0, 1};
  w.SetHeader(h);
  int a = w.AddCodeEntry({.name = "kvl_Script_main",
                          .code = DamagedFileWords({0x45000000, 0xa0000000, 0xd9000000, 0})});
  w.AddVariable({.name = "score", .scope = -1, .index = 0, .uses = {{a, 0}}});
  w.AddFunction({.name = "show_message", .uses = {{a, 8}}});
  w.AddCodeLocals({.codeName = "kvl_Script_main", .locals = {{0, "i"}}});
  w.AddGlobalInit(0);
  w.AddTexturePageEntry({.texture = 0});
  w.AddTexture({.image = {1, 2, 3, 4}});
  // The room order's two rooms, and a gap after them that holds none.
  gamedata::WriteRooms(w, {{.name = "rm_a"}, {.name = "rm_b"}, {.present = false}});
  return w.Build();
}

uint32_t Get(const File& f, size_t at) {
  uint32_t v;
  std::memcpy(&v, &f[at], 4);
  return v;
}
void Put(File& f, size_t at, uint32_t v) {
  std::memcpy(&f[at], &v, 4);
}
// Makes the size word at byte 4 agree with the new length; it counts what follows the eight-byte
// FORM header, so 1000 bytes give 992. Without this a resized file is refused for its size word
// before the check the case aims at.
void FixSize(File& f) {
  Put(f, 4, uint32_t(f.size() - 8));
}
// Gives the offset of the chunk's contents, not of its header; the length word is the four bytes
// before it, which is why one case writes to Chunk(f, "GEN8") - 4.
size_t Chunk(const File& f, const char (&tag)[5]) {
  long at = FindChunk(f, tag);
  EXPECT_GT(at, 0) << tag;
  return size_t(at);
}
// The first entry of a chunk's offset list.
size_t FirstItem(const File& f, const char (&tag)[5]) {
  // The list follows the count word, hence the 4. Its entries count from the start of the file, so
  // the result goes straight into Get and Put without adding the chunk's offset.
  return Get(f, Chunk(f, tag) + 4);
}

// The name also becomes part of the test's name, so two cases must not share one, even after
// punctuation has turned into underscores.
struct DamageCase {
  const char* name;
  std::function<void(File&)> damage;
  const char* message;
};

// Offsets are counted from the chunk's contents. In GEN8 the room order's count is at 128 and its
// first entry at 132; as the contents begin at byte 16 of the file, the message says offset 148.
// In FUNC the one function takes bytes 4 to 15 (name, use count, use), so the code-locals count is
// at 16 and the first entry's number of locals at 20. An entry offset such as the file's size less
// 4 starts inside the file but leaves too little room for the entry.
const DamageCase kCases[] = {
    {"truncated", [](File& f) { f.resize(f.size() - 10); }, "its size word says"},
    {"truncated with a matching size word",
     [](File& f) {
       // Cuts into the last chunk, TXTR, whose own length word now reaches past the end.
       f.resize(f.size() - 10);
       FixSize(f);
     },
     "chunk TXTR: its length"},
    {"size word one more", [](File& f) { Put(f, 4, Get(f, 4) + 1); }, "its size word says"},
    {"size word one less", [](File& f) { Put(f, 4, Get(f, 4) - 1); }, "its size word says"},
    {"shorter than a FORM header", [](File& f) { f.resize(6); }, "too short for a FORM header"},
    {"chunk header cut short",
     [](File& f) {
       // Adds a tag with no length word after it, four bytes where a chunk header takes eight.
       f.insert(f.end(), {'A', 'B', 'C', 'D'});
       FixSize(f);
     },
     "is cut short"},
    {"header length past the end", [](File& f) { Put(f, Chunk(f, "GEN8") - 4, 0x7fffff00); },
     "chunk GEN8: its length"},
    {"room order count larger than the header",
     [](File& f) { Put(f, Chunk(f, "GEN8") + 128, 0x40000000); }, "chunk GEN8: the room order"},
    {"room order entry past the rooms", [](File& f) { Put(f, Chunk(f, "GEN8") + 132, 0x7fffffff); },
     "chunk GEN8, offset 148: room order entry 0 names room 2147483647, which the file does not "
     "hold (it holds 3 rooms)"},
    {"room order entry below the rooms",
     [](File& f) { Put(f, Chunk(f, "GEN8") + 132, 0xffffffff); },
     "chunk GEN8, offset 148: room order entry 0 names room -1"},
    {"room order entry naming the gap", [](File& f) { Put(f, Chunk(f, "GEN8") + 132, 2); },
     "chunk GEN8, offset 148: room order entry 0 names room 2"},
    {"configuration name past the end",
     [](File& f) { Put(f, Chunk(f, "GEN8") + 8, uint32_t(f.size() + 100)); },
     "chunk GEN8: the configuration name"},
    {"game name without its NUL",
     [](File& f) { Put(f, Chunk(f, "GEN8") + 40, uint32_t(f.size() - 1)); },
     "chunk GEN8: the game name"},
    {"string count larger than the chunk", [](File& f) { Put(f, Chunk(f, "STRG"), 0xffffffff); },
     "chunk STRG: its string count"},
    {"string offset past the end",
     [](File& f) { Put(f, Chunk(f, "STRG") + 4, uint32_t(f.size())); }, "chunk STRG: string 0"},
    {"string length past the end", [](File& f) { Put(f, FirstItem(f, "STRG"), 0x7ffffff0); },
     "chunk STRG: string 0"},
    {"string without its NUL",
     [](File& f) {
       // A string is its length word, its characters and a NUL, so for the seven characters of
       // "Release" the NUL is 4 + 7 = 11 bytes in. The length itself stays right.
       size_t at = FirstItem(f, "STRG");
       f[at + 4 + Get(f, at)] = 'x';
     },
     "chunk STRG: string 0"},
    {"code entry count larger than the chunk",
     [](File& f) { Put(f, Chunk(f, "CODE"), 0x10000000); }, "chunk CODE: its code entry count"},
    {"code entry offset past the end",
     [](File& f) { Put(f, Chunk(f, "CODE") + 4, uint32_t(f.size() - 4)); },
     "chunk CODE: code entry 0"},
    {"byte code longer than the file",
     [](File& f) { Put(f, FirstItem(f, "CODE") + 4, 0x10000000); },
     "chunk CODE: the byte code of code entry 0"},
    {"byte code before the file", [](File& f) { Put(f, FirstItem(f, "CODE") + 12, 0x80000000); },
     "chunk CODE: the byte code of code entry 0"},
    {"code name past the end",
     [](File& f) { Put(f, FirstItem(f, "CODE"), uint32_t(f.size() + 5)); },
     "chunk CODE: the name of code entry 0"},
    {"variable name past the end",
     [](File& f) { Put(f, Chunk(f, "VARI") + 12, uint32_t(f.size() + 8)); },
     "chunk VARI: the name of variable 0"},
    {"variable use past the end",
     [](File& f) { Put(f, Chunk(f, "VARI") + 28, uint32_t(f.size())); },
     "chunk VARI: use 0 of score"},
    {"variable use outside the code", [](File& f) { Put(f, Chunk(f, "VARI") + 28, 16); },
     "chunk VARI: use 0 of score lies outside the code"},
    {"variable with more uses than the code holds",
     [](File& f) { Put(f, Chunk(f, "VARI") + 24, 0x7fffffff); },
     "chunk VARI: score has 2147483647 uses"},
    {"function count larger than the chunk", [](File& f) { Put(f, Chunk(f, "FUNC"), 0x20000000); },
     "chunk FUNC: its function count"},
    {"function name past the end",
     [](File& f) { Put(f, Chunk(f, "FUNC") + 4, uint32_t(f.size() + 3)); },
     "chunk FUNC: the name of function 0"},
    {"function use outside the code",
     [](File& f) { Put(f, Chunk(f, "FUNC") + 12, uint32_t(Chunk(f, "FUNC"))); },
     "chunk FUNC: use 0 of show_message lies outside the code"},
    {"code-locals count larger than the chunk",
     [](File& f) { Put(f, Chunk(f, "FUNC") + 16, 0x01000000); },
     "chunk FUNC: the code-locals count"},
    {"code-locals entries past the chunk", [](File& f) { Put(f, Chunk(f, "FUNC") + 20, 5000); },
     "chunk FUNC: the 5000 locals"},
    {"global-initialisation count larger than the chunk",
     [](File& f) { Put(f, Chunk(f, "GLOB"), 0x00ffffff); }, "chunk GLOB: its count"},
    {"texture-page count larger than the chunk",
     [](File& f) { Put(f, Chunk(f, "TPAG"), 0x00ffffff); }, "chunk TPAG: its entry count"},
    {"texture-page entry past the end",
     [](File& f) { Put(f, Chunk(f, "TPAG") + 4, uint32_t(f.size() - 10)); },
     "chunk TPAG: texture-page entry 0"},
    {"texture count larger than the chunk", [](File& f) { Put(f, Chunk(f, "TXTR"), 0x00ffffff); },
     "chunk TXTR: its texture count"},
    {"texture entry past the end",
     [](File& f) { Put(f, Chunk(f, "TXTR") + 4, uint32_t(f.size() - 4)); },
     "chunk TXTR: texture entry 0"},
    {"texture image past the end",
     [](File& f) { Put(f, FirstItem(f, "TXTR") + 8, uint32_t(f.size())); },
     "chunk TXTR: the image of texture 0"},
};

// The TEST_F tests below share this class but must not call GetParam, which has a value only
// inside a TEST_P.
class DamagedFileTest : public kvtest::LoaderTest,
                        public ::testing::WithParamInterface<DamageCase> {};

// Whether the first fault of the passes says `message`: "chunk TXTR: its length" is the
// fault "chunk TXTR, offset <n>: its length ...". The refusal says it, not the output
// console, which logs only the faults after it.
::testing::AssertionResult DamagedFileFaultSays(const char* message) {
  const std::string fault = GameData_FirstFault();
  std::string want = message;
  const size_t colon = want.find(": ");
  bool says = fault.find(want) != std::string::npos;
  if (!says && want.rfind("chunk ", 0) == 0 && colon != std::string::npos)
    says = fault.rfind(want.substr(0, colon) + ", offset ", 0) == 0 &&
           fault.find(want.substr(colon)) != std::string::npos;
  if (says) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "first fault: " << fault << "\nwant: " << message;
}

TEST_P(DamagedFileTest, FailsWithAMessage) {
  File file = RichFile();
  {
    // The undamaged file has to load first, so that a failure further down comes from the damage
    // and not from what RichFile builds.
    File intact = file;
    ASSERT_TRUE(Load(intact)) << Log();
  }
  // Drops what the intact load wrote, so the checks below see the damaged load's lines alone.
  output_.text.clear();
  GetParam().damage(file);
  EXPECT_FALSE(Load(file));
  EXPECT_TRUE(DamagedFileFaultSays(GetParam().message)) << output_.text;
  EXPECT_EQ(output_.text.find(GameData_FirstFault()), std::string::npos) << output_.text;
}

// Test names may hold only letters, digits and underscores, so "code-locals" becomes
// "code_locals". The cast is needed because isalnum is undefined for a negative char.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedFileTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  for (const char* c = info.param.name; *c; ++c)
    n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return n;
});

// The game enters only the first room of the order unasked; a later entry is reached by a
// room change, which refuses a room that does not exist. So a later entry naming no room
// (past the rooms, below them, the gap) leaves the file whole.
TEST_F(DamagedFileTest, ALaterRoomOrderEntryNamingNoRoomLoads) {
  for (uint32_t room : {7u, 0xffffffffu, 2u, 0x7fffffffu}) {
    SCOPED_TRACE(room);
    File file = RichFile();
    // 136 is the second entry, after the count at 128 and the first entry at 132, which stays 0
    // and names a room the file holds.
    Put(file, Chunk(file, "GEN8") + 136, room);
    EXPECT_TRUE(Load(file)) << Log();
    EXPECT_EQ(g_GameHeader.roomOrder, (std::vector<int32_t>{0, int32_t(room)}));
  }
}

TEST_F(DamagedFileTest, HeaderTooShortForItsVersion) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec h;
  h.tag = "GENL";
  w.SetHeader(h);
  // Byte 1 holds the version, so this is a version 15 header that ends at byte 40, where the word
  // for the game name would begin.
  std::vector<uint8_t> tiny(40, 0);
  tiny[1] = 15;
  w.AddRawChunk("GEN8", tiny);
  File file = w.Build();
  EXPECT_FALSE(Load(file));
  EXPECT_TRUE(DamagedFileFaultSays("chunk GEN8: 40 bytes are too few for a version 15 header"));
}

}  // namespace
