// The .zss reader: what a file's bytes read as (sections, controllers at any
// depth, each parameter's key, text and line), and the first fault of a file
// the engine refuses.
#include "zss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A line end or a byte below space as "|" or "<XX>", so that a whole model
// reads on a few lines.
std::string shown(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because where char is signed a byte such as 0xEF would be negative, pass for
        // one below 0x20 and index kHex out of range.
        const auto u = static_cast<unsigned char>(c);
        // The line feed is tested first, or it would come out as "<0A>"; a tab is let through as
        // it is. Ctrl-Z, 0x1A, gives the digits 1 and 10 and so reads "<1A>".
        if (c == '\n')
            out += '|';
        else if (u < 0x20 && c != '\t')
            out += std::string("<") + kHex[u >> 4] + kHex[u & 15] + ">";
        else
            out += c;
    }
    return out;
}

// The model as text: one line per section ("S N @L = number", "unknown" or
// "extra"; "F NAME @L"), one per controller below its section ("TYPE @L"
// and each "key@L [text]", "+" when it spans lines), or the fault.
std::string describe(const zss::Model &model) {
    // A fault stands alone: sections and controllers the model may hold besides are not shown, and
    // no line feed follows it.
    if (!model.well_formed()) return "line " + std::to_string(model.fault.line) + ": " + model.fault.what;
    std::string out;
    for (size_t s = 0; s < model.sections.size(); ++s) {
        const zss::Section &section = model.sections[s];
        if (section.kind == zss::Section::Kind::function) {
            out += "F " + std::string(section.name) + " @" + std::to_string(section.line) + "\n";
        } else {
            // extra is asked before known, so a number is printed only for a section that is known
            // and not extra. An empty name leaves two spaces in a row, as in "S  @2 unknown".
            out += "S " + std::string(section.name) + " @" + std::to_string(section.line) + " " +
                   (section.extra   ? std::string("extra")
                    : section.known ? "= " + std::to_string(section.number)
                                    : std::string("unknown")) +
                   "\n";
        }
        // The model keeps the controllers of all sections in one list, each with the index of its
        // section, so the list is gone through once per section. The list's order shows within a
        // section; how deep in blocks a controller lies does not.
        for (const zss::Controller &c : model.controllers) {
            if (c.section != s) continue;
            out += "  " + std::string(c.type) + " @" + std::to_string(c.line);
            for (const zss::Parameter &p : c.parameters)
                out += " " + std::string(p.key) + "@" + std::to_string(p.key_line) + (p.spans_lines ? "+" : "") +
                       " [" + shown(p.value) + "]";
            out += "\n";
        }
    }
    return out;
}

template <size_t N>
std::string bytes(const char (&literal)[N]) {
    // N counts the literal's closing NUL, which N - 1 drops. Taking the length from the array type
    // keeps NUL bytes inside: "a\0b" gives three bytes, where a std::string made from the bare
    // pointer would stop after "a".
    return std::string(literal, N - 1);
}

struct Case {
    const char *what;
    std::string file;
    std::string model;  // describe()'s text
};

// EXPECT_EQ notes a mismatch and goes on to the next case, and the trace, gone at the end of each
// turn, adds the case's name to the failure. The model's views point into c.file, which outlives
// the call to describe.
void check(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(zss::read(c.file)), c.model);
    }
}

}  // namespace

// The name is shown as written, while the number is read from its front: "0010" is 10 and "200abc"
// is 200. The bounds are those of a 32-bit int, so 2147483647 is read and 2147483648 is unknown. A
// blank ends the name, which is why "- 1" shows as "-" alone. The extra state goes by its
// spelling: "+01" is plain 1.
TEST(ZssRead, SectionsAndTheirNames) {
    check({
        {"no header at all", "", ""},
        {"comments and white space only", "# a\n\t\r\n  # b", ""},
        {"numbers as .cns headers read them",
         "[StateDef 200; type: S;]\n[statedef -3]\n[STATEDEF +5]\n[StateDef 0010]\n[StateDef 200abc]\n"
         "[StateDef 2147483647]\n[StateDef -2147483648]\n",
         "S 200 @1 = 200\nS -3 @2 = -3\nS +5 @3 = 5\nS 0010 @4 = 10\nS 200abc @5 = 200\n"
         "S 2147483647 @6 = 2147483647\nS -2147483648 @7 = -2147483648\n"},
        {"numbers that cannot be read",
         "[StateDef x]\n[StateDef]\n[StateDef;type: S]\n[StateDef 2147483648]\n[StateDef +-1]\n[StateDef - 1]\n",
         "S x @1 unknown\nS  @2 unknown\nS  @3 unknown\nS 2147483648 @4 unknown\nS +-1 @5 unknown\n"
         "S - @6 unknown\n"},
        {"the extra state is +1 exactly", "[StateDef +1]\n[StateDef 1]\n[StateDef +01]\n",
         "S +1 @1 extra\nS 1 @2 = 1\nS +01 @3 = 1\n"},
        {"functions: the name without its arguments",
         "[Function EndState(type)]\n[function f (a, b) r]\n[Function g]\n",
         "F EndState @1\nF f @2\nF g @3\n"},
        {"a header over several lines, comments and strings in it",
         "[StateDef 200;   # a ] in a comment\n  type: S; # note\n  name: \"a]b\";\n  sprpriority: 2;]  # end\n"
         "[ StateDef 5 ]\n",
         "S 200 @1 = 200\nS 5 @5 = 5\n"},
        {"a byte-order mark read past", "\xEF\xBB\xBF[StateDef 1]\n", "S 1 @1 = 1\n"},
    });
}

