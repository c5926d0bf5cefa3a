// The game's dialogs: asynchronous requests shown one at a time through the pump with
// their event maps, the modal dialogs beside them, the filter text, and the zenity
// backend against a stand-in program that records its arguments.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/value_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "io/dialog.h"
#include "io/interaction_builtins.h"
#include "io/io_module.h"
#include "io/window_state.h"
#include "platform/dialog/scripted_backend.h"
#include "platform/dialog/zenity.h"
#include "run/async_events.h"
#include "run/event_numbers.h"
#include "run/instance_fixture.h"
#include "run/main_loop.h"
#include "support/builtin_call.h"
#include "support/test_support.h"
#include "vm/runner_hooks.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;

// Checks how a script's dialog request becomes an async event, using a backend that logs each
// request and plays back prepared answers. A request joins a queue, the front one is handed to the
// backend, and each Frame runs the pump, which fires the event for an answered request; the
// listener object copies async_load into events. Filter parsing and the zenity arguments and
// answers are tested as plain functions. The last tests run the zenity backend against a shell
// script found through PATH. Backend, hooks, caption and environment are process-wide, so the
// fixtures set them up and undo their own backend and environment changes.
std::string MapText(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  if (!m) return "<no map>";
  RValue k(key);
  DsMapElement* e = m->FindNode(&k);
  // A missing key gives a marker and not an empty string, because the tests must tell the two
  // apart: a cancelled login has an empty username, a cancelled input has none at all.
  if (!e) return "<none>";
  const char* s = RValue_GetString(&e->value);
  return s ? s : "<not text>";
}

// Two impossible values keep the failures apart: -999 for no map, -998 for a map without the key.
// The cases below expect -998 where an event carries no value.
double MapNumber(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  if (!m) return -999;
  RValue k(key);
  DsMapElement* e = m->FindNode(&k);
  return e ? RValue_ToReal(&e->value) : -998;
}

// One dialog event as a handler saw async_load.
struct DialogEvent {
  double id, status, value;
  std::string result, username, password;
};

// A backend that cannot show anything without waiting.
class ModalOnlyBackend : public ScriptedDialogBackend {
 public:
  // Handle 0 means that no dialog was opened, which makes the caller fall back to showing the
  // request modally.
  DialogHandle Start(const DialogRequest&) override { return 0; }
};

class DialogTest : public kvtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    Io_RegisterModule();
    kvtest::EnsureBuiltins("get_string_async", Interaction_RegisterFunctions);
    // Requests left by an earlier test would hold the front of the queue and delay the ones made
    // here.
    Async_FreeAll();
    g_AsyncEventHooks = AsyncEventHooks{};
    g_OptionHeadless = false;
    // Dialogs take their title from the window caption; several tests look for "Game".
    g_WindowState.caption = "Game";
    PlatformDialog_SetBackend(&dialogs_);
    // This becomes object 0, the number used in the action key below and in Make. Without a living
    // instance of it no handler would run.
    MakeObjects({{"listener", -1, {{kEvOther, 63}}}});
    actions[{0, kEvOther, 63}] = [this](CInstance*, CInstance*) {
      // The map is read while the event runs, so the tests never depend on it still existing
      // afterwards.
      const int32_t m = AsyncLoadMap;
      events.push_back({MapNumber(m, "id"), MapNumber(m, "status"), MapNumber(m, "value"),
                        MapText(m, "result"), MapText(m, "username"), MapText(m, "password")});
    };
    Make(0);
  }
  void TearDown() override {
    // Must come before the backend is taken away: dropping a request also closes its open dialog,
    // and that goes through the backend.
    Async_FreeAll();
    PlatformDialog_SetBackend(nullptr);
    EventTest::TearDown();
  }
  // One step of the game as far as dialogs are concerned.
  void Frame() { Async_ProcessRequests(); }
  ScriptedDialogBackend dialogs_;
  std::vector<DialogEvent> events;
};

