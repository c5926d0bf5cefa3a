/*
 * Checks lists and maps at two levels: directly on CDS_List and CDS_Map objects, where capacity,
 * order and nodes are visible, and through the ds_ built-ins, where results, error texts and
 * destruction by mark are. Structures made by built-ins are named by index, so those tests pass
 * indices around and ask ds_exists what is left. The larger map test works out hashes and
 * iteration order separately and compares.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/crc32.h"
#include "core/value_array.h"
#include "core/value_ops.h"
#include "data/ds_common.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "ds_test_util.h"

using namespace dstest;

namespace {

class DsListTest : public DsTest {};

TEST_F(DsListTest, GrowthFollowsTheAppendAndSetRules) {
  CDS_List list;
  RValue v{1.0};
  list.Add(&v);
  // The first append reserves 16 entries at once; the loop below brings the count to 17, which
  // takes the capacity to 32.
  EXPECT_EQ(list.capacity, 16);
  for (int i = 1; i < 17; ++i) list.Add(&v);
  EXPECT_EQ(list.capacity, 32);
  CDS_List sparse;
  // Setting past the end extends the list: index 5 on an empty list gives 6 entries, and the
  // skipped 0 to 4 become the number 0.
  sparse.Set(5, &v);
  EXPECT_EQ(sparse.Size(), 6);
  EXPECT_EQ(sparse.GetAt(3)->kind, uint32_t(KIND_NUMBER));
  EXPECT_EQ(sparse.GetAt(3)->val, 0.0);
  EXPECT_EQ(ErrorOf([&] { sparse.Set(-1, &v); }), "DS_LIST index is negative (-1)\n");
  // Insert at the count appends; one past it does nothing.
  sparse.Insert(6, &v);
  sparse.Insert(8, &v);
  EXPECT_EQ(sparse.Size(), 7);
}

TEST_F(DsListTest, FindAndSortUseThePrecision) {
  CDS_List list;
  // The first value is 1e-05 away from 0.5 and the second 1e-09, so finding 0.5 at index 1 shows
  // that the starting precision lies between the two.
  for (double d : {0.50001, 0.500000001, 3.0, -2.0}) {
    RValue v{d};
    list.Add(&v);
  }
  RValue half{0.5};
  EXPECT_EQ(list.Find(&half), 1);
  // The sign is dropped when the precision is stored. With 0.5, a search for 2.6 passes over the
  // first two entries, 2.1 away, and takes 3.0, 0.4 away.
  DsPrecision_Set(-0.5);
  EXPECT_EQ(DsPrecision, 0.5);
  RValue two{2.6};
  EXPECT_EQ(list.Find(&two), 2);
  DsPrecision_Set(1e-08);
  list.Sort(false);
  EXPECT_EQ(list.GetAt(0)->val, 3.0);
  EXPECT_EQ(list.GetAt(3)->val, -2.0);
  list.Sort(true);
  EXPECT_EQ(list.GetAt(0)->val, -2.0);
  EXPECT_EQ(list.GetAt(3)->val, 3.0);
  // An array is found only as the same array.
  RValue a1, a2;
  RValue_MakeArray(&a1);
  RValue_MakeArray(&a2);
  // Four numbers precede it, so the array lands at index 4. A list holding an array also has a
  // proxy, which Clear must drop.
  list.Add(&a1);
  EXPECT_EQ(list.Find(&a1), 4);
  EXPECT_EQ(list.Find(&a2), -1);
  EXPECT_NE(list.proxy, nullptr);
  list.Clear();
  EXPECT_EQ(list.proxy, nullptr);
}

TEST_F(DsListTest, ClearDestroysTheMarkedMapOnce) {
  RValue outer = Call("ds_list_create");
  RValue map = Call("ds_map_create");
  Call("ds_list_add", {outer, map});
  Call("ds_list_mark_as_map", {outer, RValue(0)});
  // The copy carries the mark as well, so two lists now claim the same map.
  RValue copy = Call("ds_list_create");
  Call("ds_list_copy", {copy, outer});
  EXPECT_EQ(Call("ds_list_is_map", {copy, RValue(0)}).val, 1.0);
  Call("ds_list_clear", {outer});
  EXPECT_EQ(Num(Call("ds_exists", {map, RValue(DS_KIND_MAP)})), 0);
  // The map went with the first list. This clear meets a mark whose map no longer exists and must
  // still empty the list.
  Call("ds_list_clear", {copy});
  EXPECT_EQ(Num(Call("ds_list_size", {copy})), 0);
}

TEST_F(DsListTest, AMarkLeavesAloneAStructureThatLaterTookTheSlot) {
  RValue outer = Call("ds_list_create");
  RValue map = Call("ds_map_create");
  Call("ds_list_add", {outer, map});
  Call("ds_list_mark_as_map", {outer, RValue(0)});
  // Destroying the map directly leaves the mark in outer naming a freed slot.
  Call("ds_map_destroy", {map});
  RValue other = Call("ds_map_create");
  ASSERT_EQ(Num(other), Num(map));  // the freed slot is reused
  // If the mark were followed by index alone, this would take the unrelated new map with it.
  Call("ds_list_destroy", {outer});
  EXPECT_EQ(Num(Call("ds_exists", {other, RValue(DS_KIND_MAP)})), 1);
}

// The first entry of a marks m, the entry of m marks a, and the second entry of a marks a itself.
// Destroying a has to end although the marks lead back to it, and both structures must be gone
// afterwards.
TEST_F(DsListTest, MarksThatFormACycleDestroyEachStructureOnce) {
  RValue a = Call("ds_list_create");
  RValue m = Call("ds_map_create");
  Call("ds_list_add", {a, m});
  Call("ds_list_mark_as_map", {a, RValue(0)});
  Call("ds_map_add_list", {m, RValue("back"), a});
  Call("ds_list_add", {a, a});
  Call("ds_list_mark_as_list", {a, RValue(1)});
  Call("ds_list_destroy", {a});
  EXPECT_EQ(Num(Call("ds_exists", {a, RValue(DS_KIND_LIST)})), 0);
  EXPECT_EQ(Num(Call("ds_exists", {m, RValue(DS_KIND_MAP)})), 0);
}

TEST_F(DsListTest, BuiltinResults) {
  RValue l = Call("ds_list_create");
  EXPECT_EQ(ErrorOf([&] { Call("ds_list_add", {l}); }),
            "Data structure with index does not exist.");
  Call("ds_list_add", {l, RValue(1), RValue("b"), RValue(3)});
  EXPECT_EQ(Str(Call("ds_list_find_value", {l, RValue(1)})), "b");
  EXPECT_EQ(Call("ds_list_find_value", {l, RValue(3)}).Kind(), uint32_t(KIND_UNDEFINED));
  EXPECT_EQ(Num(Call("ds_list_mark_as_map", {l, RValue(3)})), -1);
  EXPECT_EQ(Call("ds_list_is_list", {l, RValue(9)}).Kind(), uint32_t(KIND_UNDEFINED));
  EXPECT_EQ(Num(Call("ds_list_set_post", {l, RValue(0), RValue(10)})), 1);
  EXPECT_EQ(Num(Call("ds_list_set_pre", {l, RValue(0), RValue(11)})), 11);
  EXPECT_EQ(ErrorOf([&] {
              Call("ds_list_set_post", {l, RValue(-1), RValue(0)});
            }),
            "DS_LIST index is negative (-1)\n");
  Call("ds_list_set", {l, RValue(-1), RValue(0)});  // a console line, nothing else
  EXPECT_EQ(Num(Call("ds_list_size", {l})), 3);
  Call("ds_list_destroy", {l});
  Call("ds_list_destroy", {l});  // an empty in-range slot: no error
}

class DsMapTest : public DsTest {};

std::string Keys(CDS_Map& map) {
  std::string keys;
  for (CDS_Map::Node* n = map.FirstNode(); n != nullptr; n = map.NextNode(n))
    keys += Str(n->value->key);
  return keys;
}

TEST_F(DsMapTest, OneBucketKeepsInsertionOrderAndSetKeepsThePlace) {
  // With a single bucket all keys share one chain, so iteration order is insertion order.
  CDS_Map map(1);
  for (const char* k : {"d", "a", "c", "b"}) {
    RValue key(k), value{1.0};
    EXPECT_TRUE(map.Add(&key, &value));
  }
  RValue a("a"), v{2.0};
  // Add refuses a key that is present and leaves its entry alone; Set overwrites the value without
  // moving the entry.
  EXPECT_FALSE(map.Add(&a, &v));
  EXPECT_EQ(Keys(map), "dacb");
  map.Set(&a, &v);
  EXPECT_EQ(Keys(map), "dacb");
  EXPECT_EQ(map.FindNode(&a)->value.val, 2.0);
  // Deleting and adding again does move the key: dacb loses a to become dcb, and a joins at the
  // end.
  map.Delete(&a);
  map.Add(&a, &v);
  EXPECT_EQ(Keys(map), "dcba");
  RValue d("d"), b("b");
  EXPECT_EQ(Str(map.FindNext(&d)->key), "c");
  EXPECT_EQ(map.FindPrevious(&d), nullptr);
  EXPECT_EQ(map.FindNext(&a), nullptr);
  EXPECT_EQ(Str(map.FindLast()->key), "a");
}

TEST_F(DsMapTest, IterationRunsBucketByBucket) {
  // With 256 buckets the order follows the key hashes, not the insertion order.
  CDS_Map map;
  for (int i = 0; i < 50; ++i) {
    RValue k{double(i)}, v{double(i)};
    map.Add(&k, &v);
  }
  int32_t previousBucket = -1;
  int count = 0;
  for (CDS_Map::Node* n = map.FirstNode(); n != nullptr; n = map.NextNode(n)) {
    int32_t bucket = int32_t(DsMap_HashKey(&n->value->key) & 255u);
    EXPECT_GE(bucket, previousBucket);
    previousBucket = bucket;
    ++count;
  }
  EXPECT_EQ(count, 50);
}

TEST_F(DsMapTest, KeysMatchByHashAndValue) {
  CDS_Map map;
  RValue seven{7.0}, tenth{0.3}, empty(""), v{1.0};
  map.Add(&seven, &v);
  map.Add(&tenth, &v);
  map.Add(&empty, &v);
  RValue i7;
  i7.v32 = 7;
  i7.kind = KIND_INT32;
  EXPECT_TRUE(map.Exists(&i7));
  // As a double, 0.1 + 0.2 is 0.30000000000000004, so it misses the key 0.3: no tolerance is
  // applied to keys.
  RValue sum{0.1 + 0.2};
  EXPECT_FALSE(map.Exists(&sum));
  EXPECT_TRUE(map.Exists(&empty));
  // The empty text hashes to all ones, which keeps it apart from undefined, whose hash is 0.
  EXPECT_EQ(DsMap_HashKey(&empty), 0xFFFFFFFFu);
}

// A key's hash is the CRC-32 of its bytes as the map has always taken them (a number's 8
// bytes, a reference's first 4, a text's characters, the other numeric kinds as the number
// they convert to), so the buckets and the iteration order stay as they were: a table of
// keys of every kind, hashed, stored, found and iterated.
TEST_F(DsMapTest, KeysOfEveryKindHashFindAndIterateAsBefore) {
  auto crcOf = [](const void* p, int32_t n) {
    return CRC32_Compute(static_cast<const uint8_t*>(p), n);
  };
  static int anchor = 0;
  RValue array;
  RValue_MakeArray(&array);
  RValue pointer;
  pointer.ptr = &anchor;
  pointer.kind = KIND_PTR;
  RValue i32;
  i32.v32 = -41;
  i32.kind = KIND_INT32;
  RValue truth;
  truth.val = 1.0;
  truth.kind = KIND_BOOL;
  RValue undefined;
  undefined.kind = KIND_UNDEFINED;
  const std::string longText(53, 'q');
  struct Case {
    RValue key;
    uint32_t hash;
  };
  std::vector<Case> cases;
  for (double d : {0.0, 2.5, -7.0, 1e300, 65536.0 + 0.125})
    cases.push_back({RValue(d), crcOf(&d, 8)});
  for (const char* t : {"", "x", "seven ch", "eight ch", "a text of seventeen", longText.c_str()})
    cases.push_back({RValue(t), CRC32_String(t)});
  cases.push_back({array, crcOf(&array.ptr, 4)});
  cases.push_back({pointer, crcOf(&pointer.ptr, 4)});
  const double asI32 = -41.0, asI64 = 1099511627776.0, asBool = 1.0;
  cases.push_back({i32, crcOf(&asI32, 8)});
  cases.push_back({Value_Int64(int64_t(1) << 40), crcOf(&asI64, 8)});
  cases.push_back({truth, crcOf(&asBool, 8)});
  // A hash of 0 puts undefined in bucket 0 whatever the number of buckets.
  cases.push_back({undefined, 0u});
  // Bucket counts are powers of two because the mask below, buckets - 1, stands for a remainder
  // only then. With 1 the mask is 0 and iteration is plain insertion order.
  for (int32_t buckets : {1, 8, 256}) {
    SCOPED_TRACE("buckets " + std::to_string(buckets));
    CDS_Map map(buckets);
    std::vector<std::pair<uint32_t, size_t>> expectedOrder;  // bucket, insertion number
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      EXPECT_EQ(DsMap_HashKey(&c.key), c.hash) << "key " << i;
      RValue value{double(i)};
      // Alternating the two calls checks that Set places an absent key just as Add does.
      if (i % 2)
        map.Set(&c.key, &value);
      else
        EXPECT_TRUE(map.Add(&c.key, &value));
      expectedOrder.push_back({c.hash & uint32_t(buckets - 1), i});
    }
    ASSERT_EQ(map.Size(), int32_t(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
      DsMapElement* e = map.FindNode(&cases[i].key);
      ASSERT_NE(e, nullptr) << "key " << i;
      EXPECT_EQ(e->value.val, double(i));
    }
    // The sort has to be stable: entries of one bucket must stay in insertion order, as they do in
    // the map's chain.
    std::stable_sort(expectedOrder.begin(), expectedOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t at = 0;
    for (CDS_Map::Node* n = map.FirstNode(); n != nullptr; n = map.NextNode(n), ++at) {
      ASSERT_LT(at, expectedOrder.size());
      EXPECT_EQ(n->value->value.val, double(expectedOrder[at].second)) << "position " << at;
    }
    EXPECT_EQ(at, cases.size());
    // A replaced value keeps its place; a deleted key is found no more.
    RValue replaced{-1.0};
    EXPECT_TRUE(map.Replace(&cases[3].key, &replaced));
    EXPECT_EQ(map.FindNode(&cases[3].key)->value.val, -1.0);
    EXPECT_TRUE(map.Delete(&cases[4].key));
    EXPECT_EQ(map.FindNode(&cases[4].key), nullptr);
    // Replace returns false for an absent key but stores it all the same, so the key deleted above
    // is present again.
    EXPECT_FALSE(map.Replace(&cases[4].key, &replaced));
    EXPECT_NE(map.FindNode(&cases[4].key), nullptr);
  }
}

// A text key's hash is remembered with its string: the key stays findable by any string of
// the same text however that string was made (whole, joined from parts, cut from a longer
// text), both before and after either string's hash was first asked for, and a string of
// another text is not found by it.
TEST_F(DsMapTest, ATextKeyIsFoundByEveryStringOfItsText) {
  const std::string longText = std::string(700, 'r') + ":id";
  for (const std::string& text : {std::string("k"), std::string("page:default"), longText}) {
    SCOPED_TRACE(text.substr(0, 20));
    const uint32_t crc = CRC32_String(text.c_str());
    CDS_Map map;
    RValue key(text.c_str()), value{1.0};
    EXPECT_EQ(DsMap_HashKey(&key), crc);
    EXPECT_EQ(DsMap_HashKey(&key), crc);
    EXPECT_TRUE(map.Add(&key, &value));
    const RValue joined = RValue(text.substr(0, text.size() / 2).c_str()) +
                          RValue(text.substr(text.size() / 2).c_str());
    // The lookups below would prove little if the join shared the key's string record.
    ASSERT_NE(joined.str, key.str);
    const std::string padded = text + "tail";
    RefString* cut = new RefString(int32_t(text.size()));
    std::memcpy(cut->text, padded.data(), text.size());
    // The copied bytes stop in the middle of padded, so the terminator has to be written here.
    cut->text[text.size()] = 0;
    RValue cutKey;
    RValue_SetStringFromRecord(&cutKey, cut);
    // Gives up the reference held since creation; cutKey has its own and keeps the record alive.
    cut->DecRef();
    for (const RValue* other : {&joined, static_cast<const RValue*>(&cutKey)}) {
      ASSERT_NE(map.FindNode(other), nullptr);
      EXPECT_EQ(DsMap_HashKey(other), crc);
      ASSERT_NE(map.FindNode(other), nullptr);
    }
    RValue_Free(&key);  // the map keeps its own reference to the key's string
    EXPECT_TRUE(map.Exists(&joined));
    const RValue different((text + "x").c_str());
    EXPECT_FALSE(map.Exists(&different));
    EXPECT_TRUE(map.Delete(&cutKey));
    EXPECT_FALSE(map.Exists(&joined));
  }
}

TEST_F(DsMapTest, BuiltinResultsAndMarks) {
  RValue m = Call("ds_map_create");
  EXPECT_EQ(Num(Call("ds_map_add", {m, RValue("k"), RValue(1)})), 1);
  EXPECT_EQ(Num(Call("ds_map_add", {m, RValue("k"), RValue(2)})), 0);
  // An absent key makes replace return 0 and still adds the entry, hence the size of 2.
  EXPECT_EQ(Num(Call("ds_map_replace", {m, RValue("n"), RValue(3)})), 0);
  EXPECT_EQ(Num(Call("ds_map_size", {m})), 2);
  RValue l = Call("ds_list_create");
  RValue l64;
  l64.v64 = int64_t(Num(l));
  l64.kind = KIND_INT64;
  // The add form refuses an int64 index, while the replace form below takes the same one,
  // returning 0 because the key is new.
  EXPECT_EQ(ErrorOf([&] {
              Call("ds_map_add_list", {m, RValue("l"), l64});
            }),
            "Invalid list index for value");
  EXPECT_EQ(Num(Call("ds_map_replace_list", {m, RValue("l"), l64})), 0);
  RValue is = Call("ds_map_is_list", {m, RValue("l")});
  EXPECT_EQ(is.Kind(), uint32_t(KIND_BOOL));
  EXPECT_EQ(is.val, 1.0);
  // Find results carry the plain kind.
  EXPECT_EQ(Call("ds_map_find_value", {m, RValue("l")}).kind, uint32_t(KIND_INT64));
  EXPECT_EQ(ErrorOf([&] {
              Call("ds_map_replace_map", {m, RValue("x"), m});
            }),
            "Unable to use same map for replace");
  RValue keys = Call("ds_map_keys_to_array", {m});
  EXPECT_EQ(Array_Length(keys.arr), 3);
  RValue two;
  RValue_MakeArray(&two);
  Array_Resize(two.arr, 2);
  RValue appended = Call("ds_map_keys_to_array", {m, two});
  EXPECT_EQ(Array_Length(appended.arr), 5);
  RValue empty = Call("ds_map_create");
  EXPECT_EQ(Call("ds_map_values_to_array", {empty}).Kind(), uint32_t(KIND_UNDEFINED));
  // Clearing the map destroys the marked list too, even though its index was stored as an int64.
  Call("ds_map_clear", {m});
  EXPECT_EQ(Num(Call("ds_exists", {l, RValue(DS_KIND_LIST)})), 0);
}

TEST_F(DsMapTest, CreateFromPairsKeepsTheFirstValueOfARepeatedKey) {
  // A pair with a null text stores its number, otherwise its text. The first id wins, so the
  // result is 4 and not 9.
  DsMapPair pairs[] = {{"id", 4, nullptr}, {"url", 0, "http://x"}, {"id", 9, nullptr}};
  int32_t index = DsMap_CreateFromPairs(3, pairs);
  EXPECT_EQ(Num(Call("ds_map_find_value", {RValue(index), RValue("id")})), 4);
  EXPECT_EQ(Str(Call("ds_map_find_value", {RValue(index), RValue("url")})), "http://x");
  EXPECT_FALSE(DsMap_AddDoubleSafe(index + 1, "a", 1));
  EXPECT_TRUE(DsMap_AddDoubleSafe(index, "a", 1));
}

}  // namespace
