#include "shell/readline_editor.h"

#include <fcntl.h>
#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "output/colours.h"
#include "output/no_colour.h"
#include "shell/history_search.h"
#include "util/interrupt.h"
#include "util/strings.h"

namespace cvn::shell {

std::pair<int, bool> filterInput(int codepoint) {
  return {codepoint, codepoint != 26};
}

namespace {

// The self-pipe: signal handlers and background threads write one byte to wake the loop.
int wakePipe[2] = {-1, -1};

constexpr char kWakeInterrupt = 'i';
constexpr char kWakeResize = 'w';
constexpr char kWakeLog = 'l';

void wake(char what) {
  if (wakePipe[1] >= 0) {
    ssize_t n = ::write(wakePipe[1], &what, 1);
    (void)n;  // a full pipe already holds a wake-up
  }
}

void onInterrupt(int) {
  util::operatorInterrupt().raise();
  wake(kWakeInterrupt);
}

void onResize(int) {
  wake(kWakeResize);
}

bool createWakePipe() {
  if (wakePipe[0] >= 0) return true;
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  return true;
}

// Wraps every escape sequence of a prompt in readline's non-printing markers so that it
// measures the prompt's width correctly; the bytes sent to the terminal are unchanged.
std::string markInvisible(const std::string& prompt) {
  std::string out;
  for (size_t i = 0; i < prompt.size(); ++i) {
    if (prompt[i] != output::colours::Escape) {
      out += prompt[i];
      continue;
    }
    size_t end = i + 1;
    if (end < prompt.size() && prompt[end] == '[') {
      ++end;
      while (end < prompt.size() && !(prompt[end] >= 0x40 && prompt[end] <= 0x7E)) ++end;
    } else if (end < prompt.size() && prompt[end] == ']') {
      while (end < prompt.size() && prompt[end] != '\a') ++end;
    }
    if (end >= prompt.size()) end = prompt.size() - 1;
    out += RL_PROMPT_START_IGNORE;
    out.append(prompt, i, end - i + 1);
    out += RL_PROMPT_END_IGNORE;
    i = end;
  }
  return out;
}

}  // namespace

struct ReadlineEditor::Impl {
  EditorSettings settings;
  std::string prompt;       // with readline's markers around escape sequences
  std::string shownPrompt;  // as the terminal shows it
  std::thread::id mainThread = std::this_thread::get_id();

  // Guarded by mu: whether a read is in progress, and lines waiting to be printed above it.
  std::mutex mu;
  bool reading = false;
  std::deque<std::string> pending;

  // The lines of a multi-line paste after the first: each is the answer to one later read,
  // as a shell would take them (main thread only).
  std::deque<std::string> pasted;

  // State of the current read (main thread only).
  bool done = false;
  ReadResult result;
  Options options;
  bool interrupted = false;

  class Writer final : public output::Sink {
   public:
    explicit Writer(Impl& impl) : impl_(impl) {}
    void write(std::string_view text) override {
      if (impl_.settings.colour) {
        impl_.log(text);
      } else {
        impl_.log(output::withoutColour(text));
      }
    }

   private:
    Impl& impl_;
  } writer{*this};

  void writeStderr(std::string_view text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
      ssize_t n = ::write(STDERR_FILENO, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
  }

  void log(std::string_view text) {
    std::unique_lock lock(mu);
    if (!reading) {
      writeStderr(text);
      return;
    }
    if (std::this_thread::get_id() != mainThread) {
      pending.emplace_back(text);
      lock.unlock();
      wake(kWakeLog);
      return;
    }
    // The main thread writing while its own prompt is shown (a completion callback).
    printAbovePrompt({std::string(text)});
  }

  void printAbovePrompt(const std::deque<std::string>& lines) {
    rl_clear_visible_line();
    fflush(rl_outstream);
    for (const std::string& line : lines) writeStderr(line);
    rl_forced_update_display();
  }

  void flushPending() {
    std::deque<std::string> lines;
    {
      std::lock_guard lock(mu);
      lines.swap(pending);
    }
    if (!lines.empty()) printAbovePrompt(lines);
  }

  void drainWakePipe() {
    char buf[64];
    while (true) {
      ssize_t n = ::read(wakePipe[0], buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == kWakeResize) rl_resize_terminal();
      }
    }
    flushPending();
  }

  // A paste of several lines arrives as one with "\n" inside: the first non-empty line is
  // the answer, the others wait in `pasted`.
  std::string takeFirstOfPaste(const std::string& text) {
    if (text.find('\n') == std::string::npos) return text;
    for (std::string& line : util::split(text, '\n')) {
      if (!line.empty()) pasted.push_back(std::move(line));
    }
    if (pasted.empty()) return "";
    std::string first = std::move(pasted.front());
    pasted.pop_front();
    return first;
  }

