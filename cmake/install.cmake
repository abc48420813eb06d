# What `cmake --install` puts where, under GNUInstallDirs: the five programs
# in bin/, promkit's help file in share/t720x/ (where promkit looks for it
# beside ../share/t720x of its own folder), bash completion where
# bash-completion loads it on demand, the README and the copyright in
# share/doc/. The man pages are installed by doc/. Tests, benchmarks and
# fuzzers are never installed.
foreach(program ${T720X_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET promkit_help)
  install(FILES ${CMAKE_BINARY_DIR}/bin/PROMKIT.HLP DESTINATION ${CMAKE_INSTALL_DATADIR}/t720x)
endif()

# bash-completion finds a command's completion by the command's name, so
# the one script goes in under both.
set(T720X_COMPLETION_FOLDER ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
foreach(command t720x t720x-sim)
  if(TARGET ${command})
    install(FILES ${PROJECT_SOURCE_DIR}/completion/t720x.bash DESTINATION ${T720X_COMPLETION_FOLDER}
            RENAME ${command})
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${T720X_PACKAGE_NAME})
