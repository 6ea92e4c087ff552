// The option table of both protocols and what each option sets.
#include "frontend/options.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include <chrono>

#include "board/random.h"
#include "book/book.h"
#include "eval/nnue/network.h"
#include "frontend/engine_state.h"
#include "frontend/words.h"
#include "search/choose_search.h"
#include "search/net_stack.h"
#include "search/search_report.h"
#include "search/search_threads.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace {

// Numbers are held to a range where no sum or product of them can overflow.
constexpr long long NUMBER_LIMIT = 1000000000000LL;

// Written by apply_book_file alone, and starts at the same name the table gives as the BookFile
// default. A path that failed to open stays here too.
char book_path[OPTION_TEXT_SIZE] = "book.bin";

long long clamp(long long value, long long low, long long high) { return value < low ? low : value > high ? high : value; }

void apply_hash(const OptionValue& value) { set_table_memory(value.number); }

void apply_clear_hash(const OptionValue&) { clear_search_memory(); }

// Positions set up from the next "position" on follow the rules it names.
void apply_chess960(const OptionValue& value) { state.chess960 = int(value.number); }

// The GUI says whether it will send "go ponder"; nothing to set.
void apply_ponder(const OptionValue&) {}

void apply_threads(const OptionValue& value) {
    // set_option has already held the number to the table's range of 1 to MAX_SEARCH_THREADS; the
    // second clamp keeps the field within it if apply is ever reached another way.
    state.search_threads = int(clamp(value.number, 1, MAX_SEARCH_THREADS));
}

// Here and in the setters like it the cast to int loses nothing, because set_option has clamped
// the number to the table's min and max, or made it 0 or 1 for a check.
void apply_multi_pv(const OptionValue& value) { state.multi_pv = int(value.number); }

void apply_own_book(const OptionValue& value) { state.own_book = int(value.number); }

void apply_limit_strength(const OptionValue& value) { state.limit_strength = int(value.number); }

void apply_elo(const OptionValue& value) { state.uci_elo = int(value.number); }

void apply_skill_level(const OptionValue& value) { state.skill_level = int(value.number); }

// The table allows 0 to 2147483647, so the value is never negative when it becomes unsigned.
void apply_level_seed(const OptionValue& value) { set_level_seed(uint64_t(value.number)); }

void apply_book_variety(const OptionValue& value) { set_book_variety(value.number != 0); }

// Each search keeps its own kind of entries: a switch starts from a clear table.
void apply_classic(const OptionValue& value) {
    // A GUI may send the value that is already set; returning early keeps the table's entries in
    // that case.
    if (state.classic == int(value.number)) return;
    state.classic = int(value.number);
    reset_search_memory();
}

void apply_book_file(const OptionValue& value) {
    // value.text points into the command handler's local buffer, which is gone once the command is
    // done, so the path is copied. A path that does not fit is cut.
    std::snprintf(book_path, sizeof book_path, "%s", value.text);
    // "setoption name BookFile" with no value, or CECP's "BookFile=", arrives as an empty text and
    // turns the book off.
    if (book_path[0] == 0) {
        close_book();
        option_reply("no book file: playing without a book");
        return;
    }
    switch (open_book(book_path)) {
        case BOOK_OPENED:
            option_reply("book %s: %lld entries", book_path, book_entry_count());
            break;
        case BOOK_NO_ENTRIES:
            option_reply("book %s holds no entry: playing without book moves", book_path);
            break;
        default:
            option_reply("book %s not found or not a regular file: playing without a book", book_path);
            break;
    }
}

void apply_move_overhead(const OptionValue& value) { state.move_overhead_ms = int(value.number); }

void apply_syzygy_path(const OptionValue& value) { set_syzygy_path(value.text); }

void apply_syzygy_probe_limit(const OptionValue& value) { tablebase_set_probe_limit(int(value.number)); }

void apply_show_wdl(const OptionValue& value) { state.show_wdl = int(value.number); }

// Declared ahead because apply_eval_file uses it, while its definition stands with the text
// helpers below the table.
void trimmed_copy(const char* text, char* out, size_t size);

// The value of EvalFile that stands for the net built into the engine.
const char BUILTIN_NET_NAME[] = "<built-in>";

