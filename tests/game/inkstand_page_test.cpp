// Pages, lines and vertex-buffer records of laid-out text, the library's collection of
// its caches and vertex buffers, and flushing everything. The drawing built-ins they
// call are stand-ins here that record each call.
#include <cmath>
#include <map>

#include "core/value_convert.h"
#include "inkstand_test_util.h"
#include "vm/function_registry.h"
#include "vm/gc.h"
#include "vm/object_base.h"

using inkstand_test::InkstandCoreTest;
using inkstand_test::Text;

namespace {

// One log for all recorded built-ins, in call order, so that a test can check how calls to
// different functions interleave.
std::vector<std::string> g_calls;
// Holds the original routines of those built-ins that must still do their work after being
// recorded. A name missing here is recorded and nothing more.
std::map<std::string, TBuiltinRoutine> g_real;
// The filter state reported to the code under test, which has to put it back after changing it.
double g_filter = 0;

// Writes arguments as one comma-separated string, so the values 7 and undefined give
// "7,undefined". Tests build their expected text with the same function, so both sides are
// formatted alike.
std::string Describe(int argc, RValue* args) {
  std::string out;
  for (int i = 0; i < argc; ++i) {
    if (i) out += ",";
    if (args[i].Kind() == KIND_STRING) {
      out += RValue_GetStringOrEmpty(&args[i]);
    } else if (args[i].Kind() == KIND_UNDEFINED) {
      out += "undefined";
    } else {
      char text[64];
      // Seventeen significant digits tell any two different doubles apart, so equal text means
      // equal numbers. Whole values stay short, such as 2, and the longest result is about 24
      // characters, well within the buffer.
      std::snprintf(text, sizeof(text), "%.17g", RValue_ToReal(&args[i]));
      out += text;
    }
  }
  return out;
}

// A routine is not told under which name it was called, so the name is a template argument and
// every recorded built-in gets a function of its own. The call is logged before it is passed on.
template <const char* Name>
void Record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  g_calls.push_back(std::string(Name) + "(" + Describe(argc, args) + ")");
  const auto real = g_real.find(Name);
  if (real != g_real.end()) real->second(result, self, other, argc, args);
}

// A string literal cannot be a template argument, but a named array with static storage can. That
// is why these names are constants.
constexpr char kShaderSet[] = "shader_set";
constexpr char kShaderReset[] = "shader_reset";
constexpr char kUniformF[] = "shader_set_uniform_f";
constexpr char kSetFilter[] = "gpu_set_tex_filter";
constexpr char kSubmit[] = "vertex_submit";
constexpr char kFreeze[] = "vertex_freeze";
constexpr char kDelete[] = "vertex_delete_buffer";

// Written by hand because it has to return a value, which the recording template does not do for a
// built-in without its original routine.
void GetFilter(RValue& result, CInstance*, CInstance*, int, RValue*) {
  g_calls.push_back("gpu_get_tex_filter()");
  result = g_filter;
}

// Texture 7 is a 512 x 256 page; any other handle answers 1.
template <int Size>
void TexelSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The division gives 1/512 = 0.001953125 across and 1/256 = 0.00390625 down. The two differ, so
  // a mix-up of width and height would show.
  result = RValue_ToReal(&args[0]) == 7 ? 1.0 / Size : 1.0;
}

constexpr double kTexture = 7;
constexpr int kBufferU32 = 5;

class InkstandPageTest : public InkstandCoreTest {
 protected:
  // Installs the routines anew for each test. The log and the saved originals are globals, so they
  // are emptied before anything is put into them.
  void SetUp() override {
    InkstandCoreTest::SetUp();
    g_calls.clear();
    g_real.clear();
    g_filter = 0;
    // The drawing built-ins that need a device record their calls; deleting a vertex
    // buffer is recorded and then done.
    const struct {
      const char* name;
      TBuiltinRoutine routine;
      // Set for deletion only: a test can then both count the deletions and find that the buffer
      // is really gone.
      bool keepReal;
    } standIns[] = {
        {kShaderSet, Record<kShaderSet>, false},
        {kShaderReset, Record<kShaderReset>, false},
        {kUniformF, Record<kUniformF>, false},
        {kSetFilter, Record<kSetFilter>, false},
        {"gpu_get_tex_filter", GetFilter, false},
        {kSubmit, Record<kSubmit>, false},
        {kFreeze, Record<kFreeze>, false},
        {kDelete, Record<kDelete>, true},
        {"texture_get_texel_width", TexelSize<512>, false},
        {"texture_get_texel_height", TexelSize<256>, false},
    };
    for (const auto& s : standIns) {
      int index = -1;
      // Indices from the script base upwards belong to scripts, so only an index below it is
      // replaced as a built-in. Any other name is added as a new function.
      if (Code_Function_Find(s.name, &index) && index >= 0 && index < kFunctionIndexScriptBase) {
        // The original must be fetched before the replacement. Afterwards the record would hold
        // the recording routine itself, and each call would pass on to itself without end.
        if (s.keepReal) g_real[s.name] = Code_Function_GetRecord(index)->routine;
        Function_Replace(s.name, s.routine);
      } else {
        Function_Add(s.name, s.routine, -1);
      }
    }
    kvc::BindNames();
  }

