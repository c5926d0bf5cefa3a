// The String constructor, String.prototype and String wrapper objects.
#include "vm/js/js_string.h"

#include <locale.h>
#include <pcre.h>
#include <wctype.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/string_builder.h"
#include "core/value_convert.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_array.h"
#include "vm/js/js_error.h"
#include "vm/js/js_global.h"
#include "vm/js/js_object.h"
#include "vm/js/js_object_ctor_helpers.h"
#include "vm/js/js_regexp.h"
#include "vm/js/js_support.h"
#include "vm/runtime_hooks.h"
#include "vm/script_ref.h"
#include "vm/vm_hooks.h"

using namespace js_std;

namespace {

// ---- UTF-8 ---------------------------------------------------------------------------

void AppendUtf8(std::string* out, uint32_t cp) {
  // The size of the code point picks 1 to 4 bytes, the lead byte carrying the top bits and the
  // others 6 bits each. 0x20AC takes the third branch and becomes E2 82 AC.
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// fromCharCode of a list of units; a unit 0 ends the text.
std::string TextOfUnits(const std::vector<uint32_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t u = units[i];
    // A surrogate pair is joined into one code point. 0xD7C0 is 0xD800 less 0x40, which adds the
    // 0x10000 offset within the shift: D83D DE00 gives 0x7D << 10 = 0x1F400, and with the low bits
    // 0x200 the result is 0x1F600. A high surrogate that is the last unit does not enter this
    // branch and is encoded alone.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size()) {
      const uint32_t low = units[i + 1];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        u = ((u - 0xD7C0) << 10) | (low - 0xDC00);
        ++i;
      } else {
        continue;  // a high surrogate before anything but a low one is dropped
      }
    }
    if (u == 0) break;
    AppendUtf8(&out, u);
  }
  return out;
}

// ---- this and arguments ----------------------------------------------------------------

// S: `this` converted to a string; false when the method ends (TypeError on failure).
bool ThisText(CInstance* self, RValue* out) {
  RValue self_ = ObjectValue(SelfObject(self));
  // Without an object behind self, the value to convert is undefined.
  if (!SelfObject(self)) self_.kind = KIND_UNDEFINED;
  const int r = F_JS_ToString(out, &self_);
  if (r == JS_FAILED) JS_ThrowTypeError("NoMessage");
  return r == JS_OK;
}

bool ArgText(int argc, RValue* args, int i, RValue* out) {
  const int r = F_JS_ToString(out, Arg(argc, args, i));
  if (r == JS_FAILED) JS_ThrowTypeError("NoMessage");
  return r == JS_OK;
}

const char* TextOf(const RValue& v) {
  return RValue_GetStringOrEmpty(&v);
}

// ---- constructor -----------------------------------------------------------------------

void StringCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // A missing or unset argument gives the empty text, whereas an explicit undefined is converted
  // like other values.
  if (argc > 0 && args[0].Kind() != KIND_UNSET) {
    RValue s;
    if (F_JS_ToString(&s, &args[0]) == JS_FAILED) return JS_ThrowTypeError("NoMessage");
    result = s;
    return;
  }
  SetString(&result, "");
}

void StringConstructHook(RValue& result, VXObjectBase*, CInstance* other, int argc, RValue* args) {
  JS_NewStringObject(result, nullptr, other, argc, args);
}

void FromCharCode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  std::vector<uint32_t> units;
  units.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const double d = JS_ToNumberValue(&args[i]);
    // Units are taken modulo 65536: 65601 becomes 65 ("A") and -1 becomes 65535. NaN and the
    // infinities become 0, which TextOfUnits treats as the end of the text.
    units.push_back(std::isfinite(d) ? static_cast<uint32_t>(static_cast<int64_t>(d) & 0xFFFF) : 0);
  }
  SetString(&result, TextOfUnits(units).c_str());
}

// ---- methods ---------------------------------------------------------------------------

void StringToStringRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* o = SelfObject(self);
  if (!HasClass(o, "String")) return JS_ThrowTypeError("NoMessage");
  // The text comes from the object's own cell that JS_NewStringObject filled, not from a
  // conversion, which could call back into this very method.
  RValue* v = OwnCell(o, "[[PrimitiveValue]]");
  SetString(&result, v ? VXGetString(v, 0) : "");
}

