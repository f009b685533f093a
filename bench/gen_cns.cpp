// Writes a made-up character state file of about the given size: statedefs
// followed by [State n, m] sections (HitDef with and without guard damage,
// fall.damage, LifeAdd, sounds, state changes), values in a column with
// comments behind them, tab-indented lines, expressions, CR LF line ends.
// With "dense", short states instead, a HitDef and a LifeAdd for each n in
// turn (see dense_block): about 17 bytes a line and three values to scale in
// every 200 bytes or so.
// The same size and kind always give the same bytes.
//
//   hitscale_bench_gen <out.cns> <bytes> [dense]
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A linear congruential generator whose whole state is one 64-bit number, so the seed alone
// decides the sequence. Each draw moves the state on; adding or removing a draw anywhere shifts
// the values drawn after it and so changes the generated bytes.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint32_t next() {
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the top 31 are used. The
        // result stays below 2^31 and fits an int.
        return static_cast<uint32_t>(s_ >> 33);
    }
    // Both ends are included: range(1, 6) takes next() modulo 6, giving 0 to 5, and adds 1. `hi`
    // must not be below `lo`.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
    // Costs one draw whatever the outcome; 0 is never true and 100 always is.
    bool chance(int percent) { return range(1, 100) <= percent; }
    // N comes from the array's type, so a table can grow without a count to update, though its
    // length also decides which entry a draw selects.
    template <size_t N>
    const char *pick(const char *const (&items)[N]) {
        return items[next() % N];
    }

private:
    uint64_t s_;
};

const char *const kMoveNames[] = {"Stand light punch", "Stand strong punch", "Crouch light kick", "Crouch strong kick",
                                  "Jump light punch",  "Jump strong kick",   "Rising uppercut",   "Spinning heel",
                                  "Palm thrust",       "Sweep",              "Throw",             "Super: dragon rush"};
const char *const kAnimTypes[] = {"Light", "Medium", "Hard", "Back", "Up", "DiagUp"};
const char *const kAttr[] = {"S, NA", "S, SA", "C, NA", "A, NA", "S, HA", "A, SP"};
const char *const kHitFlags[] = {"MAF", "MA", "MAFD", "HA", "L"};
const char *const kGuardFlags[] = {"MA", "HA", "L", "M"};
const char *const kGroundTypes[] = {"High", "Low", "Trip"};
// Some hold a comma or a number, so the text behind the semicolon can look like values itself.
const char *const kComments[] = {"hit, guard", "chip damage", "tuned for combos", "was 40",
                                 "ground only", "see move list", "do not change", "TODO: balance"};

// Appends to a string owned by the caller, which must outlive the writer. It never clears that
// string; main empties it before each block.
class Writer {
public:
    explicit Writer(std::string &out) : out_(out) {}
    // One line with CR LF.
    void line(const std::string &text) {
        out_ += text;
        out_ += "\r\n";
    }
    // A key line with a comment in column `column` (at least one space in front).
    void commented(const std::string &text, const char *comment, size_t column = 32) {
        std::string s = text;
        // With column 32, a text of 10 characters gets 22 spaces and one of 32 or more gets a
        // single space. A leading tab counts as one character.
        s.append(s.size() < column ? column - s.size() : 1, ' ');
        s += "; ";
        s += comment;
        line(s);
    }

private:
    std::string &out_;
};

std::string num(int v) { return std::to_string(v); }

// Opens a state; the sections that follow carry the same `number`, which also serves as the
// animation number.
void statedef(Writer &w, Rng &rng, int number) {
    w.line(";---------------------------------------------------------------------------");
    w.line(std::string("; ") + rng.pick(kMoveNames));
    w.line("[Statedef " + num(number) + "]");
    w.commented("type    = S", "standing", 33);
    w.commented("movetype= A", "attacking", 33);
    w.line("physics = S");
    w.line("juggle  = " + num(rng.range(1, 6)));
    w.line("velset = 0,0");
    w.line("ctrl = 0");
    w.line("anim = " + num(number));
    w.line("poweradd = " + num(rng.range(0, 8) * 5));
    w.line("sprpriority = 2");
    w.line("");
}

void play_sound(Writer &w, Rng &rng, int number, int sub) {
    w.line("[State " + num(number) + ", " + num(sub) + "]");
    w.line("type = PlaySnd");
    w.line("trigger1 = Time = " + num(rng.range(0, 4)));
    w.line("value = S" + num(rng.range(0, 9)) + ", " + num(rng.range(0, 3)));
    w.line("");
}

