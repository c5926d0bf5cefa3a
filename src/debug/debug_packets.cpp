// The debugger's packets: the bounded request reader, the dispatch of every command, the
// read commands and their batch, the picked-instance reply and the status reply.
#include <cerrno>
#include <cstring>

#include "core/console.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "debug/debug_dumps.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"
#include "debug/debug_watch.h"
#include "debug/profiler.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "run/global_variables.h"
#include "run/main_loop.h"
#include "vm/interp.h"

namespace {

// These values are the command words of the packets, so they must keep their numbers. A request
// carries its command at byte 12 and its own parameters from byte 16 on.
enum DebugCommand : uint32_t {
  kDebugStatus = 1,
  kDebugGameData = 2,
  kDebugPause = 3,
  kDebugResume = 4,
  kDebugStep = 6,
  kDebugInstances = 7,
  kDebugStructs = 8,
  kDebugBreakpoints = 9,
  kDebugWatches = 10,
  kDebugState = 11,
  kDebugArrays = 12,
  kDebugDataStructures = 13,
  kDebugRestart = 14,
  kDebugPicked = 15,
  kDebugBuffers = 16,
  kDebugSetDsValue = 17,
  kDebugSurfaces = 18,
  kDebugBatch = 19,
  kDebugQuit = 20,
  kDebugInformation = 21,
};

// Commands listed here are answered through Debug_ProcessReadCommands, which frames the reply; the
// rest are handled in ProcessDebugPacket itself. Setting a data-structure value counts as a read
// because it is answered the same way. The picked instance is left out: asked for alone it has its
// own 16-byte reply, and only inside a batch does it reach Debug_ReadCommand.
bool DebuggerIsReadCommand(uint32_t c) {
  switch (c) {
    case kDebugStatus:
    case kDebugInstances:
    case kDebugStructs:
    case kDebugWatches:
    case kDebugState:
    case kDebugArrays:
    case kDebugDataStructures:
    case kDebugBuffers:
    case kDebugSetDsValue:
    case kDebugSurfaces:
    case kDebugBatch:
      return true;
    default:
      return false;
  }
}

// Echoes the request's number, then drains what has gathered since the last status: frame-rate
// samples and output lines. The two runtime generations have different layouts, so a field added
// to one branch must not shift the other.
void DebuggerWriteStatus(IBuffer* reply, DebugRequest* request) {
  const uint32_t number = request->U32();
  const int32_t options = request->S32();
  DebugLink& link = g_DebugLink;
  Debug_WriteU32(reply, link.paused ? 1u : 0u);
  Debug_WriteU32(reply, number);
  if (!g_NewerRuntime) {
    // The older layout sends one average: a sum of 180 over 3 samples gives 60. The test for
    // samples keeps an empty period from dividing by zero.
    Debug_WriteS32(reply, link.sampleCount > 0 ? int32_t(link.frameRateSum / link.sampleCount) : 0);
    link.frameRateSum = 0;
    link.sampleCount = 0;
  } else {
    // Without a sample array the count is sent as 0, so the reader still finds a count before the
    // current rate.
    const int32_t n = link.samples ? link.sampleCount : 0;
    Debug_WriteU32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) Debug_WriteF32(reply, link.samples[i]);
    Debug_WriteS32(reply, Fps);
    link.sampleCount = 0;
  }
  uint32_t heap = 0;
  uint64_t pooled = 0;
  Debug_GetLinkMemoryUsage(reply, &heap, &pooled);
  Debug_WriteU32(reply, heap);
  Debug_WriteU64(reply, pooled);
  if (g_NewerRuntime) {
    Debug_WriteU16(reply, link.lineCount);
    for (uint16_t i = 0; i < link.lineCount; ++i) {
      const DebugOutputLineRecord& line = link.lines[i];
      Debug_WriteU16(reply, uint16_t(line.kind));
      // The length sent includes the closing zero: a line "ab" is sent as length 3 followed by 3
      // bytes.
      const uint32_t length = uint32_t(strlen(line.text));
      Debug_WriteU32(reply, length + 1);
      reply->WriteData(line.text, 1, int32_t(length + 1));
    }
    Debug_FreeOutputLines();
  }
  Debug_WriteConsoleText(reply);
  // Both options are applied anew by every status request: bit 0 turns the profiler on, bit 1
  // turns frame pacing off. Options of 0 therefore mean no profiler and pacing on.
  g_Profiler.SetEnabled((options & 1) != 0);
  link.framePacing = (options & 2) == 0;
  g_Profiler.WriteData(reply);
}