  // The next waiting pasted line, shown after the prompt as if typed.
  ReadResult nextPasted() {
    ReadResult r{ReadResult::Kind::Line, std::move(pasted.front())};
    pasted.pop_front();
    FILE* out = rl_outstream ? rl_outstream : stdout;
    fputs((shownPrompt + r.text + "\n").c_str(), out);
    fflush(out);
    if (options.history && !r.text.empty()) recordHistory(r.text);
    return r;
  }

  void recordHistory(const std::string& line) {
    add_history(line.c_str());
    if (!settings.historyFile.empty()) {
      append_history(1, settings.historyFile.c_str());
      history_truncate_file(settings.historyFile.c_str(), settings.historyLimit);
    }
  }
};

namespace {

ReadlineEditor::Impl* current = nullptr;

void lineHandler(char* line) {
  auto& impl = *current;
  if (!line) {
    impl.result = {ReadResult::Kind::Eof, ""};
  } else {
    std::string text = line;
    std::free(line);
    if (impl.interrupted) {
      impl.result = {ReadResult::Kind::Interrupt, text};
    } else {
      impl.result = {ReadResult::Kind::Line, impl.takeFirstOfPaste(text)};
      if (impl.options.history && !impl.result.text.empty()) {
        impl.recordHistory(impl.result.text);
      }
    }
  }
  impl.done = true;
  // Removing the handler here keeps readline from drawing the prompt again.
  rl_callback_handler_remove();
}

int onCtrlC(int, int) {
  auto& impl = *current;
  rl_point = rl_end;
  rl_redisplay();
  if (impl.options.echoControl) {
    fputs("^C", rl_outstream);
    fflush(rl_outstream);
  }
  impl.interrupted = true;
  return rl_newline(1, '\n');
}

int onCtrlZ(int count, int key) {
  auto [cp, process] = filterInput(key);
  if (process) return rl_insert(count, cp);
  return 0;
}

// Terminal set-up around each read: readline's raw mode without signal keys (Ctrl-C and
// Ctrl-Z arrive as bytes) and without flow control (Ctrl-S searches forward).
void prepTerminal(int meta) {
  rl_prep_terminal(meta);
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &t);
  }
}

void deprepTerminal() {
  if (rl_eof_found && current && current->options.echoControl) {
    fputs("exit", rl_outstream);
    fflush(rl_outstream);
  }
  rl_deprep_terminal();
}

// --- Completion ---------------------------------------------------------------------------

std::vector<std::string> candidates;

char* candidateGenerator(const char*, int state) {
  static size_t next = 0;
  if (state == 0) next = 0;
  if (next >= candidates.size()) return nullptr;
  return strdup(candidates[next++].c_str());
}

// While candidates are computed (some ask the API), the prompt's raw mode lets Ctrl-C raise
// SIGINT again, so that an interruptible request stops at once instead of the keystroke
// waiting in the input for the whole round trip.
class InterruptibleCompletion {
 public:
  InterruptibleCompletion() {
    util::operatorInterrupt().clear();
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0 || (saved_.c_lflag & ISIG)) return;
    termios mode = saved_;
    mode.c_lflag |= ISIG;
    changed_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
  }
  ~InterruptibleCompletion() {
    if (changed_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    util::operatorInterrupt().clear();
  }
  InterruptibleCompletion(const InterruptibleCompletion&) = delete;
  InterruptibleCompletion& operator=(const InterruptibleCompletion&) = delete;

 private:
  termios saved_{};
  bool changed_ = false;
};

char** attemptCompletion(const char* text, int, int end) {
  rl_attempted_completion_over = 1;
  if (!current->options.history) return nullptr;  // a value, not a command
  std::string line(rl_line_buffer, static_cast<size_t>(end));
  {
    InterruptibleCompletion guard;
    candidates = complete(current->settings.completion, line);
    // Abandoned by the operator: offer nothing from a half-finished answer.
    if (util::operatorInterrupt().raised()) candidates.clear();
  }
  if (candidates.empty()) return nullptr;
  return rl_completion_matches(text, candidateGenerator);
}

char* noFileNames(const char*, int) {
  return nullptr;
}

bool ensureHistoryFile(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return false;
  }
  // The history may hold client names and hosts: keep it private to the owner.
  struct stat st;
  if (fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) fchmod(fd, st.st_mode & 0700);
  ::close(fd);
  return true;
}

}  // namespace