int PositionArg(int argc, RValue* args) {
  const double pos = argc > 0 ? JS_ToInteger(&args[0]) : 0;
  // Clamping comes before the cast because a double outside the int range must not be cast. Any
  // negative position collapses to -1.
  return pos < 0 ? -1 : pos > INT32_MAX ? INT32_MAX : static_cast<int>(pos);
}

void CharAtRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  // The unit is looked up by UTF-16 position and then turned back into UTF-8, so half of a
  // surrogate pair comes out as a text of its own.
  const uint16_t unit = JS_Utf8CodeUnitAt(&s, PositionArg(argc, args));
  SetString(&result, TextOfUnits({unit}).c_str());
}

void CharCodeAtRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  SetNumber(&result, JS_Utf8CodeUnitAt(&s, PositionArg(argc, args)));
}

void ConcatRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  std::string text = TextOf(s);
  for (int i = 0; i < argc; ++i) {
    RValue part;
    if (F_JS_ToString(&part, &args[i]) != JS_OK) return;
    text += TextOf(part);
  }
  SetString(&result, text.c_str());
}

void IndexOfRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s, search;
  if (!ThisText(self, &s) || !ArgText(argc, args, 0, &search)) return;
  // Both texts are converted so that positions count UTF-16 units rather than bytes: a two-byte
  // "é" advances the index by 1.
  C_UTF16String text(TextOf(s)), needle(TextOf(search));
  const double pos = argc >= 2 ? JS_ToInteger(&args[1]) : 0;
  // The start is held within 0 and length, so the search may begin right at the end but not past
  // it.
  const int start = pos < 0 ? 0 : pos > text.length ? text.length : static_cast<int>(pos);
  SetNumber(&result, text.IndexOf(&needle, start));
}

void LastIndexOfRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s, search;
  if (!ThisText(self, &s) || !ArgText(argc, args, 0, &search)) return;
  C_UTF16String text(TextOf(s)), needle(TextOf(search));
  double pos = argc >= 2 ? std::trunc(JS_ToInteger(&args[1])) : text.length;
  // The last place where the needle still fits, which keeps the memcmp below inside the text. For
  // "abcabc" and "bc" it is 6 - 2 = 4, where the match is found at once. A needle longer than the
  // text makes it negative, the loop does not run and -1 stands.
  const double limit = text.length - needle.length;
  if (pos > limit) pos = limit;
  SetNumber(&result, -1);
  for (int k = static_cast<int>(pos); k >= 0; --k) {
    if (memcmp(text.units + k, needle.units, needle.length * sizeof(uint16_t)) == 0)
      return SetNumber(&result, k);
  }
}

void LocaleCompareRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s, that;
  if (!ThisText(self, &s) || !ArgText(argc, args, 0, &that)) return;
  // The order is that of the UTF-8 bytes, and no locale is consulted. strcmp promises just a sign,
  // so the answer is reduced to -1, 0 or 1.
  const int c = strcmp(TextOf(s), TextOf(that));
  SetNumber(&result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

// The RegExp of match and search: the argument itself or a new one made from it.
bool RegExpArgument(int argc, RValue* args, RValue* rx) {
  // A RegExp argument is used as it is, so changes to its "lastIndex" stay visible to the script.
  if (argc > 0 && IsObjectOfClass(&args[0], "RegExp")) {
    *rx = args[0];
    return true;
  }
  RValue pattern(*Arg(argc, args, 0));
  JS_NewRegExpObject(*rx, nullptr, nullptr, 1, &pattern);
  // A failed construction still leaves an object in rx; the missing regexCode is what gives it
  // away.
  return rx->Kind() == KIND_OBJECT && rx->obj && rx->obj->regexCode;
}

bool IsGlobal(VXObjectBase* rx) {
  RValue v;
  JS_Get(rx, &v, "global");
  return VXGetBool(&v, 0);
}

void MatchRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s, rx;
  if (!ThisText(self, &s)) return;
  if (!RegExpArgument(argc, args, &rx)) return;
  VXObjectBase* r = rx.obj;
  RootGuard root(r);
  // Without the global flag the answer is exec's array with captures, "index" and "input". With
  // it, just the matched texts are collected.
  if (!IsGlobal(r)) return JS_RegExp_Exec(result, r, &s);
  RValue zero(0.0);
  // The loop below runs on "lastIndex" alone, so a value left from an earlier call has to be
  // cleared first.
  JS_Put(r, &zero, "lastIndex", false);
  RValue a;
  JS_CreateArrayObject(a, nullptr, nullptr, 0, nullptr);
  RootGuard arrayRoot(a.obj);
  double n = 0;
  int previous = 0;
  for (;;) {
    RValue match;
    JS_RegExp_Exec(match, r, &s);
    if (match.Kind() != KIND_OBJECT) break;
    RValue lastIndex;
    JS_Get(r, &lastIndex, "lastIndex");
    int here = VXGetInt32(&lastIndex, 0);
    if (here == previous) {
      RValue next(static_cast<double>(here + 1));
      JS_Put(r, &next, "lastIndex", false);
      ++here;
    }
    RValue key0(0.0), element, key(n);
    // Element 0 of exec's array is the whole match; the captures are not passed on.
    JS_Array_GetIndex(&match, &key0, &element);
    JS_Array_PutIndex(&a, &key, &element);
    n += 1;
    previous = here;
  }
  // No match at all answers null, not an empty array.
  if (n == 0) {
    RValue_Free(&result);
    result.kind = KIND_NULL;
    return;
  }
  result = a;
}

void SearchRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s, rx;
  if (!ThisText(self, &s)) return;
  // Set beforehand so that the early return and the failed match share it.
  SetNumber(&result, -1);
  if (!RegExpArgument(argc, args, &rx)) return;
  const char* text = TextOf(s);
  int ovector[30];
  // Matching starts at 0 through JS_RegExp_Match itself, so search neither reads nor changes
  // "lastIndex". The offset answered is PCRE's byte offset.
  const int rc = JS_RegExp_Match(rx.obj, text, static_cast<int>(strlen(text)), 0, ovector, 30,
                                 "unknown error\n");
  if (rc >= 0) SetNumber(&result, ovector[0]);
}

// Appends the text of a value as string concatenation would.
void AppendValueText(std::string* out, const RValue& v) {
  StringBuilder b;
  b.AppendValue(v);
  *out += b.CStr();
}

// One match of the regular-expression replace: the offsets and texts of its pairs.
struct MatchRecord {
  int start = 0;
  int end = 0;
  std::vector<int> offsets;        // 2 per pair, -1 for an unset capture
  std::vector<std::string> texts;  // one per pair
};

// The template expansion of replace: $$, $&, $', $` and $n / $nn.
void ExpandTemplate(std::string* out, const char* tpl, const char* subject, int subjectLength,
                    const MatchRecord& m) {
  const int pairs = static_cast<int>(m.texts.size());
  for (const char* p = tpl; *p; ++p) {
    // A "$" at the very end has nothing to select and is copied as it is.
    if (*p != '$' || !p[1]) {
      out->push_back(*p);
      continue;
    }
    const char c = p[1];
    if (c == '$') {
      out->push_back('$');
      ++p;
    } else if (c == '&') {
      if (pairs > 0) *out += m.texts[0];
      ++p;
    } else if (c == '\'') {
      // The text after the match; the "`" case below copies the text before it. Both read the
      // subject, so m's offsets must belong to it.
      out->append(subject + m.end, static_cast<size_t>(subjectLength - m.end));
      ++p;
    } else if (c == '`') {
      out->append(subject, static_cast<size_t>(m.start));
      ++p;
    } else if (c >= '0' && c <= '9') {
      int n = c - '0';
      ++p;
      // A second digit is read only when there are at least 10 pairs, the whole match being pair
      // 0. With 3 pairs "$12" is group 1 followed by "2"; with 13 pairs it is group 12.
      if (pairs >= 10 && p[1] >= '0' && p[1] <= '9') {
        n = n * 10 + (p[1] - '0');
        ++p;
      }
      // A number beyond the pairs, or a group that took no part, adds nothing to the output.
      if (n < pairs && m.offsets[2 * n] >= 0) *out += m.texts[n];
    } else {
      // Unknown combinations are kept, both characters: "$x" stays "$x".
      out->push_back('$');
      out->push_back(c);
      ++p;
    }
  }
}

