// The scaling model's own list of what the tool scales, kept apart from the
// tool's table of controllers (tool/rules/controllers.h) so that the fuzzer
// checks the rules against a second reading of them; a test checks that the
// two lists agree row for row.
#ifndef HITSCALE_FUZZ_SCALED_KEYS_H
#define HITSCALE_FUZZ_SCALED_KEYS_H

namespace model {

struct ScaledKey {
    const char *type;  // lower case
    const char *key;
    bool pair;         // "HIT, GUARD"
    bool needs_all;    // only with -a
    char life;         // whose life: 'n' none (a hit), 'o' the runner's own, 't' a target's
};

inline constexpr ScaledKey kScaledKeys[] = {
    {"hitdef", "damage", true, false, 'n'},
    {"hitdef", "fall.damage", false, false, 'n'},
    {"hitdef", "redlife", true, true, 'n'},
    {"projectile", "damage", true, true, 'n'},
    {"projectile", "fall.damage", false, true, 'n'},
    {"projectile", "redlife", true, true, 'n'},
    {"modifyhitdef", "damage", true, true, 'n'},
    {"modifyhitdef", "fall.damage", false, true, 'n'},
    {"modifyhitdef", "redlife", true, true, 'n'},
    {"reversaldef", "damage", true, true, 'n'},
    {"reversaldef", "fall.damage", false, true, 'n'},
    {"reversaldef", "redlife", true, true, 'n'},
    {"modifyreversaldef", "damage", true, true, 'n'},
    {"modifyreversaldef", "fall.damage", false, true, 'n'},
    {"modifyreversaldef", "redlife", true, true, 'n'},
    {"modifyprojectile", "damage", true, true, 'n'},
    {"modifyprojectile", "fall.damage", false, true, 'n'},
    {"modifyprojectile", "redlife", true, true, 'n'},
    {"lifeadd", "value", false, false, 'o'},
    {"redlifeadd", "value", false, true, 'o'},
    {"targetlifeadd", "value", false, true, 't'},
    {"targetredlifeadd", "value", false, true, 't'},
};

}  // namespace model

#endif