void installConsoleSignals() {
  createWakePipe();
  struct sigaction sa = {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = onResize;
  sigaction(SIGWINCH, &sa, nullptr);
  signal(SIGTSTP, SIG_IGN);
}

ReadlineEditor::ReadlineEditor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<ReadlineEditor>> ReadlineEditor::Create(EditorSettings settings) {
  if (current) return Error("a line editor exists already");
  if (!createWakePipe()) return Error(std::string("pipe: ") + std::strerror(errno));
  std::string error;
  if (!settings.historyFile.empty() && !ensureHistoryFile(settings.historyFile, error)) {
    return Error(error);
  }

  auto impl = std::make_unique<Impl>();
  impl->settings = std::move(settings);
  current = impl.get();

  rl_readline_name = "cvn-console";
  rl_catch_signals = 0;
  rl_catch_sigwinch = 0;
  rl_prep_term_function = prepTerminal;
  rl_deprep_term_function = deprepTerminal;
  rl_attempted_completion_function = attemptCompletion;
  rl_completion_entry_function = noFileNames;
  rl_completer_word_break_characters = const_cast<char*>(" ");
  rl_completer_quote_characters = nullptr;
  rl_completion_query_items = 500;
  rl_variable_bind("revert-all-at-newline", "on");
  rl_variable_bind("enable-bracketed-paste", "on");
  rl_bind_key(3, onCtrlC);
  rl_bind_key(26, onCtrlZ);
  installHistorySearch(onCtrlC);

  using_history();
  stifle_history(current->settings.historyLimit);
  const std::string& file = current->settings.historyFile;
  if (!file.empty()) {
    read_history(file.c_str());
    history_truncate_file(file.c_str(), current->settings.historyLimit);
  }
  return std::unique_ptr<ReadlineEditor>(new ReadlineEditor(std::move(impl)));
}

ReadlineEditor::~ReadlineEditor() {
  close();
}

void ReadlineEditor::close() {
  if (!impl_ || current != impl_.get()) return;
  {
    std::lock_guard lock(impl_->mu);
    impl_->reading = false;
  }
  clear_history();
  current = nullptr;
}

void ReadlineEditor::setPrompt(const std::string& text) {
  const std::string prompt = impl_->settings.colour ? text : output::withoutColour(text);
  impl_->prompt = markInvisible(prompt);
  impl_->shownPrompt = prompt;
  std::lock_guard lock(impl_->mu);
  if (impl_->reading) {
    rl_set_prompt(impl_->prompt.c_str());
    rl_forced_update_display();
  }
}

output::Sink& ReadlineEditor::stderrWriter() {
  return impl_->writer;
}

ReadResult ReadlineEditor::readLine(const Options& options) {
  Impl& impl = *impl_;
  impl.options = options;
  if (!impl.pasted.empty()) return impl.nextPasted();
  impl.done = false;
  impl.interrupted = false;
  impl.result = {};
  // Readline leaves the end-of-input mark set after a Ctrl-D; the next read starts clean.
  rl_eof_found = 0;
  // A value is read without the command history: Up recalls nothing, searches find nothing.
  HISTORY_STATE* commands = nullptr;
  HISTORY_STATE noHistory{};
  if (!options.history) {
    commands = history_get_history_state();
    history_set_history_state(&noHistory);
  }
  fflush(stdout);
  {
    std::lock_guard lock(impl.mu);
    impl.reading = true;
  }
  rl_callback_handler_install(impl.prompt.c_str(), lineHandler);
  impl.flushPending();

  while (!impl.done) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & POLLIN) impl.drainWakePipe();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (fds[0].revents & POLLIN) {
        rl_callback_read_char();
      } else {
        // Standard input is gone: treat it as end of input.
        rl_callback_handler_remove();
        impl.result = {ReadResult::Kind::Eof, ""};
        impl.done = true;
      }
    }
  }
  if (!impl.done) {
    rl_callback_handler_remove();
    impl.result = {ReadResult::Kind::Eof, ""};
  }
  // Without a terminal nothing ends the prompt's line at end of input (on one, leaving
  // readline's mode does): what is written next must not run on behind the prompt.
  if (impl.result.kind == ReadResult::Kind::Eof && !::isatty(STDIN_FILENO)) {
    fputs("\n", rl_outstream ? rl_outstream : stdout);
    fflush(rl_outstream ? rl_outstream : stdout);
  }
  endHistorySearch();
  if (commands) {
    history_set_history_state(commands);
    std::free(commands);
  }
  std::deque<std::string> rest;
  {
    std::lock_guard lock(impl.mu);
    impl.reading = false;
    rest.swap(impl.pending);
  }
  for (const std::string& line : rest) impl.writeStderr(line);
  // A Ctrl-C typed at the prompt must not count as an interrupt of the next command.
  util::operatorInterrupt().clear();
  return impl.result;
}

namespace {
// The terminal's mode before makeRaw (main thread only).
std::optional<termios> cookedMode;
}  // namespace

Status ReadlineEditor::makeRaw() {
  termios mode{};
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &mode) != 0) {
    return Error("the terminal cannot be switched to raw mode");
  }
  termios raw = mode;
  ::cfmakeraw(&raw);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    return Error(std::string("tcsetattr: ") + std::strerror(errno));
  }
  cookedMode = mode;
  return Status::Ok();
}

void ReadlineEditor::exitRaw() {
  if (!cookedMode) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &*cookedMode);
  cookedMode.reset();
}

}  // namespace cvn::shell
