// The model: one text laid out under one set of layout settings, shared by every
// element whose model cache name is the same. Its constructor registers it in the model
// cache and has the generator fill it; when the element fits its text into a box, the
// constructor generates it again at smaller scales until the text fits. Its methods live
// once in the class's statics and run with the model they were read from as self.
#include <algorithm>
#include <initializer_list>

#include "core/accessor.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_generator_names.h"
#include "game/inkstand/inkstand_helpers.h"

using namespace inkstand;

namespace inkstand::gen {
#define KVL_DEFINE_GEN_NAME(name) kvc::Var name(#name);
#define KVL_DEFINE_GEN_BUILTIN(name) kvc::Builtin name(#name);
namespace fn {
INKSTAND_GENERATOR_BUILTINS(KVL_DEFINE_GEN_BUILTIN)
}  // namespace fn
namespace global {
INKSTAND_GENERATOR_GLOBALS(KVL_DEFINE_GEN_NAME)
}  // namespace global
namespace member {
INKSTAND_GENERATOR_MEMBERS(KVL_DEFINE_GEN_NAME)
}  // namespace member
#undef KVL_DEFINE_GEN_NAME
#undef KVL_DEFINE_GEN_BUILTIN
}  // namespace inkstand::gen

namespace gm = inkstand::gen::member;
namespace model_names = inkstand::gen::member;

#define KVL_MODEL_METHOD(number)                                                          \
  RValue& KVL_METHOD(__inkstand_class_model, number)(CInstance * self, CInstance * other, \
                                                     RValue & result, int argc, RValue** args)
#define KVL_MODEL_FRAME(number) \
  kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_model, number), self, result)

RValue& kvl_GlobalScript___inkstand_class_model(CInstance* self, CInstance*, RValue& result, int,
                                                RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_class_model", self, result);
  frame.Line(1);
  kvc::BindConstructor(self, gen::global::__inkstand_class_model,
                       kvl_Script___inkstand_class_model);
  return result;
}

namespace {

// The generator has no more than this many runs per model: one plain, one at the first
// estimate, ten coarse steps, three refinements and one final pass.
constexpr int kCoarseSteps = 10;
constexpr int kRefinements = 3;

RValue Generate(const kvc::Self& me, const RValue& element) {
  return me.Script(kvl_Script___inkstand_generate_model, element);
}

void Reset(const kvc::Self& me) {
  me.Script(KVL_METHOD(__inkstand_class_model, 43932));
}

// The layout state of a new or reset model, in creation order; `wrapped` only on a new
// one.
void LayoutFields(const kvc::Self& me, bool fresh) {
  for (const kvc::Var* field : {&gm::characters, &member::lines, &gm::pages, &member::width,
                                &member::height, &member::min_x, &member::max_x})
    me[*field] = 0;
  me[member::valign] = kvc::Undefined();
  me[gm::fit_scale] = 1;
  if (fresh) me[gm::wrapped] = 0;
  me[gm::pages_array] = me(fn::NewKVLArray);
  me[gm::character_array] = kvc::Undefined();
  me[gm::glyph_ltrb_array] = kvc::Undefined();
  for (const kvc::Var* field :
       {&gm::events_char_array, &gm::events_name_array, &gm::events_data_array})
    me[*field] = me(fn::NewKVLArray);
}

// The fields of a new model after its cache name, in creation order.
void InitialFields(const kvc::Self& me) {
  me[member::last_drawn] = me.Global(builtin::current_time);
  me[member::flushed] = 0;
  me[member::uses_standard_font] = 0;
  me[member::uses_msdf_font] = 0;
  LayoutFields(me, true);
}

double Height(const kvc::Self& me) {
  const kvc::Value height = me[member::height];
  return RValue_ToReal(&height.Raw());
}

// Generations that do not fit their box are too tall at their scale.
bool TooTall(const kvc::Self& me, const kvc::Value& limit) {
  return limit < me[member::height] * me[gm::fit_scale];
}

void GenerateAt(const kvc::Self& me, const RValue& element, double scale) {
  Reset(me);
  me[gm::fit_scale] = scale;
  Generate(me, element);
}

// Lays the text out at smaller scales until its height fits the element's height limit:
// a coarse search down from the first estimate, three halvings of the last bracket, and
// the largest scale that fitted. Every tried scale stays positive: the coarse step never
// takes more than half of what is left.
void FitToBox(const kvc::Self& me, const kvc::Value& element) {
  const kvc::Value limit = element[member::wrap_max_height];
  if (!element[member::wrap_no_pages]) return;
  if (!(0 < limit)) return;
  if (!(limit < me[member::height])) return;
  double lower = RValue_ToReal(&limit.Raw()) / Height(me);
  double upper = 1;
  GenerateAt(me, element, lower);
  for (int step = 0; step < kCoarseSteps && TooTall(me, limit); ++step) {
    upper = lower;
    lower -= std::min(0.1, lower / 2);
    GenerateAt(me, element, lower);
  }
  for (int pass = 0; pass < kRefinements; ++pass) {
    const double scale = (upper - lower) * 0.5 + lower;
    GenerateAt(me, element, scale);
    if (TooTall(me, limit))
      upper = scale;
    else
      lower = scale;
  }
  if (TooTall(me, limit)) GenerateAt(me, element, lower);
  const kvc::Value fit = me[gm::fit_scale];
  me[member::width] *= fit;
  me[member::height] *= fit;
  RValue pages = me[gm::pages_array];
  const kvc::Value first = *pages[0];
  first[member::width] *= fit;
  first[member::height] *= fit;
}

}  // namespace

