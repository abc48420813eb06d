/*
 * Runs a program as a child on a pseudo-terminal and feeds its output to libvterm, whose screen
 * the tests then query. Launch prepares arguments and environment before the fork; the child only
 * applies them and calls execve. In the parent, output is read in pump() alone, so the picture
 * moves on when a wait, settle() or a blocked send() runs. run_without_terminal() shares Launch
 * but collects output from two pipes instead.
 */
#include "testing/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "screen/cp437.h"
#include "screen/keys.h"

extern char** environ;

namespace test_support {

// libvterm takes plain function pointers, so these are static and get the terminal back through
// `user`, the `this` given at registration. A PtyTerminal must therefore stay at one address.
// Returning 1 tells the library that the event was handled.
struct PtyCallbacks {
    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        auto* t = static_cast<PtyTerminal*>(user);
        if (prop == VTERM_PROP_ALTSCREEN) t->alternate_screen_ = val->boolean != 0;
        if (prop == VTERM_PROP_CURSORVISIBLE) t->cursor_visible_ = val->boolean != 0;
        return 1;
    }
    static int movecursor(VTermPos pos, VTermPos, int visible, void* user) {
        auto* t = static_cast<PtyTerminal*>(user);
        t->cursor_row_ = pos.row;
        t->cursor_col_ = pos.col;
        (void)visible;
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<PtyTerminal*>(user)->bells_;
        return 1;
    }
    static void output(const char* s, size_t len, void* user) {
        auto* t = static_cast<PtyTerminal*>(user);
        // Answers to the program's queries go back to it as typed input.
        ssize_t ignored = ::write(t->master_, s, len);
        (void)ignored;
    }
};

namespace {

VTermScreenCallbacks screen_callbacks() {
    VTermScreenCallbacks cb{};
    cb.settermprop = PtyCallbacks::settermprop;
    cb.movecursor = PtyCallbacks::movecursor;
    cb.bell = PtyCallbacks::bell;
    return cb;
}

// libvterm keeps a pointer to this table and not a copy, so it has to outlive the terminals.
const VTermScreenCallbacks callbacks = screen_callbacks();

}  // namespace

namespace {

// What the program's environment and arguments need, prepared before a fork.
struct Launch {
    std::vector<std::string> env_strings;
    std::vector<std::string> args;
    std::vector<char*> envp;
    std::vector<char*> argv;

    explicit Launch(const PtyTerminal::Options& options) : args(options.argv) {
        if (options.argv.empty()) throw std::invalid_argument("no program to run");
        for (char** e = environ; *e != nullptr; ++e) {
            std::string s = *e;
            const std::string name = s.substr(0, s.find('='));
            // The caller's terminal type, locale and size could change what the program draws, so
            // they are not inherited.
            if (name == "TERM" || name == "LANG" || name.rfind("LC_", 0) == 0 || name == "LINES" ||
                name == "COLUMNS") {
                continue;
            }
            bool overridden = false;
            // An inherited variable named in options.env is dropped here, and the loop further
            // down adds it back only with a non-empty value. So HOME with an empty value removes
            // HOME.
            for (const auto& [k, v] : options.env) overridden = overridden || k == name;
            if (!overridden) env_strings.push_back(s);
        }
        if (!options.term.empty()) env_strings.push_back("TERM=" + options.term);
        env_strings.push_back("LANG=C");
        for (const auto& [k, v] : options.env) {
            if (!v.empty()) env_strings.push_back(k + "=" + v);
        }
        // Pointers are taken only once the string vectors are complete: a later push_back could
        // move the strings and leave the pointers dangling. execve needs the null at the end of
        // each list.
        for (auto& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
    }

    static void redirect_to_null(int target, int mode) {
        const int fd = ::open("/dev/null", mode);
        // _exit ends the child without running the test process's exit handlers or flushing its
        // copied stdio buffers. Status 126 marks a failed setup, 127 a failed execve.
        if (fd < 0 || dup2(fd, target) < 0) _exit(126);
        // If the target was closed before, open can return that very number, and closing it would
        // undo the redirection.
        if (fd != target) ::close(fd);
    }

    // In the child, after the fork: only calls that are safe there.
    [[noreturn]] void exec(const PtyTerminal::Options& options) {
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        if (options.input_from_null) redirect_to_null(STDIN_FILENO, O_RDONLY);
        if (options.output_to_null) redirect_to_null(STDOUT_FILENO, O_WRONLY);
        if (options.ignore_hang_up) ::signal(SIGHUP, SIG_IGN);
        // execve does no PATH search, so argv[0] has to be a path to the program.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
};

// An exit with status 3 gives exited true, status 3, signal 0; a death by SIGKILL gives exited
// false, status -1, signal 9.
ExitResult result_of(int status) {
    ExitResult r;
    r.exited = WIFEXITED(status);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return r;
}

}  // namespace

PtyTerminal::PtyTerminal(const Options& options) : rows_(options.rows), columns_(options.columns) {
    Launch launch(options);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(columns_);

    // The window size is set before the program starts, so its first drawing already fits.
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) launch.exec(options);
    // Holding the slave side open keeps its modes readable after the
    // program has ended, and keeps reads from failing with EIO.
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    // pump() reads until nothing is left, which on a blocking descriptor would hang after the last
    // byte.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, PtyCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
    // SIGKILL also ends a program that ignores the hang-up, and the wait after it leaves no
    // zombie. A reaped child is skipped because its pid may already belong to another process.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (vt_ != nullptr) vterm_free(vt_);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

bool PtyTerminal::pump(std::chrono::milliseconds wait) {
    // After hang_up() there is nothing to read, and sleeping keeps the callers' loops from
    // spinning.
    if (master_ < 0) {
        std::this_thread::sleep_for(wait);
        return false;
    }
    pollfd pfd{master_, POLLIN, 0};
    const int n = ::poll(&pfd, 1, static_cast<int>(wait.count()));
    if (n <= 0) return false;
    bool got = false;
    char buf[4096];
    for (;;) {
        const ssize_t r = ::read(master_, buf, sizeof buf);
        if (r <= 0) break;
        vterm_input_write(vt_, buf, static_cast<size_t>(r));
        got = true;
    }
    if (got) vterm_screen_flush_damage(screen_);
    return got;
}

void PtyTerminal::send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            // A full input queue can mean that the program is itself stuck writing, so reading its
            // output here lets both sides move on.
            if (errno == EAGAIN || errno == EINTR) {
                pump(std::chrono::milliseconds(5));
                continue;
            }
            throw std::runtime_error("write to the terminal failed");
        }
        done += static_cast<std::size_t>(w);
    }
}

