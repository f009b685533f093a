// The one place through which a save's system calls go (create, write,
// flush to disk, rename or replace, remove, link, copy).
//
// Built with HITSCALE_FAULT_SEAM (test builds only: cmake/faulty.cmake),
// the Nth of these calls in the process fails without being made, with a
// chosen error (the settings are read from the environment):
//   HITSCALE_FAIL_AT=N      the call to fail, counted from 1 (none when unset),
//                           or several: N,M,...;
//   HITSCALE_FAIL_ERRNO=E   its error: an errno value on POSIX, a Windows
//                           error code on Windows (EIO or ERROR_WRITE_FAULT
//                           when unset);
//   HITSCALE_SEAM_LOG=FILE  appends a line "N NAME" for every call.
// and, counted apart for each phase of a save of several files, the run is
// killed (SIGKILL; on Windows ended at once, status 137) at the Nth step of
// a phase:
//   HITSCALE_KILL_AT=PHASE:N  PHASE one of copies, journal, renames, saved,
//                             unjournal, finishing (see step());
//   HITSCALE_KILL_AT=PHASE:N:S the signal S is sent to the process instead,
//                             which may hold it; on Windows S is 2 (a
//                             Ctrl-C), 21 (a Ctrl-Break), each handled as
//                             the console's is, or 19 (a stop: the file
//                             HITSCALE_SEAM_STOPPED names is made and the
//                             run waits until it is gone).
// On Windows HITSCALE_JOURNAL_FOLDER, when set, is the journal folder
// (journal.h), since Wine sets LOCALAPPDATA from its own prefix.
// Without it the calls go straight to the system and nothing of this is
// compiled in.
#ifndef HITSCALE_FILE_SEAM_H
#define HITSCALE_FILE_SEAM_H

namespace files {
namespace seam {

#if defined(HITSCALE_FAULT_SEAM)
// Counts a call of the kind `what`; true when it is to fail, its error set
// (errno, or SetLastError).
bool fails(const char *what);
// Whether `n` is among the numbers of the environment setting `name`, "N"
// or "N,M,...".
bool listed(const char *name, unsigned long n);
// Counts a step of the phase `phase` of a save; ends the process at once
// when HITSCALE_KILL_AT names this step.
void step(const char *phase);
#else
constexpr bool fails(const char *) { return false; }
constexpr void step(const char *) {}
#endif

}  // namespace seam
}  // namespace files

#endif