TEST_F(DialogTest, TwoRequestsInOneStepAreShownOneAfterTheOtherInOrder) {
  const double first = Num(CallBuiltin("get_string_async", {RValue("Name?"), RValue("a#b")}));
  const double second = Num(CallBuiltin("get_string_async", {RValue("Age?"), RValue("")}));
  EXPECT_GT(second, first);
  // Both requests were made, but only the front one reached the backend. The second waits until
  // the first is answered.
  ASSERT_EQ(dialogs_.log.size(), 1u);
  EXPECT_TRUE(dialogs_.log[0].asynchronous);
  EXPECT_EQ(dialogs_.log[0].request.text, "Name?");
  // The # of the script's text has become a line break.
  EXPECT_EQ(dialogs_.log[0].request.defaultText, "a\nb");
  EXPECT_EQ(dialogs_.log[0].request.title, "Game");

  Frame();  // nothing answered yet
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(dialogs_.log.size(), 1u);

  dialogs_.Confirm("Ann");
  // One frame does two things: it fires the event for the first answer and shows the second
  // request.
  Frame();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, first);
  EXPECT_EQ(events[0].result, "Ann");
  ASSERT_EQ(dialogs_.log.size(), 2u);
  EXPECT_EQ(dialogs_.log[1].request.text, "Age?");

  // The first request must not fire again, and the second has no answer yet.
  Frame();
  EXPECT_EQ(events.size(), 1u);
  dialogs_.Confirm("42");
  Frame();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].id, second);
  // The value is the answered text read as a number.
  EXPECT_EQ(events[1].value, 42);
  EXPECT_EQ(Dialog_QueueLength(), 0);
}

TEST_F(DialogTest, EachKindOfAnswerMakesItsMap) {
  // The expected id is a filler and is not compared. Both functions are lambdas without captures,
  // since they are stored as plain function pointers.
  struct Case {
    const char* what;
    void (*request)();
    void (*answer)(ScriptedDialogBackend&);
    DialogEvent expected;
  };
  // In both confirmed logins the status is the length of the user name plus one: "abc" gives 4 and
  // an empty name gives 1. A cancelled login can therefore still be told apart by its 0.
  const Case cases[] = {
      {"input cancelled",
       [] {
         // The default of 3 plays no part in a cancelled request: the value is 0 and the result is
         // empty.
         CallBuiltin("get_integer_async", {RValue("n?"), RValue(3.0)});
       },
       [](ScriptedDialogBackend& d) { d.Cancel(); },
       {0, 0, 0, "", "<none>", "<none>"}},
      {"input confirmed",
       [] {
         // The value comes from the leading digits of the answer, while the result keeps the whole
         // text "12ab".
         CallBuiltin("get_integer_async", {RValue("n?"), RValue(3.0)});
       },
       [](ScriptedDialogBackend& d) { d.Confirm("12ab"); },
       {0, 1, 12, "12ab", "<none>", "<none>"}},
      {"question no",
       [] { CallBuiltin("show_question_async", {RValue("q")}); },
       [](ScriptedDialogBackend& d) { d.Cancel(); },
       {0, 0, 0, "", "<none>", "<none>"}},
      {"question yes",
       [] { CallBuiltin("show_question_async", {RValue("q")}); },
       [](ScriptedDialogBackend& d) { d.Confirm(); },
       {0, 1, 1, "1", "<none>", "<none>"}},
      {"message",
       [] { CallBuiltin("show_message_async", {RValue("m")}); },
       [](ScriptedDialogBackend& d) { d.Confirm(); },
       {0, 1, -998, "<none>", "<none>", "<none>"}},
      {"login",
       [] {
         CallBuiltin("get_login_async", {RValue("u"), RValue("p")});
       },
       [](ScriptedDialogBackend& d) { d.Confirm("abc", "pw"); },
       {0, 4, -998, "<none>", "abc", "pw"}},
      {"login, empty name",
       [] {
         CallBuiltin("get_login_async", {RValue("u"), RValue("p")});
       },
       [](ScriptedDialogBackend& d) { d.Confirm("", "pw"); },
       {0, 1, -998, "<none>", "", "pw"}},
      {"login cancelled",
       [] {
         CallBuiltin("get_login_async", {RValue("u"), RValue("p")});
       },
       [](ScriptedDialogBackend& d) { d.Cancel(); },
       {0, 0, -998, "<none>", "", ""}},
  };
  for (const Case& c : cases) {
    events.clear();
    // Each round starts with an empty queue, so the request is shown at once and the answer that
    // follows belongs to it.
    c.request();
    c.answer(dialogs_);
    Frame();
    ASSERT_EQ(events.size(), 1u) << c.what;
    const DialogEvent& e = events[0];
    EXPECT_EQ(e.status, c.expected.status) << c.what;
    EXPECT_EQ(e.value, c.expected.value) << c.what;
    EXPECT_EQ(e.result, c.expected.result) << c.what;
    EXPECT_EQ(e.username, c.expected.username) << c.what;
    EXPECT_EQ(e.password, c.expected.password) << c.what;
  }
  // The login dialog got its default user name and password.
  EXPECT_EQ(dialogs_.log.back().request.kind, DialogKind::kLogin);
  // The last case in the table is a login with "u" and "p", so the newest log entry must carry
  // them.
  EXPECT_EQ(dialogs_.log.back().request.defaultText, "u");
  EXPECT_EQ(dialogs_.log.back().request.password, "p");
}

