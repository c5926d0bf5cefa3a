// Fuzz target of what the Steam client hands back: leaderboard downloads with arbitrary
// records and persona names become a JSON text that json-c parses and that gives every
// valid UTF-8 name back unchanged; Workshop item details with unterminated texts become
// their 27 item keys; item folders never add a relative, root or ".." entry to the read
// whitelist.
#include <json-c/json.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/save_area.h"
#include "run/async_events.h"
#include "steam/steam_leaderboards.h"
#include "steam/steam_lib.h"
#include "steam/steam_ugc.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

// A user's persona name: the bytes of the Steam id up to the first zero.
std::string FuzzPersona(SteamId user) {
  // The lowest byte of the id comes first, so id 0x4241 gives "AB" and id 0 gives an empty name.
  // An id with no zero byte gives the longest name, eight characters.
  std::string name;
  for (int i = 0; i < 8; ++i) {
    const char c = char((user >> (8 * i)) & 0xFF);
    if (!c) break;
    name.push_back(c);
  }
  return name;
}

struct FuzzFriends final : SteamFriendsApi {
  const char* GetPersonaName() override { return ""; }
  // The pointer returned is into `last`, so it holds only until the next call, which overwrites
  // the string.
  const char* GetFriendPersonaName(SteamId user) override {
    last = FuzzPersona(user);
    return last.c_str();
  }
  void ActivateGameOverlay(const char*) override {}
  void ActivateGameOverlayToUser(const char*, SteamId) override {}
  void ActivateGameOverlayToWebPage(const char*) override {}
  void ActivateGameOverlayToStore(uint32_t, int32_t) override {}
  bool RequestUserInformation(SteamId, bool) override { return false; }
  std::string last;
} g_friends;

// Strict check that decodes each sequence. The lead byte gives the length n and the first bits of
// the code point, and each continuation byte adds six more. Stray continuation bytes and leads
// above 0xF7 match no pattern and are refused.
bool FuzzValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = uint8_t(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0)
      n = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
      n = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
      n = 4, cp = c & 0x07;
    else
      return false;
    // A sequence cut off by the end of the string is refused here, before the loop below would
    // index past it.
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
    }
    // Smallest code point that needs n bytes, indexed by n. It refuses overlong forms: C0 80
    // decodes to 0, which is below 0x80. Surrogates and values above 0x10FFFF are refused as well.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

void FuzzLeaderboard(const uint8_t* data, size_t size) {
  auto* context = new HTTP_REQ_CONTEXT(nullptr, int32_t(sizeof(LeaderboardDownloadData)),
                                       Leaderboard_BuildDownloadEvent, nullptr, nullptr, false);
  // At most one whole record is copied. A shorter input overwrites only the front of the buffer.
  std::memcpy(context->buffer, data,
              size < sizeof(LeaderboardDownloadData) ? size : sizeof(LeaderboardDownloadData));
  context->httpStatus = 1;
  const auto* record = reinterpret_cast<const LeaderboardDownloadData*>(context->buffer);
  int32_t map = -1;
  if (context->completion(context, nullptr, &map) != 69) abort();
  CDS_Map* m = DsMap_Get(map);
  RValue key("entries");
  DsMapElement* entries = m ? m->FindNode(&key) : nullptr;
  if (!entries || entries->value.Kind() != KIND_STRING) abort();
  json_object* root = json_tokener_parse(RValue_GetStringOrEmpty(&entries->value));
  if (!root) abort();
  json_object* list = nullptr;
  if (!json_object_object_get_ex(root, "entries", &list)) abort();
  // The expected length repeats the clamp the event builder has to make: a count of -5 must give
  // an empty array and one above the maximum exactly kLeaderboardMaxEntries. The raw count is
  // arbitrary input, so it can't bound the loop below.
  int32_t count = record->entryCount;
  count = count < 0 ? 0 : count > kLeaderboardMaxEntries ? kLeaderboardMaxEntries : count;
  if (int32_t(json_object_array_length(list)) != count) abort();
  for (int32_t i = 0; i < count; ++i) {
    json_object* entry = json_object_array_get_idx(list, size_t(i));
    json_object* name = nullptr;
    if (!json_object_object_get_ex(entry, "name", &name)) abort();
    const std::string persona = FuzzPersona(record->entries[i].steamIdUser);
    // A name that isn't valid UTF-8 only has to be present in text that parses. Comparing with a C
    // string loses nothing, since FuzzPersona stops at the first zero byte.
    if (FuzzValidUtf8(persona) && persona != json_object_get_string(name)) abort();
  }
  // Releases the whole tree. `list`, `entry` and `name` are borrowed from the root and must not be
  // released themselves.
  json_object_put(root);
  DsMap_DestroyIndex(map);
  Async_FreeAll();
}

void FuzzDetails(const uint8_t* data, size_t size) {
  auto* details = new SteamUGCDetails_t;
  // The nonzero filler stays behind a short input, so text fields the input doesn't reach have no
  // terminator.
  std::memset(details, 0xA5, sizeof(*details));
  std::memcpy(details, data, size < sizeof(*details) ? size : sizeof(*details));
  const int32_t map = DsMap_Create();
  Steam_UGC_DetailsToMap(map, details);
  if (DsMap_Get(map)->Size() != 27) abort();
  DsMap_DestroyIndex(map);
  delete details;
}

void FuzzFolder(const uint8_t* data, size_t size) {
  // Bit 0 of the first byte is the flag and the rest is the path, so size must be at least 1. The
  // entry point ensures that by refusing inputs under two bytes. The call below sees the path only
  // up to its first zero byte.
  const std::string folder(reinterpret_cast<const char*>(data + 1), size - 1);
  Steam_UGC_WhitelistPath(folder.c_str(), data[0] & 1);
  for (const FileWhitelistEntry* e = FileReadWhitelist.head; e; e = e->next) {
    const std::string path = e->path;
    if (path.empty() || path[0] != '/' || path.find_first_not_of('/') == std::string::npos) abort();
    // The added slashes let one search find ".." at either end too: "/a/.." becomes "//a/../" and
    // matches, while "/a..b" doesn't.
    if (("/" + path + "/").find("/../") != std::string::npos) abort();
  }
  // The whitelist is global, so it is emptied before the next input; otherwise that run would
  // check this one's entries again.
  FileWhitelist_Clear(&FileReadWhitelist);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  // Static, because g_SteamInterfaces keeps pointing at the table after this call returns.
  static SteamInterfaces table{};
  table.friends = &g_friends;
  g_SteamInterfaces = &table;
  if (size < 2) return 0;
  // The first byte picks the target and the rest is its input. A first byte of 5 leaves 2 and goes
  // to the folder check.
  switch (data[0] % 3) {
    case 0:
      FuzzLeaderboard(data + 1, size - 1);
      break;
    case 1:
      FuzzDetails(data + 1, size - 1);
      break;
    default:
      FuzzFolder(data + 1, size - 1);
      break;
  }
  return 0;
}