// Command 16: pages of 1024 bytes of the game's buffers. A page past the end gives the
// last page; a missing buffer, or one over this very request, answers 0xFFFFFFFF.
void DebuggerWriteBuffers(IBuffer* reply, DebugRequest* request) {
  constexpr int32_t kPage = 1024;
  int32_t n = request->S32();
  if (n < 0) n = 0;
  // An entry is an index and a page, 8 bytes together, so 20 bytes left in the packet allow 2
  // entries however many were announced.
  const uint32_t room = (request->size - request->cursor) / 8;
  if (uint32_t(n) > room) n = int32_t(room);
  Debug_WriteU32(reply, uint32_t(n));
  // The count is already written when a full reply ends this loop early. That mismatch never goes
  // out, because Debug_ProcessReadCommands then cuts the reply back to its header.
  for (int32_t i = 0; i < n && !Debug_ReplyFull(reply); ++i) {
    const int32_t index = request->S32();
    const uint32_t page = request->U32();
    Debug_WriteU32(reply, uint32_t(index));
    IBuffer* b = Buffer_Get(index);
    if (!b || b == reply || b->data == request->data) {
      Debug_WriteU32(reply, 0xFFFFFFFFu);
      continue;
    }
    const int32_t size = b->size < 0 ? 0 : b->size;
    Debug_WriteU32(reply, uint32_t(size));
    Debug_WriteU32(reply, uint32_t(b->kind));
    Debug_WriteU32(reply, uint32_t(b->alignment));
    Debug_WriteU32(reply, uint32_t(b->cursor));
    // Worked out in 64 bits, since a large page number times 1024 passes 32 bits. For a buffer of
    // 2500 bytes, page 1 gives start 1024 and count 1024; page 9 falls back to start 2048 and
    // count 452. An empty buffer gives 0 and 0.
    int64_t start = int64_t(page) * kPage;
    if (start >= size) start = size > 0 ? int64_t((size - 1) / kPage) * kPage : 0;
    int64_t count = size - start;
    if (count > kPage) count = kPage;
    if (count < 0) count = 0;
    Debug_WriteU32(reply, uint32_t(start));
    Debug_WriteU32(reply, uint32_t(count));
    if (count > 0) reply->WriteData(b->data + start, 1, int32_t(count));
  }
}

}  // namespace

// A short read returns 0 and moves the cursor to the end, so every later read gives 0 too. The
// second test is needed because the subtraction is unsigned: size 4 with cursor 12 wraps to a huge
// value and would pass the first test alone.
uint32_t DebugRequest::U32() {
  if (size - cursor < 4 || cursor > size) {
    cursor = size;
    return 0;
  }
  uint32_t v;
  memcpy(&v, data + cursor, 4);
  cursor += 4;
  return v;
}

// Takes all 8 bytes or none: with 6 left it returns 0 and the 6 are skipped, as in U32.
uint64_t DebugRequest::U64() {
  if (size - cursor < 8 || cursor > size) {
    cursor = size;
    return 0;
  }
  uint64_t v;
  memcpy(&v, data + cursor, 8);
  cursor += 8;
  return v;
}

// Goes through U64 to share its bounds check, so a packet that ends early reads as 0.0.
double DebugRequest::F64() {
  const uint64_t bits = U64();
  double v;
  memcpy(&v, &bits, 8);
  return v;
}

