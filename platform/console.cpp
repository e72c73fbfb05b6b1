// The console calls: one screen model, seen through one of three views.
//
//   terminal  standard output is a terminal: the model is rendered with
//             ANSI sequences, coalesced in time; without colours when
//             NO_COLOR is set (any value);
//   plain     standard output is a file or pipe, or a terminal that says
//             TERM=dumb: the plain text in its Linux form (LF line ends,
//             CP437 glyphs) is written, a line at a time, through a large
//             buffer, and ends with a line end;
//   memory    the tests' console: the model only, keys from a string.
//             Only the tests' hooked build of the platform has it; the
//             programs always take one of the other two.

#include "console.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "console_format.h"
#include "keys.h"
#include "messages.h"
#include "plain_text.h"
#include "renderer.h"
#include "screen.h"
#include "terminal_modes.h"

namespace con {

namespace {

using con_detail::KeyReader;
using con_detail::PlainText;
using con_detail::Renderer;
using con_detail::Screen;

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
enum class View { kTerminal, kPlain, kMemory };
#else
enum class View { kTerminal, kPlain };
#endif

// A render (or a progress print) is due at most this often.
constexpr long kRenderIntervalMs = 40;
// Writes between two looks at the clock on the terminal.
constexpr int kWritesPerClockCheck = 32;
// Progress calls between two looks at the clock. A scan calls for each item
// (a record, microseconds at most) or for each buffer of items (a few
// milliseconds at most): this many pass well within a render interval
// either way, and the clock costs next to nothing per item.
constexpr int kItemsPerClockCheck = 64;
// Plain text is handed to the system in pieces of about this size.
constexpr std::size_t kPlainBufferSize = 64 * 1024;

struct Console {
  View view = View::kPlain;
  Screen screen;
  PlainText plain;
  Renderer renderer;
  KeyReader keys{STDIN_FILENO};
  con_detail::Messages messages;
  std::string terminal_out;
  long last_render_ms = 0;
  long last_progress_ms = 0;
  int writes_until_clock_check = 0;
  int items_until_clock_check = 0;
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
  std::string memory_keys;
  std::size_t memory_key_index = 0;
  bool memory_keys_ran_out = false;
  std::string memory_view;
#endif
};

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
// Set before the first console call, so that a test never touches the
// terminal or installs the exit handler.
bool memory_requested = false;
#endif

long now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Console& console();

void render_terminal(Console& c) {
  c.renderer.render(c.screen, c.terminal_out);
  con_detail::write_fully(STDOUT_FILENO, c.terminal_out.data(), c.terminal_out.size());
  c.terminal_out.clear();
  c.last_render_ms = now_ms();
}

void drain_plain(Console& c) {
  std::string& out = c.plain.output();
  con_detail::write_fully(STDOUT_FILENO, out.data(), out.size());
  out.clear();
}

void finish_at_exit() {
  Console& c = console();
  if (c.view == View::kTerminal) {
    render_terminal(c);
    con_detail::restore_terminal(c.screen.cursor_column() != 0);
  } else {
    if (c.view == View::kPlain) {
      c.plain.finish();
      drain_plain(c);
    }
    con_detail::restore_terminal();
  }
}

// A terminal that cannot take cursor moves (TERM=dumb) gets the plain view.
bool draws_on_terminal() {
  if (!isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string(term) != "dumb";
}

bool colour_wanted() { return std::getenv("NO_COLOR") == nullptr; }

Console* make_console() {
  // Never destroyed: the exit handler and late writers may still use it.
  auto* c = new Console;
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
  if (memory_requested) {
    c->view = View::kMemory;
    return c;
  }
#endif
  c->view = draws_on_terminal() ? View::kTerminal : View::kPlain;
  if (c->view == View::kPlain) c->plain = PlainText(PlainText::Form::kLinux);
  c->renderer.set_colour(colour_wanted());
  // A reader of the output that goes away (a closed pipe) must not kill
  // the run halfway through an update; the output is dropped instead.
  std::signal(SIGPIPE, SIG_IGN);
  con_detail::enter_raw_keys();
  if (c->view == View::kTerminal) con_detail::note_drawn_terminal();
  con_detail::install_signal_restore();
  std::atexit(finish_at_exit);
  return c;
}

Console& console() {
  static Console* const instance = make_console();
  return *instance;
}

// After every write call: the terminal is redrawn when a render is due, the
// plain text goes out when its buffer is full.
void after_write(Console& c) {
  if (c.view == View::kTerminal) {
    if (--c.writes_until_clock_check > 0) return;
    c.writes_until_clock_check = kWritesPerClockCheck;
    if (now_ms() - c.last_render_ms >= kRenderIntervalMs) render_terminal(c);
  } else if (c.view == View::kPlain && c.plain.output().size() >= kPlainBufferSize) {
    drain_plain(c);
  }
}

void write_text(const char* text, std::size_t size) {
  Console& c = console();
  c.screen.put_text(text, size);
  if (c.view != View::kTerminal) c.plain.put_text(text, size);
  after_write(c);
}

// Text from outside the program: every byte a character.
void write_shown_as_is(const char* text, std::size_t size) {
  Console& c = console();
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    c.screen.put_char(byte);
    if (c.view != View::kTerminal) c.plain.put_char(byte);
  }
  after_write(c);
}

// Whoever waits at the keyboard must see the screen first.
void before_key_wait(Console& c) {
  if (c.view == View::kTerminal) {
    render_terminal(c);
  } else if (c.view == View::kPlain && c.keys.would_block()) {
    c.plain.commit();
    drain_plain(c);
  }
}

}  // namespace

void window(int left, int top, int right, int bottom) {
  Console& c = console();
  const int old_row = c.screen.cursor_row();
  if (!c.screen.set_window(left, top, right, bottom)) return;
  // The cursor goes to the new window's home: the plain view follows it as
  // it follows gotoxy, so text there does not overwrite the line left.
  if (c.view != View::kTerminal) c.plain.move_to(0, c.screen.cursor_row() != old_row);
}

void textcolor(int colour) { console().screen.set_text_colour(colour); }

void textbackground(int colour) { console().screen.set_background(colour); }

void clrscr() {
  Console& c = console();
  c.screen.clear_window();
  if (c.view != View::kTerminal) c.plain.clear();
}

void gotoxy(int column, int row) {
  Console& c = console();
  const int old_row = c.screen.cursor_row();
  if (!c.screen.move_to(column, row)) return;
  if (c.view != View::kTerminal) c.plain.move_to(column - 1, c.screen.cursor_row() != old_row);
}

namespace {

int format_to_console(const char* format, va_list args, bool is_message) {
  std::string message;
  const int length =
      con_detail::format_pieces(format, args, [&](const char* text, std::size_t size, bool from_argument) {
        if (is_message) message.append(text, size);
        if (from_argument)
          write_shown_as_is(text, size);
        else
          write_text(text, size);
      });
  if (is_message) console().messages.add(message);
  return length;
}

}  // namespace

int vcprintf(const char* format, va_list args) {
  return format_to_console(format, args, con_detail::is_message_text(format));
}

int report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = format_to_console(format, args, true);
  va_end(args);
  return length;
}