TEST(ZssRead, ControllersAndParameters) {
    check({
        {"keys, values and their lines",
         "[StateDef 200]\n"
         "hitDef{\n"
         "  attr: S, NA;                  # attribute\n"
         "  damage: 23, 0;\n"
         "  hitsound: 5, 0   # no ; behind the last one\n"
         "}\n"
         "velAdd{y: .4}  turn{}\n"
         "posAdd{x: -37;}\n",
         "S 200 @1 = 200\n"
         "  hitDef @2 attr@3 [S, NA] damage@4 [23, 0] hitsound@5 [5, 0]\n"
         "  velAdd @7 y@7 [.4]\n"
         "  turn @7\n"
         "  posAdd @8 x@8 [-37]\n"},
        {"at any depth of blocks",
         "[StateDef 1000]\n"
         "if animElem = 3 {\n"
         "  if time > 0 && var(1) {\n"
         "    HitDef{damage: 10}\n"
         "  } else if time = 0 {\n"
         "    LifeAdd{value: -5}\n"
         "  } else {\n"
         "    Projectile{damage: 3}\n"
         "  }\n"
         "}\n"
         "switch var(0) {\n"
         "case 1:\n"
         "  TargetLifeAdd{value: -1}\n"
         "case 2, 3:\n"
         "  ChangeState{value: 0}\n"
         "default:\n"
         "  Null{}\n"
         "}\n"
         "for i = 0; 3; 1 { PlaySnd{value: 1, $i} }\n"
         "while var(1) < 3 { VarAdd{v: 1; value: 1} }\n"
         "ignorehitpause if time = 0 { Width{edge: 1, 1} }\n"
         "ignorehitpause Turn{}\n"
         "persistent(0) if roundState != 0 { Explod{anim: 191} }\n"
         "persistent(2) PosAdd{x: 1}\n"
         "if stateNo != $i\n"
         "{\n"
         "  helper{id: 1}\n"
         "}\n",
         "S 1000 @1 = 1000\n"
         "  HitDef @4 damage@4 [10]\n"
         "  LifeAdd @6 value@6 [-5]\n"
         "  Projectile @8 damage@8 [3]\n"
         "  TargetLifeAdd @13 value@13 [-1]\n"
         "  ChangeState @15 value@15 [0]\n"
         "  Null @17\n"
         "  PlaySnd @19 value@19 [1, $i]\n"
         "  VarAdd @20 v@20 [1] value@20 [1]\n"
         "  Width @21 edge@21 [1, 1]\n"
         "  Turn @22\n"
         "  Explod @23 anim@23 [191]\n"
         "  PosAdd @24 x@24 [1]\n"
         "  helper @27 id@27 [1]\n"},
        {"statements between controllers",
         "[StateDef 1]\n"
         "let x = 1;\n"
         "var(1) := 5;\n"
         "call f(\"{\", 2);\n"
         "helper(1), var(2) := 0;\n"
         "helper\n  # a word, then '{' on a later line\n  {id: 2}\n"
         "; ;\n"
         "{ Null{} }\n",
         "S 1 @1 = 1\n"
         "  helper @6 id@8 [2]\n"
         "  Null @10\n"},
        {"the value's text: white space and comments around it left out, strings and := kept",
         "[Function f(dam, guard)]\n"
         "HitDef{damage: $dam, $guard;\n"
         "  value: -50 # cost\n"
         "  ;\n"
         "  text: \"a # b; {c}: d\" ;\n"
         "  v: var(1) := 3;\n"
         "  e: ;\n"
         "  last: 1; last: 2}\n",
         "F f @1\n"
         "  HitDef @2 damage@2 [$dam, $guard] value@3 [-50] text@5 [\"a # b; {c}: d\"] v@6 [var(1) := 3] e@7 [] "
         "last@8 [1] last@8 [2]\n"},
        {"a value over several lines",
         "[StateDef 1]\n"
         "HitDef{damage: 10,\r\n   5;\n"
         "  fall.damage: 3 # note\n   + 1;\n"
         "  value:\n    7\n  }\n",
         "S 1 @1 = 1\n"
         "  HitDef @2 damage@2+ [10,<0D>|   5] fall.damage@4+ [3 # note|   + 1] value@6 [7]\n"},
        {"white space, NUL and Ctrl-Z",
         bytes("[StateDef 1]\r\nHitDef{\tdamage:\v10\f;\r\n value: a\0b\x1a;}\r\n"),
         "S 1 @1 = 1\n  HitDef @2 damage@2 [10] value@3 [a<00>b<1A>]\n"},
        {"braces in strings and comments do not count",
         "[StateDef 1]\n# HitDef{\nif \"}\" = x { # }\n  Null{} # {\n}\n",
         "S 1 @1 = 1\n  Null @4\n"},
    });
}