TEST_F(DialogTest, AModalInputLeavesTheOpenAsynchronousRequestUnanswered) {
  const double id = Num(CallBuiltin("get_string_async", {RValue("async?"), RValue("")}));
  // The answer is prepared first because get_string returns only once it has one. No frame runs in
  // between, so the modal dialog takes it and not the open asynchronous one.
  dialogs_.Confirm("modal answer");
  EXPECT_EQ(kvtest::Str(CallBuiltin("get_string", {RValue("modal?"), RValue("")})), "modal answer");
  Frame();
  EXPECT_TRUE(events.empty());
  // The asynchronous request is still waiting, and the next answer goes to it.
  EXPECT_EQ(Dialog_QueueLength(), 1);
  dialogs_.Confirm("late");
  Frame();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].result, "late");
}

TEST_F(DialogTest, WithoutAWaitlessDialogTheRequestIsShownModallyAndAnsweredAtOnce) {
  ModalOnlyBackend modal;
  PlatformDialog_SetBackend(&modal);
  // Both answers are queued in advance, yes and then no, because a modal dialog takes its answer
  // the moment it is shown.
  modal.Confirm();
  modal.Cancel();
  CallBuiltin("show_question_async", {RValue("first")});
  CallBuiltin("show_question_async", {RValue("second")});
  // Falling back to modal dialogs does not break the order: the second request is not shown while
  // the first still waits for its event.
  ASSERT_EQ(modal.log.size(), 1u);
  EXPECT_FALSE(modal.log[0].asynchronous);
  Frame();
  ASSERT_EQ(events.size(), 1u);
  // The second was shown and answered as the first completed; the pump fires it in the
  // next frame, as it does for every request that completes during its walk.
  ASSERT_EQ(modal.log.size(), 2u);
  Frame();
  ASSERT_EQ(events.size(), 2u);
  // Yes gives "1" and no gives an empty text, so the results also prove that the answers were not
  // swapped.
  EXPECT_EQ(events[0].result, "1");
  EXPECT_EQ(events[1].result, "");
  EXPECT_LT(events[0].id, events[1].id);
}

TEST_F(DialogTest, AnAnswerForARequestThatIsGoneIsIgnored) {
  const double id = Num(CallBuiltin("show_message_async", {RValue("m")}));
  Async_FreeAll();  // the request and its open dialog go
  EXPECT_TRUE(dialogs_.open.empty());
  EXPECT_EQ(Dialog_QueueLength(), 0);
  // A backend may answer late, with the id of a request that no longer exists. This must neither
  // fire an event nor bring the request back.
  Dialog_PostResult(int32_t(id), 1, "OK");
  Frame();
  EXPECT_TRUE(events.empty());
}