  // Gives -1 for anything that is not an array, so a missing array cannot be mistaken for an empty
  // one.
  static int Length(const RValue& array) {
    return array.Kind() == KIND_ARRAY ? Array_Length(array.arr) : -1;
  }
  static RValue At(const RValue& array, int i) { return *Array_Entry(array.arr, i); }
  // Writes whole quads of 32-bit words into a record's byte buffer, counting on from `next`.
  void WriteQuads(const RValue& record, int quads, uint32_t* next) {
    const RValue buffer = Member(record, "buffer");
    // A quad is 66 words or 264 bytes: six vertices of 44 bytes. The multiplier is odd, so
    // different counts give different words even though the product wraps at 32 bits, and a
    // misplaced word reads back wrong.
    for (int word = 0; word < quads * 66; ++word)
      Builtin("buffer_write", {buffer, kBufferU32, double((*next)++ * 2654435761u)});
  }
  // Returns the logged calls that start with the prefix and then clears the whole log, including
  // the calls that did not match. Reading one function's calls therefore loses the others, so each
  // step is checked with a single call of this.
  std::vector<std::string> Calls(const char* prefix = "") {
    std::vector<std::string> out;
    for (const std::string& c : g_calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    g_calls.clear();
    return out;
  }
  // The ids of the registered vertex buffers. A second global array holds a weak reference to the
  // owning record at the same index, so the two must grow and shrink together.
  RValue Registered() { return game.GetGlobal("__inkstand_gc_vbuff_ids"); }
};

// ---- Pages and lines -------------------------------------------------------------------------

class InkstandPage : public InkstandPageTest {};

TEST_F(InkstandPage, ANewPageAndItsLines) {
  const RValue page = New("__inkstand_class_page");
  EXPECT_STREQ(page.obj->className, "kvl_Script___inkstand_class_page");
  for (const char* field :
       {"lines", "start_char", "last_char", "start_event", "max_x", "min_x", "width", "height"}) {
    const RValue v = Member(page, field);
    ASSERT_EQ(v.Kind(), KIND_NUMBER) << field;
    EXPECT_EQ(v.val, 0) << field;
  }
  EXPECT_EQ(Length(Member(page, "lines_array")), 0);
  EXPECT_EQ(Length(Member(page, "vertex_buffer_array")), 0);
  const RValue dictionary = Member(page, "texture_to_buffer_dict");
  ASSERT_EQ(dictionary.Kind(), KIND_OBJECT);
  EXPECT_EQ(Builtin("variable_struct_names_count", {dictionary}).val, 0);
  // Compares with a second page's dictionary: one shared by all pages would hand one page the
  // buffers of another.
  EXPECT_NE(dictionary.obj, Member(New("__inkstand_class_page"), "texture_to_buffer_dict").obj);
  // Eight numbers, two arrays and the dictionary make 11, so a member added or dropped by the
  // constructor is noticed.
  EXPECT_EQ(Builtin("variable_struct_names_count", {page}).val, 11);

  // Submitting an empty page sets no shader and resets once.
  EXPECT_EQ(Call(page, "__submit", {game.GetGlobal("__inkstand_default_element")}).Kind(),
            KIND_UNDEFINED);
  EXPECT_EQ(Calls(), std::vector<std::string>{"shader_reset()"});
  // Marking word starts on a page without buffers does nothing.
  Call(page, "__reset_word_start");

  // Plain pointers are enough for comparing identity, because the page's array keeps the lines
  // themselves reachable.
  std::vector<VXObjectBase*> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(Call(page, "__new_line").obj);
  EXPECT_EQ(Member(page, "lines").val, 3);
  const RValue array = Member(page, "lines_array");
  ASSERT_EQ(Length(array), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const RValue line = At(array, i);
    EXPECT_EQ(line.obj, lines[size_t(i)]);
    EXPECT_STREQ(line.obj->className, "kvl_Script___inkstand_class_line");
    for (const char* field : {"start_char", "last_char", "y", "width", "height", "halign"})
      EXPECT_EQ(Member(line, field).val, 0) << field;
  }
  EXPECT_NE(lines[0], lines[1]);
  EXPECT_NE(lines[1], lines[2]);
}

// Writes y on one line and looks for it in three places: the line itself by two ways of reading, a
// second line, and the global scope. Only the first may have changed.
TEST_F(InkstandPage, ALinesYIsItsOwnMember) {
  const RValue line = New("__inkstand_class_line");
  const RValue other = New("__inkstand_class_line");
  SetMember(line, "y", 100);
  EXPECT_EQ(Member(line, "y").val, 100);
  EXPECT_EQ(Builtin("variable_struct_get", {line, "y"}).val, 100);
  EXPECT_EQ(Member(other, "y").val, 0);
  // The count stays at 6, so the write went into the existing member and did not add one.
  EXPECT_EQ(Builtin("variable_struct_names_count", {line}).val, 6);
  // The global object, self of the code that wrote it, has no y of its own.
  EXPECT_EQ(Builtin("variable_global_exists", {"y"}).val, 0);
}

// Looking up a texture goes through the page's dictionary and makes a record only when there is
// none. The array lists all records in the order they were made.
TEST_F(InkstandPage, BuffersByTexture) {
  const RValue page = New("__inkstand_class_page");
  const RValue first = Call(page, "__find_vertex_buffer", {kTexture, 1});
  // The second argument matters only when a record is made. Here one exists for the texture, so it
  // comes back unchanged although the argument differs.
  EXPECT_EQ(Call(page, "__find_vertex_buffer", {kTexture, 0}).obj, first.obj);
  EXPECT_EQ(Length(Member(page, "vertex_buffer_array")), 1);
  // The flag chooses the starting size: 26400 bytes hold 100 quads of 264, and without it there is
  // room for one quad.
  EXPECT_EQ(Builtin("buffer_get_size", {Member(first, "buffer")}).val, 26400);
  const RValue second = Call(page, "__find_vertex_buffer", {3});
  EXPECT_NE(second.obj, first.obj);
  EXPECT_EQ(Builtin("buffer_get_size", {Member(second, "buffer")}).val, 264);
  const RValue dictionary = Member(page, "texture_to_buffer_dict");
  EXPECT_EQ(Builtin("variable_struct_names_count", {dictionary}).val, 2);
  // The texture handle is turned into text for the key, so texture 7 is found under "7".
  EXPECT_EQ(Builtin("variable_struct_get", {dictionary, "7"}).obj, first.obj);
  EXPECT_EQ(Builtin("variable_struct_get", {dictionary, "3"}).obj, second.obj);

  // A buffer made directly is listed but not entered; the next find makes another.
  const RValue made = Call(page, "__new_vertex_buffer", {5, 1});
  const RValue found = Call(page, "__find_vertex_buffer", {5, 1});
  EXPECT_NE(made.obj, found.obj);
  const RValue buffers = Member(page, "vertex_buffer_array");
  ASSERT_EQ(Length(buffers), 4);
  EXPECT_EQ(At(buffers, 2).obj, made.obj);
  EXPECT_EQ(At(buffers, 3).obj, found.obj);
  EXPECT_EQ(Builtin("variable_struct_get", {dictionary, "5"}).obj, found.obj);

  // Word starts follow each buffer's write position.
  uint32_t next = 0;
  // Two quads of 264 bytes put the write position at 528, which becomes the start of the next
  // word. The first buffer was not written to and stays at 0.
  WriteQuads(found, 2, &next);
  Call(page, "__reset_word_start");
  EXPECT_EQ(Member(found, "word_start_tell").val, 528);
  EXPECT_EQ(Member(first, "word_start_tell").val, 0);
}

// Clean-up always drops the working data of the layout. The byte buffers go only when the flag is
// given.
TEST_F(InkstandPage, CleaningUpKeepsOrDeletesTheByteBuffers) {
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove);
    const RValue page = New("__inkstand_class_page");
    const RValue a = Call(page, "__find_vertex_buffer", {kTexture, 1});
    const RValue b = Call(page, "__find_vertex_buffer", {3});
    // The record's field is cleared when the buffer is deleted, so the handle is kept here to ask
    // about the buffer afterwards.
    const RValue bytes = Member(a, "buffer");
    if (remove)
      Call(page, "__clean_up", {1});
    else
      Call(page, "__clean_up");
    EXPECT_EQ(Member(page, "texture_to_buffer_dict").Kind(), KIND_UNDEFINED);
    for (const RValue* record : {&a, &b}) {
      for (const char* field : {"char_start_tell", "word_start_tell", "line_start_array"})
        EXPECT_EQ(Member(*record, field).Kind(), KIND_UNDEFINED) << field;
      EXPECT_EQ(Member(*record, "buffer").Kind() == KIND_UNDEFINED, remove);
    }
    EXPECT_EQ(Builtin("buffer_exists", {bytes}).val, remove ? 0 : 1);
  }
}

