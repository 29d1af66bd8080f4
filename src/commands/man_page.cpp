/*
 * Builds the console's manual page as one roff string. manPage appends its sections in a fixed
 * order, and every piece of prose, help text or setting passes through roffText so that no text
 * can start a roff request. The COMMANDS section walks the help trees that helpTrees gathers from
 * the handler, going through entry and longDescription. The configuration example and the
 * ENVIRONMENT defaults come from the settings in ManPageSource. roffText drops escape sequences
 * (via skipEscape) and control bytes, and writes well-formed UTF-8 as code points using
 * sequenceLength and decode.
 */
#include "commands/man_page.h"

#include <cstdint>
#include <cstdio>

#include "config/config_help.h"
#include "output/sink.h"
#include "util/outcome.h"
#include "util/strings.h"

namespace cvn::commands {

namespace {

// The number of bytes of the UTF-8 sequence that `lead` opens; 0 for a byte that opens none.
int sequenceLength(unsigned char lead) {
  // Continuation bytes 0x80–0xBF, the overlong-only leads 0xC0 and 0xC1, and 0xF5–0xFF all fall
  // through to 0, so roffText drops them. ASCII never gets here, because roffText calls this only
  // for bytes of 0x80 and above.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the sequence of `length` bytes at `text[i]`; false when it is not well formed.
bool decode(std::string_view text, size_t i, int length, uint32_t& code) {
  // A sequence cut off by the end of the text fails here instead of reading past it.
  if (i + static_cast<size_t>(length) > text.size()) return false;
  // The lead byte keeps its low bits: 0x7F>>2 is 0x1F for two bytes, 0x0F for three and 0x07 for
  // four. For example, C3 A9 gives 0x03, then (0x03<<6)|0x29 = 0xE9.
  code = static_cast<unsigned char>(text[i]) & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    auto byte = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
    // Every following byte must have the form 10xxxxxx; anything else ends the sequence early and
    // the whole lead is dropped.
    if ((byte & 0xC0) != 0x80) return false;
    code = (code << 6) | (byte & 0x3F);
  }
  // This is the least code point each length may carry, indexed by length, so slots 0 and 1 are
  // unused. Anything below it is an overlong form: E0 80 80 decodes to 0, which is under 0x800,
  // and fails. The other checks reject values past U+10FFFF and the surrogate range.
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  return code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// The end of the escape sequence that starts at `text[i]` (an ESC byte).
size_t skipEscape(std::string_view text, size_t i) {
  // This steps past the ESC byte itself.
  ++i;
  // A CSI sequence (ESC [) runs over its parameter bytes up to a final byte in 0x40–0x7E. For
  // example, ESC [ 9 0 m ends at the m.
  if (i < text.size() && text[i] == '[') {
    ++i;
    while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
  }
  // For a non-CSI escape, only the one byte after ESC is skipped, so ESC c drops the c. When the
  // text ends first, the size is returned and roffText's loop stops.
  return i < text.size() ? i + 1 : i;
}

// \fB switches to bold and \fR back to roman. The text is escaped first, so a backslash inside it
// cannot act as a font change.
std::string bold(std::string_view text) {
  return "\\fB" + roffText(text) + "\\fR";
}

// Whether a paragraph of a long description is laid out by hand (indented lines or aligned
// columns), so that filling it would spoil it.
bool laidOut(const std::vector<std::string>& lines) {
  // One such line is enough to keep the whole paragraph unfilled: a leading space or tab, or two
  // spaces or a tab anywhere.
  for (const std::string& line : lines) {
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) return true;
    if (line.find("  ") != std::string::npos || line.find('\t') != std::string::npos) return true;
  }
  return false;
}

// A long description: its paragraphs (separated by empty lines) filled, or kept line for
// line where they are laid out by hand.
void longDescription(const std::string& text, std::string& page) {
  // This starts with one empty paragraph. A blank line opens a new one only when the current one
  // has lines, so leading blanks and runs of blanks never stack up empty paragraphs.
  std::vector<std::vector<std::string>> paragraphs(1);
  for (const std::string& line : util::split(text, '\n')) {
    // Blankness is judged after escaping, so a line holding only escape sequences or control bytes
    // counts as blank.
    if (util::trimSpace(roffText(line)).empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      paragraphs.back().push_back(line);
    }
  }
  for (const auto& lines : paragraphs) {
    // An empty paragraph writes nothing. This is the first one when the text has no visible lines,
    // or the one opened by trailing blank lines.
    if (lines.empty()) continue;
    page += ".sp\n";
    bool keep = laidOut(lines);
    // .nf prints lines and spacing as written, and .fi turns filling back on so the next paragraph
    // is filled.
    if (keep) page += ".nf\n";
    for (const std::string& line : lines) {
      // A filled line is trimmed before escaping and again after it, since dropped escape or
      // control bytes can leave new spaces at its edges.
      std::string escaped = roffText(keep ? line : util::trimSpace(line));
      // A line that starts with a space would break a filled paragraph.
      page += (keep ? escaped : util::trimSpace(escaped)) + "\n";
    }
    if (keep) page += ".fi\n";
  }
}

// One entry and those under it: every usage as a tagged paragraph, as `help list` lists them.
// A command's own entry without a usage introduces the command.
void entry(const shell::Help& help, bool top, std::string& page) {
  // An entry with a usage becomes a tagged paragraph: the usage in bold as the tag, then its short
  // and long descriptions.
  if (!help.CommandParams.empty()) {
    page += ".TP\n" + bold(help.CommandParams) + "\n" + roffText(help.Description) + "\n";
    longDescription(help.LongDescription, page);
  } else if (top) {
    page += ".PP\n" + roffText(help.Description) + "\n";
    longDescription(help.LongDescription, page);
  }
  // Children are visited depth-first, in their order, always with top false.
  for (const shell::Help& sub : help.Commands) entry(sub, false, page);
}

struct Variable {
  std::string name;
  std::string text;
  std::string defaultValue;  // empty: none is named
};

// These are the ENVIRONMENT entries in printed order. Defaults tied to settings come from the
// Settings passed in, and the poll interval is turned into decimal text. An empty default prints
// no Default line.
std::vector<Variable> variables(const config::Settings& s) {
  return {
      {"HOME", "The home directory, under which the console keeps its files (see FILES).", ""},
      {"ENV", "The environment to start in; `env <name>` switches to another.", "production"},
      {"CLIENT_ID",
       "The client that customer-API requests naming no client act for; `client <name|id> "
       "assume` changes it for the run.",
       ""},
      {"SCRIPT",
       "Set to 1: no colours, tables or log lines; views print one line of JSON, for scripts "
       "and pipelines.",
       ""},
      {"NO_COLOR",
       "Set and not empty: nothing the console prints carries a colour or style sequence, the "
       "prompt included.",
       ""},
      {"CVN_COMPLETE",
       "Set to bash, zsh or fish by the shell-completion scripts: the console prints the "
       "completions of the command line in its arguments, one per line, and runs nothing.",
       ""},
      {"CVN_VERSION_URL",
       "The endpoint asked at start which version is current; empty turns the check off.",
       s.VersionURL},
      {"CVN_CUSTOMER_PANEL_URL", "The customer control panel.", s.CustomerPanelURL},
      {"CVN_ADMIN_PANEL_URL", "The admin control panel.", s.AdminPanelURL},
      {"CVN_SSH_PROGRAM", "The ssh client for sessions and `env add`.", s.SSHProgram},
      {"CVN_SSH_KEYGEN_PROGRAM", "The program that removes known-host entries.",
       s.SSHKeygenProgram},
      {"CVN_OPEN_PROGRAM", "The program that opens control-panel pages.", s.OpenProgram},
      {"CVN_DNS_PORT",
       "The port the bulk DNS lookup (dig) asks every nameserver on: digits, 1 to 65535.",
       s.DNSPort},
      {"CVN_RESOLV_CONF", "Where dig reads the nameservers of its @local group.", s.ResolvConf},
      {"CVN_JOB_POLL_MS", "The poll interval of job followers, in milliseconds.",
       std::to_string(s.JobPollMs)},
      {"CVN_UPDATE_PUBLIC_KEY",
       "Base64 of the 32 raw bytes of the Ed25519 key whose signature a downloaded build must "
       "carry; set but empty keeps the build's own. Without a key the published checksum is "
       "the only check.",
       s.UpdatePublicKey},
  };
}

struct FileEntry {
  std::string path;
  std::string text;
};

// The list is built once, on first call, and returned by reference. The paths are printed as
// written, with ~ left unexpanded.
const std::vector<FileEntry>& files() {
  static const std::vector<FileEntry> list = {
      {"~/.cvn-console/config.yml",
       "The configuration file (see CONFIGURATION). `env add` and `env delete` rewrite it."},
      {"~/.cvn-console/history.db",
       "The history of lines typed at the prompt (the last 500); script mode neither reads nor "
       "adds to it."},
      {"~/.cvn-console/cache/cache.db",
       "The SQLite cache of API answers, a table set per environment; `cache flush`, `cache "
       "refresh` and `cache size` act on it."},
      {"~/.cvn-console/cvn-console.db.lock",
       "Held while the cache is written, so that two consoles take turns."},
  };
  return list;
}

// What each exit status stands for, with the outcomes that give it.
void exitStatuses(std::string& page) {
  struct Row {
    Outcome outcome;
    std::string text;
  };
  // There is one row per described status. The outcomes named under each row are found by status,
  // not fixed here.
  const std::vector<Row> rows = {
      {Outcome::Done(),
       "The command did what it was asked (a help page and a bare command word included; an "
       "empty list the API really returned is a success). A missing configuration file prints "
       "the configuration help and gives this status too."},
      {Outcome::NotFound(),
       "Any failure or not found: the command printed an error line, a request was refused or "
       "failed, a server or client is not found, an environment the configuration lacks was "
       "named, or the configuration file could not be read or used."},
      {Outcome::Usage(),
       "A line no command or pattern takes: an unknown command word, or a known command with "
       "a line none of its patterns takes (its usage lines on standard error)."},
  };
  for (const Row& row : rows) {
    std::string kinds;
    // Every outcome whose exit status equals the row's is named, comma-joined. If two outcomes
    // share a status, both appear under that one row.
    for (const Outcome& o : {Outcome::Done(), Outcome::NotFound(), Outcome::Refused(),
                             Outcome::Failed(), Outcome::Usage()}) {
      if (o.exitStatus() != row.outcome.exitStatus()) continue;
      kinds += (kinds.empty() ? "" : ", ") + std::string(o.name());
    }
    // The tag is the numeric status in bold, followed by the row's prose and the list of outcome
    // names.
    page += ".TP\n" + bold(std::to_string(row.outcome.exitStatus())) + "\n" + roffText(row.text) +
            "\nOutcomes: " + roffText(kinds) + ".\n";
  }
  page += ".PP\n" +
          roffText(
              "ssh sessions (`ssh ...` and `server <name> ssh ...`) in script mode pass the "
              "exit status of ssh through.") +
          "\n";
}

}  // namespace

// Works byte by byte. lineStart is true at the start and after each newline; only a dot there gets
// \&, since a leading dot is what makes roff read a request.
std::string roffText(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    // The whole sequence is skipped without touching lineStart. A dot that follows a leading
    // colour code is still guarded: for example, ESC [ 0 m . gives \&.
    if (c == 0x1B) {
      i = skipEscape(text, i);
      continue;
    }
    if (c == '\n') {
      out += '\n';
      lineStart = true;
      ++i;
      continue;
    }
    // Other C0 control bytes and DEL are dropped, and lineStart stays as it was. Tab is kept.
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      int length = sequenceLength(c);
      uint32_t code = 0;
      // Only the bad byte is dropped and the next byte is judged afresh. In "a\xFF\xC3z" both bad
      // bytes go and z stays.
      if (length == 0 || !decode(text, i, length, code)) {
        ++i;  // not UTF-8: left out
        continue;
      }
      // %04X pads to at least four hex digits, so U+E9 gives \[u00E9] and U+1F600 gives \[u1F600].
      // The longest result, 10 characters, fits in 16 bytes.
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(code));
      out += buf;
      i += static_cast<size_t>(length);
      lineStart = false;
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\e";
        break;
      // \- is roff's minus sign, so option dashes print as plain hyphen-minus.
      case '-':
        out += "\\-";
        break;
      case '`':
        out += "\\(ga";
        break;
      // Apostrophes are escaped everywhere, not only at a line start, so a line can never open
      // with the ' control character.
      case '\'':
        out += "\\(aq";
        break;
      case '.':
        out += lineStart ? "\\&." : ".";
        break;
      default:
        out += static_cast<char>(c);
    }
    lineStart = false;
    ++i;
  }
  return out;
}

