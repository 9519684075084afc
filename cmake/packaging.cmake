# The install of each deliverable, and the Debian packages for i386, one per deliverable, made by
# `cpack` in the build folder: brisel (the module and its reference) and inofilter (the filter and
# its man page).
set(BRISEL_PACKAGE_MAINTAINER "Hosting platform team <hosting-platform@example.com>"
  CACHE STRING "Maintainer field of the Debian packages: a name and a reachable mail address")

# Each package carries its copyright and its changelog, compressed as Debian's tools install it;
# building a deliverable's binary makes its changelog, so that its install finds it.
foreach(package brisel inofilter)
  set(source ${PROJECT_SOURCE_DIR}/packaging/${package})
  set(changelog ${PROJECT_BINARY_DIR}/packaging/${package}/changelog.gz)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging/${package})
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${source}/changelog > ${changelog}
    DEPENDS ${source}/changelog)
  add_custom_target(${package}_changelog ALL DEPENDS ${changelog})
  add_dependencies(${package} ${package}_changelog)
endforeach()

# One install step a deliverable, its component (cmake/deliverable_install.cmake): the whole of it
# when its binaries are built, nothing of it otherwise, so that a build of one target installs
# that one alone, and its binaries stripped as the package has them. Arguments as the step's.
function(install_deliverable name)
  set(arguments ${ARGN})
  list(TRANSFORM arguments REPLACE "(.+)" "\"\\1\"")
  list(JOIN arguments " " arguments)
  install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/deliverable_install.cmake\")
deliverable_install(${name} STRIP \"${CMAKE_STRIP}\" ${arguments})" COMPONENT ${name})
endfunction()

set(module_dir ${PROJECT_SOURCE_DIR}/base/services/vh3/apache)
install_deliverable(brisel
  MODULES libexec $<TARGET_FILE:brisel>
  EXECUTABLES bin $<TARGET_FILE:brisel-check>
  FILES share/doc/brisel ${module_dir}/doc/brisel.html
    share/man/man1 ${PROJECT_BINARY_DIR}/base/services/vh3/apache/brisel-check.1.gz
    share/doc/brisel ${PROJECT_SOURCE_DIR}/packaging/brisel/copyright
    share/doc/brisel ${PROJECT_BINARY_DIR}/packaging/brisel/changelog.gz
    share/doc/brisel/examples ${module_dir}/doc/examples/brisel.conf)
install_deliverable(inofilter
  EXECUTABLES bin $<TARGET_FILE:inofilter>
  FILES share/man/man1 ${PROJECT_BINARY_DIR}/tools/inofilter/inofilter.1.gz
    share/doc/inofilter ${PROJECT_SOURCE_DIR}/packaging/inofilter/copyright
    share/doc/inofilter ${PROJECT_BINARY_DIR}/packaging/inofilter/changelog.gz)
# Lintian's overrides belong to the package alone: a component of their own, which no install
# into a prefix takes, and which cpack puts in the brisel package.
install(FILES packaging/brisel/lintian-overrides DESTINATION share/lintian/overrides RENAME brisel
  COMPONENT brisel_package EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "${BRISEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The install strips the packaged binaries; those in the build folder keep their debug information.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL brisel brisel_package inofilter)
# A package a group: the brisel package is its deliverable and the files for the package alone.
set(CPACK_COMPONENT_BRISEL_GROUP brisel)
set(CPACK_COMPONENT_BRISEL_PACKAGE_GROUP brisel)
set(CPACK_COMPONENT_INOFILTER_GROUP inofilter)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries that the packaged binaries need (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Descriptions: the synopsis on the first line, then paragraphs that CPack indents.
set(CPACK_DEBIAN_BRISEL_PACKAGE_NAME brisel)
set(CPACK_DEBIAN_BRISEL_PACKAGE_SECTION httpd)
set(CPACK_DEBIAN_BRISEL_DESCRIPTION "site policy module for the hosting web server
The module publishes a configuration define for each domain that has SSL
enabled, rebuilds or drops the directive lines of jailed sites'
configuration files, and refuses the admin preview paths on servers whose
AdminPreview setting is Off.

The web server (version 1.3 with the extended API) loads it from
/usr/libexec/brisel.so; its reference is in /usr/share/doc/brisel.
brisel-check shows, without a running server, what the module does to
each line of a site's configuration files.")

set(CPACK_DEBIAN_INOFILTER_PACKAGE_NAME inofilter)
set(CPACK_DEBIAN_INOFILTER_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_INOFILTER_DESCRIPTION "file identity lister and filter for backup pipelines
inofilter reads path names on standard input and prints the device and
inode number of each, without following symbolic links. Given a saved list
of such identities, it passes on only the paths whose file is not in the
list, so that a backup can leave out files it already holds.")
include(CPack)