void apply_eval_file(const OptionValue& value) {
    char path[OPTION_TEXT_SIZE];
    trimmed_copy(value.text, path, sizeof path);
    // An empty value and the advertised default both select the built-in net, so a GUI that sends
    // the default back does not make the engine look for a file of that name.
    if (path[0] == 0 || std::strcmp(path, BUILTIN_NET_NAME) == 0) {
        nnue_use_builtin();
        option_reply("net: the built-in one");
        return;
    }
    char message[OPTION_TEXT_SIZE + 200];
    // The table's static evaluations are the old net's.
    if (nnue_load_file(path, message, sizeof message) == NNUE_LOAD_OK && search_uses_net) reset_search_memory();
    // The message is printed whether or not the load succeeded. It goes through "%s" because a
    // percent sign in it must not be read as a format.
    option_reply("%s", message);
}

// The default search's evaluation: the net or assess. The table's static
// evaluations are those of the other one, so it starts empty.
void apply_use_nnue(const OptionValue& value) {
    search_net_option = int(value.number);
    choose_search_evaluation(false);
}

// Each row gives name, type, protocols, default, min, max, default text and setter. Rows are
// listed to the GUI in this order. The defaults are only printed here, not applied, so changing
// one also means changing the value the engine starts with. set_option calls the setter without a
// check, so no row may leave it null. An OPTION_UNLISTED row is not announced but can still be
// set.
const EngineOption OPTIONS[] = {
    {"Hash", OPTION_SPIN, OPTION_IN_UCI, DEFAULT_MEMORY_MB, 1, MAX_MEMORY_MB, nullptr, apply_hash},
    {"Clear Hash", OPTION_BUTTON, OPTION_IN_UCI, 0, 0, 0, nullptr, apply_clear_hash},
    {"OwnBook", OPTION_CHECK, OPTION_IN_UCI, 1, 0, 1, nullptr, apply_own_book},
    {"Ponder", OPTION_CHECK, OPTION_IN_UCI, 0, 0, 1, nullptr, apply_ponder},
    {"Threads", OPTION_SPIN, OPTION_IN_UCI, 1, 1, MAX_SEARCH_THREADS, nullptr, apply_threads},
    {"MultiPV", OPTION_SPIN, OPTION_IN_BOTH, 1, 1, MAX_MULTI_PV, nullptr, apply_multi_pv},
    {"Move Overhead", OPTION_SPIN, OPTION_IN_BOTH, DEFAULT_MOVE_OVERHEAD_MS, 0, 5000, nullptr, apply_move_overhead},
    // CECP sets the path with "egtpath syzygy PATH".
    {"SyzygyPath", OPTION_STRING, OPTION_IN_UCI, 0, 0, 0, "<empty>", apply_syzygy_path},
    {"SyzygyProbeLimit", OPTION_SPIN, OPTION_IN_BOTH, TABLEBASE_MAX_PIECES, 0, TABLEBASE_MAX_PIECES, nullptr,
     apply_syzygy_probe_limit},
    {"UCI_ShowWDL", OPTION_CHECK, OPTION_IN_UCI, 0, 0, 1, nullptr, apply_show_wdl},
    {"UCI_LimitStrength", OPTION_CHECK, OPTION_IN_BOTH, 0, 0, 1, nullptr, apply_limit_strength},
    {"UCI_Elo", OPTION_SPIN, OPTION_IN_BOTH, FULL_STRENGTH_ELO, LEVEL_MIN_ELO, FULL_STRENGTH_ELO, nullptr, apply_elo},
    {"Skill Level", OPTION_SPIN, OPTION_IN_BOTH, SKILL_LEVEL_MAX, 0, SKILL_LEVEL_MAX, nullptr, apply_skill_level},
    // The same seed plays the same games; 0 draws one at start-up.
    {"LevelSeed", OPTION_SPIN, OPTION_IN_BOTH, 0, 0, 2147483647, nullptr, apply_level_seed},
    {"BookFile", OPTION_STRING, OPTION_IN_BOTH, 0, 0, 0, "book.bin", apply_book_file},
    {"BookVariety", OPTION_CHECK, OPTION_IN_BOTH, 0, 0, 1, nullptr, apply_book_variety},
    {"UCI_Chess960", OPTION_CHECK, OPTION_IN_UCI, 0, 0, 1, nullptr, apply_chess960},
    {"Classic", OPTION_CHECK, OPTION_IN_BOTH, 0, 0, 1, nullptr, apply_classic},
    {"EvalFile", OPTION_STRING, OPTION_IN_BOTH, 0, 0, 0, BUILTIN_NET_NAME, apply_eval_file},
    {"UseNNUE", OPTION_CHECK, OPTION_IN_BOTH | OPTION_UNLISTED, USE_NNUE_DEFAULT, 0, 1, nullptr, apply_use_nnue},
};

