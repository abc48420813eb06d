#pragma once
// ncurses names its terminal record `struct screen`, which clashes with our
// namespace of that name; it is renamed while the header is read. Use
// `curses_screen_t` where ncurses says SCREEN.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#define screen curses_screen_t
#include <curses.h>
#undef screen
