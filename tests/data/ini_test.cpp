// INI text parsed, written into the save area and read back.
#include <string>

#include "core/memory_manager.h"
#include "data/ini_file.h"
#include "file_test_util.h"

using namespace filetest;

namespace {

// Drives the ini_* built-ins by name on text and files, then checks IniFile directly through its
// OptionsReader base. The built-ins share one open INI between calls, so a test opens first, reads
// or changes keys next, and closes last to get the resulting text and have changes written. The
// tests compare both the values read back and the exact bytes in the save area, since quoting,
// line ends and order are part of what is checked.
class IniTest : public FileTest {
 protected:
  std::string Read(const char* section, const char* key) {
    return Str(Call("ini_read_string", {RValue(section), RValue(key), RValue("<none>")}));
  }
};

TEST_F(IniTest, ParsingRules) {
  // One text holds all the awkward forms at once: a key before the first heading, comments, both
  // quote styles, a line without '=', a repeated key and a repeated heading. Section names are
  // case-sensitive, so [main] does not extend [Main].
  Call("ini_open_from_string", {RValue("orphan=1\n"
                                       "[Main]\n"
                                       "name = left ; comment\n"
                                       "quoted = \"left ; comment\" trailing\n"
                                       "single = 'it''s'\n"
                                       "empty=\n"
                                       "spaced =   two words  \t\n"
                                       "# a comment line\n"
                                       "multi\n"
                                       "line = joined\n"
                                       "dup = first\n"
                                       "dup = second\n"
                                       "[main]\n"
                                       "name = lower\n"
                                       "[Main]\n"
                                       "late = yes\n")});
  struct {
    const char* section;
    const char* key;
    std::string value;
  } cases[] = {
      {"Main", "name", "<none>"},  // the later [Main] is found first and lacks it
      {"main", "name", "lower"},
      {"Main", "late", "yes"},
      {"Main", "orphan", "<none>"},
  };
  for (auto& c : cases) EXPECT_EQ(Read(c.section, c.key), c.value) << c.section << "." << c.key;
  // The earlier section of the same name is only reachable through the text order.
  Call("ini_section_delete", {RValue("Main")});
  // An unquoted value stops at ';' and loses its outer blanks. A quoted one keeps ';' and drops
  // what follows the closing quote, so 'it''s' ends at its second quote and gives "it". A line
  // without '=' runs into the next one, which makes the key "multi\nline". Of two equal keys the
  // last value wins.
  struct {
    const char* key;
    std::string value;
  } first[] = {
      {"name", "left"},        {"quoted", "left ; comment"}, {"single", "it"},  {"empty", "<none>"},
      {"spaced", "two words"}, {"multi\nline", "joined"},    {"dup", "second"},
  };
  for (auto& c : first) EXPECT_EQ(Read("Main", c.key), c.value) << c.key;
  EXPECT_EQ(Num(Call("ini_key_exists", {RValue("Main"), RValue("empty")})), 0);
  EXPECT_EQ(Num(Call("ini_section_exists", {RValue("main")})), 1);
  // The default covers an absent key, not bad text: "left" is present but is no number, so it
  // reads as 0 and not as 4.
  EXPECT_EQ(Num(Call("ini_read_real", {RValue("Main"), RValue("name"), RValue(4)})), 0);
  EXPECT_EQ(Num(Call("ini_read_real", {RValue("Main"), RValue("nokey"), RValue(4)})), 4);
}

TEST_F(IniTest, WrittenFileListsSectionsAndKeysInTheOrderTheyCame) {
  Call("ini_open", {RValue("cfg/settings.ini")});
  Call("ini_write_string", {RValue("Audio"), RValue("device"), RValue("default")});
  // A real is stored as text with six decimals, so 1.5 becomes "1.500000" and is read back as that
  // same string.
  Call("ini_write_real", {RValue("Audio"), RValue("volume"), RValue(1.5)});
  Call("ini_write_string", {RValue("Video"), RValue("mode"), RValue(2)});
  // A value that holds double quotes is wrapped in single quotes in the file. The outer blanks and
  // the ';' of the later value survive because it is quoted too.
  Call("ini_write_string", {RValue("Text"), RValue("dq"), RValue("say \"hi\" now")});
  Call("ini_write_string", {RValue("Text"), RValue("both"), RValue("it's \"x\"")});
  Call("ini_write_string", {RValue("Text"), RValue("spaces"), RValue("  pad ; not a comment ")});
  std::string text = Str(Call("ini_close"));
  std::string file = kvtest::ReadFile(save_ + "/cfg/settings.ini");
  EXPECT_EQ(file, text);
  // The prefix is 9 + 18 + 19 + 9 = 55 bytes with "\r\n" counted on each line.
  EXPECT_EQ(file.substr(0, 55),
            "[Audio]\r\ndevice=\"default\"\r\nvolume=\"1.500000\"\r\n[Video]\r\n")
      << file;
  EXPECT_NE(file.find("[Text]\r\ndq='say \"hi\" now'\r\n"), std::string::npos) << file;
  EXPECT_EQ(file.substr(file.size() - 33), "spaces=\"  pad ; not a comment \"\r\n") << file;

  Call("ini_open", {RValue("cfg/settings.ini")});
  EXPECT_EQ(Read("Audio", "volume"), "1.500000");
  EXPECT_EQ(Read("Video", "mode"), "2");
  EXPECT_EQ(Read("Text", "dq"), "say \"hi\" now");
  EXPECT_EQ(Read("Text", "both"), "it's \"x\"");
  EXPECT_EQ(Read("Text", "spaces"), "  pad ; not a comment ");
  // Unchanged: closing writes nothing, so the order on disk stays as it was.
  Call("ini_close");
  EXPECT_EQ(kvtest::ReadFile(save_ + "/cfg/settings.ini"), file);
}

TEST_F(IniTest, OpenCloseFlushAndErrors) {
  // No INI is open yet, and reading, writing and deleting each raise their own message. Closing in
  // that state is no error and gives an empty string.
  EXPECT_EQ(ErrorOf([&] {
              Call("ini_read_string", {RValue("a"), RValue("b"), RValue("")});
            }),
            "Trying to read from undefined INI file");
  EXPECT_EQ(ErrorOf([&] {
              Call("ini_write_real", {RValue("a"), RValue("b"), RValue(1)});
            }),
            "Trying to write to undefined INI file");
  EXPECT_EQ(ErrorOf([&] {
              Call("ini_key_delete", {RValue("a"), RValue("b")});
            }),
            "Trying to change undefined INI file");
  EXPECT_EQ(Str(Call("ini_close")), "");

  Bundle("shipped.ini", "[S]\nk=bundle\n");
  Call("ini_open", {RValue("shipped.ini")});
  EXPECT_EQ(Read("S", "k"), "bundle");
  Call("ini_open", {RValue("")});  // keeps the open object
  EXPECT_EQ(Read("S", "k"), "bundle");
  // This section and key act as a command: the open INI is written at once if it has changes. The
  // pair is not stored, as the file checked below holds just [S].
  Call("ini_write_string", {RValue("SYSTEM_COMMAND"), RValue("INI_FILE_FLUSH"), RValue("NOW")});
  EXPECT_FALSE(Exists(save_ + "/shipped.ini"));  // nothing changed yet
  Call("ini_write_string", {RValue("S"), RValue("k"), RValue("save")});
  Call("ini_write_string", {RValue("SYSTEM_COMMAND"), RValue("INI_FILE_FLUSH"), RValue("NOW")});
  // The change lands in the save area while the bundle's file keeps its bytes, so a shipped INI
  // acts as a starting value.
  EXPECT_EQ(kvtest::ReadFile(save_ + "/shipped.ini"), "[S]\r\nk=\"save\"\r\n");
  EXPECT_EQ(kvtest::ReadFile(bundle_ + "/shipped.ini"), "[S]\nk=bundle\n");
  Call("ini_key_delete", {RValue("S"), RValue("k")});
  Call("ini_open_from_string", {RValue("[T]\nx=1\n")});  // flushes the deletion first
  // Removing the last key leaves the section heading in place.
  EXPECT_EQ(kvtest::ReadFile(save_ + "/shipped.ini"), "[S]\r\n");
  EXPECT_EQ(Str(Call("ini_close")), "[T]\r\nx=\"1\"\r\n");
}

TEST_F(IniTest, OptionsReaderAdapter) {
  Bundle("options.ini", "[Windows]\nSleepMargin = 4\nVertexBufferMethod=-2x\nBad = x\n");
  IniFile ini("options.ini", true);
  OptionsReader* reader = &ini;
  // Numbers are read from the front of the text: "-2x" gives -2, and "x" gives 0 because the key
  // exists. The default 7 is returned just for the missing key.
  EXPECT_EQ(reader->ReadInt("Windows", "SleepMargin", 10), 4);
  EXPECT_EQ(reader->ReadInt("Windows", "VertexBufferMethod", 0), -2);
  EXPECT_EQ(reader->ReadInt("Windows", "Bad", 7), 0);
  EXPECT_EQ(reader->ReadInt("Windows", "Missing", 7), 7);
  // A reader from IniFile_OpenOptions is given back through IniFile_CloseOptions. A file that does
  // not exist yields a null pointer, so callers must test it.
  OptionsReader* opened = IniFile_OpenOptions((bundle_ + "/options.ini").c_str());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->ReadInt("Windows", "SleepMargin", 10), 4);
  IniFile_CloseOptions(opened);
  EXPECT_EQ(IniFile_OpenOptions((bundle_ + "/none.ini").c_str()), nullptr);
}

}  // namespace
