// Times a roster run over a generated game against copying and flushing
// every file the run writes, and prints a table.
//
//   hitscale_bench_game <hitscale> <hitscale_bench_gen> <work folder> <repetitions> [characters]
//
// The game (128 characters unless told otherwise) has data/select.def and
// chars/cNNNN/ with a .def naming ten state files (a .cmd, a .cns, eight
// .st), each a file of hitscale_bench_gen of 10 KB to 800 KB, log-evenly
// spread, picked at random from 64 sizes (the same game every time). A
// second game has 4 times the characters.
// For each game and repetition:
//  - the game is copied to <work>/run (not timed; flushed, so that the disk
//    is quiet);
//  - `hitscale -g -a -e -l -y run/data/select.def 0.8` runs, report to
//    /dev/null (timed: wall clock from fork to exit; peak resident memory);
//  - the floor: every file that run wrote, copied from the game and the copy
//    fsynced, one after another in this process (timed).
// Once per game: the run on the largest character's .def alone (peak memory).
// Times are medians.
//
// The goals: the run at most 1.5 times its floor; its peak at most twice
// that of the largest character alone, plus 64 MiB; 4 times the characters
// in at most 4.5 times the time.
#include "bench_util.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using bench::Clock;
using bench::die;
using bench::median;

constexpr int kPool = 64;
constexpr int kFilesPerCharacter = 10;
const char *const kExtensions[kFilesPerCharacter] = {".cmd", ".cns", "1.st", "2.st", "3.st",
                                                     "4.st", "5.st", "6.st", "7.st", "8.st"};
const char kOptions[] = "-g -a -e -l -y";

void make_folder(const std::string &path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) die(path);
}

void write_text(const std::string &path, const std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) die(path);
}

std::string read_all(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) die(path);
    std::string text;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

uint64_t file_size(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) die(path);
    return static_cast<uint64_t>(st.st_size);
}

std::string character_name(int c) {
    char name[16];
    std::snprintf(name, sizeof name, "c%04d", c);
    return name;
}

// A generated game: its folder and, of each character, its state files
// relative to the folder.
struct Game {
    std::string folder;
    int characters = 0;
    std::vector<std::vector<std::string>> files;
    uint64_t bytes = 0;
    int largest = 0;  // the character of the most bytes
};

Game make_game(const std::string &folder, int characters, const std::vector<std::string> &pool) {
    Game game{folder, characters, {}, 0, 0};
    make_folder(folder);
    make_folder(folder + "/data");
    make_folder(folder + "/chars");
    std::string select = "[Characters]\r\n";
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    uint64_t most = 0;
    for (int c = 0; c < characters; ++c) {
        const std::string name = character_name(c);
        const std::string dir = folder + "/chars/" + name;
        make_folder(dir);
        std::string def = "[Info]\r\nname = \"" + name + "\"\r\n\r\n[Files]\r\n";
        std::vector<std::string> files;
        uint64_t bytes = 0;
        for (int f = 0; f < kFilesPerCharacter; ++f) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const std::string &source = pool[(seed >> 33) % pool.size()];
            const std::string file = name + kExtensions[f];
            bench::copy_file(source, dir + "/" + file, false);
            bytes += file_size(source);
            files.push_back("chars/" + name + "/" + file);
            def += (f == 0 ? "cmd = " : f == 1 ? "cns = " : "st" + std::to_string(f - 1) + " = ") + file + "\r\n";
        }
        write_text(dir + "/" + name + ".def", def + "stcommon = common1.cns\r\n");
        select += name + ", stages/stage0.def\r\n";
        game.files.push_back(files);
        game.bytes += bytes;
        if (bytes > most) {
            most = bytes;
            game.largest = c;
        }
    }
    write_text(folder + "/data/select.def", select + "randomselect\r\n\r\n[ExtraStages]\r\nstages/stage1.def\r\n");
    return game;
}

// `game` copied to `to`, every file flushed, then the disk let settle.
void fresh_copy(const Game &game, const std::string &to) {
    make_folder(to);
    make_folder(to + "/data");
    make_folder(to + "/chars");
    bench::copy_file(game.folder + "/data/select.def", to + "/data/select.def", true);
    for (int c = 0; c < game.characters; ++c) {
        const std::string name = character_name(c);
        make_folder(to + "/chars/" + name);
        const std::string def = "/chars/" + name + "/" + name + ".def";
        bench::copy_file(game.folder + def, to + def, true);
        for (const std::string &file : game.files[static_cast<size_t>(c)])
            bench::copy_file(game.folder + "/" + file, to + "/" + file, true);
    }
    ::sync();
}

bench::RunResult run_on(const std::string &exe, const std::string &target) {
    std::vector<std::string> words = {exe};
    for (const char *p = kOptions; *p;) {
        const char *end = std::strchr(p, ' ');
        if (!end) end = p + std::strlen(p);
        words.emplace_back(p, end);
        p = *end ? end + 1 : end;
    }
    words.push_back(target);
    words.push_back("0.8");
    return bench::run_program(words, target);
}

