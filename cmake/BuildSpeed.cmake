# How the build is kept fast. Almost every translation unit here includes the
# same Qt widget, SQL and standard headers, and parsing them was most of the
# time of a compile; the test programs add GoogleTest and QTest on top.
#
#  - Precompiled headers (off by default, VANTREL_PCH=ON turns them on): one
#    set for the program's code (the libraries, the two programs and the
#    benchmarks), one for the test code, each compiled once and reused by
#    every target of its group (REUSE_FROM: they share the compile flags and
#    Qt module definitions, so one header image fits all). The lists below
#    hold system headers only: a project header in them would rebuild every
#    object whenever it changes. A single file compiles faster with them,
#    but the images are large (about 200 MB each) and every compile loads
#    one: a clean build on eight cores took twice as long with them (on two
#    cores the measurements did not settle it), and a compiler cache (ccache as
#    CMAKE_CXX_COMPILER_LAUNCHER) would miss on every object, the image being
#    an input of each that differs from one build folder to the next.
#  - Debug information: the tests do not need it, so the test code is built
#    without; the program's code gets line tables (backtraces and profilers
#    name function, file and line) unless VANTREL_DEBUG_INFO says otherwise.
#  - The linker: lld, or gold, when the compiler can use one; they link the
#    two dozen test programs much faster than the default bfd.
#  - The test code is compiled without optimisation: the code under test
#    lives in the libraries, which keep theirs, and optimising the test
#    programs' template-heavy GoogleTest and Qt code was most of their
#    compile time. No test code declares a Q_OBJECT class, so the test
#    targets skip moc (AUTOMOC is turned on again for a target whose sources
#    or their same-named headers declare one).
#  - Unity builds: the files of a library or test program are compiled a
#    few at a time as one unit, so the shared headers are parsed once per
#    unit instead of once per file. A file sees what the files before it in
#    its unit defined for themselves (helpers in anonymous namespaces,
#    statics, `using namespace`), so files share a unit only when neither
#    spells a name the other keeps to itself and both open the same
#    namespaces: otherwise a call could quietly pick another file's helper.
#    scripts/unity-groups decides the groups (cmake/unity-groups.txt) and the
#    test unity_groups checks them again on every run; see vt_unity_groups().

option(VANTREL_PCH "Precompile the Qt and standard headers every file shares" OFF)
set(VANTREL_DEBUG_INFO "lines" CACHE STRING
    "Debug information of the program's code in RelWithDebInfo builds: none, lines or full (tests: none)")
set_property(CACHE VANTREL_DEBUG_INFO PROPERTY STRINGS none lines full)
option(VANTREL_UNITY "Compile the files of each library and program in the groups of cmake/unity-groups.txt" ON)

# The headers most files include; a file still includes what it uses, so the
# build stays correct with VANTREL_PCH=OFF.
set(VT_PCH_HEADERS
  <algorithm> <functional> <memory> <optional> <stdexcept>
  <QApplication> <QByteArray> <QCheckBox> <QComboBox> <QCoreApplication>
  <QDate> <QDateEdit> <QDateTime> <QDialog> <QDir> <QFile> <QFileInfo>
  <QFrame> <QGridLayout> <QGroupBox> <QHBoxLayout> <QHash> <QKeyEvent>
  <QLabel> <QLineEdit> <QList> <QListWidget> <QMdiArea> <QMdiSubWindow>
  <QPointer> <QPushButton> <QRadioButton> <QRegularExpression> <QSet>
  <QSqlDatabase> <QSqlError> <QSqlQuery> <QStatusBar> <QString> <QStringList>
  <QStyle> <QTextEdit> <QTimer> <QToolButton> <QTreeWidget> <QVBoxLayout>
  <QVariant> <QWidget>)
set(VT_TEST_PCH_HEADERS ${VT_PCH_HEADERS} <QTemporaryDir> <QTest> <gtest/gtest.h>)

