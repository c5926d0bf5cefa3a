/*
 * Checks how variable names turn into ids and how the globals are saved and loaded. Built-ins take
 * indexes from 0 in a table of 500, user variables take ids from 100000 up, and one scope falls
 * back to ids above a million. The getters and setters are stubs, so the answers come from the
 * registry alone. Saved sections pass through an in-memory queue of values in place of a byte
 * buffer.
 */
#include "compiled_fixture.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>

#include "core/console.h"
#include "core/support_dialogs.h"
#include "core/value_convert.h"
#include "core/value_serialise.h"
#include "vm/variable_registry.h"

using kvtest::CompiledWorld;
using kvtest::Text;

namespace {

bool GetOne(CInstance*, int, RValue* result) {
  *result = RValue(1);
  return true;
}
// Reports success without storing anything. A non-null setter is enough for the record to count as
// writable.
bool SetNothing(CInstance*, int, RValue*) {
  return true;
}

std::string g_message;
int RegistryVariableRecordMessage(const char*, const char* text) {
  g_message = text;
  return 1;
}

class VariableRegistryTest : public CompiledWorld {};

TEST_F(VariableRegistryTest, BuiltinVariablesByNameAndIndex) {
  Variable_BuiltIn_Add("x", GetOne, SetNothing);
  Variable_BuiltIn_Add("id", GetOne, nullptr);
  EXPECT_EQ(Variable_BuiltIn_Find("id"), 1);
  EXPECT_EQ(Variable_BuiltIn_Find("nope"), -1);
  EXPECT_STREQ(Variable_BuiltIn_GetName(0), "x");
  EXPECT_STREQ(Variable_BuiltIn_GetName(2), "<unknown built-in variable>");
  EXPECT_TRUE(Variable_BuiltIn_GetRecord(0)->writable);
  EXPECT_FALSE(Variable_BuiltIn_GetRecord(1)->writable);
  RValue result;
  EXPECT_TRUE(Variable_BuiltIn_Get(nullptr, 0, 0, &result));
  EXPECT_EQ(result.val, 1);
  // 2 is the first index after the two registered here. A refused read must also reset the result,
  // which still holds 1 from the good read on the first pass.
  for (int bad : {10000, -1, 2}) {
    EXPECT_FALSE(Variable_BuiltIn_Get(nullptr, bad, 0, &result));
    EXPECT_EQ(result.Kind(), KIND_UNSET);
  }
}

struct LineConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    text += buffer;
  }
};

TEST_F(VariableRegistryTest, TheTableHoldsFiveHundredVariables) {
  Support_MessageBoxHook = RegistryVariableRecordMessage;
  LineConsole output;
  tagIConsole* savedOutput = OutputConsole;
  OutputConsole = &output;
  char name[32];
  // v0 to v499 fill the table and v500 is the one too many. One buffer holds each name in turn, so
  // later lookups work only because the registry keeps its own copy.
  for (int i = 0; i < 501; ++i) {
    snprintf(name, sizeof(name), "v%d", i);
    Variable_BuiltIn_Add(name, GetOne, nullptr);
  }
  // Both globals go back before the checks, because output dies with this function and
  // OutputConsole would be left pointing at it.
  Support_MessageBoxHook = nullptr;
  OutputConsole = savedOutput;
  EXPECT_EQ(output.text, "INTERNAL ERROR: Adding too many variables\n");
  EXPECT_EQ(Variable_BuiltIn_GetCount(), 500);
  EXPECT_EQ(Variable_BuiltIn_Find("v500"), -1);
  EXPECT_EQ(Variable_BuiltIn_Find("v499"), 499);
  EXPECT_EQ(g_message, "INTERNAL ERROR: Adding too many variables");
}

