// What the Workshop families share: the result holder of every asynchronous Workshop
// request, the item keys of a details record, texts read within their arrays, and the
// whitelisting of item folders.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "run/async_events.h"
#include "steam/steam_lib.h"

constexpr int32_t kUgcSteamEvent = 69;

SteamUGCApi* SteamUgc_Interface();  // null while Steam is off or without the interface
uint32_t SteamUgc_AppId();          // this game's app id (0 without utils)

// A text of the client, read within its array.
template <size_t N>
std::string SteamUgc_Text(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

// One asynchronous request: its id, the call result and what the result builds.
template <class Result>
class SteamUgcHolder final : public SteamPendingHandler {
 public:
  using Finish = void (*)(SteamUgcHolder* holder, Result* result, bool ioFailure);
  SteamUgcHolder(int32_t id, int32_t callbackId, Finish finish)
      : requestId(id), m_result(callbackId), m_finish(finish) {}
  SteamUgcHolder(const SteamUgcHolder&) = delete;
  SteamUgcHolder& operator=(const SteamUgcHolder&) = delete;
  // A call Steam did not start (handle 0) never answers: the holder goes at once.
  void Arm(SteamCallHandle call) {
    m_result.Set(call, this, &SteamUgcHolder::OnResult);
    if (call == 0) delete this;
  }
  void OnResult(Result* result, bool ioFailure) {
    m_finish(this, result, ioFailure);
    delete this;
  }

  int32_t requestId;
  char destination[1024] = "";

 private:
  SteamCallResult<SteamUgcHolder, Result> m_result;
  Finish m_finish;
};

// Takes a request id, makes the holder, starts the call and arms the holder with it.
template <class Result, class Start>
int32_t SteamUgc_Request(int32_t callbackId, typename SteamUgcHolder<Result>::Finish finish,
                         Start start, const char* destination = nullptr) {
  const int32_t id = Async_TakeRequestId();
  auto* holder = new SteamUgcHolder<Result>(id, callbackId, finish);
  if (destination) {
    const size_t n = strnlen(destination, sizeof(holder->destination) - 1);
    std::memcpy(holder->destination, destination, n);
    holder->destination[n] = 0;
  }
  holder->Arm(start());
  return id;
}

// A new map with "id", "event_type" and "result" (0 after an I/O failure).
int32_t SteamUgc_EventMap(int32_t requestId, const char* eventType, int32_t result, bool ioFailure);
void SteamUgc_Post(int32_t map);

// Writes the item keys of the details into the map.
void Steam_UGC_DetailsToMap(int32_t map, const SteamUGCDetails_t* details);
// Adds the installed folder of the item to the read whitelist (see the path rules below).
void Steam_UGC_WhitelistItemFolder(SteamPublishedFileId item);
// Adds an item folder the client named (for a legacy item the directory of its file):
// false, and nothing added, for an empty, relative or root path, one with a ".." step, or
// one inside a folder already whitelisted.
bool Steam_UGC_WhitelistPath(const char* folder, bool legacy);
