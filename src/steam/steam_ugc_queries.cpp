// Workshop queries and item details: creating and narrowing queries, sending them, and
// the "ugc_query" and "ugc_item_details" events with their item maps.
#include "core/value_convert.h"
#include "data/ds_async.h"
#include "data/ds_tables.h"
#include "steam/steam_builtins.h"
#include "steam/steam_families.h"
#include "steam/steam_ugc.h"

namespace {

// Creates, narrows and sends Workshop queries, and turns the answers into events. A creating
// built-in gives the game a query handle, the option built-ins adjust it through UgcQueryOption,
// and F_SteamUgcSendQuery sends it and returns a request id. FinishQuery later copies the rows
// into script maps, releases the handle and posts the event, so a handle serves for one send.
// F_SteamUgcRequestItemDetails needs no query and ends in FinishDetails. This constant is what the
// creating built-ins return while Steam is off.
constexpr int64_t kInvalidQuery = -1;

uint32_t UgcPlayerAccountId() {
  SteamUserApi* user = g_SteamInterfaces ? g_SteamInterfaces->user : nullptr;
  // The account number is the low half of the 64-bit Steam id: 0x0110000100000064 gives 100.
  // Without a user interface the account is 0.
  return user ? uint32_t(user->GetSteamID() & 0xFFFFFFFFu) : 0;
}

void FinishQuery(SteamUgcHolder<SteamUGCQueryCompleted_t>* holder, SteamUGCQueryCompleted_t* r,
                 bool ioFailure) {
  const int32_t code = ioFailure ? 0 : r->result;
  const int32_t map = SteamUgc_EventMap(holder->requestId, "ugc_query", r->result, ioFailure);
  DsMap_AddReal(map, "num_results", r->numResultsReturned);
  DsMap_AddReal(map, "total_matching", r->totalMatchingResults);
  DsMap_AddInt64(map, "ugc_query_handle", int64_t(r->handle));
  DsMap_AddReal(map, "cached_data", r->cachedData ? 1 : 0);
  SteamUGCApi* ugc = SteamUgc_Interface();
  // "results_list" exists only for a successful query with at least one row, so the game has to
  // test for the key before using it.
  if (code == kSteamResultOK && r->numResultsReturned > 0 && ugc) {
    const int32_t list = DsList_Create();
    // The list is attached while still empty; the rows added below reach it through its id.
    DsMap_AddList(map, "results_list", list);
    // One heap record serves the whole loop, as its text arrays make it large for the stack.
    SteamUGCDetails_t* details = new SteamUGCDetails_t;
    for (uint32_t i = 0; i < r->numResultsReturned; ++i) {
      // Cleared for each row so that nothing of the previous item can show through in the next.
      std::memset(details, 0, sizeof(*details));
      // An unreadable row is skipped without a placeholder. With three rows and the second
      // unreadable, "num_results" is 3 but the list holds two maps, so the game should go by the
      // list's own size.
      if (!ugc->GetQueryUGCResult(r->handle, i, details)) continue;
      const int32_t item = DsMap_Create();
      Steam_UGC_DetailsToMap(item, details);
      DsList_AddMap(list, item);
    }
    delete details;
  }
  // Comes after the loop, because GetQueryUGCResult still needs the handle, and also runs for
  // failed queries so that they do not keep theirs. By the time the game sees "ugc_query_handle"
  // the query is gone, and the value only tells which one it was.
  if (ugc) ugc->ReleaseQueryUGCRequest(r->handle);
  SteamUgc_Post(map);
}

void FinishDetails(SteamUgcHolder<SteamUGCRequestUGCDetailsResult_t>* holder,
                   SteamUGCRequestUGCDetailsResult_t* r, bool ioFailure) {
  const int32_t code = ioFailure ? 0 : r->details.result;
  const int32_t map =
      SteamUgc_EventMap(holder->requestId, "ugc_item_details", r->details.result, ioFailure);
  DsMap_AddReal(map, "cached_data", r->cachedData ? 1 : 0);
  // Details are copied only on success; otherwise the map has just the event keys and
  // "cached_data". The details write "result" a second time, but here both hold the same OK code.
  if (code == kSteamResultOK) Steam_UGC_DetailsToMap(map, &r->details);
  SteamUgc_Post(map);
}

}  // namespace

KV_BUILTIN(F_SteamUgcCreateQueryAll) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Int64(result, kInvalidQuery);
  const int32_t type = VXGetInt32(args, 0);
  const int32_t matching = VXGetInt32(args, 1);
  const auto page = uint32_t(VXGetInt32(args, 2));
  // Passes 0 as the creator app and this game as the consumer app; F_SteamUgcCreateQueryAllEx lets
  // the game choose both.
  SteamResult_Int64(
      result, int64_t(ugc->CreateQueryAllUGCRequest(type, matching, 0, SteamUgc_AppId(), page)));
}

KV_BUILTIN(F_SteamUgcCreateQueryAllEx) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Int64(result, kInvalidQuery);
  const int32_t type = VXGetInt32(args, 0);
  const int32_t matching = VXGetInt32(args, 1);
  const auto page = uint32_t(VXGetInt32(args, 2));
  const auto creator = uint32_t(VXGetInt32(args, 3));
  const auto consumer = uint32_t(VXGetInt32(args, 4));
  SteamResult_Int64(
      result, int64_t(ugc->CreateQueryAllUGCRequest(type, matching, creator, consumer, page)));
}

