// The debugger link: its state, its per-frame service, the guarded opening of its server
// and login, output lines, console text, and the packets and value writers it speaks.
#pragma once
#include <cstdint>
#include <mutex>

class IBuffer;
struct RValue;
struct vxServer;
struct vxSocket;
struct VMExecFrame;

constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr int32_t kDebugOutputLineLimit = 4096;
constexpr int32_t kDebugConsoleTextSize = 32768;
constexpr int32_t kDebugNonceSize = 16;
constexpr int32_t kDebugHmacSize = 20;
// A secret shorter than this is refused: it could be found by trying.
constexpr int32_t kDebugSecretMinimum = 16;
// A connection that has not logged in this long after it was taken in is dropped, so a
// silent peer cannot keep the debugger out.
constexpr int64_t kDebugLoginDeadlineSeconds = 5;
// The largest reply to a read command (and to a batch of them); a request whose reply
// would be larger is refused with an empty reply.
constexpr int32_t kDebugReplyLimit = 16 << 20;
// The handshake reply and the answer to the challenge.
constexpr int32_t kDebugLoginSize = 16 + kDebugHmacSize;
// This many connections may wait for their login at once, each with its own challenge and
// deadline; a newcomer past them sheds a waiting one picked at random, so that a peer
// holding connections open, or reconnecting each time it is dropped, cannot keep the
// debugger out.
constexpr int32_t kDebugLoginWaitLimit = 8;

// A connection taken in and not yet logged in: its challenge, since when it waits
// (microseconds), and the bytes of its login so far (a login may arrive in parts).
struct DebugLoginWait {
  const vxSocket* connection = nullptr;
  // Its nonce came whole from the system's randomness: without that no login succeeds.
  bool challenged = false;
  uint8_t nonce[kDebugNonceSize] = {};
  int64_t since = 0;
  uint8_t login[kDebugLoginSize] = {};
  int32_t loginLength = 0;
};

struct DebugOutputLineRecord {
  uint32_t kind;
  char* text;
};

struct DebugLink {
  vxServer* server = nullptr;
  bool connected = false;
  bool paused = false;
  bool quitRequested = false;
  bool breakpointsReceived = false;
  // From a restart command until the restarted game enters its first room: the break
  // words stay out of the code.
  bool breakpointsSuspended = false;
  bool waitForDebugger = false;
  bool framePacing = true;
  int64_t lastServiceTime = 0;
  bool pingEnabled = false;
  int32_t pingSocket = -1;
  char pingAddress[64] = {};
  int32_t pingPort = 0;
  int64_t lastPingTime = 0;
  int32_t pickedInstance = -1;
  uint8_t previousLeftButton = 0;
  float frameRateSum = 0;
  int32_t sampleCount = 0;
  float* samples = nullptr;  // 128 entries, created on first use
  DebugOutputLineRecord* lines = nullptr;
  uint16_t lineCount = 0;
  uint16_t lineCapacity = 64;
  char* consoleText = nullptr;  // kDebugConsoleTextSize bytes, created on first use
  uint32_t consoleLength = 0;
  bool consoleForwarding = false;
  char formatScratch[512] = {};
  // The error text the game-state dump shows while an error holds the game.
  const char* errorText = nullptr;
  // The login secret (never logged or sent) and the connections logging in.
  uint8_t* secret = nullptr;
  int32_t secretSize = 0;
  DebugLoginWait waits[kDebugLoginWaitLimit];
  // The generator that picks the waiting connection a newcomer sheds: seeded once when
  // the link opens, from the system's randomness, so the peer cannot tell which goes.
  uint64_t shedState = 0;
};
extern DebugLink g_DebugLink;
// Guards the console text: consoles append from any thread while replies empty it.
std::mutex& Debug_ConsoleMutex();

// ---- The link (debug_link.cpp) ----
// Opens the server when KV_DEBUGGER_PORT and KV_DEBUGGER_SECRET_FILE are set.
void Debug_InitRemoteInterface();
// Opens a loopback server with the secret (tests call it directly); false when refused.
bool Debug_Open(int32_t port, const uint8_t* secret, int32_t secretSize, bool wait);
// Closes the server and forgets everything a debugger left (tests, shutdown).
void Debug_Close();
// The port the server listens on; 0 while closed.
int32_t Debug_Port();
void Debug_Tick();
// The start-up wait: serves the link until a debugger has connected and sent its
// breakpoints (or the link closed, or a quit message came).
void Debug_WaitForDebugger();
bool Debug_IsConnected();
void Debug_SetConnected(bool connected);
void DebuggerDestroyIPSocket();
void Debug_SetPaused(bool paused);

