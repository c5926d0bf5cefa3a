// Vertex formats and vertex buffers through their built-ins, without a device: layouts,
// the writers in both modes, growth, submission into the batch and the messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/console_capture.h"
#include "gfx/shaders.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "support/builtin_call.h"

namespace kvtest {
namespace {

// Drives the vertex format and vertex buffer built-ins by name, as a script would, and checks ids,
// bytes, sizes and error texts. A test first builds a format between begin and end, then opens a
// buffer with that format, writes elements vertex by vertex, ends it, and only then counts,
// submits or freezes it. Where the built-ins return too little, the format or buffer record is
// read directly. The writer mode, the format and buffer tables and the batch are shared by the
// whole process, so the fixture puts checked writers back and empties the rest after each test.
class VertexBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureBuiltins("vertex_format_begin", VertexFormat_RegisterBuiltins);
    EnsureBuiltins("vertex_create_buffer", VertexBuffer_RegisterBuiltins);
    VertexBuffer_SetCheckedWriters(true);
  }
  void TearDown() override {
    VertexBuffer_SetCheckedWriters(true);
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    GR_VertexBuilder_Flush();
  }
  static RValue Call(const char* name, std::vector<RValue> args = {}) {
    return CallBuiltin(name, std::move(args));
  }
  // Needs no format under construction, since a second begin is an error. The adds run in list
  // order, and that order fixes the element offsets.
  static uint32_t Format(const std::vector<const char*>& adds) {
    Call("vertex_format_begin");
    for (const char* a : adds) Call(a);
    return uint32_t(Num(Call("vertex_format_end")));
  }
  // Runs the call expecting it to fail and gives back the message, so tests compare the whole text
  // a script would see.
  static std::string Error(const char* name, std::vector<RValue> args = {}) {
    return ErrorOf([&] { CallBuiltin(name, args); });
  }
};

TEST_F(VertexBufferTest, FormatIdsCountUpAndAreNeverReused) {
  const uint32_t a = Format({"vertex_format_add_position"});
  // Only the top byte is compared, because the low 24 bits depend on how many formats were made
  // earlier in the process.
  EXPECT_EQ(a & 0xFF000000u, 0x1000000u);
  Call("vertex_format_delete", {RValue(double(a))});
  const uint32_t b = Format({"vertex_format_add_position"});
  // The deleted id is not handed out again, so a script still holding it finds nothing instead of
  // somebody else's format.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(VertexFormat_Find(a), nullptr);
  ASSERT_NE(VertexFormat_Find(b), nullptr);
  // Unknown and already deleted ids do nothing.
  Call("vertex_format_delete", {RValue(double(a))});
  Call("vertex_format_delete", {RValue(12.0)});
  EXPECT_NE(VertexFormat_Find(b), nullptr);
}

TEST_F(VertexBufferTest, ElementsLieBackToBack) {
  // The 3D position takes 12 bytes, the colour 4 and the texture coordinate 8, which gives offsets
  // 0, 12 and 16 and a stride of 24. The add is spelled "textcoord" here and "texcoord" in later
  // tests; both names work.
  const VertexFormat* f =
      VertexFormat_Find(Format({"vertex_format_add_position_3d", "vertex_format_add_colour",
                                "vertex_format_add_textcoord"}));
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->elementCount, 3);
  EXPECT_EQ(f->elements[0].offset, 0u);
  EXPECT_EQ(f->elements[1].offset, 12u);
  EXPECT_EQ(f->elements[2].offset, 16u);
  EXPECT_EQ(f->stride, 24);
  // Both masks carry three set bits for the three elements: 22 is 2 + 4 + 16, and 7 is 1 + 2 + 4.
  EXPECT_EQ(f->usageMask, 22u);
  EXPECT_EQ(f->elementMask, 7u);
  // An empty format can be finished: stride 0.
  const VertexFormat* empty = VertexFormat_Find(Format({}));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->stride, 0);
}

