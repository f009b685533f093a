// The hits of every character of a run as its files hold them before any
// factor: the balance page's count, made by a quiet reading of the plan's
// files, from which a balance's `auto` factors are chosen.
#ifndef HITSCALE_SURVEY_H
#define HITSCALE_SURVEY_H

#include "page.h"
#include "plan.h"
#include "run_options.h"

#include <optional>
#include <vector>

// Reads every file of `plan` as a run of `options` reads it (-a -e and the
// rest as asked; factors do not matter), printing nothing and writing
// nothing, and counts its values as the balance page does. Returns the
// page's rows, one per character in run order (and one for the state files
// given directly, if any); nothing, with the message printed, when memory
// ran out. A file that cannot be read counts for nothing: the run that
// follows tells of it.
std::optional<std::vector<Page::Part>> survey(const Options &options, const Plan &plan);

#endif
