// Small folder trees made for in-process tests of the reading of .defs,
// in a fresh folder that is the current folder while the tree lives.
#ifndef HITSCALE_TREE_DIR_H
#define HITSCALE_TREE_DIR_H

#include "character.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace tree {

namespace fs = std::filesystem;

// `where` as a word, for test messages.
inline const char *where_text(CharacterFile::Where where) {
    return where == CharacterFile::Where::inside    ? "inside"
           : where == CharacterFile::Where::outside ? "outside"
           : where == CharacterFile::Where::missing ? "missing"
                                                    : "unknown";
}

// An entry of a character folder tree, its name relative to the tree's top.
struct Entry {
    enum Kind { file, folder, link } kind;
    std::string name;
    std::string target;  // for a link: what it points at, as written
};

inline Entry file_at(const std::string &name) { return {Entry::file, name, std::string()}; }
inline Entry folder_at(const std::string &name) { return {Entry::folder, name, std::string()}; }
inline Entry link_at(const std::string &name, const std::string &target) { return {Entry::link, name, target}; }

inline void write_bytes(const fs::path &path, const std::string &bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder that is the current folder while the object lives; then it
// is removed with everything in it and the previous current folder is back.
class TreeDir {
public:
    TreeDir() {
        char templ[] = "/tmp/hitscale-character-XXXXXX";
        if (!mkdtemp(templ)) std::abort();
        top_ = templ;
        old_ = fs::current_path();
        fs::current_path(top_);
    }
    TreeDir(const TreeDir &) = delete;
    TreeDir &operator=(const TreeDir &) = delete;
    ~TreeDir() {
        std::error_code ignored;
        fs::current_path(old_, ignored);
        fs::remove_all(top_, ignored);
    }
    const fs::path &top() const { return top_; }

    void make(const std::vector<Entry> &tree) const {
        for (const Entry &e : tree) {
            const fs::path p = top_ / e.name;
            fs::create_directories(p.parent_path());
            if (e.kind == Entry::folder)
                fs::create_directories(p);
            else if (e.kind == Entry::link)
                fs::create_symlink(e.target, p);
            else
                write_bytes(p, "[Statedef 0]\r\n");
        }
    }

private:
    fs::path top_;
    fs::path old_;
};

}  // namespace tree

#endif