struct Row {
    const Game *game;
    std::vector<double> runs;
    std::vector<double> floors;
    long rss_kib = 0;
    long largest_kib = 0;
    size_t written = 0;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <hitscale> <hitscale_bench_gen> <work folder> <repetitions> [characters]\n",
                     argv[0]);
        return 2;
    }
    const std::string exe = argv[1];
    const std::string gen = argv[2];
    const std::string work = argv[3];
    const int reps = std::max(1, std::atoi(argv[4]));
    const int characters = argc > 5 ? std::max(1, std::atoi(argv[5])) : 128;

    make_folder(work + "/pool");
    std::vector<std::string> pool;
    for (int k = 0; k < kPool; ++k) {
        const double bytes = 10e3 * std::pow(80.0, static_cast<double>(k) / (kPool - 1));
        pool.push_back(work + "/pool/p" + std::to_string(k) + ".cns");
        bench::run_program({gen, pool.back(), std::to_string(static_cast<long long>(bytes))}, pool.back());
    }
    const Game small = make_game(work + "/game-" + std::to_string(characters), characters, pool);
    const Game large = make_game(work + "/game-" + std::to_string(4 * characters), 4 * characters, pool);
    const std::string run = work + "/run";

    std::vector<Row> rows = {{&small, {}, {}, 0, 0, 0}, {&large, {}, {}, 0, 0, 0}};
    for (Row &row : rows) {
        const Game &game = *row.game;
        // The largest character alone, and an untimed run that brings the program into memory.
        fresh_copy(game, run);
        const std::string name = character_name(game.largest);
        row.largest_kib = run_on(exe, run + "/chars/" + name + "/" + name + ".def").max_rss_kib;
        // The files a run writes: those whose bytes it changes.
        fresh_copy(game, run);
        run_on(exe, run + "/data/select.def");
        std::vector<std::string> written;
        for (const std::vector<std::string> &files : game.files)
            for (const std::string &file : files)
                if (read_all(run + "/" + file) != read_all(game.folder + "/" + file)) written.push_back(file);
        row.written = written.size();
        for (int r = 0; r < reps; ++r) {
            fresh_copy(game, run);
            const bench::RunResult result = run_on(exe, run + "/data/select.def");
            row.runs.push_back(result.seconds);
            row.rss_kib = std::max(row.rss_kib, result.max_rss_kib);
            const Clock::time_point start = Clock::now();
            for (size_t i = 0; i < written.size(); ++i)
                bench::copy_file(game.folder + "/" + written[i], work + "/floor-" + std::to_string(i), true);
            row.floors.push_back(bench::seconds_since(start));
            for (size_t i = 0; i < written.size(); ++i) ::unlink((work + "/floor-" + std::to_string(i)).c_str());
        }
    }

    std::printf("hitscale %s GAME/data/select.def 0.8, median of %d runs, each on a fresh copy; floor = copy and "
                "fsync every file the run writes, one after another; alone = the peak of a run on the largest "
                "character's .def\n\n",
                kOptions, reps);
    std::printf("| characters | files | MiB | files written | hitscale s | floor s | ratio | peak MiB | "
                "largest character MiB | alone peak MiB | peak limit MiB |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::string missed;
    for (const Row &row : rows) {
        const Game &game = *row.game;
        uint64_t largest_bytes = 0;
        for (const std::string &file : game.files[static_cast<size_t>(game.largest)])
            largest_bytes += file_size(game.folder + "/" + file);
        const double run_s = median(row.runs);
        const double floor_s = median(row.floors);
        const double peak = static_cast<double>(row.rss_kib) / 1024;
        const double alone = static_cast<double>(row.largest_kib) / 1024;
        const double limit = 2 * alone + 64;
        std::printf("| %d | %d | %.1f | %zu | %.3f | %.3f | %.2f | %.1f | %.1f | %.1f | %.1f |\n", game.characters,
                    game.characters * kFilesPerCharacter, static_cast<double>(game.bytes) / (1 << 20), row.written,
                    run_s, floor_s, run_s / floor_s, peak, static_cast<double>(largest_bytes) / (1 << 20), alone,
                    limit);
        const std::string which = std::to_string(game.characters) + " characters";
        if (run_s > 1.5 * floor_s) missed += "\n  " + which + ": above 1.5 times the floor";
        if (peak > limit) missed += "\n  " + which + ": peak above twice the largest character's, plus 64 MiB";
    }
    const double growth = median(rows[1].runs) / median(rows[0].runs);
    std::printf("\n4x the characters took %.2fx the time (the floor: %.2fx)\n", growth,
                median(rows[1].floors) / median(rows[0].floors));
    if (growth > 4.5) missed += "\n  4x the characters took more than 4.5x the time";
    std::printf("goals (at most 1.5x the floor, peak at most 2x the largest character alone + 64 MiB, 4x the "
                "characters in at most 4.5x the time): %s%s\n",
                missed.empty() ? "met" : "MISSED", missed.c_str());
    return 0;
}
