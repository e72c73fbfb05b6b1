/*
 * Fills a log up to a byte target by composing one call at a time in memory; a random call is
 * passed to the file writer only if it still fits. The first and the end caller's blocks have a
 * fixed run of line kinds, while the calls between and after them are random. A single generator,
 * seeded once and shared by reference, supplies the draws for names and lines alike, so adding,
 * removing or reordering a draw shifts what follows it.
 */
#include "callers_log.h"

#include <array>
#include <string_view>

#include "decimal.h"
#include "file_writer.h"
#include "names.h"
#include "rng.h"

namespace bench {

namespace {

// Room left behind the end caller's block: enough for a dozen later calls.
constexpr std::uint64_t kTailBytes = 4096;

constexpr std::array<std::string_view, 12> kFiles = {
    "PKZ204G.EXE", "DOOM19S.ZIP", "QEDIT30.ZIP", "TELIX322.ZIP", "ARJ241.EXE", "LHA213.EXE",
    "TETRIS.ZIP",  "NEWUSER.TXT", "BBSLIST.ARJ", "GIFVIEW.ZIP",  "VIRSCAN.ZIP", "FONTS2.LZH",
};
constexpr std::array<std::string_view, 5> kProtocols = {"Zmodem", "Ymodem", "Xmodem", "Kermit", "Ymodem-G"};
constexpr std::array<std::string_view, 6> kDoors = {"TradeWars 2002", "Legend of the Red Dragon", "BRE",
                                                    "Usurper", "Global War", "Solar Realms"};
constexpr std::array<std::string_view, 8> kRecipients = {"ALL", "SYSOP", "JOHN SMITH", "Mary Carter",
                                                         "EVERYBODY", "CO-SYSOP", "Robert Ashford", "NEW USERS"};
constexpr std::array<std::string_view, 10> kSearchWords = {"GAMES", "MODEM", "UTILITY", "GIF", "SOUND",
                                                           "WINDOWS", "DOOR", "VIRUS", "EDITOR", "COMPRESS"};

template <std::size_t N>
std::string_view pick(Rng& rng, const std::array<std::string_view, N>& list)
{
    return list[rng.below(static_cast<std::uint32_t>(N))];
}

// Builds one block in memory so that its size is known before it is written.
class BlockBuilder {
public:
    explicit BlockBuilder(Rng& rng) : rng_(rng) {}

    const std::string& text() const { return text_; }
    std::uint64_t lines() const { return lines_; }

    // Opens a block and must come first, as it discards the previous one's text and line count.
    // Without the marker the block begins at the name line and counts one line fewer.
    void start(std::uint32_t caller, std::string_view name, std::uint32_t minute_of_day, bool marker = true)
    {
        text_.clear();
        lines_ = 0;
        if (marker) {
            text_ += "CALLER #";
            number(caller);
            end_line();
        }
        text_ += "   ";
        text_ += name;
        text_ += " called at ";
        clock(minute_of_day);
        end_line();
    }

    void public_line() { message_line({"PUBLIC Message To ", "public Reply to ", false}); }

    // A few private lines carry no area number, which the scan ignores.
    void private_line() { message_line({"PRIVATE Message To ", {}, true}); }

    void non_public_line() { message_line({"NON-PUBLIC Message To ", {}, false}); }

    void count_line()
    {
        indent();
        std::uint32_t n = rng_.between(0, 60);
        number(n);
        // A count of 1 takes the singular and no further draw; any other count, 0 included,
        // becomes "Scanned" one time in four.
        text_ += n == 1 ? " Message Read" : rng_.chance(1, 4) ? " Messages Scanned" : " Messages Read";
        end_line();
    }

    // A line longer than 81 characters, which the scan reads in pieces.
    void long_line()
    {
        std::size_t line_start = text_.size();
        indent();
        text_ += "File Search For:";
        // The length covers the indent and the heading but not the CR LF. The last word may
        // overshoot it by up to 8 characters: at 239 of 240, a space and "COMPRESS" bring the line
        // to 248.
        std::size_t length = rng_.between(90, 240);
        while (text_.size() - line_start < length) {
            text_ += ' ';
            text_ += pick(rng_, kSearchWords);
        }
        end_line();
    }

    void other_line(std::uint32_t minute_of_day)
    {
        indent();
        // Of the eleven outcomes, 0 and 1 share the file transfers, which thus get twice the share
        // of the others, and 10 falls to the default.
        switch (rng_.below(11)) {
        case 0:
        case 1:
            text_ += rng_.chance(1, 2) ? "Downloaded: " : "Uploaded: ";
            text_ += pick(rng_, kFiles);
            text_ += " (";
            text_ += pick(rng_, kProtocols);
            text_ += ')';
            break;
        case 2: text_and_number("Read Bulletin #", 1, 12); break;
        case 3:
            text_ += "Paged Sysop at ";
            clock(minute_of_day);
            break;
        case 4:
            text_ += "Opened Door: ";
            text_ += pick(rng_, kDoors);
            break;
        case 5: text_ += "Scanned Message Areas"; break;
        case 6: text_and_number("Joined Conference ", 1, 9); break;
        case 7:
            // Starts with a number but counts no message.
            number(rng_.between(2, 9));
            text_ += " Files Downloaded";
            break;
        case 8: text_and_number("Viewed File Listing Of Area ", 1, 30); break;
        case 9: text_ += "Changed Terminal Settings"; break;
        default: text_ += "Answered Questionnaire"; break;
        }
        end_line();
    }

