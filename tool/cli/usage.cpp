#include "options.h"

std::string usage_text(const char *version) {
    std::string text = std::string("HITSCALE ") + version +
                       " - Scales damages in a cns file\n"
                       "Overwrites file, so make backups.\n"
                       "\n"
                       "Format:\n"
                       "HITSCALE [options] <file.cns|character.def|select.def>... <scale_factor> ...\n";
    for (const OptionHelp &l : option_help()) {
        text += "  -";
        text += l.letter;
        text += ' ';
        text += l.help;
        text += '\n';
    }
    return text + "  -- to end the options: every later argument is a file or a factor\n\n";
}