// function __inkstand_class_model(_element, _cache_name) constructor
// {
//     static draw = ...; static flush = ...; ... (the fifteen methods below)
//     cache_name = _cache_name;
//     var _old = __inkstand_mcache_dict[? cache_name];
//     if (_old != undefined && weak_ref_alive(_old) && !_old.ref.flushed)
//     {
//         __inkstand_trace("Warning! Rebuilding model \"", cache_name, "\"");
//         _old.ref.flush();
//     }
//     ds_map_set(__inkstand_mcache_dict, cache_name, weak_ref_create(self));
//     ds_list_add(__inkstand_mcache_name_list, cache_name);
//     last_drawn = current_time; ... events_data_array = [];
//     __inkstand_generate_model(_element);
//     if (_element.wrap_no_pages && height > _element.wrap_max_height) ... (fit to box)
// }
RValue& kvl_Script___inkstand_class_model(CInstance* self, CInstance* other, RValue& result,
                                          int argc, RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_class_model", self, result);
  kvc::Self me(self, other);
  kvc::Constructor constructor(self, "kvl_Script___inkstand_class_model",
                               kvl_Script___inkstand_class_model_CodeId.id);
#define KVL_BIND_MODEL_METHOD(X, name, number) \
  constructor.StaticMethod(model_names::name, KVL_METHOD(__inkstand_class_model, number));
  INKSTAND_MODEL_METHODS(KVL_BIND_MODEL_METHOD, )
#undef KVL_BIND_MODEL_METHOD
  kvc::Holder hold(self);
  const RValue& element = kvc::Arg(argc, args, 0);
  const RValue name = kvc::Arg(argc, args, 1);
  frame.Line(3);
  me[member::cache_name] = name;
  frame.Line(5);
  const kvc::Value dictionary = me.Global(global::__inkstand_mcache_dict);
  const kvc::Value entry = me(fn::ds_map_find_value, dictionary, name);
  if (entry != kvc::Undefined() && me(fn::weak_ref_alive, entry)) {
    const kvc::Value old = entry[member::ref];
    if (!old[member::flushed]) {
      frame.Line(7);
      me.Script(kvl_Script___inkstand_trace, "Warning! Rebuilding model \"", name, "\"");
      CallMember(self, other, old, member::flush);
    }
  }
  frame.Line(10);
  me(fn::ds_map_set, dictionary, name, me(fn::weak_ref_create, kvc::Self(self)));
  me(fn::ds_list_add, me.Global(global::__inkstand_mcache_name_list), name);
  frame.Line(13);
  InitialFields(me);
  // A generation that fails must not leave a half-built model in the cache for the
  // next element of the same name: the model takes itself out before the error goes on.
  try {
    frame.Line(35);
    Generate(me, element);
    frame.Line(37);
    FitToBox(me, element);
  } catch (...) {
    me.Script(KVL_METHOD(__inkstand_class_model, 39991));
    throw;
  }
  return result;
}

