# The install layout the programs share. Each program's folder installs its
# own files (workbench/: Pagora and its desktop files, reader/: stub.bin,
# tools/: pagora-build) with what is set here.
#
# Installed layout:
#   <libdir>/pagora/      the program folder: Pagora, pagora-build, stub.bin
#   <bindir>/Pagora, <bindir>/pagora-build   symbolic links into it (the
#                         programs find their folder through /proc/self/exe,
#                         which resolves the link)
#   <datadir>/applications/pagora.desktop, <datadir>/mime/packages/pagora.xml
#   <datadir>/metainfo/org.vantro.Pagora.metainfo.xml
#   <datadir>/icons/hicolor/<size>/{apps,mimetypes}/   the program's and the
#                         project type's icons
#   <mandir>/man1/Pagora.1, <mandir>/man1/pagora-build.1
include(GNUInstallDirs)

set(PAGORA_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/pagora)

# A plain install strips the installed programs (their symbol tables and debug
# sections) as `cmake --install --strip` would; the build folder keeps its
# unstripped copies for debugging.
option(PAGORA_INSTALL_STRIP "Strip Pagora and pagora-build when installing" ON)

# pagora_install_program(<target>): installs the program <target> (its file
# named as the target) in the program folder, strips it there, and puts a
# command of the same name on PATH: <bindir>/<target>, a relative symbolic
# link to it.
function(pagora_install_program program)
  install(TARGETS ${program} RUNTIME DESTINATION ${PAGORA_PROGRAM_DIR})
  if(PAGORA_INSTALL_STRIP AND CMAKE_STRIP)
    install(CODE "
      set(pagora_installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${PAGORA_PROGRAM_DIR}/${program}\")
      message(STATUS \"Stripping: \${pagora_installed}\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${pagora_installed}\" RESULT_VARIABLE pagora_strip_result)
      if(NOT pagora_strip_result EQUAL 0)
        message(FATAL_ERROR \"${CMAKE_STRIP} failed on \${pagora_installed}\")
      endif()
    ")
  endif()

  # The link is made here in the build folder and installed with
  # install(FILES), which copies a link as a link and lists it in
  # install_manifest.txt, so an uninstall removes it.
  file(RELATIVE_PATH link_target_dir "/${CMAKE_INSTALL_BINDIR}" "/${PAGORA_PROGRAM_DIR}")
  set(link_dir ${CMAKE_CURRENT_BINARY_DIR}/bin-links)
  file(MAKE_DIRECTORY ${link_dir})
  file(CREATE_LINK ${link_target_dir}/${program} ${link_dir}/${program} SYMBOLIC)
  install(FILES ${link_dir}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
