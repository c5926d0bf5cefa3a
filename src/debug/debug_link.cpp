// The debugger link's state and service: opening the loopback server with its secret,
// the challenge login, the per-frame tick, holding and releasing the game, the thread
// that serves it during modal dialogs, output lines and the consoles' text.
#include "debug/debug_link.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/mutex.h"
#include "core/runtime_flags.h"
#include "core/sha1.h"
#include "core/thread.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "debug/profiler.h"
#include "io/game_window.h"
#include "io/input.h"
#include "io/view_mapping.h"
#include "io/window_state.h"
#include "net/handshake_words.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/socket_table.h"
#include "platform/net/net_platform.h"
#include "run/bbox.h"
#include "run/global_variables.h"
#include "run/runner_state.h"
#include "run/startup.h"
#include "vm/instance.h"
#include "vm/interp.h"

// Lets a debugger on the same machine attach to the running game through a loopback server guarded
// by a shared secret. The state lives in the single g_DebugLink record, which Debug_Open fills and
// Debug_Close returns to rest. A new connection is given a nonce by Debug_SendChallenge, waits in
// one of the link's slots, and is accepted or refused by Debug_CheckLogin. DebuggerServe expires
// late logins and then handles traffic; the frame tick, the hold loop and the debugger thread all
// go through it. Console text has a mutex of its own, while work on connections and the ping
// socket takes the socket mutex.
DebugLink g_DebugLink;

// The mutex is a function-local static, so it is built on the first call and is ready even for a
// caller that runs during static initialisation.
std::mutex& Debug_ConsoleMutex() {
  static std::mutex m;
  return m;
}

