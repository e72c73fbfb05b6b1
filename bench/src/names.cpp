/*
 * Builds person names from fixed tables, either drawn at random or worked out from an index.
 * append_surname joins two table entries and serves both paths: random_caller_name feeds it a draw
 * from the Rng, lockout_name what is left of its index once the first name and the initial are
 * split off. The order and size of the tables take part in the results, so editing an entry
 * changes the generated data.
 */
#include "names.h"

#include <array>

namespace bench {

namespace {

constexpr std::array<std::string_view, 128> kFirstNames = {
    "JOHN",    "MARY",    "ROBERT",  "PATRICIA", "MICHAEL", "LINDA",    "WILLIAM", "BARBARA",
    "DAVID",   "SUSAN",   "RICHARD", "JESSICA",  "JOSEPH",  "SARAH",    "THOMAS",  "KAREN",
    "CHARLES", "NANCY",   "DANIEL",  "LISA",     "MATTHEW", "BETTY",    "ANTHONY", "HELEN",
    "MARK",    "SANDRA",  "DONALD",  "DONNA",    "STEVEN",  "CAROL",    "PAUL",    "RUTH",
    "ANDREW",  "SHARON",  "JOSHUA",  "MICHELLE", "KENNETH", "LAURA",    "KEVIN",   "KIMBERLY",
    "BRIAN",   "DEBORAH", "GEORGE",  "AMY",      "EDWARD",  "ANGELA",   "RONALD",  "MELISSA",
    "TIMOTHY", "BRENDA",  "JASON",   "ANNA",     "JEFFREY", "REBECCA",  "RYAN",    "KATHLEEN",
    "JACOB",   "PAMELA",  "GARY",    "MARTHA",   "NICHOLAS", "DEBRA",   "ERIC",    "AMANDA",
    "JONATHAN", "STEPHANIE", "STEPHEN", "CAROLYN", "LARRY", "CHRISTINE", "JUSTIN", "MARIE",
    "SCOTT",   "JANET",   "BRANDON", "CATHERINE", "FRANK",  "FRANCES",  "BENJAMIN", "ANN",
    "GREGORY", "JOYCE",   "RAYMOND", "DIANE",    "SAMUEL",  "ALICE",    "PATRICK", "JULIE",
    "ALEXANDER", "HEATHER", "JACK",  "TERESA",   "DENNIS",  "DORIS",    "JERRY",   "GLORIA",
    "TYLER",   "EVELYN",  "AARON",   "JEAN",     "JOSE",    "CHERYL",   "HENRY",   "MILDRED",
    "ADAM",    "KATHERINE", "DOUGLAS", "JOAN",   "NATHAN",  "ASHLEY",   "PETER",   "JUDITH",
    "ZACHARY", "ROSE",    "KYLE",    "JANICE",   "WALTER",  "KELLY",    "HAROLD",  "NICOLE",
    "JEREMY",  "JUDY",    "ETHAN",   "CHRISTINA", "CARL",   "KATHY",    "KEITH",   "THERESA",
};

// Surnames are a prefix and a suffix: 32 × 10 = 320 plausible names.
constexpr std::array<std::string_view, 32> kSurnameStarts = {
    "ASH",  "BLACK", "BRAD",  "CALD",  "CART", "CLAY", "CRAN", "DAL",
    "DUN",  "FAIR",  "FAR",   "GRAN",  "HART", "HAW",  "HOL",  "KING",
    "LANG", "MAR",   "MOR",   "NORTH", "PEN",  "RAD",  "RUTH", "SHEL",
    "STAN", "STOCK", "TRE",   "WAL",   "WEST", "WHIT", "WIN",  "YARD",
};
// No start is the beginning of another start, so different pairs spell different surnames. New
// entries must keep it so, or lockout_name() could repeat a name.
constexpr std::array<std::string_view, 10> kSurnameEnds = {
    "BY", "FORD", "LEY", "TON", "WELL", "WOOD", "FIELD", "MAN", "SON", "WORTH",
};

constexpr std::array<std::string_view, 8> kHandles = {
    "SYSOP", "DARKSTAR", "NIGHTHAWK", "ZORRO", "MODEMAN", "CYBERPUNK", "WIZARD", "PHOENIX",
};

constexpr std::uint64_t kSurnameCount = kSurnameStarts.size() * kSurnameEnds.size();

// The index must be below kSurnameCount, or the first lookup runs past its table. Index 47 takes
// start 4 and end 7, which gives CARTMAN.
void append_surname(std::string& out, std::uint64_t index)
{
    out += kSurnameStarts[index / kSurnameEnds.size()];
    out += kSurnameEnds[index % kSurnameEnds.size()];
}

} // namespace

std::string random_caller_name(Rng& rng)
{
    // The draws advance the caller's generator, so their number and order shape all that is
    // generated later: a handle takes two draws, an ordinary name three.
    if (rng.chance(1, 40))
        return std::string(kHandles[rng.below(kHandles.size())]);
    std::string name(kFirstNames[rng.below(kFirstNames.size())]);
    name += ' ';
    append_surname(name, rng.below(kSurnameCount));
    return name;
}

// 128 first names x 26 initials x 320 surnames make 1,064,960 names.
std::uint64_t lockout_name_count() { return kFirstNames.size() * 26 * kSurnameCount; }

std::string lockout_name(std::uint64_t index)
{
    // Index 5000 leaves 8 (DAVID) and carries 39; 39 leaves 13 (N) and carries 1, ASHFORD.
    std::string name(kFirstNames[index % kFirstNames.size()]);
    index /= kFirstNames.size();
    name += ' ';
    name += static_cast<char>('A' + index % 26);
    name += ' ';
    append_surname(name, index / 26);
    return name;
}

} // namespace bench