TEST(ZssRead, TheControllerBytes) {
    // The string needs a name because the model's views point into it and it must outlive them. It
    // ends without a line feed, so the last controller closes at the very end of the bytes. "1;"
    // occurs first in damage's value, the header's 1 being followed by "]" and the if's by a
    // space.
    const std::string file = "[StateDef 1]\nif 1 {\n  hitDef{damage: 1; # x\n  }\n}\nNull{}";
    const zss::Model model = zss::read(file);
    // ASSERT here and for the count, since the lines below index controllers 0 and 1 and would run
    // past the end after a mere EXPECT.
    ASSERT_TRUE(model.well_formed());
    ASSERT_EQ(model.controllers.size(), 2u);
    // The bytes run from the first letter of the type through the closing brace, comment and line
    // end between them included, the indent in front left out.
    EXPECT_EQ(model.controllers[0].bytes, "hitDef{damage: 1; # x\n  }");
    EXPECT_EQ(model.controllers[1].bytes, "Null{}");
    // Every view points into the bytes read.
    EXPECT_EQ(model.controllers[0].parameters[0].value.data(), file.data() + file.find("1;"));
    // The key is found though its letters differ in case, and the result is the address of the
    // element in parameters, not of a copy; a key that is not there gives null.
    EXPECT_EQ(model.controllers[0].find("DAMAGE"), &model.controllers[0].parameters[0]);
    EXPECT_EQ(model.controllers[0].find("value"), nullptr);
}

TEST(ZssRead, FaultsAndTheirLines) {
    check({
        {"a block never closed", "[StateDef 1]\nif 1 {\n  if 2 {\n  }\n", "line 2: a { never closed"},
        {"a block still open at the next header", "[StateDef 1]\nif 1 {\n[StateDef 2]\n",
         "line 2: a { never closed"},
        {"the outermost of several", "[StateDef 1]\nif 1\n{\n  if 2 {\n", "line 3: a { never closed"},
        {"a controller never closed", "[StateDef 1]\nHitDef{\n  damage: 1;\n", "line 2: a { never closed"},
        {"a controller open at the next header", "[StateDef 1]\nHitDef{damage: 1\n[StateDef 2]\n",
         "line 2: a { never closed"},
        {"a controller in an open block", "[StateDef 1]\nif 1 {\nHitDef{damage: 1\n",
         "line 2: a { never closed"},
        {"a } with nothing open", "[StateDef 1]\nNull{}\n}\n", "line 3: a } with nothing open"},
        {"an open string in a value", "[StateDef 1]\n\nHitDef{value: \"abc;}\n\"}",
         "line 3: a \" with no partner on its line"},
        {"an open string in a header", "[StateDef 1; name: \"x]\n", "line 1: a \" with no partner on its line"},
        {"an open string in a statement", "[StateDef 1]\ncall f(\"x);\n",
         "line 2: a \" with no partner on its line"},
        {"a ] missing at the end", "[StateDef 1]\n[StateDef 2;\ntype: S;\n", "line 2: a ] missing"},
        {"a ] missing before the next [", "[StateDef 1; type: S;\n[StateDef 2]\n", "line 1: a ] missing"},
        {"a .cns header", "[StateDef 1]\n[State 200, 1]\n", "line 2: a header other than StateDef or Function"},
        {"another word", "[Files]\n", "line 1: a header other than StateDef or Function"},
        {"StateDef is the whole word", "[StateDefs 5]\n", "line 1: a header other than StateDef or Function"},
        {"a : inside a value", "[StateDef 1]\nHitDef{damage: 10\n  animtype: Light;}\n",
         "line 2: a : or { inside a value"},
        {"a { inside a value", "[StateDef 1]\nHitDef{damage: 10 {}\n", "line 2: a : or { inside a value"},
        {"a key without :", "[StateDef 1]\nHitDef{\n damage 10}\n", "line 3: a key without :"},
        {"a controller inside a controller", "[StateDef 1]\nHitDef{\n Null{}}\n", "line 3: a key without :"},
        {"a statement not closed at a }", "[StateDef 1]\nif 1 {\n  let x = 1\n}\n",
         "line 3: a statement not closed by ;"},
        {"a statement not closed at the end", "[StateDef 1]\ncall f()", "line 2: a statement not closed by ;"},
        {"a statement not closed at the next header", "[StateDef 1]\nlet x = 1\n  [StateDef 2]\nx;\n",
         "line 2: a statement not closed by ;"},
        {"an if with no block", "[StateDef 1]\nif 1\n", "line 2: a statement not closed by ;"},
        {"text before the first header", "# comment\n\nHitDef{damage: 1}\n[StateDef 1]\n",
         "line 3: text before the first header"},
        {"the first fault counts", "[StateDef 1]\n}\n[Files]\n", "line 2: a } with nothing open"},
    });
}
