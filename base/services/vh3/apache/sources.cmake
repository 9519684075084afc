# The module's sources, for every build of it: the shipped one, the tests', the real host's, the fuzz targets'.
set(BRISEL_SOURCES
  brisel.cc
  catch_all.cc
  defines.cc
  directive_words.cc
  directory_table.cc
  keyed_hash.cc
  lister.cc
  open_file_site.cc
  options.cc
  pattern_gates.cc
  patterns.cc
  preview.cc
  rewrite.cc
  site_names.cc
  sites.cc
  slot_record.cc)
