// Asynchronous buffer save and load groups: the queue, the request record, how a request
// is carried out and the map its event carries.
#include "data/buffer_async.h"

#include <cstring>
#include <deque>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_hooks.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "vm/runtime_error.h"

// Queues buffer saves and loads as requests, does the file work later and reports the outcome in
// an event map. Outside a group, a save or load goes straight to AsyncGroup_Start; inside one,
// entries collect in a pending list until F_BUFFER_Async_Group_End submits them. AsyncGroup_Start
// wraps the list in a request and passes it to AsyncGroup_SubmitHook, by default the local queue.
// AsyncGroup_Process must come before AsyncGroup_MakeEventMap, which gives back the buffer
// references of a finished load. The open group name and the two pending lists are shared state,
// and at most one list is filled at a time.
AsyncGroupOptions AsyncGroup_Options = {nullptr, nullptr, true, -1, -1, 0, -1};

namespace {

// Null means that no group is open. Otherwise it is an owned copy of the name, freed when the
// group ends or by AsyncGroup_Reset.
char* g_AsyncOpenGroup = nullptr;
AsyncGroupEntry* g_AsyncPendingLoads = nullptr;
AsyncGroupEntry* g_AsyncPendingSaves = nullptr;

std::deque<ASYNC_SAVE_LOAD_REQ_CONTEXT*> g_AsyncQueued;
// AsyncGroup_Reset leaves this counter alone, so requests queued after a reset do not repeat
// earlier ids.
int32_t g_AsyncQueuedNextId = 0;

int32_t AsyncQueueLocally(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
  g_AsyncQueued.push_back(request);
  return g_AsyncQueuedNextId++;
}

// Buffer references are not touched here. For loads that still hold them,
// AsyncReleaseLoadReferences has to run first, while the list still exists.
void AsyncFreeEntries(AsyncGroupEntry* e) {
  while (e) {
    AsyncGroupEntry* next = e->next;
    VXFree(e->fileName);
    KV_FREE(e->data);
    delete e;
    e = next;
  }
}

// Gives back the buffer references that queued loads hold.
void AsyncReleaseLoadReferences(const AsyncGroupEntry* e) {
  // A bad index or a missing buffer is logged and skipped, so the remaining entries still give
  // theirs back. A buffer loaded twice in one group has two entries and is decremented twice,
  // matching the two increments in F_BUFFER_Load_Async.
  for (; e; e = e->next) {
    int32_t count = Buffer_SlotCount();
    if (e->buffer < 0 || e->buffer >= count) {
      DebugConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n",
                           e->buffer);
      continue;
    }
    IBuffer* b = Buffer_Get(e->buffer);
    if (!b) {
      DebugConsole->Output(
          "Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", e->buffer);
      continue;
    }
    if (--b->refCount < 0) {
      DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
    }
  }
}

// The tests run left to right, so a short name is not read past its terminator. "C:/a" and "/a"
// count as absolute, but "C:a" does not, because a slash must follow the colon.
bool AsyncIsAbsolute(const char* name) {
  if (name[0] == '\\' || name[0] == '/') return true;
  return name[0] && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

// The path of an entry: absolute names as they stand, others under the directory.
char* AsyncEntryPath(const char* directory, const char* name) {
  // Both branches return a new string, so the caller must free it.
  if (AsyncIsAbsolute(name) || !directory || !*directory) return VXStrDup(name);
  size_t d = strlen(directory), n = strlen(name);
  // The 2 extra bytes hold the slash and the terminator: "default" and "a.dat" need 7 + 5 + 2 =
  // 14. The last copy takes n + 1 bytes to bring the terminator along.
  char* path = static_cast<char*>(KV_ALLOC(d + n + 2));
  memcpy(path, directory, d);
  path[d] = '/';
  memcpy(path + d + 1, name, n + 1);
  return path;
}

// The save area wins when both places have the name. The caller frees the returned block with
// KV_FREE.
uint8_t* AsyncReadEither(const char* name, int32_t* size) {
  if (Buffer_FileHooks.saveFileExists(name)) return Buffer_FileHooks.readSaveFile(name, size);
  if (Buffer_FileHooks.bundleFileExists(name)) return Buffer_FileHooks.readBundleFile(name, size);
  return nullptr;
}

// A null name becomes an empty string, so the path code can read fileName without testing it. The
// braces leave next and data null until the caller sets them.
AsyncGroupEntry* AsyncNewEntry(int32_t buffer, const char* fileName, int32_t size, int32_t offset) {
  auto* e = new AsyncGroupEntry{};
  e->buffer = buffer;
  e->fileName = VXStrDup(fileName ? fileName : "");
  e->size = size;
  e->offset = offset;
  return e;
}

void AsyncSetNumber(RValue& result, double d) {
  RValue_Free(&result);
  result.kind = KIND_NUMBER;
  result.flags = 0;
  result.val = d;
}

// The old text is freed before the new one is copied, so text must not point into the old slot
// value.
void AsyncReplaceText(char** slot, const char* text) {
  VXFree(*slot);
  *slot = VXStrDup(text);
}

}  // namespace

