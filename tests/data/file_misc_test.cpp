// load_csv through the resolvers, the parameter list and the HTTP completion maps.
#include <string>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/file_http.h"
#include "data/file_params.h"
#include "file_test_util.h"

using namespace filetest;

namespace {

// Checks three separate things on one fixture: CSV text loaded into a grid, start-up parameters
// supplied through File_ParameterHooks, and finished HTTP requests turned into maps. Grids and
// maps come back as ids, which the tests read through ds_grid_get and ds_map_find_value. The HTTP
// test reuses one request and changes its target between calls, from text to file to buffer.
class FileMiscTest : public FileTest {};

TEST_F(FileMiscTest, LoadCsvFromTheBundleElseTheSaveArea) {
  Bundle("table.csv", "a,b\n1,\"x,y\"\n");
  RValue grid = Call("load_csv", {RValue("table.csv")});
  ASSERT_GE(Num(grid), 0);
  // The column comes before the row, and the quoted comma stays inside its cell.
  EXPECT_EQ(Str(Call("ds_grid_get", {grid, RValue(1), RValue(1)})), "x,y");
  Save("saved.csv", "only,here\n");
  RValue saved = Call("load_csv", {RValue("saved.csv")});
  EXPECT_EQ(Str(Call("ds_grid_get", {saved, RValue(1), RValue(0)})), "here");
  EXPECT_EQ(Num(Call("load_csv", {RValue("missing.csv")})), -1);
  EXPECT_EQ(ErrorOf([] { Call("load_csv", {RValue(1)}); }),
            "load_csv - parameter should be a filename");
}

const char* kParams[] = {"/opt/game/runner", "-game", "data.win"};

TEST_F(FileMiscTest, ParametersComeFromTheStartUpList) {
  // Without hooks the count is 0, so this check has to come before they are set.
  EXPECT_EQ(Num(Call("parameter_count")), 0);
  File_ParameterHooks.count = [] { return int32_t(3); };
  File_ParameterHooks.get = [](int32_t i) { return kParams[i]; };
  EXPECT_EQ(Num(Call("parameter_count")), 3);
  EXPECT_EQ(Str(Call("parameter_string", {RValue(1)})), "-game");
  // Valid indexes are 0 to 2. The get hook reads kParams unchecked, so the range must be tested
  // before it is called.
  EXPECT_EQ(Str(Call("parameter_string", {RValue(3)})), "");
  EXPECT_EQ(Str(Call("parameter_string", {RValue(-1)})), "");
  // The hooks are global and the fixture doesn't restore them.
  File_ParameterHooks = {nullptr, nullptr};
}

TEST_F(FileMiscTest, HttpCompletionMaps) {
  const char body[] = "hello";
  HttpDoneRequest r{7, "http://x/y", reinterpret_cast<const uint8_t*>(body), 5, 200, -1, nullptr,
                    -1};
  int32_t map = -1;
  EXPECT_EQ(Http_OnTextDone(r, &map), 62);
  RValue m(map);
  EXPECT_EQ(Str(Call("ds_map_find_value", {m, RValue("result")})), "hello");
  EXPECT_EQ(Num(Call("ds_map_find_value", {m, RValue("status")})), 0);
  EXPECT_EQ(Num(Call("ds_map_find_value", {m, RValue("http_status")})), 200);

  r.fileName = "downloads/page.html";
  EXPECT_EQ(Http_OnFileDone(r, &map), 62);
  EXPECT_EQ(kvtest::ReadFile(save_ + "/downloads/page.html"), "hello");
  EXPECT_EQ(Num(Call("ds_map_find_value", {RValue(map), RValue("status")})), 0);
  // An absolute name is refused, which shows in the map's status.
  r.fileName = "/etc/refused.html";
  Http_OnFileDone(r, &map);
  EXPECT_EQ(Num(Call("ds_map_find_value", {RValue(map), RValue("status")})), -1);

  // Two bytes with the cursor at 1 force growth: the five body bytes fill offsets 1 to 5 and the
  // cursor ends at 1 + 5 = 6.
  r.buffer = Buffer_Create(2, buffer_grow, 1);
  // The count is raised by hand because the completion drops one reference, checked below as 0.
  Buffer_Get(r.buffer)->refCount = 1;
  Buffer_Get(r.buffer)->cursor = 1;
  EXPECT_EQ(Http_OnBufferDone(r, &map), 62);
  IBuffer* b = Buffer_Get(r.buffer);
  EXPECT_EQ(b->cursor, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data) + 1, 5), "hello");
  EXPECT_EQ(Num(Call("ds_map_find_value", {RValue(map), RValue("result")})), 6);
  EXPECT_EQ(Num(Call("ds_map_find_value", {RValue(map), RValue("sizeDownloaded")})), 5);
  EXPECT_EQ(b->refCount, 0);
  Buffer_Free(r.buffer);
}

}  // namespace