// One full help tree per registered command, in the order of handler.Keys.
std::vector<shell::Help> helpTrees(shell::Handler& handler) {
  std::vector<shell::Help> trees;
  for (const std::string& key : handler.Keys) trees.push_back(handler.Commands.at(key)->HelpAll());
  return trees;
}

std::string manPage(const ManPageSource& source) {
  std::string page;
  // A roff comment line, which roff does not print.
  page +=
      ".\\\" The manual page of cvn-console, written by its build from the console's own "
      "help.\n";
  // The .TH arguments are quoted so that the date and version stay single arguments even if they
  // contain spaces.
  page += ".TH CVN\\-CONSOLE 1 \"" + roffText(source.date) + "\" \"cvn\\-console " +
          roffText(source.version) + "\" \"User Commands\"\n";
  // Command words and paths are not to be broken at the end of a line.
  page += ".nh\n";
  // These literals are already written in roff, with hyphens escaped by hand, so they do not go
  // through roffText.
  page += ".SH NAME\ncvn\\-console \\- operations console for the Corvane platform\n";
  page +=
      ".SH SYNOPSIS\n.B cvn\\-console\n.br\n.B cvn\\-console\n.I command\n.RI [ argument "
      "...]\n.br\n.B cvn\\-console\n.BR \\-\\-help \" | \" \\-\\-version\n";
  page += ".SH DESCRIPTION\n";
  page += roffText(
              "cvn-console is the operations console of Corvane's staff. It answers each "
              "command from the provider's HTTP JSON API (admin and customer flavours) as "
              "coloured, column-aligned text: clients, servers, containers, IP addresses, "
              "VLANs, DNS zones, registry whois, a bulk DNS lookup and the API environments "
              "themselves. A per-environment SQLite cache feeds tab completion and is filled "
              "in the background.") +
          "\n.PP\n";
  page += roffText(
              "Started without arguments it shows a prompt with line editing, history "
              "(Ctrl-R searches it) and tab completion; `help` lists the commands and `help "
              "<command>` describes one. Given arguments it runs them as one command line "
              "(script mode) and ends with an exit status that tells how the command went "
              "(see EXIT STATUS); an argument holding spaces stays one word.") +
          "\n";

  page += ".SH OPTIONS\n";
  page += roffText(
              "Only as the one argument; no command begins with a dash, so these never change "
              "what a command line means. Both answer before the configuration is read.") +
          "\n";
  page += ".TP\n" + bold("-h, --help") + "\n" +
          roffText("Prints the list of commands and exits 0.") + "\n";
  page += ".TP\n" + bold("-V, --version") + "\n" +
          roffText("Prints \"cvn-console\" and the build's version and exits 0.") + "\n";
  page += ".SH COMMANDS\n";
  page += roffText(
              "Words in angle brackets stand for a value, words in square brackets may be left "
              "out. Each command's page is also shown by `help <command>`.") +
          "\n";
  // The command's own entries hang under the root's Commands. A tree with none is skipped, and the
  // subsection is named after the first entry's Command.
  for (const shell::Help& tree : source.commands) {
    if (tree.Commands.empty()) continue;
    page += ".SS " + roffText(tree.Commands.front().Command) + "\n";
    for (const shell::Help& top : tree.Commands) entry(top, true, page);
  }

  page += ".SH CONFIGURATION\n";
  page +=
      roffText("The configuration file ~/.cvn-console/config.yml is a YAML document. Its items:") +
      "\n";
  const std::vector<std::pair<std::string, std::string>> items = {
      {"version", "The version of the file's layout; at the moment 1."},
      {"ssh-key",
       "A private key to pin for ssh, e.g. ~/.ssh/id_rsa; missing or empty lets ssh choose."},
      {"hide-banner", "true or false: show one line instead of the start-up banner."},
      {"environments",
       "The API instances to connect to, by name; production is required. Each has url (the "
       "API server), api-key (the key for its requests) and client (the default client_id)."},
  };
  for (const auto& [name, text] : items)
    page += ".TP\n" + bold(name) + "\n" + roffText(text) + "\n";
  // .RS indents the example and .nf keeps its lines exactly as printed.
  page += ".PP\nFor example:\n.PP\n.RS\n.nf\n";
  output::StringSink example;
  config::PrintExampleConfig(example, source.settings, "", 0);
  // Each line of the printed example is escaped separately, so a YAML line opening with a dot or
  // an apostrophe stays text.
  for (const std::string& line : util::split(example.str(), '\n')) {
    // Its heading is the paragraph above.
    if (util::trimSpace(line).empty() || line == "Example Configuration:") continue;
    page += roffText(line) + "\n";
  }
  page += ".fi\n.RE\n";

  page += ".SH ENVIRONMENT\n";
  for (const Variable& v : variables(source.settings)) {
    page += ".TP\n" + bold(v.name) + "\n" + roffText(v.text) + "\n";
    // The default is set in italics and is written only when one is named.
    if (!v.defaultValue.empty()) page += "Default: \\fI" + roffText(v.defaultValue) + "\\fR.\n";
  }

  page += ".SH FILES\n";
  for (const FileEntry& f : files())
    page += ".TP\n" + bold(f.path) + "\n" + roffText(f.text) + "\n";

  page += ".SH EXIT STATUS\n";
  exitStatuses(page);

  // .BR alternates bold and roman, giving the name in bold and (1) plain.
  page += ".SH SEE ALSO\n.BR ssh (1),\n.BR ssh\\-keygen (1)\n";
  return page;
}

}  // namespace cvn::commands
