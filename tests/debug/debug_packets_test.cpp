// The debugger's packets on a connected socket pair: batches, the picked instance,
// unknown commands, the reply's size, bounded request texts and the output lines.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "debug/debug_link.h"
#include "debug/debug_peer.h"
#include "net/socket.h"
#include "support/output_capture.h"

namespace {

using DebuggerCapture = kvtest::DebugLinkConsoleCapture;

}  // namespace

// A logged-in debugger connection: the runner's end and the debugger's end of a pair.
class DebugPackets : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    connection = new vxSocket(fds[0], 0, false);
    peer = fds[1];
  }
  void TearDown() override {
    delete connection;
    close(peer);
    Debug_Close();
  }
  static std::vector<uint8_t> Packet(uint32_t command, const std::vector<uint32_t>& words) {
    std::vector<uint32_t> all = {kDebugMagic, 44, uint32_t(16 + 4 * words.size()), command};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<uint8_t> bytes(all.size() * 4);
    memcpy(bytes.data(), all.data(), bytes.size());
    return bytes;
  }
  // Hands the packet over and returns everything sent back.
  std::vector<uint32_t> Send(const std::vector<uint8_t>& packet, std::string* raw = nullptr) {
    reply.Seek(0, 0);
    ProcessDebugPacket(connection, &reply, packet.data(), int32_t(packet.size()));
    std::string got;
    char b[65536];
    for (;;) {
      const ssize_t n = recv(peer, b, sizeof b, MSG_DONTWAIT);
      if (n <= 0) break;
      got.append(b, size_t(n));
    }
    if (raw) *raw = got;
    std::vector<uint32_t> words(got.size() / 4);
    if (!words.empty()) memcpy(words.data(), got.data(), words.size() * 4);
    return words;
  }
  vxSocket* connection = nullptr;
  int peer = -1;
  IBuffer reply{131072, buffer_grow, 1};
};

TEST_F(DebugPackets, AnEmptyBatchIsSixteenBytes) {
  EXPECT_EQ(Send(Packet(19, {0})), (std::vector<uint32_t>{kDebugMagic, 16, 19, 0}));
}

TEST_F(DebugPackets, ABatchOfPickedAndStatusAnswersBothInOrder) {
  std::string raw;
  const std::vector<uint32_t> w = Send(Packet(19, {2, 15, 1, 77, 0}), &raw);
  ASSERT_GE(w.size(), 9u);
  EXPECT_EQ(w[0], kDebugMagic);
  EXPECT_EQ(w[1], raw.size());  // the size field is the bytes sent
  EXPECT_EQ(w[2], 19u);
  EXPECT_EQ(w[3], 2u);
  EXPECT_EQ(w[4], 15u);
  EXPECT_EQ(w[5], 0xFFFFFFFFu);  // nothing picked
  EXPECT_EQ(w[6], 1u);
  EXPECT_EQ(w[7], 0u);   // not paused
  EXPECT_EQ(w[8], 77u);  // the request number
}

TEST_F(DebugPackets, PickedAloneIsExactlySixteenBytes) {
  g_DebugLink.pickedInstance = 100004;
  EXPECT_EQ(Send(Packet(15, {})), (std::vector<uint32_t>{kDebugMagic, 16, 15, 100004}));
}

TEST_F(DebugPackets, UnknownCommandsAreLoggedAndAnsweredWithNothing) {
  DebuggerCapture out(&OutputConsole);
  EXPECT_TRUE(Send(Packet(5, {})).empty());
  EXPECT_TRUE(Send(Packet(22, {})).empty());
  EXPECT_NE(out.text.find("ProcessDebugPacket called with unknown command 5\n"), std::string::npos);
  EXPECT_NE(out.text.find("ProcessDebugPacket called with unknown command 22\n"),
            std::string::npos);
  DebuggerCapture debug(&DebugConsole);
  EXPECT_EQ(Send(Packet(19, {1, 2})), (std::vector<uint32_t>{kDebugMagic, 20, 19, 1, 2}));
  EXPECT_NE(debug.text.find("Debug_ReadCommand: unknown command 2\n"), std::string::npos);
}

TEST_F(DebugPackets, ABatchCountBeyondThePacketIsCutToWhatItHolds) {
  DebuggerCapture debug(&DebugConsole);
  EXPECT_EQ(Send(Packet(19, {0x7FFFFFFF, 15})),
            (std::vector<uint32_t>{kDebugMagic, 24, 19, 1, 15, 0xFFFFFFFFu}));
}