bool terminal_shows_colour() { return draws_on_terminal() && colour_wanted(); }

void mirror_messages(const char* program) { console().messages.mirror_to_stderr(program); }

const std::vector<std::string>& messages() { return console().messages.all(); }

std::string plain_line(const std::string& text) { return con_detail::plain_message(text); }

void report_unmarked_last_line() {
  Console& c = console();
  const auto row_text = [&c](int row) {
    std::string text = c.screen.row_chars(row);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
  };
  int row = c.screen.cursor_row();
  std::string text = row_text(row);
  if (text.empty() && row > 0) text = row_text(--row);
  const std::string line = con_detail::one_line(text);
  const std::vector<std::string>& kept = c.messages.all();
  // A message that wrapped leaves its tail on the last line.
  if (line.empty() || (!kept.empty() && (line.ends_with(kept.back()) || kept.back().ends_with(line)))) return;
  c.messages.add(text);
}

int cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = vcprintf(format, args);
  va_end(args);
  return length;
}

void cputs(const char* text) {
  std::size_t size = 0;
  while (text[size] != '\0') ++size;
  write_text(text, size);
  if (con_detail::is_message_text(text)) console().messages.add(text);
}

void putch(int byte) {
  const char c = static_cast<char>(byte);
  write_text(&c, 1);
}

int getch() {
  Console& c = console();
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
  if (c.view == View::kMemory) {
    if (c.memory_key_index >= c.memory_keys.size()) {
      c.memory_keys_ran_out = true;
      return '\r';
    }
    return static_cast<unsigned char>(c.memory_keys[c.memory_key_index++]);
  }
#endif
  before_key_wait(c);
  return c.keys.next();
}

char* cgets(char* buffer) {
  constexpr int kLeftArrow = 75;
  const int most = static_cast<unsigned char>(buffer[0]) > 0 ? static_cast<unsigned char>(buffer[0]) - 1 : 0;
  int count = 0;
  for (;;) {
    const int key = getch();
    if (key == '\r') break;
    if (key == 0) {
      if (getch() != kLeftArrow) continue;  // other extended keys do nothing
    } else if (key != 8) {
      if (count < most) {
        buffer[2 + count++] = static_cast<char>(key);
        putch(key);
      }
      continue;
    }
    if (count > 0) {
      --count;
      cputs("\b \b");
    }
  }
  buffer[1] = static_cast<char>(count);
  buffer[2 + count] = '\0';
  return buffer + 2;
}

bool input_ended() {
  const Console& c = console();
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
  if (c.view == View::kMemory) return c.memory_keys_ran_out;
#endif
  return c.keys.ended();
}

bool progress_due() {
  Console& c = console();
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
  if (c.view == View::kMemory) return true;
#endif
  if (--c.items_until_clock_check > 0) return false;
  c.items_until_clock_check = kItemsPerClockCheck;
  const long now = now_ms();
  if (c.view == View::kTerminal) {
    if (now - c.last_render_ms < kRenderIntervalMs) return false;
    // The progress line printed now is to be seen: the write right after
    // this looks at the clock and renders.
    c.writes_until_clock_check = 1;
    return true;
  }
  if (now - c.last_progress_ms < kRenderIntervalMs) return false;
  c.last_progress_ms = now;
  return true;
}

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
Cell cell(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return Cell{};
  return console().screen.at(column - 1, row - 1);
}

std::string row_text(int row) {
  if (row < 1 || row > kRows) return std::string(kColumns, ' ');
  return console().screen.row_chars(row - 1);
}

int wherex() { return console().screen.window_column(); }

int wherey() { return console().screen.window_row(); }

void use_memory_console(const std::string& keys) {
  memory_requested = true;
  Console& c = console();
  if (c.view == View::kTerminal) con_detail::restore_terminal();
  c.view = View::kMemory;
  c.screen.reset();
  c.plain = PlainText();
  c.messages = con_detail::Messages();
  c.memory_keys = keys;
  c.memory_key_index = 0;
  c.memory_keys_ran_out = false;
}

const std::string& memory_output() {
  Console& c = console();
  c.memory_view = c.plain.output();
  c.plain.append_pending(c.memory_view);
  return c.memory_view;
}
#endif

}  // namespace con