std::string PtyTerminal::terminal_sequence_of(std::uint16_t pc_key) {
    namespace k = screen::key;
    // Named keys come first, since the low byte is not always what a terminal sends: backspace
    // goes out as 0x7F, and function keys need whole sequences.
    switch (pc_key) {
        case k::esc: return "\033";
        case k::enter: return "\r";
        case k::ctrl_enter: return "\n";
        case k::tab: return "\t";
        case k::shift_tab: return "\033[Z";
        case k::backspace: return "\177";
        case k::f1: return "\033OP";
        case k::f2: return "\033OQ";
        case k::f3: return "\033OR";
        case k::f4: return "\033OS";
        case k::f5: return "\033[15~";
        case k::f6: return "\033[17~";
        case k::f7: return "\033[18~";
        case k::f8: return "\033[19~";
        case k::f9: return "\033[20~";
        case k::f10: return "\033[21~";
        case k::up: return "\033OA";
        case k::down: return "\033OB";
        case k::right: return "\033OC";
        case k::left: return "\033OD";
        case k::home: return "\033OH";
        case k::end: return "\033OF";
        case k::pgup: return "\033[5~";
        case k::pgdn: return "\033[6~";
        case k::insert: return "\033[2~";
        case k::del: return "\033[3~";
        default: break;
    }
    // For other keys the low byte is the character: 0x1E61 sends a, and 0x1E01, Ctrl-A, sends the
    // byte 1.
    const auto ascii = static_cast<char>(pc_key & 0xFF);
    if (ascii == 0) {
        // Alt with a letter: ESC, then the letter.
        for (char c = 'a'; c <= 'z'; ++c) {
            if (k::alt(c) == pc_key) return std::string("\033") + c;
        }
        throw std::invalid_argument("no terminal sequence for this key");
    }
    return std::string(1, ascii);
}

void PtyTerminal::send_key(std::uint16_t pc_key) { send(terminal_sequence_of(pc_key)); }

bool PtyTerminal::wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The condition is tested before the clock, so it is checked even with a limit of zero and
        // once more after the last read.
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return false;
        // Our open slave side means that a program's exit does not wake the poll. Slices of at
        // most 50 ms let wait_exit() notice it soon.
        pump(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(until - now), std::chrono::milliseconds(50)));
    }
}

bool PtyTerminal::wait_for_text(const std::string& utf8, std::chrono::milliseconds limit) {
    return wait_for([&] { return contains(utf8); }, limit);
}

