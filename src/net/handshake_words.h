// The messages of the connection handshake: greeting, farewell, and the reply and answer
// words by which two of the engine's endpoints recognise each other.
#pragma once
#include <cstdint>

// The server's greeting: the text and its zero byte.
constexpr char kHandshakeGreeting[] = "KV:Studio-Connect";
constexpr int32_t kHandshakeGreetingSize = 18;
static_assert(sizeof(kHandshakeGreeting) == kHandshakeGreetingSize);
// Sent to a refused client, without terminator.
constexpr char kHandshakeFarewell[] = "KV:BYE";
constexpr int32_t kHandshakeFarewellSize = 6;

// The client's reply: word 1, word 2, 16, 0 (little-endian).
constexpr uint32_t kHandshakeReplyWord1 = 0x4B565343;  // "CSVK" in memory order
constexpr uint32_t kHandshakeReplyWord2 = 0x00020001;
constexpr int32_t kHandshakeReplySize = 16;
// The server's answer: word 1, word 2, 12.
constexpr uint32_t kHandshakeAnswerWord1 = 0x4B565341;  // "ASVK" in memory order
constexpr uint32_t kHandshakeAnswerWord2 = 0x00020002;
constexpr int32_t kHandshakeAnswerSize = 12;
