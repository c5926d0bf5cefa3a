// The look-ahead of the frame's long walks: after the list changed since the last walk,
// the instance a step asks for ahead is still the one the walk reaches kAhead steps
// later, apart from the few steps around each change; and a walk begun inside another
// of the same list leaves the outer one's look-ups within what either walk met.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "run/walk_hint.h"

namespace {

// Stand-ins for the fields the walks record: the hint compares and hands back addresses only.
std::vector<char> g_places(1 << 20);
const void* Field(int n) {
  return static_cast<const void*>(&g_places[size_t(n)]);
}

std::vector<const void*> Fields(int count) {
  std::vector<const void*> items;
  for (int n = 0; n < count; ++n) items.push_back(Field(n));
  return items;
}

// Walks `order` with the hint; answers at how many steps the instance asked for ahead
// was not the one the walk then met kAhead steps on.
int Mispredicted(WalkHint& hint, const std::vector<const void*>& order) {
  int wrong = 0;
  for (size_t step = 0; step < order.size(); ++step) {
    const void* ahead = hint.Ahead(step);
    const size_t later = step + WalkHint::kAhead;
    if (later < order.size() && ahead != order[later]) ++wrong;
    hint.Visit(step, order[step]);
  }
  hint.End(order.size());
  return wrong;
}

constexpr int kSpoiled = int(WalkHint::kAhead) + 2;

struct Change {
  const char* name;
  // How many steps may ask for the wrong instance ahead: each change spoils the steps
  // that asked across it before the walk reached it, and the search around it may take
  // a step or two; instances the last walk never met cannot be asked for.
  int allowed;
  void (*apply)(std::vector<const void*>& order, std::mt19937& random);
};

const Change kChanges[] = {
    {"unchanged", 0, [](std::vector<const void*>&, std::mt19937&) {}},
    // A run of instances at the front goes (the first of each depth destroyed together).
    {"the first hundred leave", kSpoiled,
     [](std::vector<const void*>& order, std::mt19937&) {
       order.erase(order.begin(), order.begin() + 100);
     }},
    // What a hundred depth changes do: the first hundred go to the ends of other runs.
    {"the first hundred move to scattered places", 100 * kSpoiled,
     [](std::vector<const void*>& order, std::mt19937& random) {
       std::vector<const void*> moved(order.begin(), order.begin() + 100);
       order.erase(order.begin(), order.begin() + 100);
       for (const void* i : moved)
         order.insert(order.begin() + ptrdiff_t(random() % order.size()), i);
     }},
    {"a hundred new ones join at scattered places", 100 * kSpoiled,
     [](std::vector<const void*>& order, std::mt19937& random) {
       for (int n = 0; n < 100; ++n)
         order.insert(order.begin() + ptrdiff_t(random() % order.size()), Field(20000 + n));
     }},
    {"a hundred scattered ones leave", 100 * kSpoiled,
     [](std::vector<const void*>& order, std::mt19937& random) {
       for (int n = 0; n < 100; ++n)
         order.erase(order.begin() + ptrdiff_t(random() % order.size()));
     }},
    // The searches grow rarer along the run and find the old order again soon after it.
    {"a run of three hundred joins in the middle", 300 + kSpoiled + 300 / 4,
     [](std::vector<const void*>& order, std::mt19937&) {
       std::vector<const void*> run;
       for (int n = 0; n < 300; ++n) run.push_back(Field(30000 + n));
       order.insert(order.begin() + 5000, run.begin(), run.end());
     }},
};

TEST(WalkHintTest, LooksAheadAlongTheLastOrderAcrossChangesSinceIt) {
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    std::mt19937 random(98);
    WalkHint hint;
    std::vector<const void*> order = Fields(10000);
    Mispredicted(hint, order);
    // The second of two walks over the same order predicts every step.
    EXPECT_EQ(Mispredicted(hint, order), 0);
    change.apply(order, random);
    EXPECT_LE(Mispredicted(hint, order), change.allowed);
    // The changed order is then the record.
    EXPECT_EQ(Mispredicted(hint, order), 0);
  }
}

TEST(WalkHintTest, AReorderedListIsRecordedAndNextTimePredictedWhole) {
  WalkHint hint;
  std::vector<const void*> order = Fields(20000);
  Mispredicted(hint, order);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  Mispredicted(hint, order);
  EXPECT_EQ(Mispredicted(hint, order), 0);
  // A shorter walk drops what lies beyond it; a longer one grows the record.
  order.resize(15000);
  Mispredicted(hint, order);
  EXPECT_EQ(Mispredicted(hint, order), 0);
  for (int n = 0; n < 500; ++n) order.push_back(Field(40000 + n));
  Mispredicted(hint, order);
  EXPECT_EQ(Mispredicted(hint, order), 0);
}

TEST(WalkHintTest, AWalkInsideAnotherOfTheSameListKeepsLookupsWithinWhatWasMet) {
  WalkHint hint;
  std::vector<const void*> outer = Fields(3000);
  Mispredicted(hint, outer);
  std::vector<const void*> changed = outer;
  changed.erase(changed.begin() + 10, changed.begin() + 400);
  std::vector<const void*> inner(changed.begin() + 50, changed.begin() + 1200);
  std::vector<const void*> met = outer;
  met.insert(met.end(), inner.begin(), inner.end());
  std::sort(met.begin(), met.end());
  auto known = [&](const void* i) { return !i || std::binary_search(met.begin(), met.end(), i); };
  for (size_t step = 0; step < changed.size(); ++step) {
    ASSERT_TRUE(known(hint.Ahead(step))) << step;
    hint.Visit(step, changed[step]);
    if (step == 700) Mispredicted(hint, inner);
  }
  hint.End(changed.size());
  for (size_t step = 0; step < changed.size(); ++step) {
    ASSERT_TRUE(known(hint.Ahead(step))) << step;
    hint.Visit(step, changed[step]);
  }
  hint.End(changed.size());
  EXPECT_EQ(Mispredicted(hint, changed), 0);
}

}  // namespace
