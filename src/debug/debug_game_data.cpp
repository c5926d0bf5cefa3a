// The game data for the debugger (command 2: code, objects, scripts, names, rooms,
// timelines), the debug information file beside the game file and command 21.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/code_tables.h"
#include "assets/event.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/script.h"
#include "assets/timeline.h"
#include "core/console.h"
#include "core/hash.h"
#include "core/printable_text.h"
#include "data/buffer.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/variable_registry.h"

// Serialises the loaded game into debugger packets and reads the debug information file that adds
// names and source texts to them. Debug_SendGameData writes a header, then one tagged section per
// Debug_Write function, in a fixed order and into the one reply buffer; the sections are plain
// counts and values, so the order of writes is the format. Debug_LoadDebugInfo fills
// g_DebugInfoFile and lends its tables to g_GameFileCode, and Debug_FreeDebugInfo takes that loan
// back before the memory goes. The room and source lookups read the same global, so what they give
// depends on whether a file was loaded first.
DebugInfoFile g_DebugInfoFile;

namespace {

// Each tag is written as a plain word ahead of its section in Debug_SendGameData. No section
// length follows it, so a section's end can be found only by reading through its counts.
constexpr uint32_t kDebugTagVersion = 0x5645525F;
constexpr uint32_t kDebugTagCode = 0x434F4445;
constexpr uint32_t kDebugTagObjects = 0x4F424A5F;
constexpr uint32_t kDebugTagScripts = 0x53435254;
constexpr uint32_t kDebugTagFunctions = 0x46554E43;
constexpr uint32_t kDebugTagRooms = 0x43434F44;
constexpr uint32_t kDebugTagTimeLines = 0x544D4C4E;
constexpr int32_t kDebugProtocolVersion = 13;
constexpr int32_t kDebugEventTypes = 15;

// Copies the bytes instead of casting the pointer, because the callers read words at offsets that
// need not be multiples of four. The word comes out in the machine's own byte order.
uint32_t DebuggerLoad32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Tells the link's own code addresses from plain ones. Debug_CodeWordOfAddress tests this bit
// first and takes a value without it as a raw pointer.
constexpr uint64_t kDebugCodeAddressMark = uint64_t(1) << 63;

// The byte code behind a code object as a code address; 0 without byte code.
uint64_t DebuggerCodeAddress(const CCode* code) {
  if (!code || !code->byteCode || !code->byteCode->byteCode) return 0;
  return Debug_CodeAddressOf(code->byteCode->byteCode, 0);
}

// Where a script's own code starts inside the byte code it shares (a function declared
// inside another script's code starts past the code before it); the start of the byte
// code when the start offset lies outside it.
uint64_t DebuggerScriptStart(const CCode* code) {
  // With 64 bytes of byte code, a start of 16 gives an address with offset 16, while 18 (not a
  // whole word) and 64 (past the end) both fall back to offset 0.
  if (!code || !code->byteCode || !code->byteCode->byteCode) return 0;
  const uint32_t start = code->extraWord;
  if (start == 0 || (start & 3) != 0 || start >= uint32_t(code->byteCode->size))
    return DebuggerCodeAddress(code);
  return Debug_CodeAddressOf(code->byteCode->byteCode, start);
}

// Overwrites a count word written earlier as a placeholder. The cursor goes back to the end
// afterwards; without that the next write would land on top of the entries just counted.
void DebuggerPatchCount(IBuffer* reply, int32_t at, uint32_t count) {
  const int32_t end = reply->cursor;
  reply->Seek(0, at);
  Debug_WriteU32(reply, count);
  reply->Seek(0, end);
}

}  // namespace

// For byte code whose id is 5 and an offset of 0x10 the result is 0x8000000500000010. The offset
// fills the low 32 bits, so adding a small instruction offset to the whole number leaves the id
// alone.
uint64_t Debug_CodeAddressOf(const uint8_t* byteCode, uint32_t offset) {
  if (!byteCode) return 0;
  return kDebugCodeAddressMark | (Debug_HandleOf(byteCode) & 0x7FFFFFFFu) << 32 | offset;
}

