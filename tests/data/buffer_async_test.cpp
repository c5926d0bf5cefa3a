// Asynchronous buffer saves and loads: queueing, groups, how requests are carried out
// against a save area and a bundle in a scratch directory, and their event maps.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_async.h"
#include "data/buffer_hooks.h"
#include "data/buffer_table.h"
#include "data/ds_tables.h"
#include "ds_test_util.h"
#include "support/test_support.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace fs = std::filesystem;

namespace {

// Runs the asynchronous buffer builtins against two scratch directories, one as the save area and
// one as the bundle. The file hooks are plain functions with no access to the fixture, so the two
// roots are globals that SetUp sets again for each test. Tests call the builtins by name to queue
// work; Pump then carries out the queued requests on the same thread and returns what their event
// maps say. Files, buffer contents and reference counts are checked after that. Console output is
// captured, since some rules show up just as messages.
std::string g_SaveRoot, g_BundleRoot;

std::string InRoot(const std::string& root, const char* name) {
  std::string n = name ? name : "";
  // A path already under the root stays as it is, so a full path made by SavePath can be passed
  // back in without the root being added twice.
  if (n.rfind(root, 0) == 0) return n;
  return root + "/" + n;
}

bool SaveExists(const char* name) {
  return fs::is_regular_file(InRoot(g_SaveRoot, name));
}
bool BundleExists(const char* name) {
  return fs::is_regular_file(InRoot(g_BundleRoot, name));
}
uint8_t* ReadFrom(const std::string& path, int32_t* size) {
  if (!fs::is_regular_file(path)) return nullptr;
  std::string bytes = kvtest::ReadFile(path);
  // The extra byte holds a terminating zero that size does not count. The block passes to the
  // caller.
  auto* block = static_cast<uint8_t*>(KV_ALLOC(bytes.size() + 1));
  memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = 0;
  *size = int32_t(bytes.size());
  return block;
}
uint8_t* ReadSave(const char* name, int32_t* size) {
  return ReadFrom(InRoot(g_SaveRoot, name), size);
}
uint8_t* ReadBundle(const char* name, int32_t* size) {
  return ReadFrom(InRoot(g_BundleRoot, name), size);
}
bool WriteSave(const char* name, const void* data, int32_t size) {
  std::string path = InRoot(g_SaveRoot, name);
  // A group name becomes a directory, which does not exist before the first save into it.
  fs::create_directories(fs::path(path).parent_path());
  kvtest::WriteFile(path, std::string(static_cast<const char*>(data), size_t(size)));
  return true;
}
void SavePath(char* out, int32_t size, const char* name) {
  snprintf(out, size_t(size), "%s", InRoot(g_SaveRoot, name).c_str());
}
// Records the paths handed to the AddPrefix hook, so that a test can see what the temprloc option
// passed on.
std::vector<std::string> g_Prefixes;
void AddPrefix(const char* path) {
  g_Prefixes.push_back(path);
}

RValue BufferAsyncCall(const char* name, std::vector<RValue> args = {}) {
  kvtest::EnsureBuiltins("buffer_create", Buffer_RegisterFunctions);
  return dstest::CallN(name, std::move(args));
}

using kvtest::Num;

struct CaptureConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char line[1024];
    va_list ap;
    va_start(ap, format);
    // One call keeps at most 1023 characters; longer output is cut, not overrun.
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    text += line;
  }
};