    // Every call ends with the log-off line.
    void log_off_line(std::uint32_t minute_of_day)
    {
        indent();
        // Drawn once and used twice, so that the clock and the count in brackets agree: a call at
        // 23:50 lasting 30 minutes logs off at 00:20.
        std::uint32_t minutes = rng_.between(1, 60);
        if (rng_.chance(1, 10))
            text_ += "Time Limit Exceeded, ";
        text_ += "Logged Off at ";
        clock(minute_of_day + minutes);
        text_ += " (";
        number(minutes);
        text_ += " minutes)";
        end_line();
    }

    // The limits are cumulative, giving 14, 5, 2, 8, 2 and 69 rolls in a hundred. A roll of 20
    // fails the first two tests and makes a non-public line.
    void random_line(std::uint32_t minute_of_day)
    {
        std::uint32_t roll = rng_.below(100);
        if (roll < 14) public_line();
        else if (roll < 19) private_line();
        else if (roll < 21) non_public_line();
        else if (roll < 29) count_line();
        else if (roll < 31) long_line();
        else other_line(minute_of_day);
    }

    // The measured callers' blocks hold every kind of line once or more.
    void every_kind_of_line(std::uint32_t minute_of_day)
    {
        public_line();
        other_line(minute_of_day);
        public_line();
        private_line();
        count_line();
        non_public_line();
        long_line();
        public_line();
        other_line(minute_of_day);
        log_off_line(minute_of_day);
    }

private:
    struct MessageKind {
        std::string_view head;
        std::string_view small_head; // when given, written instead one time in six
        bool area_sometimes_missing; // one time in twenty
    };

    // "<head><recipient> In Area <n>". The random draws come in the order
    // indent, head, recipient, area, so that the bytes of a seed never change.
    void message_line(const MessageKind& kind)
    {
        indent();
        // A kind without a small head skips the draw altogether, as && stops at the first test.
        text_ += !kind.small_head.empty() && rng_.chance(1, 6) ? kind.small_head : kind.head;
        text_ += pick(rng_, kRecipients);
        // The draw is skipped here as well unless the kind allows a missing area, so public and
        // non-public lines always name one.
        if (!kind.area_sometimes_missing || !rng_.chance(1, 20)) {
            text_ += " In Area ";
            number(rng_.between(1, 40));
        }
        end_line();
    }

    // The text, then a number drawn from [low, high].
    void text_and_number(std::string_view text, std::uint32_t low, std::uint32_t high)
    {
        text_ += text;
        number(rng_.between(low, high));
    }

    void indent()
    {
        if (!rng_.chance(1, 8))
            text_ += "   ";
    }

    // The one place where lines_ grows, so every line has to end here for the log's line total to
    // hold.
    void end_line()
    {
        text_ += "\r\n";
        ++lines_;
    }

    void number(std::uint64_t value)
    {
        char digits[kMaxDecimalDigits];
        text_.append(digits, put_decimal(value, digits));
    }

    void clock(std::uint32_t minute_of_day)
    {
        // write_callers_log never resets its minute, so it is folded into one day here: 1500
        // becomes 60, or 01:00.
        minute_of_day %= 24 * 60;
        two_digits(minute_of_day / 60);
        text_ += ':';
        two_digits(minute_of_day % 60);
    }

    void two_digits(std::uint32_t value)
    {
        text_ += static_cast<char>('0' + value / 10);
        text_ += static_cast<char>('0' + value % 10);
    }

    // Borrowed: the generator has to outlive the builder, and write_callers_log draws from it as
    // well.
    Rng& rng_;
    std::string text_;
    std::uint64_t lines_ = 0;
};

} // namespace

CallersLogInfo write_callers_log(const std::string& path, std::uint64_t target_bytes, std::uint64_t seed,
                                 LogShape shape)
{
    const bool later_markers = shape == LogShape::kBlockPerCall;
    Rng rng(seed);
    BlockBuilder block(rng);
    FileWriter out(path);
    CallersLogInfo info;
    std::uint32_t minute = 8 * 60;

    // Only emitted blocks reach the file and the totals, so one that is built and then dropped
    // adds to neither.
    auto emit = [&] {
        out.put(block.text());
        info.lines += block.lines();
        ++info.callers;
    };
    auto random_block = [&](std::uint32_t caller) {
        block.start(caller, random_caller_name(rng), minute, later_markers);
        for (std::uint32_t n = rng.between(1, 24); n > 0; --n)
            block.random_line(minute);
        block.log_off_line(minute);
    };
    auto measured_block = [&](std::uint32_t caller, std::string_view name) {
        // Caller 1 keeps its marker in both shapes, as the one-block log needs one to open its
        // block.
        block.start(caller, name, minute, caller == 1 || later_markers);
        block.every_kind_of_line(minute);
    };

    std::uint32_t caller = 1;
    measured_block(caller, kStartCallerName);
    emit();
    for (;;) {
        ++caller;
        minute += rng.between(1, 15);
        random_block(caller);
        // Every block accepted leaves at least kTailBytes under the target, and the end caller's
        // block is written into that room without a check of its own. The number and minute
        // already advanced stay in use for it.
        if (out.size() + block.text().size() + kTailBytes > target_bytes)
            break;
        emit();
    }
    // The block just built is dropped: its place goes to the end caller.
    measured_block(caller, kEndCallerName);
    info.end_caller = caller;
    emit();
    for (;;) {
        ++caller;
        minute += rng.between(1, 15);
        random_block(caller);
        // Fills what is left of the tail; the first block that would pass the target is dropped
        // and ends the log.
        if (out.size() + block.text().size() > target_bytes)
            break;
        emit();
    }
    info.bytes = out.size();
    out.commit();
    return info;
}

} // namespace bench