// The reverse of Debug_CodeAddressOf: the id is looked up again on each call, and the offset is
// added in bytes, not in words. The offset is not compared with the size of the byte code here.
uint32_t* Debug_CodeWordOfAddress(uint64_t address) {
  if (!(address & kDebugCodeAddressMark)) return reinterpret_cast<uint32_t*>(uintptr_t(address));
  auto* base = static_cast<uint8_t*>(Debug_ObjectOfHandle((address >> 32) & 0x7FFFFFFFu));
  if (!base) return nullptr;
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(base) + (address & 0xFFFFFFFFu));
}

void Debug_WriteShortString(IBuffer* reply, const char* text) {
  if (!text) text = "<null>";
  const size_t length = strlen(text);
  // The limit includes the zero byte: a text of 255 bytes goes out whole, one of 256 loses its
  // last byte. The cut counts bytes, not characters.
  if (length + 1 <= 256) {
    Debug_WriteString(reply, text);
    return;
  }
  char cut[256];
  memcpy(cut, text, 255);
  cut[255] = 0;
  Debug_WriteString(reply, cut);
}

void Debug_WriteCodeList(IBuffer* reply) {
  // The code list is linked and has no count at hand, while the count must come before the
  // entries, so the objects are gathered first and written in list order.
  std::vector<const CCode*> codes;
  for (const CCode* c = g_CodeList; c; c = c->next) codes.push_back(c);
  Debug_WriteU32(reply, uint32_t(codes.size()));
  for (const CCode* c : codes) {
    Debug_WriteU32(reply, uint32_t(c->codeIndex));
    Debug_WriteString(reply, c->name);
  }
  DebugConsole->Output("%d code buffers added (%d)\n", int(codes.size()), int(reply->cursor));
}

void Debug_WriteObjects(IBuffer* reply) {
  // The number of objects is known only after the walk, since empty nodes are passed over. The
  // place of the count is kept and filled in at the end.
  const int32_t countAt = reply->cursor;
  Debug_WriteU32(reply, 0);
  uint32_t count = 0;
  Hash<CObject>* table = g_ObjectHash;
  if (table) {
    // The mask is the highest bucket number, so the bound is inclusive: a mask of 63 means 64
    // buckets.
    for (int32_t b = 0; b <= table->mask; ++b) {
      for (auto* node = table->buckets[b].first; node; node = node->next) {
        CObject* o = node->value;
        if (!o) continue;
        ++count;
        Debug_WriteU32(reply, uint32_t(o->index));
        Debug_WriteU32(reply, o->flags & 7u);
        Debug_WriteU32(reply, uint32_t(o->spriteIndex));
        Debug_WriteU32(reply, uint32_t(o->maskIndex));
        Debug_WriteU32(reply, uint32_t(o->depth));
        Debug_WriteU32(reply, uint32_t(o->parentIndex));
        Debug_WriteString(reply, o->name.c_str());
        // Each event type gets its own counted list, also when it is empty, so the position of a
        // list tells its type. The event table is walked once for each type, and events of type 15
        // or above are not sent.
        for (int32_t type = 0; type < kDebugEventTypes; ++type) {
          const int32_t listAt = reply->cursor;
          Debug_WriteU32(reply, 0);
          uint32_t entries = 0;
          int32_t position = 0;
          int64_t key = 0;
          while (auto* e = o->Events().GetNext(&position, &key)) {
            // The key packs the event type in its high 32 bits and the subtype in its low 32 bits:
            // 0x0000000300000001 is type 3, subtype 1.
            if (int32_t(key >> 32) != type || !e->value) continue;
            const CCode* code = e->value->code;
            ++entries;
            Debug_WriteU32(reply, uint32_t(key & 0xFFFFFFFF));
            // An event without code is still listed, with an index of all ones and a code address
            // of 0, so every entry has the same fields.
            Debug_WriteU32(reply, code ? uint32_t(code->codeIndex) : 0xFFFFFFFFu);
            Debug_WriteU64(reply, DebuggerCodeAddress(code));
            Debug_WriteString(reply, code ? code->name : nullptr);
          }
          if (entries) DebuggerPatchCount(reply, listAt, entries);
        }
      }
    }
  }
  DebuggerPatchCount(reply, countAt, count);
}