bool PtyTerminal::wait_for_text_at(int row, int col, const std::string& utf8, std::chrono::milliseconds limit) {
    return wait_for([&] { return shows_at(row, col, utf8); }, limit);
}

void PtyTerminal::settle(std::chrono::milliseconds quiet) {
    // Each batch of output starts the quiet time again, so a program that keeps writing keeps this
    // waiting.
    while (pump(quiet)) {
    }
}

char32_t PtyTerminal::char_at(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

CellColour PtyTerminal::colour_at(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    CellColour c;
    // Default and RGB colours both leave the field at -1; only a palette colour sets it.
    if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) c.foreground = cell.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) c.background = cell.bg.indexed.idx;
    c.bold = cell.attrs.bold != 0;
    c.blink = cell.attrs.blink != 0;
    c.reverse = cell.attrs.reverse != 0;
    c.underline = cell.attrs.underline != 0;
    return c;
}

std::string PtyTerminal::row_text(int row) const {
    std::string out;
    for (int c = 0; c < columns_; ++c) out += screen::utf8_encode(char_at(row, c));
    return out;
}

std::string PtyTerminal::screen_text() const {
    std::string out;
    for (int r = 0; r < rows_; ++r) out += row_text(r) + "\n";
    return out;
}

// Rows are searched one at a time, so a text that runs over a line end is not found.
bool PtyTerminal::contains(const std::string& utf8) const {
    for (int r = 0; r < rows_; ++r) {
        if (row_text(r).find(utf8) != std::string::npos) return true;
    }
    return false;
}

bool PtyTerminal::shows_at(int row, int col, const std::string& utf8) const {
    if (row < 0 || row >= rows_ || col < 0) return false;
    std::string cells;
    int c = col;
    // The shade character U+2591 is the bytes E2 96 91: E2 takes a cell and the other two are
    // skipped.
    for (const char byte : utf8) {
        // One cell for each character: count the bytes that start one.
        if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80) continue;
        if (c >= columns_) return false;
        cells += screen::utf8_encode(char_at(row, c++));
    }
    return cells == utf8;
}

// The stored counts bound the reading loops, so they change together with libvterm's size. The
// ioctl makes the kernel send SIGWINCH to the foreground program.
void PtyTerminal::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

// Call this before reap() has collected the program, as its pid is free for reuse after that.
void PtyTerminal::signal(int sig) { ::kill(pid_, sig); }

void PtyTerminal::hang_up() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = -1;
    slave_ = -1;
}

void PtyTerminal::reap() {
    int status = 0;
    // WNOHANG returns 0 while the program still runs. A status can be collected only once, hence
    // reaped_ and the stored result_.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        result_ = result_of(status);
    }
}

ExitResult PtyTerminal::wait_exit(std::chrono::milliseconds limit) {
    const bool ended = wait_for(
        [&] {
            if (!reaped_) reap();
            return reaped_;
        },
        limit);
    // The last output may still be unread when the exit is seen, so it is taken in before a test
    // looks at the screen.
    settle(std::chrono::milliseconds(50));
    ExitResult r = result_;
    // On a timeout the other fields keep their defaults and the program runs on, so a later call
    // can still collect it.
    r.timed_out = !ended;
    return r;
}

DetachedRun run_without_terminal(const PtyTerminal::Options& options, std::chrono::milliseconds limit) {
    Launch launch(options);
    int out[2];
    int err[2];
    // Close-on-exec drops these pipe ends in the program, while the dup2 copies on its standard
    // streams stay open.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    PtyTerminal::Options detached = options;
    detached.input_from_null = true;
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A session of its own has no controlling terminal.
        if (::setsid() < 0 || dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) _exit(126);
        launch.exec(detached);
    }
    ::close(out[1]);
    ::close(err[1]);
    // With the parent's write ends closed, a read returns 0 once the program's side is closed too.
    DetachedRun run;
    const auto until = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                texts[i]->append(buf, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores a negative descriptor, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) ::close(p.fd);
    }
    int status = 0;
    for (;;) {
        // A program can close its outputs and run on, so its end is awaited separately. Checking
        // before the clock lets one that has already ended count as ended even when the time is
        // up.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            run.result = result_of(status);
            return run;
        }
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    run.result.timed_out = true;
    return run;
}

// The first two conditions come from output already read, the modes straight from the terminal, so
// let wait_exit() or settle() take in the last output first.
bool PtyTerminal::restored() const {
    const termios m = modes();
    return !alternate_screen_ && cursor_visible_ && (m.c_lflag & ICANON) != 0 && (m.c_lflag & ECHO) != 0;
}

termios PtyTerminal::modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

}  // namespace test_support