class BufferAsync : public ::testing::Test {
 protected:
  void SetUp() override {
    g_SaveRoot = dir_.File("save");
    g_BundleRoot = dir_.File("bundle");
    fs::create_directories(g_SaveRoot);
    fs::create_directories(g_BundleRoot);
    saved_ = Buffer_FileHooks;
    Buffer_FileHooks = {SaveExists, BundleExists, ReadSave, ReadBundle,
                        WriteSave,  SavePath,     AddPrefix};
    // The console is a global that will point at a member of this fixture, so TearDown has to put
    // the old one back before the fixture is destroyed.
    console_ = DebugConsole;
    DebugConsole = &capture_;
  }
  void TearDown() override {
    DebugConsole = console_;
    Buffer_FileHooks = saved_;
    // Requests come before buffers: a test may end with loads still queued, as
    // GroupRulesAndMessages does, and those refer to buffers that the next call frees.
    AsyncGroup_Reset();
    Buffer_FreeAll();
    Ds_FreeAll();
  }
  int Create(int size, int kind = buffer_fixed) {
    return int(Num(BufferAsyncCall("buffer_create", {RValue(size), RValue(kind), RValue(1)})));
  }
  // Carries out every queued request as the event pump does; the event maps' entries.
  struct Event {
    int kind;
    // These come from the event map, where status is 1 for success and 0 for a missing file. It is
    // not the status field of the request.
    double id, status, error;
  };
  // Handles requests in the order AsyncGroup_TakeQueued gives them. The map has to be read before
  // it is destroyed, and both the map and the request are disposed of here, so nothing of them
  // outlives the returned events.
  std::vector<Event> Pump() {
    std::vector<Event> events;
    while (ASYNC_SAVE_LOAD_REQ_CONTEXT* r = AsyncGroup_TakeQueued()) {
      AsyncGroup_Process(r);
      EXPECT_EQ(r->status, 7);
      int32_t map = -1;
      int kind = AsyncGroup_MakeEventMap(r, nullptr, &map);
      auto get = [&](const char* key) {
        return Num(dstest::Call("ds_map_find_value", {RValue(map), RValue(key)}));
      };
      events.push_back({kind, get("id"), get("status"), get("error")});
      DsMap_DestroyIndex(map);
      delete r;
    }
    return events;
  }
  void Bundle(const std::string& name, const std::string& bytes) {
    kvtest::WriteFile(g_BundleRoot + "/" + name, bytes);
  }
  void Save(const std::string& name, const std::string& bytes) {
    // Names may contain a directory, such as slot/a.dat, which has to exist before the file is
    // written.
    fs::create_directories(fs::path(g_SaveRoot + "/" + name).parent_path());
    kvtest::WriteFile(g_SaveRoot + "/" + name, bytes);
  }

  kvtest::TempDir dir_;
  BufferFileHooks saved_;
  tagIConsole* console_;
  CaptureConsole capture_;
};

TEST_F(BufferAsync, SingleSaveLandsUnderDefault) {
  int b = Create(8);
  memcpy(Buffer_Get(b)->data, "abcdefgh", 8);
  // Offset 2 and size 3 select "cde" out of "abcdefgh".
  double id =
      Num(BufferAsyncCall("buffer_save_async", {RValue(b), RValue("x.sav"), RValue(2), RValue(3)}));
  EXPECT_GE(id, 0);
  memcpy(Buffer_Get(b)->data, "XXXXXXXX", 8);  // the bytes were taken when queued
  // A queued save does not hold the buffer, so deleting it before the request runs is allowed. A
  // queued load does hold it.
  BufferAsyncCall("buffer_delete", {RValue(b)});
  std::vector<Event> events = Pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, 72);
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(events[0].error, 0);
  // Outside a group the file goes into a directory named default.
  EXPECT_EQ(kvtest::ReadFile(g_SaveRoot + "/default/x.sav"), "cde");
}

TEST_F(BufferAsync, GroupWritesItsFilesInItsDirectoryWithOneEvent) {
  int b = Create(4);
  memcpy(Buffer_Get(b)->data, "1234", 4);
  BufferAsyncCall("buffer_async_group_begin", {RValue("slot1")});
  // Inside a group the single calls return -1; the id that the event will carry comes from
  // buffer_async_group_end.
  EXPECT_EQ(
      Num(BufferAsyncCall("buffer_save_async", {RValue(b), RValue("a.sav"), RValue(0), RValue(2)})),
      -1);
  BufferAsyncCall("buffer_save_async", {RValue(b), RValue("b.sav"), RValue(2), RValue(2)});
  EXPECT_TRUE(Pump().empty());  // nothing starts before the group ends
  double id = Num(BufferAsyncCall("buffer_async_group_end"));
  std::vector<Event> events = Pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(kvtest::ReadFile(g_SaveRoot + "/slot1/a.sav"), "12");
  EXPECT_EQ(kvtest::ReadFile(g_SaveRoot + "/slot1/b.sav"), "34");
  // The group is closed again.
  EXPECT_EQ(dstest::ErrorOf([&] { BufferAsyncCall("buffer_async_group_end"); }),
            "no matching buffer_group_begin");
}