void Debug_WriteScripts(IBuffer* reply) {
  const int32_t n = Script_GetCount();
  // A negative count is sent as 0, and the signed loop below then runs no turns, so the count and
  // the entries agree.
  Debug_WriteU32(reply, uint32_t(n < 0 ? 0 : n));
  for (int32_t i = 0; i < n; ++i) {
    const CScript* s = Script_Data(i);
    const CCode* code = s ? s->GetCode() : nullptr;
    if (code) {
      // Clearing the top bit keeps a real entry from looking like the all-ones word that marks a
      // script without code; an index of -1 would go out as 0x7FFFFFFF.
      Debug_WriteU32(reply, uint32_t(code->codeIndex) & 0x7FFFFFFFu);
      Debug_WriteU64(reply, DebuggerCodeAddress(code));
      Debug_WriteU64(reply, DebuggerScriptStart(code));
    } else {
      // The two addresses are left out here, not sent as zeros: the name follows this word
      // directly. A reader must test the word before it knows how long the entry is.
      Debug_WriteU32(reply, 0xFFFFFFFFu);
    }
    Debug_WriteString(reply, s ? s->name : Script_GetRawName(i));
  }
}

void Debug_WriteFunctions(IBuffer* reply) {
  const int n = Code_Function_GetCount();
  Debug_WriteU32(reply, uint32_t(n < 0 ? 0 : n));
  for (int i = 0; i < n; ++i) {
    const BuiltinFunctionRecord* r = Code_Function_GetRecord(i);
    Debug_WriteString(reply, r ? r->name : nullptr);
  }
  // Every slot of the variable names that holds one, by its variable id.
  const int32_t countAt = reply->cursor;
  Debug_WriteS32(reply, 0);
  int32_t named = 0;
  const int slots = Code_Variable_GetInstanceCount();
  for (int i = 0; i < slots; ++i) {
    const char* name = Code_Variable_GetSlotName(i);
    if (!name) continue;
    // Slots without a name are skipped, so an entry's place in the list does not give its slot.
    // The id is sent with each name for that reason.
    Debug_WriteS32(reply, kVariableIdUserBase + i);
    Debug_WriteString(reply, name);
    ++named;
  }
  if (named) DebuggerPatchCount(reply, countAt, uint32_t(named));
  Debug_WriteU32(reply, uint32_t(g_GameStrings.entries.size()));
  for (const GameString& s : g_GameStrings.entries) Debug_WriteShortString(reply, s.text);
}

void Debug_WriteRooms(IBuffer* reply) {
  // Instance creation codes take the debug file's instance names in order, across rooms.
  size_t named = 0;
  const int32_t n = Room_GetCount();
  Debug_WriteU32(reply, uint32_t(n < 0 ? 0 : n));
  for (int32_t i = 0; i < n; ++i) {
    const CRoom* room = Room_Data(i);
    Debug_WriteString(reply, room ? Room_GetName(i) : nullptr);
    const CCode* code = room ? room->creationCode : nullptr;
    if (code) {
      Debug_WriteU32(reply, uint32_t(code->codeIndex));
      Debug_WriteU64(reply, DebuggerCodeAddress(code));
    } else {
      Debug_WriteU32(reply, 0xFFFFFFFFu);
    }
    const int32_t countAt = reply->cursor;
    Debug_WriteU32(reply, 0);
    uint32_t count = 0;
    if (room) {
      for (const uint8_t* entry : room->instanceEntries) {
        // Entries are raw bytes of the room's data: the instance id is the word at byte 12, the
        // creation code number the word at byte 16.
        const int32_t id = int32_t(DebuggerLoad32(entry + 12));
        const CCode* c = Code_GetCreationCode(int32_t(DebuggerLoad32(entry + 16)));
        // A skipped entry does not use up a name. If five entries hold two creation codes, only
        // names 0 and 1 are taken; changing this test would shift the names of every later
        // instance.
        if (id < 0 || !c || c->codeIndex == -1) continue;
        const std::vector<const char*>& names = g_DebugInfoFile.instanceNames;
        Debug_WriteU32(reply, uint32_t(c->codeIndex));
        Debug_WriteU64(reply, DebuggerCodeAddress(c));
        // The debug file may be absent or hold fewer names than there are creation codes; the
        // entry is then sent with a null name and the rest of its fields unchanged.
        Debug_WriteString(reply, named < names.size() ? names[named] : nullptr);
        Debug_WriteU32(reply, uint32_t(id));
        ++named;
        ++count;
      }
    }
    if (count) DebuggerPatchCount(reply, countAt, count);
  }
}