// Four records with shaders 1, 1, 2, 1 cover a repeat, a change and a change back. The array order
// is also the drawing order, so records are not regrouped by shader.
TEST_F(InkstandPage, SubmittingSwitchesShadersOnlyBetweenDifferentOnes) {
  const RValue page = New("__inkstand_class_page");
  const double shaders[] = {1, 1, 2, 1};
  uint32_t next = 0;
  for (double shader : shaders) {
    const RValue record = Call(page, "__new_vertex_buffer", {kTexture, 0});
    SetMember(record, "shader", shader);
    SetMember(record, "msdf_range", 4);
    // A record without bytes gets no vertex buffer and is passed over when drawing, so each one
    // needs at least one quad.
    WriteQuads(record, 1, &next);
    Call(record, "__build_vertex_buffer");
  }
  const RValue element = game.GetGlobal("__inkstand_default_element");
  SetMember(element, "msdf_feather_thickness", 0.5);
  // The filter starts switched off, so the record with shader 2 has to switch it on for its draw
  // and then off again.
  g_filter = 0;
  g_calls.clear();
  Call(page, "__submit", {element});
  const RValue texelHandle = game.GetGlobal("__inkstand_msdf_u_vTexel");
  const RValue rangeHandle = game.GetGlobal("__inkstand_msdf_u_fMSDFRange");
  const RValue buffers = Member(page, "vertex_buffer_array");
  // Builds the expected text from the vertex buffer handle the record really got, since handles
  // are not known beforehand.
  auto submit = [&](int i) {
    RValue args[] = {Member(At(buffers, i), "vertex_buffer"), 4, kTexture};
    return "vertex_submit(" + Describe(3, args) + ")";
  };
  RValue handles[] = {texelHandle, rangeHandle};
  const std::string texel = Describe(1, &handles[0]);
  const std::string range = Describe(1, &handles[1]);
  // The second record uses the shader already set, so it adds only a submit. Shader 2 gets its
  // uniforms before its draw: the texel size, then the range 4 times the thickness 0.5, which is
  // 2. The filter is restored before the next shader, and the reset comes once at the end.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "shader_set(1)",
                         submit(0),
                         submit(1),
                         "shader_set(2)",
                         "gpu_get_tex_filter()",
                         "gpu_set_tex_filter(1)",
                         "shader_set_uniform_f(" + texel + ",0.001953125,0.00390625)",
                         "shader_set_uniform_f(" + range + ",2)",
                         submit(2),
                         "gpu_set_tex_filter(0)",
                         "shader_set(1)",
                         submit(3),
                         "shader_reset()",
                     }));
}

