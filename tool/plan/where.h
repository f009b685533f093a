// Where a name written in a .def leads, with respect to the folder that
// bounds it (a character's folder, a game's chars folder): what the reading
// of a .def and of a roster both tell of each name.
#ifndef HITSCALE_WHERE_H
#define HITSCALE_WHERE_H

enum class Where {
    inside,   // in the folder: use it (loading may still fail)
    outside,  // leads out of the folder (absolute, ".." climbing out, a link to elsewhere)
    missing,  // nothing of that name in the folder, or a name no file can have
    unknown   // the file system does not let it be told (a folder on the way that
              // cannot be searched, or listed for a match in other case; no real
              // path for the file or the folder, as with links in a loop)
};

#endif
