# A folder that is a target of its own inside a lower layer's folder (common/ui in common,
# tasks/ in downloader/, window/ in nettry/, driver/ in the window kit) lies on the lower
# layer's include root, and a source finds headers beside it whatever the roots are, so
# the compiler alone does not stop the lower layer from including it by its path. This
# check does: cmake -DSUBFOLDER=<name> -DFILES=<dir/glob;...> [-DEXPECT=FOUND]
# -P CheckSubfolderIncludes.cmake fails when one of the files includes "SUBFOLDER/..." (or
# "../SUBFOLDER/..."). EXPECT=FOUND turns it round for the check's own control case.
set(files)
foreach(pattern IN LISTS FILES)
  file(GLOB_RECURSE found ${pattern})
  list(APPEND files ${found})
endforeach()
list(FILTER files EXCLUDE REGEX "/${SUBFOLDER}/")
if(NOT files)
  message(FATAL_ERROR "no file matches ${FILES}")
endif()
set(offenders)
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*${SUBFOLDER}/")
  foreach(line IN LISTS lines)
    list(APPEND offenders "${file}: ${line}")
  endforeach()
endforeach()
list(LENGTH files count)
if(EXPECT STREQUAL "FOUND")
  if(NOT offenders)
    message(FATAL_ERROR "the control file's include of ${SUBFOLDER}/ was not found")
  endif()
  message(STATUS "found, as the control must be: ${offenders}")
elseif(offenders)
  string(REPLACE ";" "\n" offenders "${offenders}")
  message(FATAL_ERROR "a lower layer includes a header of ${SUBFOLDER}/, which lies above it:\n${offenders}")
else()
  message(STATUS "${count} files, none includes ${SUBFOLDER}/")
endif()
