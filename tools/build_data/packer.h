#pragma once
// Packing the built files into Allegro data files with the `dat` tool.

#include <string>
#include <vector>

// Runs a program with its arguments (no shell); true when it exits with 0.
bool run(const std::vector<std::string> &argv);

// Object files added in one `dat` call; `type` is "BMP" for pictures and
// empty for sounds and tunes, whose kind dat takes from the file name.
struct Batch {
    std::string type;
    std::vector<std::string> files;
};

// Builds `datafile` anew from the batches. Objects keep their order through
// the numbered file names (dat sorts by name); the info object is stripped.
bool pack(const std::string &dat_tool, const std::string &datafile, const std::vector<Batch> &batches);
