// One stand-in for the variable-name registry a test program, for the tests whose objects
// get prototypes built once a process.
#pragma once
#include <cstdint>

namespace kvtest {

// A prototype built once (the nine-slice's, say) keeps the variable ids of the registry
// present when the first object was made: every test that makes such objects installs this
// one, so that the ids agree whichever test runs first. Names are numbered from 100000, as
// the runner numbers user names.
int32_t TestVariableFindOrAdd(const char* name);
// -1 for a name never added.
int32_t TestVariableFindSlot(const char* name);
// Fills the variable-name hooks of the VM's service table with the two above.
void InstallTestNameRegistry();

}  // namespace kvtest