void ReplaceRegExp(RValue& result, VXObjectBase* rx, const RValue& s, const RValue* replaceValue) {
  const bool global = IsGlobal(rx);
  // Matching is finished and recorded before any replacement is made, so a callback that uses the
  // same RegExp cannot disturb the search through "lastIndex".
  const bool callable = JS_IsCallable(replaceValue);
  RValue tpl;
  if (!callable && F_JS_ToString(&tpl, replaceValue) != JS_OK)
    return JS_ThrowTypeError("NoMessage");
  const char* text = TextOf(s);
  const int length = static_cast<int>(strlen(text));
  std::vector<MatchRecord> records;
  int ovector[100];
  // The offsets and texts are copied because the next match overwrites ovector. An rc of 0 means
  // that the vector was too small, so its 33 pairs are used.
  auto record = [&](int rc) {
    MatchRecord m;
    m.start = ovector[0];
    m.end = ovector[1];
    const int pairs = rc == 0 ? 100 / 3 : rc;
    for (int i = 0; i < pairs; ++i) {
      m.offsets.push_back(ovector[2 * i]);
      m.offsets.push_back(ovector[2 * i + 1]);
      m.texts.emplace_back(ovector[2 * i] >= 0 ? std::string(text + ovector[2 * i],
                                                             ovector[2 * i + 1] - ovector[2 * i])
                                               : std::string());
    }
    records.push_back(std::move(m));
  };
  int count = 0;
  if (!global) {
    if (JS_RegExp_MatchFrom(rx, text, length, ovector, 100, &count, 0) >= 0) record(count);
  } else {
    RValue zero(0.0);
    JS_Put(rx, &zero, "lastIndex", false);
    int position = 0, previousEnd = -1;
    for (;;) {
      const int end = JS_RegExp_MatchFrom(rx, text, length, ovector, 100, &count, position);
      if (end < 0) break;
      if (records.size() < 100) record(count);
      position = end == previousEnd || end == ovector[0] ? end + 1 : end;
      previousEnd = end;
      // A position equal to length is still tried, because an empty match may sit at the end.
      if (position > length) break;
    }
  }
  std::string out;
  int copied = 0;
  for (const MatchRecord& m : records) {
    // What lies between the previous match and this one is kept unchanged.
    out.append(text + copied, static_cast<size_t>(m.start - copied));
    if (callable) {
      const int pairs = static_cast<int>(m.texts.size());
      // The callback receives the pairs, then the offset, then the subject: /(a)(b)/ has 3 pairs
      // and makes 5 arguments. A group that took no part keeps the default value of its slot.
      std::vector<RValue> callArgs(static_cast<size_t>(pairs) + 2);
      for (int i = 0; i < pairs; ++i) {
        if (m.offsets[2 * i] >= 0) RValue_SetString(&callArgs[i], m.texts[i].c_str());
      }
      callArgs[pairs] = RValue(static_cast<double>(m.start));
      callArgs[pairs + 1] = s;
      RValue r;
      CInstance* scope = AsSelf(g_GlobalScope);
      const int answer =
          JS_CallFunction(scope, scope, &r, static_cast<CScriptRef*>(replaceValue->obj), pairs + 2,
                          callArgs.data());
      // Once the callback unwinds, no further callbacks are made; the rest of the text is appended
      // unreplaced.
      if (answer == JS_UNWINDING) break;
      AppendValueText(&out, r);
    } else {
      ExpandTemplate(&out, TextOf(tpl), text, length, m);
    }
    copied = m.end;
  }
  // The tail after the last match, or the whole subject when nothing matched.
  out.append(text + copied);
  SetString(&result, out.c_str());
}

void ReplaceRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  const RValue* searchValue = Arg(argc, args, 0);
  const RValue* replaceValue = Arg(argc, args, 1);
  if (IsObjectOfClass(searchValue, "RegExp"))
    return ReplaceRegExp(result, searchValue->obj, s, replaceValue);
  RValue search;
  if (!ArgText(argc, args, 0, &search)) return;
  const char* text = TextOf(s);
  const char* needle = TextOf(search);
  // A plain search replaces the first occurrence and no other. An empty needle is found at 0, so
  // the replacement goes in front of the text.
  const char* found = strstr(text, needle);
  // Without a hit the subject is the answer, and the replacement is neither converted nor called.
  if (!found) {
    result = s;
    return;
  }
  const int p = static_cast<int>(found - text);
  const size_t needleLength = strlen(needle);
  std::string out(text, static_cast<size_t>(p));
  if (JS_IsCallable(replaceValue)) {
    RValue callArgs[3];
    // The same order as in ReplaceRegExp, with no captures: the match, its offset, the subject.
    callArgs[0] = search;
    callArgs[1] = RValue(static_cast<double>(p));
    callArgs[2] = s;
    RValue r;
    if (JS_CallMethod(AsSelf(g_GlobalScope), &r, replaceValue, 3, callArgs) == JS_UNWINDING) return;
    AppendValueText(&out, r);
  } else {
    RValue tpl;
    const int rc = F_JS_ToString(&tpl, replaceValue);
    if (rc == JS_FAILED) return JS_ThrowTypeError("NoMessage");
    if (rc == JS_UNWINDING) return;
    // The hit is dressed up as a record with a single pair, so that ExpandTemplate serves both
    // kinds of replace.
    MatchRecord m;
    m.start = p;
    m.end = p + static_cast<int>(needleLength);
    m.offsets = {m.start, m.end};
    m.texts = {needle};
    // Plain-text replace knows no numbered captures: "$1" stays as it is written.
    std::string expanded;
    for (const char* t = TextOf(tpl); *t; ++t) {
      // Doubling the dollar makes ExpandTemplate write it literally: "$1" turns into "$$1" here
      // and comes out as "$1" again.
      if (t[0] == '$' && t[1] >= '0' && t[1] <= '9') {
        expanded += "$$";
      } else {
        expanded.push_back(*t);
      }
    }
    ExpandTemplate(&out, expanded.c_str(), text, static_cast<int>(strlen(text)), m);
  }
  out.append(found + needleLength);
  SetString(&result, out.c_str());
}

// Slices of UTF-16 units [start, end).
void SetUnitRange(RValue& result, const RValue& s, double start, double end, bool relative) {
  C_UTF16String text(TextOf(s));
  const double len = text.length;
  auto clamp = [&](double v) {
    // Slice counts negative positions from the end: for "abcdef", -3 and -1 become 3 and 5 and
    // select "de". Substring passes relative as false, so its negative positions become 0. An
    // infinite end is cut to the length in both cases.
    if (relative && v < 0) v = len + v;
    return v < 0 ? 0 : v > len ? len : v;
  };
  double from = clamp(start), to = clamp(end);
  // Substring swaps reversed ends after clamping: 4 and 1 on "abcdef" select "bcd". Slice does
  // not, and its reversed range ends up empty on the next line.
  if (!relative && from > to) std::swap(from, to);
  if (to <= from) return SetString(&result, "");
  JS_Utf16RangeToString(&text, &result, static_cast<int>(from), static_cast<int>(to - from));
}

void SliceRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  const double start = JS_ToInteger(Arg(argc, args, 0));
  const double end =
      argc < 2 || args[1].Kind() == KIND_UNDEFINED ? INFINITY : JS_ToInteger(&args[1]);
  SetUnitRange(result, s, start, end, true);
}

void SubstringRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  const double start = JS_ToInteger(Arg(argc, args, 0));
  const double end =
      argc < 2 || args[1].Kind() == KIND_UNDEFINED ? INFINITY : JS_ToInteger(&args[1]);
  SetUnitRange(result, s, start, end, false);
}

void PushPiece(VXObjectBase* a, const char* text, size_t length) {
  RValue piece;
  RValue_SetString(&piece, std::string(text, length).c_str());
  char name[32];
  // The current length is the name of the next element, so pieces are appended without a counter.
  // The text goes through std::string because a piece is a stretch of the subject without its own
  // terminator.
  snprintf(name, sizeof name, "%u", JS_ArrayLength(a));
  JS_Array_PutByName(a, &piece, name);
}

