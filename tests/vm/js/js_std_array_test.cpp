// The Array object: the element store, the constructor, and the methods of
// Array.prototype against node where they agree with ECMAScript.
#include "js_std_env.h"
#include "vm/js/js_array.h"

namespace {

using jstest::JsStd;

// Turns the result of each array call into text with S and lays it beside the matching JavaScript
// expression in a table for ExpectNode. Where text would hide a difference, as between a hole and
// undefined, the tests read the cells through JS_ArrayStore and JS_ArrayLength instead. Callbacks
// are small native routines that Fn wraps into function objects, and errors are compared as
// complete exception texts built by Error.
class JsArray : public JsStd {
 protected:
  // The comparison is for equality, so the prefix and the two closing line breaks belong to the
  // expected text.
  static std::string Error(const char* cls, const char* message) {
    return std::string("Unable to find a handler for exception ") + cls + ": " + message + "\n\n";
  }
  // A hole is a cell of kind unset, which is not the same as RValue(), a cell that holds
  // undefined.
  static RValue Hole() {
    RValue v;
    v.kind = KIND_UNSET;
    return v;
  }
  // A callback function object around a native routine.
  static RValue Fn(TBuiltinRoutine routine) {
    // The declared length is 0 although Sum and Descending read two arguments; they rely on what
    // the array method passes.
    return Obj(JS_NewBuiltinFunction(routine, 0, false));
  }
};

// MakeBool() of the fixture is a static member: free routines build their own.
RValue MakeBool(bool b) {
  RValue v;
  v.val = b ? 1 : 0;
  v.kind = KIND_BOOL;
  return v;
}

void JsStdArrayTwice(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  result = RValue(args[0].val * 2);
}
void IsOdd(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The remainder operator needs an integer, hence the cast: 3 leaves 1 and counts as odd.
  result = MakeBool(static_cast<int64_t>(args[0].val) % 2 != 0);
}
void Sum(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The first argument is the total so far and the second the element; with a start value of 10,
  // the elements 1, 2 and 3 give 16.
  result = RValue(args[0].val + args[1].val);
}
void Descending(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Second minus first is positive when the first is smaller and so puts larger numbers in front:
  // 3,1,2 becomes 3,2,1.
  result = RValue(args[1].val - args[0].val);
}
int g_compareCalls = 0;
void ThrowingCompare(RValue&, CInstance*, CInstance*, int, RValue*) {
  // Lets two comparisons pass and throws on the third, so the counter has to be zeroed before a
  // sort.
  if (++g_compareCalls == 3) JS_ThrowTypeError("stop");
}

TEST_F(JsArray, MethodsAgreeWithNode) {
  // A new array for each row, because reverse and sort change the array they are called on.
  auto a123 = [] { return Arr({1, 2, 3}); };
  // Some rows sit on an edge. Sorting without a comparator goes by text, so 9,10,1,undefined,2
  // becomes 1,10,2,9 with undefined last. A single number given to the constructor is a length,
  // whereas the text '3' is one element and gives length 1.
  ExpectNode({
      {"[1,2,3].join()", S(Call(a123(), "join"))},
      {"[1,2,3].join('-')", S(Call(a123(), "join", {Str("-")}))},
      {"[1,null,undefined,4].join()", S(Call(Arr({1, Null(), RValue(), 4}), "join"))},
      {"[1,2,3].toString()", S(Call(a123(), "toString"))},
      {"[1].concat(4,[5,6])", S(Call(Arr({1}), "concat", {4, Arr({5, 6})}))},
      {"[1,2,3].reverse()", S(Call(a123(), "reverse"))},
      {"[1,2,3,4].reverse()", S(Call(Arr({1, 2, 3, 4}), "reverse"))},
      {"[1,2,3,4,5].slice(1,3)", S(Call(Arr({1, 2, 3, 4, 5}), "slice", {1, 3}))},
      {"[1,2,3,4,5].slice(-2)", S(Call(Arr({1, 2, 3, 4, 5}), "slice", {-2}))},
      {"[1,2,3,4,5].slice(3,1)", S(Call(Arr({1, 2, 3, 4, 5}), "slice", {3, 1}))},
      {"[1,2,3].indexOf(2)", S(Call(a123(), "indexOf", {2}))},
      {"[1,2,3].indexOf('2')", S(Call(a123(), "indexOf", {Str("2")}))},
      {"[1,2,1].lastIndexOf(1)", S(Call(Arr({1, 2, 1}), "lastIndexOf", {1}))},
      {"[1,2,3].lastIndexOf(3, 99)", S(Call(a123(), "lastIndexOf", {3, 99}))},
      {"[1,2,3].map(x => x * 2)", S(Call(a123(), "map", {Fn(JsStdArrayTwice)}))},
      {"[1,2,3].filter(x => x % 2)", S(Call(a123(), "filter", {Fn(IsOdd)}))},
      {"[1,2,3].some(x => x % 2)", S(Call(a123(), "some", {Fn(IsOdd)}))},
      {"[1,2,3].every(x => x % 2)", S(Call(a123(), "every", {Fn(IsOdd)}))},
      {"[1,3].every(x => x % 2)", S(Call(Arr({1, 3}), "every", {Fn(IsOdd)}))},
      {"[].every(x => x % 2)", S(Call(Arr({}), "every", {Fn(IsOdd)}))},
      {"[1,2,3].reduce((a, b) => a + b)", S(Call(a123(), "reduce", {Fn(Sum)}))},
      {"[1,2,3].reduce((a, b) => a + b, 10)", S(Call(a123(), "reduce", {Fn(Sum), 10}))},
      {"[].reduce((a, b) => a + b, 7)", S(Call(Arr({}), "reduce", {Fn(Sum), 7}))},
      {"[1,2,3].reduceRight((a, b) => a + b)", S(Call(a123(), "reduceRight", {Fn(Sum)}))},
      {"[3,1,2].sort((a, b) => b - a)", S(Call(Arr({3, 1, 2}), "sort", {Fn(Descending)}))},
      {"[9,10,1,undefined,2].sort()", S(Call(Arr({9, 10, 1, RValue(), 2}), "sort"))},
      {"['b','a','c'].sort()", S(Call(Arr({Str("b"), Str("a"), Str("c")}), "sort"))},
      {"Array.isArray([])", S(Static("Array", "isArray", {Arr({})}))},
      {"Array.isArray({})", S(Static("Array", "isArray", {Obj(JS_NewStandardObject())}))},
      {"Array.isArray()", S(Static("Array", "isArray"))},
      {"new Array(1, 2).length", S(Get(New("Array", {1, 2}).obj, "length"))},
      {"new Array('3').length", S(Get(New("Array", {Str("3")}).obj, "length"))},
      {"new Array(3).length", S(Get(New("Array", {3}).obj, "length"))},
  });
}

TEST_F(JsArray, MutatingMethodsAgreeWithNode) {
  RValue a = Arr({1, 2, 3});
  // Each result is turned into text at once, since the calls after it go on changing the same
  // array. Up to the unshift it goes from 1,2,3,4 to 2,3 and then to x,y,2,3.
  const std::string pushed = S(Call(a, "push", {4}));
  const std::string pushedNone = S(Call(a, "push"));
  const std::string popped = S(Call(a, "pop"));
  const std::string shifted = S(Call(a, "shift"));
  const std::string unshifted = S(Call(a, "unshift", {Str("x"), Str("y")}));
  const std::string afterUnshift = S(a);
  // Takes out y and 2 and puts in three items, so the tail has to move up: x,p,q,r,3.
  const std::string spliced = S(Call(a, "splice", {1, 2, Str("p"), Str("q"), Str("r")}));
  const std::string afterSplice = S(a);
  // The opposite case, three out and one in, moves the tail down: z,r,3.
  const std::string splicedShorter = S(Call(a, "splice", {0, 3, Str("z")}));
  // The first row creates a and the later ones change it, so the rows have to stay in the order of
  // the calls above.
  ExpectNode({
      {"(a = [1,2,3]).push(4)", pushed},
      {"a.push()", pushedNone},
      {"a.pop()", popped},
      {"a.shift()", shifted},
      {"a.unshift('x', 'y')", unshifted},
      {"a", afterUnshift},
      {"a.splice(1, 2, 'p', 'q', 'r')", spliced},
      {"a", afterSplice},
      {"a.splice(0, 3, 'z')", splicedShorter},
      {"a", S(a)},
  });
}

TEST_F(JsArray, HolesAndLength) {
  RValue a = Arr({1, Hole(), 3});
  EXPECT_EQ(S(Call(a, "join")), "1,3");  // the hole and one separator disappear
  RValue mapped = Call(a, "map", {Fn(JsStdArrayTwice)});
  EXPECT_EQ(JS_ArrayLength(mapped.obj), 3u);
  // map keeps the hole as a hole and does not store a result for it, while the length stays 3.
  EXPECT_EQ(JS_ArrayStore(mapped.obj)->slots[1].Kind(), KIND_UNSET);

  RValue b = Arr({Str("a"), Str("b"), Str("c")});
  RValue one(1);
  // Writing length resizes the store: 1 cuts off "b" and "c".
  JS_Put(b.obj, &one, "length", false);
  EXPECT_EQ(JS_ArrayLength(b.obj), 1u);
  RValue five(5);
  JS_Put(b.obj, &five, "length", false);
  EXPECT_EQ(JS_ArrayLength(b.obj), 5u);
  // Cells gained by raising the length hold undefined, and the old "b" and "c" do not return. The
  // constructor with a length, further down, leaves holes instead.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(JS_ArrayStore(b.obj)->slots[i].Kind(), KIND_UNDEFINED);

  RValue c = Arr({10, 20, 30, 40, 50, 60, 70, 80});
  // Leading zeros are ignored, so this is index 7, the last of eight elements.
  EXPECT_EQ(Get(c.obj, "007").val, 80);
  EXPECT_EQ(Get(c.obj, "").val, 10);

  RValue holes = New("Array", {3});
  EXPECT_EQ(Get(holes.obj, "length").val, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(JS_ArrayStore(holes.obj)->slots[i].Kind(), KIND_UNSET);
}

TEST_F(JsArray, OwnRulesWhereTheyDifferFromNode) {
  // An undefined separator is the text "undefined".
  EXPECT_EQ(S(Call(Arr({1, 2, 3}), "join", {RValue()})), "1undefined2undefined3");
  // concat appends non-array items as their texts.
  RValue c = Call(Arr({1}), "concat", {2, Arr({3})});
  EXPECT_EQ(JS_ArrayLength(c.obj), 3u);
  EXPECT_EQ(JS_ArrayStore(c.obj)->slots[1].Kind(), KIND_STRING);
  // A start of -1 means the last element; the 1 sits at index 0, before it, and is not found.
  EXPECT_EQ(Call(Arr({1, 2, 3}), "indexOf", {1, -1}).val, -1);
  // With no elements and no start value the result is unset, where node throws a TypeError.
  EXPECT_EQ(Call(Arr({}), "reduce", {Fn(Sum)}).Kind(), KIND_UNSET);
  EXPECT_EQ(Call(Arr({1, 2}), "push", {3}).val, 3);
}

TEST_F(JsArray, Errors) {
  // A length has to be a whole number that is not negative; 2.5 and -1 each break one half of that
  // rule.
  EXPECT_EQ(Thrown([] { New("Array", {2.5}); }), Error("RangeError", "NoMessage"));
  EXPECT_EQ(Thrown([] { New("Array", {-1}); }), Error("RangeError", "NoMessage"));
  // A length whose cells could not be allocated is refused the same way.
  EXPECT_EQ(Thrown([] { New("Array", {4294967295.0}); }), Error("RangeError", "NoMessage"));
  // This is 4294967296, one more than 32 bits can hold. Cut to 32 bits it would be 0 and pass for
  // an empty array.
  EXPECT_EQ(Thrown([] { New("Array", {Int64(int64_t(1) << 32)}); }),
            Error("RangeError", "NoMessage"));
  // An undefined comparator that is passed is an error, unlike a sort without arguments, which
  // goes by text.
  EXPECT_EQ(Thrown([] { Call(Arr({1}), "sort", {RValue()}); }),
            Error("TypeError", "Could not call comparison function from Array.prototype.sort"));
  // The methods are called without a callback, and the method's own name has to appear in the
  // message.
  for (const char* m : {"every", "some", "forEach", "map", "filter", "reduce", "reduceRight"}) {
    EXPECT_EQ(
        Thrown([m] { Call(Arr({1}), m); }),
        Error(
            "TypeError",
            (std::string("Could not call comparison function from Array.prototype.") + m).c_str()));
  }
  g_compareCalls = 0;
  RValue a = Arr({5, 4, 3, 2, 1});
  EXPECT_EQ(Thrown([&] { Call(a, "sort", {Fn(ThrowingCompare)}); }), Error("TypeError", "stop"));
  // The count stays at 3: the exception ends the sort at once, and its message arrives unchanged.
  EXPECT_EQ(g_compareCalls, 3);
}

}  // namespace
