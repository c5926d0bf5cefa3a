// The buffer table and the buffer_* built-ins, called through the built-in registry.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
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

namespace {

// Built-ins are reached by name through the registry, as a script would reach them. EnsureBuiltins
// runs ahead of each lookup, so a test needs no registration step of its own. The list is taken by
// value and moved on, so callers can pass a temporary or a copy of a stored case.
RValue Call(const char* name, std::vector<RValue> args = {}) {
  kvtest::EnsureBuiltins("buffer_create", Buffer_RegisterFunctions);
  return kvtest::CallBuiltin(name, std::move(args));
}

using kvtest::ErrorOf;
using kvtest::Num;

// Stands in for DebugConsole and joins what is printed into one string. vsnprintf cuts a single
// message at 1023 characters plus the terminator, so an expected text longer than that would not
// match.
struct BufferBuiltinsCaptureConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char line[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    text += line;
  }
};

class BufferBuiltins : public ::testing::Test {
 protected:
  // Called for its side effect: it registers the built-ins before the test body, which some tests
  // need because they use the registry or the table directly. buffer_sizeof creates no buffer, so
  // the slot numbers the tests expect are not disturbed.
  void SetUp() override { Call("buffer_sizeof", {RValue(1)}); }
  // Tests expect their first buffer in slot 0, so the live buffers of one test must be gone before
  // the next one starts.
  void TearDown() override {
    AsyncGroup_Reset();
    Buffer_FreeAll();
  }
  // Goes through the built-in rather than the table, so argument checks apply and a refusal
  // surfaces as an error that ErrorOf can catch. The defaults give a fixed buffer with alignment
  // 1.
  int Create(int size, int kind = buffer_fixed, int alignment = 1) {
    return int(Num(Call("buffer_create", {RValue(size), RValue(kind), RValue(alignment)})));
  }
};

TEST_F(BufferBuiltins, RegisteredInOrderWithTheirArgumentCounts) {
  const char* names[] = {"buffer_create",
                         "buffer_delete",
                         "buffer_write",
                         "buffer_read",
                         "buffer_poke",
                         "buffer_peek",
                         "buffer_seek",
                         "buffer_save",
                         "buffer_save_ext",
                         "buffer_load",
                         "buffer_load_ext",
                         "buffer_load_partial",
                         "buffer_save_async",
                         "buffer_load_async",
                         "buffer_async_group_begin",
                         "buffer_async_group_end",
                         "buffer_async_group_option",
                         "buffer_copy",
                         "buffer_exists",
                         "buffer_get_type",
                         "buffer_get_alignment",
                         "buffer_fill",
                         "buffer_get_size",
                         "buffer_tell",
                         "buffer_resize",
                         "buffer_md5",
                         "buffer_sha1",
                         "buffer_crc32",
                         "buffer_base64_encode",
                         "buffer_base64_decode",
                         "buffer_base64_decode_ext",
                         "buffer_sizeof",
                         "buffer_get_address",
                         "buffer_get_surface",
                         "buffer_set_surface",
                         "buffer_create_from_vertex_buffer",
                         "buffer_create_from_vertex_buffer_ext",
                         "buffer_copy_from_vertex_buffer",
                         "buffer_compress",
                         "buffer_decompress"};
  // Runs parallel to names: counts[2] is 3 for buffer_write and counts[15] is 0 for
  // buffer_async_group_end. A built-in added to the list needs an entry in both arrays at the same
  // place and a higher loop bound below.
  int counts[] = {3, 1, 3, 2, 4, 3, 3, 2, 4, 1, 3, 5, 4, 4, 1, 0, 2, 5, 1, 1,
                  1, 5, 1, 1, 2, 3, 3, 3, 3, 1, 3, 1, 1, 3, 3, 3, 5, 5, 3, 1};
  int first = -1;
  ASSERT_TRUE(Code_Function_Find(names[0], &first));
  // Only the first name is looked up; the others are expected at consecutive indices after it. A
  // built-in registered out of place therefore shows as a name mismatch from that point on.
  for (int i = 0; i < 40; ++i) {
    BuiltinFunctionRecord* r = Code_Function_GetRecord(first + i);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, names[i]);
    EXPECT_EQ(r->argumentCount, counts[i]) << names[i];
  }
}