// CECP's feature lines and GUIs that read them (python-chess among them)
// take an option's name to end at a blank, so CECP writes each blank of a
// name as '_' ("Move_Overhead"). Its "option" command takes either form.
bool cecp_name_is(const char* option_name, const char* name) {
    for (;; ++option_name, ++name) {
        char a = *option_name, b = *name;
        // Only a blank in the table's name may be matched by '_'. "move_overhead" and "Move
        // Overhead" both find "Move Overhead", but "UCI Elo" does not find "UCI_Elo".
        if (a == ' ' && b == '_') continue;
        // The casts are needed because tolower is undefined for a negative char. A name that ends
        // early fails here too, as its terminator differs from the other's letter.
        if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) return false;
        // Both characters are equal at this point, so a terminator in one means both names ended
        // together.
        if (!a) return true;
    }
}

// Returns the first row open to the given protocol whose whole name matches, ignoring case, or
// null. A name that exists only for the other protocol counts as unknown: "Hash" is not found for
// CECP.
const EngineOption* find_option(const char* name, int protocol) {
    for (const EngineOption& option : OPTIONS) {
        if (!(option.protocols & protocol)) continue;
        if (protocol == OPTION_IN_CECP ? cecp_name_is(option.name, name) : strcasecmp(option.name, name) == 0)
            return &option;
    }
    return nullptr;
}

// The option's name as a CECP feature line gives it.
void print_cecp_name(const char* name) {
    for (; *name; ++name) std::putchar(*name == ' ' ? '_' : *name);
}

const char* skip_blanks(const char* text) {
    while (*text && is_blank(*text)) ++text;
    return text;
}

// The text without its trailing blanks, into out.
void trimmed_copy(const char* text, char* out, size_t size) {
    // Leading blanks are dropped as well. A text of blanks alone comes out empty.
    text = skip_blanks(text);
    size_t length = std::strlen(text);
    while (length > 0 && is_blank(text[length - 1])) --length;
    // Leaves room for the terminator, so size must be at least 1. The cut is silent.
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = 0;
}

// Sets the option from the value's text; a spin or check that is not a
// number or a truth value of the protocol keeps the old value.
void set_option(const EngineOption& option, const char* text) {
    // String options read the text and ignore the number; a button's setter ignores both.
    OptionValue value = {0, text};
    if (option.type == OPTION_SPIN) {
        char* end = nullptr;
        // Reading stops at the first character that is no digit, so "64 MB" gives 64. A number too
        // large for long long comes back as the largest one, which the clamp below then brings
        // into range.
        long long number = std::strtoll(text, &end, 10);
        // Hash without a number rebuilds the table at its size, as "memory" does.
        if (end == text && option.apply != apply_hash) return;
        // Hash keeps its own rule for sizes out of range.
        value.number = option.apply == apply_hash ? clamp(number, -NUMBER_LIMIT, NUMBER_LIMIT)
                                                  : clamp(number, option.min, option.max);
    } else if (option.type == OPTION_CHECK) {
        // Seven characters are enough: the longest accepted word is "false", and a longer word cut
        // to seven still matches none, as "falsehood" becomes "falseho".
        char word[8];
        trimmed_copy(text, word, sizeof word);
        if (strcasecmp(word, "true") == 0 || std::strcmp(word, "1") == 0) {
            value.number = 1;
        } else if (strcasecmp(word, "false") == 0 || std::strcmp(word, "0") == 0) {
            value.number = 0;
        } else {
            return;
        }
    }
    option.apply(value);
}

}  // namespace

