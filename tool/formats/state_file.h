// A state file as the run reads, scales and saves it, whatever its format:
// a .cns file (CnsFile, through the text parser) or a .zss file (ZssFile,
// through the .zss reader, its rewrites spliced into its bytes). The run and
// the rules see a state file only through this.
#ifndef HITSCALE_STATE_FILE_H
#define HITSCALE_STATE_FILE_H

#include "controller.h"
#include "source.h"
#include "states.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Where a controller stands: `header` is printed in its report lines (a
// .cns section's header line; "[StateDef N]" or "[Function NAME]" in a .zss
// file), `state` is the state it belongs to (unknown counts as positive),
// `block` the index, from 0 in file order, of the [Statedef] block (a .zss
// [StateDef]) it stands in: -1 above every Statedef header and in a .zss
// [Function].
struct Place {
    const char *header;
    StateOf state;
    int block = -1;
};

// Called for each controller with its view, its type as written and its
// place; all three are valid during the call only. Returns false to stop.
using ControllerVisit = std::function<bool(Controller &controller, const char *type, const Place &place)>;

// How a run reads its .cns files (a .zss file is always read with its line
// ends kept, and white space as its reader takes it).
struct LoadOptions {
    bool tab_is_space = false;    // a tab counts as a space (-a)
    bool keep_line_ends = false;  // each line keeps its own line end (-l)
};

class StateFile {
public:
    virtual ~StateFile() = default;

    // Reads the file at `path` as every file of a run is read (source.h) and
    // sets `identity`. True when read (a .zss file the engine refuses is
    // read: fault() tells why); false, with `reason` set, when not.
    virtual bool load(const std::string &path, const LoadOptions &options, Identity &identity,
                      std::string &reason) = 0;

    // Loads `bytes` as if they were the file's, read with `options`: the
    // loaded file of load() with no identity. False when memory runs out.
    virtual bool load_bytes(const std::string &bytes, const LoadOptions &options) = 0;

    // Empty when the loaded file reads as its format; else why it does not,
    // as the run tells it ("not a well-formed .zss file (line N: WHAT)").
    virtual std::string fault() const { return std::string(); }

    // True when the loaded file has a section of states.
    virtual bool has_states() = 0;

    // Calls `visit` on every state controller of the loaded file in file
    // order while it returns true; a section without a type is none. The
    // visit may rewrite values. Returns false when `visit` returned false.
    // May throw std::bad_alloc.
    virtual bool each_controller(const ControllerVisit &visit) = 0;

    // After the visits that rewrote values: makes the bytes to save. False
    // when memory runs out.
    virtual bool finish_rewrites() { return true; }

    // True when the bytes to save differ from the bytes read.
    virtual bool modified() const = 0;

    // The record to save (tp_save_begin), once finish_rewrites has made it:
    // nullptr when the file is not modified or not loaded. Owned by this.
    virtual TpFile *record() = 0;

    // True while the file is loaded.
    virtual bool loaded() const = 0;

    // The loaded file as the text parser reads it, for a format it reads
    // (.cns and its kin); nullptr for another, or when not loaded. Owned by
    // this; its walk of sections may be moved.
    virtual TpFile *text() { return nullptr; }

    // Lets go of everything loaded.
    virtual void release() = 0;
};

// True when `path` ends in ".zss", letters in any case.
bool is_zss_path(std::string_view path);

// A state file of the format its name tells: a ZssFile for a name ending in
// ".zss" (any case), else a CnsFile. Nothing is read yet.
std::unique_ptr<StateFile> state_file_for(std::string_view path);

#endif