void hitdef(Writer &w, Rng &rng, int number, int sub) {
    // Decided once per HitDef, so the damage, animtype, guardflag and hitflag lines are all
    // indented or all not. The other lines stay at the left edge.
    const bool tabbed = rng.chance(15);
    const std::string in = tabbed ? "\t" : "";
    w.line("[State " + num(number) + ", " + num(sub) + "]" + (rng.chance(20) ? "   ; the hit" : ""));
    w.line("type = HitDef");
    w.line("trigger1 = AnimElem = " + num(rng.range(1, 5)));
    if (rng.chance(30)) w.line("trigger2 = var(" + num(rng.range(0, 9)) + ") && Time = 0");
    w.commented("attr = " + std::string(rng.pick(kAttr)), "attribute", 33);
    const int hit = rng.range(5, 140);
    // The limits below are cumulative: 45 in 100 give hit and guard damage, 25 a lone number, 10 a
    // zero guard value with no space after the comma, 8 an expression with a guard value, 6 a
    // ceil() call and 6 a space before the comma. The guard value of the first form is an integer
    // quotient, so 5 / 9 gives 0.
    const int roll = rng.range(1, 100);
    std::string damage;
    if (roll <= 45)
        damage = num(hit) + ", " + num(hit / rng.range(4, 9));
    else if (roll <= 70)
        damage = num(hit);
    else if (roll <= 80)
        damage = num(hit) + ",0";
    else if (roll <= 88)
        damage = num(hit) + "*fvar(" + num(rng.range(0, 9)) + "), " + num(rng.range(1, 20));
    else if (roll <= 94)
        damage = "ceil(" + num(hit) + " * fvar(1))";
    else
        damage = num(hit) + " , " + num(rng.range(1, 20));
    if (rng.chance(60))
        w.commented(in + "damage    = " + damage, rng.pick(kComments));
    else
        w.line(in + "damage = " + damage);
    w.commented(in + "animtype  = " + rng.pick(kAnimTypes), "reaction");
    w.line(in + "guardflag = " + rng.pick(kGuardFlags));
    w.line(in + "hitflag = " + rng.pick(kHitFlags));
    w.line("priority = " + num(rng.range(1, 7)) + ", Hit");
    w.line("pausetime = " + num(rng.range(8, 16)) + ", " + num(rng.range(8, 16)));
    w.line("sparkno = " + num(rng.range(0, 3)));
    w.line("sparkxy = " + num(-rng.range(0, 20)) + ", " + num(-rng.range(30, 90)));
    w.line("hitsound   = 5, " + num(rng.range(0, 4)));
    w.line("guardsound = 6, 0");
    w.line(std::string("ground.type = ") + rng.pick(kGroundTypes));
    w.line("ground.slidetime = " + num(rng.range(4, 20)));
    w.line("ground.hittime  = " + num(rng.range(8, 22)));
    w.line("ground.velocity = -" + num(rng.range(2, 9)));
    w.line("air.velocity = -" + num(rng.range(1, 6)) + ".5,-" + num(rng.range(2, 8)));
    // fall.damage appears only together with fall = 1, as a plain number in about 70 of 100 cases
    // and otherwise as an expression.
    if (rng.chance(35)) {
        w.line("fall = 1");
        if (rng.chance(70))
            w.commented("fall.damage = " + num(rng.range(10, 80)), "on landing");
        else
            w.line("fall.damage = " + num(rng.range(1, 9)) + "*var(3)");
        w.line("fall.recover = 0");
    }
    w.line("");
}

void lifeadd(Writer &w, Rng &rng, int number, int sub) {
    w.line("[State " + num(number) + ", " + num(sub) + "]");
    // The lower-case spelling gives the reader of the file a controller type in a different case.
    w.line(rng.chance(20) ? "type = lifeadd" : "type = LifeAdd");
    w.line("trigger1 = Time = " + num(rng.range(0, 30)));
    // 70 in 100 are plain numbers, which may be negative, zero or positive; 20 are negative
    // expressions, and 10 a bare variable with no number to scale outside its index.
    const int roll = rng.range(1, 100);
    if (roll <= 70)
        w.commented("value = " + num(rng.range(-200, 200)), "life");
    else if (roll <= 90)
        w.line("value = -" + num(rng.range(5, 60)) + "*(1+var(" + num(rng.range(0, 9)) + "))");
    else
        w.line("value = var(" + num(rng.range(0, 9)) + ")");
    w.line("absolute = " + num(rng.range(0, 1)));
    w.line("");
}

void change_state(Writer &w, Rng &rng, int number, int sub) {
    w.line("[State " + num(number) + ", " + num(sub) + "]");
    w.line("type = ChangeState");
    w.line("trigger1 = AnimTime = 0");
    // Half go to state 0. The others take any number up to 3000, with no check that the file
    // defines that state.
    w.line("value = " + num(rng.chance(50) ? 0 : rng.range(0, 3000)));
    w.line("ctrl = 1");
    w.line("");
}