TEST_F(BufferBuiltins, TableReservesTheLowestSlotAndDoubles) {
  // The table may already have slots from an earlier test in the same process, so the initial size
  // of 32 can be checked only when it starts out empty.
  bool fresh = Buffer_SlotCount() == 0;
  EXPECT_EQ(Create(4), 0);
  if (fresh) {
    EXPECT_EQ(Buffer_SlotCount(), 32);
  }
  int slots = Buffer_SlotCount();
  // Slot 0 is taken, so this fills the table exactly. With 32 slots it makes 1 to 31, the next
  // creation gets slot 32, and the table grows to 64.
  for (int i = 1; i < slots; ++i) ASSERT_EQ(Create(1), i);
  EXPECT_EQ(Create(1), slots);
  EXPECT_EQ(Buffer_SlotCount(), 2 * slots);
  Call("buffer_delete", {RValue(3)});
  EXPECT_EQ(Create(1), 3);
  // Slots 0 to slots are live, which is slots + 1 buffers; deleting slot 3 and filling it again
  // leaves the count unchanged.
  EXPECT_EQ(Buffer_CountUsed(), slots + 1);
}

TEST_F(BufferBuiltins, TheLowestFreeSlotIsFoundAmongThousandsLive) {
  // Past several doublings, slots freed out of order come back lowest first, then the
  // table goes on at its end; a slot whose creation failed is free again.
  const int base = Create(1);
  for (int i = 1; i < 5000; ++i) ASSERT_EQ(Create(1), base + i);
  // The order is deliberately unsorted, while the loop below expects the same offsets in rising
  // order. 63 and 64, like 4095 and 4096, lie on either side of a multiple of 64, so neighbours
  // across such a boundary are covered too.
  const int freed[] = {4999, 17, 4096, 63, 64, 0, 4095};
  for (int k : freed) Call("buffer_delete", {RValue(double(base + k))});
  for (int k : {0, 17, 63, 64, 4095, 4096, 4999}) EXPECT_EQ(Create(1), base + k) << k;
  EXPECT_EQ(Create(1), base + 5000);
  Call("buffer_delete", {RValue(double(base + 2500))});
  // Slot base + 2500 is the lowest free one when this creation is refused. Had the failure kept
  // it, the next creation would return base + 5001 instead.
  EXPECT_NE(ErrorOf([&] { Create(8, 99, 1); }), "");
  EXPECT_EQ(Create(1), base + 2500);
  EXPECT_EQ(Create(1), base + 5001);
}

TEST_F(BufferBuiltins, CreateChecksItsArguments) {
  EXPECT_EQ(ErrorOf([&] { Create(8, buffer_fixed, 0); }),
            "buffer_create: Illegal alignment size 0");
  EXPECT_EQ(ErrorOf([&] { Create(8, buffer_fixed, 1025); }),
            "buffer_create: Illegal alignment size 1025");
  EXPECT_EQ(ErrorOf([&] { Create(-1); }), "buffer_create: Illegal size -1");
  EXPECT_EQ(ErrorOf([&] { Create(8, 7); }),
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
            "buffer_fast, buffer_vbuffer");
  int b = Create(0);  // the refused kind gave its slot back
  EXPECT_EQ(b, 0);
  EXPECT_EQ(Num(Call("buffer_get_size", {RValue(b)})), 0);
  int w = Create(10, buffer_wrap, 3);
  EXPECT_EQ(Num(Call("buffer_get_type", {RValue(w)})), buffer_wrap);
  // The requested alignment of 3 is rounded up to the next power of two, so the buffer reports 4.
  EXPECT_EQ(Num(Call("buffer_get_alignment", {RValue(w)})), 4);
  EXPECT_EQ(Num(Call("buffer_sizeof", {RValue(buffer_f64)})), 8);
  // A string has no fixed width, so its size is reported as 0 rather than as an error.
  EXPECT_EQ(Num(Call("buffer_sizeof", {RValue(buffer_string)})), 0);
  // The result is a pointer to the buffer's own block, not a copy, which is why it must equal the
  // data field exactly.
  RValue address = Call("buffer_get_address", {RValue(w)});
  EXPECT_EQ(address.Kind(), uint32_t(KIND_PTR));
  EXPECT_EQ(address.ptr, Buffer_Get(w)->data);
}

