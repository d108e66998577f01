# The programs' manual pages, made from their own --help by help2man at build time so that they
# say what the programs do, and tarvo-cli's shell completion; both installed with the programs.
find_program(TARVO_HELP2MAN help2man)
include(GNUInstallDirs)

# tarvo_man_page(TARGET SUMMARY): build/man/TARGET.1, installed under man1 compressed, as the
# Debian policy wants it (build/man/TARGET.1.gz; -n keeps the build reproducible).
function(tarvo_man_page target summary)
  # help2man runs the program itself, which a cross build cannot.
  if(NOT TARGET ${target} OR NOT TARVO_HELP2MAN OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${TARVO_HELP2MAN} --no-info --no-discard-stderr
            --version-string=${PROJECT_VERSION} --name=${summary} --output=${page}
            $<TARGET_FILE:${target}>
    COMMAND gzip -9nkf ${page}
    DEPENDS ${target}
    COMMENT "Manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(NOT WIN32)
  if(NOT TARVO_HELP2MAN)
    message(STATUS "help2man not found: no manual pages (./run installs it)")
  endif()
  tarvo_man_page(tarvo-cli "a command shell for TarvoLib")
  tarvo_man_page(tarvo-sim "a platform simulator for TarvoLib on loopback")
  if(TARGET tarvo-cli)
    set(completion ${CMAKE_SOURCE_DIR}/tools/cli/completion)
    install(FILES ${completion}/tarvo-cli.bash
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarvo-cli)
    install(FILES ${completion}/_tarvo-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
  endif()
endif()
