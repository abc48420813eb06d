#pragma once
// A terminal for tests: runs a program on a pseudo-terminal, renders what it
// writes with libvterm, and sends keys the way a terminal of type
// xterm-256color sends them (other types the tests choose send the same for
// the letters, Enter and Esc). Used to prove what a person sees.
#include <termios.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace test_support {

struct CellColour {
    int foreground = -1;  // palette index 0-15, -1 for the terminal's default
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
};

struct ExitResult {
    bool exited = false;     // ended with exit status `status`
    int status = -1;
    int signal = 0;          // ended by this signal
    bool timed_out = false;  // still running after the wait
};

class PtyTerminal {
public:
    struct Options {
        std::vector<std::string> argv;
        int rows = 25;
        int columns = 80;
        // Added to (or, with an empty value, removed from) a plain C-locale
        // environment with TERM set to `term`.
        std::vector<std::pair<std::string, std::string>> env;
        std::string term = "xterm-256color";  // empty: TERM unset
        std::string directory;  // working directory, empty for the current one
        bool input_from_null = false;  // standard input from /dev/null, not the terminal
        bool output_to_null = false;   // standard output to /dev/null, not the terminal
        bool ignore_hang_up = false;   // started with the hang-up signal ignored, as nohup does
    };

    explicit PtyTerminal(const Options& options);
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    void send(const std::string& bytes);
    // A PC key code as a terminal sends that key.
    void send_key(std::uint16_t pc_key);
    static std::string terminal_sequence_of(std::uint16_t pc_key);

    // Reads output until `done` holds or the time is up; true when it held.
    bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool wait_for_text(const std::string& utf8, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads output until `utf8` stands on `row` from column `col`. A text
    // anywhere on the screen can arrive before the rows below it; waiting
    // for the piece a screen draws last, at its place, waits for the rest.
    bool wait_for_text_at(int row, int col, const std::string& utf8,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads whatever arrives until the program has been quiet for `quiet`.
    void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150));

    std::string row_text(int row) const;  // UTF-8, trailing blanks kept
    std::string screen_text() const;      // all rows, one line each
    bool contains(const std::string& utf8) const;
    // True when the cells of `row` from column `col` hold `utf8`, one
    // character to a cell.
    bool shows_at(int row, int col, const std::string& utf8) const;
    char32_t char_at(int row, int col) const;
    CellColour colour_at(int row, int col) const;
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }
    bool cursor_visible() const { return cursor_visible_; }
    bool alternate_screen() const { return alternate_screen_; }
    int bells() const { return bells_; }

    void resize(int rows, int columns);
    void signal(int sig);
    // The terminal goes away, as when its window is closed: the program's
    // reads end and, unless it ignores it, it gets the hang-up signal. The
    // screen and the modes stay as they were last seen.
    void hang_up();
    ExitResult wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The terminal modes the program left behind.
    termios modes() const;
    // Whether the terminal is as a shell wants it: main screen, cursor
    // shown, lines and echo on.
    bool restored() const;
    pid_t pid() const { return pid_; }

private:
    bool pump(std::chrono::milliseconds wait);
    void reap();

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    ExitResult result_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_;
    int columns_;
    int cursor_row_ = 0;
    int cursor_col_ = 0;
    bool cursor_visible_ = true;
    bool alternate_screen_ = false;
    int bells_ = 0;

    friend struct PtyCallbacks;
};

struct DetachedRun {
    ExitResult result;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the program as a background job with no terminal at all: a session
// of its own without a controlling terminal, standard input from /dev/null,
// its output collected. Killed when it runs past the limit.
DetachedRun run_without_terminal(const PtyTerminal::Options& options,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace test_support
