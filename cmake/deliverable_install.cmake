# The install step of one deliverable, run by cmake --install and cpack: all of it or, when a
# binary of it is not built, none of it.
include_guard(GLOBAL)

# Installs the deliverable NAME: MODULES and EXECUTABLES (stripped by STRIP, as the package has
# them) and FILES, each a folder under the prefix followed by a file. The folders it creates are
# listed in the manifest after every file, deepest first, so that removing the manifest's entries
# in order (xargs rm -d) leaves the prefix as it was; deliverable_folders keeps them from one
# deliverable's step to the next.
function(deliverable_install name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "STRIP" "MODULES;EXECUTABLES;FILES")
  set(missing "")
  set(pairs ${arg_MODULES} ${arg_EXECUTABLES})
  while(pairs)
    list(POP_FRONT pairs folder binary)
    if(NOT EXISTS "${binary}")
      list(APPEND missing "${binary}")
    endif()
  endwhile()
  if(missing)
    # Named by --component (as cpack names each), the deliverable must be there.
    if(CMAKE_INSTALL_COMPONENT)
      message(FATAL_ERROR "${name} is not built (no ${missing}): "
        "build it first (cmake --build <build folder> --target ${name})")
    endif()
    message(STATUS "Skipping ${name}: not built")
    return()
  endif()

  # The manifest holds paths without DESTDIR (cpack's staging folder), as file(INSTALL) writes them.
  set(folders ${deliverable_folders})
  set(pairs ${arg_MODULES} ${arg_EXECUTABLES} ${arg_FILES})
  while(pairs)
    list(POP_FRONT pairs folder file)
    set(path "${CMAKE_INSTALL_PREFIX}/${folder}")
    while(path AND NOT EXISTS "$ENV{DESTDIR}${path}")
      list(APPEND folders "${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endwhile()

  foreach(type MODULE EXECUTABLE FILE)
    set(pairs ${arg_${type}S})
    while(pairs)
      list(POP_FRONT pairs folder file)
      set(destination "${CMAKE_INSTALL_PREFIX}/${folder}")
      file(INSTALL "${file}" DESTINATION "${destination}" TYPE ${type})
      if(NOT type STREQUAL "FILE")
        get_filename_component(file_name "${file}" NAME)
        execute_process(COMMAND "${arg_STRIP}" "$ENV{DESTDIR}${destination}/${file_name}"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endwhile()
  endforeach()

  if(deliverable_folders)
    list(REMOVE_ITEM CMAKE_INSTALL_MANIFEST_FILES ${deliverable_folders})
  endif()
  list(REMOVE_DUPLICATES folders)
  list(SORT folders ORDER DESCENDING)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${folders})
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
  set(deliverable_folders "${folders}" PARENT_SCOPE)
endfunction()