// A buffer beyond 512 MiB is refused with the built-in's name and the limit, before any
// memory is set aside.
TEST_F(BufferBuiltins, SizesBeyondTheBlockLimitAreRefused) {
  const int b = Create(8);
  // 1 << 29 is 536870912, the limit itself, so this is the smallest size that must be refused.
  const double over = double((1 << 29) + 1);
  const struct {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  } cases[] = {
      {"buffer_create",
       {RValue(over), RValue(buffer_grow), RValue(1)},
       "buffer_create :: 536870913 bytes is above the limit of 536870912 bytes"},
      {"buffer_create",
       {RValue(2147483647.0), RValue(buffer_fixed), RValue(1)},
       "buffer_create :: 2147483647 bytes is above the limit of 536870912 bytes"},
      {"buffer_resize",
       {RValue(b), RValue(over)},
       "buffer_resize :: 536870913 bytes is above the limit of 536870912 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { Call(c.name, c.args); }), c.error) << c.name;
  EXPECT_EQ(Num(Call("buffer_get_size", {RValue(b)})), 8) << "the refused resize kept the buffer";
}

TEST_F(BufferBuiltins, QueriesNeverRaise) {
  RValue undef;
  RValue e = Call("buffer_exists", {undef});
  EXPECT_EQ(e.Kind(), uint32_t(KIND_BOOL));
  EXPECT_FALSE(RValue_ToBool(&e));
  int b = Create(4);
  // The text "0" converts to index 0, the slot that Create(4) has just taken in the emptied table.
  // The result is stored in e first because RValue_ToBool takes a pointer.
  EXPECT_TRUE(RValue_ToBool(&(e = Call("buffer_exists", {RValue("0")}))));
  // Text that is no number gives the same -1 as an index with no buffer, not a conversion error.
  EXPECT_EQ(Num(Call("buffer_get_type", {RValue("nonsense")})), -1);
  Call("buffer_delete", {RValue(b)});
  EXPECT_FALSE(RValue_ToBool(&(e = Call("buffer_exists", {RValue(b)}))));
  Call("buffer_delete", {RValue(b)});  // nothing there: no error
  EXPECT_EQ(Num(Call("buffer_get_alignment", {RValue(99)})), -1);
  // The contrast to the queries above: asking for the cursor of a buffer that does not exist does
  // raise.
  EXPECT_EQ(ErrorOf([&] { Call("buffer_tell", {RValue(99)}); }), "Illegal Buffer Index 99");
}

TEST_F(BufferBuiltins, WriteReadAndTheirFailures) {
  int b = Create(4);
  EXPECT_EQ(Num(Call("buffer_write", {RValue(b), RValue(buffer_u32), RValue(7)})), 0);
  // The 32-bit value filled all 4 bytes, so one more byte has no room. The write reports this as
  // -2 instead of raising, and the cursor stays at 4.
  EXPECT_EQ(Num(Call("buffer_write", {RValue(b), RValue(buffer_u8), RValue(7)})), -2);
  EXPECT_EQ(Num(Call("buffer_tell", {RValue(b)})), 4);
  Call("buffer_seek", {RValue(b), RValue(buffer_seek_start), RValue(0)});
  EXPECT_EQ(Num(Call("buffer_read", {RValue(b), RValue(buffer_u32)})), 7);
  // Unlike a write that does not fit, a read past the end of a fixed buffer raises, although its
  // message speaks of returning 0.
  EXPECT_EQ(ErrorOf([&] {
              Call("buffer_read", {RValue(b), RValue(buffer_u8)});
            }),
            "Attempting to read from outside the buffer, returning 0");
  int f = Create(1, buffer_fast);
  Call("buffer_read", {RValue(f), RValue(buffer_u8)});
  // The first read used up the single byte. A fast buffer answers a further read with 0 and no
  // error, where the fixed buffer above raised.
  RValue r = Call("buffer_read", {RValue(f), RValue(buffer_u8)});
  EXPECT_EQ(Num(r), 0);

  // An empty grow buffer takes the value it is given.
  int g = Create(0, buffer_grow);
  EXPECT_EQ(Num(Call("buffer_write", {RValue(g), RValue(buffer_string), RValue("grown")})), 0);
  // "grown" is five letters plus the terminating zero, so at least 6 bytes are needed; the size
  // may be larger because growth need not stop at the exact fit.
  EXPECT_GE(Num(Call("buffer_get_size", {RValue(g)})), 6);
  Call("buffer_seek", {RValue(g), RValue(buffer_seek_start), RValue(0)});
  RValue text = Call("buffer_read", {RValue(g), RValue(buffer_string)});
  EXPECT_STREQ(RValue_GetStringOrEmpty(&text), "grown");
}

TEST_F(BufferBuiltins, ScriptRangesOutsideTheBufferRaise) {
  int b = Create(8);
  int c = Create(8);
  int w = Create(8, buffer_wrap);
  const char* outside = "lie outside the buffer";
  // Compares just the part of the message that the different built-ins share. A call that raises
  // nothing, or raises something else, makes this false.
  auto raises = [&](std::function<void()> f) {
    return ErrorOf(f).find(outside) != std::string::npos;
  };
  // A 16-bit value at offset 7 would end at byte 9 of 8, so the width of the type counts and not
  // just the offset.
  EXPECT_TRUE(raises([&] { Call("buffer_peek", {RValue(b), RValue(7), RValue(buffer_u16)}); }));
  EXPECT_TRUE(raises([&] { Call("buffer_peek", {RValue(b), RValue(-1), RValue(buffer_u8)}); }));
  EXPECT_TRUE(raises([&] {
    Call("buffer_poke", {RValue(b), RValue(6), RValue(buffer_string), RValue("abc")});
  }));
  // The source range is what fails here: 4 + 8 ends at 12 in an 8-byte buffer.
  EXPECT_TRUE(raises([&] {
    Call("buffer_copy", {RValue(b), RValue(4), RValue(8), RValue(c), RValue(0)});
  }));
  EXPECT_TRUE(raises([&] {
    Call("buffer_copy", {RValue(b), RValue(-2), RValue(4), RValue(c), RValue(0)});
  }));
  // The source range 0 to 4 is fine, but destination offset 9 lies past the end. This differs from
  // a copy that starts inside and runs over, which is clipped further down.
  EXPECT_TRUE(raises([&] {
    Call("buffer_copy", {RValue(b), RValue(0), RValue(4), RValue(c), RValue(9)});
  }));
  EXPECT_TRUE(raises([&] {
    Call("buffer_fill", {RValue(b), RValue(-1), RValue(buffer_u8), RValue(1), RValue(4)});
  }));
  EXPECT_TRUE(raises([&] {
    Call("buffer_save_async", {RValue(b), RValue("x.sav"), RValue(4), RValue(5)});
  }));
  EXPECT_EQ(ErrorOf([&] {
              Call("buffer_resize", {RValue(b), RValue(-4)});
            }),
            "buffer_resize: Illegal size -4");

  // Ranges inside, and wrap buffers whose offsets go round, work as before.
  Call("buffer_poke", {RValue(b), RValue(6), RValue(buffer_u16), RValue(0x0102)});
  EXPECT_EQ(Num(Call("buffer_peek", {RValue(b), RValue(6), RValue(buffer_u16)})), 0x0102);
  // Offset 15 in an 8-byte wrap buffer goes round to 15 - 8 = 7, where the peek below finds the
  // value.
  Call("buffer_poke", {RValue(w), RValue(15), RValue(buffer_u8), RValue(9)});
  EXPECT_EQ(Num(Call("buffer_peek", {RValue(w), RValue(7), RValue(buffer_u8)})), 9);
  Call("buffer_copy", {RValue(b), RValue(6), RValue(2), RValue(c), RValue(7)});  // clipped
  // The poke of 0x0102 stored 2 at byte 6 and 1 at byte 7, low byte first. Only the first of the
  // two copied bytes fits at offset 7, so it must be the 2.
  EXPECT_EQ(Buffer_Get(c)->data[7], 2);
  // The fill starts inside the buffer and asks for 100 bytes; it is cut to bytes 4 to 7 instead of
  // raising.
  Call("buffer_fill", {RValue(c), RValue(4), RValue(buffer_u8), RValue(5), RValue(100)});
  EXPECT_EQ(Buffer_Get(c)->data[7], 5);
  EXPECT_EQ(ErrorOf([&] {
              Call("buffer_copy", {RValue(b), RValue(0), RValue(1), RValue(b), RValue(0)});
            }),
            "Source and Destination buffers can't be the same");
  EXPECT_EQ(ErrorOf([&] {
              Call("buffer_copy", {RValue(40), RValue(0), RValue(1), RValue(b), RValue(0)});
            }),
            "Illegal Source Buffer Index 40");
  EXPECT_EQ(ErrorOf([&] {
              Call("buffer_copy", {RValue(b), RValue(0), RValue(1), RValue(41), RValue(0)});
            }),
            "Illegal Destination Buffer Index 41");
}

TEST_F(BufferBuiltins, LoadSaveBase64AndCompression) {
  kvtest::TempDir dir;
  BufferBuiltinsCaptureConsole console;
  tagIConsole* saved = DebugConsole;
  // The capture console is a local object, so the global pointer is put back right after the one
  // call whose output matters and before the object goes out of scope.
  DebugConsole = &console;
  int before = Create(1);
  std::string missing = dir.File("missing.bin");
  EXPECT_EQ(Num(Call("buffer_load", {RValue(missing.c_str())})), -1);
  DebugConsole = saved;
  EXPECT_EQ(console.text, "ERROR!!! :: Failed to open file: " + missing + " for buffer_load()\n");
  EXPECT_EQ(Create(1), before + 1);  // the failed load used no slot

  int b = Create(16, buffer_grow);
  Call("buffer_write", {RValue(b), RValue(buffer_text), RValue("payload")});
  std::string path = dir.File("p.bin");
  Call("buffer_save", {RValue(b), RValue(path.c_str())});
  // The buffer holds 16 bytes, but the file gets just the 7 that were written. The loaded buffer
  // is therefore 7 bytes long.
  EXPECT_EQ(kvtest::ReadFile(path), "payload");
  int loaded = int(Num(Call("buffer_load", {RValue(path.c_str())})));
  EXPECT_EQ(Num(Call("buffer_get_type", {RValue(loaded)})), buffer_grow);
  EXPECT_EQ(Num(Call("buffer_get_size", {RValue(loaded)})), 7);

  // A length of -1 covers the written bytes, not the full 16. Seven bytes make two groups of three
  // with one left over, hence the two padding signs at the end.
  RValue text = Call("buffer_base64_encode", {RValue(b), RValue(0), RValue(-1)});
  EXPECT_STREQ(RValue_GetStringOrEmpty(&text), "cGF5bG9hZA==");
  int decoded = int(Num(Call("buffer_base64_decode", {text})));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(decoded)->data), 7), "payload");
  EXPECT_EQ(Num(Call("buffer_base64_decode", {RValue("")})), -1);

  RValue md5 = Call("buffer_md5", {RValue(loaded), RValue(0), RValue(-1)});
  EXPECT_STREQ(RValue_GetStringOrEmpty(&md5), "321c3cf486ed509164edec1e1981fec8");

  int packed = int(Num(Call("buffer_compress", {RValue(b), RValue(0), RValue(-1)})));
  ASSERT_GE(packed, 0);
  EXPECT_EQ(Num(Call("buffer_get_type", {RValue(packed)})), buffer_grow);
  int unpacked = int(Num(Call("buffer_decompress", {RValue(packed)})));
  ASSERT_GE(unpacked, 0);
  EXPECT_EQ(Num(Call("buffer_get_size", {RValue(unpacked)})), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(unpacked)->data), 7), "payload");
  EXPECT_EQ(ErrorOf([&] { Call("buffer_decompress", {RValue(77)}); }),
            "Error in buffer_compress(): Illegal Buffer Index");
  int fast = Create(4, buffer_fast);
  // Nothing is written to this buffer in the test, so its used size is set by hand to give the
  // length of -1 four bytes to cover.
  Buffer_Get(fast)->usedSize = 4;
  int fastPacked = int(Num(Call("buffer_compress", {RValue(fast), RValue(0), RValue(-1)})));
  EXPECT_EQ(Num(Call("buffer_get_type", {RValue(fastPacked)})), buffer_fast);
  // The compressed copy of a fast buffer is left with its cursor at its end, so position and size
  // must agree.
  EXPECT_EQ(Num(Call("buffer_tell", {RValue(fastPacked)})),
            Num(Call("buffer_get_size", {RValue(fastPacked)})));
}