namespace {

// Set only by Debug_StartThread and cleared by Debug_StopThread; null means no debugger thread is
// running.
CThread* g_DebuggerThread = nullptr;

// Late logins go first, so their slots are free again before the server takes in newcomers.
void DebuggerServe() {
  if (!g_DebugLink.server) return;
  Debug_DropLateLogin();
  Server_Process(g_DebugLink.server);
}

// Forgets a waiting login, its challenge and the bytes it sent wiped.
void DebuggerForgetWait(DebugLoginWait& wait) {
  // A fresh value zeroes the nonce and the login bytes, and its null connection is what marks the
  // slot as free.
  wait = DebugLoginWait{};
}

// Wipes the secret and every login in progress from memory.
void DebuggerForgetSecret() {
  DebugLink& link = g_DebugLink;
  if (link.secret) memset(link.secret, 0, size_t(link.secretSize));
  delete[] link.secret;
  // With a null secret Debug_CheckLogin refuses every login, whatever the answer.
  link.secret = nullptr;
  link.secretSize = 0;
  for (DebugLoginWait& wait : link.waits) DebuggerForgetWait(wait);
}

// The server's connection a waiting login belongs to; null when it has gone (its peer
// closed it), whatever else now lives at its address outside the server.
vxSocket* DebuggerWaitingConnection(const DebugLoginWait& wait) {
  const vxServer* server = g_DebugLink.server;
  // The stored pointer may outlive its connection, so it is only compared with the server's
  // entries and never followed until a match is found. The listening socket is not a match.
  if (!wait.connection || !server || !server->socketSet) return nullptr;
  const NetSocketSet& set = *server->socketSet;
  for (int32_t i = 0; i < set.entries; ++i)
    if (set.sockets[i] == wait.connection && set.sockets[i] != server->mainSocket)
      return set.sockets[i];
  return nullptr;
}

// Forgets the waiting logins whose connections have gone.
void DebuggerForgetGoneWaits() {
  for (DebugLoginWait& wait : g_DebugLink.waits)
    if (wait.connection && !DebuggerWaitingConnection(wait)) DebuggerForgetWait(wait);
}

// Drops a waiting connection, saying why on the console, and forgets its login.
void DebuggerDropWaiting(DebugLoginWait& wait, tagIConsole* console, const char* why) {
  // Debug_DropLateLogin already holds this mutex when it calls here, so the hold has to nest.
  SocketMutexHold hold;
  // The lookup must come before the wait is forgotten, because forgetting clears the pointer it
  // searches for.
  vxSocket* connection = DebuggerWaitingConnection(wait);
  DebuggerForgetWait(wait);
  vxServer* server = g_DebugLink.server;
  // The slot is freed in any case, but only a connection still awaiting its login is closed; one
  // that is gone or has moved on is left alone.
  if (!connection || connection->clientState != kClientAwaitingLogin) return;
  console->Output("Debugger connection %s dropped: %s\n", connection->ipText, why);
  // Removal comes before the delete, so the server's set never holds a pointer to freed memory.
  Server_RemoveClient(server, connection);
  Socket_Close(connection);
  delete connection;
}

// The next draw of the shedding generator (SplitMix64: cheap, and its output does not
// give its state away the way a linear generator's low bits would).
uint64_t DebuggerShedDraw() {
  // The state only steps by a fixed odd constant, so it runs through all 2^64 values before
  // repeating; the lines below scramble a copy and leave the state itself alone.
  uint64_t z = (g_DebugLink.shedState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The waiting login of the connection; null when it is not waiting.
DebugLoginWait* DebuggerWaitOf(const vxSocket* connection) {
  // A free slot has a null connection, so the test for null keeps a null argument from matching
  // one.
  for (DebugLoginWait& wait : g_DebugLink.waits)
    if (connection && wait.connection == connection) return &wait;
  return nullptr;
}

}  // namespace

// ---- Login ----

void Debug_HmacSha1(const uint8_t* key, int32_t keySize, const uint8_t* message,
                    int32_t messageSize, uint8_t out[kDebugHmacSize]) {
  // The key is brought to exactly 64 bytes: a longer one is replaced by its 20-byte hash, a
  // shorter one is padded with the zeros set here.
  uint8_t block[64] = {};
  SHA1Context c;
  if (keySize > 64) {
    SHA1_Reset(&c);
    SHA1_Input(&c, key, uint32_t(keySize));
    SHA1_Result(&c);
    // Hash words are written high byte first: 0x01020304 becomes 01 02 03 04. The inner and the
    // final hash are laid out the same way.
    for (int i = 0; i < 5; ++i)
      for (int b = 0; b < 4; ++b) block[i * 4 + b] = uint8_t(c.hash[i] >> (24 - 8 * b));
  } else if (keySize > 0) {
    memcpy(block, key, size_t(keySize));
  }
  // HMAC hashes twice: first the key block xored with 0x36 followed by the message, then the key
  // block xored with 0x5C followed by that first hash.
  uint8_t pad[64];
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
  SHA1_Reset(&c);
  SHA1_Input(&c, pad, 64);
  if (messageSize > 0) SHA1_Input(&c, message, uint32_t(messageSize));
  SHA1_Result(&c);
  uint8_t inner[kDebugHmacSize];
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) inner[i * 4 + b] = uint8_t(c.hash[i] >> (24 - 8 * b));
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5C;
  SHA1_Reset(&c);
  SHA1_Input(&c, pad, 64);
  SHA1_Input(&c, inner, kDebugHmacSize);
  SHA1_Result(&c);
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = uint8_t(c.hash[i] >> (24 - 8 * b));
}

void Debug_SendChallenge(vxSocket* connection) {
  DebugLink& link = g_DebugLink;
  // A login still held for this address belongs to a connection that has gone: the
  // newcomer lives there now.
  if (DebugLoginWait* stale = DebuggerWaitOf(connection)) DebuggerForgetWait(*stale);
  // Slots of closed connections are freed before the search, so a live login is shed only when all
  // eight slots are really in use.
  DebuggerForgetGoneWaits();
  DebugLoginWait* wait = nullptr;
  for (DebugLoginWait& w : link.waits)
    if (!wait && !w.connection) wait = &w;
  if (!wait) {
    // All are waiting: one of them, picked at random, makes room. Refusing the newcomer
    // instead would let whoever holds the waits keep the debugger out.
    wait = &link.waits[DebuggerShedDraw() % uint64_t(kDebugLoginWaitLimit)];
    DebuggerDropWaiting(*wait, DebugConsole, "too many connections waiting to log in");
  }
  // The slot is empty here on both paths, since DebuggerDropWaiting clears the one it sheds.
  wait->connection = connection;
  // If the system gives no randomness the nonce is still sent, but challenged stays false and
  // Debug_CheckLogin will refuse the answer.
  wait->challenged = NetPlatform_Random(wait->nonce, int32_t(sizeof wait->nonce));
  // The login deadline counts from this moment, and bytes that arrive later do not extend it.
  wait->since = Timing_Time();
  wait->loginLength = 0;
  Socket_Send(connection, wait->nonce, kDebugNonceSize);
}

int32_t Debug_CheckLogin(vxSocket* connection, const uint8_t* packet, int32_t length) {
  DebugLink& link = g_DebugLink;
  DebugLoginWait* wait = DebuggerWaitOf(connection);
  // A connection without a wait was never challenged, or has already used its attempt.
  if (!wait || length < 0) return -1;
  // The handshake reply's words must come first; anything else is refused at once.
  static const uint32_t kWords[3] = {kHandshakeReplyWord1, kHandshakeReplyWord2,
                                     uint32_t(kHandshakeReplySize)};
  // Takes no more than the login still lacks. With 20 of the 36 bytes held and a read of 30, take
  // is 16; the other 14 belong to the caller as first packets.
  const int32_t take = std::min(length, kDebugLoginSize - wait->loginLength);
  memcpy(wait->login + wait->loginLength, packet, size_t(take));
  wait->loginLength += take;
  // Compares only as many bytes as have arrived, up to the 12 of the three words, so a wrong start
  // is refused without waiting for the rest.
  const int32_t checked = std::min(wait->loginLength, int32_t(sizeof kWords));
  const bool wordsRight = memcmp(wait->login, kWords, size_t(checked)) == 0;
  // Wrong words fall through to the refusal below even when the login is incomplete.
  if (wordsRight && wait->loginLength < kDebugLoginSize) return 0;
  // One attempt per challenge, and none once a debugger holds the link.
  const bool challenged = wait->challenged && link.secret && !link.connected;
  uint8_t expected[kDebugHmacSize];
  // Starts as a mismatch, so a login that skips the comparison is refused.
  uint8_t difference = 1;
  if (challenged && wordsRight) {
    Debug_HmacSha1(link.secret, link.secretSize, wait->nonce, kDebugNonceSize, expected);
    difference = 0;
    // The differences of all bytes are gathered without an early exit, so the time taken does not
    // show how many leading bytes were right.
    for (int i = 0; i < kDebugHmacSize; ++i)
      difference |= uint8_t(expected[i] ^ wait->login[kHandshakeReplySize + i]);
    memset(expected, 0, sizeof expected);
  }
  // Forgetting comes before the verdict: a refused peer cannot try again on the same nonce, and an
  // accepted one is not dropped by the loop below.
  DebuggerForgetWait(*wait);
  if (difference != 0) return -1;
  // The first to log in has the link; the others waiting go.
  for (DebugLoginWait& other : link.waits)
    if (other.connection) DebuggerDropWaiting(other, DebugConsole, "another connection logged in");
  return take;
}

void Debug_DropLateLogin() {
  DebugLink& link = g_DebugLink;
  if (!link.server || !link.server->socketSet) return;
  // Times are in microseconds, so the limit is 5,000,000. A login waiting since 2,000,000 is still
  // kept at 7,000,000 and dropped at 7,000,001.
  const int64_t now = Timing_Time();
  char why[64];
  snprintf(why, sizeof why, "no login within %d seconds", int(kDebugLoginDeadlineSeconds));
  SocketMutexHold hold;
  DebuggerForgetGoneWaits();
  for (DebugLoginWait& wait : link.waits)
    if (wait.connection && now - wait.since > kDebugLoginDeadlineSeconds * 1000000)
      DebuggerDropWaiting(wait, OutputConsole, why);
}

uint8_t* Debug_ReadSecretFile(const char* path, int32_t* size) {
  *size = 0;
  FILE* f = fopen(path, "rb");
  struct stat st {};
  // The checks use the opened file rather than its path, so they describe the same file that is
  // read below. Any group or other permission bit refuses it: 0600 passes, 0640 leaves 040 and
  // fails.
  if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0 || st.st_size <= 0 || st.st_size > 4096) {
    if (f) fclose(f);
    OutputConsole->Output("Debugger secret file %s must be private\n", path);
    return nullptr;
  }
  if (st.st_size < kDebugSecretMinimum) {
    fclose(f);
    OutputConsole->Output("Debugger secret file %s holds %d bytes; a secret needs at least %d\n",
                          path, int(st.st_size), int(kDebugSecretMinimum));
    return nullptr;
  }
  auto* bytes = new uint8_t[size_t(st.st_size)];
  const size_t n = fread(bytes, 1, size_t(st.st_size), f);
  fclose(f);
  // A short read, as when the file shrinks after the size check, is refused rather than giving a
  // truncated secret.
  if (n != size_t(st.st_size)) {
    delete[] bytes;
    OutputConsole->Output("Debugger secret file %s must be private\n", path);
    return nullptr;
  }
  *size = int32_t(n);
  return bytes;
}