// Breakpoints, stepping and restart (debug_breakpoints.cpp).
void Debug_ArmBreakpoints();
void Debug_ResumeBreakpoints();
struct DebugRequest;
void Debug_SetBreakpoints(DebugRequest* request);
void Debug_Step(int32_t mode);
void Debug_Restart();
bool Debug_WaitWhilePaused();
// On a fresh press of the left mouse button: the first live instance of the current
// room under the mouse becomes the picked instance (-1 when none is there).
void Debug_PickInstance();
void Debug_Ping();
// Pings "host:port" while no debugger is connected; only a loopback address is taken.
bool Debug_SetPing(const char* target);
void Debug_StartThread();
void Debug_StopThread();
void Debug_OutputLine(uint32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Debug_FreeOutputLines();
void Debug_AppendConsoleText(const char* text);
// Writes the console text as a text field and empties it.
void Debug_WriteConsoleText(IBuffer* buffer);
void Debug_ReportErrorAndWait(const char* text);
// The login of a debugger connection: the challenge after the greeting and the check of
// the reply (the handshake reply, then HMAC-SHA1(secret, nonce)).
void Debug_SendChallenge(vxSocket* connection);
// Takes the login bytes of one read: the number of them the login used when it is
// complete and right, 0 when more are to come (all were kept), -1 when refused. Bytes
// past the login are the connection's first packets. The first connection to log in has
// the link: the others waiting are dropped, and a login after it is refused.
int32_t Debug_CheckLogin(vxSocket* connection, const uint8_t* packet, int32_t length);
// Drops each connection logging in that has had its time (every service does).
void Debug_DropLateLogin();
// HMAC-SHA1 of the message under the key.
void Debug_HmacSha1(const uint8_t* key, int32_t keySize, const uint8_t* message,
                    int32_t messageSize, uint8_t out[kDebugHmacSize]);
// Checks a secret file: the user's own, readable by nobody else. Reads it into a new
// block (delete[] by the caller); null with the refusal logged otherwise.
uint8_t* Debug_ReadSecretFile(const char* path, int32_t* size);

// ---- Packets (debug_packets.cpp) ----
// A request read with every field bounded by the bytes left: past the end all reads are 0.
struct DebugRequest {
  const uint8_t* data;
  uint32_t size;
  uint32_t cursor;
  uint32_t U32();
  int32_t S32() { return int32_t(U32()); }
  uint64_t U64();
  double F64();
};
bool ProcessDebugPacket(vxSocket* connection, IBuffer* reply, const uint8_t* packet, int32_t size);
void Debug_ProcessReadCommands(uint32_t command, vxSocket* connection, IBuffer* reply,
                               const uint8_t* packet, int32_t size);
void Debug_ReadCommand(uint32_t command, IBuffer* reply, DebugRequest* request);
void Debug_SendPickedInstance(vxSocket* connection, IBuffer* reply);
// A new zero-terminated copy (delete[] by the caller) of a request text; empty when the
// count runs past the packet, which then reads as ended.
char* Debug_ReadString(DebugRequest* request);
// Sends the whole of the bytes, waiting while the debugger reads; when they cannot all
// go, the connection is closed with a line saying why. The bytes sent, or -1.
int32_t Debug_SendRaw(vxSocket* connection, const void* bytes, int32_t size);
// The reply being built has passed the largest allowed: writers stop adding records.
bool Debug_ReplyFull(const IBuffer* reply);

// ---- Value writers (debug_values.cpp) ----
void Debug_WriteU32(IBuffer* buffer, uint32_t value);
void Debug_WriteS32(IBuffer* buffer, int32_t value);
void Debug_WriteU16(IBuffer* buffer, uint16_t value);
void Debug_WriteF32(IBuffer* buffer, float value);
void Debug_WriteF64(IBuffer* buffer, double value);
void Debug_WriteU64(IBuffer* buffer, uint64_t value);
void Debug_WriteString(IBuffer* buffer, const char* text);
void Debug_WriteInt64(IBuffer* buffer, int64_t value);
void Debug_WritePointer(IBuffer* buffer, const void* object);
void Debug_WriteValue(const RValue* value, IBuffer* buffer);
void Debug_WriteInstanceRef(IBuffer* buffer, const void* object);
uint32_t Debug_WriteRange(IBuffer* buffer, int32_t total, int32_t* start);
// Handles: objects and addresses travel as ids of the link's table, never as addresses.
uint64_t Debug_HandleOf(const void* object);
// The object a handle names; null for 0 or an id the table never gave.
void* Debug_ObjectOfHandle(uint64_t handle);
void Debug_ClearHandles();