TEST_F(VertexBufferTest, FormatBuilderMessages) {
  EXPECT_EQ(Error("vertex_format_add_normal"),
            "vertex_format_add_normal(): haven't started a new format.");
  // The "color" spelling reports under the "colour" name, so the message does not repeat the name
  // that was called.
  EXPECT_EQ(Error("vertex_format_add_color"),
            "vertex_format_add_colour(): haven't started a new format.");
  EXPECT_EQ(Error("vertex_format_end"),
            "vertex_format_end(): Can't end format, you haven't started one yet.");
  Call("vertex_format_begin");
  EXPECT_EQ(Error("vertex_format_begin"),
            "vertex_format_begin(): Can't start a new format, still creating another one.");
  // The refused second begin must leave the first format open; the adds below go on filling it.
  ASSERT_NE(VertexFormat_UnderConstruction(), nullptr);
  struct Custom {
    int type, usage;
    const char* error;
  };
  // Each row spoils one argument and keeps the other at 1, which is accepted, so the message shows
  // which of the two was checked.
  for (const Custom& c : {Custom{7, 1, "vertex_format_add_custom(): illegal types"},
                          Custom{0, 1, "vertex_format_add_custom(): illegal types"},
                          Custom{1, 15, "vertex_format_add_custom(): illegal usage"},
                          Custom{1, 0, "vertex_format_add_custom(): illegal usage"}})
    EXPECT_EQ(Error("vertex_format_add_custom", {RValue(c.type), RValue(c.usage)}), c.error);
  Call("vertex_format_add_custom", {RValue(5), RValue(6)});
  // This pointer is read again after 31 more adds, so the format under construction has to stay at
  // the same address while it grows.
  const VertexFormat* building = VertexFormat_UnderConstruction();
  ASSERT_EQ(building->elementCount, 1);
  EXPECT_EQ(building->elements[0].type, 5u);
  // The usage a script passes is not the number stored: 6 goes in and 4 comes out, while the type
  // 5 is kept as it is.
  EXPECT_EQ(building->elements[0].usage, 4u);
  // Starts at 1 because the custom element already fills the first place; 31 normals bring the
  // count to the limit of 32.
  for (int i = 1; i < 32; ++i) Call("vertex_format_add_normal");
  EXPECT_EQ(Error("vertex_format_add_normal"), "vertex_format_add_normal(): Too many elements");
  // The message is not compared here. What matters is that the custom add, too, leaves the count
  // at 32.
  Error("vertex_format_add_custom", {RValue(1), RValue(1)});
  EXPECT_EQ(building->elementCount, 32);
  Call("vertex_format_end");
}

TEST_F(VertexBufferTest, BufferGrowsByHalfPlusAVertexInBothModes) {
  const uint32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  for (bool checked : {true, false}) {
    VertexBuffer_SetCheckedWriters(checked);
    // Ten bytes are asked for, yet the first block has 256.
    const double vb = Num(Call("vertex_create_buffer_ext", {RValue(10)}));
    EXPECT_EQ(Num(Call("vertex_get_buffer_size", {RValue(vb)})), 256);
    Call("vertex_begin", {RValue(vb), RValue(double(f))});
    for (int i = 1; i <= 22; ++i) {
      Call("vertex_position", {RValue(vb), RValue(i), RValue(-i)});
      Call("vertex_colour", {RValue(vb), RValue(0x123456), RValue(1)});
      // A vertex is 8 + 4 = 12 bytes. 21 of them take 252 and still fit in 256; the 22nd needs
      // 264, so the block grows by half its size plus one vertex: 256 + 128 + 12 = 396. Both modes
      // must grow at the same vertex and to the same size.
      EXPECT_EQ(Num(Call("vertex_get_buffer_size", {RValue(vb)})), i <= 21 ? 256 : 396)
          << "vertex " << i << (checked ? " checked" : " unchecked");
    }
    Call("vertex_end", {RValue(vb)});
    EXPECT_EQ(Num(Call("vertex_get_number", {RValue(vb)})), 22);
  }
}