// Reads a length word and that many bytes, which need no closing zero in the packet. The result is
// never null and belongs to the caller, who releases it with delete[]. A length beyond the packet
// gives an empty string and uses up the request. The subtraction cannot wrap, as U32 leaves the
// cursor at or before the end.
char* Debug_ReadString(DebugRequest* request) {
  const uint32_t n = request->U32();
  if (n > request->size - request->cursor) {
    request->cursor = request->size;
    char* empty = new char[1];
    empty[0] = 0;
    return empty;
  }
  char* text = new char[size_t(n) + 1];
  memcpy(text, request->data + request->cursor, n);
  text[n] = 0;
  request->cursor += n;
  return text;
}

// Returns size when the socket layer took everything, otherwise -1. After a failed send the
// connection has been closed here, so a caller must not go on sending on it.
int32_t Debug_SendRaw(vxSocket* connection, const void* bytes, int32_t size) {
  if (!connection || connection->handle == kNetNoHandle || size < 0) return -1;
  // What the debugger does not take at once waits in the connection's send queue, which the
  // link's pump sends on, so the game never waits on a debugger that reads late. A queue
  // past its limit, or a failed connection, gives the connection up.
  if (Socket_Send(connection, bytes, size) == size) return size;
  // A cut reply would put the stream out of step: the debugger has to connect again.
  OutputConsole->Output(
      "Debugger connection closed: a reply of %d bytes could not be sent (%s)\n", int(size),
      connection->closing != kSocketOpen ? "the debugger stopped reading" : strerror(errno));
  // Closing comes after the message, which still reads the connection's closing state and errno.
  Socket_Close(connection);
  return -1;
}

// Tested between entries, not inside them, so a reply can pass the limit by what its last entry
// wrote. A cursor exactly at the limit is not yet full.
bool Debug_ReplyFull(const IBuffer* reply) {
  return reply->cursor > kDebugReplyLimit;
}

// The second word is the whole reply's length: four words of 4 bytes, 16 in all. It is known
// beforehand, so nothing is patched afterwards.
void Debug_SendPickedInstance(vxSocket* connection, IBuffer* reply) {
  reply->Seek(0, 0);
  Debug_WriteU32(reply, kDebugMagic);
  Debug_WriteU32(reply, 16);
  Debug_WriteU32(reply, kDebugPicked);
  Debug_WriteU32(reply, uint32_t(g_DebugLink.pickedInstance));
  Debug_SendRaw(connection, reply->data, 16);
}

// Serves single commands and batch entries alike. Handlers share one request cursor, so each must
// consume exactly its own parameters: the next batch entry is read from where the last one
// stopped. A batch inside a batch is not expanded and ends in the default case.
void Debug_ReadCommand(uint32_t command, IBuffer* reply, DebugRequest* request) {
  switch (command) {
    case kDebugStatus:
      DebuggerWriteStatus(reply, request);
      break;
    case kDebugPicked:
      Debug_WriteU32(reply, uint32_t(g_DebugLink.pickedInstance));
      break;
    case kDebugWatches:
      Debug_EvaluateWatches(request, reply);
      break;
    case kDebugBuffers:
      DebuggerWriteBuffers(reply, request);
      break;
    case kDebugInstances:
      Debug_SendInstances(reply, request);
      break;
    case kDebugStructs:
      Debug_SendStructs(reply, request);
      break;
    case kDebugArrays:
      Debug_SendArrays(reply, request);
      break;
    case kDebugState:
      Debug_SendState(reply, request);
      break;
    case kDebugDataStructures:
      Debug_SendDataStructures(reply, request);
      break;
    case kDebugSetDsValue:
      Debug_SetDsValue(reply, request);
      break;
    case kDebugSurfaces:
      Debug_SendImages(reply, request);
      break;
    default:
      DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", int(command));
      break;
  }
}

