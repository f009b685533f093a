// The Windows entry point: the arguments come as UTF-16 and are handed on as
// UTF-8, so that every path is used and printed as it was typed; the
// patterns among them are expanded (wildcards_win32.h), and a console is
// written through the relay (relay_win32.h).
#include "options.h"
#include "relay_win32.h"
#include "platform/utf8_win32.h"
#include "wildcards_win32.h"

#include <algorithm>
#include <string>
#include <vector>

int hitscale_main(int argc, char **argv);

extern "C" int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(to_utf8(argv[i]));
    {
        std::vector<const char *> given;
        for (const std::string &arg : args) given.push_back(arg.c_str());
        const std::vector<int> positional = positional_arguments(argc, given.data());
        std::vector<std::string> expanded;
        size_t next = 0;
        for (int i = 0; i < argc; ++i) {
            const std::wstring arg = argv[i];
            const bool pattern = next < positional.size() && positional[next] == i &&
                                 std::any_of(arg.begin(), arg.end(), is_wildcard);
            if (next < positional.size() && positional[next] == i) ++next;
            std::vector<std::wstring> paths;
            try {
                if (pattern) paths = expand(arg);
            } catch (...) {
                paths.clear();  // without the memory to expand it, the pattern stays as written
            }
            if (paths.empty()) expanded.push_back(args[static_cast<size_t>(i)]);
            for (const std::wstring &path : paths) expanded.push_back(to_utf8(path.c_str()));
        }
        args.swap(expanded);
        argc = static_cast<int>(args.size());
    }
    std::vector<char *> pointers;
    pointers.reserve(args.size() + 1);
    for (std::string &arg : args) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);

    ConsoleRelay relay;
    relay.start();
    const int status = hitscale_main(argc, pointers.data());
    relay.finish();
    return status;
}
