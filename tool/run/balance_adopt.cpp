// --adopt FILE: the values the balance wrote in an edited file put back to
// their original texts, which makes the file's new original.
#include "balance_state.h"

#include "balance_factors.h"
#include "controllers.h"
#include "sink.h"

#include <cstdio>
#include <map>

namespace balance_run {

namespace {

// The values a scaling wrote, by controller and key, for --adopt: what
// the balance wrote there and the original text.
class Written final : public Sink {
public:
    struct Value {
        std::string written, original;
    };
    void value(const ValueRecord &record) override {
        if (record.result != ValueRecord::Result::scaled) return;
        std::string written(record.text_after);
        if (record.form == ValueRecord::Form::number) written = std::to_string(record.after.hit);
        if (record.form == ValueRecord::Form::pair) {
            written = std::to_string(record.after.hit);
            if (record.after.guard_part) written += ", " + std::to_string(record.after.guard);
        }
        values[key_of(record.value.header, record.value.type, record.value.key, seen)] = Value{written, record.value.text};
    }
    // A value by its section's header, its controller's type, its key and
    // how many of these came before it (`seen` counts them): lines added or
    // taken away elsewhere do not move it.
    static std::string key_of(const char *header, const char *type, const char *key,
                              std::map<std::string, int> &seen) {
        std::string k = std::string(header) + '\n' + type + '\n' + key;
        return k + '\n' + std::to_string(seen[k]++);
    }
    std::map<std::string, Value> values;
    std::map<std::string, int> seen;
};

}  // namespace

bool BalanceRun::adopt(size_t i, const StateGraph &graph, const ClassFactors &now) {
    Target &target = targets_[i];
    Balanced &b = files_[i];
    const LedgerEntry *entry = ledger_.find(b.rel);
    ClassFactors then = now;
    if (!entry || !read_factors_text(entry->factors, then)) return false;
    std::unique_ptr<StateFile> original = state_file_for(target.planned.path);
    LoadOptions load;
    load.tab_is_space = true;
    load.keep_line_ends = true;
    if (!original->load_bytes(b.original_bytes, load)) return false;
    Written written;
    Report quiet(0);
    quiet.add_sink(&written);
    ScaleRun run(then.plain, options_.scale, &graph);
    run.classes = target.classes;
    run.class_factors = &then;
    if (!scale_file(*original, run, [](const StateOf &) { return true; }, quiet)) return false;
    int put_back = 0;
    std::map<std::string, int> seen;
    bool ok = target.file->each_controller([&](Controller &controller, const char *type, const Place &place) {
        for (const ScaledKey &row : keys_of(type)) {
            const char *text = controller.find(row.key);
            if (!text) continue;
            auto w = written.values.find(Written::key_of(place.header, type, row.key, seen));
            if (w == written.values.end() || w->second.written != text) continue;
            const std::string was = text;
            if (controller.rewrite_text(row.key, w->second.original.c_str()) != 1) return false;
            char number[16];
            std::snprintf(number, sizeof number, "%4d: ", controller.position());
            target.lines += std::string(number) + place.header + " " + type + ": " + row.key + " (" + was +
                            ") put back to (" + w->second.original + ")\n";
            ++put_back;
        }
        return true;
    });
    if (!ok || !target.file->finish_rewrites()) return false;
    std::string bytes;
    if (target.file->modified()) {
        if (!record_bytes(*target.file, bytes)) return false;
    } else if (!read_whole(target.planned.path, bytes, b.note)) {
        return false;
    }
    b.original_bytes = std::move(bytes);
    b.adopted = true;
    target.lines += target.planned.shown + ": adopted as its original, " + std::to_string(put_back) +
                    " values put back\n";
    return target.file->load_bytes(b.original_bytes, load);
}

}  // namespace balance_run
