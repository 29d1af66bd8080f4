// Case-insensitive incremental search of the history: printable keys extend the pattern,
// Ctrl-R and Ctrl-S step to the next older or newer match, Backspace shortens the pattern,
// Ctrl-G aborts and any other key leaves the search and is then run as usual.

// readline's rl_message is declared with varargs only when these are set.
#define USE_VARARGS
#define PREFER_STDARG
#include "shell/history_search.h"

#include <readline/history.h>
#include <readline/readline.h>

#include <cstring>
#include <string>

namespace cvn::shell {

namespace {

// The search in progress (main thread only, like readline itself).
struct Search {
  bool active = false;
  int direction = -1;  // -1 older, +1 newer
  std::string pattern;
  int index = -1;  // history offset of the current match
  std::string savedLine;
  int savedPoint = 0;
  Keymap savedKeymap = nullptr;
} search;
Keymap searchKeymap = nullptr;

void showSearch() {
  auto& s = search;
  std::string label = s.direction < 0 ? "(reverse-i-search)`" : "(i-search)`";
  rl_message("%s%s': ", label.c_str(), s.pattern.c_str());
}

// Finds the next entry containing the pattern, starting at `from` and moving in the search's
// direction. Returns the history offset or -1.
int findMatch(int from) {
  auto& s = search;
  HIST_ENTRY** list = history_list();
  if (!list) return -1;
  int n = history_length;
  for (int i = from; i >= 0 && i < n; i += s.direction) {
    const char* line = list[i]->line;
    if (s.pattern.empty() || strcasestr(line, s.pattern.c_str())) return i;
  }
  return -1;
}

void showMatch(int index) {
  auto& s = search;
  s.index = index;
  HIST_ENTRY** list = history_list();
  const char* line = list[index]->line;
  rl_replace_line(line, 0);
  const char* at = s.pattern.empty() ? line : strcasestr(line, s.pattern.c_str());
  rl_point = at ? static_cast<int>(at - line) : 0;
}

// Shows the match found, or rings the bell when there is none.
void showFound(int found) {
  if (found >= 0)
    showMatch(found);
  else
    rl_ding();
}

void leaveSearch() {
  auto& s = search;
  s.active = false;
  rl_set_keymap(s.savedKeymap);
  rl_restore_prompt();
  rl_clear_message();
}

int searchStep(int direction) {
  auto& s = search;
  if (!s.active) {
    s.active = true;
    s.direction = direction;
    s.pattern.clear();
    s.index = history_length;
    s.savedLine = rl_line_buffer;
    s.savedPoint = rl_point;
    s.savedKeymap = rl_get_keymap();
    rl_set_keymap(searchKeymap);
    rl_save_prompt();
  } else {
    s.direction = direction;
    showFound(findMatch(s.index + direction));
  }
  showSearch();
  return 0;
}

int searchBackward(int, int) {
  return searchStep(-1);
}
int searchForward(int, int) {
  return searchStep(+1);
}

int searchInsert(int, int key) {
  auto& s = search;
  s.pattern += static_cast<char>(key);
  int start = s.index >= history_length ? history_length - 1 : s.index;
  showFound(findMatch(start));
  showSearch();
  return 0;
}

int searchBackspace(int, int) {
  auto& s = search;
  if (!s.pattern.empty()) s.pattern.pop_back();
  int found = findMatch(history_length - 1 < 0 ? 0 : (s.direction < 0 ? history_length - 1 : 0));
  if (found >= 0) showMatch(found);
  showSearch();
  return 0;
}

int searchAbort(int, int) {
  auto& s = search;
  leaveSearch();
  rl_replace_line(s.savedLine.c_str(), 0);
  rl_point = s.savedPoint;
  rl_redisplay();
  return 0;
}

// Any other key ends the search, keeps the found line and is then run as usual.
int searchOther(int, int key) {
  leaveSearch();
  rl_execute_next(key);
  rl_redisplay();
  return 0;
}

Keymap makeSearchKeymap(rl_command_func_t* ctrlC) {
  Keymap map = rl_make_bare_keymap();
  // Bytes above 127 first: with convert-meta on they land in an ESC sub-map, which ESC's own
  // binding below then replaces.
  for (int key = 128; key < KEYMAP_SIZE; ++key) rl_bind_key_in_map(key, searchInsert, map);
  for (int key = 0; key < 128; ++key) rl_bind_key_in_map(key, searchOther, map);
  // Binding a function to a key that is a prefix only sets the prefix's fallback: ESC would
  // stay a prefix, and an arrow key (ESC [ C) would reach the sub-map's bindings of "[" and
  // "C" and extend the pattern. ESC itself must end the search, so that the arrow key then
  // runs as usual on the line found.
  map[ESC].type = ISFUNC;
  map[ESC].function = searchOther;
  for (int key = 32; key < 127; ++key) rl_bind_key_in_map(key, searchInsert, map);
  rl_bind_key_in_map(127, searchBackspace, map);
  rl_bind_key_in_map(8, searchBackspace, map);
  rl_bind_key_in_map(18, searchBackward, map);
  rl_bind_key_in_map(19, searchForward, map);
  rl_bind_key_in_map(7, searchAbort, map);
  rl_bind_key_in_map(3, ctrlC, map);
  return map;
}

}  // namespace

void installHistorySearch(int (*ctrlC)(int count, int key)) {
  rl_bind_key(18, searchBackward);
  rl_bind_key(19, searchForward);
  searchKeymap = makeSearchKeymap(ctrlC);
}

void endHistorySearch() {
  if (!search.active) return;
  search.active = false;
  rl_set_keymap(search.savedKeymap);
}

}  // namespace cvn::shell