TEST_F(VertexBufferTest, ABufferLargerThanOneCallMaySetAsideIsRefused) {
  struct Case {
    double size;
    const char* error;
  };
  // The limit is 2^29 bytes and the first row is one byte above it. The other two are past the
  // largest signed 32-bit number, the last being the largest unsigned one; the message must print
  // them in full, neither negative nor wrapped.
  const Case cases[] = {
      {536870913,
       "vertex_create_buffer_ext :: 536870913 bytes is above the limit of 536870912 bytes"},
      {2147483680.0,
       "vertex_create_buffer_ext :: 2147483680 bytes is above the limit of 536870912 bytes"},
      {4294967295.0,
       "vertex_create_buffer_ext :: 4294967295 bytes is above the limit of 536870912 bytes"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Error("vertex_create_buffer_ext", {RValue(c.size)}), c.error);
}

TEST_F(VertexBufferTest, CheckedAndUncheckedWritersGiveTheSameBytes) {
  const uint32_t g = Format(
      {"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  std::vector<std::vector<uint8_t>> bytes;
  for (bool checked : {true, false}) {
    VertexBuffer_SetCheckedWriters(checked);
    const double vb = Num(Call("vertex_create_buffer"));
    Call("vertex_begin", {RValue(vb), RValue(double(g))});
    for (int i = 0; i < 50; ++i) {
      Call("vertex_position", {RValue(vb), RValue(i * 1.5), RValue(-i)});
      // Values from 0x80000000 up do not fit a signed 32-bit integer, so the colour travels as a
      // double.
      Call("vertex_argb", {RValue(vb), RValue(double(0x80000000u + uint32_t(i)))});
      // Most of these fractions have no exact float, so equal bytes also mean that both modes
      // round in the same way.
      Call("vertex_texcoord", {RValue(vb), RValue(i / 50.0), RValue(0.25)});
    }
    Call("vertex_end", {RValue(vb)});
    const VertexBufferRecord* r = VertexBuffer_Get(int32_t(vb));
    EXPECT_EQ(r->vertexCount, 50);
    EXPECT_EQ(r->writeOffset, 50u * 20u);
    // Copies only the written 1000 bytes (50 vertices of 20). The rest of the block is left out of
    // the comparison.
    bytes.emplace_back(r->data, r->data + r->writeOffset);
  }
  EXPECT_EQ(bytes[0], bytes[1]);
  float x;
  // Equal output could still be equally wrong, so one value is checked by itself: vertex 3 starts
  // at byte 60 and its x is 3 * 1.5 = 4.5.
  std::memcpy(&x, bytes[0].data() + 20 * 3, 4);
  EXPECT_EQ(x, 4.5f);
}

TEST_F(VertexBufferTest, CheckedWriterMessagesAndOutOfOrderWrites) {
  const uint32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const double vb = Num(Call("vertex_create_buffer"));
  // The buffer exists but was never begun, so it has no format to write by. The next two calls
  // fail earlier, on an unknown buffer and on a missing argument.
  EXPECT_EQ(Error("vertex_position", {RValue(vb), RValue(1), RValue(2)}),
            "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  EXPECT_EQ(Error("vertex_position", {RValue(vb + 7), RValue(1), RValue(2)}),
            "VERTEX BUILDER: Illegal vertex buffer specified.");
  EXPECT_EQ(Error("vertex_position", {RValue(vb), RValue(1)}),
            "VERTEX BUILDER: Illegal argument count");
  Call("vertex_begin", {RValue(vb), RValue(double(f))});
  // Colour first: one warning, and both still land at their offsets.
  CapturedConsole output;
  // The global console pointer is changed for one call only and put back before the local capture
  // goes out of scope.
  tagIConsole* saved = OutputConsole;
  OutputConsole = &output;
  Call("vertex_colour", {RValue(vb), RValue(0x0000FF), RValue(1)});
  OutputConsole = saved;
  EXPECT_EQ(output.text,
            "warning - vertex_colour - vertex buffer is being filled out of order, should be "
            "filled in same order as format declaration\n");
  // Completes the first vertex. The position is the first element, so it goes to byte 0 although
  // the colour at byte 8 was written before it.
  Call("vertex_position", {RValue(vb), RValue(3), RValue(4)});
  const VertexBufferRecord* r = VertexBuffer_Get(int32_t(vb));
  float xy[2];
  uint32_t c;
  std::memcpy(xy, r->data, 8);
  std::memcpy(&c, r->data + 8, 4);
  EXPECT_EQ(xy[0], 3.0f);
  EXPECT_EQ(xy[1], 4.0f);
  // An alpha of 1 becomes 0xFF in the top byte above the colour 0x0000FF.
  EXPECT_EQ(c, 0xFF0000FFu);
  // Opens the second vertex. The same element again, before the colour, is then an error.
  Call("vertex_position", {RValue(vb), RValue(5), RValue(6)});
  EXPECT_EQ(Error("vertex_position", {RValue(vb), RValue(5), RValue(6)}),
            "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  EXPECT_EQ(Error("vertex_normal", {RValue(vb), RValue(0), RValue(0), RValue(1)}),
            "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  // The second vertex still lacks its colour. None of the failed calls above spoiled it: one
  // colour write completes it, and the end is accepted with a count of 2.
  EXPECT_EQ(Error("vertex_end", {RValue(vb)}), "Must finish writing vertex before end.");
  Call("vertex_colour", {RValue(vb), RValue(0), RValue(1)});
  Call("vertex_end", {RValue(vb)});
  EXPECT_EQ(Num(Call("vertex_get_number", {RValue(vb)})), 2);
  EXPECT_EQ(Error("vertex_begin", {RValue(vb), RValue(5)}), "Illegal vertex format specified");
}

TEST_F(VertexBufferTest, AFirstBlockPastTheLargestAScriptMayAskForIsRefused) {
  // The same limit as in the test with written-out sizes, but taken from the constant, so one byte
  // above it must fail whatever its value is.
  const double most = double(kVM_MaxBlockBytes);
  EXPECT_NE(Error("vertex_create_buffer_ext", {RValue(most + 1)}).find("above the limit"),
            std::string::npos);
  EXPECT_NE(Error("vertex_create_buffer_ext", {RValue(4294967295.0)}).find("above the limit"),
            std::string::npos);
  const double vb = Num(Call("vertex_create_buffer_ext", {RValue(4096)}));
  // At least, not exactly: a request can be rounded up, as 10 bytes became 256 above.
  EXPECT_GE(VertexBuffer_Get(int32_t(vb))->capacity, 4096u);
}

TEST_F(VertexBufferTest, UncheckedWritersGrowToWhatIsWrittenAndStopWithADeletedFormat) {
  VertexBuffer_SetCheckedWriters(false);
  const uint32_t f = Format({"vertex_format_add_position"});
  // A size of 0 is accepted; the block has to come from growth or from a minimum.
  const double vb = Num(Call("vertex_create_buffer_ext", {RValue(0)}));
  Call("vertex_begin", {RValue(vb), RValue(double(f))});
  // Sixteen bytes a call into an 8-byte format, far past the first block.
  for (int i = 0; i < 100; ++i)
    Call("vertex_float4", {RValue(vb), RValue(i), RValue(i), RValue(i), RValue(i)});
  // The record is read again after the format is deleted and after more writes, so it must stay in
  // place while the buffer lives.
  const VertexBufferRecord* r = VertexBuffer_Get(int32_t(vb));
  // 100 calls of 16 bytes. Room is made for what a call writes, not for the 8-byte stride;
  // otherwise these calls would run past the block.
  EXPECT_EQ(r->writeOffset, 1600u);
  EXPECT_GE(r->capacity, r->writeOffset);
  float last;
  std::memcpy(&last, r->data + 1600 - 4, 4);
  EXPECT_EQ(last, 99.0f);
  // The format goes while the buffer is still open. Both the built-in and the direct C++ writer
  // must then write nothing, so the offset stays at 1600.
  Call("vertex_format_delete", {RValue(double(f))});
  Call("vertex_position", {RValue(vb), RValue(1), RValue(1)});
  VertexBuffer_WritePosition(int32_t(vb), 1, 1);
  EXPECT_EQ(r->writeOffset, 1600u);
}

TEST_F(VertexBufferTest, SubmitSplitsListsAndSkipsLongStrips) {
  Shader_SetWanted(nullptr);
  const uint32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  VertexBuffer_SetCheckedWriters(false);
  const double vb = Num(Call("vertex_create_buffer"));
  Call("vertex_begin", {RValue(vb), RValue(double(f))});
  for (int i = 0; i < 20000; ++i) {
    // The C++ writers are called directly, which spares 40000 lookups of built-ins by name.
    VertexBuffer_WritePosition(int32_t(vb), float(i), 0);
    VertexBuffer_WriteColour(int32_t(vb), 0xFFFFFF, 1);
  }
  Call("vertex_end", {RValue(vb)});
  VertexBuffer_SetCheckedWriters(true);
  // Lists go to the batch in two pieces (16383 + 3617 triangle-list vertices, 16384 + 3616
  // points), which the batch may join again; strips and fans that do not fit are skipped.
  struct Case {
    int kind;
    int allocations, largest;
  };
  // 16383 is a multiple of 3, so the first triangle piece ends on a whole triangle, while points
  // can be cut at 16384. A strip or fan shares vertices across such a cut, so it is left out and
  // allocates nothing.
  for (const Case& c : {Case{kPrimTriangleList, 2, 20000}, Case{kPrimPointList, 2, 20000},
                        Case{kPrimTriangleStrip, 0, 0}, Case{kPrimTriangleFan, 0, 0}}) {
    // Empties the batch before the counters are cleared, so that vertices left from the previous
    // kind are not counted for this one.
    GR_VertexBuilder_Flush();
    g_BatchStats = VertexBatchStats();
    Call("vertex_submit", {RValue(vb), RValue(c.kind), RValue(-1)});
    // The batch may still hold the submitted vertices; flushing brings them into the statistics
    // before these are read.
    GR_VertexBuilder_Flush();
    EXPECT_EQ(g_BatchStats.allocationsThisFrame, c.allocations) << c.kind;
    EXPECT_EQ(g_BatchStats.largestBatch, c.largest) << c.kind;
  }
}

TEST_F(VertexBufferTest, SubmitAndFreezeMessages) {
  Shader_SetWanted(nullptr);
  const uint32_t textured = Format({"vertex_format_add_position", "vertex_format_add_texcoord"});
  const uint32_t flat = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const double vb = Num(Call("vertex_create_buffer"));
  EXPECT_EQ(Error("vertex_submit", {RValue(vb), RValue(4), RValue(-1)}),
            "vertex_submit: Must finish with vertex_end() before submitting.");
  EXPECT_EQ(Error("vertex_submit", {RValue(vb + 3), RValue(4), RValue(-1)}),
            "vertex_submit: Illegal vertex buffer specified.");
  Call("vertex_begin", {RValue(vb), RValue(double(textured))});
  EXPECT_EQ(Error("vertex_freeze", {RValue(vb)}),
            "vertex_freeze: must end the vertex builder first");
  Call("vertex_position", {RValue(vb), RValue(0), RValue(0)});
  Call("vertex_texcoord", {RValue(vb), RValue(0), RValue(0)});
  Call("vertex_end", {RValue(vb)});
  EXPECT_EQ(Error("vertex_submit", {RValue(vb), RValue(4), RValue(-1)}),
            "vertex_submit: vertex format not supported by fixed function emulation (at a "
            "minimum you need position and colour)");
  // This buffer's format was refused just above, yet now the primitive type is reported, so the
  // type is checked before the format.
  EXPECT_EQ(Error("vertex_submit", {RValue(vb), RValue(7), RValue(-1)}),
            "vertex_submit: Primitive type error.");

  const double vb2 = Num(Call("vertex_create_buffer"));
  Call("vertex_begin", {RValue(vb2), RValue(double(flat))});
  // Ended without a single vertex; an empty buffer can still be frozen.
  Call("vertex_end", {RValue(vb2)});
  Call("vertex_freeze", {RValue(vb2)});
  ASSERT_TRUE(VertexBuffer_Get(int32_t(vb2))->frozen);
  EXPECT_EQ(Error("vertex_submit", {RValue(vb2), RValue(6), RValue(-1)}),
            "vertex_submit: Primitive type error.");
  EXPECT_EQ(Error("vertex_freeze", {RValue(vb2)}),
            "vertex_freeze: Illegal vertex buffer specified.");
  // A frozen buffer cannot be opened again, and the message is the one for an illegal buffer
  // rather than one about freezing.
  EXPECT_EQ(Error("vertex_begin", {RValue(vb2), RValue(double(flat))}),
            "Illegal vertex buffer specified");
  // The size of a buffer made without a size argument, still reported after the freeze.
  EXPECT_EQ(Num(Call("vertex_get_buffer_size", {RValue(vb2)})), 32768);

  // Deleting frees the lowest slot for the next buffer.
  Call("vertex_delete_buffer", {RValue(vb)});
  EXPECT_EQ(Error("vertex_delete_buffer", {RValue(vb)}),
            "vertex_delete_buffer: Invalid vertex buffer specified");
  // The second buffer is still alive, so getting the first number back shows that the freed slot
  // is used before a new one.
  EXPECT_EQ(Num(Call("vertex_create_buffer")), vb);
  EXPECT_EQ(Error("vertex_get_number", {RValue(99)}),
            "vertex_get_number: specified vertex buffer doesn't exists");
}

TEST_F(VertexBufferTest, BuffersFromBinaryBuffersReadOnlyTheirUsedBytes) {
  const uint32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const uint32_t empty = Format({});
  const int32_t buffer = Buffer_Create(64, buffer_grow, 1);
  IBuffer* b = Buffer_Get(buffer);
  // Fills 30 of the 64 bytes with 1 to 30, so each byte's value tells its position plus one.
  for (int i = 0; i < 30; ++i) {
    const uint8_t byte = uint8_t(i + 1);
    b->WriteData(&byte, 1, 1);
  }
  const double whole =
      Num(Call("vertex_create_buffer_from_buffer", {RValue(buffer), RValue(double(f))}));
  const VertexBufferRecord* w = VertexBuffer_Get(int32_t(whole));
  // 30 bytes hold two whole 12-byte vertices, and the remaining 6 do not count as a vertex. They
  // are copied all the same, as byte 29 shows.
  EXPECT_EQ(w->vertexCount, 2);
  EXPECT_EQ(w->capacity, 256u);
  EXPECT_EQ(w->data[29], 30);

  const double part = Num(Call("vertex_create_buffer_from_buffer_ext",
                               {RValue(buffer), RValue(double(f)), RValue(24), RValue(1)}));
  const VertexBufferRecord* p = VertexBuffer_Get(int32_t(part));
  // With a vertex count given, the block is exactly 1 * 12 bytes instead of the 256 above. From
  // offset 24 only 6 used bytes are left, with values 25 to 30, and the other 6 read as zero.
  EXPECT_EQ(p->capacity, 12u);
  EXPECT_EQ(p->data[0], 25);
  EXPECT_EQ(p->data[5], 30);
  EXPECT_EQ(p->data[6], 0);  // past the used bytes

  struct Bad {
    std::vector<RValue> args;
    const char* error;
  };
  // The empty format does exist, but with a stride of 0 it is reported like an unknown one.
  const std::vector<Bad> bad = {
      {{RValue(buffer + 40), RValue(double(f))},
       "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
      {{RValue(buffer), RValue(double(empty))},
       "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
      {{RValue(buffer), RValue(5.0)},
       "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
  };
  for (const Bad& c : bad) EXPECT_EQ(Error("vertex_create_buffer_from_buffer", c.args), c.error);
  // 30 bytes are used, so 31 is the first offset beyond their end. Only the start of the message
  // is compared.
  for (double offset : {-1.0, 31.0})
    EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext",
                    {RValue(buffer), RValue(double(f)), RValue(offset), RValue(1)})
                  .find("vertex_create_buffer_from_buffer_ext: "),
              0u)
        << offset;
  // The fixture's TearDown does not free binary buffers, so the test does it.
  Buffer_Free(buffer);
}

}  // namespace
}  // namespace kvtest