KV_BUILTIN(F_SteamUgcCreateQueryUser) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Int64(result, kInvalidQuery);
  const int32_t list = VXGetInt32(args, 0);
  const int32_t matching = VXGetInt32(args, 1);
  const int32_t sort = VXGetInt32(args, 2);
  const auto page = uint32_t(VXGetInt32(args, 3));
  // Lists items of the logged-in player, with the same fixed app ids as F_SteamUgcCreateQueryAll.
  // F_SteamUgcCreateQueryUserEx takes the account and both app ids from its arguments.
  SteamResult_Int64(
      result, int64_t(ugc->CreateQueryUserUGCRequest(UgcPlayerAccountId(), list, matching, sort, 0,
                                                     SteamUgc_AppId(), page)));
}

KV_BUILTIN(F_SteamUgcCreateQueryUserEx) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Int64(result, kInvalidQuery);
  const int32_t list = VXGetInt32(args, 0);
  const int32_t matching = VXGetInt32(args, 1);
  const int32_t sort = VXGetInt32(args, 2);
  const auto page = uint32_t(VXGetInt32(args, 3));
  const auto account = uint32_t(VXGetInt32(args, 4));
  const auto creator = uint32_t(VXGetInt32(args, 5));
  const auto consumer = uint32_t(VXGetInt32(args, 6));
  SteamResult_Int64(result, int64_t(ugc->CreateQueryUserUGCRequest(account, list, matching, sort,
                                                                   creator, consumer, page)));
}

// An option of a query: Steam's verdict as 1 or 0.
template <class Apply>
void UgcQueryOption(RValue& result, RValue* args, Apply apply) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  // Argument 0 is read here for each option, so the callers' lambdas only read argument 1. With
  // Steam off, the lambda is not run at all and the answer is -1.
  const auto query = SteamUGCQueryHandle(VXGetInt64(args, 0));
  SteamResult_Number(result, apply(ugc, query) ? 1 : 0);
}

KV_BUILTIN(F_SteamUgcQueryAddRequiredTag) {
  UgcQueryOption(result, args, [&](SteamUGCApi* ugc, SteamUGCQueryHandle query) {
    return ugc->AddRequiredTag(query, VXGetString(args, 1));
  });
}

KV_BUILTIN(F_SteamUgcQueryAddExcludedTag) {
  UgcQueryOption(result, args, [&](SteamUGCApi* ugc, SteamUGCQueryHandle query) {
    return ugc->AddExcludedTag(query, VXGetString(args, 1));
  });
}

KV_BUILTIN(F_SteamUgcQuerySetCloudFilenameFilter) {
  UgcQueryOption(result, args, [&](SteamUGCApi* ugc, SteamUGCQueryHandle query) {
    return ugc->SetCloudFileNameFilter(query, VXGetString(args, 1));
  });
}

KV_BUILTIN(F_SteamUgcQuerySetMatchAnyTag) {
  UgcQueryOption(result, args, [&](SteamUGCApi* ugc, SteamUGCQueryHandle query) {
    // Any non-zero number switches the option on, negative ones included.
    return ugc->SetMatchAnyTag(query, VXGetInt32(args, 1) != 0);
  });
}

KV_BUILTIN(F_SteamUgcQuerySetSearchText) {
  UgcQueryOption(result, args, [&](SteamUGCApi* ugc, SteamUGCQueryHandle query) {
    return ugc->SetSearchText(query, VXGetString(args, 1));
  });
}

KV_BUILTIN(F_SteamUgcQuerySetRankedByTrendDays) {
  UgcQueryOption(result, args, [&](SteamUGCApi* ugc, SteamUGCQueryHandle query) {
    return ugc->SetRankedByTrendDays(query, uint32_t(VXGetInt32(args, 1)));
  });
}

KV_BUILTIN(F_SteamUgcQuerySetReturnLongDescription) {
  UgcQueryOption(result, args, [&](SteamUGCApi* ugc, SteamUGCQueryHandle query) {
    return ugc->SetReturnLongDescription(query, VXGetInt32(args, 1) != 0);
  });
}

KV_BUILTIN(F_SteamUgcQuerySetReturnTotalOnly) {
  UgcQueryOption(result, args, [&](SteamUGCApi* ugc, SteamUGCQueryHandle query) {
    return ugc->SetReturnTotalOnly(query, VXGetInt32(args, 1) != 0);
  });
}

KV_BUILTIN(F_SteamUgcQuerySetAllowCachedResponse) {
  UgcQueryOption(result, args, [&](SteamUGCApi* ugc, SteamUGCQueryHandle query) {
    // The cast wraps negative input: -1 becomes 4294967295, a very long permitted age rather than
    // none.
    return ugc->SetAllowCachedResponse(query, uint32_t(VXGetInt32(args, 1)));
  });
}

KV_BUILTIN(F_SteamUgcSendQuery) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto query = SteamUGCQueryHandle(VXGetInt64(args, 0));
  // Returns a request id, which is separate from the query handle; the "ugc_query" event carries
  // the first as "id" and the second as "ugc_query_handle".
  SteamResult_Number(result, SteamUgc_Request<SteamUGCQueryCompleted_t>(
                                 kSteamCallbackQueryCompleted, FinishQuery,
                                 [&] { return ugc->SendQueryUGCRequest(query); }));
}

KV_BUILTIN(F_SteamUgcRequestItemDetails) {
  SteamUGCApi* ugc = SteamUgc_Interface();
  if (!ugc) return SteamResult_Number(result, -1);
  const auto item = SteamPublishedFileId(VXGetInt64(args, 0));
  const auto maxAge = uint32_t(VXGetInt32(args, 1));
  // The answer comes as "ugc_item_details" under this request id, and no handle is left for the
  // game to release.
  SteamResult_Number(result, SteamUgc_Request<SteamUGCRequestUGCDetailsResult_t>(
                                 kSteamCallbackItemDetails, FinishDetails,
                                 [&] { return ugc->RequestUGCDetails(item, maxAge); }));
}
