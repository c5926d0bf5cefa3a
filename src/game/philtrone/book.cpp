// book_draw_page(x, y, page): draws one page of the book of poisons with its text's corner
// at (x, y). Pages 1 to 12 give undefined; any other page draws nothing and gives the
// credit line instead.
#include "game/philtrone/book_pages.h"
#include "game/philtrone/global_script.h"
#include "game/philtrone/rich_text.h"

namespace philtrone {

void DrawRichText(CInstance* self, CInstance* other, const RValue& text, const RValue& x,
                  const RValue& y) {
  kvc::Self me(self, other);
  static kvc::Var draw("draw");
  const kvc::Value element = me.Script(kvl_Script_inkstand, text);
  const RValue method = element[draw];
  RValue values[2] = {x, y};
  RValue* pointers[2] = {&values[0], &values[1]};
  // A member call runs with the element as self.
  CInstance* target =
      element.Kind() == KIND_OBJECT ? reinterpret_cast<CInstance*>(element.Raw().obj) : self;
  kvc::CallMethod(target, other, method, 2, pointers);
}

}  // namespace philtrone

RValue& kvl_Script_book_draw_page(CInstance* self, CInstance* other, RValue& result, int argc,
                                  RValue** args) {
  kvc::Frame frame("kvl_Script_book_draw_page", self, result);
  const RValue& page = kvc::Arg(argc, args, 2);
  for (int n = 1; n <= philtrone::kBookPageCount; ++n) {
    if (!kvc::Equal(page, RValue(double(n)))) continue;
    philtrone::DrawRichText(self, other, RValue(philtrone::kBookPageText[n]),
                            kvc::Arg(argc, args, 0), kvc::Arg(argc, args, 1));
    return result;
  }
  result = RValue("Made by @Moorquill for the 38th VI48 game jam");
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(book_draw_page)