// ---- Opening and closing ----

bool Debug_Open(int32_t port, const uint8_t* secret, int32_t secretSize, bool wait) {
  // The old link is closed before the arguments are checked, so a refused call also leaves the
  // debugger closed.
  Debug_Close();
  if (!secret || secretSize < kDebugSecretMinimum) return false;
  auto* server = new vxServer(false);
  // Room for the waiting logins and the newcomer that sheds one of them.
  if (Server_Create(server, 0, port, kDebugLoginWaitLimit + 1, true) != 0) {
    delete server;
    return false;
  }
  DebugLink& link = g_DebugLink;
  // Without system randomness the seed comes from the clock and the server's address. It only
  // decides which waiting login is shed; nonces do not depend on it.
  if (!NetPlatform_Random(&link.shedState, int32_t(sizeof link.shedState)))
    link.shedState = uint64_t(Timing_Time()) ^ uint64_t(reinterpret_cast<uintptr_t>(server));
  link.secret = new uint8_t[size_t(secretSize)];
  // The link keeps its own copy, so the caller may release the secret as soon as this returns.
  memcpy(link.secret, secret, size_t(secretSize));
  link.secretSize = secretSize;
  link.server = server;
  link.waitForDebugger = wait;
  link.consoleForwarding = true;
  OutputConsole->Output("Debugger listening on 127.0.0.1:%d\n", int(server->mainSocket->port));
  return true;
}