// A HitDef and a LifeAdd, values at random: damage H, G with H < 200 and
// G < 50, fall.damage F < 100, LifeAdd value -V with V < 90, and a comment
// line of 0 to 59 letters.
void dense_block(std::string &out, Rng &rng, int number) {
    // No [Statedef] line is written here; `number` appears only in the two [State] headers.
    Writer w(out);
    const std::string n = num(number);
    w.line("[State " + n + ", 1]");
    w.line("type = HitDef");
    w.line("trigger1 = AnimElem = 3");
    const int hit = rng.range(0, 199);
    w.line("damage = " + num(hit) + ", " + num(rng.range(0, 49)) + "   ; hit");
    w.line("animtype = Light");
    w.line("fall.damage = " + num(rng.range(0, 99)));
    std::string comment = ";";
    const int letters = rng.range(0, 59);
    // With no letters the line is a bare semicolon, without a trailing space.
    if (letters > 0) comment += ' ';
    for (int i = 0; i < letters; ++i) {
        const int letter = rng.range(0, 51);
        // 0 to 25 give a to z and 26 to 51 give A to Z: 30 becomes 'A' + 4, an E.
        comment += static_cast<char>(letter < 26 ? 'a' + letter : 'A' + letter - 26);
    }
    w.line(comment);
    w.line("");
    w.line("[State " + n + ", 2]");
    w.line("type = LifeAdd");
    w.line("value = -" + num(rng.range(0, 89)));
    w.line("");
}

// One statedef with its states.
void block(std::string &out, Rng &rng, int number) {
    Writer w(out);
    statedef(w, rng, number);
    // Numbers the sections without gaps: with two hits and a LifeAdd, the sound is 1, the hits 2
    // and 3, the LifeAdd 4 and the state change 5.
    int sub = 1;
    play_sound(w, rng, number, sub++);
    const int hits = rng.range(1, 3);
    for (int i = 0; i < hits; ++i) hitdef(w, rng, number, sub++);
    if (rng.chance(30)) lifeadd(w, rng, number, sub++);
    change_state(w, rng, number, sub);
}

}  // namespace

int main(int argc, char **argv) {
    // A fourth argument other than exactly "dense" falls through to the usage message.
    const bool dense = argc == 4 && std::string(argv[3]) == "dense";
    if (argc != 3 && !dense) {
        std::fprintf(stderr, "usage: %s <out.cns> <bytes> [dense]\n", argv[0]);
        return 2;
    }
    const unsigned long long target = std::strtoull(argv[2], nullptr, 10);
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    // Seeding with the size makes a file repeatable, while files of different sizes start from
    // different seeds.
    Rng rng(target);
    std::string chunk;
    unsigned long long written = 0;
    const std::string head =
        "; Generated benchmark character - states for timing hitscale\r\n"
        "; Every value here is made up.\r\n\r\n";
    std::fwrite(head.data(), 1, head.size(), f);
    written += head.size();
    // The header is written whole, so a target no larger than it yields the header alone.
    for (int number = 200; written < target; ++number) {
        chunk.clear();
        if (dense)
            dense_block(chunk, rng, number);
        else
            block(chunk, rng, number);
        // A block that would overshoot is dropped whole, never cut; one that ends exactly on the
        // target is kept.
        if (written + chunk.size() > target) {
            // Fill the rest with comment lines so the size comes out exact.
            chunk.clear();
            // Runs while at least 4 bytes are missing. Two are set aside for CR LF, so `room` is
            // at least 2 and n - 1 cannot wrap. With 100 missing, a line of 60 + 2 bytes leaves
            // 38, and one of 36 + 2 leaves none.
            while (written + chunk.size() + 3 < target) {
                const size_t room = static_cast<size_t>(target - written - chunk.size()) - 2;
                const size_t n = room > 60 ? 60 : room;
                chunk += ";" + std::string(n - 1, '-') + "\r\n";
            }
            // Adds the 0 to 3 bytes still missing; with 65 to fill, one 62-byte line leaves 3
            // spaces. `written` then equals the target, which ends the outer loop.
            chunk.append(static_cast<size_t>(target - written - chunk.size()), ' ');
        }
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        written += chunk.size();
    }
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    // PRIu64 expects a uint64_t, which need not be the same type as unsigned long long, hence the
    // cast.
    std::printf("%s: %" PRIu64 " bytes\n", argv[1], static_cast<uint64_t>(written));
    return 0;
}