# vt_program_code(<target>): a library or program of Vantrel itself. The
# first one (vt_common) compiles the header image, the others reuse it.
function(vt_program_code target)
  vt_unity_groups(${target})
  if(VANTREL_PCH)
    if(target STREQUAL "vt_common")
      target_precompile_headers(${target} PRIVATE ${VT_PCH_HEADERS})
    else()
      target_precompile_headers(${target} REUSE_FROM vt_common)
    endif()
  endif()
endfunction()

# vt_unity_groups(<target>): compile a target's files in the groups that
# cmake/unity-groups.txt gives them, one unit per group; a file not listed is
# compiled alone. Which files may share a unit is decided, and checked by
# the test unity_groups, by scripts/unity-groups. VANTREL_UNITY=OFF: one
# object per file.
function(vt_unity_groups target)
  if(NOT VANTREL_UNITY)
    return()
  endif()
  file(STRINGS "${CMAKE_SOURCE_DIR}/cmake/unity-groups.txt" entries REGEX "^${target}_[0-9]+ ")
  if(NOT entries)
    return()
  endif()
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^([^ ]+) (.+)$" _ "${entry}")
    set_source_files_properties("${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_2}" TARGET_DIRECTORY ${target}
      PROPERTIES UNITY_GROUP "${CMAKE_MATCH_1}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A test fixture in an anonymous namespace is fine in a .cpp; GCC warns
  # about the test classes derived from it once the file is in a unit.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# vt_test_code(<target> [NO_PCH]): test support, fakes and test programs.
# The test support library compiles the header image; test programs reuse it.
# NO_PCH: a target without the widget, SQL and test modules (the fakes).
function(vt_test_code target)
  cmake_parse_arguments(T "NO_PCH" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0 -g0>)
  vt_moc_if_needed(${target})
  vt_unity_groups(${target})
  if(VANTREL_PCH AND NOT T_NO_PCH)
    # Qt's test module defines the target's folders for QFINDTESTDATA (not
    # used here), a different value in every folder; GCC refuses a header
    # image built under other macro values, so they are left undefined.
    target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
    if(target STREQUAL "vt_test_support")
      target_precompile_headers(${target} PRIVATE ${VT_TEST_PCH_HEADERS})
    else()
      target_precompile_headers(${target} REUSE_FROM vt_test_support)
    endif()
  endif()
endfunction()

# vt_moc_if_needed(<target>): moc only for a test target whose sources, or
# the headers of the same name beside them (what AUTOMOC looks at), declare
# a Q_OBJECT or Q_GADGET class; the rest would only compile an empty file.
function(vt_moc_if_needed target)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(needs OFF)
  foreach(src IN LISTS srcs)
    get_filename_component(src "${src}" ABSOLUTE BASE_DIR "${dir}")
    string(REGEX REPLACE "\\.cpp$" ".h" hdr "${src}")
    foreach(f "${src}" "${hdr}")
      if(EXISTS "${f}")
        file(STRINGS "${f}" hits REGEX "Q_(OBJECT|GADGET)")
        if(hits)
          set(needs ON)
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${needs})
endfunction()


# The program's debug level, in place of RelWithDebInfo's plain -g.
if(VANTREL_DEBUG_INFO STREQUAL "none")
  set(_vt_g "-g0")
elseif(VANTREL_DEBUG_INFO STREQUAL "lines")
  set(_vt_g "-g1")
elseif(VANTREL_DEBUG_INFO STREQUAL "full")
  set(_vt_g "-g")
else()
  message(FATAL_ERROR "VANTREL_DEBUG_INFO must be none, lines or full, not ${VANTREL_DEBUG_INFO}")
endif()
string(REGEX REPLACE "(^| )-g( |$)" "\\1${_vt_g}\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VT_HAVE_LLD)
if(VT_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
else()
  check_linker_flag(CXX "-fuse-ld=gold" VT_HAVE_GOLD)
  if(VT_HAVE_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()