// Also runs at the start of Debug_Open, so each step must cope with a link that was never opened.
void Debug_Close() {
  // The thread must end before the server is deleted, because it serves that same server.
  if (g_DebuggerThread) Debug_StopThread();
  DebuggerDestroyIPSocket();
  DebugLink& link = g_DebugLink;
  delete link.server;
  link.server = nullptr;
  DebuggerForgetSecret();
  link.connected = link.paused = link.quitRequested = false;
  link.breakpointsReceived = link.waitForDebugger = link.breakpointsSuspended = false;
  link.consoleForwarding = false;
  link.framePacing = true;
  link.pickedInstance = -1;
  Debug_FreeOutputLines();
  delete[] link.samples;
  link.samples = nullptr;
  link.sampleCount = 0;
  link.frameRateSum = 0;
  {
    std::lock_guard<std::mutex> lock(Debug_ConsoleMutex());
    delete[] link.consoleText;
    link.consoleText = nullptr;
    link.consoleLength = 0;
  }
  Debug_ClearHandles();
}

int32_t Debug_Port() {
  return g_DebugLink.server && g_DebugLink.server->mainSocket ? g_DebugLink.server->mainSocket->port
                                                              : 0;
}

void Debug_InitRemoteInterface() {
  const char* port = getenv("KV_DEBUGGER_PORT");
  const char* secretFile = getenv("KV_DEBUGGER_SECRET_FILE");
  if (!port || !*port || !secretFile || !*secretFile) return;
  char* end = nullptr;
  const long p = strtol(port, &end, 10);
  // Text left after the digits refuses the value, so "6502x" is not read as 6502.
  if (*end || p < 0 || p > 65535) {
    OutputConsole->Output("Debugger port %s is not a port number\n", port);
    return;
  }
  int32_t size = 0;
  uint8_t* secret = Debug_ReadSecretFile(secretFile, &size);
  if (!secret) return;
  const char* wait = getenv("KV_DEBUGGER_WAIT");
  if (Debug_Open(int32_t(p), secret, size, wait && strcmp(wait, "1") == 0)) {
    const char* ping = getenv("KV_DEBUGGER_PING");
    if (ping && *ping) Debug_SetPing(ping);
  }
  // Debug_Open made its own copy, so this block is finished with whether the server opened or not.
  memset(secret, 0, size_t(size));
  delete[] secret;
}

// ---- The service ----

