// Fuzz target of the debugger link's parsing: arbitrary packets handed to the command
// dispatch on a logged-in connection, and arbitrary bytes walked as a debug information
// file. Every count, length and id a debugger sends must stay inside the packet.
//
// The first byte picks the layer; the rest is what the peer sent.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "data/buffer.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"
#include "net/socket.h"
#include "vm/interp.h"
#include "vm/variable_registry.h"

namespace {

DummyConsole g_debugFuzzQuiet;

void DebugFuzzCheck(bool condition) {
  if (!condition) abort();
}

void DebugFuzzPacket(const uint8_t* data, size_t size) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
  vxSocket connection(fds[0], 0, false);
  IBuffer reply(1024, buffer_grow, 1);
  // The packet as the framer hands it over: the magic and header size in place.
  std::vector<uint8_t> packet(16 + size, 0);
  const uint32_t head[3] = {kDebugMagic, 44, uint32_t(packet.size())};
  memcpy(packet.data(), head, sizeof head);
  if (size) memcpy(packet.data() + 12, data, size);
  ProcessDebugPacket(&connection, &reply, packet.data(), int32_t(12 + size));
  DebugFuzzCheck(reply.cursor >= 0 && reply.cursor <= reply.size);
  close(fds[1]);
}

// Every text the debug file's reader gives points into the file and ends inside it, and
// every record it keeps lies whole inside it.
void DebugFuzzTexts(const std::vector<const char*>& texts, const uint8_t* data, size_t size) {
  for (const char* n : texts) {
    if (!n) continue;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(n);
    DebugFuzzCheck(p > data && p < data + size && memchr(p, 0, size_t(data + size - p)));
  }
}

void DebugFuzzInfo(const uint8_t* data, size_t size) {
  DebugInfoFile file;
  Debug_ParseDebugInfo(data, int32_t(size), &file);
  DebugFuzzTexts(file.instanceNames, data, size);
  DebugFuzzTexts(file.sources, data, size);
  for (uint32_t offset : file.entryOffsets) {
    if (!offset) continue;
    DebugFuzzCheck(offset + 4 <= size);
    uint32_t words;
    memcpy(&words, data + offset, 4);
    DebugFuzzCheck(uint64_t(words) * 4 <= size - offset - 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  DebugConsole = &g_debugFuzzQuiet;
  OutputConsole = &g_debugFuzzQuiet;
  // The interpreter as start-up leaves it: watches run on it, and its errors stop the
  // code they are raised in.
  static const bool installed = [] {
    VM_InitRegistries();
    Code_Variable_Init(0, 0);
    VM_InterpInit();
    return true;
  }();
  (void)installed;
  const int layer = data[0] % 2;
  ++data;
  --size;
  if (layer == 0)
    DebugFuzzPacket(data, size);
  else
    DebugFuzzInfo(data, size);
  Debug_FreeOutputLines();
  return 0;
}
