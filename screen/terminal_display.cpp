#include "screen/terminal_display.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "screen/cp437.h"
#include "screen/curses_wrap.h"
#include "screen/keys.h"
#include "screen/program_exit.h"
#include "screen/terminal_colours.h"
#include "screen/terminal_keys.h"
#include "screen/terminal_sequences.h"
#include "screen/terminal_type.h"

namespace screen {

namespace {

// The display that owns the terminal, for the signal handlers. There is
// only ever one terminal to give back.
TerminalDisplay* active_display = nullptr;

constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

extern "C" void restore_terminal_on_signal(int sig) {
    if (active_display != nullptr) {
        active_display = nullptr;
        endwin();
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

bool codeset_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Box and shade characters in the terminal's own line-drawing set, for a
// terminal that cannot take UTF-8. Double lines become single ones there.
chtype line_drawing_of(std::uint8_t ch) {
    switch (ch) {
        case 0xB0: return ACS_BOARD;
        case 0xB1:
        case 0xB2: return ACS_CKBOARD;
        case 0xB3:
        case 0xBA: return ACS_VLINE;
        case 0xC4:
        case 0xCD: return ACS_HLINE;
        case 0xDA:
        case 0xC9:
        case 0xD5:
        case 0xD6: return ACS_ULCORNER;
        case 0xBF:
        case 0xBB:
        case 0xB8:
        case 0xB7: return ACS_URCORNER;
        case 0xC0:
        case 0xC8:
        case 0xD4:
        case 0xD3: return ACS_LLCORNER;
        case 0xD9:
        case 0xBC:
        case 0xBE:
        case 0xBD: return ACS_LRCORNER;
        case 0xC3:
        case 0xCC:
        case 0xC6:
        case 0xC7: return ACS_LTEE;
        case 0xB4:
        case 0xB9:
        case 0xB5:
        case 0xB6: return ACS_RTEE;
        case 0xC2:
        case 0xCB:
        case 0xD1:
        case 0xD2: return ACS_TTEE;
        case 0xC1:
        case 0xCA:
        case 0xCF:
        case 0xD0: return ACS_BTEE;
        case 0xC5:
        case 0xCE:
        case 0xD8:
        case 0xD7: return ACS_PLUS;
        case 0xDB:
        case 0xDC:
        case 0xDD:
        case 0xDE:
        case 0xDF: return ACS_BLOCK;
        case 0xFE: return ACS_BULLET;
        case 0xF8: return ACS_DEGREE;
        case 0xF1: return ACS_PLMINUS;
        case 0x18: return ACS_UARROW;
        case 0x19: return ACS_DARROW;
        case 0x1A: return ACS_RARROW;
        case 0x1B: return ACS_LARROW;
        default: break;
    }
    if (ch >= 0x20 && ch < 0x7F) return ch;
    if (shows_blank(ch)) return ' ';
    return '?';
}

std::FILE* open_controlling_terminal(const char* not_a_terminal) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        std::string message = std::string(not_a_terminal) + " is not a terminal, and ";
        if (error == ENXIO) {
            message += "there is no controlling terminal to run on";
        } else {
            message += std::string("the controlling terminal cannot be opened: ") + std::strerror(error);
        }
        throw TerminalError(message);
    }
    std::FILE* terminal = ::fdopen(fd, "r+");
    if (terminal == nullptr) {
        const int error = errno;
        ::close(fd);
        throw TerminalError(std::string("the controlling terminal cannot be used: ") + std::strerror(error));
    }
    return terminal;
}

// Whether a read that found no key found the input ended instead: a file
// at its end, a pipe without writers, a terminal that has hung up. Polled
// before the count of bytes waiting, so that a key typed in between is a
// key, never an end.
bool input_ended(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0;
}

// A screen as lines of plain text: the rows from the first to the last that
// hold anything, without their trailing blanks. The code page's glyphs for
// control bytes are written as characters, never as the bytes themselves.
std::string plain_text_of(const TextScreen& screen, bool utf8) {
    int first = rows;
    int last = -1;
    std::array<int, rows> length{};
    for (int r = 0; r < rows; ++r) {
        for (int c = columns; c > 0; --c) {
            if (!shows_blank(screen.at(r, c - 1).ch)) {
                length[static_cast<std::size_t>(r)] = c;
                break;
            }
        }
        if (length[static_cast<std::size_t>(r)] > 0) {
            if (first == rows) first = r;
            last = r;
        }
    }
    std::string text;
    for (int r = first; r <= last; ++r) {
        for (int c = 0; c < length[static_cast<std::size_t>(r)]; ++c) {
            const std::uint8_t ch = screen.at(r, c).ch;
            if (shows_blank(ch)) {
                text += ' ';
            } else if (utf8) {
                text += utf8_encode(cp437_to_unicode(ch));
            } else {
                text += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
            }
        }
        text += '\n';
    }
    return text;
}

[[noreturn]] void end_as_on_hang_up() {
    std::signal(SIGHUP, SIG_DFL);
    sigset_t hang_up;
    sigemptyset(&hang_up);
    sigaddset(&hang_up, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &hang_up, nullptr);
    std::raise(SIGHUP);
    std::_Exit(128 + SIGHUP);
}

}  // namespace

TerminalDisplay::TerminalDisplay() : TerminalDisplay(Options{}) {}

TerminalDisplay::TerminalDisplay(const Options& options) {
    if (active_display != nullptr) throw TerminalError("the terminal is already in use");
    std::FILE* input = options.input;
    std::FILE* output = options.output;
    // Keys come from the terminal even when standard input has been taken
    // from a file or /dev/null, and the screen goes to it even when standard
    // output has been sent elsewhere.
    const bool input_is_terminal = input != nullptr || ::isatty(STDIN_FILENO) == 1;
    const bool output_is_terminal = output != nullptr || ::isatty(STDOUT_FILENO) == 1;
    if (!input_is_terminal || !output_is_terminal) {
        own_terminal_.reset(open_controlling_terminal(input_is_terminal ? "standard output" : "standard input"));
    }
    if (input == nullptr) input = input_is_terminal ? stdin : own_terminal_.get();
    if (output == nullptr) output = output_is_terminal ? stdout : own_terminal_.get();
    const std::string unusable = terminal_type_problem(options.term, ::fileno(output));
    if (!unusable.empty()) throw TerminalError(unusable);
    input_fd_ = ::fileno(input);
    output_ = output;

    // Only the character type: numbers must keep printing the same way.
    std::setlocale(LC_CTYPE, "");
    utf8_ = codeset_is_utf8();
    if (!utf8_) {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (std::setlocale(LC_CTYPE, name) != nullptr && codeset_is_utf8()) {
                utf8_ = true;
                break;
            }
        }
    }
    set_escdelay(25);
    term_ = newterm(options.term, output, input);
    if (term_ == nullptr) {
        const char* name = options.term != nullptr ? options.term : std::getenv("TERM");
        throw TerminalError("cannot use the terminal type \"" + printable_terminal_type(name) + "\" (check TERM)");
    }
    set_term(term_);
    const char* enter_alternate_screen = string_capability("smcup");
    has_alternate_screen_ = enter_alternate_screen != nullptr && *enter_alternate_screen != '\0';
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    for (std::size_t i = 0; i < extra_sequence_count; ++i) {
        if (key_defined(extra_sequences[i].sequence) == 0) {
            define_key(extra_sequences[i].sequence, first_private_key + static_cast<int>(i));
        }
    }
    if (has_colors()) {
        start_color();
        depth_ = colour_depth_of(COLORS, COLOR_PAIRS);
        // Sixty-four combinations on a terminal of 64 pairs: pair 0 takes
        // one of them instead of the terminal's own default colours.
        if (depth_ == ColourDepth::eight) assume_default_colors(pair_zero_foreground, pair_zero_background);
    }
    active_display = this;
    take_signals(options.handle_signals);
    erase();
    refresh();
}

