# Checks the include rules and the layout of src/ and fails the build on the first file
# that breaks one, naming the file, the include and the rule:
#
# - theme/ and widgets/components/ (the shared controls) include only each
#   other, Qt and the clock through which every wait passes;
# - the manager's logic (platform/, services/, models/, class/, constants/,
#   providers/) includes nothing of the interface;
# - widgets/ includes no screen;
# - my_app.h, the window, is included by the program's entry alone: a screen
#   reaches the window through PageHost;
# - services/ holds at its top the ten services the product is made of; every
#   other file of it sits in a topic folder (sql/, release/, windows/, ...).
#
#   cmake -DSOURCE_DIR=<src> -DSTAMP=<file written on success> -P check_includes.cmake

cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")

set(interface_prefixes "theme/" "widgets/" "screens/" "my_app.h")
set(top_services admin_service app_settings_service config_service graphql_service
  s3_release_service sql_server_service update_service version_service
  windows_program windows_service)
set(broken "")

foreach(source IN LISTS sources)
  if(source MATCHES "^services/([^/]+)\\.(h|cpp)$")
    if(NOT CMAKE_MATCH_1 IN_LIST top_services)
      string(APPEND broken "  src/${source}: the top of services/ holds the ten services alone; "
        "put it in a topic folder\n")
    endif()
  endif()
  get_filename_component(folder "${source}" DIRECTORY)
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    if(included MATCHES "\\.moc$")
      continue()
    endif()
    # A bare name is a file of the same folder.
    if(NOT included MATCHES "/" AND EXISTS "${SOURCE_DIR}/${folder}/${included}")
      if(folder)
        set(included "${folder}/${included}")
      endif()
    endif()

    set(rule "")
    if(source MATCHES "^(theme|widgets/components)/")
      if(NOT included MATCHES "^(theme/|widgets/components/|platform/clock\\.h$)")
        set(rule "the theme and the shared controls include only each other, Qt and the clock")
      endif()
    elseif(source MATCHES "^(platform|services|models|class|constants|providers)/")
      foreach(prefix IN LISTS interface_prefixes)
        string(FIND "${included}" "${prefix}" at)
        if(at EQUAL 0)
          set(rule "the manager's logic includes nothing of the interface")
        endif()
      endforeach()
    elseif(source MATCHES "^widgets/" AND included MATCHES "^screens/")
      set(rule "widgets include no screen")
    endif()
    if(included STREQUAL "my_app.h" AND NOT source MATCHES "^(main\\.cpp|my_app\\.cpp)$")
      set(rule "only the program's entry includes the window; a screen reaches it through PageHost")
    endif()

    if(rule)
      string(APPEND broken "  src/${source}: #include \"${included}\": ${rule}\n")
    endif()
  endforeach()
endforeach()

if(broken)
  message(FATAL_ERROR "Rules of the source tree broken:\n${broken}")
endif()
file(TOUCH "${STAMP}")