int32_t (*AsyncGroup_SubmitHook)(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) = AsyncQueueLocally;

ASYNC_SAVE_LOAD_REQ_CONTEXT* AsyncGroup_TakeQueued() {
  if (g_AsyncQueued.empty()) return nullptr;
  ASYNC_SAVE_LOAD_REQ_CONTEXT* r = g_AsyncQueued.front();
  g_AsyncQueued.pop_front();
  return r;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
  AsyncFreeEntries(entries);
  VXFree(groupName);
}

// References are given back before the entries are freed, because the release walks those entries.
// The kept option values are not reset.
void AsyncGroup_Reset() {
  while (ASYNC_SAVE_LOAD_REQ_CONTEXT* r = AsyncGroup_TakeQueued()) {
    // A completed request is passed over because its references belong to the
    // AsyncGroup_MakeEventMap step; releasing them twice would push the count below zero.
    if (r->mode == 0 && r->status != 7) AsyncReleaseLoadReferences(r->entries);
    delete r;
  }
  AsyncReleaseLoadReferences(g_AsyncPendingLoads);
  AsyncFreeEntries(g_AsyncPendingLoads);
  AsyncFreeEntries(g_AsyncPendingSaves);
  g_AsyncPendingLoads = g_AsyncPendingSaves = nullptr;
  VXFree(g_AsyncOpenGroup);
  g_AsyncOpenGroup = nullptr;
}

int32_t AsyncGroup_Start(int32_t mode, AsyncGroupEntry* entries, const char* groupName,
                         bool isGroup) {
  // The list now belongs to this call. Clearing both globals first means that neither the new
  // request nor the error path below leaves them pointing at entries they no longer own.
  g_AsyncPendingLoads = nullptr;
  g_AsyncPendingSaves = nullptr;
  if (mode == 0) {
    int32_t files = 0, inBundle = 0;
    for (AsyncGroupEntry* e = entries; e; e = e->next) ++files;
    // A single file cannot be a mixture, so it is not looked up and inBundle stays 0.
    if (files > 1) {
      for (AsyncGroupEntry* e = entries; e; e = e->next) {
        DebugConsole->Output("LOAD: checking file %s\n", e->fileName);
        if (Buffer_FileHooks.bundleFileExists(e->fileName)) ++inBundle;
      }
    }
    DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, inBundle);
    // Either all files or none may come from the bundle. With 3 files, counts of 0 and 3 pass,
    // while 1 and 2 are refused.
    if (inBundle != 0 && inBundle != files) {
      // The refused loads give their buffers back, so those can still be deleted.
      AsyncReleaseLoadReferences(entries);
      AsyncFreeEntries(entries);
      VM_ThrowError("Do not mix buffer loads from bundle and savedata in one group.");
    }
  }
  auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT();
  request->entries = entries;
  // The copy is needed because F_BUFFER_Async_Group_End frees its own name right after this call.
  request->groupName = VXStrDup(groupName);
  request->mode = uint8_t(mode);
  request->outcome = 1;
  request->error = 0;
  request->isGroup = isGroup ? 1 : 0;
  request->status = 1;
  request->id = AsyncGroup_SubmitHook(request);
  return request->id;
}

