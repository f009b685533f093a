// What the command line asks of the scaling rules (-q -g -a -e).
#ifndef HITSCALE_SCALE_OPTIONS_H
#define HITSCALE_SCALE_OPTIONS_H

struct ScaleOptions {
    int show_info = 1;        // print a report line for each value met
    int scale_guard = 0;      // scale the guard damage too
    int all_controllers = 0;  // also the rows of controllers.h that need -a, and the life rules
    int expressions = 0;      // scale values that are not plain numbers by wrapping them
};

#endif
