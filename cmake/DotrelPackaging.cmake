# SPDX-License-Identifier: MIT
# Debian packages, one per install component: `cpack -G DEB` in the build directory writes
#   libdotrel1              the library                                  (component Runtime)
#   libdotrel-dev           headers, CMake package, pkg-config file      (component Development)
#   dotrel-designer-plugin  the Qt Designer plugin                       (component DesignerPlugin)
#   qml6-module-dotrel      the QML module Dotrel                        (component Qml)
#   dotrel-tools            dotrel-lcd, dotrel-render and example         (component Programs)
#                           configurations for LCDd and lcd4linux
#   python3-dotrel          the Python package Dotrel                   (component Python)
# Programs join the tools package through dotrel_install_program().
#
# The packages install under /usr whatever prefix the tree was configured for: cpack installs
# with the prefix /usr into a staging DESTDIR, so what depends on the prefix at install time (the
# Python package's directory) takes /usr's place, and the run paths, relative and the same under
# every prefix, need no relinking.

# The address the project's commits carry; a distributor sets their own.
set(DOTREL_PACKAGE_MAINTAINER "Dotrel developers <maintainers@users.noreply.c-seed-f405c45c.example>"
    CACHE STRING "Maintainer named in the Debian packages")

set(CPACK_PACKAGE_NAME dotrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packaging's own revision: the packages are built from the project's tree, not a distribution's.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(DOTREL_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_PACKAGE_CONTACT "${DOTREL_PACKAGE_MAINTAINER}")
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENTS_ALL Runtime Development Programs)
if(TARGET dotreldesignerplugin)
    list(APPEND CPACK_COMPONENTS_ALL DesignerPlugin)
endif()
if(DOTREL_BUILD_PYTHON)
    list(APPEND CPACK_COMPONENTS_ALL Python)
endif()
if(TARGET dotrelquickplugin)
    list(APPEND CPACK_COMPONENTS_ALL Qml)
endif()

# Dependencies on Debian's packages come from dpkg-shlibdeps; those between our own packages are
# declared, pinned to this version. dpkg-shlibdeps finds libdotrel in the build tree and, with no
# package information for it there, leaves it to the declared dependency.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_target_property(DOTREL_CORE_BUILD_DIR dotrelcore BINARY_DIR)
get_target_property(DOTREL_LIBRARY_BUILD_DIR dotrel BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${DOTREL_CORE_BUILD_DIR} ${DOTREL_LIBRARY_BUILD_DIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# A shlibs file, so that packages built against libdotrel1 get their dependency on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libdotrel${PROJECT_VERSION_MAJOR})
# ldconfig runs once through dpkg's trigger, not from maintainer scripts. cpack writes scripts that
# call it unless the package brings its own, so it brings ones that do nothing (an override says so).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "character dot-matrix LCD widget for Qt 6
Dotrel is a Qt Widgets display that looks and behaves like a character
dot-matrix LCD module: 5 x 7-dot cells, a 256-glyph character generator,
a cursor and colour schemes, with a model of the HD44780 controller.
libdotrelcore holds the display's model, the controller and the renderer
without widgets; libdotrel the widget.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libdotrel-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS qt6-base-dev)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "character dot-matrix LCD widget for Qt 6 - development files
Headers, the CMake package (find_package(Dotrel), targets Dotrel::Core
and Dotrel::Dotrel) and the pkg-config files (dotrel-core, dotrel) for
programs that use the Dotrel display.")

set(CPACK_DEBIAN_DESIGNERPLUGIN_PACKAGE_NAME dotrel-designer-plugin)
set(CPACK_DEBIAN_DESIGNERPLUGIN_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_DESIGNERPLUGIN_DEPENDS Runtime)
set(CPACK_DEBIAN_DESIGNERPLUGIN_DESCRIPTION "character dot-matrix LCD widget for Qt 6 - Qt Designer plugin
Puts the Dotrel display in Qt Designer's widget box, with every property
editable.")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME dotrel-tools)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_PROGRAMS_DEPENDS Runtime)
# dotrel-lcd --i2c-bus and --gpio run their command with umockdev's preload library.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "umockdev")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "character dot-matrix LCD widget for Qt 6 - programs
dotrel-lcd: a character LCD module with an HD44780 controller on screen,
driven over the ethlcd network protocol, as LCDd's hd44780 driver speaks
it, or over a serial line; dotrel-render: pictures of a display.
Example configurations for LCDd and lcd4linux that drive dotrel-lcd are in
/usr/share/doc/dotrel-tools/examples.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-dotrel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_DEPENDS Runtime)
# The extension module is built for one Python's ABI.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${DOTREL_PYTHON_VERSION}~), python3 (<< ${DOTREL_PYTHON_NEXT_VERSION}), python3-pyqt6")
# The pytest plugin's modules are dotrel-lcd's, its pictures PIL's.
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pytest, python3-pil, dotrel-tools")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "character dot-matrix LCD widget for Qt 6 - Python bindings
The PyQt6 package Dotrel: from Dotrel import TDotrel.")

# Debian's name for a QML module's package; `import Dotrel` needs Qt Quick's module as well.
set(CPACK_DEBIAN_QML_PACKAGE_NAME qml6-module-dotrel)
set(CPACK_DEBIAN_QML_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_QML_DEPENDS Runtime)
# What Qt Quick's own module imports in turn is not a dependency of Debian's qml6-module-qtquick.
set(CPACK_DEBIAN_QML_PACKAGE_DEPENDS "qml6-module-qtquick, qml6-module-qtqml-workerscript")
set(CPACK_DEBIAN_QML_DESCRIPTION "character dot-matrix LCD widget for Qt 6 - QML module
The QML module Dotrel (import Dotrel) with the DotMatrixDisplay item, drawn
by the same rendering core as the widget.")

# Each package's copyright and changelog, and the overrides that say why a lintian warning stays.
set(dotrel_debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${dotrel_debian_dir}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${dotrel_debian_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${dotrel_debian_dir}/changelog.Debian.gz
    COMMAND gzip -9nc ${dotrel_debian_dir}/changelog > ${dotrel_debian_dir}/changelog.Debian.gz
    DEPENDS ${dotrel_debian_dir}/changelog VERBATIM)
add_custom_target(dotrel_debian_changelog ALL DEPENDS ${dotrel_debian_dir}/changelog.Debian.gz)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES ${dotrel_debian_dir}/copyright ${dotrel_debian_dir}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
    # The packages are built from the project's tree, not uploaded to Debian: no ITP bug to close.
    string(CONCAT overrides
        "# Built by the project, not uploaded to Debian: there is no ITP bug to close.\n"
        "${package}: initial-upload-closes-no-bugs\n")
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/debian/${package}.lintian-overrides)
        file(READ ${CMAKE_CURRENT_LIST_DIR}/debian/${package}.lintian-overrides own)
        string(APPEND overrides "${own}")
    endif()
    file(WRITE ${dotrel_debian_dir}/${package}.lintian-overrides "${overrides}")
    install(FILES ${dotrel_debian_dir}/${package}.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
            COMPONENT ${component})
endforeach()

include(CPack)
