// The instance's places in its objects' lists live in its loop record, beside the rest
// of what the runner keeps per instance, so that listing and unlisting it find them
// without a search. The object model owns what the entries hold; the loop record only
// keeps them and stays while they are there.
#pragma once

class CInstance;
struct InstanceObjectEntries;

// The slot for the instance's entries, making its loop record when it has none.
InstanceObjectEntries** Instance_ObjectEntriesSlot(CInstance* instance);
// Its entries, or null.
const InstanceObjectEntries* Instance_ObjectEntries(const CInstance* instance);
// Drops the loop record when it holds nothing any more.
void Instance_ForgetIdleLoopRecord(CInstance* instance);