void Debug_WriteTimeLines(IBuffer* reply) {
  const int32_t n = TimeLine_GetCount();
  Debug_WriteU32(reply, uint32_t(n < 0 ? 0 : n));
  for (int32_t i = 0; i < n; ++i) {
    Debug_WriteString(reply, TimeLine_GetName(i));
    const CTimeLine* t = TimeLine_Data(i);
    const int32_t moments = t ? t->GetMomentCount() : 0;
    Debug_WriteU32(reply, uint32_t(moments));
    for (int32_t m = 0; m < moments; ++m) {
      Debug_WriteU32(reply, uint32_t(t->GetMomentStep(m)));
      const uintptr_t word = t->GetMomentEvent(m);
      // The word is a pointer to an event only when it is neither zero nor odd, so both tests must
      // come before the cast. Other words are sent as a moment without code.
      const CCode* code =
          (word && (word & 1) == 0) ? reinterpret_cast<const CEvent*>(word)->code : nullptr;
      Debug_WriteU32(reply, code ? uint32_t(code->codeIndex) : 0xFFFFFFFFu);
      // Unlike the script and room entries, a moment keeps its address field when it has no code;
      // the address is then 0.
      Debug_WriteU64(reply, DebuggerCodeAddress(code));
    }
  }
}

void Debug_SendGameData(vxSocket* connection, IBuffer* reply) {
  reply->Seek(0, 0);
  Debug_WriteU32(reply, kDebugMagic);
  // Holds the place of the packet size at byte 4, which is filled in once all sections are
  // written.
  Debug_WriteU32(reply, 0);
  Debug_WriteU32(reply, 2);
  Debug_WriteU32(reply, kDebugTagVersion);
  Debug_WriteU32(reply, kDebugProtocolVersion);
  Debug_WriteU32(reply, 0);  // the operating-system type the debugger knows as its own
  Debug_WriteU32(reply, kDebugTagCode);
  Debug_WriteCodeList(reply);
  Debug_WriteU32(reply, kDebugTagObjects);
  Debug_WriteObjects(reply);
  Debug_WriteU32(reply, kDebugTagScripts);
  Debug_WriteScripts(reply);
  Debug_WriteU32(reply, kDebugTagFunctions);
  Debug_WriteFunctions(reply);
  Debug_WriteU32(reply, kDebugTagRooms);
  Debug_WriteRooms(reply);
  Debug_WriteU32(reply, kDebugTagTimeLines);
  Debug_WriteTimeLines(reply);
  const int32_t end = reply->cursor;
  // The size counts the whole packet, the magic and the size word included.
  DebuggerPatchCount(reply, 4, uint32_t(end));
  Debug_SendRaw(connection, reply->data, end);
}

void Debug_SendVXDebug(vxSocket* connection, IBuffer* reply) {
  reply->Seek(0, 0);
  Debug_WriteU32(reply, kDebugMagic);
  Debug_WriteU32(reply, 0);
  const DebugInfoFile& f = g_DebugInfoFile;
  // The file goes out unparsed, exactly as read. Without one a single zero word stands in its
  // place, which makes a packet of 12 bytes: magic, size and that zero.
  if (f.bytes && f.size > 0)
    reply->WriteData(f.bytes, 1, f.size);
  else
    Debug_WriteU32(reply, 0);
  const int32_t end = reply->cursor;
  DebuggerPatchCount(reply, 4, uint32_t(end));
  DebugConsole->Output("Debug_SendVXDebug: packet size %d\n", int(end));
  Debug_SendRaw(connection, reply->data, end);
}