// A renderer stand-in with one surface and one vertex buffer.
uint8_t g_Vertices[5 * 8];
// Read by FakeVertexBuffer at each call, so a test can freeze the vertex buffer between two calls
// without replacing the hooks.
bool g_Frozen = false;
// Two by two pixels of four bytes, 16 bytes in all. FakeSurfaceSize and the literal 16 in
// FakeSurfaceWrite must change along with it.
uint8_t g_SurfacePixels[2 * 2 * 4];
bool FakeSurfaceExists(int32_t s) {
  return s == 1;
}
bool FakeSurfaceSize(int32_t, int32_t* w, int32_t* h) {
  *w = *h = 2;
  return true;
}
// Copies the full 16 bytes to out, so the caller must have checked that this much room is left.
bool FakeSurfaceRead(int32_t, uint8_t* out) {
  memcpy(out, g_SurfacePixels, sizeof g_SurfacePixels);
  return true;
}
void FakeSurfaceWrite(int32_t, const uint8_t* in) {
  memcpy(g_SurfacePixels, in, 16);
}
// Vertex buffer 2 is the one that exists, with 5 vertices of 8 bytes each. For another index it
// returns false and leaves info untouched.
bool FakeVertexBuffer(int32_t vb, BufferVertexBufferInfo* info) {
  if (vb != 2) return false;
  *info = {g_Vertices, 5, 8, g_Frozen};
  return true;
}

