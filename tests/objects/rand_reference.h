#pragma once

#include <cstdlib>
#include <functional>
#include <vector>

// The values rand() gives right after srand(seed): the reference against
// which the order and number of the game's draws are checked.
inline std::vector<int> draws_after(unsigned seed, int n)
{
    std::srand(seed);
    std::vector<int> r(n);
    for (int &v : r)
        v = std::rand();
    return r;
}

// The first seed from 1 on whose leading draws satisfy the predicate.
inline unsigned seed_where(int n, const std::function<bool(const std::vector<int> &)> &ok)
{
    for (unsigned seed = 1;; ++seed)
        if (ok(draws_after(seed, n)))
            return seed;
}
