#pragma once
// The story missions' titles, by mission index, as the menu and the
// briefings show them.

#include <kel_slots.h>

#include <iterator>

inline constexpr const char *story_mission_titles[] = {
    "At first sight", "birth of the rebellion", "hunting on vendra", "liberation of the orvessa", "the finishing touch",
};
static_assert(std::size(story_mission_titles) == mission_count, "a title for every mission");