TEST_F(BufferBuiltins, SurfacesAndVertexBuffersGoThroughTheRenderer) {
  int b = Create(64);
  // These three calls run before the fakes are installed. They use the same surface 1 and vertex
  // buffer 2 that the fakes accept later, so the errors come from the hooks in place at the start.
  EXPECT_EQ(ErrorOf([&] {
              Call("buffer_get_surface", {RValue(b), RValue(1), RValue(0)});
            }),
            "surface does not exist 1");
  EXPECT_EQ(ErrorOf([&] {
              Call("buffer_create_from_vertex_buffer", {RValue(2), RValue(0), RValue(1)});
            }),
            "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
  EXPECT_EQ(ErrorOf([&] {
              Call("buffer_copy_from_vertex_buffer",
                   {RValue(2), RValue(0), RValue(1), RValue(b), RValue(0)});
            }),
            "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index");

  // The hooks are global, so they are saved here and restored on the last line; otherwise later
  // tests would go on seeing the fakes.
  BufferRenderHooks saved = Buffer_RenderHooks;
  Buffer_RenderHooks = {FakeSurfaceExists, FakeSurfaceSize, FakeSurfaceRead, FakeSurfaceWrite,
                        FakeVertexBuffer};
  for (int i = 0; i < 16; ++i) g_SurfacePixels[i] = uint8_t(i);
  for (int i = 0; i < 40; ++i) g_Vertices[i] = uint8_t(100 + i);
  // The 16 pixel bytes land at 8 to 23, so the last one, with value 15, is at byte 23 and the
  // cursor moves to 24.
  Call("buffer_get_surface", {RValue(b), RValue(1), RValue(8)});
  EXPECT_EQ(Buffer_Get(b)->data[8 + 15], 15);
  EXPECT_EQ(Buffer_Get(b)->cursor, 24);
  Buffer_Get(b)->data[40] = 0xAA;
  // Reads 16 bytes from offset 40, ending at 56 inside the 64-byte buffer, so the 0xAA placed at
  // byte 40 becomes the surface's first byte.
  Call("buffer_set_surface", {RValue(b), RValue(1), RValue(40)});
  EXPECT_EQ(g_SurfacePixels[0], 0xAA);

  int all = int(Num(Call("buffer_create_from_vertex_buffer", {RValue(2), RValue(1), RValue(1)})));
  EXPECT_EQ(Num(Call("buffer_get_size", {RValue(all)})), 40);
  // Starts at vertex 3 and asks for 10, but just vertices 3 and 4 remain, giving 2 x 8 = 16 bytes.
  // The first comes from byte 3 x 8 = 24 of the vertices, which holds 124.
  int part = int(Num(Call("buffer_create_from_vertex_buffer_ext",
                          {RValue(2), RValue(0), RValue(1), RValue(3), RValue(10)})));
  EXPECT_EQ(Num(Call("buffer_get_size", {RValue(part)})), 16);  // clipped to 2 vertices
  EXPECT_EQ(Buffer_Get(part)->data[0], 100 + 24);
  // Vertices are numbered 0 to 4, so a start at 5 is one past the last. A start out of range
  // raises, while a count that is too large is clipped.
  EXPECT_EQ(ErrorOf([&] {
              Call("buffer_create_from_vertex_buffer_ext",
                   {RValue(2), RValue(0), RValue(1), RValue(5), RValue(1)});
            }),
            "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
  int grow = Create(0, buffer_grow);
  // Two vertices from vertex 1 are 16 bytes; placed at offset 4 they end at 20, and the empty grow
  // buffer grows to exactly that. Byte 4 is the first byte of vertex 1, 100 + 8.
  Call("buffer_copy_from_vertex_buffer",
       {RValue(2), RValue(1), RValue(2), RValue(grow), RValue(4)});
  EXPECT_EQ(Num(Call("buffer_get_size", {RValue(grow)})), 20);
  EXPECT_EQ(Buffer_Get(grow)->data[4], 108);
  g_Frozen = true;
  EXPECT_EQ(ErrorOf([&] {
              Call("buffer_create_from_vertex_buffer", {RValue(2), RValue(0), RValue(1)});
            }),
            "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
  g_Frozen = false;
  Buffer_RenderHooks = saved;
}

TEST_F(BufferBuiltins, SecureMapsTravelThroughBuffers) {
  int b = Create(0, buffer_grow);
  RValue map = dstest::Call("ds_map_create");
  dstest::Call("ds_map_add", {map, RValue("potion"), RValue("antidote")});
  dstest::Call("ds_map_secure_save_buffer", {map, RValue(b)});
  // Saving moves the cursor past the encoded map, so the buffer must be sought back to its start
  // before the load can find it.
  EXPECT_GT(Num(Call("buffer_tell", {RValue(b)})), 0);
  Call("buffer_seek", {RValue(b), RValue(buffer_seek_start), RValue(0)});
  RValue back = dstest::Call("ds_map_secure_load_buffer", {RValue(b)});
  // A negative result means the load failed; stopping here keeps the lookup below from running on
  // an invalid map.
  ASSERT_GE(Num(back), 0);
  RValue value = dstest::Call("ds_map_find_value", {back, RValue("potion")});
  EXPECT_STREQ(RValue_GetStringOrEmpty(&value), "antidote");
  // A buffer that does not exist raises; the encoded map is freed on the way out (the
  // sanitizer run's leak check sees it).
  Call("buffer_delete", {RValue(b)});
  EXPECT_NE(ErrorOf([&] { dstest::Call("ds_map_secure_save_buffer", {map, RValue(b)}); }), "");
  // The fixture's TearDown frees buffers but not maps, so both maps made here are released by the
  // test itself.
  Ds_FreeAll();
}

TEST_F(BufferBuiltins, SlotsReservedFromManyThreadsAreDistinct) {
  // The four lists exist before a thread starts and the outer vector does not grow afterwards. The
  // references the threads hold stay valid, and each thread appends to its own list, so no lock is
  // needed.
  std::vector<std::vector<int>> made(4);
  std::vector<std::thread> threads;
  for (auto& list : made) {
    threads.emplace_back([&list] {
      for (int i = 0; i < 300; ++i) list.push_back(Buffer_Create(16, buffer_grow, 1));
    });
  }
  // Meanwhile the main thread creates and deletes its own.
  for (int i = 0; i < 300; ++i) Buffer_Free(Buffer_Create(8, buffer_fixed, 1));
  // The lists are read only after the joins; before that the threads may still be appending to
  // them.
  for (auto& t : threads) t.join();
  std::set<int> all;
  for (auto& list : made) all.insert(list.begin(), list.end());
  // The set drops duplicates, so 4 x 300 = 1200 entries remain only if no index was handed out
  // twice.
  EXPECT_EQ(all.size(), 1200u);
  // The main thread freed each buffer it made, so just the threads' 1200 may remain. A higher
  // count would mean that a freed slot was still marked as used.
  EXPECT_EQ(Buffer_CountUsed(), 1200);
  for (int index : all) ASSERT_NE(Buffer_Get(index), nullptr);
}

}  // namespace
