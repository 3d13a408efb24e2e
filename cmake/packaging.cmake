# Install rules and packages.
include(GNUInstallDirs)
install(TARGETS xyzlabel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
