// Asynchronous buffer saves and loads, alone or in named groups. A request is carried
// out later by the asynchronous-event pump, which fires its save/load event (72) with
// the map AsyncGroup_MakeEventMap builds.
#pragma once
#include <cstdint>

class CInstance;
struct RValue;

// One file of a request. Lists are built newest first.
struct AsyncGroupEntry {
  AsyncGroupEntry* next;
  int32_t buffer;  // loads: the target buffer
  char* fileName;  // copy
  uint8_t* data;   // saves: the bytes taken when the save was queued
  int32_t size;    // saves: bytes to write; loads: bytes to copy (-1 the whole file)
  int32_t offset;  // saves: where the bytes came from; loads: where they go
};

// The request record. The pump's own record (the request list's context) carries it:
// the pump owns it from submission, calls AsyncGroup_Process while it is pending and
// AsyncGroup_MakeEventMap once it is complete, then deletes it.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT {
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT();
  int32_t id = -1;
  int32_t status = 1;  // 1 pending, 7 complete
  AsyncGroupEntry* entries = nullptr;
  char* groupName = nullptr;  // "default" for a single request
  uint8_t mode = 0;           // 0 load, 1 save
  int32_t outcome = 1;        // 0 when any file failed; the event's "status"
  int32_t error = 0;
  uint8_t isGroup = 0;
};

// Hands a new request to the asynchronous-request list and returns its id. The
// game-loop module's event pump registers it at start-up; until then requests wait in
// a queue of this module (AsyncGroup_TakeQueued), numbered from 0.
extern int32_t (*AsyncGroup_SubmitHook)(ASYNC_SAVE_LOAD_REQ_CONTEXT* request);
// The oldest request still waiting in that queue (the caller owns it), or null.
ASYNC_SAVE_LOAD_REQ_CONTEXT* AsyncGroup_TakeQueued();

// Mode 0 load, 1 save; takes the entries. The request id, or -1.
int32_t AsyncGroup_Start(int32_t mode, AsyncGroupEntry* entries, const char* groupName,
                         bool isGroup);
void AsyncGroup_Process(ASYNC_SAVE_LOAD_REQ_CONTEXT* request);
// Releases the loads' buffer references, builds the map {"id", "status", "error"} and
// returns the event kind 72.
int32_t AsyncGroup_MakeEventMap(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, void* userData,
                                int32_t* mapIndex);
// Empties the queue and the open group (shutdown and tests).
void AsyncGroup_Reset();

// The kept option values.
struct AsyncGroupOptions {
  char* subtitle;
  char* slottitle;
  bool showdialog;
  int32_t savepadindex;
  int32_t saveslotsize;
  int32_t vitaOutOfSpaceMsg;
  int32_t accountindex;
};
extern AsyncGroupOptions AsyncGroup_Options;

// The built-ins (registered by Buffer_RegisterFunctions).
void F_BUFFER_Save_Async(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load_Async(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Begin(RValue& result, CInstance* self, CInstance* other, int argc,
                                RValue* args);
void F_BUFFER_Async_Group_End(RValue& result, CInstance* self, CInstance* other, int argc,
                              RValue* args);
void F_BUFFER_Async_Group_Option(RValue& result, CInstance* self, CInstance* other, int argc,
                                 RValue* args);