// Prints without flushing, unlike the error replies below, so the caller has to flush before it
// waits for the GUI.
void print_uci_options() {
    for (const EngineOption& option : OPTIONS) {
        if (!(option.protocols & OPTION_IN_UCI) || (option.protocols & OPTION_UNLISTED)) continue;
        switch (option.type) {
            case OPTION_SPIN:
                std::printf("option name %s type spin default %lld min %lld max %lld\n", option.name,
                            option.default_number, option.min, option.max);
                break;
            case OPTION_CHECK:
                std::printf("option name %s type check default %s\n", option.name,
                            option.default_number ? "true" : "false");
                break;
            case OPTION_STRING:
                std::printf("option name %s type string default %s\n", option.name, option.default_text);
                break;
            default:
                std::printf("option name %s type button\n", option.name);
                break;
        }
    }
}

void print_cecp_option_features() {
    for (const EngineOption& option : OPTIONS) {
        if (!(option.protocols & OPTION_IN_CECP) || (option.protocols & OPTION_UNLISTED)) continue;
        // Opens a quote that each case below must close along with the line. BookFile, for one,
        // becomes: feature option="BookFile -file book.bin".
        std::printf("feature option=\"");
        print_cecp_name(option.name);
        switch (option.type) {
            case OPTION_SPIN:
                std::printf(" -spin %lld %lld %lld\"\n", option.default_number, option.min, option.max);
                break;
            case OPTION_CHECK:
                std::printf(" -check %lld\"\n", option.default_number);
                break;
            case OPTION_STRING:
                std::printf(" -file %s\"\n", option.default_text);
                break;
            default:
                std::printf(" -button\"\n");
                break;
        }
    }
}

void handle_uci_setoption(const char* args) {
    // "name N... [value V...]": the name runs up to the word "value"; the
    // value is the rest of the line.
    char line[OPTION_TEXT_SIZE];
    // Trimming the whole line first means that neither the last word of the name nor the value
    // carries trailing blanks.
    trimmed_copy(args, line, sizeof line);
    const char* p = line;
    // The word must end after four letters, so "names" is refused. p[4] is read only when those
    // four matched, which keeps it inside the text.
    if (strncasecmp(p, "name", 4) != 0 || (p[4] != 0 && !is_blank(p[4]))) {
        std::printf("info string setoption without a name\n");
        std::fflush(stdout);
        return;
    }
    p = skip_blanks(p + 4);
    char name[OPTION_TEXT_SIZE] = "";
    const char* value = "";
    size_t length = 0;
    while (*p) {
        const char* word = p;
        while (*p && !is_blank(*p)) ++p;
        size_t word_length = size_t(p - word);
        // The first word "value" ends the name, so no option's name may contain that word. The
        // rest is taken unsplit, so a path keeps its inner blanks: "name BookFile value my
        // books/a.bin" gives "my books/a.bin".
        if (word_length == 5 && strncasecmp(word, "value", 5) == 0) {
            value = skip_blanks(p);
            break;
        }
        // Words of the name are joined by single blanks.
        if (length + word_length + 2 < sizeof name) {
            // The test above counts the joining blank and the terminator. A word that does not fit
            // is left out whole, and "Clear   Hash" is stored as "Clear Hash".
            if (length) name[length++] = ' ';
            std::memcpy(name + length, word, word_length);
            length += word_length;
            name[length] = 0;
        }
        p = skip_blanks(p);
    }
    // Reached by "name" alone and by "name value 5", where the value follows at once.
    if (name[0] == 0) {
        std::printf("info string setoption without a name\n");
        std::fflush(stdout);
        return;
    }
    const EngineOption* option = find_option(name, OPTION_IN_UCI);
    if (!option) {
        std::printf("info string unknown option: %s\n", name);
        std::fflush(stdout);
        return;
    }
    // Without a "value" part the text is empty: a button runs, a check and any spin but Hash keep
    // their setting, and a string option is set to the empty text.
    set_option(*option, value);
}

