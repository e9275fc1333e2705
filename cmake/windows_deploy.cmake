# Makes the Windows program's folder: the program, the Qt plugins it loads,
# and every DLL that these import, found by reading their import tables with
# objdump and taken from the Windows prefix or the mingw-w64 runtime. DLLs
# that none of them import are left out; Windows' own DLLs are not copied.
# Every file is stripped of its symbols, which are a third of its size.
#
# cmake -DPROGRAM=<exe> -DOUT=<folder> -DOBJDUMP=<objdump> -DSTRIP=<strip>
#       -DPREFIX=<prefix> -DRUNTIME_DIRS=<dir;dir> -P windows_deploy.cmake

# The plugins Qt loads by name at run time, which no import table shows: the
# window system (and the offscreen one, for a machine without a display) and
# TLS through Windows' own Schannel.
cmake_minimum_required(VERSION 3.25)

set(plugins platforms/qwindows.dll platforms/qoffscreen.dll tls/qschannelbackend.dll)

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(COPY "${PROGRAM}" DESTINATION "${OUT}")
get_filename_component(program_name "${PROGRAM}" NAME)

set(pending "${OUT}/${program_name}")
foreach(plugin IN LISTS plugins)
  get_filename_component(folder "${plugin}" DIRECTORY)
  file(COPY "${PREFIX}/plugins/${plugin}" DESTINATION "${OUT}/${folder}")
  list(APPEND pending "${OUT}/${plugin}")
endforeach()

set(search_dirs "${PREFIX}/bin" ${RUNTIME_DIRS})
set(copied "")
while(pending)
  list(POP_FRONT pending binary)
  execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump could not read ${binary}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  foreach(line IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" key)
    if(key IN_LIST copied)
      continue()
    endif()
    foreach(dir IN LISTS search_dirs)
      if(EXISTS "${dir}/${dll}")
        file(COPY "${dir}/${dll}" DESTINATION "${OUT}")
        list(APPEND copied "${key}")
        list(APPEND pending "${OUT}/${dll}")
        break()
      endif()
    endforeach()
  endforeach()
endwhile()

file(GLOB_RECURSE binaries "${OUT}/*.exe" "${OUT}/*.dll")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND "${STRIP}" --strip-unneeded "${binary}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${STRIP} could not strip ${binary}")
  endif()
endforeach()

list(JOIN plugins ", " plugins_text)
list(JOIN copied ", " copied_text)
message(STATUS "Windows program folder ${OUT}: ${program_name}; ${plugins_text}; ${copied_text}")
