// Objects, handlers and a room built in code for the tests of instances, events and
// passes. Every handler is one test routine that logs (object, event, self, other,
// event_object) and then runs the action the test attached to that handler, if any.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "assets/event.h"
#include "assets/event_lists.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/timeline.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "run/event_dispatch.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "run/pass_hooks.h"
#include "run/physics_setup.h"
#include "vm/code_object.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace kvtest {

struct Logged {
  int object, type, number, self, other, eventObject;
  bool operator==(const Logged&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Logged& l) {
  return os << "{obj " << l.object << " ev " << l.type << "," << l.number << " self " << l.self
            << " other " << l.other << " owner " << l.eventObject << "}";
}

struct ObjectDef {
  std::string name;
  int parent = -1;
  std::vector<std::pair<int, int>> events = {};
  bool persistent = false;
};

struct NullConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    text += buffer;
  }
};

class EventTest : public ::testing::Test {
 public:
  // (owner object, type, number) -> what the handler does after logging.
  using Action = std::function<void(CInstance* self, CInstance* other)>;
  static inline std::map<std::tuple<int, int, int>, Action> actions;
  static inline std::vector<Logged> log;

  static RValue& Handler(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
    log.push_back({self ? self->object_index : -1, CurrentEventType, CurrentEventNumber,
                   self ? self->id : -1, other ? other->id : -1, CurrentEventObject});
    auto a = actions.find({CurrentEventObject, CurrentEventType, CurrentEventNumber});
    if (a != actions.end()) a->second(self, other);
    return result;
  }

 protected:
  void SetUp() override {
    savedDebug_ = DebugConsole;
    DebugConsole = &debug_;
    savedCompiled_ = g_CompiledFunctionForCode;
    g_CompiledFunctionForCode = [](int32_t, const char** name, TCompiledRoutine* f,
                                   const void** entry) {
      *name = "test_handler";
      *f = Handler;
      *entry = nullptr;
      return true;
    };
    Instance_RegisterHooks();
    Object_Init();
    TimeLine_Init();
    log.clear();
    actions.clear();
    RoomChangeRequest = -1;
    EventDepth = 0;
    g_NewerRuntime = false;
    g_PassHooks = PassHooks{};
  }
  void TearDown() override {
    if (g_RunRoom == &room_) g_RunRoom = nullptr;
    room_.FreeActiveInstances();
    room_.FreeDeactivatedInstances();
    // An instance that took its id from a record or a copy stays in the id map under the
    // id it was made with: those keys name freed instances, which no later test may meet.
    while (auto* node = g_InstanceIdMap.First()) g_InstanceIdMap.Delete(node->key);
    for (int l = 0; l < kPendingListCount; ++l) Instance_ClearPendingList(InstancePendingList(l));
    Object_Free();
    ObjectLists_Free();
    TimeLine_Free();
    g_PassHooks = PassHooks{};
    g_NewerRuntime = false;
    RoomChangeRequest = -1;
    actions.clear();
    g_CompiledFunctionForCode = savedCompiled_;
    DebugConsole = savedDebug_;
  }

  // Objects 0, 1, ... with their own handlers; inherited handlers and per-event lists
  // are worked out as the loader does.
  void MakeObjects(const std::vector<ObjectDef>& defs) {
    for (size_t i = 0; i < defs.size(); ++i) {
      auto* o = new CObject;
      o->name = defs[i].name;
      o->index = int32_t(i);
      if (defs[i].persistent) o->flags |= kObjectPersistent;
      g_ObjectHash->Insert(int32_t(i), o);
    }
    g_ObjectNextIndex = int32_t(defs.size());
    for (size_t i = 0; i < defs.size(); ++i) {
      CObject* o = Object_FindByIndex(int32_t(i));
      if (defs[i].parent >= 0) o->SetParent(defs[i].parent);
      for (auto [type, number] : defs[i].events) {
        // A table of cases may name one event twice; the object has one handler for it.
        const auto key = Object_EventKey(type, number);
        if (!o->Events().Find(key)) o->Events().Insert(key, new CEvent(new CCode(0, 0), o->index));
      }
    }
    Object_ForEach([](CObject* o) { o->InheritEvents(); });
    ObjectLists_Build();
  }

  CInstance* Make(int object, float depth = 0, float x = 0, float y = 0) {
    g_RunRoom = &room_;
    return room_.CreateInstance(x, y, int32_t(depth), object);
  }

  CRoom room_;
  NullConsole debug_;

 private:
  tagIConsole* savedDebug_ = nullptr;
  bool (*savedCompiled_)(int32_t, const char**, TCompiledRoutine*, const void**) = nullptr;
};

}  // namespace kvtest