// ---- The debug information file ----

namespace {

// A zero-terminated text at the offset, wholly inside the file; null otherwise.
const char* DebuggerTextAt(const uint8_t* bytes, uint32_t total, uint32_t offset) {
  // An offset of 0 means no text. The search for the zero byte ends at the end of the file: at
  // offset 90 of 100 it looks through 10 bytes and gives null when none of them is zero.
  if (!offset || offset >= total || !memchr(bytes + offset, 0, size_t(total - offset)))
    return nullptr;
  return reinterpret_cast<const char*>(bytes + offset);
}

// A count and the table of words after it, the count cut to what the chunk holds.
uint32_t DebuggerTableCount(const uint8_t* data, uint32_t length) {
  if (length < 4) return 0;
  const uint32_t count = DebuggerLoad32(data);
  // A chunk of 12 bytes that claims 5 words is cut to 2, since (12 - 4) / 4 words follow the
  // count. Dividing the length avoids the overflow that multiplying the count could bring.
  return count > (length - 4) / 4 ? (length - 4) / 4 : count;
}

void DebuggerReadTexts(const uint8_t* bytes, uint32_t total, const uint8_t* data, uint32_t length,
                       std::vector<const char*>* texts) {
  // Offsets that name no text are stored as null instead of being dropped, because the lists are
  // used by position: source texts by code index, instance names by running number.
  const uint32_t count = DebuggerTableCount(data, length);
  for (uint32_t i = 0; i < count; ++i)
    texts->push_back(DebuggerTextAt(bytes, total, DebuggerLoad32(data + 4 + 4 * i)));
}

// The entry numbers by code index, then the record offsets by entry. A record is its
// word count and that many words of {offset, position} pairs; one that does not lie
// whole and aligned inside the file counts as none.
void DebuggerReadRecords(const uint8_t* bytes, uint32_t total, const uint8_t* data, uint32_t length,
                         DebugInfoFile* out) {
  const uint32_t n = DebuggerTableCount(data, length);
  for (uint32_t i = 0; i < n; ++i)
    out->entryNumbers.push_back(int32_t(DebuggerLoad32(data + 4 + 4 * i)));
  const uint32_t tableAt = 4 + 4 * n;
  if (length - tableAt < 4) return;
  const uint32_t m = DebuggerTableCount(data + tableAt, length - tableAt);
  for (uint32_t j = 0; j < m; ++j) {
    uint32_t offset = DebuggerLoad32(data + tableAt + 4 + 4 * j);
    // The record's word count is widened to 64 bits before it is multiplied, so a huge count
    // cannot wrap round to a small one. With 60 bytes from the offset to the end of the file, at
    // most 14 words fit after the count.
    if (offset & 3 || offset >= total || total - offset < 4 ||
        uint64_t(DebuggerLoad32(bytes + offset)) * 4 > total - offset - 4)
      offset = 0;
    // A rejected record keeps its place with offset 0, so that the entry numbers still point at
    // the right records.
    out->entryOffsets.push_back(offset);
  }
}

}  // namespace

