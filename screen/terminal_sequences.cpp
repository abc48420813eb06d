/*
 * Pairs escape sequences with PC key codes. At start the display registers those ncurses has no
 * binding for, under first_private_key plus their index here, and pc_key_of_curses_key takes that
 * index back out to find the key.
 */
#include "screen/terminal_sequences.h"

#include "screen/keys.h"

namespace screen {

// Several sequences may share a key, as terminals differ in what they send: F1 is listed three
// times. The order is free, since both sides use the index at run time, but a key of 0 would be
// dropped as no key.
const ExtraSequence extra_sequences[] = {
    {"\033[A", key::up},        {"\033[B", key::down},      {"\033[C", key::right},
    {"\033[D", key::left},      {"\033OA", key::up},        {"\033OB", key::down},
    {"\033OC", key::right},     {"\033OD", key::left},      {"\033[H", key::home},
    {"\033[F", key::end},       {"\033OH", key::home},      {"\033OF", key::end},
    {"\033[1~", key::home},     {"\033[4~", key::end},      {"\033[7~", key::home},
    {"\033[8~", key::end},      {"\033[2~", key::insert},   {"\033[3~", key::del},
    {"\033[5~", key::pgup},     {"\033[6~", key::pgdn},     {"\033[Z", key::shift_tab},
    {"\033OP", key::f1},        {"\033OQ", key::f2},        {"\033OR", key::f3},
    {"\033OS", key::f4},        {"\033[11~", key::f1},      {"\033[12~", key::f2},
    {"\033[13~", key::f3},      {"\033[14~", key::f4},      {"\033[[A", key::f1},
    {"\033[[B", key::f2},       {"\033[[C", key::f3},       {"\033[[D", key::f4},
    {"\033[[E", key::f5},       {"\033[15~", key::f5},      {"\033[17~", key::f6},
    {"\033[18~", key::f7},      {"\033[19~", key::f8},      {"\033[20~", key::f9},
    {"\033[21~", key::f10},     {"\033[23~", key::f11},     {"\033[24~", key::f12},
    {"\033[1;5A", 0x8D00},      {"\033[1;5B", 0x9100},      {"\033[1;5C", key::ctrl_right},
    {"\033[1;5D", key::ctrl_left}, {"\033[1;5H", key::ctrl_home}, {"\033[1;5F", key::ctrl_end},
    {"\033[5;5~", key::ctrl_pgup}, {"\033[6;5~", key::ctrl_pgdn},
};

// Bounds both the registration loop and the lookup, and grows with the table.
const std::size_t extra_sequence_count = sizeof extra_sequences / sizeof extra_sequences[0];

}  // namespace screen
