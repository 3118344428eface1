#include "kel_player.h"

#include "kel_slots.h"

namespace {

constexpr int start_x = 350;
constexpr int start_y = 500;

// Each move tests the position before it moves, so the ship can end up
// to one step beyond these limits.
constexpr int vertical_step = 3;
constexpr int top_limit = 0;       // moves up while y is above it
constexpr int bottom_limit = 517;  // moves down while y is at most it
constexpr int left_limit = 0;      // moves left while x is above it
constexpr int right_limit = 739;   // moves right while x is at most it

constexpr int left = 0;
constexpr int right = 1;

constexpr int level = 0;
constexpr int left_bank_limit = 2;
constexpr int right_bank_limit = 10;
constexpr int bank_ticks = 6;  // after a bank or levelling step
constexpr int roll_ticks = 2;  // after a roll step
constexpr int roll_step = 8;

constexpr int cool = 100;
constexpr int recovered = 70;  // overheating ends above this

}  // namespace

Player::Player(int weapons) : weapons(weapons)
{
    x = start_x;
    y = start_y;
}

void Player::move_up()
{
    if (y > top_limit)
        y -= vertical_step;
}

void Player::move_down()
{
    if (y <= bottom_limit)
        y += vertical_step;
}

void Player::move_left(int step)
{
    if (x > left_limit)
        x -= step;
    if (spinning)
        return;
    if (state != left_bank_limit) {
        switch_state(+1);
        timer = bank_ticks;
    }
    direction = left;
}

void Player::move_right(int step)
{
    if (x <= right_limit)
        x += step;
    if (spinning)
        return;
    if (state != right_bank_limit) {
        switch_state(-1);
        timer = bank_ticks;
    }
    direction = right;
}

void Player::spin(int way)
{
    spinning = true;
    timer = 0;
    direction = way;
}

void Player::switch_state(int delta)
{
    state = (state + delta + player_states) % player_states;
}

void Player::update_state()
{
    if (spinning) {
        if (direction == right)
            move_right(roll_step);
        else
            move_left(roll_step);
        if (timer == 0) {
            switch_state(direction == right ? -1 : +1);
            timer = roll_ticks;
        } else {
            --timer;
        }
        if (state == level)
            spinning = false;
        return;
    }
    // Levelling goes on the way opposite to the last move, even when the
    // other way round the ring would be shorter.
    if (timer == 0 && state != level) {
        switch_state(direction == right ? +1 : -1);
        timer = bank_ticks;
    } else {
        --timer;
    }
}

void Player::set_delay(int ticks)
{
    delay = ticks;
}

void Player::update_weapons()
{
    if (ammo < cool)
        ++ammo;
    if (delay > 0)
        --delay;
    if (ammo > recovered && overheated)
        overheated = false;
}

void Player::update_ammo(int amount)
{
    ammo += amount;
    if (ammo <= 0)
        overheated = true;
}

void Player::swap_weapons()
{
    weapon = weapon % weapons + 1;
}

void Player::update_score(int amount)
{
    score += amount;
}

void Player::update_health(int amount)
{
    health += amount;
}

void Player::set_score(int value)
{
    score = value;
}
