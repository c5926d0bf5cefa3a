// A game data file written by a second, independent writer (a short Python program
// using only the struct module) loads as the file's layout says. The writer in
// tools/gamedata and the loader share their tag table and integrity rule; this one
// shares nothing with them.
#include <gtest/gtest.h>

#include <cstring>

#include "assets/code_tables.h"
#include "assets/game_header.h"
#include "assets/room_table.h"
#include "loader_fixture.h"
#include "support/test_support.h"

namespace {

constexpr const char* kWriter = R"PY(
import struct
def u32(v): return struct.pack('<I', v & 0xffffffff)
def i32(v): return struct.pack('<i', v)
strings = ['philtrone', 'PHILTRONE', 'Py Display', 'kvl_Script_main', 'kvl_Script_b',
           'score', 'show_message', 'i', 'rm_0', 'rm_1', 'rm_2']

def fnv(data):
    h = 0xcbf29ce484222325
    for i, b in enumerate(data):
        if 92 <= i < 100: continue
        h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
    return h

def header(S):
    h = bytearray()
    h += bytes([0, 15, 0, 0]) + u32(S['philtrone']) + u32(0) + u32(100007) + u32(10000003)
    h += u32(99) + u32(11) + u32(12) + u32(13) + u32(14) + u32(S['PHILTRONE']) + i32(2)
    h += bytes(12) + u32(800) + u32(600) + u32(0x10) + bytes(20) + bytes(8)
    h += u32(S['Py Display']) + struct.pack('<QQ', 7, 5) + u32(321) + u32(0)
    h += u32(2) + i32(2) + i32(0)
    h += bytes(range(40))
    h[92:100] = struct.pack('<Q', fnv(h))  # the game speed after it is not covered
    return h + struct.pack('<f', 30.0)

def code(S, base):
    e0, e1 = base + 12, base + 32
    c0, c1 = base + 52, base + 68
    out = u32(2) + u32(e0) + u32(e1)
    out += u32(S['kvl_Script_main']) + u32(16) + struct.pack('<HH', 2, 1) + i32(c0 - (e0 + 12)) + u32(0)
    out += u32(S['kvl_Script_b']) + u32(8) + struct.pack('<HH', 0, 0) + i32(c1 - (e1 + 12)) + u32(0)
    out += u32(0x45000000) + u32(0xa0000000 | (c1 - c0)) + u32(0xd9000000) + u32(0)
    out += u32(0x45000000) + u32(0x20000000)
    return out, c0

def rooms(S, base):
    # Three rooms of the oldest record form (88 bytes), their four lists the one empty list.
    empty = base + 16 + 3 * 88
    out = u32(3) + b''.join(u32(base + 16 + 88 * i) for i in range(3))
    for i in range(3):
        out += u32(S['rm_%d' % i]) + u32(0) + u32(640) + u32(480) + u32(60) + u32(0) + u32(0)
        out += u32(1) + i32(-1) + struct.pack('<Hh', 0, 0) + u32(empty) * 4
        out += u32(0) + bytes(16) + struct.pack('<fff', 0, 10, 0.1)
    return out + u32(0)

def build(S):
    chunks = []
    pos = 8
    def add(tag, data):
        nonlocal pos
        chunks.append(tag + u32(len(data)) + bytes(data))
        pos += 8 + len(data)
    add(b'GEN8', header(S))
    body, c0 = code(S, pos + 8)
    add(b'CODE', body)
    add(b'VARI', i32(0) + i32(1) + i32(1) + u32(S['score']) + i32(-1) + i32(3) + u32(2) + u32(c0))
    add(b'FUNC', u32(1) + u32(S['show_message']) + u32(1) + u32(c0 + 8) +
        u32(1) + u32(1) + u32(S['kvl_Script_main']) + i32(0) + u32(S['i']))
    add(b'ROOM', rooms(S, pos + 8))
    base = pos + 8
    table = u32(len(strings))
    records = b''
    offsets = {}
    at = base + 4 + 4 * len(strings)
    for s in strings:
        offsets[s] = at + 4
        table += u32(at)
        rec = u32(len(s)) + s.encode() + b'\0'
        rec += bytes(-len(rec) % 4)
        records += rec
        at += len(rec)
    add(b'STRG', table + records)
    return b''.join(chunks), offsets

_, S = build({s: 0 for s in strings})
body, S2 = build(S)
assert S2 == S
data = b'FORM' + u32(len(body)) + body
open(PATH, 'wb').write(data)
print(len(data))
)PY";

class PythonWriterTest : public kvtest::LoaderTest {};

uint32_t PythonWriterWordAt(const uint8_t* p, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}

TEST_F(PythonWriterTest, IndependentFileLoads) {
  kvtest::TempDir dir;
  const std::string path = dir.File("py.win");
  int rc = -1;
  const std::string out = kvtest::RunPython("PATH = '" + path + "'\n" + std::string(kWriter), &rc);
  ASSERT_EQ(rc, 0) << out;
  const std::string bytes = kvtest::ReadFile(path);
  ASSERT_EQ(std::to_string(bytes.size()) + "\n", out);
  std::vector<uint8_t> file(bytes.begin(), bytes.end());
  ASSERT_TRUE(Load(file)) << Log();

  const GameHeader& g = g_GameHeader;
  EXPECT_EQ(g.version, 15);
  EXPECT_EQ(g.fileName, "philtrone");
  EXPECT_EQ(g.gameName, "PHILTRONE");
  EXPECT_EQ(g.configName, "Default");
  EXPECT_EQ(g.displayName, "Py Display");
  EXPECT_EQ(g.gameId, 99u);
  EXPECT_EQ(g.idExtra[3], 14u);
  EXPECT_EQ(g.windowWidth, 800u);
  EXPECT_EQ(g.windowHeight, 600u);
  EXPECT_EQ(g.value104, 7u);
  EXPECT_EQ(g.featureFlags, 5u);
  EXPECT_EQ(g.steamAppId, 321u);
  EXPECT_EQ(g.roomOrder, (std::vector<int32_t>{2, 0}));
  EXPECT_STREQ(Room_GetName(2), "rm_2");
  EXPECT_EQ(g.gameSpeed, 30.0);
  EXPECT_EQ(fake_.lastInstanceId, 100007);
  EXPECT_TRUE(GameData_HasIntegrityData());
  EXPECT_TRUE(GameData_IntegrityTest());

  ASSERT_EQ(g_CodeEntries.size(), 2u);
  EXPECT_STREQ(g_CodeEntries[1].name, "kvl_Script_b");
  EXPECT_EQ(g_CodeEntries[0].localCount, 2);
  EXPECT_EQ(g_CodeEntries[0].argumentWord, 1);
  const uint8_t* c0 = g_CodeEntries[0].code;
  const uint8_t* c1 = g_CodeEntries[1].code;
  EXPECT_EQ(PythonWriterWordAt(c0, 4), 0xa0000000u | 100003u);
  EXPECT_EQ(PythonWriterWordAt(c1, 4), 0x20000000u | 100003u);
  EXPECT_EQ(PythonWriterWordAt(c0, 8), 7u);  // show_message
  ASSERT_EQ(fake_.codeLocals.size(), 1u);
  EXPECT_EQ(fake_.codeLocals[0], "kvl_Script_main: 0=i");
  EXPECT_STREQ(GameFile_String(6), "show_message");
}

}  // namespace
