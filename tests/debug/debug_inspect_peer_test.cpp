// The inspection requests from a Python debugger on loopback: a batch that edits a list
// element and reads the list back, and the short game state, decoded on the peer's side.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "debug/debug_link.h"
#include "debug/debug_module.h"
#include "debug/debug_peer.h"
#include "net/handshake_words.h"
#include "support/python_peer.h"

namespace {

const char kInspectPeerSecret[] = "inspection secret";

// Logs in, then runs the body with `packet(cmd, bytes)` and `reply(c)` at hand.
std::string InspectPeerClient(int port, const std::string& body) {
  return kvtest::DebugPeerPreamble(port, kInspectPeerSecret) +
         "def packet(cmd, data):\n"
         "    return struct.pack('<IIII', 0xBE11C0DE, 44, 16 + len(data), cmd) + data\n"
         "def reply(c):\n"
         "    magic, size, cmd = struct.unpack('<III', recv_n(c, 12))\n"
         "    return cmd, recv_n(c, size - 12)\n"
         "c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(5)\n"
         "greeting = recv_n(c, 18); nonce = recv_n(c, 16)\n"
         "c.sendall(struct.pack('<IIII', R1, R2, 16, 0) + "
         "hmac.new(SECRET, nonce, hashlib.sha1).digest())\n"
         "recv_n(c, 12)\n" +
         body + "c.sendall(packet(20, b''))\ntime.sleep(0.2)\nc.close()\n";
}

class DebugInspectPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    Ds_FreeAll();
    DsListTable.count = 0;
    Debug_RegisterModule();
    ASSERT_TRUE(Debug_Open(0, reinterpret_cast<const uint8_t*>(kInspectPeerSecret),
                           int32_t(sizeof kInspectPeerSecret - 1), false));
    port = Debug_Port();
  }
  void TearDown() override {
    Debug_Close();
    Ds_FreeAll();
    DsListTable.count = 0;
  }
  int port = 0;
};

TEST_F(DebugInspectPeer, ABatchEditsAListAndReadsItBack) {
  auto* list = static_cast<CDS_List*>(DsListTable.At(DsList_Create()));
  for (int v : {4, 5, 6}) {
    RValue value(v);
    list->Add(&value);
  }
  std::string got;
  {
    kvtest::DebugTickPump pump;
    kvtest::PythonPeer peer(InspectPeerClient(port, R"(
edit = struct.pack('<IIIIIId', 17, 0, 0, 1, 0, 0, 2.5)
read = struct.pack('<IIIIi', 13, 1, 0, 0, -1)
c.sendall(packet(19, struct.pack('<I', 2) + edit + read))
cmd, data = reply(c)
n, first, stored, second = struct.unpack_from('<IIII', data)
print(cmd, n, first, stored, second)
count, kind, index, start, total, shown = struct.unpack_from('<IIIIII', data, 16)
values = [struct.unpack_from('<Id', data, 40 + 12 * i) for i in range(shown)]
print(count, kind, index, start, total, shown, values, len(data) == 40 + 12 * shown)
c.sendall(packet(11, struct.pack('<i', 1)))
cmd, data = reply(c)
print(cmd, struct.unpack('<IIIIIIIII', data))
)"));
    got = peer.Finish(10);
  }
  EXPECT_EQ(got,
            "19 2 17 1 13\n"
            "1 0 0 0 3 3 [(0, 4.0), (0, 2.5), (0, 6.0)] True\n"
            "11 (0, 0, 1, 0, 0, 0, 0, 0, 0)\n");
}

}  // namespace