// flush(): the model's vertex buffers are released, its cache entry goes and it is
// flushed for good; a second call does nothing.
KVL_MODEL_METHOD(39991) {
  KVL_MODEL_FRAME(39991);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  frame.Line(400);
  if (me[member::flushed]) return result;
  Reset(me);
  me(fn::ds_map_delete, me.Global(global::__inkstand_mcache_dict), me[member::cache_name]);
  me[member::flushed] = 1;
  return result;
}

// reset(): every page flushed, the layout state back to a new model's.
KVL_MODEL_METHOD(43932) {
  KVL_MODEL_FRAME(43932);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  kvc::Holder hold(self);
  frame.Line(440);
  RValue pages = me[gm::pages_array];
  const RValue n = me(fn::array_length, pages);
  for (int32_t i = 0; i < RValue_ToInt32(&n); ++i)
    CallMember(self, other, *pages[i], member::__flush);
  frame.Line(444);
  LayoutFields(me, false);
  return result;
}

namespace {

// A page number given: not undefined and 0 or more.
bool PageGiven(const kvc::Value& page) {
  return page != kvc::Undefined() && !(page < 0);
}

// pages_array[page], the page number truncated.
kvc::Value PageAt(const kvc::Self& me, const kvc::Value& page) {
  RValue pages = me[gm::pages_array];
  return *pages[int32_t(RValue_ToInt64(&page.Raw()))];
}

// The page of a page-0-fallback getter.
kvc::Value PageOrFirst(const kvc::Self& me, int argc, RValue** args) {
  const kvc::Value page = kvc::Arg(argc, args, 0);
  return PageAt(me, PageGiven(page) ? page : kvc::Value(0));
}

RValue Box(CInstance* other, const kvc::Value& from, int32_t literalCodeId, const char* className,
           TCompiledRoutine literal) {
  RValue box = NewLiteral(literalCodeId, className);
  kvc::CallDirect(literal, AsInstance(box.obj), other, from[member::min_x], from[member::max_x],
                  from[member::height], from[member::width], from[member::height]);
  return box;
}

void FillBox(const kvc::Self& me, int argc, RValue** args) {
  kvc::Holder hold(me.Instance());
  me[member::left] = kvc::Arg(argc, args, 0);
  me[member::top] = 0;
  me[member::right] = kvc::Arg(argc, args, 1);
  me[member::bottom] = kvc::Arg(argc, args, 2);
  me[member::width] = kvc::Arg(argc, args, 3);
  me[member::height] = kvc::Arg(argc, args, 4);
}

}  // namespace

// get_bbox(page): the box of one page, or of the whole model without a page.
KVL_MODEL_METHOD(54853) {
  KVL_MODEL_FRAME(54853);
  const int32_t kCode = KVL_CODE_ID(KVL_METHOD(__inkstand_class_model, 54853)).id;
  StoreLiteral(kCode, gm::___struct___0, KVL_LITERAL(0, __inkstand_class_model, 54853));
  StoreLiteral(kCode, gm::___struct___1, KVL_LITERAL(1, __inkstand_class_model, 54853));
  kvc::Self me(self, other);
  const kvc::Value page = kvc::Arg(argc, args, 0);
  frame.Line(549);
  if (PageGiven(page)) {
    result =
        Box(other, PageAt(me, page), KVL_CODE_ID(KVL_LITERAL(0, __inkstand_class_model, 54853)).id,
            KVL_LITERAL_NAME(0, __inkstand_class_model, 54853),
            KVL_LITERAL(0, __inkstand_class_model, 54853));
  } else {
    frame.Line(560);
    result = Box(other, kvc::Value(kvc::Self(self)),
                 KVL_CODE_ID(KVL_LITERAL(1, __inkstand_class_model, 54853)).id,
                 KVL_LITERAL_NAME(1, __inkstand_class_model, 54853),
                 KVL_LITERAL(1, __inkstand_class_model, 54853));
  }
  return result;
}