TEST_F(DebugPackets, ATextCountBeyondThePacketReadsEmptyAndEndsTheRequest) {
  const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 1, 0, 0, 0};
  DebugRequest r{bytes, sizeof bytes, 0};
  char* text = Debug_ReadString(&r);
  EXPECT_STREQ(text, "");
  delete[] text;
  EXPECT_EQ(r.U32(), 0u);
  const uint8_t good[] = {3, 0, 0, 0, 'a', 'b', 0, 9, 0, 0, 0};
  DebugRequest g{good, sizeof good, 0};
  text = Debug_ReadString(&g);
  EXPECT_STREQ(text, "ab");
  delete[] text;
  EXPECT_EQ(g.U32(), 9u);
  EXPECT_EQ(g.U64(), 0u);
}

TEST_F(DebugPackets, QuitIsLoggedAndTheServerStaysWhileConnected) {
  DebuggerCapture out(&OutputConsole);
  EXPECT_TRUE(Send(Packet(20, {})).empty());
  EXPECT_TRUE(g_DebugLink.quitRequested);
  EXPECT_NE(out.text.find("Got Debugger quit command\n"), std::string::npos);
}

TEST(DebugOutputLines, TheLineAfterTheLimitIsDroppedUntilTheListIsEmptied) {
  for (int i = 0; i < kDebugOutputLineLimit + 1; ++i) Debug_OutputLine(1, "line %d", i);
  EXPECT_EQ(g_DebugLink.lineCount, kDebugOutputLineLimit);
  EXPECT_STREQ(g_DebugLink.lines[kDebugOutputLineLimit - 1].text, "line 4095");
  Debug_FreeOutputLines();
  Debug_OutputLine(2, "%s", std::string(600, 'x').c_str());
  EXPECT_EQ(strlen(g_DebugLink.lines[0].text), 511u);
  Debug_Close();
}

TEST(DebugConsoleText, TextThatWouldFillTheBufferIsDroppedWhole) {
  const std::string big(kDebugConsoleTextSize - 5, 'a');
  Debug_AppendConsoleText("hello ");
  Debug_AppendConsoleText(big.c_str());
  Debug_AppendConsoleText("world");
  IBuffer b(16, buffer_grow, 1);
  Debug_WriteConsoleText(&b);
  uint32_t length = 0;
  memcpy(&length, b.data, 4);
  EXPECT_EQ(length, 12u);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data + 4), "hello world");
  b.Seek(0, 0);
  Debug_WriteConsoleText(&b);
  memcpy(&length, b.data, 4);
  EXPECT_EQ(length, 1u);
  Debug_Close();
}

TEST_F(DebugPackets, WithoutDebugInformationCommand21IsTwelveBytes) {
  EXPECT_EQ(Send(Packet(21, {})), (std::vector<uint32_t>{kDebugMagic, 12, 0}));
}

TEST_F(DebugPackets, TheGameDataOpensWithTheVersionTagLowestByteFirst) {
  std::string raw;
  const std::vector<uint32_t> w = Send(Packet(2, {}), &raw);
  ASSERT_GE(raw.size(), 24u);
  EXPECT_EQ(w[1], raw.size());
  EXPECT_EQ(w[2], 2u);
  EXPECT_EQ(raw.substr(12, 4), "_REV");
  EXPECT_EQ(w[4], 13u);
  EXPECT_EQ(w[5], 0u);
  EXPECT_EQ(raw.substr(24, 4), "EDOC");
}

TEST_F(DebugPackets, BufferPagesPastTheEndGiveTheLastPageAndAMissingBufferIsMarked) {
  const int32_t index = Buffer_Adopt(new IBuffer(2500, buffer_grow, 1));
  IBuffer* b = Buffer_Get(index);
  for (int32_t i = 0; i < 2500; ++i) b->data[i] = uint8_t(i * 7);
  b->cursor = 33;
  const std::vector<uint32_t> w =
      Send(Packet(16, {4, uint32_t(index), 5, uint32_t(index), 2, uint32_t(index), 1, 999999, 0}));
  ASSERT_GE(w.size(), 4u);
  EXPECT_EQ(w[3], 4u);
  size_t at = 4;
  const uint32_t expected[3][2] = {{2048, 452}, {2048, 452}, {1024, 1024}};
  for (const auto& e : expected) {
    ASSERT_LE(at + 7, w.size());
    EXPECT_EQ(w[at], uint32_t(index));
    EXPECT_EQ(w[at + 1], 2500u);
    EXPECT_EQ(w[at + 2], uint32_t(buffer_grow));
    EXPECT_EQ(w[at + 3], 1u);
    EXPECT_EQ(w[at + 4], 33u);
    EXPECT_EQ(w[at + 5], e[0]);
    EXPECT_EQ(w[at + 6], e[1]);
    uint8_t first = 0;
    memcpy(&first, &w[at + 7], 1);
    EXPECT_EQ(first, uint8_t(e[0] * 7));
    at += 7 + e[1] / 4;
  }
  ASSERT_EQ(w.size(), at + 2);
  EXPECT_EQ(w[at], 999999u);
  EXPECT_EQ(w[at + 1], 0xFFFFFFFFu);
  Buffer_Free(index);
}
