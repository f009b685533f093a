// What a balance page tells of a character besides its damage: its name
// and the constants of its [Data] section.
#ifndef HITSCALE_CONSTANTS_H
#define HITSCALE_CONSTANTS_H

#include "page.h"
#include "plan.h"
#include "textparser.h"

#include <string>

// Sets `constants.name` from the first [Info] section of the .def at
// `def_path`, read as the run reads a .def: its displayname, else its name,
// else (none, or a .def that cannot be read) the name of the .def's folder,
// or the .def's name without its extension when it has no folder. Throws
// nothing but std::bad_alloc.
void read_name(const std::string &def_path, CharacterConstants &constants);

// Sets life, attack and defence of `constants`, each read as a leading
// decimal integer, from the first [Data] section of the loaded `file` (the
// one the character's .def names under cns); those it has not stay as they
// are. Moves the walk of `file`'s sections. Throws nothing but std::bad_alloc.
void read_data(TpFile *file, CharacterConstants &constants);

// Tells `page` the characters, the state files given directly and the
// entries left alone of `plan`, in run order; `shown(f)` is how file f of
// the plan is shown.
template <typename Shown>
void page_entries(const Plan &plan, Page &page, Shown shown) {
    for (const PlannedGroup &group : plan.groups) {
        if (group.def.empty()) {
            for (const size_t f : group.files) page.state_file(shown(f));
            continue;
        }
        page.character(group.def);
        if (group.shares_files) page.shares(group.def, group.shares);
    }
    for (const PlanStep &step : plan.steps)
        if (step.kind == PlanStep::Kind::text && step.left_alone) page.left_alone(step.text.substr(0, step.text.size() - 1));
}

#endif