TerminalDisplay::~TerminalDisplay() {
    if (active_display == this) active_display = nullptr;
    give_back_signals();
    curs_set(1);
    endwin();
    if (keep_last_screen_ && have_screen_ && has_alternate_screen_) {
        const std::string text = plain_text_of(last_, utf8_);
        std::fwrite(text.data(), 1, text.size(), output_);
        std::fflush(output_);
    }
    delscreen(term_);
}

void TerminalDisplay::take_signals(bool handle) {
    if (!handle) return;
    struct sigaction ours {};
    ours.sa_handler = restore_terminal_on_signal;
    ours.sa_flags = SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (int sig : fatal_signals) {
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) != 0) continue;
        // A signal the program was started to ignore (a hang-up under
        // nohup) stays ignored; a terminal that goes away still ends it,
        // through its input.
        if (before.sa_handler == SIG_IGN) continue;
        if (sigaction(sig, &ours, nullptr) != 0) continue;
        saved_signals_.push_back(SavedSignal{sig, before});
    }
}

void TerminalDisplay::give_back_signals() {
    for (const SavedSignal& saved : saved_signals_) sigaction(saved.number, &saved.action, nullptr);
    saved_signals_.clear();
}

void TerminalDisplay::end_if_input_ended() const {
    if (!input_ended(input_fd_)) return;
    if (active_display == this) {
        active_display = nullptr;
        endwin();
    }
    end_as_on_hang_up();
}

