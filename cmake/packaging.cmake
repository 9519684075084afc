# The Debian package of both deliverables for i386, made by `cpack` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brisel)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Hosting platform team <hosting-platform@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Site policy module for the hosting web server, and the inofilter file identity filter")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION httpd)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
# The module runs on PCRE and the C library; the filter on the C library alone.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36), libpcre3 (>= 2:8.39)")
include(CPack)
