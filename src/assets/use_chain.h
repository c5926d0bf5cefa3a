// The chains through the byte code that link every use of one function or variable.
// The address of the first use is an offset from the file image; each use holds the
// distance to the next, and the loader replaces it by the resolved index as it walks.
#pragma once
#include <cstdint>

struct GameImage;

enum class UseChainKind {
  kFunction,     // format 15 and later: the use word itself, step = the old word
  kFunctionOld,  // below 15: the word after the use, step = the old word
  kVariable,     // 15 and later: the word after the use, step = low 28 bits, signed
  kVariableOld,  // below 15: the word after the use, step = low 29 bits, signed
};

// Uses a pass may rewrite in all: no valid file has more uses than words of code, and
// the limit keeps a damaged chain from looping for billions of steps.
struct UseBudget {
  uint64_t remaining;
};
UseBudget UseChain_Budget(const GameImage& image);

// Rewrites `uses` uses starting at `firstUse`. Every rewritten word must lie inside the
// CODE chunk's data, so a damaged chain cannot change the records of other chunks. False
// (damage reported, naming `name`) when a use lies outside it or the chain is longer
// than the budget allows.
bool UseChain_Rewrite(const GameImage& image, UseChainKind kind, uint32_t firstUse, uint32_t uses,
                      int32_t value, UseBudget* budget, const char* name);