bool TerminalDisplay::large_enough() const { return LINES >= rows && COLS >= columns; }

void TerminalDisplay::force_full_repaint() {
    shown_valid_ = false;
    clearok(curscr, TRUE);
}

namespace {

// Holds the resize signal back while it lives (on this thread).
class ResizeSignalHeld {
public:
    ResizeSignalHeld() {
        sigset_t resize;
        sigemptyset(&resize);
        sigaddset(&resize, SIGWINCH);
        pthread_sigmask(SIG_BLOCK, &resize, &before_);
    }
    ~ResizeSignalHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    ResizeSignalHeld(const ResizeSignalHeld&) = delete;
    ResizeSignalHeld& operator=(const ResizeSignalHeld&) = delete;

    // Sleeps until `fd` has input or a resize signal comes, with the signal
    // let through only for the sleep itself: one that came since ncurses
    // last looked for it ends the sleep at once.
    void sleep_until_input_or_resize(int fd) const {
        sigset_t during = before_;
        sigdelset(&during, SIGWINCH);
        pollfd p{fd, POLLIN, 0};
        ::ppoll(&p, 1, nullptr, &during);
    }

private:
    sigset_t before_{};
};

}  // namespace

void TerminalDisplay::wait_until_large_enough() {
    // ncurses learns of a resize from its signal handler and reports it at
    // the start of its next read. A signal that came after that check but
    // before the read began would leave the message up until a key was
    // pressed; so ncurses is only ever asked for what is already there, and
    // the wait itself is a sleep that the signal ends.
    const ResizeSignalHeld held;
    bool draw = true;
    while (!large_enough()) {
        if (draw) {
            attrset(A_NORMAL);
            erase();
            curs_set(0);
            mvprintw(0, 0, "The terminal is too small.");
            mvprintw(1, 0, "It needs at least 80 columns and 25 rows;");
            mvprintw(2, 0, "it has %d columns and %d rows.", COLS, LINES);
            mvprintw(3, 0, "Enlarge it to go on, or press Ctrl-C to end.");
            refresh();
            draw = false;
        }
        wint_t ch = 0;
        timeout(0);
        const int rc = wget_wch(stdscr, &ch);
        timeout(-1);
        if (rc == OK && ch == 3) throw ProgramExit{1};
        if (rc == KEY_CODE_YES && ch == KEY_RESIZE) draw = true;
        if (rc != ERR) continue;  // other keys are dropped while the terminal is too small
        end_if_input_ended();
        held.sleep_until_input_or_resize(input_fd_);
    }
    erase();
    force_full_repaint();
}

int TerminalDisplay::colour_pair(const TerminalColour& colour) {
    const int pair = colour_pair_of(colour, depth_);
    // Pair 0 is never made: its colours are the terminal's, or those assumed
    // for it at the start.
    if (pair != 0 && !pair_made_[static_cast<std::size_t>(pair)]) {
        init_pair(static_cast<short>(pair), static_cast<short>(colour.foreground), static_cast<short>(colour.background));
        pair_made_[static_cast<std::size_t>(pair)] = true;
    }
    return pair;
}