TEST_F(VariableRegistryTest, ReservedNames) {
  for (const char* name : {"argument15", "view_yview", "undefined", "kelvane_version"})
    EXPECT_TRUE(Variable_IsBuiltInName(name)) << name;
  // The numbered names end at argument15, and the match is case-sensitive: View_yview fails where
  // view_yview passes.
  for (const char* name : {"argument16", "x", "View_yview", ""})
    EXPECT_FALSE(Variable_IsBuiltInName(name)) << name;
}

TEST_F(VariableRegistryTest, UserNamesByScope) {
  Variable_BuiltIn_Add("x", GetOne, SetNothing);
  Code_Variable_Init(3, 4);
  Code_Variable_AddGlobalName("g_zero");
  Code_Variable_AddGlobalName("g_one");
  // With scope -1 the position is added to 100000, so 2 gives 100002.
  EXPECT_EQ(Code_Variable_AddName("speed_bonus", -1, 2), 100002);
  EXPECT_EQ(Code_Variable_Find("speed_bonus"), 100002);
  EXPECT_STREQ(Code_Variable_GetName(nullptr, 0, 100002), "speed_bonus");
  // Scope -6: global name position, known id, built-in index, else above a million.
  EXPECT_EQ(Code_Variable_AddName("g_one", -6, 3), 1);
  EXPECT_EQ(Code_Variable_AddName("speed_bonus", -6, 3), 100002);
  EXPECT_EQ(Code_Variable_AddName("x", -6, 3), 0);
  EXPECT_EQ(Code_Variable_AddName("odd", -6, 3), 1000003);
  // Scope -7 also adds its position to 100000 but records no name, so the find below misses.
  EXPECT_EQ(Code_Variable_AddName("local_thing", -7, 9), 100009);
  EXPECT_EQ(Code_Variable_Find("local_thing"), -1);
  EXPECT_STREQ(Code_Variable_GetName(nullptr, 0, 100000 + 50), "<unknown variable>");
  EXPECT_STREQ(Code_Variable_GetName(nullptr, 0, 1000003), "odd");
}

TEST_F(VariableRegistryTest, NamesFoundByTextAndResolvedAtLoadShareOneId) {
  Variable_BuiltIn_Add("x", GetOne, SetNothing);
  Code_Variable_Init(0, 2);
  Code_Variable_AddName("own_a", -1, 0);
  Code_Variable_AddName("own_b", -1, 1);
  EXPECT_EQ(Code_Variable_Resolve("own_b"), 100001);
  EXPECT_EQ(Code_Variable_Resolve("x"), 0);
  // Init reserved two ids, 100000 and 100001, so the first unknown name takes 100002.
  VariableId member = Code_Variable_Resolve("member");
  EXPECT_EQ(member, 100002);
  // A struct member named at run time gets the same id, and a new name the next one.
  EXPECT_EQ(Code_Variable_FindOrAdd("member"), member);
  EXPECT_EQ(Code_Variable_FindOrAdd("later"), 100003);
  EXPECT_EQ(Code_Variable_FindOrAdd("later"), 100003);
  EXPECT_STREQ(Code_Variable_GetName(nullptr, 0, 100003), "later");
}

TEST_F(VariableRegistryTest, CodeLocalsAreCopied) {
  std::string code = "kvl_Script_a";
  const char* names[] = {"i", "total"};
  Code_Variable_ClearCodeLocals();
  // The assignment below changes the text behind this pointer, so the entry still reads
  // kvl_Script_a only if the registry copied it.
  Code_Variable_AddCodeLocals(code.c_str(), 2, names);
  Code_Variable_AddCodeLocals("kvl_Script_b", 0, nullptr);
  code = "changed";
  ASSERT_EQ(Code_Variable_GetCodeLocalsCount(), 2);
  const CodeLocalsEntry* entry = Code_Variable_GetCodeLocals(0);
  EXPECT_STREQ(entry->codeName, "kvl_Script_a");
  EXPECT_STREQ(entry->localNames[1], "total");
  EXPECT_EQ(Code_Variable_GetCodeLocals(2), nullptr);
  Code_Variable_ClearCodeLocals();
  EXPECT_EQ(Code_Variable_GetCodeLocalsCount(), 0);
}