void SplitRegExp(VXObjectBase* a, VXObjectBase* rx, const RValue& s, uint32_t lim) {
  const char* text = TextOf(s);
  const int length = static_cast<int>(strlen(text));
  int ovector[100];
  // A value wrapper of the array, as JS_Array_PutIndex takes a value rather than the object
  // pointer.
  RValue array = ObjectValue(a);
  auto store = [&](double n, const char* t, size_t len) {
    RValue piece, key(n);
    RValue_SetString(&piece, std::string(t, len).c_str());
    JS_Array_PutIndex(&array, &key, &piece);
  };
  if (length == 0) {
    // An empty subject gives an empty array if the pattern can match the empty text, and otherwise
    // one empty piece.
    if (JS_RegExp_Match(rx, text, 0, 0, ovector, 100) < 0) store(0, "", 0);
    return;
  }
  // p is where the current piece begins, q where the next search starts. /\d/ on "a1b2" finds 1 to
  // 2 and stores "a", then 3 to 4 and stores "b"; q is then 4, the length, and the last store adds
  // "".
  int p = 0, q = 0;
  uint32_t n = 0;
  while (q != length) {
    // The next match at or after q: where none is, none will be further on either.
    const int rc = JS_RegExp_Match(rx, text, length, q, ovector, 100);
    if (rc < 0) break;
    const int b = ovector[0], e = ovector[1];
    if (e == p || b >= length) {
      // At least one step forward is made, which guarantees progress. As b and q are both below
      // length when the loop goes on, q can reach length but not jump over it, and the loop's test
      // for inequality holds.
      q = b + 1 > q + 1 ? b + 1 : q + 1;
      if (b >= length) break;
      continue;
    }
    store(n++, text + p, static_cast<size_t>(b - p));
    // The limit is tested after each piece stored in the loop, which works because SplitRoutine
    // has already dealt with a limit of 0.
    if (n == lim) return;
    const int pairs = rc == 0 ? 100 / 3 : rc;
    // Captures are put between the pieces: /(-)/ on "a-b" gives "a", "-", "b". A group that took
    // no part is stored as an empty text.
    for (int i = 1; i < pairs; ++i) {
      if (ovector[2 * i] >= 0) {
        store(n++, text + ovector[2 * i], static_cast<size_t>(ovector[2 * i + 1] - ovector[2 * i]));
      } else {
        store(n++, "", 0);
      }
      if (n == lim) return;
    }
    p = q = e;
  }
  store(n, text + p, static_cast<size_t>(length - p));
}

void SplitRoutine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  JS_CreateArrayObject(result, nullptr, nullptr, 0, nullptr);
  VXObjectBase* a = result.obj;
  RootGuard root(a);
  // The largest uint32 stands for "no limit" when the argument is missing or undefined.
  uint32_t lim = 0xFFFFFFFFu;
  if (argc >= 2 && args[1].Kind() != KIND_UNDEFINED) {
    RValue l;
    l.kind = KIND_UNSET;
    JS_ToUint32(&l, &args[1]);
    lim = static_cast<uint32_t>(NumberOf(&l));
  }
  const char* text = TextOf(s);
  const size_t length = strlen(text);
  if (argc == 0 || args[0].Kind() == KIND_UNDEFINED) return PushPiece(a, text, length);
  if (lim == 0) return;
  if (IsObjectOfClass(&args[0], "RegExp")) return SplitRegExp(a, args[0].obj, s, lim);
  RValue r;
  if (!ArgText(argc, args, 0, &r)) return;
  const char* separator = TextOf(r);
  const size_t sepLength = strlen(separator);
  // An empty subject gives an empty array for an empty separator and one empty piece for any
  // other.
  if (length == 0) {
    if (sepLength != 0) PushPiece(a, text, 0);
    return;
  }
  size_t p = 0, q = 0;
  while (q != length) {
    // The length test comes first, so memcmp does not read beyond the text.
    const bool match = q + sepLength <= length && memcmp(text + q, separator, sepLength) == 0;
    const size_t e = q + sepLength;
    // For an empty separator e equals q, so a hit at the start of a piece is passed over. "ab"
    // with "" skips 0, cuts off "a" at 1, skips 1 again and leaves "b".
    if (!match || e == p) {
      ++q;
      continue;
    }
    PushPiece(a, text + p, q - p);
    // At the limit the remainder is dropped: "a,b,c" split at "," with limit 2 gives "a" and "b".
    if (JS_ArrayLength(a) == lim) return;
    p = e;
    q = p;
  }
  PushPiece(a, text + p, length - p);
}

