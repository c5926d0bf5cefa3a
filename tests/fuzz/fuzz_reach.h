// Which readers a fuzz target's inputs get through. A target names the readers it is
// written for and marks each one that accepts an input. Run with KV_FUZZ_REACHED naming a
// file (tools/fuzz.sh does so over the seed corpus, before fuzzing), it keeps there one line
// for each named reader, "reached <name>" or "missing <name>", written anew whenever a
// reader is first reached (so nothing waits on the end of the process). A seed corpus, or a
// wrapping of the input, that never gets a reader past its first checks is caught instead
// of fuzzing the refusal paths alone.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace fuzzreach {

class Readers {
 public:
  Readers(std::initializer_list<const char*> names) : names_(names) {
    const char* path = std::getenv("KV_FUZZ_REACHED");
    if (!path || !*path) return;
    path_ = path;
    Write();
  }
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;

  // Notes that `name` accepted an input; nothing unless a report was asked for.
  void Mark(const char* name) {
    if (!path_.empty() && reached_.insert(name).second) Write();
  }

 private:
  void Write() const {
    FILE* f = std::fopen(path_.c_str(), "w");
    if (!f) return;
    for (const char* n : names_)
      std::fprintf(f, "%s %s\n", reached_.count(n) ? "reached" : "missing", n);
    std::fclose(f);
  }

  std::vector<const char*> names_;
  std::set<std::string> reached_;
  std::string path_;
};

}  // namespace fuzzreach
