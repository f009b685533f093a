# Under Wine: a character at the root of a drive Q: (a link in the prefix's
# dosdevices) and on a share (dosdevices/unc), named by every form of its
# .def's path. Same-named decoy characters stand in drive Q's current folder,
# at the root of C: and in the run's own folder on C:; each run must change
# the files of the one character its path names and no other.
# -D exe=<hitscale.exe>; WINEPREFIX and the rest of Wine's environment are set.

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${what}:\n  got      [${actual}]\n  expected [${expected}]")
  endif()
endfunction()

string(RANDOM LENGTH 8 ALPHABET abcdefghijklmnopqrstuvwxyz tag)
set(top "$ENV{TMPDIR}")
if(NOT top)
  set(top /tmp)
endif()
set(top "${top}/hitscale-wine-drive-${tag}")
set(devices "$ENV{WINEPREFIX}/dosdevices")
set(drive "${devices}/q:")
set(server "hs${tag}")
set(unc "${devices}/unc/${server}")
set(croot "${devices}/c:")
set(run_dir "${croot}/hitscale-${tag}")
# The build's own prefix: only this test maps Q:, so a mapping left by a run
# that was stopped is stale.
if(IS_SYMLINK "${drive}")
  file(REMOVE "${drive}")
elseif(EXISTS "${drive}")
  message(FATAL_ERROR "drive Q: is mapped already (${drive})")
endif()
file(MAKE_DIRECTORY "${top}/q/sub" "${run_dir}" "${unc}")
file(CREATE_LINK "${top}/q" "${drive}" SYMBOLIC)
file(CREATE_LINK "${top}/q" "${unc}/share" SYMBOLIC)
file(WRITE "${top}/answer" "y")

set(def "[Files]\r\ncns = kfm.cns\r\nst = States\\Normal.st\r\nst1 = away.cns\r\nst2 = states/../KFM.CNS\r\n")
set(cns "[State 1]\r\ntype = LifeAdd\r\nvalue = 10\r\n")
set(cns_after "[State 1]\r\ntype = LifeAdd\r\nvalue = 20\r\n")
set(st "[State 2]\r\ntype = HitDef\r\ndamage = 10\r\n")
set(st_after "[State 2]\r\ntype = HitDef\r\ndamage = 20\r\n")
set(characters "${top}/q" "${top}/q/sub" "${croot}" "${run_dir}")

function(reset)
  foreach(folder IN LISTS characters)
    file(WRITE "${folder}/kfm.def" "${def}")
    file(WRITE "${folder}/kfm.cns" "${cns}")
    file(WRITE "${folder}/States/Normal.st" "${st}")
  endforeach()
endfunction()

# Bytes are compared in hexadecimal: CMake's strings drop carriage returns.
function(expect_bytes what file expected)
  file(READ "${file}" bytes HEX)
  string(HEX "${expected}" expected)
  expect("${what}: ${file} (hexadecimal)" "${bytes}" "${expected}")
endfunction()

# Runs hitscale on the .def at `path` with drive Q's current folder set to
# Q:\sub and the run's own folder on C:; `changed` is the folder of the
# character that must have changed, `prefix` what the report puts in front of
# each name.
function(check path changed prefix missing_link)
  reset()
  file(TO_NATIVE_PATH "${exe}" native_exe)
  string(REPLACE "/" "\\" native_exe "${native_exe}")
  execute_process(
    COMMAND wine cmd /c "cd /d Q:\\sub & cd /d C:\\hitscale-${tag} & Z:${native_exe} -y ${path} 2"
    INPUT_FILE "${top}/answer" OUTPUT_FILE "${top}/output" RESULT_VARIABLE status)
  expect("status of ${path}" "${status}" "0")
  if(missing_link)
    set(link_line "${prefix}away.cns: not in the character's folder, left alone\r\n")
  else()
    set(link_line "${prefix}away.cns: outside the character's folder, left alone\r\n")
  endif()
  string(CONCAT report
    "${prefix}kfm.cns:\r\n   3: [State 1] LifeAdd: value (10) -> (20)\r\n"
    "${prefix}States/Normal.st:\r\n   3: [State 2] HitDef: damage (10,0) -> (20,0)\r\n"
    "${link_line}Summary: scaled 2, left unchanged 0, passed over 0, files to save 2\r\n"
    "Save (y/n)? y\r\nSaved.\r\n\r\n")
  expect_bytes("output of ${path}" "${top}/output" "${report}")
  foreach(folder IN LISTS characters)
    if(folder STREQUAL changed)
      expect_bytes("after ${path}" "${folder}/kfm.cns" "${cns_after}")
      expect_bytes("after ${path}" "${folder}/States/Normal.st" "${st_after}")
    else()
      expect_bytes("decoy after ${path}" "${folder}/kfm.cns" "${cns}")
      expect_bytes("decoy after ${path}" "${folder}/States/Normal.st" "${st}")
    endif()
    expect_bytes("after ${path}" "${folder}/kfm.def" "${def}")
  endforeach()
endfunction()

# At the root of Q:, a link that leads off the drive, to the decoy in the
# run's own folder.
file(CREATE_LINK "${run_dir}/kfm.cns" "${top}/q/away.cns" SYMBOLIC)

check("Q:\\kfm.def" "${top}/q" "Q:/" FALSE)
check("Q:/kfm.def" "${top}/q" "Q:/" FALSE)
check("Q:kfm.def" "${top}/q/sub" "Q:" TRUE)
check("\\\\?\\Q:\\kfm.def" "${top}/q" "\\\\?\\Q:/" FALSE)
check("\\\\?\\Q:\\sub\\kfm.def" "${top}/q/sub" "\\\\?\\Q:\\sub/" TRUE)
check("\\\\${server}\\share\\kfm.def" "${top}/q" "\\\\${server}\\share/" FALSE)
check("\\\\?\\UNC\\${server}\\share\\kfm.def" "${top}/q" "\\\\?\\UNC\\${server}\\share/" FALSE)

file(REMOVE "${drive}" "${unc}/share")
file(REMOVE_RECURSE "${unc}" "${run_dir}" "${top}")
file(REMOVE "${croot}/kfm.def" "${croot}/kfm.cns" "${croot}/States/Normal.st")
file(GLOB left "${croot}/States/*")
if(NOT left)
  file(REMOVE_RECURSE "${croot}/States")
endif()