void TerminalDisplay::draw_cell(int row, int col, const Cell& cell) {
    const TerminalColour c = terminal_colour_of_cell(cell, depth_, last_.monochrome());
    const int pair = depth_ != ColourDepth::none ? colour_pair(c) : 0;
    attr_t attrs = A_NORMAL;
    if (c.bold) attrs |= A_BOLD;
    if (c.reverse) attrs |= A_REVERSE;
    if (c.underline) attrs |= A_UNDERLINE;
    if (c.blink) attrs |= A_BLINK;
    if (utf8_) {
        wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
        cchar_t cc;
        setcchar(&cc, text, attrs, static_cast<short>(pair), nullptr);
        mvadd_wch(row, col, &cc);
    } else {
        mvaddch(row, col, line_drawing_of(cell.ch) | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
    }
}

void TerminalDisplay::place_cursor() {
    if (last_.cursor_visible() && TextScreen::inside(last_.cursor_row(), last_.cursor_col())) {
        const CursorShape shape = last_.cursor_shape();
        curs_set(shape.end - shape.start >= 4 ? 2 : 1);
        move(last_.cursor_row(), last_.cursor_col());
    } else {
        curs_set(0);
    }
}

void TerminalDisplay::present(const TextScreen& screen) {
    last_ = screen;
    have_screen_ = true;
    if (!large_enough()) wait_until_large_enough();
    // The same cells look otherwise once the screen turns monochrome.
    if (shown_valid_ && shown_.monochrome() != screen.monochrome()) shown_valid_ = false;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const Cell& cell = screen.at(r, c);
            if (!shown_valid_ || !(shown_.at(r, c) == cell)) draw_cell(r, c, cell);
        }
    }
    shown_ = screen;
    shown_valid_ = true;
    place_cursor();
    if (screen.beeps() > beeps_seen_) ::beep();
    beeps_seen_ = screen.beeps();
    refresh();
}

void TerminalDisplay::beep() {
    ::beep();
    refresh();
}

void TerminalDisplay::draw_all() {
    if (!have_screen_) return;
    force_full_repaint();
    erase();
    present(last_);
}

int TerminalDisplay::next_input(unsigned& code, bool& as_key, int wait_ms) {
    timeout(wait_ms);
    wint_t ch = 0;
    const int rc = wget_wch(stdscr, &ch);
    timeout(-1);
    if (rc == ERR) return ERR;
    code = static_cast<unsigned>(ch);
    as_key = rc == KEY_CODE_YES;
    return OK;
}

std::uint16_t TerminalDisplay::decode(bool as_key, unsigned code) {
    if (as_key) return pc_key_of_curses_key(static_cast<int>(code));
    if (code != 27) return pc_key_of_char(static_cast<char32_t>(code));
    // A lone ESC is Esc; ESC with a key right behind it is Alt with that key.
    unsigned next = 0;
    bool next_is_key = false;
    if (next_input(next, next_is_key, 0) == ERR) return key::esc;
    if (!next_is_key) {
        const std::uint16_t alt = pc_alt_key_of_char(static_cast<char32_t>(next));
        if (alt != 0) return alt;
        unget_wch(static_cast<wchar_t>(next));
    } else {
        ungetch(static_cast<int>(next));
    }
    return key::esc;
}

std::uint16_t TerminalDisplay::read_key() {
    for (;;) {
        if (!large_enough()) {
            wait_until_large_enough();
            draw_all();
        }
        unsigned code = 0;
        bool as_key = false;
        if (next_input(code, as_key, -1) == ERR) {
            end_if_input_ended();
            continue;
        }
        if (as_key && code == KEY_RESIZE) {
            if (large_enough()) draw_all();
            continue;
        }
        const std::uint16_t k = decode(as_key, code);
        if (k != 0) return k;
    }
}

bool TerminalDisplay::key_ready() {
    unsigned code = 0;
    bool as_key = false;
    if (next_input(code, as_key, 0) == ERR) {
        end_if_input_ended();
        return false;
    }
    if (as_key && code == KEY_RESIZE) {
        if (large_enough()) draw_all();
        return false;
    }
    if (as_key) {
        ungetch(static_cast<int>(code));
    } else {
        unget_wch(static_cast<wchar_t>(code));
    }
    return true;
}

}  // namespace screen