void Debug_Tick() {
  DebugLink& link = g_DebugLink;
  if (!link.server) return;
  link.lastServiceTime = Timing_Time();
  // The service runs between disarming and arming, so requests are handled while the breakpoints
  // are out, and a changed list is armed straight afterwards.
  Debug_DisarmBreakpoints();
  DebuggerServe();
  Debug_ArmBreakpoints();
  if (link.waitForDebugger && !link.paused) link.waitForDebugger = link.paused = false;
  if (link.pingEnabled) Debug_Ping();
  if (link.paused) Debug_PickInstance();
  if (!link.paused) {
    const float fps = float(Ask(g_GlobalVariableHooks.MeasuredFrameRate, 0.0));
    // The newer runtime keeps single samples and drops those past 128 until the count is reset;
    // the older one keeps a sum and a count, from which an average can be formed.
    if (g_NewerRuntime) {
      if (!link.samples) link.samples = new float[128];
      if (link.sampleCount < 128) link.samples[link.sampleCount++] = fps;
    } else {
      link.frameRateSum += fps;
      ++link.sampleCount;
    }
  }
  // A quit request stays pending while a debugger is connected. The server is deleted only here,
  // after DebuggerServe has returned from using it.
  if (!link.connected && link.quitRequested && link.server) {
    OutputConsole->Output("Killing debug server\n");
    link.quitRequested = false;
    delete link.server;
    link.server = nullptr;
    DebuggerForgetSecret();
  }
}