locale_t CaseLocale() {
  // Created once, at the first call, and kept for the life of the process. It is null when the
  // system lacks this locale, and MapCase then copies the text unchanged.
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

void MapCase(RValue& result, CInstance* self, bool upper) {
  RValue s;
  if (!ThisText(self, &s)) return;
  locale_t locale = CaseLocale();
  std::string out;
  const char* text = TextOf(s);
  JS_Utf8Cursor cursor{text};
  const char* end = text + strlen(text);
  while (cursor.position < end) {
    uint32_t cp = cursor.Next();
    // Each code point is mapped to exactly one other, so a mapping that would need several
    // characters cannot be produced. Values beyond Unicode's range bypass the wide-character
    // functions.
    if (locale && cp < 0x110000) {
      cp = static_cast<uint32_t>(upper ? towupper_l(static_cast<wint_t>(cp), locale)
                                       : towlower_l(static_cast<wint_t>(cp), locale));
    }
    AppendUtf8(&out, cp);
  }
  SetString(&result, out.c_str());
}

void ToLowerCaseRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  MapCase(result, self, false);
}

void ToUpperCaseRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  MapCase(result, self, true);
}

bool IsTrimmed(uint32_t cp) {
  // The test takes decoded code points, since 160, 0x2028 and 0x2029 take several bytes in UTF-8.
  return cp == 9 || cp == 10 || cp == 12 || cp == 13 || cp == 32 || cp == 160 || cp == 0x2028 ||
         cp == 0x2029;
}

void TrimRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  RValue s;
  if (!ThisText(self, &s)) return;
  const char* text = TextOf(s);
  const char* end = text + strlen(text);
  const char* first = nullptr;
  const char* last = text;
  JS_Utf8Cursor cursor{text};
  while (cursor.position < end) {
    // One pass finds both ends: first stays at the first character kept, while last moves behind
    // the latest one. For "  a b " they end at bytes 2 and 5, which keeps the inner space and
    // gives "a b".
    const char* here = cursor.position;
    const uint32_t cp = cursor.Next();
    if (IsTrimmed(cp)) continue;
    if (!first) first = here;
    last = cursor.position;
  }
  // Nothing but white space, or an empty text.
  if (!first) return SetString(&result, "");
  SetString(&result, std::string(first, static_cast<size_t>(last - first)).c_str());
}

void NewStringHook(RValue* out, const RValue* value) {
  // The constructor wants a modifiable argument array, so the constant value is copied into a
  // local one.
  RValue copy(*value);
  JS_NewStringObject(*out, nullptr, nullptr, 1, &copy);
}

}  // namespace

void JS_NewStringObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  VXObjectBase* o = JS_NewStandardObject();
  SetObjectValue(&result, o);
  RootGuard root(o);
  JS_SetPrototype(o, JS_StringPrototype);
  o->className = "String";
  // Reads of own properties go through this hook, which makes the characters on demand.
  o->getOwnPropertyHook = JS_String_GetOwnProperty;
  RValue s;
  if (argc > 0) {
    const int r = F_JS_ToString(&s, &args[0]);
    if (r == JS_FAILED)
      return JS_ThrowTypeError("Could not convert argument to a string in new String");
    if (r == JS_UNWINDING) return;
  } else {
    SetString(&s, "");
  }
  o->AddString("[[PrimitiveValue]]", TextOf(s), 0);
  // Kept beside the UTF-8 text for its length and for range checks. The flag on the property
  // passes ownership of this allocation to the cell.
  C_UTF16String* units = new C_UTF16String(TextOf(s));
  const int length = units->length;
  o->AddPointer("[[PrimitiveValue_UTF16]]", units, RVALUE_FLAG_OWNED_PTR);
  // The cells are placeholders that let a property walk find the names: "hi" gets "0" and "1".
  // Their undefined value is deliberate, as JS_String_GetOwnProperty passes over undefined cells
  // and works out the character instead.
  for (int i = 0; i < length; ++i) {
    char name[16];
    snprintf(name, sizeof name, "%d", i);
    o->AddValue(name, JS_UndefinedValue, JS_ATTR_ALL);
  }
  o->AddNumber("length", length, 0);
}