// ---- Vertex-buffer records -------------------------------------------------------------------

class InkstandPageVertexBuffer : public InkstandPageTest {};

TEST_F(InkstandPageVertexBuffer, ANewRecord) {
  // Leaving out the second argument gives the same size as 0.
  const struct {
    std::vector<RValue> args;
    double bytes;
  } cases[] = {{{kTexture}, 264}, {{kTexture, 0}, 264}, {{kTexture, 1}, 26400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const RValue record = New("__inkstand_class_vertex_buffer", c.args);
    EXPECT_STREQ(record.obj->className, "kvl_Script___inkstand_class_vertex_buffer");
    EXPECT_EQ(Member(record, "texture").val, kTexture);
    EXPECT_EQ(Member(record, "texel_width").val, 1.0 / 512);
    EXPECT_EQ(Member(record, "texel_height").val, 1.0 / 256);
    EXPECT_EQ(Member(record, "shader").val, 1);
    EXPECT_EQ(Builtin("buffer_get_size", {Member(record, "buffer")}).val, c.bytes);
    EXPECT_EQ(Builtin("buffer_get_type", {Member(record, "buffer")}).val, 1);
    EXPECT_EQ(Length(Member(record, "line_start_array")), 0);
    EXPECT_EQ(Member(record, "vertex_buffer").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Member(record, "char_start_tell").val, 0);
    EXPECT_EQ(Member(record, "word_start_tell").val, 0);
    EXPECT_EQ(Member(record, "msdf_range").Kind(), KIND_UNDEFINED);
    // Members that start as undefined count as well: the vertex buffer and the range are among the
    // 10.
    EXPECT_EQ(Builtin("variable_struct_names_count", {record}).val, 10);
  }
}

TEST_F(InkstandPageVertexBuffer, BuiltVerticesReadBackAsWritten) {
  for (const bool freeze : {false, true}) {
    SCOPED_TRACE(freeze);
    const RValue record = New("__inkstand_class_vertex_buffer", {kTexture, 1});
    uint32_t next = 0;
    // 120 quads are 31680 bytes, more than the 26400 the buffer starts with, so this also tests
    // that writing past the starting size keeps all the data.
    WriteQuads(record, 120, &next);
    g_calls.clear();
    if (freeze)
      Call(record, "__build_vertex_buffer", {1});
    else
      Call(record, "__build_vertex_buffer");
    const RValue vertices = Member(record, "vertex_buffer");
    ASSERT_EQ(vertices.Kind(), KIND_NUMBER);
    // 120 quads of six vertices make 720.
    EXPECT_EQ(Builtin("vertex_get_number", {vertices}).val, 720);
    EXPECT_EQ(Calls(kFreeze).size(), freeze ? 1u : 0u);
    // Vertex data cannot be peeked at directly, so it is copied into a byte buffer, which the test
    // owns and deletes below.
    const RValue back = Builtin("buffer_create_from_vertex_buffer", {vertices, 1, 1});
    ASSERT_EQ(Builtin("buffer_get_size", {back}).val, 31680);
    // Every seventh word is enough: a vertex has 11 words, and as 7 and 11 share no factor, the
    // samples fall on each position within a vertex in turn.
    for (uint32_t word = 0; word < 7920; word += 7)
      ASSERT_EQ(kvtest::Num(Builtin("buffer_peek", {back, double(word * 4), kBufferU32})),
                double(uint32_t(word * 2654435761u)))
          << word;
    Builtin("buffer_delete", {back});
    // Registered with a weak reference to the record.
    const RValue ids = Registered();
    // The round before has flushed its record, so the registry holds just this one.
    ASSERT_EQ(Length(ids), 1);
    EXPECT_EQ(At(ids, 0).val, vertices.val);
    EXPECT_EQ(Member(At(game.GetGlobal("__inkstand_gc_vbuff_refs"), 0), "ref").obj, record.obj);
    // Clean-up without the flag keeps the bytes; the byte buffer is never the build's.
    Call(record, "__clean_up");
    // The build copies the bytes, so the byte buffer still belongs to the record and lives until a
    // clean-up with the flag or a flush.
    EXPECT_EQ(Builtin("buffer_exists", {Member(record, "buffer")}).val, 1);
    // Flushed twice: unregistered and deleted once.
    Call(record, "__flush");
    // The first flush sets the handle to undefined, which leaves the second nothing to delete.
    // Deleting again could hit another buffer if the handle had been reused.
    Call(record, "__flush");
    EXPECT_EQ(Calls(kDelete).size(), 1u);
    EXPECT_EQ(Length(Registered()), 0);
    EXPECT_EQ(Member(record, "vertex_buffer").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Member(record, "buffer").Kind(), KIND_UNDEFINED);
  }
}

// Follows an untouched record through building, registering and drawing. Since it has no vertex
// buffer, it must not appear in the registry or be submitted.
TEST_F(InkstandPageVertexBuffer, ARecordWithoutVerticesMakesNoVertexBuffer) {
  const RValue page = New("__inkstand_class_page");
  const RValue empty = Call(page, "__find_vertex_buffer", {kTexture, 1});
  const RValue full = Call(page, "__find_vertex_buffer", {3});
  uint32_t next = 0;
  WriteQuads(full, 1, &next);
  for (const RValue* record : {&empty, &full}) Call(*record, "__build_vertex_buffer");
  EXPECT_EQ(Member(empty, "vertex_buffer").Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Length(Registered()), 1);
  g_calls.clear();
  Call(page, "__submit", {game.GetGlobal("__inkstand_default_element")});
  EXPECT_EQ(Calls(kSubmit).size(), 1u);
}

// ---- Collection ------------------------------------------------------------------------------

class InkstandCacheCollect : public InkstandPageTest {
 protected:
  // The game's own clock in milliseconds, the one the collection compares its times with.
  double Now() { return kvc::Get(game.Global(), Code_Variable_Resolve("current_time")).val; }
  // A pass runs: the last one lies far back.
  void Pass() {
    // Moves the last pass 100 seconds back, far beyond any frame length, so the time gate is open.
    game.SetGlobal("__inkstand_cache_check_time", Now() - 100000);
    game.Call(kvl_Script___inkstand_gc_collect);
  }
  double Size(const char* list) { return Builtin("ds_list_size", {game.GetGlobal(list)}).val; }
  RValue List(const char* list) { return game.GetGlobal(list); }
  void Empty(const char* list) { Builtin("ds_list_clear", {List(list)}); }
};

// At 60 frames a second a frame lasts 16.67 ms, and 95 percent of that is 15.83. A pass 15.8 ms
// after the last is refused and one after 16 ms runs.
TEST_F(InkstandCacheCollect, TheGateLetsOnePassThroughA95PercentFrame) {
  Builtin("game_set_speed", {60, 0});
  const struct {
    double since;
    bool runs;
  } cases[] = {{15, false}, {15.8, false}, {16, true}, {1000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.since);
    // The clock runs: a case counts when the call fell within the millisecond it began in.
    for (int attempt = 0; attempt < 50; ++attempt) {
      const double before = Now();
      const double last = before - c.since;
      game.SetGlobal("__inkstand_cache_check_time", last);
      // A marker far outside the list: a pass always moves this cursor, so finding 99 afterwards
      // means that no pass ran.
      game.SetGlobal("__inkstand_ecache_name_index", 99);
      game.Call(kvl_Script___inkstand_gc_collect);
      if (Now() != before) continue;
      // A pass that runs stores the current time as the start of the next wait. A refused call
      // leaves the old time, or else frequent calls would put off the pass for ever.
      EXPECT_EQ(game.GetGlobal("__inkstand_cache_check_time").val, c.runs ? before : last);
      EXPECT_EQ(game.GetGlobal("__inkstand_ecache_name_index").val == 99, !c.runs);
      break;
    }
  }
  // Without a game speed every call runs.
  Builtin("game_set_speed", {0, 0});
  EXPECT_EQ(Builtin("game_get_speed", {1}).val, 0);
  // The last pass is set to this very moment, which the gate would refuse at 60 frames a second.
  // With a speed of 0 there is no frame length to wait for.
  game.SetGlobal("__inkstand_cache_check_time", Now());
  game.SetGlobal("__inkstand_ecache_name_index", 99);
  game.Call(kvl_Script___inkstand_gc_collect);
  EXPECT_NE(game.GetGlobal("__inkstand_ecache_name_index").val, 99);
}

TEST_F(InkstandCacheCollect, BudgetsGrowWithTheSquareRootOfTheSize) {
  // Model names whose entries stay alive: a pass only moves the cursor down by its budget.
  const RValue names = List("__inkstand_mcache_name_list");
  const RValue dictionary = game.GetGlobal("__inkstand_mcache_dict");
  // One weak reference serves for all names. It points at the null model, which a global keeps
  // alive, so no entry expires during the test.
  const RValue alive = Builtin("weak_ref_create", {game.GetGlobal("__inkstand_null_model")});
  // The budget is the square root of the size rounded up, but at least 3: 9 gives 3, 10 gives 4
  // and 1000 gives 32. The sizes lie on both sides of the squares to catch wrong rounding.
  const struct {
    int size, budget;
  } cases[] = {{0, 3},  {1, 3},  {2, 3},  {5, 3},  {9, 3},    {10, 4},
               {16, 4}, {17, 5}, {25, 5}, {26, 6}, {100, 10}, {1000, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Empty("__inkstand_mcache_name_list");
    for (int i = 0; i < c.size; ++i) {
      const std::string name = "m" + std::to_string(i);
      Builtin("ds_list_add", {names, name.c_str()});
      Builtin("ds_map_set", {dictionary, name.c_str(), alive});
    }
    game.SetGlobal("__inkstand_mcache_name_index", 0);
    Pass();
    // The cursor starts at 0 and moves down, wrapping to the end. With 10 names and a budget of 4
    // it visits 9, 8, 7 and 6 and stops at 6. The size is added before the second remainder
    // because C++ gives a negative one for a negative number.
    const double expected = c.size == 0 ? 0 : double(((-c.budget) % c.size + c.size) % c.size);
    EXPECT_EQ(game.GetGlobal("__inkstand_mcache_name_index").val, expected);
    EXPECT_EQ(Size("__inkstand_mcache_name_list"), c.size);
  }
}

TEST_F(InkstandCacheCollect, ElementsUndrawnForMoreThan120MillisecondsLeaveTheList) {
  const RValue list = List("__inkstand_ecache_list");
  Empty("__inkstand_ecache_list");
  // Builds the elements through the constructor so that the test can set their times itself. The
  // two arguments joined by a colon form the cache name, here "k:1".
  RValue kept = Builtin("@@NewKVLObject@@", {game.GetGlobal("__inkstand_class_element"), "k", "1"});
  RValue gone = Builtin("@@NewKVLObject@@", {game.GetGlobal("__inkstand_class_element"), "g", "1"});
  // The clock runs: the pass counts when it fell within the millisecond it began in.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // An attempt that crossed into the next millisecond may already have removed an element, so
    // the list is filled afresh each time.
    Empty("__inkstand_ecache_list");
    Builtin("ds_list_add", {list, kept});
    Builtin("ds_list_add", {list, gone});
    const double before = Now();
    // An age of exactly 120 ms is still kept and 121 is too old, so the limit is exclusive.
    SetMember(kept, "last_drawn", before - 120);
    SetMember(gone, "last_drawn", before - 121);
    game.SetGlobal("__inkstand_ecache_list_index", 0);
    game.SetGlobal("__inkstand_cache_check_time", before - 100000);
    game.Call(kvl_Script___inkstand_gc_collect);
    if (Now() == before) break;
  }
  EXPECT_EQ(Size("__inkstand_ecache_list"), 1);
  EXPECT_EQ(Builtin("ds_list_find_value", {list, 0}).obj, kept.obj);
  const double now = Now();
  // Only the list lets it go: its name and entry stay.
  EXPECT_EQ(Builtin("ds_map_exists", {game.GetGlobal("__inkstand_ecache_dict"), "g:1"}).val, 1);

  // One expired entry and a budget of 3: removed at the first step, then the pass ends.
  SetMember(kept, "last_drawn", now - 500);
  Pass();
  EXPECT_EQ(Size("__inkstand_ecache_list"), 0);
  EXPECT_EQ(game.GetGlobal("__inkstand_ecache_list_index").val, 0);

  // A cursor past the end after the list shrank is clamped: the last entry comes first.
  for (int i = 0; i < 4; ++i) Builtin("ds_list_add", {list, kept});
  SetMember(kept, "last_drawn", now);
  game.SetGlobal("__inkstand_ecache_list_index", 50);
  Pass();
  // Position 50 is brought back to the list's end at 4, and the budget of 3 then visits entries 3,
  // 2 and 1.
  EXPECT_EQ(game.GetGlobal("__inkstand_ecache_list_index").val, 1);
}

TEST_F(InkstandCacheCollect, NamesLeaveOnceTheirEntryIsGoneOrDead) {
  const RValue names = List("__inkstand_ecache_name_list");
  const RValue dictionary = game.GetGlobal("__inkstand_ecache_dict");
  // Starts from an empty list and map, since elements made earlier would take up part of the
  // pass's budget.
  Empty("__inkstand_ecache_name_list");
  Builtin("ds_map_clear", {dictionary});
  const RValue alive = Builtin("weak_ref_create", {game.GetGlobal("__inkstand_null_model")});
  // One name twice, alive: both stay.
  Builtin("ds_list_add", {names, "twice"});
  Builtin("ds_list_add", {names, "twice"});
  Builtin("ds_map_set", {dictionary, "twice", alive});
  game.SetGlobal("__inkstand_ecache_name_index", 0);
  Pass();
  EXPECT_EQ(Size("__inkstand_ecache_name_list"), 2);
  // Its entry gone (the element was flushed): the first reached takes the entry with it,
  // the other goes when reached.
  Builtin("ds_map_delete", {dictionary, "twice"});
  // With two names the budget of 3 reaches both, so a single pass is enough to clear them.
  Pass();
  EXPECT_EQ(Size("__inkstand_ecache_name_list"), 0);
  EXPECT_EQ(game.GetGlobal("__inkstand_ecache_name_index").val, 0);

  // A flushed element's name goes when reached; a live one's stays.
  const RValue live = game.Call(kvl_Script_inkstand, "live");
  const RValue flushed = game.Call(kvl_Script_inkstand, "flushed");
  // The mark and the removal of the entry are made by hand, which leaves the name alone in the
  // list for the pass to find.
  SetMember(flushed, "flushed", 1);
  Builtin("ds_map_delete", {dictionary, "flushed:default"});
  Pass();
  ASSERT_EQ(Size("__inkstand_ecache_name_list"), 1);
  EXPECT_EQ(Text(Builtin("ds_list_find_value", {names, 0})), "live:default");
  (void)live;
}

TEST_F(InkstandCacheCollect, AReclaimedRecordsVertexBufferIsDeletedOnce) {
  uint32_t next = 0;
  {
    // The inner scope ends before the collection, so no local variable still refers to this
    // record.
    const RValue record = New("__inkstand_class_vertex_buffer", {kTexture, 0});
    WriteQuads(record, 1, &next);
    Call(record, "__build_vertex_buffer");
  }
  const RValue kept = New("__inkstand_class_vertex_buffer", {kTexture, 0});
  // The global keeps the second record reachable during the collection, so exactly one of the two
  // is reclaimed.
  game.SetGlobal("test_kept_record", kept);
  WriteQuads(kept, 1, &next);
  Call(kept, "__build_vertex_buffer");
  ASSERT_EQ(Length(Registered()), 2);
  // The id is read now because the pass will take it out of the registry.
  const double reclaimed = At(Registered(), 0).val;
  GC_CollectAll();
  // Makes sure the record is really gone before the pass; otherwise the check for a deletion would
  // say nothing about the collection.
  ASSERT_FALSE(
      kvc::Truth(Builtin("weak_ref_alive", {At(game.GetGlobal("__inkstand_gc_vbuff_refs"), 0)})));
  g_calls.clear();
  // A cursor left past the end by earlier flushes is clamped to the registry's length.
  game.SetGlobal("__inkstand_gc_vbuff_index", 10);
  Pass();
  RValue deleted[] = {reclaimed};
  EXPECT_EQ(Calls(kDelete),
            std::vector<std::string>{"vertex_delete_buffer(" + Describe(1, deleted) + ")"});
  ASSERT_EQ(Length(Registered()), 1);
  EXPECT_EQ(At(Registered(), 0).val,
            Member(game.GetGlobal("test_kept_record"), "vertex_buffer").val);
  // Further passes must leave the surviving record's buffer alone and must not delete the
  // reclaimed one again.
  Pass();
  Pass();
  EXPECT_TRUE(Calls(kDelete).empty());
  EXPECT_EQ(Length(Registered()), 1);
}

// ---- Flushing everything -------------------------------------------------------------------

class InkstandCacheFlush : public InkstandCacheCollect {};

// Fills each cache, moves every cursor and then flushes twice, the second time with nothing left
// to drop.
TEST_F(InkstandCacheFlush, EverythingCachedIsDroppedAndTheCursorsGoBack) {
  const RValue element = game.Call(kvl_Script_inkstand, "held");
  uint32_t next = 0;
  std::vector<RValue> records;
  // Ten records need a budget of 4 in a normal pass, so deleting all of them in one call shows
  // that the flush does not work within a budget.
  for (int i = 0; i < 10; ++i) {
    records.push_back(New("__inkstand_class_vertex_buffer", {kTexture, 0}));
    WriteQuads(records.back(), 1, &next);
    Call(records.back(), "__build_vertex_buffer");
  }
  // Keeps the records reachable, so their buffers are deleted by the flush and not because the
  // records were reclaimed.
  game.SetGlobal("test_records", Array(records));
  ASSERT_EQ(Length(Registered()), 10);
  Builtin("ds_list_add", {List("__inkstand_mcache_name_list"), "model"});
  for (const char* cursor : {"__inkstand_ecache_list_index", "__inkstand_ecache_name_index",
                             "__inkstand_mcache_name_index", "__inkstand_gc_vbuff_index"})
    game.SetGlobal(cursor, 3);
  // The handles are taken beforehand to check that the same maps and lists are emptied and kept,
  // since other code may still hold them.
  const RValue maps[] = {game.GetGlobal("__inkstand_ecache_dict"),
                         game.GetGlobal("__inkstand_mcache_dict")};
  const RValue lists[] = {List("__inkstand_ecache_list"), List("__inkstand_ecache_name_list"),
                          List("__inkstand_mcache_name_list")};
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    // Unlike the maps and lists, these two arrays are replaced by new ones on every call, so the
    // old ones are held here for comparison.
    const RValue refs = game.GetGlobal("__inkstand_gc_vbuff_refs");
    const RValue ids = Registered();
    g_calls.clear();
    EXPECT_EQ(game.Call(kvl_Script_inkstand_flush_everything).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Calls(kDelete).size(), call == 0 ? 10u : 0u);
    EXPECT_EQ(Member(element, "flushed").val, 1);
    for (const RValue& map : maps) EXPECT_EQ(Builtin("ds_map_size", {map}).val, 0);
    for (const RValue& list : lists) EXPECT_EQ(Builtin("ds_list_size", {list}).val, 0);
    EXPECT_EQ(game.GetGlobal("__inkstand_ecache_dict").val, maps[0].val);
    EXPECT_EQ(List("__inkstand_ecache_list").val, lists[0].val);
    for (const char* cursor : {"__inkstand_ecache_list_index", "__inkstand_ecache_name_index",
                               "__inkstand_mcache_name_index", "__inkstand_gc_vbuff_index"})
      EXPECT_EQ(game.GetGlobal(cursor).val, 0) << cursor;
    EXPECT_EQ(Length(game.GetGlobal("__inkstand_gc_vbuff_refs")), 0);
    EXPECT_EQ(Length(Registered()), 0);
    EXPECT_NE(game.GetGlobal("__inkstand_gc_vbuff_refs").arr, refs.arr);
    EXPECT_NE(Registered().arr, ids.arr);
  }
  // The cache no longer knows the name, so the same text gives a new element and not the flushed
  // one.
  const RValue fresh = game.Call(kvl_Script_inkstand, "held");
  EXPECT_NE(fresh.obj, element.obj);
  EXPECT_EQ(Member(fresh, "flushed").val, 0);
}

}  // namespace
