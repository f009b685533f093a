// The factors of a balance file (plan/balance.h) as its run uses them: the
// class names a file may give, each character's factor of every move
// class, which of them are `auto`, and the text of a character's factors
// as the ledger and the page write them.
#ifndef HITSCALE_BALANCE_FACTORS_H
#define HITSCALE_BALANCE_FACTORS_H

#include "balance.h"
#include "move_class.h"
#include "scaling.h"

#include <string>
#include <vector>

namespace balance_run {

// The class names a balance file may give; NamedFactor::name indexes them.
extern const std::vector<std::string> kClassNames;

// The move classes that class name `name` (an index of kClassNames) stands
// for: "normal" is light, medium and hard; any other name its own class.
std::vector<MoveClass> classes_named(size_t name);

// The rules read_balance reads a balance file by: factors as the command
// line reads them, the names of kClassNames, `auto`'s figures taken exactly.
BalanceRules balance_rules();

// The factors of the character at roster entry `entry` (SIZE_MAX: none):
// CHARACTER.CLASS, else CHARACTER, else the roster-wide CLASS, else the
// balance's factor; light, medium or hard win over normal at one level.
ClassFactors factors_of(const Balance &balance, size_t entry);

// Which factors of the character at roster entry `entry` are `auto`: 0
// where they are, 1 elsewhere (the same precedence as factors_of).
ClassFactors automatic_of(const Balance &balance, size_t entry);

// True when a factor of the balance is `auto`.
bool has_auto(const Balance &balance);

// The factors as the ledger writes them (`exact`: each reads back as the
// same float) or the page shows them (numbers.h number_text): the
// character's, then each class whose factor differs from it ("0.8 hyper=0.5").
std::string factors_text(const ClassFactors &f, bool exact = true);

// Reads `text` as factors_text writes it into `f`, every class of `f` set
// by the first figure and then by the classes named. False for a figure
// that is no factor above 0, an unknown class or an empty text (`f` then
// partly set).
bool read_factors_text(const std::string &text, ClassFactors &f);

}  // namespace balance_run

#endif