bool Debug_ParseDebugInfo(const uint8_t* bytes, int32_t size, DebugInfoFile* out) {
  out->instanceNames.clear();
  out->entryNumbers.clear();
  out->entryOffsets.clear();
  out->sources.clear();
  // The second word must give the file's size less the 8 header bytes, so a file of 108 bytes has
  // to say 100. The first word is not looked at.
  if (!bytes || size < 8 || DebuggerLoad32(bytes + 4) != uint32_t(size - 8)) return false;
  uint32_t at = 8;
  const uint32_t total = uint32_t(size);
  // Up to 7 bytes left at the end are too few for a chunk header and are ignored; the file still
  // counts as whole.
  while (total - at >= 8) {
    const uint32_t tag = DebuggerLoad32(bytes + at);
    const uint32_t length = DebuggerLoad32(bytes + at + 4);
    at += 8;
    // Compared with the bytes left instead of adding to the position, as a sum could overflow.
    if (length > total - at) return false;
    // The tag is the file's bytes: written as printable text.
    DebugConsole->Output("Process Chunk: %s   %d\n",
                         PrintableText(reinterpret_cast<const char*>(bytes) + at - 8, 4).c_str(),
                         int(length));
    const uint8_t* data = bytes + at;
    if (tag == 0x54534E49u /* "INST" */) {
      DebuggerReadTexts(bytes, total, data, length, &out->instanceNames);
    } else if (tag == 0x49474244u /* "DBGI" */) {
      DebuggerReadRecords(bytes, total, data, length, out);
    } else if (tag == 0x54504353u /* "SCPT" */) {
      DebuggerReadTexts(bytes, total, data, length, &out->sources);
    }
    // Chunks with other tags are passed over by their length alone. The length is not rounded up,
    // so the next header may start at any byte. A tag that occurs twice adds to the same list.
    at += length;
  }
  return true;
}

const char* Debug_SourceOfCode(CCode* code) {
  const std::vector<const char*>& sources = g_DebugInfoFile.sources;
  if (!code || code->codeIndex < 0 || size_t(code->codeIndex) >= sources.size()) return nullptr;
  return sources[size_t(code->codeIndex)];
}

void Debug_FreeDebugInfo() {
  DebugInfoFile& f = g_DebugInfoFile;
  GameFileCodeState& code = g_GameFileCode;
  // The tables are taken back only when they come from this file; a base set from elsewhere is
  // left as it is. This has to happen before the bytes are deleted and the lists cleared, as the
  // pointers lead into them.
  if (code.debugBase == f.bytes) {
    code.debugIndexTable = nullptr;
    code.debugIndexCount = 0;
    code.debugEntryOffsets = nullptr;
    code.debugEntryCount = 0;
    code.debugBase = nullptr;
  }
  delete[] f.bytes;
  f.bytes = nullptr;
  f.size = 0;
  f.instanceNames.clear();
  f.entryNumbers.clear();
  f.entryOffsets.clear();
  f.sources.clear();
}

void Debug_LoadDebugInfo(const char* gameFilePath) {
  // The old file is dropped first, so every early return below leaves no debug information loaded,
  // not that of the game before.
  Debug_FreeDebugInfo();
  if (!gameFilePath) return;
  // Only the last extension is replaced: "game.v2.dat" looks for "game.v2.vxdebug". A path without
  // a dot loads nothing.
  const char* dot = strrchr(gameFilePath, '.');
  if (!dot) return;
  std::string path(gameFilePath, size_t(dot - gameFilePath));
  path += ".vxdebug";
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) {
    // Stops before the total would pass what the 32-bit signed size field can hold.
    if (data.size() + n > size_t(INT32_MAX - 1024)) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  fclose(file);
  if (data.empty()) return;
  DebugInfoFile& f = g_DebugInfoFile;
  f.bytes = new uint8_t[data.size()];
  memcpy(f.bytes, data.data(), data.size());
  f.size = int32_t(data.size());
  // A damaged file is reported but kept: the lists found up to the damage are handed on below like
  // those of a whole one.
  if (!Debug_ParseDebugInfo(f.bytes, f.size, &f))
    OutputConsole->Output("Debug information file %s is damaged; only its first chunks are read\n",
                          path.c_str());
  // The code objects made from the game file take their debug records from here.
  GameFileCodeState& code = g_GameFileCode;
  // These pointers lead into the vectors' own storage, so they can be set only after parsing is
  // done. Anything that later grows or clears the two entry lists must set or clear these fields
  // too.
  code.debugBase = f.bytes;
  code.debugIndexTable = f.entryNumbers.data();
  code.debugIndexCount = int32_t(f.entryNumbers.size());
  code.debugEntryOffsets = f.entryOffsets.data();
  code.debugEntryCount = int32_t(f.entryOffsets.size());
}
