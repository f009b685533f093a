/*
 * Builds the usage text as one string, the option lines between two fixed blocks, and leaves the
 * printing to its caller.
 */
#include "options.h"

std::string usage_text(const char *version) {
    std::string text = std::string("HITSCALE ") + version +
                       " - Scales damages in a cns file\n"
                       "Overwrites file, so make backups.\n"
                       "\n"
                       "Format:\n"
                       "HITSCALE [options] <file.cns|character.def|select.def>... <scale_factor> ...\n"
                       "HITSCALE [-n -y -q -b -t FILE -p FILE -o FILE] [--undo | --adopt FILE] <balance.def>\n";
    // Letters whose help is null, h and ?, are already left out by option_help, so appending
    // l.help is valid here; for 'y' the line becomes "  -y yes to all".
    for (const OptionHelp &l : option_help()) {
        text += "  -";
        text += l.letter;
        text += ' ';
        text += l.help;
        text += '\n';
    }
    return text + "  -- to end the options: every later argument is a file or a factor\n"
                  "  --undo to give back every original of the balance file and remove its ledger\n"
                  "  --adopt FILE to take FILE, edited since the balance was applied, as its new original\n\n";
}
