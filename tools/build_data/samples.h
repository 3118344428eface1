#pragma once
// The two sound effects of music.dat, synthesized as 16-bit mono samples.

#include <string>
#include <vector>

struct Sound {
    int rate;
    std::vector<float> samples;  // -1 .. 1
};

Sound laser_shot();  // 1
Sound explosion();   // 3

bool save_wav(const Sound &sound, const std::string &path);