TEST(DialogFilterTest, FilterTextsGiveFiltersAndTheDefaultExtension) {
  struct Case {
    const char* filter;
    size_t count;
    const char* firstName;
    const char* extension;
  };
  // Names and patterns alternate between the bars. The default extension is the first pattern of
  // the first filter without its "*.", so "*.tar.gz" gives "tar.gz" and "*.*" gives nothing. A
  // name without a pattern makes no filter.
  const Case cases[] = {
      {"Images|*.png|All|*.*", 2, "Images", "png"},
      {"Text files|*.txt;*.log", 1, "Text files", "txt"},
      {"Archives|*.tar.gz", 1, "Archives", "tar.gz"},
      {"All|*.*", 1, "All", ""},
      {"Name only", 0, "", ""},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    const auto filters = Dialog_ParseFilter(c.filter);
    ASSERT_EQ(filters.size(), c.count) << c.filter;
    // Without filters there is no first one to look at.
    if (c.count) {
      EXPECT_EQ(filters[0].name, c.firstName) << c.filter;
    }
    EXPECT_EQ(Dialog_DefaultExtension(filters), c.extension) << c.filter;
  }
  EXPECT_EQ(Dialog_ParseFilter("Text files|*.txt;*.log")[0].patterns,
            (std::vector<std::string>{"*.txt", "*.log"}));
}

// Compares whole arguments, so a text that was split or merged with its neighbour is not found.
bool Has(const std::vector<std::string>& args, const std::string& arg) {
  for (const std::string& a : args)
    if (a == arg) return true;
  return false;
}

TEST(ZenityArgumentsTest, FiltersNamesAndTextsBecomeWholeArguments) {
  DialogRequest save;
  save.kind = DialogKind::kSaveFile;
  save.filters = Dialog_ParseFilter("Images|*.png;*.jpg|All|*.*");
  save.defaultText = "pic.png";
  // The space in the directory must not split the argument; directory and name are joined with a
  // slash into one path.
  save.directory = "/home/u/My Pictures";
  save.title = "Save";
  const auto args = Zenity_Arguments(save);
  EXPECT_EQ(args[0], "zenity");
  EXPECT_TRUE(Has(args, "--file-selection"));
  EXPECT_TRUE(Has(args, "--save"));
  EXPECT_TRUE(Has(args, "--confirm-overwrite"));
  // Patterns separated by semicolons in the script's filter are separated by spaces for zenity.
  EXPECT_TRUE(Has(args, "--file-filter=Images | *.png *.jpg"));
  EXPECT_TRUE(Has(args, "--file-filter=All | *.*"));
  EXPECT_TRUE(Has(args, "--filename=/home/u/My Pictures/pic.png"));
  EXPECT_TRUE(Has(args, "--title=Save"));
  DialogRequest open;
  open.kind = DialogKind::kOpenFile;
  open.filters = Dialog_ParseFilter("Images|*.png|All|*.*");
  const auto openArgs = Zenity_Arguments(open);
  EXPECT_TRUE(Has(openArgs, "--file-filter=Images | *.png"));
  EXPECT_FALSE(Has(openArgs, "--save"));

  DialogRequest login;
  login.kind = DialogKind::kLogin;
  login.defaultText = "user";
  login.password = "secret";
  // The default password must not appear in any argument, since process listings show command
  // lines.
  for (const std::string& a : Zenity_Arguments(login))
    EXPECT_EQ(a.find("secret"), std::string::npos) << a;
}

TEST(ZenityArgumentsTest, AnswersFollowTheExitStatusAndTheSaveExtension) {
  DialogRequest save;
  save.kind = DialogKind::kSaveFile;
  save.defaultExtension = "png";
  // The line break at the end of the output is removed before the missing extension is added.
  EXPECT_EQ(Zenity_Answer(save, 0, "/tmp/pic\n").text, "/tmp/pic.png");
  EXPECT_EQ(Zenity_Answer(save, 0, "/tmp/pic.jpg\n").text, "/tmp/pic.jpg");
  // The dot in "v1.0" belongs to a directory, so the name itself still counts as having no
  // extension.
  EXPECT_EQ(Zenity_Answer(save, 0, "/tmp/v1.0/pic\n").text, "/tmp/v1.0/pic.png");
  EXPECT_FALSE(Zenity_Answer(save, 1, "").confirmed);
  DialogRequest login;
  login.kind = DialogKind::kLogin;
  // Name and password come on separate lines, so a bar inside the password stays part of it.
  const DialogAnswer a = Zenity_Answer(login, 0, "ann\npass|word\n");
  EXPECT_TRUE(a.confirmed);
  EXPECT_EQ(a.text, "ann");
  EXPECT_EQ(a.password, "pass|word");
}

