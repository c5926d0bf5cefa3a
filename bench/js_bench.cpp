// Costs of the object layer's property operations and conversions.
#include <benchmark/benchmark.h>

#include "vm/js/js_convert.h"
#include "vm/js/js_object.h"
#include "vm/variable_registry.h"
#include "vm/vm_hooks.h"

namespace {

// The static initialiser runs once, on the first call, and sets up the registries and hooks before
// it makes the objects. Later calls return the same object, so a value one benchmark puts stays
// for the next.
VXObjectBase* Prepared() {
  static VXObjectBase* object = [] {
    VM_InitRegistries();
    JS_RegisterObjectModelHooks();
    VXObjectBase* proto = JS_NewStandardObject();
    for (const char* name : {"alpha", "beta", "gamma", "delta"})
      proto->AddNumber(name, 1, JS_ATTR_ALL);
    VXObjectBase* o = JS_NewStandardObject();
    o->prototype = proto;
    o->AddNumber("own", 2, JS_ATTR_ALL);
    return o;
  }();
  return object;
}

// "gamma" is on the prototype only, so each get must miss on the object itself before it follows
// the link.
void BM_JsGetInherited(benchmark::State& state) {
  VXObjectBase* o = Prepared();
  for (auto _ : state) {
    RValue out;
    JS_Get(o, &out, "gamma");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_JsGetInherited);

void BM_JsPutOwn(benchmark::State& state) {
  VXObjectBase* o = Prepared();
  RValue v(3.0);
  // Prepared already added "own", so this overwrites a value and adds no property.
  for (auto _ : state) JS_Put(o, &v, "own", false);
}
BENCHMARK(BM_JsPutOwn);

// Blanks, sign, fraction and exponent in one text, which stands for -12.345.
void BM_JsStringToNumber(benchmark::State& state) {
  const RValue text("  -1234.5e-2 ");
  for (auto _ : state) {
    RValue out;
    F_JS_ToNumber(&out, &text, false);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_JsStringToNumber);

void BM_JsAbstractEqualsStringNumber(benchmark::State& state) {
  const RValue text("42"), number(42.0);
  for (auto _ : state) {
    double eq;
    JS_AbstractEquals(&eq, &text, &number);
    benchmark::DoNotOptimize(eq);
  }
}
BENCHMARK(BM_JsAbstractEqualsStringNumber);

}  // namespace
