// The one way the game draws marked-up text: the rich-text library's element for the text
// (under the default unique id, so the library's cache keeps it from frame to frame), then
// the element's own draw method with its origin at (x, y).
#pragma once
#include "vm/compiled.h"

namespace philtrone {

void DrawRichText(CInstance* self, CInstance* other, const RValue& text, const RValue& x,
                  const RValue& y);

}  // namespace philtrone