// The typed items of a save buffer, kept as values.
class ValueQueue : public IValueStream {
 public:
  std::deque<RValue> items;
  // Narrows a 32-bit item to an int, as a byte buffer would, then keeps it as a number so that a
  // test can read val directly.
  void Write(int type, const RValue& value) override {
    if (type == BUFFER_TYPE_S32) {
      items.push_back(RValue(double(RValue_ToInt32(&value))));
    } else {
      items.push_back(value);
    }
  }
  // Ignores the type and takes the oldest item. The old contents of out are released first, and an
  // empty queue leaves it that way.
  void Read(int, RValue& out) override {
    RValue_Free(&out);
    if (items.empty()) return;
    out = items.front();
    items.pop_front();
  }
  int64_t Tell() const override { return 0; }
  void Seek(int64_t) override {}
  int64_t Remaining() const override { return int64_t(items.size()) * 8; }
};

TEST_F(VariableRegistryTest, GlobalsSectionRoundTripsAndChecksTheCount) {
  Code_Variable_Init(2, 0);
  Variable_InitGlobalReferences();
  Variable_SetGlobalReference(100003, true);
  // The game's globals live in the cells of ids 100000 up; cell 1 is no global.
  RValue text("saved");
  *GlobalObject->GetValueCell(100001) = text;
  *GlobalObject->GetValueCell(1) = RValue(7);
  ValueQueue buffer;
  ASSERT_TRUE(Variable_SerialiseGlobals(&buffer));
  EXPECT_EQ(buffer.items.front().val, 2);
  *GlobalObject->GetValueCell(100001) = RValue(0);
  // Sets the flag array to another size, so the count of 10000 checked below can only come from
  // the saved section.
  Variable_ResizeGlobalReferences(5);
  // Reading pops items, so the second load needs a copy taken before the first.
  ValueQueue copy = buffer;
  ASSERT_TRUE(Variable_DeserialiseGlobals(&buffer));
  EXPECT_EQ(Text(*GlobalObject->GetValueCell(100001)), "saved");
  EXPECT_EQ(GlobalObject->GetValueCell(1)->val, 7);
  EXPECT_EQ(Variable_GetGlobalReferenceCount(), 10000);
  EXPECT_EQ(Variable_IsGlobalReference(100003), 1);
  EXPECT_EQ(Variable_IsGlobalReference(100004), 0);
  // A game with another global count refuses the section before restoring anything.
  Code_Variable_Init(3, 0);
  *GlobalObject->GetValueCell(100001) = RValue(0);
  // The section holds a count of 2 and the game now has 3 globals. Finding "saved" in the zeroed
  // cell would show that values were restored before the counts were compared.
  try {
    Variable_DeserialiseGlobals(&copy);
    FAIL() << "no error";
  } catch (const VXKVLException& e) {
    EXPECT_STREQ(e.what(), "Save game format has changed");
  }
  EXPECT_EQ(GlobalObject->GetValueCell(100001)->val, 0);
}

TEST_F(VariableRegistryTest, NoFlagsInASaveLeaveNoFlagArray) {
  Code_Variable_Init(0, 0);
  // The section is saved while no flag array exists. The flag set further down gives the load
  // something to remove.
  Variable_FreeGlobalReferences();
  ValueQueue buffer;
  Variable_SerialiseGlobals(&buffer);
  Variable_InitGlobalReferences();
  Variable_SetGlobalReference(100000, true);
  ASSERT_TRUE(Variable_DeserialiseGlobals(&buffer));
  EXPECT_EQ(Variable_GetGlobalReferenceCount(), 0);
  EXPECT_EQ(Variable_IsGlobalReference(100000), 0);
}

}  // namespace