// Builds a 12-byte header of magic, length and command, lets the handlers append to it, then fills
// in the length and sends. The length starts as 0 because it is known only at the end.
void Debug_ProcessReadCommands(uint32_t command, vxSocket* connection, IBuffer* reply,
                               const uint8_t* packet, int32_t size) {
  DebugRequest request{packet, uint32_t(size < 0 ? 0 : size), 0};
  reply->Seek(0, 0);
  Debug_WriteU32(reply, kDebugMagic);
  Debug_WriteU32(reply, 0);
  Debug_WriteU32(reply, command);
  // Skips the four header words of the request, the command among them, so that reading goes on at
  // byte 16.
  for (int i = 0; i < 4; ++i) request.U32();
  if (command == kDebugBatch) {
    // Every request takes at least its command word: a count beyond what the packet
    // holds is cut to that, so a peer cannot make the loop run for billions of rounds.
    int32_t n = request.S32();
    if (n < 0) n = 0;
    const uint32_t room = (request.size - request.cursor) / 4;
    if (uint32_t(n) > room) n = int32_t(room);
    Debug_WriteU32(reply, uint32_t(n));
    for (int32_t i = 0; i < n && !Debug_ReplyFull(reply); ++i) {
      const uint32_t c = request.U32();
      Debug_WriteU32(reply, c);
      Debug_ReadCommand(c, reply, &request);
    }
  } else {
    Debug_ReadCommand(command, reply, &request);
  }
  // An oversized reply is cut to its 12-byte header but still sent, so the debugger gets an answer
  // of length 12 to its request. This has to happen before the end is taken below.
  if (Debug_ReplyFull(reply)) {
    OutputConsole->Output("Debugger request %u refused: its reply would pass %d bytes\n",
                          unsigned(command), int(kDebugReplyLimit));
    reply->Seek(0, 12);
  }
  const int32_t end = reply->cursor;
  reply->Seek(0, 4);
  Debug_WriteU32(reply, uint32_t(end));
  reply->Seek(0, end);
  Debug_SendRaw(connection, reply->data, end);
}

// Starts at byte 12, so the first two reads give the command and the first parameter word, which
// only the step command uses. Returns true even for an unknown command.
bool ProcessDebugPacket(vxSocket* connection, IBuffer* reply, const uint8_t* packet, int32_t size) {
  DebugRequest header{packet, uint32_t(size < 0 ? 0 : size), 12};
  const uint32_t command = header.U32();
  const int32_t number = header.S32();
  // Renewed once per packet, so the entries of a batch share one allowance.
  Debug_NewEvaluationAllowance();
  if (DebuggerIsReadCommand(command)) {
    Debug_ProcessReadCommands(command, connection, reply, packet, size);
    return true;
  }
  switch (command) {
    case kDebugGameData:
      Debug_SendGameData(connection, reply);
      break;
    case kDebugInformation:
      Debug_SendVXDebug(connection, reply);
      break;
    // Only marks the pause and returns. The game is held later, by the hooks that test this flag.
    case kDebugPause:
      g_Profiler.SetPaused(true);
      g_DebugLink.paused = true;
      g_VMStep.ForgetStop();
      break;
    case kDebugResume:
      Debug_SetPaused(false);
      break;
    case kDebugPicked:
      Debug_SendPickedInstance(connection, reply);
      break;
    // Needs a reader of its own from byte 16, as the header reader has already consumed the first
    // parameter word.
    case kDebugBreakpoints: {
      DebugRequest request{packet, uint32_t(size < 0 ? 0 : size), 16};
      Debug_SetBreakpoints(&request);
      break;
    }
    case kDebugStep:
      Debug_Step(number);
      break;
    case kDebugRestart:
      Debug_Restart();
      break;
    case kDebugQuit:
      g_DebugLink.quitRequested = true;
      OutputConsole->Output("Got Debugger quit command\n");
      break;
    default:
      OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", int(command));
      break;
  }
  return true;
}