// A stand-in "zenity" first on PATH: writes its arguments (NUL-separated) to $ZLOG,
// waits $ZDELAY seconds and prints $ZANSWER.
class FakeZenityTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Replaces the scripted backend the base class has just set; with none set, requests go to the
    // platform's own dialogs, here zenity.
    PlatformDialog_SetBackend(nullptr);
    const std::string script = dir_.File("zenity");
    kvtest::WriteFile(script,
                      "#!/bin/sh\n"
                      "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$ZLOG\"\n"
                      "sleep \"${ZDELAY:-0}\"\n"
                      "printf '%s\\n' \"$ZANSWER\"\n");
    // Without the execute bit the script would not be found as a program.
    chmod(script.c_str(), 0755);
    const char* path = getenv("PATH");
    savedPath_ = path ? path : "";
    // The directory goes in front of the old path, so the script wins over an installed zenity
    // while it can still find sleep.
    setenv("PATH", (dir_.path() + ":" + savedPath_).c_str(), 1);
    setenv("ZLOG", dir_.File("args").c_str(), 1);
    setenv("ZDELAY", "0", 1);
  }
  void TearDown() override {
    // The variables belong to the whole process and would otherwise reach later tests.
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("ZLOG");
    unsetenv("ZDELAY");
    unsetenv("ZANSWER");
    DialogTest::TearDown();
  }
  std::vector<std::string> Arguments() {
    const std::string all = kvtest::ReadFile(dir_.File("args"));
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      // Each argument ends with a NUL, so empty arguments and line breaks inside an argument
      // survive, and nothing is left over after the last one.
      if (all[i] == '\0') {
        args.push_back(all.substr(start, i - start));
        start = i + 1;
      }
    }
    return args;
  }
  kvtest::TempDir dir_;
  std::string savedPath_;
};

TEST_F(FakeZenityTest, APromptWithQuotesAndACommandArrivesAsOneArgument) {
  ASSERT_TRUE(Zenity_Available());
  setenv("ZANSWER", "typed", 1);
  // The quotes and the $(id) would change if the text passed through a shell; it must arrive
  // letter for letter.
  EXPECT_EQ(kvtest::Str(CallBuiltin("get_string", {RValue("\"x\" $(id)"), RValue("d'q")})),
            "typed");
  const auto args = Arguments();
  EXPECT_TRUE(Has(args, "--entry"));
  EXPECT_TRUE(Has(args, "--text=\"x\" $(id)"));
  EXPECT_TRUE(Has(args, "--entry-text=d'q"));
  EXPECT_TRUE(Has(args, "--title=Game"));
}

TEST_F(FakeZenityTest, AnAsynchronousInputAnswersOnALaterFrameWhileFramesRun) {
  setenv("ZANSWER", "later", 1);
  // Long enough for about 30 frames with their pauses of 10 ms, so expecting more than 5 leaves
  // room for a slow machine. The 10 seconds in the loop only end a run in which no answer comes.
  setenv("ZDELAY", "0.3", 1);
  const double id = Num(CallBuiltin("get_string_async", {RValue("?"), RValue("")}));
  int frames = 0;
  const auto start = std::chrono::steady_clock::now();
  while (events.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    const auto before = std::chrono::steady_clock::now();
    Frame();
    // A frame never waits for the program.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_GT(frames, 5);
  EXPECT_EQ(events[0].id, id);
  EXPECT_EQ(events[0].result, "later");
  EXPECT_EQ(events[0].status, 1);
}

TEST_F(FakeZenityTest, WithoutTheProgramInputsAreCancelled) {
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(Zenity_Available());
  // A cancelled modal input gives undefined and not the default of 1.
  const RValue r = CallBuiltin("get_integer", {RValue("?"), RValue(1.0)});
  EXPECT_EQ(r.Kind(), uint32_t(KIND_UNDEFINED));
  // The asynchronous request is cancelled too, and its event comes with the very next frame
  // instead of never.
  CallBuiltin("get_string_async", {RValue("?"), RValue("")});
  Frame();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, 0);
}

}  // namespace