// Takes the line with its command word, as in "option Move_Overhead=50", and skips that word
// before reading the name.
void handle_cecp_option(const char* line) {
    char text[OPTION_TEXT_SIZE];
    trimmed_copy(line, text, sizeof text);
    char* p = text;
    while (*p && !is_blank(*p)) ++p;
    // The cast only restores write access to the local array text, which is cut up in place below.
    char* name = const_cast<char*>(skip_blanks(p));
    // Splits at the first '=', so any later one belongs to the value, as in a path that contains
    // '='.
    char* equals = std::strchr(name, '=');
    const char* value = "";
    if (equals) {
        *equals = 0;
        value = skip_blanks(equals + 1);
        // Blanks before the '=' are overwritten from the right, so "Move_Overhead = 50" names the
        // same option as the form without blanks.
        char* end = equals;
        while (end > name && is_blank(end[-1])) *--end = 0;
    }
    const EngineOption* option = find_option(name, OPTION_IN_CECP);
    if (!option) {
        std::printf("Error (unknown option): %s\n", name);
        std::fflush(stdout);
        return;
    }
    // A bare name acts only on a button. Otherwise "option BookFile" would pass an empty text and
    // close the book; "option BookFile=" does so on request.
    if (!equals && option->type != OPTION_BUTTON) return;
    set_option(*option, value);
}

void clear_search_memory() { reset_search_memory(); }

void set_table_memory(long long megabytes) {
    const bool in_range = megabytes >= 1 && megabytes <= MAX_MEMORY_MB;
    // A size out of range is replaced by 0 before the narrowing to int. Otherwise 4294967297 could
    // wrap to 1 and pass for a valid size.
    const int result = set_search_memory(in_range ? int(megabytes) : 0);
    // Read after the call, so that the replies name the size actually in force.
    const long long kept = (long long)tt_megabytes();
    if (result == TT_OUT_OF_RANGE) {
        option_reply("a table of %lld MB is out of range (1 to %d): the table stays at %lld MB", megabytes, MAX_MEMORY_MB,
                     kept);
    } else if (result == TT_REFUSED) {
        option_reply("no table of %lld MB can be had here: the table stays at %lld MB",
                     (long long)tt_megabytes_for(int(megabytes)), kept);
    }
}

// Formats like printf and sends one line in the form the current protocol takes as a remark. The
// line ending is added here, so formats carry none, and text beyond the buffer is cut.
void option_reply(const char* format, ...) {
    char text[OPTION_TEXT_SIZE + 128];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::printf(state.uci_mode ? "info string %s\n" : "# %s\n", text);
    // Standard output to a GUI is normally a pipe and fully buffered, so without the flush the
    // reply could be held back.
    std::fflush(stdout);
}

void set_syzygy_path(const char* path) {
    if (!tablebase_supported()) {
        option_reply("no Syzygy tables in this build: %s not loaded", path);
        return;
    }
    int largest = 0;
    // Called for an empty path and "<empty>" as well; the tests below only choose the reply.
    int tables = tablebase_init(path, &largest);
    if (path[0] == 0 || std::strcmp(path, "<empty>") == 0) {
        option_reply("Syzygy tables off");
    } else if (largest == 0) {
        option_reply("no Syzygy tables found in %s", path);
    } else {
        option_reply("Syzygy tables: %d found in %s, up to %d men", tables, path, largest);
    }
}

// Gives the Elo to play at, or 0 for full strength. UCI_LimitStrength takes precedence: while it
// is on, Skill Level is ignored, even if UCI_Elo stands at FULL_STRENGTH_ELO and the result is 0.
int playing_level() {
    int elo = 0;
    if (state.limit_strength) {
        elo = state.uci_elo;
    } else if (state.skill_level < SKILL_LEVEL_MAX) {
        elo = skill_level_elo(state.skill_level);
    }
    return elo > 0 && elo < FULL_STRENGTH_ELO ? elo : 0;
}

void seed_random_choices() {
    uint64_t now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    // The process id goes into the upper half, so that engines started at the same clock reading,
    // as in a match, still tend to get different seeds.
    RandomState mixer = {now ^ (uint64_t(getpid()) << 32)};
    // Each generator gets its own draw from the mixer, so the three do not start from one shared
    // seed.
    seed_classic_levels(next_random(mixer));
    seed_level_games(next_random(mixer));
    seed_book_random(next_random(mixer));
}
