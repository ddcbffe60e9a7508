// The benchmark's inputs: the generated pictures in the table of
// InputCatalogue.cpp, as PNG and as bitmaps, then every PNG file of the
// corpus folders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BenchInput.h"

// Every input, in the order of the result table: the generated ones, then
// each PNG file of the corpus folders pngsuite and png-bench under corpusDir
// (none when corpusDir is empty or lacks them; *corpusNote then says why).
std::vector<std::unique_ptr<CBenchInput>> MakeBenchInputs(const std::string& corpusDir,
                                                          std::string* corpusNote);