void AsyncGroup_Process(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
  // A repeated call on a completed request does no file work again.
  if (request->status == 7) return;
  if (request->mode == 0) {
    for (AsyncGroupEntry* e = request->entries; e; e = e->next) {
      // Loads use the group name itself as the directory and fall back to the bare name. Group "g"
      // with "a.dat" tries "g/a.dat" and then "a.dat", each in the save area before the bundle.
      char* path = AsyncEntryPath(request->groupName, e->fileName);
      int32_t length = 0;
      uint8_t* file = AsyncReadEither(path, &length);
      if (!file) file = AsyncReadEither(e->fileName, &length);
      VXFree(path);
      IBuffer* b = Buffer_Get(e->buffer);
      // One failure marks the whole request as failed, yet the other entries are still tried.
      // Nothing sets outcome back to 1.
      if (!file || !b) {
        request->outcome = 0;
        KV_FREE(file);
        continue;
      }
      Buffer_CopyFromMemory(b, file, length, 0, e->size, e->offset, true, false, false);
      KV_FREE(file);
    }
  } else {
    char directory[2048];
    directory[0] = 0;
    Buffer_FileHooks.makeSavePath(directory, sizeof directory, request->groupName);
    for (AsyncGroupEntry* e = request->entries; e; e = e->next) {
      char* path = AsyncEntryPath(directory, e->fileName);
      if (!Buffer_FileHooks.writeSaveFile(path, e->data, e->size)) request->outcome = 0;
      VXFree(path);
    }
  }
  request->status = 7;
}

int32_t AsyncGroup_MakeEventMap(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, void*, int32_t* mapIndex) {
  // This must run once per load request, since each call lowers the counts again. Until then
  // F_BUFFER_Delete refuses the target buffers.
  if (request->mode == 0) AsyncReleaseLoadReferences(request->entries);
  // The map's "status" is the request's outcome, 1 or 0, and not its status field, which would be
  // 7 by now.
  DsMapPair pairs[3] = {{"id", double(request->id), nullptr},
                        {"status", double(request->outcome), nullptr},
                        {"error", 0, nullptr}};
  *mapIndex = DsMap_CreateFromPairs(3, pairs);
  return 72;
}

// ---- built-ins ----------------------------------------------------------------------

void F_BUFFER_Async_Group_Begin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* name = VXGetString(args, 0);
  if (g_AsyncOpenGroup) VM_ThrowError("only one buffer group at a time");
  if (!name) name = "";
  // The name serves as a directory in the entry paths, so a slash would split it into several
  // levels.
  if (strpbrk(name, " \t\r\n\\/"))
    VM_ThrowError("Group name should not contain whitespace or slash characters.");
  g_AsyncOpenGroup = VXStrDup(name);
}

void F_BUFFER_Async_Group_Option(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The result becomes 1 only for subtitle, slottitle and showdialog. The other known options act
  // on their value but leave 0.
  AsyncSetNumber(result, 0);
  const char* option = VXGetString(args, 0);
  if (!option) option = "";
  AsyncGroupOptions& o = AsyncGroup_Options;
  if (strcmp(option, "subtitle") == 0) {
    AsyncReplaceText(&o.subtitle, VXGetString(args, 1));
    AsyncSetNumber(result, 1);
  } else if (strcmp(option, "slottitle") == 0) {
    AsyncReplaceText(&o.slottitle, VXGetString(args, 1));
    AsyncSetNumber(result, 1);
  } else if (strcmp(option, "showdialog") == 0) {
    o.showdialog = VXGetBool(args, 1);
    AsyncSetNumber(result, 1);
  } else if (strcmp(option, "temprloc") == 0) {
    const char* path = VXGetString(args, 1);
    if (path) Buffer_FileHooks.addWritePrefix(path);
  } else if (strcmp(option, "savepadindex") == 0) {
    o.savepadindex = VXGetInt32(args, 1);
  } else if (strcmp(option, "saveslotsize") == 0) {
    o.saveslotsize = VXGetInt32(args, 1);
  } else if (strcmp(option, "vita_outofspace_msg") == 0) {
    o.vitaOutOfSpaceMsg = VXGetInt32(args, 1);
  } else if (strcmp(option, "accountindex") == 0) {
    o.accountindex = VXGetInt32(args, 1);
  } else {
    DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
  }
}