void JS_String_GetOwnProperty(VXObjectBase* o, RValue* out, const char* name) {
  // The output is overwritten without being released, so it must not own anything on entry. Unset
  // is the answer for "no such property".
  out->v64 = 0;
  out->flags = 0;
  out->kind = KIND_UNSET;
  const VariableId id = VM_VariableFindSlot(name);
  if (id >= 0) {
    RValue* cell = o->FindValue(id);
    // A stored value wins; an undefined cell counts as a placeholder and falls through to the
    // index test.
    if (cell && cell->Kind() != KIND_UNDEFINED && cell->Kind() != KIND_UNSET) {
      memcpy(static_cast<void*>(out), cell, sizeof(RValue));
      return;
    }
  }
  RValue nameValue(name);
  const double n = std::fabs(JS_ToInteger(&nameValue));
  RValue index(n), text;
  F_JS_ToString(&text, &index);
  // Only a name in plain index form survives the round trip through a number: "1" does, while "01"
  // and "1.5" come back as "1", "-1" loses its sign and "abc" does not come back at all. These
  // stay unset.
  if (strcmp(TextOf(text), name) != 0) return;
  const RValue* units = OwnCell(o, "[[PrimitiveValue_UTF16]]");
  const C_UTF16String* u =
      units && units->Kind() == KIND_PTR ? static_cast<const C_UTF16String*>(units->ptr) : nullptr;
  // From here on the name is a proper index, and one past the end answers undefined instead of
  // unset: "2" on "hi".
  out->kind = KIND_UNDEFINED;
  if (u && n < u->length) {
    // The character is made anew for each read, as a one-unit text.
    RValue* primitive = OwnCell(o, "[[PrimitiveValue]]");
    const uint16_t unit = primitive ? JS_Utf8CodeUnitAt(primitive, static_cast<int>(n)) : 0;
    // An own property is handed out as a view of a cell that the caller copies and never
    // releases: the character made for this read is held here until the next one, so the
    // view stays valid and nothing is left without an owner.
    static thread_local RValue character;
    RValue_Free(&character);
    RValue_CreateString(&character, TextOfUnits({unit}).c_str());
    memcpy(static_cast<void*>(out), &character, sizeof(RValue));
    out->kind = KIND_STRING;
    // The character is enumerable but carries no writable attribute.
    out->flags = JS_ATTR_ENUMERABLE;
  }
}

void JS_InitStringObject() {
  VXObjectBase* proto = JS_NewStandardObject();
  GC_AddRootObject(proto);
  // Has to be set before JS_NewStringObject runs, which gives this prototype to each object it
  // makes.
  JS_StringPrototype = proto;
  proto->className = "[[String]]";
  proto->AddNumber("length", 0, 0);
  proto->AddString("[[PrimitiveValue]]", "", 0);
  const struct {
    const char* name;
    TBuiltinRoutine routine;
    int length;
  } methods[] = {
      {"toString", StringToStringRoutine, 0},
      {"valueOf", StringToStringRoutine, 0},
      {"charAt", CharAtRoutine, 1},
      {"charCodeAt", CharCodeAtRoutine, 1},
      {"concat", ConcatRoutine, 1},
      {"indexOf", IndexOfRoutine, 1},
      {"lastIndexOf", LastIndexOfRoutine, 1},
      {"localeCompare", LocaleCompareRoutine, 1},
      {"match", MatchRoutine, 1},
      {"replace", ReplaceRoutine, 2},
      {"search", SearchRoutine, 1},
      {"slice", SliceRoutine, 2},
      {"split", SplitRoutine, 2},
      {"substring", SubstringRoutine, 2},
      {"toLowerCase", ToLowerCaseRoutine, 0},
      {"toLocaleLowerCase", JS_Global_Unimplemented, 0},
      {"toUpperCase", ToUpperCaseRoutine, 0},
      {"toLocaleUpperCase", JS_Global_Unimplemented, 0},
      {"trim", TrimRoutine, 0},
  };
  for (const auto& m : methods) JS_AddMethod(proto, m.name, m.routine, m.length);
  CScriptRef* constructor = JS_NewBuiltinFunction(StringCall, 1, false);
  // A plain call converts and answers a primitive text, while "new" comes through this hook and
  // builds a wrapper object.
  constructor->constructHook = StringConstructHook;
  constructor->AddObject("fromCharCode", JS_NewBuiltinFunction(FromCharCode, 1, false), 0);
  JS_SetInternalSlotObject(constructor, JS_SLOT_0, proto, 0);
  proto->AddObject("constructor", constructor, 0);
  if (GlobalObject) GlobalObject->AddObject("String", constructor, 0);
  // Lets code outside this unit make String objects through the shared table.
  JS_StandardObjects.newStringObject = NewStringHook;
}