TEST_F(BufferAsync, GroupRulesAndMessages) {
  int b = Create(4);
  EXPECT_EQ(
      dstest::ErrorOf([&] { BufferAsyncCall("buffer_async_group_begin", {RValue("my slot")}); }),
      "Group name should not contain whitespace or slash characters.");
  EXPECT_EQ(dstest::ErrorOf([&] { BufferAsyncCall("buffer_async_group_begin", {RValue("a/b")}); }),
            "Group name should not contain whitespace or slash characters.");
  BufferAsyncCall("buffer_async_group_begin", {RValue("g")});
  EXPECT_EQ(dstest::ErrorOf([&] { BufferAsyncCall("buffer_async_group_begin", {RValue("h")}); }),
            "only one buffer group at a time");
  // The failed end leaves group g open: the load below joins it without a new begin.
  EXPECT_EQ(dstest::ErrorOf([&] { BufferAsyncCall("buffer_async_group_end"); }),
            "no content in group to save");
  BufferAsyncCall("buffer_load_async", {RValue(b), RValue("f"), RValue(0), RValue(-1)});
  EXPECT_EQ(dstest::ErrorOf([&] {
              BufferAsyncCall("buffer_save_async", {RValue(b), RValue("f"), RValue(0), RValue(1)});
            }),
            "mixing async save and loads in the same group");
  // The load queued above holds the buffer until its event is made, so the buffer cannot go away
  // under it.
  EXPECT_EQ(dstest::ErrorOf([&] { BufferAsyncCall("buffer_delete", {RValue(b)}); }),
            "Cannot delete buffer, it's in use by 1 others");
  EXPECT_EQ(dstest::ErrorOf([&] {
              BufferAsyncCall("buffer_load_async", {RValue(9), RValue("f"), RValue(0), RValue(-1)});
            }),
            "Illegal Buffer Index 9");

  EXPECT_EQ(Num(BufferAsyncCall("buffer_async_group_option", {RValue("showdialog"), RValue(0)})),
            1);
  EXPECT_FALSE(AsyncGroup_Options.showdialog);
  EXPECT_EQ(
      Num(BufferAsyncCall("buffer_async_group_option", {RValue("subtitle"), RValue("Saving")})), 1);
  EXPECT_STREQ(AsyncGroup_Options.subtitle, "Saving");
  // The return value does not tell whether an option was taken: savepadindex is stored and still
  // gives 0, as the unknown name further down does.
  EXPECT_EQ(Num(BufferAsyncCall("buffer_async_group_option", {RValue("savepadindex"), RValue(2)})),
            0);
  EXPECT_EQ(AsyncGroup_Options.savepadindex, 2);
  EXPECT_EQ(Num(BufferAsyncCall("buffer_async_group_option", {RValue("accountindex"), RValue(3)})),
            0);
  EXPECT_EQ(
      Num(BufferAsyncCall("buffer_async_group_option", {RValue("temprloc"), RValue("/tmp/x")})), 0);
  EXPECT_EQ(g_Prefixes.back(), "/tmp/x");
  // Option names are case-sensitive, so this one is unknown: it is reported on the console and
  // raises no error.
  EXPECT_EQ(Num(BufferAsyncCall("buffer_async_group_option", {RValue("ShowDialog"), RValue(1)})),
            0);
  EXPECT_NE(capture_.text.find("unknown option ShowDialog passed to F_BUFFER_Async_Group_Option\n"),
            std::string::npos);
  BufferAsyncCall("buffer_async_group_end");
  // Ending the group puts the options back to their defaults; accountindex was 3 a moment ago.
  EXPECT_EQ(AsyncGroup_Options.accountindex, -1);
}