void Debug_WaitForDebugger() {
  DebugLink& link = g_DebugLink;
  OutputConsole->Output("Waiting for debugger to connect...\n");
  // Debug_Tick may delete the server on a quit request, so the server is tested again on each
  // round.
  while (link.server && (link.waitForDebugger || !link.breakpointsReceived) && !g_QuitRequested) {
    Debug_Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool Debug_IsConnected() {
  return g_DebugLink.connected;
}

void Debug_SetConnected(bool connected) {
  g_DebugLink.connected = connected;
  // While a debugger holds the link a newcomer is refused at once, as any second
  // debugger is; otherwise the waiting logins have their room.
  if (vxServer* server = g_DebugLink.server)
    server->maxClients = connected ? 1 : kDebugLoginWaitLimit + 1;
  if (connected) {
    OutputConsole->Output("Debugger connected\n");
  } else {
    OutputConsole->Output("Debugger disconnected\n");
    // Frame pacing and the profiler go back to their resting state, so settings left by a departed
    // debugger do not stay on the game.
    g_DebugLink.framePacing = true;
    g_Profiler.SetEnabled(false);
  }
}

void DebuggerDestroyIPSocket() {
  DebugLink& link = g_DebugLink;
  if (link.pingSocket >= 0) {
    OutputConsole->Output("DebuggerDestroyIPSocket %d\n", int(link.pingSocket));
    SocketMutexHold hold;
    FreeSocket(link.pingSocket);
    link.pingSocket = -1;
  }
  // Cleared even when there was no socket, so Debug_Tick stops calling Debug_Ping.
  link.pingEnabled = false;
}

bool Debug_SetPing(const char* target) {
  DebugLink& link = g_DebugLink;
  const char* colon = target ? strrchr(target, ':') : nullptr;
  char host[sizeof link.pingAddress] = {};
  in_addr address{};
  char* end = nullptr;
  const long port = colon ? strtol(colon + 1, &end, 10) : -1;
  if (!colon || size_t(colon - target) >= sizeof host || !end || *end || port < 1 || port > 65535) {
    OutputConsole->Output("Debugger ping address %s is not host:port\n", target ? target : "");
    return false;
  }
  memcpy(host, target, size_t(colon - target));
  // The pings say where the game runs: they go to this machine only.
  if (inet_pton(AF_INET, host, &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
    OutputConsole->Output("Debugger ping address %s is not a loopback address\n", host);
    return false;
  }
  // All checks on the text are done by now, so a bad address never takes a socket slot.
  SocketMutexHold hold;
  const int32_t slot = SocketSlot_Alloc();
  if (slot < 0) return false;
  auto* socket = new vxSocket(1);
  socket->id = slot;
  g_SocketSlots[slot].socket = socket;
  Socket_CreateHandle(socket);
  snprintf(link.pingAddress, sizeof link.pingAddress, "%s", host);
  link.pingPort = int32_t(port);
  link.pingSocket = slot;
  link.pingEnabled = true;
  // Zero makes the first ping due at once instead of half a second from now.
  link.lastPingTime = 0;
  return true;
}

void Debug_Ping() {
  DebugLink& link = g_DebugLink;
  const int64_t now = Timing_Time();
  // At most one ping each half second, counted in microseconds.
  if (now - link.lastPingTime <= 500000) return;
  SocketMutexHold hold;
  OutputConsole->Output("PingIP %s Port:%d\n", link.pingAddress, int(link.pingPort));
  // Set before the socket is looked up, so a missing socket is also retried only every half second
  // rather than on every tick.
  link.lastPingTime = now;
  if (link.pingSocket < 0 || link.pingSocket >= kSocketSlotCount) return;
  vxSocket* socket = SocketSlot_Socket(link.pingSocket);
  if (!socket) return;
  // The 8 bytes are the characters of the text without its final zero.
  const int32_t sent =
      Socket_SendDatagram(socket, link.pingAddress, link.pingPort, "KVS:Ping", 8, true);
  DebugConsole->Output("---sent= %d\n", int(sent));
}

void Debug_SetPaused(bool paused) {
  g_Profiler.SetPaused(paused);
  g_DebugLink.paused = paused;
  g_VMStep.ForgetStop();
  if (!paused && !Window_IsFullscreen()) Window_BringToFront();
}

// Returns true when the debugger asked for a step, and false when the game was released, the
// server went away or the program is quitting.
bool Debug_WaitWhilePaused() {
  DebugLink& link = g_DebugLink;
  link.paused = true;
  // Whatever stopped the game ends a step still pending: the hold lasts until the
  // debugger releases the game or asks for a new step.
  g_VMStep.mode = -1;
  for (;;) {
    Debug_PickInstance();
    link.lastServiceTime = Timing_Time();
    // The window's messages are pumped here because no frame runs during the hold; they also bring
    // the mouse state that Debug_PickInstance reads on the next round.
    ProcessMessages();
    DebuggerServe();
    // Tested before the release, so a step request wins when both came in the same service.
    if (g_VMStep.mode >= 0) return true;
    if (!link.paused || !link.server) return false;
    if (g_QuitRequested) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Debug_PickInstance() {
  DebugLink& link = g_DebugLink;
  // The window side's state: while the game is held no frame copies it over.
  const uint8_t held = g_IOPending.down[0];
  // Acts only when the button changes; holding it down does not pick again on every call.
  if (held == link.previousLeftButton) return;
  link.previousLeftButton = held;
  if (!held) return;
  // Cleared before the search, so a press on empty space, or with no room, unpicks the earlier
  // instance.
  link.pickedInstance = -1;
  int32_t rx = 0, ry = 0;
  Window_MapMouseToRoom(g_IOPending.mouseX, g_IOPending.mouseY, &rx, &ry);
  if (!g_RunRoom) return;
  for (CInstance* i = g_RunRoom->active.first; i; i = i->roomNext) {
    if (i->instanceFlags & (kInstanceDestroyed | kInstanceDeactivated)) continue;
    if (BBox_CollisionPoint(i, float(rx), float(ry), true)) {
      link.pickedInstance = i->id;
      return;
    }
  }
}

void Debug_ReportErrorAndWait(const char* text) {
  // The text is borrowed, not copied: it must stay valid for the whole wait, and the pointer is
  // cleared afterwards so nothing reads it once the caller frees it.
  g_DebugLink.errorText = text;
  g_VMStep.mode = -1;
  Debug_WaitWhilePaused();
  g_DebugLink.errorText = nullptr;
}

namespace {

bool DebuggerThreadStopped(CThread* thread) {
  // Takes the same mutex under which Debug_StopThread sets the flag.
  MutexLock lock(*thread->termMutex);
  return thread->stopRequest.load();
}

// Serves packets about every 16 ms and leaves out the rest of Debug_Tick, such as arming
// breakpoints and sampling the frame rate. A stop request is noticed after at most one sleep and
// one service.
int32_t Debug_ThreadProc(CThread* thread) {
  DebuggerServe();
  while (!DebuggerThreadStopped(thread)) {
    Thread_Sleep(16);
    DebuggerServe();
  }
  return 0;
}

}  // namespace

void Debug_StartThread() {
  // The profiler is paused even if the thread already runs or fails to start; Debug_StopThread
  // resumes it in each case.
  g_Profiler.SetPaused(true);
  if (g_DebuggerThread) return;
  auto* thread = new CThread;
  if (!thread->Start(Debug_ThreadProc, nullptr, "Debugger Thread", 1)) {
    DebugConsole->Output("Debugger Thread: %s\n", strerror(int(thread->lastError)));
    delete thread;
    return;
  }
  g_DebuggerThread = thread;
}

void Debug_StopThread() {
  g_Profiler.SetPaused(false);
  if (!g_DebuggerThread) return;
  {
    MutexLock lock(*g_DebuggerThread->termMutex);
    g_DebuggerThread->stopRequest = true;
  }
  // The mutex is released before waiting, since the thread needs it to see the request; waiting
  // with it held would deadlock. The object is deleted only after the thread has finished with it.
  g_DebuggerThread->Wait();
  delete g_DebuggerThread;
  g_DebuggerThread = nullptr;
}

// ---- Output lines and console text ----

void Debug_OutputLine(uint32_t kind, const char* format, ...) {
  DebugLink& link = g_DebugLink;
  // Lines past the limit are dropped until Debug_FreeOutputLines empties the list.
  if (link.lineCount >= kDebugOutputLineLimit) return;
  if (!link.lines) {
    link.lineCapacity = 64;
    link.lines = new DebugOutputLineRecord[link.lineCapacity];
  } else if (link.lineCount + 1 >= link.lineCapacity) {
    // Doubles when one free entry is left, so 64 grows to 128 at 63 lines. The line limit keeps
    // the capacity at 8192 or less, which fits 16 bits.
    const uint16_t capacity = uint16_t(link.lineCapacity * 2);
    auto* lines = new DebugOutputLineRecord[capacity];
    memcpy(lines, link.lines, sizeof(DebugOutputLineRecord) * link.lineCount);
    delete[] link.lines;
    link.lines = lines;
    link.lineCapacity = capacity;
  }
  va_list ap;
  va_start(ap, format);
  // A line longer than 511 characters is cut to fit the scratch buffer. That buffer is shared by
  // all calls and has no lock.
  vsnprintf(link.formatScratch, sizeof link.formatScratch, format ? format : "", ap);
  va_end(ap);
  link.formatScratch[sizeof link.formatScratch - 1] = 0;
  const size_t length = strlen(link.formatScratch);
  // The record owns this copy until Debug_FreeOutputLines deletes it.
  char* text = new char[length + 1];
  memcpy(text, link.formatScratch, length + 1);
  link.lines[link.lineCount++] = {kind, text};
}

void Debug_FreeOutputLines() {
  DebugLink& link = g_DebugLink;
  for (uint16_t i = 0; i < link.lineCount; ++i) delete[] link.lines[i].text;
  // Only the texts are freed; the array and its capacity are kept for the next lines.
  link.lineCount = 0;
}

void Debug_AppendConsoleText(const char* text) {
  if (!text) return;
  DebugLink& link = g_DebugLink;
  std::lock_guard<std::mutex> lock(Debug_ConsoleMutex());
  if (!link.consoleText) {
    link.consoleText = new char[kDebugConsoleTextSize];
    link.consoleText[0] = 0;
    link.consoleLength = 0;
  }
  const size_t length = strlen(text);
  // Text that does not fit is dropped whole, not cut. At most 32766 characters are held, and a
  // later, shorter text may still fit.
  if (link.consoleLength + length >= kDebugConsoleTextSize - 1) return;
  memcpy(link.consoleText + link.consoleLength, text, length + 1);
  link.consoleLength += uint32_t(length);
}

void Debug_WriteConsoleText(IBuffer* buffer) {
  DebugLink& link = g_DebugLink;
  // One lock covers both the writing and the emptying, so text appended by another thread in
  // between cannot be lost.
  std::lock_guard<std::mutex> lock(Debug_ConsoleMutex());
  Debug_WriteString(buffer, link.consoleText ? link.consoleText : "");
  if (link.consoleText) {
    // The block is kept for reuse and only marked empty; Debug_Close is what frees it.
    link.consoleText[0] = 0;
    link.consoleLength = 0;
  }
}