// The two box literals: left, right, bottom, width, height; top is 0.
RValue& KVL_LITERAL(0, __inkstand_class_model, 54853)(CInstance* self, CInstance* other,
                                                      RValue& result, int argc, RValue** args) {
  kvc::Frame frame(KVL_LITERAL_NAME(0, __inkstand_class_model, 54853), self, result);
  FillBox(kvc::Self(self, other), argc, args);
  return result;
}
RValue& KVL_LITERAL(1, __inkstand_class_model, 54853)(CInstance* self, CInstance* other,
                                                      RValue& result, int argc, RValue** args) {
  kvc::Frame frame(KVL_LITERAL_NAME(1, __inkstand_class_model, 54853), self, result);
  FillBox(kvc::Self(self, other), argc, args);
  return result;
}

// The getters, each one field: of the model (SELF), of a given page or else the model
// (PAGE_OR_MODEL), or of a given page or else page 0 (PAGE_OR_FIRST).
namespace {

enum class From { SELF, PAGE_OR_MODEL, PAGE_OR_FIRST };

kvc::Value Read(const kvc::Self& me, From from, const kvc::Var& field, int argc, RValue** args) {
  const kvc::Value page = kvc::Arg(argc, args, 0);
  switch (from) {
    case From::SELF:
      break;
    case From::PAGE_OR_MODEL:
      if (PageGiven(page)) return PageAt(me, page)[field];
      break;
    case From::PAGE_OR_FIRST:
      return PageOrFirst(me, argc, args)[field];
  }
  return me[field];
}

}  // namespace

#define KVL_MODEL_GETTER(number, from, field)         \
  KVL_MODEL_METHOD(number) {                          \
    KVL_MODEL_FRAME(number);                          \
    kvc::Self me(self, other);                        \
    result = Read(me, From::from, field, argc, args); \
    return result;                                    \
  }
KVL_MODEL_GETTER(62184, PAGE_OR_MODEL, member::width)   // get_width(page)
KVL_MODEL_GETTER(64765, PAGE_OR_MODEL, member::height)  // get_height(page)
KVL_MODEL_GETTER(67256, SELF, gm::pages_array)          // get_page_array(): the array itself
KVL_MODEL_GETTER(68097, SELF, gm::pages)                // get_pages()
KVL_MODEL_GETTER(69058, PAGE_OR_FIRST, member::height)  // get_page_height(page)
KVL_MODEL_GETTER(70729, PAGE_OR_FIRST, member::width)   // get_page_width(page)
KVL_MODEL_GETTER(722310, SELF, gm::wrapped)             // get_wrapped()
KVL_MODEL_GETTER(732911, PAGE_OR_FIRST, member::lines)  // get_line_count(page)
#undef KVL_MODEL_GETTER

// get_ltrb_array(): per-glyph boxes are not recorded.
KVL_MODEL_METHOD(750712) {
  KVL_MODEL_FRAME(750712);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  frame.Line(7508);
  me.Script(kvl_Script___inkstand_error,
            "INKSTAND_CREATE_GLYPH_LTRB_ARRAY is not enabled\nPlease set this macro to "
            "<true> to use this function");
  result = me(fn::NewKVLArray);
  return result;
}

// __new_page(): a new page at index `pages` of pages_array.
KVL_MODEL_METHOD(789413) {
  KVL_MODEL_FRAME(789413);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  kvc::Holder hold(self);
  frame.Line(7895);
  const RValue page =
      Construct(self, other, global::__inkstand_class_page, kvl_Script___inkstand_class_page);
  const kvc::Value pages = me[gm::pages];
  me(fn::array_set, me[gm::pages_array], double(RValue_ToInt64(&pages.Raw())), page);
  me[gm::pages] = pages + 1;
  result = page;
  return result;
}

// __new_event(position, name, data): one entry at the same index of the three arrays.
KVL_MODEL_METHOD(811614) {
  KVL_MODEL_FRAME(811614);
  kvc::Self me(self, other);
  frame.Line(8117);
  const RValue chars = me[gm::events_char_array];
  const RValue i = me(fn::array_length, chars);
  me(fn::array_set, chars, i, kvc::Arg(argc, args, 0));
  me(fn::array_set, me[gm::events_name_array], i, kvc::Arg(argc, args, 1));
  me(fn::array_set, me[gm::events_data_array], i, kvc::Arg(argc, args, 2));
  return result;
}
