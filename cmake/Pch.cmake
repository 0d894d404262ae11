# Precompiled headers: the heavy third-party headers nearly every file includes. A target may reuse another
# target's (REUSE_FROM) only when it compiles with the same flags and at least the same definitions;
# otherwise GCC ignores it and parses the headers again (-Winvalid-pch reports that). The test executables
# share one; the libraries differ in their Qt module definitions and keep their own.
set(LUMRIK_PCH_HEADERS
  <chrono> <functional> <memory> <optional> <string> <vector> <map> <exception>
  <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QObject> <QtCore/QTimer>
  <QtCore/QDateTime> <QtCore/QCoreApplication>
  <nlohmann/json.hpp>
  <QCoro/QCoroTask>)
# The widget library and the tests draw: most of their files include these.
set(LUMRIK_PCH_WIDGET_HEADERS <QtWidgets/QWidget> <QtWidgets/QBoxLayout> <QtGui/QPainter>)
set(LUMRIK_PCH_TEST_HEADERS <gtest/gtest.h>)

# lumrik_pch(<target> [WIDGETS] [TESTS] [REUSE_FROM <target>])
function(lumrik_pch target)
  cmake_parse_arguments(ARG "WIDGETS;TESTS" "REUSE_FROM" "" ${ARGN})
  if(ARG_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
    return()
  endif()
  set(_headers ${LUMRIK_PCH_HEADERS})
  if(ARG_WIDGETS)
    list(APPEND _headers ${LUMRIK_PCH_WIDGET_HEADERS})
  endif()
  if(ARG_TESTS)
    list(APPEND _headers ${LUMRIK_PCH_WIDGET_HEADERS} ${LUMRIK_PCH_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
