// The brewing screen's two recipe scripts: what a raw ingredient breaks into in the
// decanter, and what a stirred 2 x 2 block of the cauldron becomes. Brew item ids are
// 64-bit integers; they compare by value within the math epsilon.
#include "core/value_ops.h"
#include "game/philtrone/global_script.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace philtrone::fn {
namespace {
kvc::Builtin array_create("array_create"), NewKVLArray("@@NewKVLArray@@"),
    ds_list_sort("ds_list_sort"), ds_list_find_value("ds_list_find_value");
}  // namespace
}  // namespace philtrone::fn

namespace {

RValue Id(int64_t id) {
  return Value_Int64(id);
}

// The decanter's rows: each ingredient's essences in the order they are poured.
constexpr int64_t kDecant[6][6] = {{7, 7, 7, 7, 7, 7}, {8, 8, 8, 8, 8}, {9, 9, 9, 9},
                                   {7, 7, 9, 9},       {9, 9, 8, 8},    {8, 8, 7, 7}};
constexpr int kDecantCount[6] = {6, 5, 4, 4, 4, 4};

}  // namespace

RValue& kvl_Script_get_decant(CInstance* self, CInstance* other, RValue& result, int argc,
                              RValue** args) {
  kvc::Frame frame("kvl_Script_get_decant", self, result);
  kvc::Self me(self, other);
  const RValue zeros = me(fn::array_create, 4.0);
  const RValue& ingredient = kvc::Arg(argc, args, 0);
  for (int row = 0; row < 6; ++row) {
    if (!kvc::Equal(ingredient, RValue(row))) continue;
    RValue values[6];
    RValue* pointers[6];
    for (int k = 0; k < kDecantCount[row]; ++k) {
      values[k] = Id(kDecant[row][k]);
      pointers[k] = &values[k];
    }
    result = kvc::CallIndex(fn::NewKVLArray.index, self, other, kDecantCount[row], pointers);
    return result;
  }
  me.Script(kvl_Script_log, "ERROR: NO DECANT RECIPE FOUND");
  result = zeros;
  return result;
}

RValue& kvl_Script_cauldron_stirmix(CInstance* self, CInstance* other, RValue& result, int argc,
                                    RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_stirmix", self, result);
  kvc::Self me(self, other);
  const RValue& list = kvc::Arg(argc, args, 0);
  me(fn::ds_list_sort, list, 1.0);
  const RValue a = me(fn::ds_list_find_value, list, 0.0);
  const RValue b = me(fn::ds_list_find_value, list, 1.0);
  const RValue c = me(fn::ds_list_find_value, list, 2.0);
  const RValue d = me(fn::ds_list_find_value, list, 3.0);
  auto is = [&](int64_t w, int64_t x, int64_t y, int64_t z) {
    return kvc::Equal(a, Id(w)) && kvc::Equal(b, Id(x)) && kvc::Equal(c, Id(y)) &&
           kvc::Equal(d, Id(z));
  };
  if (is(7, 7, 7, 10))
    result = Id(16);
  else if (is(7, 9, 10, 10))
    result = Id(17);
  else if (is(7, 8, 12, 12))
    result = Id(18);
  else if (is(8, 8, 11, 12))
    result = Id(19);
  else if ((kvc::Equal(a, b) && kvc::Equal(b, c)) || (kvc::Equal(b, c) && kvc::Equal(c, d)))
    result = b;  // three equal ids: the list's own element
  else if (is(7, 7, 8, 8))
    result = Id(12);
  else if (is(7, 7, 9, 9))
    result = Id(10);
  else if (is(8, 8, 9, 9))
    result = Id(11);
  else
    result = Id(15);
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(get_decant)
PHILTRONE_GLOBAL_SCRIPT(cauldron_stirmix)