TEST_F(BufferAsync, LoadsFromTheGroupDirectoryOrThePlainName) {
  // One file lies in the group's directory and the other directly in the save area, so the two
  // loads take the two ways to find a file.
  Save("slot/a.dat", "AAAA");
  Save("b.dat", "BB");
  int a = Create(0, buffer_grow);
  // A fixed buffer of 6 bytes is exactly enough for offset 4 plus the 2 bytes of b.dat. The
  // growing buffer starts at 0 and ends at 1 + 4 = 5.
  int b = Create(6);
  BufferAsyncCall("buffer_async_group_begin", {RValue("slot")});
  BufferAsyncCall("buffer_load_async", {RValue(a), RValue("a.dat"), RValue(1), RValue(-1)});
  BufferAsyncCall("buffer_load_async", {RValue(b), RValue("b.dat"), RValue(4), RValue(-1)});
  BufferAsyncCall("buffer_async_group_end");
  std::vector<Event> events = Pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, 1);
  EXPECT_EQ(Num(BufferAsyncCall("buffer_get_size", {RValue(a)})), 5);  // grown to offset + file
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(a)->data) + 1, 4), "AAAA");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(b)->data) + 4, 2), "BB");
  // The references are given back with the event.
  BufferAsyncCall("buffer_delete", {RValue(a)});
  BufferAsyncCall("buffer_delete", {RValue(b)});
  // Both deletes went through, which shows that the finished loads no longer held the buffers.
  EXPECT_EQ(Buffer_CountUsed(), 0);
}

TEST_F(BufferAsync, MissingFileStillFiresAndReleases) {
  int b = Create(4);
  BufferAsyncCall("buffer_load_async", {RValue(b), RValue("nothing.dat"), RValue(0), RValue(-1)});
  std::vector<Event> events = Pump();
  ASSERT_EQ(events.size(), 1u);
  // A missing file raises no script error. The event still comes, with status 0, and the reference
  // is given back as after a successful load.
  EXPECT_EQ(events[0].status, 0);
  EXPECT_EQ(Buffer_Get(b)->refCount, 0);
  EXPECT_EQ(dstest::ErrorOf([&] { BufferAsyncCall("buffer_delete", {RValue(b)}); }), "");
}

TEST_F(BufferAsync, TheFirstQueuedLoadIsCopiedLast) {
  Bundle("one", "1111");
  Bundle("two", "2222");
  int b = Create(4);
  BufferAsyncCall("buffer_async_group_begin", {RValue("g")});
  // Both loads fill the same 4 bytes from offset 0, so the final content tells which was copied
  // last: "1111" comes from the file queued first. Scripts with overlapping loads see this order.
  BufferAsyncCall("buffer_load_async", {RValue(b), RValue("one"), RValue(0), RValue(-1)});
  BufferAsyncCall("buffer_load_async", {RValue(b), RValue("two"), RValue(0), RValue(-1)});
  BufferAsyncCall("buffer_async_group_end");
  EXPECT_NE(capture_.text.find("LOAD: numFiles 2, numBundleFiles 2\n"), std::string::npos);
  Pump();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(b)->data), 4), "1111");
}

TEST_F(BufferAsync, BundleAndSaveAreaLoadsDoNotMix) {
  Bundle("inbundle", "x");
  Save("insave", "y");
  int b = Create(4);
  BufferAsyncCall("buffer_async_group_begin", {RValue("g")});
  BufferAsyncCall("buffer_load_async", {RValue(b), RValue("inbundle"), RValue(0), RValue(-1)});
  BufferAsyncCall("buffer_load_async", {RValue(b), RValue("insave"), RValue(0), RValue(-1)});
  // The mix is found when the group ends, not when the second load is queued, because the end is
  // where each file is looked up.
  EXPECT_EQ(dstest::ErrorOf([&] { BufferAsyncCall("buffer_async_group_end"); }),
            "Do not mix buffer loads from bundle and savedata in one group.");
  EXPECT_NE(capture_.text.find("LOAD: checking file inbundle\n"), std::string::npos);
  EXPECT_TRUE(Pump().empty());
  // The refused loads hold the buffer no longer.
  EXPECT_EQ(Buffer_Get(b)->refCount, 0);
}

}  // namespace
