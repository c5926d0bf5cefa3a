// call_speech(id): opens the dialogue box with the pages of one speech, replacing any box
// that is open. Ids that name no speech show the single page "error".
#include "core/value_array.h"
#include "game/philtrone/global_script.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace philtrone::var {
namespace {
// Turns a speech id into an array of page strings and hands it to a newly created dialogue box.
// The pages come from a constant table searched from the top, and the array starts with a fallback
// page that a match overwrites. Old boxes are destroyed before the new one is made, and the box
// gets its pages and id only after creation. Nothing is kept here between calls but that table and
// the resolved names.
kvc::Var text("text"), speech_id("speech_id");
}  // namespace
}  // namespace philtrone::var

namespace philtrone::fn {
namespace {
kvc::Builtin instance_exists("instance_exists"), instance_destroy("instance_destroy"),
    show_debug_message("show_debug_message");
}  // namespace
}  // namespace philtrone::fn

namespace {

struct Speech {
  double id;
  // Unused slots are null, because an initialiser list shorter than five leaves the rest zeroed,
  // and the first null ends the speech. Speech -1 fills all five and has no null after it, so a
  // reader must also stop at five.
  const char* pages[5];
};

// In the order the id is matched against them; the first match wins.
const Speech kSpeeches[] = {
    {-1,
     {"Alright, I'm the [c_teal]Philtrone[/color].\nI can do this. This is my job! I trained for "
      "this! Everything relies on me now!",
      "... it would help if I wasn't a huge slacker, huh.\nIt'll be fine. I have my trusty "
      "[c_red]Encyclopedia of Poisons[/color] with me.",
      "Let's recap the facts: The King has been poisoned. The guards were able to provide me "
      "with a phial of the poison.\n",
      "That doesn't tell me what poison it is... All they knew is that the King fell in a coma "
      "[c_red]60 seconds[/color] after ingestion.",
      "Well. Let's see what this book has to say."}},
    {-2,
     {"Oh... oh no.\nThe only way to identify the poison... I'm gonna have to ingest it to know "
      "the symptoms.",
      "And after [c_red]60 second[/color]... I'll be in a coma too.",
      "I better pay [c_red]extra attention to my symptoms[/color].\nI only got one shot at this."}},
    {16,
     {"EUGH. This poison tastes awful...",
      "Oof... my [c_teal]stomach feels all messed up[/color]...\nIt's like my lunch is on a "
      "swing...",
      "[c_teal]Prrr[/color]-- woah, am I doing this?\n[c_teal]Prrr[/color]..."}},
    {17,
     {"EUGH. This poison tastes awful...",
      "Oooooh...! my [c_teal]stomach feels so bad[/color]!...\nIt hurts like hell, it's like my "
      "cramps have cramps...",
      "I... If I survive, I'm definitely going to [c_teal]throw up[/color]..."}},
    {18,
     {"EUGH. This poison tastes awf-- huh.\nActually, it [c_teal]doesn't taste like "
      "anything[/color], really.",
      "That being said... it's not l-\n[c_teal].........[/color]"}},
    {19,
     {"EUGH. This poison tastes awful...",
      "Alright, let's get going, though. I [c_teal]feel like a million gold coins[/color], "
      "let's do this!!!",
      "And to celebrate, once I'm done, I'm gonna get one of these [c_teal]fancy gold "
      "mortars[/color].\nOr the entire mortar collection..."}},
};

void SetPage(RValue& pages, int32_t index, const char* text) {
  *RValue_ArrayElementForWrite(&pages, index) = RValue(text);
}

}  // namespace

RValue& kvl_Script_call_speech(CInstance* self, CInstance* other, RValue& result, int argc,
                               RValue** args) {
  kvc::Frame frame("kvl_Script_call_speech", self, result);
  kvc::Self me(self, other);
  const kvc::Value id = kvc::Arg(argc, args, 0);
  const RValue speechObject = RValue(double(kSpeech));
  // The destroy loop covers the whole object, so it has to run before the creation below or it
  // would take the new box too.
  if (me(fn::instance_exists, speechObject))
    for (kvc::With w(self, other, speechObject); w.Next();)
      me(fn::instance_destroy);  // self is each box in turn

  RValue pages;
  // A match overwrites entry 0, so this page survives only when no id matches. Id 18 writes
  // entries 0 and 1 and stops at the null in slot 2.
  SetPage(pages, 0, "error");
  me(fn::show_debug_message, id);
  for (const Speech& speech : kSpeeches) {
    if (id != speech.id) continue;
    for (int32_t page = 0; page < 5 && speech.pages[page]; ++page)
      SetPage(pages, page, speech.pages[page]);
    break;
  }

  const kvc::Value box = me(fn::instance_create_depth, me.Global(var::screen_w) / 2.0,
                            me.Global(var::screen_h), -190.0, speechObject);
  // instance_create_depth runs the box's Create event before returning, so that event cannot read
  // these two variables yet.
  box[var::text] = pages;
  box[var::speech_id] = id;
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(call_speech)
