/*
 * Holds the table of scaled controller keys and finds the rows of a type in it. The table is
 * constant; on the first lookup its neighbouring rows are grouped by type, and later lookups
 * search those groups and hand out pointers straight into the table.
 */
#include "controllers.h"

#include "ascii.h"

namespace {

using S = ValueShape;
using L = LifeKind;

// Keep the rows of a type together and spelled alike: grouping compares each row only with the one
// before, and a lookup returns the first group that matches, so a stray row further down would
// never be found.
const std::vector<ScaledKey> kRows = {
    {"HitDef", "damage", S::pair, false, L::none},
    {"HitDef", "fall.damage", S::single, false, L::none},
    {"HitDef", "redlife", S::pair, true, L::none},
    {"Projectile", "damage", S::pair, true, L::none},
    {"Projectile", "fall.damage", S::single, true, L::none},
    {"Projectile", "redlife", S::pair, true, L::none},
    {"ModifyHitDef", "damage", S::pair, true, L::none},
    {"ModifyHitDef", "fall.damage", S::single, true, L::none},
    {"ModifyHitDef", "redlife", S::pair, true, L::none},
    {"ReversalDef", "damage", S::pair, true, L::none},
    {"ReversalDef", "fall.damage", S::single, true, L::none},
    {"ReversalDef", "redlife", S::pair, true, L::none},
    {"ModifyReversalDef", "damage", S::pair, true, L::none},
    {"ModifyReversalDef", "fall.damage", S::single, true, L::none},
    {"ModifyReversalDef", "redlife", S::pair, true, L::none},
    {"ModifyProjectile", "damage", S::pair, true, L::none},
    {"ModifyProjectile", "fall.damage", S::single, true, L::none},
    {"ModifyProjectile", "redlife", S::pair, true, L::none},
    {"LifeAdd", "value", S::single, false, L::own},
    {"RedLifeAdd", "value", S::single, true, L::own},
    {"TargetLifeAdd", "value", S::single, true, L::target},
    {"TargetRedLifeAdd", "value", S::single, true, L::target},
};

}  // namespace

const std::vector<ScaledKey> &scaled_keys() { return kRows; }

bool ScaledKey::with_attr() const { return life == LifeKind::none && !ascii::equals_nocase(type, "ReversalDef"); }

namespace {

// The rows of each type, found once.
struct TypeRows {
    std::string_view type;
    KeyRange rows;
};

std::vector<TypeRows> type_rows() {
    std::vector<TypeRows> types;
    for (const ScaledKey &row : kRows) {
        if (types.empty() || types.back().type != row.type) types.push_back(TypeRows{row.type, {&row, &row}});
        // The end is one past the newest row: HitDef starts as an empty range at its first row and
        // grows to three.
        types.back().rows.last = &row + 1;
    }
    return types;
}

}  // namespace

KeyRange keys_of(std::string_view type) {
    // Built on the first call and kept; its pointers stay good because kRows is never changed.
    static const std::vector<TypeRows> types = type_rows();
    for (const TypeRows &t : types)
        if (t.type.size() == type.size() && ascii::equals_nocase(type, t.type)) return t.rows;
    // Both pointers are null here, so a loop over the range runs zero times.
    return KeyRange{};
}