void F_BUFFER_Save_Async(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  AsyncSetNumber(result, -1);
  int32_t index = VXGetInt32(args, 0);
  const char* fileName = VXGetString(args, 1);
  int32_t offset = VXGetInt32(args, 2);
  int32_t size = VXGetInt32(args, 3);
  // A pending list exists only while a group is open, so a single save cannot trip this test.
  if (g_AsyncPendingLoads) VM_ThrowError("mixing async save and loads in the same group");
  IBuffer* b = Buffer_Get(index);
  if (!b) VM_ThrowError("Illegal Buffer Index %d", index);
  // The bytes are copied now, so the range must lie inside the buffer.
  if (offset < 0 || size < 0 || int64_t(offset) + size > b->size)
    VM_ThrowError("buffer_save_async: offset %d and size %d lie outside the buffer (size %d)",
                  offset, size, b->size);
  AsyncGroupEntry* e = AsyncNewEntry(index, fileName, size, offset);
  e->data = static_cast<uint8_t*>(KV_ALLOC(size > 0 ? size : 1));
  if (size > 0) memcpy(e->data, b->data + offset, size_t(size));
  // Without a group the id is returned at once. Within one the result stays -1, and
  // F_BUFFER_Async_Group_End returns the id for all its entries.
  if (!g_AsyncOpenGroup) {
    AsyncSetNumber(result, AsyncGroup_Start(1, e, "default", false));
    return;
  }
  e->next = g_AsyncPendingSaves;
  g_AsyncPendingSaves = e;
}

void F_BUFFER_Load_Async(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  AsyncSetNumber(result, -1);
  int32_t index = VXGetInt32(args, 0);
  const char* fileName = VXGetString(args, 1);
  int32_t offset = VXGetInt32(args, 2);
  int32_t size = VXGetInt32(args, 3);
  if (g_AsyncPendingSaves) VM_ThrowError("mixing async save and loads in the same group");
  IBuffer* b = Buffer_Get(index);
  if (!b) VM_ThrowError("Illegal Buffer Index %d", index);
  // The reference keeps F_BUFFER_Delete from freeing the target while the load waits. It is taken
  // after the index check, one for each entry.
  ++b->refCount;
  AsyncGroupEntry* e = AsyncNewEntry(index, fileName, size, offset);
  if (!g_AsyncOpenGroup) {
    AsyncSetNumber(result, AsyncGroup_Start(0, e, "default", false));
    return;
  }
  e->next = g_AsyncPendingLoads;
  g_AsyncPendingLoads = e;
}

void F_BUFFER_Async_Group_End(RValue& result, CInstance*, CInstance*, int, RValue*) {
  AsyncSetNumber(result, -1);
  if (!g_AsyncOpenGroup) VM_ThrowError("no matching buffer_group_begin");
  int32_t id;
  // The save and load built-ins refuse to mix, so at most one list is filled and the order of
  // these tests does not matter.
  if (g_AsyncPendingLoads) {
    id = AsyncGroup_Start(0, g_AsyncPendingLoads, g_AsyncOpenGroup, true);
  } else if (g_AsyncPendingSaves) {
    id = AsyncGroup_Start(1, g_AsyncPendingSaves, g_AsyncOpenGroup, true);
  } else {
    VM_ThrowError("no content in group to save");
  }
  AsyncSetNumber(result, id);
  // The account index lasts for one group, while the other option values stay until they are set
  // again.
  AsyncGroup_Options.accountindex = -1;
  VXFree(g_AsyncOpenGroup);
  g_AsyncOpenGroup = nullptr;
}
